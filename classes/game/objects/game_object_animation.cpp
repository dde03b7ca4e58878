// game_object_animation.cpp - a game object's frame animation on top of its proxy actor: the mode,
// named and indexed animations, progress and frame positions, how child objects follow their
// parent by the frame animation property's synchronise option, the transformation-frame
// operations and the proxy's master changes.
#include "game/objects/game_object.h"

#include <algorithm>
#include <cmath>

#include "game/environment/animation_cycles.h"
#include "game/objects/animation_controller.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/skeleton.h"
#include "rtl/strings.h"

namespace {

// With these two options a child mirrors its parent's frame state, while fasoAnimation only
// matches the parent's animation and fasoNone leaves the child on its own.
bool GoaFollowsFrame(TXFrameAnimationSynchronizeOption AOption)
{
  return AOption == fasoInherited || AOption == fasoFrame;
}

// The master's part of a setter while this proxy drives it.
TXLODActor* GoaDriven(TXLODProxyActor* AProxy) { return AProxy->Driving() ? AProxy->Master() : nullptr; }

// The blend settings a following proxy takes (length, minimum, whether requests wait for a blend).
void GoaTakeBlendSettings(TXLODProxyActor& ATo, const TXLODProxyActor& AFrom)
{
  ATo.BlendLength = AFrom.BlendLength;
  ATo.BlendMinimum = AFrom.BlendMinimum;
  ATo.QueueFlag = AFrom.QueueFlag;
}

}  // namespace

// ---- direct accessors of the proxy

Integer TXGameObject::GetStartFrame() const { return FProxy->StartFrame(); }
Integer TXGameObject::GetEndFrame() const { return FProxy->EndFrame(); }
Integer TXGameObject::GetCurrentFrame() const { return FProxy->CurrentFrame(); }
Integer TXGameObject::GetCurrentFrameBlend() const { return FProxy->CurrentFrameBlend(); }
TActorAnimationMode TXGameObject::GetAnimationMode() const { return FProxy->AnimationMode(); }
String TXGameObject::GetFrameAnimationName() const { return FProxy->GetAnimationName(); }
Integer TXGameObject::GetFrameAnimationIndex() const { return FProxy->AnimationIndex(); }
// Only the proxy is called here. SetAnimationMode follows the same proxy call with
// SyncFrameToMaster when the master has to show the new frame.
void TXGameObject::SetCurrentFrame(Integer AFrame) { FProxy->SetCurrentFrame(AFrame); }
void TXGameObject::SetLODIndexDirect(Integer AIndex) { FProxy->SetLODIndexDirect(AIndex); }

// The proxy keeps the value in every case, and the master gets it only while this proxy drives it.
// A proxy that is not driving therefore never changes a master's range. The three setters below
// keep the same rule.
void TXGameObject::SetStartFrame(Integer AFrame)
{
  FProxy->SetStartFrame(AFrame);
  if (TXLODActor* M = GoaDriven(FProxy))
    M->SetStartFrame(AFrame);
}

void TXGameObject::SetEndFrame(Integer AFrame)
{
  FProxy->SetEndFrame(AFrame);
  if (TXLODActor* M = GoaDriven(FProxy))
    M->SetEndFrame(AFrame);
}

void TXGameObject::SetCurrentFrameBlend(Integer AFrame)
{
  FProxy->SetCurrentFrameBlend(AFrame);
  if (TXLODActor* M = GoaDriven(FProxy))
    M->SetCurrentFrameBlend(AFrame);
}

void TXGameObject::SetCurrentFrameDelta(Single ADelta)
{
  FProxy->SetCurrentFrameDelta(ADelta);
  if (TXLODActor* M = GoaDriven(FProxy))
    M->SetCurrentFrameDelta(ADelta);
}

