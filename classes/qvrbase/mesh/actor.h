// actor.h - the engine's animated base mesh: it plays frame ranges of its morph targets or of its
// skeleton's frames over time, with linear interpolation between frames, named animation ranges
// and play modes. The enumerations are shared with the game's actors. Main thread.
#pragma once

#include "qvrbase/mesh/base_mesh.h"
#include "rtl/collection.h"
#include "rtl/string_list.h"

enum TActorAnimationReference { aarMorph, aarSkeleton, aarNone, aarTransform };
enum TActorFrameInterpolation { afpNone, afpLinear, afpSkin, afpLSkin };
enum TActorAnimationMode { aamNone, aamPlayOnce, aamLoop, aamBounceForward, aamBounceBackward, aamLoopBackward, aamExternal };
const char* ActorAnimationReferenceName(TActorAnimationReference AValue);
const char* ActorFrameInterpolationName(TActorFrameInterpolation AValue);
const char* ActorAnimationModeName(TActorAnimationMode AValue);

class TQVRActor;

// A named frame range of an actor; its frames stay inside the frames its reference has.
class TActorAnimation : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TActorAnimation(TCollection* ACollection);
  ~TActorAnimation() override;                 // no longer its actor's pending animation
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "<index> - <name> [<start> - <end>]"

  const String& Name() const { return FName; }
  void SetName(const String& AName) { FName = AName; }
  Integer StartFrame() const { return FStartFrame; }
  void SetStartFrame(Integer AValue);
  Integer EndFrame() const { return FEndFrame; }
  void SetEndFrame(Integer AValue);
  TActorAnimationReference Reference() const { return FReference; }
  void SetReference(TActorAnimationReference AValue);
  Integer ReferenceFrameCount() const;
  TQVRActor* Actor() const;

private:
  Integer Limited(Integer AValue) const;
  String FName;
  Integer FStartFrame = 0, FEndFrame = 0;
  TActorAnimationReference FReference = aarMorph;
};

class TActorAnimations : public TCollection
{
public:
  explicit TActorAnimations(TQVRActor* AActor);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TPersistent* GetOwner() const override;
  TQVRActor* Actor() const { return FActor; }

  TActorAnimation* AddAnimation() { return static_cast<TActorAnimation*>(Add()); }
  TActorAnimation* GetAnimation(Integer AIndex) const { return static_cast<TActorAnimation*>(Items(AIndex)); }
  TActorAnimation* FindByName(const String& AName) const;   // ignoring case; nullptr when none

private:
  TQVRActor* FActor;                           // not owned
};

class TQVRActor : public TQVRBaseMesh
{
public:
  explicit TQVRActor(TComponent* AOwner);
  ~TQVRActor() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;

  // Morph: the lowest target count of the morphable mesh objects; skeleton: its frames; else 0.
  Integer FrameCount();
  Integer StartFrame() const { return FStartFrame; }
  void SetStartFrame(Integer AValue);
  Integer EndFrame() const { return FEndFrame; }
  void SetEndFrame(Integer AValue);
  Integer CurrentFrame() const { return FCurrentFrame; }
  // Limited to 0..FrameCount - 1 (-1 without frames); play-mode changes at the range ends.
  void SetCurrentFrame(Integer AValue);
  Single CurrentFrameDelta() const { return FCurrentFrameDelta; }
  void SetCurrentFrameDelta(Single AValue) { FCurrentFrameDelta = AValue; }
  TActorAnimationReference Reference() const { return FReference; }
  void SetReference(TActorAnimationReference AValue) { FReference = AValue; }
  TActorFrameInterpolation FrameInterpolation() const { return FFrameInterpolation; }
  void SetFrameInterpolation(TActorFrameInterpolation AValue) { FFrameInterpolation = AValue; }
  Integer Interval() const { return FInterval; }   // milliseconds a frame
  void SetInterval(Integer AValue) { FInterval = AValue; }
  TActorAnimationMode AnimationMode() const { return FAnimationMode; }
  void SetAnimationMode(TActorAnimationMode AValue) { FAnimationMode = AValue; }
  bool NormalizeSkinnedNormals() const { return FNormalizeSkinnedNormals; }   // aoSkeletonNormalizeNormals
  void SetNormalizeSkinnedNormals(bool AValue);

  TActorAnimations& Animations() { return FAnimations; }
  void SetAnimations(const TActorAnimations& AValue) { FAnimations.Assign(&AValue); }
  TActorAnimation* PendingAnimation() const { return FPending; }
  void ForgetPendingAnimation(const TActorAnimation* AAnimation);

  // Smooth: the switch waits for the next whole frame. Nothing for nullptr.
  void PlayAnimation(TActorAnimation* AAnimation, bool ASmooth);
  void CopyPlaybackFrom(TQVRActor* AOther);
  Integer ComputeNextFrame() const;
  void StepFrames(Integer ACount);
  // Puts the current (interpolated) frame on the skeleton or the morph targets.
  void ApplyCurrentPose();

  void Advance(const TQVRProgressTimes& ATimes) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void MeshDataChanged() override;
  void PrepareTextures(TQVRRenderContextInfo&) override {}
  void LoadFromStream(const String& AFileName, TStream* AStream) override;

  TNotifyEvent OnFrameChanged, OnEndFrameReached, OnStartFrameReached;

private:
  Integer FStartFrame = 0, FEndFrame = 0;
  TActorAnimationReference FReference = aarMorph;
  Integer FCurrentFrame = 0;
  Single FCurrentFrameDelta = 0;
  TActorFrameInterpolation FFrameInterpolation = afpLinear;
  Integer FInterval = 100;
  TActorAnimationMode FAnimationMode = aamNone;
  bool FNormalizeSkinnedNormals = true;
  TActorAnimations FAnimations;
  TActorAnimation* FPending = nullptr;         // one of FAnimations, or nullptr
};
