// lod_proxy_actor.h - the proxy through which each game object shows the shared level-of-detail
// actor of its type (the master). The proxy keeps the object's own animation state: variant,
// level, frame range, current frame, blend, queued cycle, speed and frame events. Around every use
// of the master it puts that state on the master, lets it work, and takes the result back, so any
// number of objects share one actor and its meshes while animating apart. It also plays cycles by
// request, blends out of the previous cycle, queues a cycle while a blend runs, and switches to
// another member of the master's animation group. The proxy does not own its master (it forgets a
// master that is freed). Main thread only; no two uses of one master interleave.
#pragma once

#include <functional>

#include "qvrbase/mesh/lod_actor.h"

// The animation state between two steps, as a saved game keeps it: the range, the frame and its
// fraction, the blend, the queued cycle and the time since the last step (below 0: never stepped).
struct TXProxyAnimationState
{
  Integer StartFrame = 0, EndFrame = 0, CurrentFrame = 0;
  Single CurrentFrameDelta = 0;
  Integer CurrentFrameBlend = -1, StartFrameBlend = -1, EndFrameBlend = -1;
  Integer QueuedCurrent = -1, QueuedStart = -1, QueuedEnd = -1;
  Double SinceLastStep = -1;
};

class TXLODProxyActor : public TQVRBaseSceneObject, private TXActorEventSink
{
public:
  using TProxyEvent = std::function<void(TXLODProxyActor* ASender)>;
  using TMasterChangedEvent = std::function<void(TXLODProxyActor* ASender, TXLODActor* APrevious)>;

  explicit TXLODProxyActor(TComponent* AOwner);
  ~TXLODProxyActor() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Every field of another proxy (master, indices, state, events), then the scene object's.
  void Assign(const TPersistent* ASource) override;
  String GetInfoText() override;               // "TXLODProxyActor - " and the parent's text

  TXLODActor* Master() const { return FMaster; }
  // Keeps the variant, animation and state; the proxy follows the new master's lifetime.
  void SetMaster(TXLODActor* AActor);
  // True while the master carries this proxy's state.
  bool Driving() const;

  // ---- state transfer ----
  void PutStateOnMaster();
  void TakeStateFromMaster();
  void SyncCurrentFrameToMaster();
  void SyncFrameToMaster();
  // Range, frames, delta, mode, animation index, blend, speed, blend settings, queue flag and
  // queued cycle.
  void CopyAnimationState(const TXLODProxyActor& AOther);
  // The state at the game time ANow, and back. A state whose frames lie outside the master's cycles
  // (or out of order) changes nothing: false.
  TXProxyAnimationState AnimationState(Double ANow) const;
  bool RestoreAnimationState(const TXProxyAnimationState& AState, Double ANow);

  // ---- progress and drawing ----
  // The progress slot: keeps the times for the animation step done when the object is drawn.
  void StoreProgressTimes(const TQVRProgressTimes& ATimes) { FStoredTimes = ATimes; }
  void Advance(const TQVRProgressTimes& ATimes) override { StoreProgressTimes(ATimes); }
  const TQVRProgressTimes& StoredTimes() const { return FStoredTimes; }
  const TQVRProgressTimes& LastTimes() const { return FLastTimes; }
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void RenderAtDistance(TQVRRenderContextInfo& ARci, Single ASqrDistance);
  // Steps the animation by the time since the last step, when the times are newer.
  void AdvanceAnimation(const TQVRProgressTimes& ATimes);

  // ---- animation requests ----
  // False (and nothing) for an index outside the master's cycles.
  bool PlayAnimation(Integer AIndex, bool ARestart);
  bool PlayAnimationByName(const String& AName, bool ARestart);
  bool PlayAnimationNoRestart(Integer AIndex) { return PlayAnimation(AIndex, false); }
  bool PlayAnimationByNameNoRestart(const String& AName) { return PlayAnimationByName(AName, false); }
  bool SwitchToAAGroup(Integer AGroup);
  void SetupFrameBlend();
  void SetupFrameBlendIfPlaying();
  void ClampBlendEnd();
  void CommitQueuedAnimation();
  void ClearQueuedAnimation() { FQueuedCurrent = FQueuedStart = FQueuedEnd = -1; }
  // The cycle at AIndex waits as the next one (nothing for an index outside the master's cycles).
  void QueueAnimation(Integer AIndex);
  bool HasQueuedAnimation() const { return FQueuedStart >= 0; }
  Integer QueuedCurrentFrame() const { return FQueuedCurrent; }
  Integer QueuedStartFrame() const { return FQueuedStart; }
  Integer QueuedEndFrame() const { return FQueuedEnd; }
  void SetQueuedFrames(Integer ACurrent, Integer AStart, Integer AEnd)
  {
    FQueuedCurrent = ACurrent;
    FQueuedStart = AStart;
    FQueuedEnd = AEnd;
  }
  void GetBlendFrames(Integer& ACurrent, Integer& AStart, Integer& AEnd) const;
  void SetBlendFrames(Integer ACurrent, Integer AStart, Integer AEnd);
  Single GetAnimationProgress() const;
  void SetAnimationProgress(Single AValue);
  // The frame at AValue of the range counted from the frame after the start (0 the start frame, 1
  // the end frame), the fraction 0; a range of 0 leaves the frame.
  void SetPhase(Single AValue);
  Integer GetFrameCount() const;
  String GetAnimationName() const;             // empty outside the master's cycles
  Integer AnimationIndex() const { return FAnimationIndex; }

