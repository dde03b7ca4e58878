// lod_proxy_actor.cpp - the per-object proxy of a level-of-detail actor: state put on the shared
// master and taken back around every use, animation requests, blends, the queue, group members,
// and ray casts through the master.
#include "qvrbase/mesh/lod_proxy_actor.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/numbers.h"

namespace {

// Lets many objects share one master actor. Each proxy keeps its own frame range, current frame,
// blend and queued cycle, and lends them to the master for the length of one draw or step:
// PutStateOnMaster tags the master and diverts its events, the master works, and
// TakeStateFromMaster reads the result back and releases it, so the two calls must pair. Animation
// requests change the proxy's fields and also reach the master while Driving() holds. Ray casts
// turn world points into the parent's local space, ask the master, and bring a hit back through
// the master's local space and the parent.
TVector4f ProxyPoint(const TVector4f& AV) { return {AV[0], AV[1], AV[2], 1}; }
TVector4f ProxyVector(const TVector4f& AV) { return {AV[0], AV[1], AV[2], 0}; }

}  // namespace

const TMetaClass& TXLODProxyActor::StaticClass()
{
  static const TMetaClass M("TXLODProxyActor", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXLODProxyActor>(), {});
  return M;
}

TXLODProxyActor::TXLODProxyActor(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
}

// Going through SetMaster removes the free notification and, if this proxy is driving, the tag and
// the diverted events, so the master keeps no pointer to a dead proxy.
TXLODProxyActor::~TXLODProxyActor() { SetMaster(nullptr); }

void TXLODProxyActor::Assign(const TPersistent* ASource)
{
  if (const auto* S = dynamic_cast<const TXLODProxyActor*>(ASource); S && S != this) {
    // The master comes first because SetMaster may zero the actor and level indices; the source's
    // indices are then laid over that result.
    SetMaster(S->FMaster);
    FActorIndex = S->FActorIndex;
    FLODIndex = S->FLODIndex;
    CopyAnimationState(*S);
    FAnimationIndex = S->FAnimationIndex;
    FMaterialIndex = S->FMaterialIndex;
    FStoredTimes = S->FStoredTimes;
    FLastTimes = S->FLastTimes;
    OnFrameChanged = S->OnFrameChanged;
    OnEndFrameReached = S->OnEndFrameReached;
    OnStartFrameReached = S->OnStartFrameReached;
    OnMasterChanged = S->OnMasterChanged;
  }
  TQVRBaseSceneObject::Assign(ASource);
}

String TXLODProxyActor::GetInfoText() { return "TXLODProxyActor - " + (Parent() ? Parent()->GetInfoText() : String()); }

// Switches masters without touching the frame range, blend or queue; OnMasterChanged is raised by
// ChangeMaster, not here.
void TXLODProxyActor::SetMaster(TXLODActor* AActor)
{
  if (AActor == FMaster)
    return;
  if (FMaster) {
    // While driving, the old master holds this proxy as its tag and possibly as its event target.
    // Both must go before the pointer is replaced, or it would go on reporting to a proxy that has
    // left it.
    if (Driving()) {
      FMaster->SetTagObject(nullptr);
      FMaster->RestoreEvents();
    }
    FMaster->RemoveFreeNotification(this);
  }
  FMaster = AActor;
  if (!FMaster)
    return;
  FMaster->FreeNotification(this);
  // Indices picked for the old master may not exist on the new one; they fall back to the first
  // actor and level.
  if (!FMaster->IsValidActor(FActorIndex)) {
    FActorIndex = 0;
    FLODIndex = 0;
  }
}

// When the master is being removed the pointer is just dropped, with no call into the master,
// unlike the release in SetMaster.
void TXLODProxyActor::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FMaster)
    FMaster = nullptr;
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

// The master's tag is the only record of who is using it, so at most one proxy can be driving a
// given master.
bool TXLODProxyActor::Driving() const { return FMaster && FMaster->TagObject() == this; }

// ---- state transfer ----

void TXLODProxyActor::ReadBlendFromMaster()
{
  FCurrentFrameBlend = FMaster->CurrentFrameBlend();
  FStartFrameBlend = FMaster->StartFrameBlend();
  FEndFrameBlend = FMaster->EndFrameBlend();
}

void TXLODProxyActor::WriteBlendToMaster() { FMaster->SetBlendFrames(FCurrentFrameBlend, FStartFrameBlend, FEndFrameBlend); }

void TXLODProxyActor::WriteRangeToMaster()
{
  FMaster->SetDirectStartFrame(FStartFrame);
  FMaster->SetDirectEndFrame(FEndFrame);
  FMaster->SetDirectCurrentFrame(FCurrentFrame);
}

