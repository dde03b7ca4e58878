// lod_proxy_actor.h - the proxy through which each game object shows a level-of-detail actor. A proxy
// keeps the per-object view: variant, material, the animation's frame range, the current frame and
// its fraction, blend frames and a queued animation, stepping the frames at the actor's rate times its
// interval factor and reporting frame changes and both ends of the range. The proxy does not own its
// actor. Main thread only.
#pragma once

#include <functional>

#include "qvrbase/mesh/lod_actor.h"

class TXLODProxyActor : public TQVRBaseSceneObject
{
public:
  using TProxyEvent = std::function<void(TXLODProxyActor* ASender)>;

  explicit TXLODProxyActor(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXLODActor* Master() const { return FMaster; }
  // Keeps the variant and animation by index when they exist in the new actor; fires OnMasterChanged.
  void SetMaster(TXLODActor* AActor);

  Integer ActorIndex() const { return FActorIndex; }
  void SetActorIndex(Integer AIndex);          // clamped into the actor's variants
  String GetActorName() const;                 // empty without actor
  // False (and no change) when no variant has the name.
  bool SetActorName(const String& AName);
  const String& GetMaterialName() const { return FMaterialName; }
  void SetMaterialName(const String& AName) { FMaterialName = AName; }
  Integer MaterialIndex() const { return FMaterialIndex; }
  void SetMaterialIndex(Integer AIndex) { FMaterialIndex = AIndex; }

  // ---- animation
  Integer AnimationIndex() const { return FAnimationIndex; }
  String GetAnimationName() const;             // empty outside the actor's animations
  // Starts the named animation at its first frame (or keeps it running without ARestart when it is
  // the current one); False when the actor has no animation of that name.
  bool PlayAnimationByName(const String& AName, bool ARestart);
  bool PlayAnimationByNameNoRestart(const String& AName) { return PlayAnimationByName(AName, false); }
  // The queued animation (an index, -1 none) becomes the current one.
  void CommitQueuedAnimation();
  Integer StartFrame() const { return FStartFrame; }
  Integer EndFrame() const { return FEndFrame; }
  Integer CurrentFrame() const { return FCurrentFrame; }
  void SetCurrentFrame(Integer AFrame);        // clamped into the range
  Single FrameDelta() const { return FFrameDelta; }
  // (current - start) / (end - start); 0 for an empty range.
  Single GetAnimationProgress() const;
  // The actor animation mode by its value (none 0, play once 1, loop 2, ... external 6); the mesh
  // headers and the property kinds each name the enumeration.
  Byte AnimationMode = 0;
  Single IntervalFactor = 1.0f;
  Integer QueuedAnimation = -1;
  Integer BlendFrames[3] = {-1, -1, -1};

  // Steps the frames by the times: rate x interval factor x delta frames, with the frame events.
  // Loop modes wrap (end reached, then start reached); play-once stops at the end frame.
  void AdvanceAnimation(const TQVRProgressTimes& ATimes);
  // Keeps the times for the animation step done when the object is drawn.
  void Advance(const TQVRProgressTimes& ATimes) override { StoredTimes = ATimes; }
  TQVRProgressTimes StoredTimes;

  // ---- geometry
  // The actor's box, a unit cube without actor.
  TAABB GetExtents() const;
  TVector4f GetUnscaledDimensions() override;
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  bool IsBlended() override { return FMaster && FMaster->IsBlended(); }

  TProxyEvent OnFrameChanged;
  TProxyEvent OnEndFrameReached;
  TProxyEvent OnStartFrameReached;
  TProxyEvent OnMasterChanged;

private:
  void StartAnimation(Integer AIndex);
  // Calls the event unless it is empty; answers whether the proxy is still on the same animation run.
  void Fire(const TProxyEvent& AEvent);

  TXLODActor* FMaster = nullptr;               // not owned
  Integer FActorIndex = 0;
  String FMaterialName;
  Integer FMaterialIndex = -1;
  Integer FAnimationIndex = -1;
  Integer FStartFrame = 0, FEndFrame = 0, FCurrentFrame = 0;
  Single FFrameDelta = 0;
};