// Gives null both for a missing and for a disabled property, so callers need a single test.
TXFrameAnimationProperty* TXGameObject::EnabledFrameAnimationProperty() const
{
  TXFrameAnimationProperty* P = FProperties ? FProperties->FrameAnimationProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

// Null without a parent and also when the parent is some other kind of scene object. The animation
// functions then treat this object as the top of its own tree.
TXGameObject* TXGameObject::ParentGameObject() const { return dynamic_cast<TXGameObject*>(Parent()); }

TXAnimationCyclesList* TXGameObject::GetAnimationCyclesList() const
{
  return EnabledFrameAnimationProperty() ? FAnimationController->CyclesList() : nullptr;
}

TXAnimationControllerSwitchAnimation TXGameObject::GetRandomOffsetFrameAnimation() const
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  return P ? P->RandomOffsetFrameAnimation : acsaDefault;
}

// ---- following the parent

void TXGameObject::CopyParentAnimationState(const TXGameObject& AParent)
{
  const TXLODProxyActor& From = *AParent.FProxy;
  // The state is copied before the group switch and the sync to the master comes last, so the
  // master receives the frame just taken from the parent. The group is compared only when both
  // proxies have a master.
  FProxy->CopyAnimationState(From);
  const TXLODActor* Theirs = From.Master();
  const TXLODActor* Mine = FProxy->Master();
  if (Theirs && Mine && Theirs->AAGroup != Mine->AAGroup)
    FProxy->SwitchToAAGroup(Theirs->AAGroup);
  FProxy->SyncCurrentFrameToMaster();
}

// The child plays the parent's animation by name, through its own proxy, instead of copying frame
// numbers as CopyParentAnimationState does. Delta, blend settings, speed and mode are taken over
// before the animation is started.
void TXGameObject::FollowParentAnimation(const TXGameObject& AParent)
{
  const TXLODProxyActor& From = *AParent.FProxy;
  FProxy->SetCurrentFrameDelta(From.CurrentFrameDelta());
  GoaTakeBlendSettings(*FProxy, From);
  FProxy->Speed = From.Speed;
  FProxy->SetAnimationMode(From.AnimationMode());
  // A blend frame of 0 or more means the parent is blending, and -1 means it is not. The child's
  // blend is set up while its old animation is still in place, hence before PlayAnimationByName.
  if (From.CurrentFrameBlend() >= 0)
    FProxy->SetupFrameBlend();
  FProxy->PlayAnimationByName(From.GetAnimationName(), true);
  FProxy->SyncCurrentFrameToMaster();
}

// ---- requests

void TXGameObject::SetAnimationMode(TActorAnimationMode AMode)
{
  // Stopping commits a queued animation first, so that EndFrame() is read after the switch. An
  // animation in play-once mode is then put on its end frame and comes to rest there. The old mode
  // has to be tested here because the call after this block overwrites it.
  if (AMode == aamNone) {
    FProxy->CommitQueuedAnimation();
    if (FProxy->AnimationMode() == aamPlayOnce) {
      FProxy->SetCurrentFrame(FProxy->EndFrame());
      FProxy->SyncFrameToMaster();
    }
  }
  FProxy->SetAnimationMode(AMode);
  if (const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty()) {
    TXGameObject* Parent = ParentGameObject();
    // For these two options the parent's mode replaces the requested one. A fasoFrame child keeps
    // AMode.
    if (Parent && (P->FrameAnimationSynchronizeOption == fasoInherited ||
                   P->FrameAnimationSynchronizeOption == fasoAnimation))
      FProxy->SetAnimationMode(Parent->FProxy->AnimationMode());
    if (P->FrameAnimationSwitchChildren) {
      // The children get the mode that resulted, which may be the parent's and not AMode.
      const TActorAnimationMode Passed = FProxy->AnimationMode();
      for (Integer I = 0; I < GetChildCount(); ++I)
        if (TXGameObject* C = GetChild(I))
          C->SetAnimationMode(Passed);
    }
  }
  FProxy->SyncCurrentFrameToMaster();
}