// Lends the state to the master. The step back at the top works like this: with a cycle queued, a
// blend running, BlendMinimum 5 and end frame 30, frame 26 becomes 25 because 26 + 5 passes 30.
// Repeated on each put, this keeps the old cycle from ending before the blend does.
void TXLODProxyActor::PutStateOnMaster()
{
  if (!FMaster)
    return;
  // The old cycle is held back from its end while the blend into the queued one finishes.
  if (HasQueuedAnimation() && FCurrentFrameBlend >= 0 && FCurrentFrame + BlendMinimum > FEndFrame)
    --FCurrentFrame;
  // From here Driving() is true, so a request made by an event handler during the master's step
  // reaches the master as well.
  FMaster->SetTagObject(this);
  // The master keeps its level looked up while the indices stay (most proxies share them).
  if (FMaster->ActorIndex() != FActorIndex)
    FMaster->SetActorIndex(FActorIndex);
  if (FMaster->LODIndex() != FLODIndex)
    FMaster->SetLODIndex(FLODIndex);
  // The step back above can leave the range: a one-frame cycle at 12 becomes 11 and is returned to
  // 12 here.
  if (FCurrentFrame < FStartFrame || FCurrentFrame > FEndFrame)
    FCurrentFrame = FStartFrame;
  WriteRangeToMaster();
  FMaster->SetCurrentFrameDelta(FCurrentFrameDelta);
  FMaster->SetAnimationMode(FAnimationMode);
  WriteBlendToMaster();
  FMaster->DivertEvents(EventTarget());
  FMaster->SetInterval(ScaledInterval());
}

// Divides the master's own interval by Speed: 40 at Speed 2 gives 20, at Speed 0.5 it gives 80. A
// Speed of zero or below gives 0. The result is kept until Speed or the master's interval changes,
// and the clamp keeps the conversion within Integer.
Integer TXLODProxyActor::ScaledInterval()
{
  if (Speed != FIntervalSpeed || FMaster->OrignInterval() != FIntervalOrign) {
    FIntervalSpeed = Speed;
    FIntervalOrign = FMaster->OrignInterval();
    FIntervalScaled = Speed > 1e-40f ? Integer(Round(std::clamp(Double(FIntervalOrign) / Speed, -2e9, 2e9))) : 0;
  }
  return FIntervalScaled;
}

// Null when no handler is set, so the master is given this proxy as event target only if someone
// listens.
TXActorEventSink* TXLODProxyActor::EventTarget()
{
  return OnFrameChanged || OnEndFrameReached || OnStartFrameReached ? this : nullptr;
}

// One handler being set is enough to make this proxy the target for all three events, so each of
// them checks its own handler.
void TXLODProxyActor::ActorFrameChanged()
{
  if (OnFrameChanged)
    OnFrameChanged(this);
}

void TXLODProxyActor::ActorEndFrameReached()
{
  if (OnEndFrameReached)
    OnEndFrameReached(this);
}

void TXLODProxyActor::ActorStartFrameReached()
{
  if (OnStartFrameReached)
    OnStartFrameReached(this);
}

// Reads back what the master's step may have changed and releases the master. The start and end
// frames are not read, since the proxy's own fields already hold them.
void TXLODProxyActor::TakeStateFromMaster()
{
  if (!FMaster)
    return;
  // The tag goes first: SetupFrameBlend below would otherwise see Driving(), fetch the frame and
  // blend from the master again and write the new blend to it.
  if (Driving())
    FMaster->SetTagObject(nullptr);
  FActorIndex = FMaster->ActorIndex();
  FLODIndex = FMaster->LODIndex();
  FCurrentFrame = FMaster->CurrentFrame();
  FCurrentFrameDelta = FMaster->CurrentFrameDelta();
  FCurrentFrameBlend = FMaster->CurrentFrameBlend();
  if (FMaster->AnimationMode() == aamNone) {
    // A play-once cycle ended: a queued cycle takes over at its end frame.
    FCurrentFrameBlend = -1;
    if (HasQueuedAnimation()) {
      FStartFrame = FQueuedStart;
      FEndFrame = FQueuedEnd;
      // Playback has stopped, so the queued cycle shows its last frame instead of starting to
      // play.
      FCurrentFrame = FQueuedEnd;
      ClearQueuedAnimation();
    }
    FAnimationMode = aamNone;
  }
  FMaster->RestoreEvents();
  // Undoes the scaled interval, so this proxy's Speed does not carry over to the master's next
  // user.
  FMaster->SetInterval(FMaster->OrignInterval());
  // The blend is over, so the waiting cycle takes its turn. If it has the same range as the
  // present one and the frame lies inside, only the queue is emptied and the cycle runs on without
  // a jump.
  if (HasQueuedAnimation() && FCurrentFrameBlend < 0) {
    if (FQueuedStart != FStartFrame || FQueuedEnd != FEndFrame || FCurrentFrame < FStartFrame || FCurrentFrame > FEndFrame) {
      // Must run before the range is replaced, because the blend starts from the old cycle's frame
      // and limits. ClampBlendEnd comes after, as it measures the blend against the new cycle.
      SetupFrameBlend();
      FCurrentFrame = FQueuedCurrent;
      FStartFrame = FQueuedStart;
      FEndFrame = FQueuedEnd;
      ClampBlendEnd();
    }
    ClearQueuedAnimation();
  }
}

