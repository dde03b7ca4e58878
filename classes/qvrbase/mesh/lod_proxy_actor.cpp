// lod_proxy_actor.cpp - the per-object proxy of a level-of-detail actor.
#include "qvrbase/mesh/lod_proxy_actor.h"

#include <algorithm>
#include <cmath>

namespace {
Integer ProxyAnimationCount(const TXLODActor* AActor) { return AActor->Animations() ? AActor->Animations()->Count() : 0; }
constexpr Byte cModeNone = 0, cModePlayOnce = 1, cModeExternal = 6;
} // namespace

const TMetaClass& TXLODProxyActor::StaticClass()
{
  static const TMetaClass M("TXLODProxyActor", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXLODProxyActor>(), {});
  return M;
}

TXLODProxyActor::TXLODProxyActor(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) {}

void TXLODProxyActor::SetMaster(TXLODActor* AActor)
{
  if (AActor == FMaster)
    return;
  FMaster = AActor;
  if (!FMaster || FActorIndex >= FMaster->ActorCount())
    FActorIndex = 0;
  if (!FMaster || FAnimationIndex >= Integer(ProxyAnimationCount(FMaster)))
    FAnimationIndex = -1;
  if (OnMasterChanged)
    OnMasterChanged(this);
}

void TXLODProxyActor::SetActorIndex(Integer AIndex)
{
  const Integer Count = FMaster ? FMaster->ActorCount() : 0;
  FActorIndex = Count > 0 ? std::clamp(AIndex, 0, Count - 1) : 0;
}

String TXLODProxyActor::GetActorName() const
{
  return FMaster && FActorIndex < FMaster->ActorCount() ? FMaster->GetActor(FActorIndex)->Name : String();
}

bool TXLODProxyActor::SetActorName(const String& AName)
{
  const Integer Index = FMaster && FMaster->FindActorByName(AName) ? FMaster->FindActorByName(AName)->Index() : -1;
  if (Index < 0)
    return false;
  FActorIndex = Index;
  return true;
}

String TXLODProxyActor::GetAnimationName() const
{
  return FMaster && FAnimationIndex >= 0 && FAnimationIndex < Integer(ProxyAnimationCount(FMaster))
             ? FMaster->Animations()->GetItem(FAnimationIndex)->Name()
             : String();
}

void TXLODProxyActor::StartAnimation(Integer AIndex)
{
  const TXAnimation& A = *FMaster->Animations()->GetItem(AIndex);
  FAnimationIndex = AIndex;
  FStartFrame = A.StartFrame();
  FEndFrame = std::max(A.StartFrame(), A.EndFrame());
  FCurrentFrame = FStartFrame;
  FFrameDelta = 0;
}

bool TXLODProxyActor::PlayAnimationByName(const String& AName, bool ARestart)
{
  const Integer Index = FMaster && FMaster->Animations() ? FMaster->Animations()->IndexOfName(AName) : -1;
  if (Index < 0)
    return false;
  if (ARestart || Index != FAnimationIndex)
    StartAnimation(Index);
  return true;
}

void TXLODProxyActor::CommitQueuedAnimation()
{
  if (FMaster && QueuedAnimation >= 0 && QueuedAnimation < Integer(ProxyAnimationCount(FMaster)))
    StartAnimation(QueuedAnimation);
  QueuedAnimation = -1;
}

void TXLODProxyActor::SetCurrentFrame(Integer AFrame)
{
  FCurrentFrame = std::clamp(AFrame, FStartFrame, FEndFrame);
  FFrameDelta = 0;
}

Single TXLODProxyActor::GetAnimationProgress() const
{
  return FEndFrame > FStartFrame ? Single(FCurrentFrame - FStartFrame) / Single(FEndFrame - FStartFrame) : 0.0f;
}

void TXLODProxyActor::Fire(const TProxyEvent& AEvent)
{
  if (AEvent)
    AEvent(this);
}

void TXLODProxyActor::AdvanceAnimation(const TQVRProgressTimes& ATimes)
{
  StoredTimes = ATimes;
  if (!FMaster || FAnimationIndex < 0 || AnimationMode == cModeNone || AnimationMode == cModeExternal)
    return;
  const Double Step = (FMaster->Interval() > 0 ? 1000.0 / FMaster->Interval() : 0.0) * Double(IntervalFactor) * ATimes.DeltaTime;
  if (!(Step > 0) || !std::isfinite(Step))
    return;
  Double Frames = Double(FFrameDelta) + Step;
  // Why bounded: a long pause must not walk millions of frames, one range a frame is plenty.
  const Integer Span = FEndFrame - FStartFrame + 1;
  Frames = std::min(Frames, Double(Span) + 1.0);
  const Integer Run = FAnimationIndex;
  while (Frames >= 1.0) {
    Frames -= 1.0;
    if (FCurrentFrame >= FEndFrame) {
      if (AnimationMode == cModePlayOnce) {
        Frames = 0;
        break;
      }
      FCurrentFrame = FStartFrame;
      Fire(OnStartFrameReached);
    } else {
      ++FCurrentFrame;
      Fire(OnFrameChanged);
      if (FCurrentFrame >= FEndFrame)
        Fire(OnEndFrameReached);
    }
    // A handler may have switched the animation: the rest of this step belongs to the old one.
    if (FAnimationIndex != Run)
      return;
  }
  FFrameDelta = Single(Frames);
}

TAABB TXLODProxyActor::GetExtents() const
{
  TAABB Box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  if (FMaster && FMaster->ActorCount() > 0)
    FMaster->GetActor(std::clamp(FActorIndex, 0, FMaster->ActorCount() - 1))->GetExtents(Box.Min, Box.Max);
  return Box;
}

TVector4f TXLODProxyActor::GetUnscaledDimensions()
{
  const TAABB B = GetExtents();
  return {(B.Max[0] - B.Min[0]) / 2, (B.Max[1] - B.Min[1]) / 2, (B.Max[2] - B.Min[2]) / 2, 0};
}

bool TXLODProxyActor::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  // The slab test in the object's space against its box.
  const TVector4f S = WorldToLocal(AStart);
  TVector4f D = WorldToLocal({AStart[0] + AVector[0], AStart[1] + AVector[1], AStart[2] + AVector[2], 1});
  for (int I = 0; I < 3; ++I)
    D[I] -= S[I];
  const TAABB B = GetExtents();
  Double TMin = 0, TMax = 1e30;
  int Axis = -1;
  for (int I = 0; I < 3; ++I) {
    if (std::fabs(D[I]) < 1e-12) {
      if (S[I] < B.Min[I] || S[I] > B.Max[I])
        return false;
      continue;
    }
    Double T1 = (B.Min[I] - S[I]) / D[I], T2 = (B.Max[I] - S[I]) / D[I];
    if (T1 > T2)
      std::swap(T1, T2);
    if (T1 > TMin) {
      TMin = T1;
      Axis = I;
    }
    TMax = std::min(TMax, T2);
    if (TMin > TMax)
      return false;
  }
  const TVector4f Local{Single(S[0] + D[0] * TMin), Single(S[1] + D[1] * TMin), Single(S[2] + D[2] * TMin), 1};
  if (APoint)
    *APoint = LocalToWorld(Local);
  if (ANormal) {
    TVector4f N{0, 0, 0, 0};
    if (Axis >= 0)
      N[Axis] = D[Axis] > 0 ? -1.0f : 1.0f;
    *ANormal = N;
  }
  return true;
}