// Does nothing without an enabled frame animation property. Under a parent, AName counts only if
// the child does not synchronise: a fasoAnimation child asked for "walk" while its parent plays
// "stand" will play "stand".
void TXGameObject::SetFrameAnimation(const String& AName)
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  if (!P)
    return;
  const bool Switch = P->FrameAnimationSwitchChildren;
  if (TXGameObject* Parent = ParentGameObject()) {
    const TXFrameAnimationSynchronizeOption O = P->FrameAnimationSynchronizeOption;
    if (GoaFollowsFrame(O))
      CopyParentAnimationState(*Parent);
    else if (O == fasoAnimation)
      FollowParentAnimation(*Parent);
    else
      FProxy->PlayAnimationByNameNoRestart(AName);
  } else {
    FProxy->PlayAnimationByNameNoRestart(AName);
    if (Switch)
      for (Integer I = 0; I < GetChildCount(); ++I)
        if (TXGameObject* C = GetChild(I))
          C->SetFrameAnimation(AName);
  }
  if (Switch) {
    // The name is read back from the proxy because a synchronised object may have taken its
    // parent's animation and not AName.
    const String Current = FProxy->GetAnimationName();
    for (Integer I = 0; I < GetChildCount(); ++I)
      if (TXGameObject* C = GetChild(I))
        C->SetFrameAnimation(Current);
  }
}

// Works by index under the same parent rules as SetFrameAnimation: a child that synchronises takes
// its state from the parent and ignores AIndex.
void TXGameObject::SetFrameAnimationIndex(Integer AIndex, bool AForce)
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  if (!P)
    return;
  const bool Switch = P->FrameAnimationSwitchChildren;
  if (TXGameObject* Parent = ParentGameObject()) {
    const TXFrameAnimationSynchronizeOption O = P->FrameAnimationSynchronizeOption;
    if (GoaFollowsFrame(O))
      CopyParentAnimationState(*Parent);
    else if (O == fasoAnimation)
      FollowParentAnimation(*Parent);
    else if (AForce || O == fasoNone)
      FProxy->PlayAnimationNoRestart(AIndex);
  } else {
    FProxy->PlayAnimationNoRestart(AIndex);
    if (Switch)
      for (Integer I = 0; I < GetChildCount(); ++I)
        if (TXGameObject* C = GetChild(I))
          C->SetFrameAnimationIndex(AIndex, false);
  }
  if (Switch) {
    const Integer Current = FProxy->AnimationIndex();
    for (Integer I = 0; I < GetChildCount(); ++I)
      if (TXGameObject* C = GetChild(I))
        C->SetFrameAnimationIndex(Current, false);
  }
}

void TXGameObject::StartFrameAnimation(const String& AName, bool ARandomOffset, bool ABlend)
{
  // The blend is prepared before the animation changes, and the random offset is applied
  // afterwards so that it acts on the new animation. One random value is drawn, and
  // SetAnimationProgress hands that same value to the children.
  if (ABlend)
    FProxy->SetupFrameBlend();
  SetFrameAnimation(AName);
  if (ARandomOffset)
    SetAnimationProgress(GlobalRandom());
}

void TXGameObject::StartFrameAnimationIndex(Integer AIndex, bool ARandomOffset, bool ABlend)
{
  if (ABlend)
    FProxy->SetupFrameBlend();
  // AForce is true for this direct request, whereas indexes handed down to children pass false.
  SetFrameAnimationIndex(AIndex, true);
  if (ARandomOffset)
    SetAnimationProgress(GlobalRandom());
}