// Passes on the animation mode as well as the frame, where SyncFrameToMaster passes on the frame
// alone.
void TXLODProxyActor::SyncCurrentFrameToMaster()
{
  if (!Driving())
    return;
  FMaster->SetDirectCurrentFrame(FCurrentFrame);
  FMaster->SetAnimationMode(FAnimationMode);
}

void TXLODProxyActor::SyncFrameToMaster()
{
  if (Driving())
    FMaster->SetDirectCurrentFrame(FCurrentFrame);
}

// Copies fields only: the master, actor and level indices, step times and handlers stay. A master
// being driven is not told; SyncCurrentFrameToMaster hands it the frame and mode.
void TXLODProxyActor::CopyAnimationState(const TXLODProxyActor& AOther)
{
  FStartFrame = AOther.FStartFrame;
  FEndFrame = AOther.FEndFrame;
  FCurrentFrame = AOther.FCurrentFrame;
  FCurrentFrameDelta = AOther.FCurrentFrameDelta;
  FAnimationMode = AOther.FAnimationMode;
  FAnimationIndex = AOther.FAnimationIndex;
  FCurrentFrameBlend = AOther.FCurrentFrameBlend;
  FStartFrameBlend = AOther.FStartFrameBlend;
  FEndFrameBlend = AOther.FEndFrameBlend;
  Speed = AOther.Speed;
  BlendLength = AOther.BlendLength;
  BlendMinimum = AOther.BlendMinimum;
  QueueFlag = AOther.QueueFlag;
  FQueuedCurrent = AOther.FQueuedCurrent;
  FQueuedStart = AOther.FQueuedStart;
  FQueuedEnd = AOther.FQueuedEnd;
}

// The last step is saved as an age, not a clock time, so it can be restored against another clock:
// a step at 12.0 saved at 12.5 gives 0.5. -1 stands for a proxy that has not stepped yet.
TXProxyAnimationState TXLODProxyActor::AnimationState(Double ANow) const
{
  return {FStartFrame, FEndFrame, FCurrentFrame, FCurrentFrameDelta, FCurrentFrameBlend, FStartFrameBlend, FEndFrameBlend,
          FQueuedCurrent, FQueuedStart, FQueuedEnd, FLastTimes.NewTime > 0 ? ANow - FLastTimes.NewTime : -1.0};
}

// Checks everything before the first field is written, so a false result leaves the proxy as it
// was.
bool TXLODProxyActor::RestoreAnimationState(const TXProxyAnimationState& AState, Double ANow)
{
  // The frames the master's cycles span.
  Integer Frames = 0;
  // Cycles ending at 29 and 59 give 60 frames, 0 to 59. Without a master or cycles the count stays
  // 0 and the start frame check fails every state.
  if (const TXAnimations* Cycles = FMaster ? FMaster->Animations() : nullptr)
    for (Integer I = 0; I < Cycles->Count(); ++I)
      Frames = std::max(Frames, Cycles->GetItem(I)->EndFrame() + 1);
  const auto Frame = [Frames](Integer AFrame, bool ANone) { return (ANone && AFrame == -1) || (AFrame >= 0 && AFrame < Frames); };
  const TXProxyAnimationState& S = AState;
  // Only blend and queue frames may be -1, meaning none; the current frame must lie within its own
  // range. An age greater than ANow is refused because it would put the last step before time 0.
  if (!Frame(S.StartFrame, false) || !Frame(S.EndFrame, false) || S.StartFrame > S.EndFrame ||
      S.CurrentFrame < S.StartFrame || S.CurrentFrame > S.EndFrame || !std::isfinite(S.CurrentFrameDelta) ||
      !Frame(S.CurrentFrameBlend, true) || !Frame(S.StartFrameBlend, true) || !Frame(S.EndFrameBlend, true) ||
      !Frame(S.QueuedCurrent, true) || !Frame(S.QueuedStart, true) || !Frame(S.QueuedEnd, true) ||
      !std::isfinite(S.SinceLastStep) || S.SinceLastStep > ANow)
    return false;
  FStartFrame = S.StartFrame;
  FEndFrame = S.EndFrame;
  FCurrentFrame = S.CurrentFrame;
  FCurrentFrameDelta = S.CurrentFrameDelta;
  FCurrentFrameBlend = S.CurrentFrameBlend;
  FStartFrameBlend = S.StartFrameBlend;
  FEndFrameBlend = S.EndFrameBlend;
  FQueuedCurrent = S.QueuedCurrent;
  FQueuedStart = S.QueuedStart;
  FQueuedEnd = S.QueuedEnd;
  // An age of 0.5 restored at 100 puts the last step at 99.5. A negative age gives 0, which
  // AdvanceAnimation treats as never stepped.
  FLastTimes = {0, S.SinceLastStep >= 0 ? ANow - S.SinceLastStep : 0.0};
  return true;
}

// ---- progress and drawing ----

void TXLODProxyActor::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The distance is measured from this proxy's own position, since the shared master does not
  // stand where each proxy does.
  if (ADrawSelf && FMaster) {
    const TVector4f P = GetWorldPosition();
    const Single DX = ARci.CameraPosition[0] - P[0], DY = ARci.CameraPosition[1] - P[1], DZ = ARci.CameraPosition[2] - P[2];
    RenderAtDistance(ARci, DX * DX + DY * DY + DZ * DZ);
  }
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
}