  // ---- the state ----
  Integer ActorIndex() const { return FActorIndex; }
  void SetActorIndex(Integer AIndex);          // a valid variant; the level goes back to 0
  Integer LODIndex() const { return FLODIndex; }
  // The level as it is (the next draw chooses it again by distance).
  void SetLODIndexDirect(Integer AIndex) { FLODIndex = AIndex; }
  String GetActorName() const;
  // False (and no change) when no variant has the name.
  bool SetActorName(const String& AName);
  Integer StartFrame() const { return FStartFrame; }
  Integer EndFrame() const { return FEndFrame; }
  Integer CurrentFrame() const { return FCurrentFrame; }
  // Inside the range, then the blend is kept from outlasting it; the master follows while driving.
  void SetCurrentFrame(Integer AFrame);
  Single CurrentFrameDelta() const { return FCurrentFrameDelta; }
  Integer CurrentFrameBlend() const { return FCurrentFrameBlend; }
  Integer StartFrameBlend() const { return FStartFrameBlend; }
  Integer EndFrameBlend() const { return FEndFrameBlend; }
  // The proxy's values alone, as scripts write them; the caller syncs the master while driving.
  void SetStartFrame(Integer AValue) { FStartFrame = AValue; }
  void SetEndFrame(Integer AValue) { FEndFrame = AValue; }
  void SetCurrentFrameDelta(Single AValue) { FCurrentFrameDelta = AValue; }
  void SetCurrentFrameBlend(Integer AValue) { FCurrentFrameBlend = AValue; }
  void SetStartFrameBlend(Integer AValue) { FStartFrameBlend = AValue; }
  void SetEndFrameBlend(Integer AValue) { FEndFrameBlend = AValue; }
  TActorAnimationMode AnimationMode() const { return FAnimationMode; }
  void SetAnimationMode(TActorAnimationMode AValue) { FAnimationMode = AValue; }
  Single Speed = 1.0f;                         // animation speed factor
  Integer BlendLength = 8;
  Integer BlendMinimum = 6;
  bool QueueFlag = true;                       // a request during a blend is queued

  // ---- material ----
  TQVRMaterialLibrary* GetMaterialLibrary() const;
  Integer GetMaterialCount() const;
  Integer MaterialIndex() const { return FMaterialIndex; }
  void SetMaterialIndex(Integer AIndex) { FMaterialIndex = AIndex; }
  String GetMaterialName() const;
  void SetMaterialName(const String& AName);   // -1 when the library has no such material
  bool IsBlended() override;

  // ---- extents and ray casts (world space; through the master's variant) ----
  TAABB GetExtents() const;
  TVector3f GetExtentsMax() const;
  TVector4f GetUnscaledDimensions() override;
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  bool OctreeRayCast(const TVector4f& AStart, const TVector4f& AEnd, TVector3f* ATriangle, TVector4f* ANormal,
                     TVector4f* APoint);
  bool OctreeRayCastPoint(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint);
  bool OctreeRayCastMatrix(const TMatrix4f& ABack, const TMatrix4f& AForward, const TVector4f& AStart,
                           const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint);
  bool OctreeSphereSweep(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint,
                         Single AVelocity, Single ARadius);
  bool OctreeSphereSweepMatrix(const TMatrix4f& ABack, const TMatrix4f& AForward, const TVector4f& AStart,
                               const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint, Single AVelocity,
                               Single ARadius);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // The group member in slot AGroup becomes the master (loaded when needed); nullptr when none.
  TXLODActor* GroupMember(Integer AGroup) const;
  void ChangeMaster(TXLODActor* AActor);
  // This proxy while it has a frame event handler, else nullptr (the master drops its events).
  TXActorEventSink* EventTarget();
  // The master's frame events while this proxy drives it.
  void ActorFrameChanged() override;
  void ActorEndFrameReached() override;
  void ActorStartFrameReached() override;
  // The master's interval at this proxy's speed, worked out again only when either changed.
  Integer ScaledInterval();
  void ReadBlendFromMaster();
  void WriteBlendToMaster();
  void WriteRangeToMaster();
  // World point into the parent's space, answered to the master as a world point; and back.
  TVector4f ToMaster(const TVector4f& APoint) const;
  TVector4f FromMaster(const TVector4f& APoint) const;
  TVector4f DirectionFromMaster(const TVector4f& AVector) const;
  bool MatrixCast(const TMatrix4f* ABack, const TMatrix4f* AForward, const TVector4f& AStart, const TVector4f& AEnd,
                  TVector4f* ANormal, TVector4f* APoint, bool ASweep, Single AVelocity, Single ARadius);

  TXLODActor* FMaster = nullptr;               // not owned; free notification held
  Integer FActorIndex = 0, FLODIndex = 0;
  Integer FStartFrame = 0, FEndFrame = 0, FCurrentFrame = 0;
  Single FCurrentFrameDelta = 0;
  Integer FCurrentFrameBlend = -1, FStartFrameBlend = -1, FEndFrameBlend = -1;
  TActorAnimationMode FAnimationMode = aamNone;
  Integer FAnimationIndex = 0;
  Integer FMaterialIndex = -1;
  TQVRProgressTimes FStoredTimes, FLastTimes;
  Integer FQueuedCurrent = -1, FQueuedStart = -1, FQueuedEnd = -1;
  Single FIntervalSpeed = -1;
  Integer FIntervalOrign = -1, FIntervalScaled = 0;

public:
  // Declared last: the state stepped every frame stays together before them.
  TProxyEvent OnFrameChanged;
  TProxyEvent OnEndFrameReached;
  TProxyEvent OnStartFrameReached;
  TMasterChangedEvent OnMasterChanged;
};