// This object is updated before its children, since a synchronised child reads its parent's proxy
// and must find the new values there.
void TXGameObject::SetAnimationProgress(Single AFraction)
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  if (!P)
    return;
  if (TXGameObject* Parent = ParentGameObject()) {
    const TXLODProxyActor& From = *Parent->FProxy;
    const TXFrameAnimationSynchronizeOption O = P->FrameAnimationSynchronizeOption;
    if (GoaFollowsFrame(O)) {
      // A frame-following child ignores AFraction. It takes the parent's frame, the delta within
      // it and the queued frames, and only then syncs its master.
      FProxy->SetCurrentFrame(From.CurrentFrame());
      FProxy->SetCurrentFrameDelta(From.CurrentFrameDelta());
      FProxy->SetQueuedFrames(From.QueuedCurrentFrame(), From.QueuedStartFrame(), From.QueuedEndFrame());
      FProxy->SyncFrameToMaster();
    } else if (O == fasoAnimation) {
      // The fraction is applied through the child's own proxy; only the delta comes from the
      // parent.
      FProxy->SetAnimationProgress(AFraction);
      FProxy->SetCurrentFrameDelta(From.CurrentFrameDelta());
    }
  } else
    FProxy->SetAnimationProgress(AFraction);
  if (P->FrameAnimationSwitchChildren)
    for (Integer I = 0; I < GetChildCount(); ++I)
      if (TXGameObject* C = GetChild(I))
        C->SetAnimationProgress(AFraction);
}

void TXGameObject::SetFramePosition(Single AFraction)
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  if (!P)
    return;
  // The fraction is applied here even to a synchronised child. What such a child takes from its
  // parent is the speed, and as the children come last they read a speed that is already up to
  // date.
  FProxy->SetPhase(AFraction);
  TXGameObject* Parent = ParentGameObject();
  if (Parent && P->FrameAnimationSynchronizeOption != fasoNone)
    FProxy->Speed = Parent->FProxy->Speed;
  if (P->FrameAnimationSwitchChildren)
    for (Integer I = GetChildCount(); I-- > 0;)
      if (TXGameObject* C = GetChild(I))
        C->SetFramePosition(AFraction);
}

// Brings a child in line with its parent without a new request. It does nothing for an object with
// no parent game object or no enabled property.
void TXGameObject::SyncAnimationFromParent()
{
  const TXFrameAnimationProperty* P = EnabledFrameAnimationProperty();
  TXGameObject* Parent = P ? ParentGameObject() : nullptr;
  if (!Parent)
    return;
  const TXLODProxyActor& From = *Parent->FProxy;
  switch (P->FrameAnimationSynchronizeOption) {
  case fasoInherited:
  case fasoFrame:
    FProxy->CopyAnimationState(From);
    break;
  case fasoAnimation:
    FProxy->StoreProgressTimes(From.StoredTimes());
    // The names are compared without regard to case, and the animation is started only if they
    // differ. Otherwise each sync would restart an animation that is already playing.
    if (!SameText(FProxy->GetAnimationName(), From.GetAnimationName())) {
      GoaTakeBlendSettings(*FProxy, From);
      if (From.CurrentFrameBlend() >= 0)
        FProxy->SetupFrameBlend();
      FProxy->PlayAnimationByName(From.GetAnimationName(), true);
    }
    FProxy->Speed = From.Speed;
    break;
  case fasoNone:
    // An independent child takes its times from the players' last progress, not from the parent.
    // If it is not animating or has no player, its stored times stay as they are.
    if (FProxy->AnimationMode() != aamNone)
      if (const TXPlayers* Players = FPlayer ? FPlayer->Players() : nullptr)
        FProxy->StoreProgressTimes(Players->LastProgressTimes());
    break;
  }
}

void TXGameObject::FastProgressAnimationChildren(const TQVRProgressTimes& ATimes)
{
  // Advances this object and its direct children by the same times. Grandchildren are not reached,
  // unlike in CommitQueuedAnimations, which recurses.
  FProxy->AdvanceAnimation(ATimes);
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I))
      C->FProxy->AdvanceAnimation(ATimes);
}

void TXGameObject::CommitQueuedAnimations()
{
  FProxy->CommitQueuedAnimation();
  for (Integer I = GetChildCount(); I-- > 0;)
    if (TXGameObject* C = GetChild(I))
      C->CommitQueuedAnimations();
}

// ---- transformation frames