void TXLODProxyActor::RenderAtDistance(TQVRRenderContextInfo& ARci, Single ASqrDistance)
{
  if (!FMaster)
    return;
  FMaster->SqrDistanceToCamera = ASqrDistance;
  // The level is picked before the state is put, so the master switches to it in the same pass. A
  // negative answer counts as level 0.
  if (FMaster->IsValidActor(FActorIndex))
    FLODIndex = std::max(FMaster->GetActor(FActorIndex)->LODForSqrDistance(ASqrDistance), 0);
  PutStateOnMaster();
  try {
    // A stored step newer than the last one taken is made up before drawing. Recording it in
    // FLastTimes keeps it from being taken again at the next draw.
    if (FStoredTimes.NewTime > FLastTimes.NewTime) {
      FMaster->AdvanceFrames(FStoredTimes);
      FLastTimes = FStoredTimes;
    }
    FMaster->RenderCurrent(ARci);
  } catch (...) {
    // The master must not stay driven by this proxy when drawing fails.
    TakeStateFromMaster();
    throw;
  }
  TakeStateFromMaster();
}

// Why flattened: the put and take around the master's step run for every object each frame.
[[gnu::flatten]] void TXLODProxyActor::AdvanceAnimation(const TQVRProgressTimes& ATimes)
{
  // A time equal to or older than the last step does nothing, so repeated calls within one frame
  // advance the animation once.
  if (!FMaster || !(ATimes.NewTime > FLastTimes.NewTime))
    return;
  // Why: a proxy that never stepped has no last time; the time since the game started is not
  // its delta (it would race through thousands of frames and their events).
  TQVRProgressTimes Step = ATimes;
  // The delta is the proxy's own gap, not the frame's: last stepped at 2.0 and called at 2.5, it
  // advances by 0.5 even if frames in between were skipped.
  if (FLastTimes.NewTime > 0)
    Step.DeltaTime = ATimes.NewTime - FLastTimes.NewTime;
  PutStateOnMaster();
  // Set before the master advances, so an event handler that calls back with the same times finds
  // nothing left to do.
  FLastTimes = ATimes;
  FMaster->AdvanceFrames(Step);
  TakeStateFromMaster();
}

// ---- animation requests ----

TXLODActor* TXLODProxyActor::GroupMember(Integer AGroup) const
{
  // An index outside the group list gives null, and a slot may itself be null; callers then stay
  // on the present master.
  if (!FMaster || AGroup < 0 || AGroup >= Integer(FMaster->AAGroups.size()))
    return nullptr;
  return FMaster->AAGroups[size_t(AGroup)];
}

// Moves the proxy to another master, which must not be null. The frame range is not written to it
// here; the callers do that once they have settled the range.
void TXLODProxyActor::ChangeMaster(TXLODActor* AActor)
{
  TXLODActor* Previous = FMaster;
  // Read before SetMaster, which takes the tag off the old master and would make Driving() false.
  const bool WasDriving = Driving();
  SetMaster(AActor);
  // The running blend is dropped, as its frames were taken on the previous master.
  FCurrentFrameBlend = -1;
  // The new master's library item is loaded on first need, before it is asked for cycles or
  // frames.
  if (TXLODActorLibItem* Item = FMaster->LibItemOwner; Item && !Item->LODActorLoaded())
    Item->SetLODActorLoaded(true);
  // In the middle of a put and take, the new master takes over the driven role, so the take that
  // follows reads from the right actor.
  if (WasDriving) {
    FMaster->SetTagObject(this);
    FMaster->DivertEvents(EventTarget());
    FMaster->SetAnimationMode(FAnimationMode);
    WriteBlendToMaster();
  }
  if (OnMasterChanged)
    OnMasterChanged(this, Previous);
}

// Starts or queues a cycle by index and returns false if the index is out of range. A cycle
// belonging to another group first moves the proxy to that group's member; a master whose AAGroup
// is negative plays all its cycles itself.
bool TXLODProxyActor::PlayAnimation(Integer AIndex, bool ARestart)
{
  TXAnimations* Cycles = FMaster ? FMaster->Animations() : nullptr;
  if (!Cycles || AIndex < 0 || AIndex >= Cycles->Count())
    return false;
  const Integer Group = Cycles->GetItem(AIndex)->AAGroup();
  if (FMaster->AAGroup >= 0 && Group != FMaster->AAGroup)
    if (TXLODActor* Member = GroupMember(Group)) {
      ChangeMaster(Member);
      // No blend is set up across masters; the cycle starts directly on the new member.
      ARestart = false;
      // The list now belongs to the new master, so the same index has to be checked against it
      // again.
      Cycles = FMaster->Animations();
      if (!Cycles || AIndex >= Cycles->Count())
        return false;
    }
  const TXAnimation* Cycle = Cycles->GetItem(AIndex);
  // With QueueFlag set, a running blend is left to finish: the cycle waits, and
  // TakeStateFromMaster starts it once the blend is over. A later request replaces the waiting
  // one.
  if (QueueFlag && FCurrentFrameBlend >= 0) {
    FQueuedStart = FQueuedCurrent = Cycle->StartFrame();
    FQueuedEnd = Cycle->EndFrame();
  } else {
    // Has to come before the range changes, since the blend is built from the frame being left.
    if (ARestart)
      SetupFrameBlend();
    FStartFrame = Cycle->StartFrame();
    FEndFrame = Cycle->EndFrame();
    FCurrentFrame = Cycle->StartFrame();
    ClampBlendEnd();
  }
  if (Driving())
    WriteRangeToMaster();
  FAnimationIndex = AIndex;
  return true;
}

