// actor.h - the engine's animated base mesh: it plays frame ranges of its morph targets or of its
// skeleton's frames over time, with linear interpolation between frames, named animation ranges
// and play modes. The enumerations are shared with the game's actors. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/mesh/base_mesh.h"
#include "rtl/collection.h"
#include "rtl/string_list.h"

// TActorAnimationReference, TActorFrameInterpolation and TActorAnimationMode are the game's
// enumerations (enum_names.h, included by the base mesh).
const char* ActorAnimationReferenceName(TActorAnimationReference AValue);
const char* ActorFrameInterpolationName(TActorFrameInterpolation AValue);
const char* ActorAnimationModeName(TActorAnimationMode AValue);

class TQVRActor;
struct TSkeletonBlendEntry;

// aoSkeletonNormalizeNormals: the normals of skeleton meshes are normalised after skinning.
enum TQVRActorOption : Byte { aoSkeletonNormalizeNormals };
using TQVRActorOptions = TSet<TQVRActorOption, aoSkeletonNormalizeNormals>;

// The frame that follows ACurrent in AStart..AEnd for AMode: play-once holds at the end, loops
// wrap, bounces run their way and external playing stays.
Integer ActorNextFrame(TActorAnimationMode AMode, Integer ACurrent, Integer AStart, Integer AEnd);
// The mode once the current frame became AFrame: a play-once cycle stops at its end frame and a
// bounce turns at either end.
TActorAnimationMode ActorModeAtFrame(TActorAnimationMode AMode, Integer AFrame, Integer AStart, Integer AEnd);

// The published properties every animated mesh shares with the base mesh.
template <class C> std::vector<TPropInfo> AnimatedMeshProperties(bool AUseMeshMaterialsDefault)
{
  return {SetProperty<C>("AutoCentering", {std::begin(MeshAutoCenteringNames), std::end(MeshAutoCenteringNames)},
                         &C::AutoCentering, &C::SetAutoCentering, 0),
          ObjectProperty<C>("MaterialLibrary", &C::MaterialLibrary, &C::SetMaterialLibrary),
          ObjectProperty<C>("LightmapLibrary", &C::LightmapLibrary, &C::SetLightmapLibrary),
          BooleanProperty<C>("UseMeshMaterials", &C::UseMeshMaterials, &C::SetUseMeshMaterials, AUseMeshMaterialsDefault),
          EnumProperty<C>("NormalsOrientation", {std::begin(MeshNormalsOrientationNames), std::end(MeshNormalsOrientationNames)},
                          &C::NormalsOrientation, &C::SetNormalsOrientation, mnoDefault)};
}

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

// Blends a further skeletal animation into an actor's pose. Not owned by the actor: it follows
// the controller's lifetime and forgets an actor that is freed.
class TQVRBaseAnimationControler : public TComponent
{
public:
  explicit TQVRBaseAnimationControler(TComponent* AOwner);
  ~TQVRBaseAnimationControler() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  TQVRActor* Actor() const { return FActor; }
  void SetActor(TQVRActor* AActor);
  // The actor's change report, with the controller as sender.
  virtual void NotifyActor();
  // Fills the entry of the blend list the actor hands over; False leaves it out.
  virtual bool ApplyBlend(TSkeletonBlendEntry& AEntry) { (void)AEntry; return false; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  bool FEnabled = true;
  TQVRActor* FActor = nullptr;                 // not owned; free notification held
};

// Blends the frame at Ratio (0..1) of the actor's animation AnimationName.
class TQVRAnimationControler : public TQVRBaseAnimationControler
{
public:
  using TQVRBaseAnimationControler::TQVRBaseAnimationControler;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  const String& AnimationName() const { return FAnimationName; }
  void SetAnimationName(const String& AValue);
  Single Ratio() const { return FRatio; }
  void SetRatio(Single AValue);                // limited to 0..1
  void NotifyActor() override;                 // only with an animation name
  bool ApplyBlend(TSkeletonBlendEntry& AEntry) override;

private:
  String FAnimationName;
  Single FRatio = 0;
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
  TQVRActorOptions Options() const { return FOptions; }
  // A change marks the structure changed.
  void SetOptions(TQVRActorOptions AValue);

  TActorAnimations& Animations() { return FAnimations; }
  void SetAnimations(const TActorAnimations& AValue) { FAnimations.Assign(&AValue); }
  // The published view of the animations (stored only when there are some).
  TActorAnimations* AnimationsObject() const { return const_cast<TActorAnimations*>(&FAnimations); }
  void SetAnimationsObject(TActorAnimations* AValue) { if (AValue) FAnimations.Assign(AValue); }

  // Controllers in the order they were attached; the list exists while there are any.
  void AttachController(TQVRBaseAnimationControler* AController);
  void DetachController(TQVRBaseAnimationControler* AController);
  Integer ControllerCount() const { return FControllers ? Integer(FControllers->size()) : 0; }
  TQVRBaseAnimationControler* Controller(Integer AIndex) const { return (*FControllers)[size_t(AIndex)]; }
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
  // The pose, the base mesh, then the skeleton's bones over it with OverlaySkeleton.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void MeshDataChanged() override;
  void PrepareTextures(TQVRRenderContextInfo&) override {}
  void LoadFromStream(const String& AFileName, TStream* AStream) override;

  TNotifyEvent OnFrameChanged, OnEndFrameReached, OnStartFrameReached;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  Integer FStartFrame = 0, FEndFrame = 0;
  TActorAnimationReference FReference = aarMorph;
  Integer FCurrentFrame = 0;
  Single FCurrentFrameDelta = 0;
  TActorFrameInterpolation FFrameInterpolation = afpLinear;
  Integer FInterval = 100;
  TActorAnimationMode FAnimationMode = aamNone;
  TQVRActorOptions FOptions{aoSkeletonNormalizeNormals};
  TActorAnimations FAnimations;
  TActorAnimation* FPending = nullptr;         // one of FAnimations, or nullptr
  std::unique_ptr<std::vector<TQVRBaseAnimationControler*>> FControllers;   // not owned
};