void TXGameObject::TLFToMatrix()
{
  // Bakes the current transformation frame into the object's local matrix. The matrix is both read
  // and written, so a second call on the same frame adds its transform again.
  TXLODActor* A = GetLODActor();
  if (!A || A->TransformationFrameList().GetTransformCount() == 0)
    return;
  const Integer Current = FProxy->CurrentFrame();
  TMatrix4f M = A->GetTLFMatrix(Current);
  TVector4f Offset = A->GetTLFPosition(Current);
  Integer BlendFrame = -1, BlendStart = -1, BlendEnd = -1;
  FProxy->GetBlendFrames(BlendFrame, BlendStart, BlendEnd);
  if (BlendFrame >= 0) {
    // W is the share of the blend frame and falls from 1 at BlendStart to 0 at BlendEnd. With
    // start 10, end 20, blend frame 15 and delta 0 it is (20 - 15) / 10 = 0.5; with delta 0.5 it
    // is 0.45.
    const Single Span = Single(BlendEnd - BlendStart);
    // Why: a blend over one frame has nothing left to blend (and would divide by zero).
    const Single W =
        Span != 0 ? std::clamp((Single(BlendEnd) - (Single(BlendFrame) + FProxy->CurrentFrameDelta())) / Span, 0.0f, 1.0f)
                  : 0.0f;
    TMatrix4f Blended;
    Mat4Lerp(M, A->GetTLFMatrix(BlendFrame), Blended, W);
    M = Blended;
    TVector4f P;
    Vec4Lerp(Offset, A->GetTLFPosition(BlendFrame), P, W);
    Offset = P;
  }
  // The frame's offset is carried by the position; its turn goes into the matrix.
  M[3] = {0, 0, 0, 1};
  // W = 0 makes the transform turn and scale the offset without adding the object's translation,
  // which is added once when row 3 is written. With an unturned Local at (5, 0, 0) and an offset
  // of (0, 0, 2) the object ends at (5, 0, 2).
  Offset.W = 0;
  const TMatrix4f Local = GetLocalMatrix();
  TVector4f Turned;
  Vec4Transform(Offset, Local, Turned);
  TMatrix4f Baked;
  // The frame's matrix stands on the left, so its turn is applied before the object's own.
  Mat4Multiply(M, Local, Baked);
  Baked[3] = {Local[3].X + Turned.X, Local[3].Y + Turned.Y, Local[3].Z + Turned.Z, 1};
  SetLocalMatrix(Baked);
}

void TXGameObject::TLFAnimationStop()
{
  TXLODActor* A = GetLODActor();
  if (!A || A->TransformationFrameList().GetTransformCount() == 0)
    return;
  // Start, end and current frame all become the identity frame, which leaves a range of one frame.
  const Integer Identity = A->GetIdentityTLFFrame();
  FProxy->SetAnimationMode(aamNone);
  FProxy->SetStartFrame(Identity);
  FProxy->SetEndFrame(Identity);
  FProxy->SetCurrentFrame(Identity);
  // A queued animation has to go too, or a later commit could replace the frame set here. The
  // blend frame of -1 ends a blend, while its start and end are kept.
  FProxy->ClearQueuedAnimation();
  FProxy->SetBlendFrames(-1, FProxy->StartFrameBlend(), FProxy->EndFrameBlend());
  // The proxy's values were set above; a driven master gets the same mode and frames through its
  // direct setters.
  if (TXLODActor* M = GoaDriven(FProxy)) {
    M->SetAnimationMode(aamNone);
    M->SetDirectStartFrame(Identity);
    M->SetDirectEndFrame(Identity);
    M->SetDirectCurrentFrame(Identity);
  }
}

// ---- the proxy's master

void TXGameObject::ProxyMasterChanged()
{
  // The render pools are attached even when the proxy now has no master; only the group update
  // below needs one.
  AttachRenderPools();
  const TXLODActor* Master = FProxy->Master();
  if (!Master)
    return;
  // Children whose master has a group of 0 or more move to this master's group. A negative group
  // is left alone.
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I))
      if (const TXLODActor* Theirs = C->FProxy->Master(); Theirs && Theirs->AAGroup >= 0)
        C->FProxy->SwitchToAAGroup(Master->AAGroup);
}