bool TXLODProxyActor::PlayAnimationByName(const String& AName, bool ARestart)
{
  TXAnimations* Cycles = FMaster ? FMaster->Animations() : nullptr;
  // A name that yields no valid index is refused by PlayAnimation's own range check.
  return Cycles && PlayAnimation(Cycles->IndexOfName(AName), ARestart);
}

// Changes the member but keeps the range, current frame and delta, so the motion carries on from
// the same point. Returns false if the proxy is already in that group or the group has no member.
bool TXLODProxyActor::SwitchToAAGroup(Integer AGroup)
{
  if (!FMaster || FMaster->AAGroup < 0 || AGroup == FMaster->AAGroup)
    return false;
  TXLODActor* Member = GroupMember(AGroup);
  if (!Member)
    return false;
  const bool WasDriving = Driving();
  ChangeMaster(Member);
  if (WasDriving) {
    WriteRangeToMaster();
    FMaster->SetCurrentFrameDelta(FCurrentFrameDelta);
  }
  return true;
}

// Sets up a blend out of the present cycle. FCurrentFrameBlend at 0 or above means a blend is
// running; -1 means none.
void TXLODProxyActor::SetupFrameBlend()
{
  // During a step the master's values are newer than the proxy's copies.
  if (Driving()) {
    FCurrentFrame = FMaster->CurrentFrame();
    ReadBlendFromMaster();
  }
  // A blend already running is not restarted, and a one-frame cycle has no frames to blend over.
  if (FCurrentFrameBlend >= 0 || FStartFrame == FEndFrame)
    return;
  Integer Start = FCurrentFrame;
  Integer L = BlendLength;
  if (L > 0) {
    L = std::min(L, FEndFrame - FStartFrame);
    Integer M = BlendMinimum;
    if (M > L || M < 0)
      M = L;
    // With range 0 to 30, BlendLength 8 and frame 10, the blend runs from 10 to 18. The inner max
    // keeps the clamp's bounds in order when the frame is already past the end.
    const Integer E = std::clamp(FCurrentFrame + L, FCurrentFrame, std::max(FCurrentFrame, FEndFrame));
    FEndFrameBlend = E;
    // Too few frames are left for the minimum. With M 4 and end 30, frame 27 leaves 3, so the
    // blend moves back to 26 to 30. Frame 28 leaves 2, no more than half of M, so it uses the
    // cycle's opening, 0 to 4, unless QueueFlag is set, which keeps it at 26 to 30.
    if (E - FCurrentFrame < M) {
      Start = !QueueFlag && Single(M) * 0.5f >= Single(E - FCurrentFrame) ? FStartFrame : E - M;
      FEndFrameBlend = Start + M;
    }
  } else
    FEndFrameBlend = FEndFrame;
  FStartFrameBlend = Start;
  FCurrentFrameBlend = Start;
  if (Driving())
    WriteBlendToMaster();
}

void TXLODProxyActor::SetupFrameBlendIfPlaying()
{
  if (Driving())
    FCurrentFrame = FMaster->CurrentFrame();
  // At the end frame the cycle has run out, and the next one starts without a blend.
  if (FCurrentFrame < FEndFrame)
    SetupFrameBlend();
}

// Fits a running blend to the frames left in the current cycle; called after the range or frame
// has changed.
void TXLODProxyActor::ClampBlendEnd()
{
  if (FCurrentFrameBlend < 0)
    return;
  // Blend frame and current frame are the same, so there is nothing to blend between.
  if (FCurrentFrameBlend == FCurrentFrame)
    FCurrentFrameBlend = -1;
  else if (FEndFrame - FCurrentFrame > 0 && FEndFrame - FCurrentFrame < FEndFrameBlend - FCurrentFrameBlend)
    FEndFrameBlend = std::clamp(FCurrentFrameBlend + (FEndFrame - FCurrentFrame), FCurrentFrameBlend, FEndFrameBlend);
  else
    return;
  if (Driving())
    WriteBlendToMaster();
}

// Ends the blend at once and starts the waiting cycle without one.
void TXLODProxyActor::CommitQueuedAnimation()
{
  FCurrentFrameBlend = -1;
  if (HasQueuedAnimation()) {
    // A stopped proxy shows the queued cycle's last frame, as in TakeStateFromMaster.
    FCurrentFrame = FAnimationMode != aamNone ? FQueuedCurrent : FQueuedEnd;
    FStartFrame = FQueuedStart;
    FEndFrame = FQueuedEnd;
    ClearQueuedAnimation();
    if (Driving())
      WriteRangeToMaster();
  }
  // Cleared on the master too, or the take that follows would read the old blend back.
  if (Driving())
    FMaster->SetCurrentFrameBlend(-1);
}

// Queues whatever QueueFlag says; the cycle starts at the first take that finds no blend running.
// A bad index leaves the queue unchanged.
void TXLODProxyActor::QueueAnimation(Integer AIndex)
{
  const TXAnimations* Cycles = FMaster ? FMaster->Animations() : nullptr;
  if (!Cycles || AIndex < 0 || AIndex >= Cycles->Count())
    return;
  FQueuedStart = FQueuedCurrent = Cycles->GetItem(AIndex)->StartFrame();
  FQueuedEnd = Cycles->GetItem(AIndex)->EndFrame();
}

void TXLODProxyActor::GetBlendFrames(Integer& ACurrent, Integer& AStart, Integer& AEnd) const
{
  const bool FromMaster = Driving();
  ACurrent = FromMaster ? FMaster->CurrentFrameBlend() : FCurrentFrameBlend;
  AStart = FromMaster ? FMaster->StartFrameBlend() : FStartFrameBlend;
  AEnd = FromMaster ? FMaster->EndFrameBlend() : FEndFrameBlend;
}

void TXLODProxyActor::SetBlendFrames(Integer ACurrent, Integer AStart, Integer AEnd)
{
  FCurrentFrameBlend = ACurrent;
  FStartFrameBlend = AStart;
  FEndFrameBlend = AEnd;
  if (Driving())
    WriteBlendToMaster();
}

Single TXLODProxyActor::GetAnimationProgress() const
{
  // Frame 15 of 10 to 30 gives 0.25; a one-frame cycle gives 0 instead of dividing by zero.
  return FEndFrame != FStartFrame ? Single(FCurrentFrame - FStartFrame) / Single(FEndFrame - FStartFrame) : 0.0f;
}

void TXLODProxyActor::SetAnimationProgress(Single AValue)
{
  if (!std::isfinite(AValue))
    return;
  // 0.25 over 10 to 30 gives frame 15. The clamp keeps large values within Integer.
  const auto Along = [AValue](Integer AStart, Integer AEnd) {
    return AStart + Integer(Round(std::clamp(Double(AValue) * (AEnd - AStart), -2e9, 2e9)));
  };
  // A waiting cycle takes the new position in place of the one being blended out.
  if (HasQueuedAnimation())
    FQueuedCurrent = Along(FQueuedStart, FQueuedEnd);
  else {
    FCurrentFrame = Along(FStartFrame, FEndFrame);
    ClampBlendEnd();
    SyncFrameToMaster();
  }
}

void TXLODProxyActor::SetPhase(Single AValue)
{
  const Integer Range = FEndFrame - FStartFrame;
  if (Range == 0 || !std::isfinite(AValue))
    return;
  // The product and the difference in single precision; the remainder takes the dividend's sign:
  // 0 gives the start frame, 1 the end frame.
  const Single Product = Single(Range) * AValue - 1.0f;
  if (!std::isfinite(Product))
    return;
  // With start 10 and Range 20, a phase of 0.5 gives product 9 and frame 20; 0 gives -1 and frame
  // 10; 1 gives 19 and frame 30. 1.5 gives 29, which wraps to 9 and frame 20 again.
  const Double Whole = std::fmod(std::trunc(Double(Product)), Double(Range));
  FCurrentFrame = FStartFrame + 1 + Integer(Whole);
  FCurrentFrameDelta = 0;
  SyncFrameToMaster();
}

Integer TXLODProxyActor::GetFrameCount() const
{
  if (!FMaster)
    return 0;
  // Morph actors count the targets their mesh objects share, times ScaleFrames but at least once:
  // 30 targets at 2 give 60. Transform actors count their frame list.
  switch (FMaster->Reference()) {
  case aarMorph: {
    TXLODActorItem* Level = FMaster->GetLODActorItem(FActorIndex, FLODIndex);
    TMeshObjectList* Objects = Level ? FMaster->GetLODMeshObjects(FActorIndex, FLODIndex) : nullptr;
    return Objects ? Objects->CommonTargetCount() * std::max(Level->ScaleFrames, 1) : 0;
  }
  case aarTransform: return FMaster->TransformationFrameList().GetTransformCount();
  default: return 0;
  }
}

String TXLODProxyActor::GetAnimationName() const
{
  const TXAnimations* Cycles = FMaster ? FMaster->Animations() : nullptr;
  // The stored index is checked at each read, because SetMaster keeps it even when the new master
  // has fewer cycles.
  return Cycles && FAnimationIndex >= 0 && FAnimationIndex < Cycles->Count() ? Cycles->GetItem(FAnimationIndex)->Name()
                                                                              : String();
}

// ---- the state ----

void TXLODProxyActor::SetActorIndex(Integer AIndex)
{
  // An unknown index is ignored. A valid one restarts at level 0, and RenderAtDistance picks the
  // level again by distance.
  if (!FMaster || !FMaster->IsValidActor(AIndex))
    return;
  FActorIndex = AIndex;
  FLODIndex = 0;
}

String TXLODProxyActor::GetActorName() const
{
  return FMaster && FMaster->IsValidActor(FActorIndex) ? FMaster->GetActor(FActorIndex)->Name : String();
}

bool TXLODProxyActor::SetActorName(const String& AName)
{
  const TXLODActorCollection* Variant = FMaster ? FMaster->FindActorByName(AName) : nullptr;
  if (!Variant)
    return false;
  FActorIndex = Variant->Index();
  FLODIndex = 0;
  return true;
}

void TXLODProxyActor::SetCurrentFrame(Integer AFrame)
{
  // The max keeps the clamp's bounds in order should the end lie before the start.
  FCurrentFrame = std::clamp(AFrame, FStartFrame, std::max(FStartFrame, FEndFrame));
  FCurrentFrameDelta = 0;
  ClampBlendEnd();
  SyncFrameToMaster();
}

// ---- material ----

TQVRMaterialLibrary* TXLODProxyActor::GetMaterialLibrary() const
{
  return FMaster && FMaster->Material() ? FMaster->Material()->MaterialLibrary() : nullptr;
}

Integer TXLODProxyActor::GetMaterialCount() const
{
  TQVRMaterialLibrary* L = GetMaterialLibrary();
  return L ? L->Materials()->Count() : 0;
}

String TXLODProxyActor::GetMaterialName() const
{
  TQVRMaterialLibrary* L = GetMaterialLibrary();
  return L && FMaterialIndex >= 0 && FMaterialIndex < L->Materials()->Count() ? L->Materials()->GetItem(FMaterialIndex)->Name()
                                                                               : String();
}

void TXLODProxyActor::SetMaterialName(const String& AName)
{
  TQVRMaterialLibrary* L = GetMaterialLibrary();
  // Stored as an index, so GetMaterialName and IsBlended check it against the library's present
  // count on each call.
  FMaterialIndex = L ? L->Materials()->IndexOfName(AName) : -1;
}

// Looks at the material chosen for this proxy; with no valid choice it is false, whatever the
// master's own material needs.
bool TXLODProxyActor::IsBlended()
{
  TQVRMaterialLibrary* L = GetMaterialLibrary();
  return L && FMaterialIndex >= 0 && FMaterialIndex < L->Materials()->Count() &&
         L->Materials()->GetItem(FMaterialIndex)->Material()->NeedsBlending();
}

// ---- extents and ray casts ----

TAABB TXLODProxyActor::GetExtents() const
{
  // A unit cube stands in when there is no valid actor.
  TAABB Box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  if (FMaster && FMaster->IsValidActor(FActorIndex))
    FMaster->GetActor(FActorIndex)->GetExtents(Box.Min, Box.Max);
  return Box;
}

TVector3f TXLODProxyActor::GetExtentsMax() const
{
  // Asks the current level, where GetExtents asks the whole actor.
  TXLODActorItem* Level = FMaster ? FMaster->GetLODActorItem(FActorIndex, FLODIndex) : nullptr;
  return Level ? Level->GetExtentsMax() : TVector3f{0.5f, 0.5f, 0.5f};
}

TVector4f TXLODProxyActor::GetUnscaledDimensions()
{
  if (!FMaster || !FMaster->IsValidActor(FActorIndex))
    return TQVRBaseSceneObject::GetUnscaledDimensions();
  const TVector3f H = FMaster->GetActor(FActorIndex)->GetHalfExtents();
  return {H.X, H.Y, H.Z, 0};
}

TVector4f TXLODProxyActor::ToMaster(const TVector4f& APoint) const
{
  return Parent() ? Parent()->WorldToLocal(APoint) : APoint;
}

// Needs a master; each caller checks for one first.
TVector4f TXLODProxyActor::FromMaster(const TVector4f& APoint) const
{
  const TVector4f Local = FMaster->WorldToLocal(APoint);
  return Parent() ? Parent()->LocalToWorld(Local) : Local;
}

TVector4f TXLODProxyActor::DirectionFromMaster(const TVector4f& AVector) const
{
  // w 0 keeps translation out of a direction. Scale can still change its length, so it is
  // normalised again, unless it is zero.
  TVector4f N = FromMaster(ProxyVector(AVector));
  N[3] = 0;
  if (Vec3Length(N) > 0)
    Vec4NormalizeInPlace(N);
  return N;
}

bool TXLODProxyActor::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  if (!FMaster)
    return false;
  const TVector4f S = ToMaster(ProxyPoint(AStart));
  // Start and end are converted separately and subtracted, so the direction picks up the parent's
  // rotation and scale. A zero vector has no direction and counts as a miss.
  const TVector4f E = ToMaster({AStart[0] + AVector[0], AStart[1] + AVector[1], AStart[2] + AVector[2], 1});
  TVector4f D;
  Vec4SubXYZ(E, S, D);
  if (!(Vec3Length(D) > 0))
    return false;
  Vec4NormalizeInPlace(D);
  TVector4f N{}, P{};
  // The second point lies one unit along the ray, giving its direction and not its reach.
  if (!FMaster->RayCast(FActorIndex, S, {S[0] + D[0], S[1] + D[1], S[2] + D[2], 1}, &N, &P))
    return false;
  if (APoint)
    *APoint = FromMaster(ProxyPoint(P));
  if (ANormal)
    *ANormal = DirectionFromMaster(N);
  return true;
}

bool TXLODProxyActor::OctreeRayCast(const TVector4f& AStart, const TVector4f& AEnd, TVector3f* ATriangle,
                                    TVector4f* ANormal, TVector4f* APoint)
{
  if (!FMaster)
    return false;
  // Results go into locals first, so the caller's outputs stay untouched on a miss. ATriangle, if
  // given, must have room for three points.
  TVector3f T[3];
  TVector4f N{}, P{};
  if (!FMaster->OctreeRayCast(FActorIndex, ToMaster(ProxyPoint(AStart)), ToMaster(ProxyPoint(AEnd)), T, &N, &P))
    return false;
  if (ATriangle)
    for (int I = 0; I < 3; ++I) {
      const TVector4f W = FromMaster({T[I].X, T[I].Y, T[I].Z, 1});
      ATriangle[I] = {W[0], W[1], W[2]};
    }
  if (ANormal)
    *ANormal = DirectionFromMaster(N);
  if (APoint)
    *APoint = FromMaster(ProxyPoint(P));
  return true;
}

// Shared body of the four casts below. AForward is applied after the points enter the parent's
// space and ABack before the hit leaves the master, so the two steps mirror each other.
bool TXLODProxyActor::MatrixCast(const TMatrix4f* ABack, const TMatrix4f* AForward, const TVector4f& AStart,
                                 const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint, bool ASweep,
                                 Single AVelocity, Single ARadius)
{
  if (!FMaster)
    return false;
  TVector4f S = ToMaster(ProxyPoint(AStart)), E = ToMaster(ProxyPoint(AEnd));
  if (AForward) {
    // The source is copied because the result is written over the same vector.
    Vec4Transform(TVector4f(S), *AForward, S);
    Vec4Transform(TVector4f(E), *AForward, E);
  }
  // A length in the master's space: (r, 0, 0) taken through the same transforms.
  const auto Length = [&](Single AR) {
    // w 0 leaves translation out: under a parent scaled by 2, a radius of 1 becomes 0.5.
    TVector4f V = Parent() ? Parent()->WorldToLocal(TVector4f{AR, 0, 0, 0}) : TVector4f{AR, 0, 0, 0};
    if (AForward)
      Vec4Transform(TVector4f(V), *AForward, V);
    return Vec3Length(V);
  };
  TVector4f N{}, P{};
  const bool Hit = ASweep ? FMaster->OctreeSphereSweep(FActorIndex, S, E, &N, &P, Length(AVelocity), Length(ARadius))
                          : FMaster->OctreeRayCastPoint(FActorIndex, S, E, &N, &P);
  if (!Hit)
    return false;
  // w is set to 1 for the point and 0 for the normal, so a translation in ABack moves the hit but
  // not its direction.
  P = ProxyPoint(P);
  N = ProxyVector(N);
  if (ABack) {
    Vec4Transform(TVector4f(P), *ABack, P);
    Vec4Transform(TVector4f(N), *ABack, N);
  }
  if (APoint)
    *APoint = FromMaster(P);
  if (ANormal)
    *ANormal = DirectionFromMaster(N);
  return true;
}

bool TXLODProxyActor::OctreeRayCastPoint(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint)
{
  // The zeros for velocity and radius are not read, because ASweep is false.
  return MatrixCast(nullptr, nullptr, AStart, AEnd, ANormal, APoint, false, 0, 0);
}

// The hit returns to the space it came from when ABack is the inverse of AForward.
bool TXLODProxyActor::OctreeRayCastMatrix(const TMatrix4f& ABack, const TMatrix4f& AForward, const TVector4f& AStart,
                                          const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint)
{
  return MatrixCast(&ABack, &AForward, AStart, AEnd, ANormal, APoint, false, 0, 0);
}

// Velocity and radius are given in world lengths; MatrixCast converts them along with the points.
bool TXLODProxyActor::OctreeSphereSweep(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal,
                                        TVector4f* APoint, Single AVelocity, Single ARadius)
{
  return MatrixCast(nullptr, nullptr, AStart, AEnd, ANormal, APoint, true, AVelocity, ARadius);
}

// Here AForward also scales the velocity and radius, so the sphere stays in proportion to the path
// it sweeps.
bool TXLODProxyActor::OctreeSphereSweepMatrix(const TMatrix4f& ABack, const TMatrix4f& AForward, const TVector4f& AStart,
                                              const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint,
                                              Single AVelocity, Single ARadius)
{
  return MatrixCast(&ABack, &AForward, AStart, AEnd, ANormal, APoint, true, AVelocity, ARadius);
}
