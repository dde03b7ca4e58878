// actor.cpp - frame arithmetic, play modes and named animations of the animated base mesh.
#include "qvrbase/mesh/actor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// These names are indexed by the enum value and also serve as the property names, so their order
// has to follow the enums.
const std::array<const char*, 4> ActorReferenceNames = {"aarMorph", "aarSkeleton", "aarNone", "aarTransform"};
const std::array<const char*, 4> ActorInterpolationNames = {"afpNone", "afpLinear", "afpSkin", "afpLSkin"};
const std::array<const char*, 7> ActorModeNames = {"aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward",
                                                   "aamBounceBackward", "aamLoopBackward", "aamExternal"};

// Upper bound on the frames stepped in one Advance.
constexpr Int64 cActorStepCeiling = 10000;

// Counts morph targets or skeleton frames; the other references have no frames and give 0.
Integer ActorFramesOf(TQVRActor& AActor, TActorAnimationReference AReference)
{
  switch (AReference) {
  case aarMorph: return AActor.MeshObjects().CommonTargetCount();
  case aarSkeleton: return AActor.Skeleton().Frames().Count();
  default: return 0;
  }
}

}  // namespace

// One step from ACurrent, wrapping at the ends of the range. With the range 2..5 a loop goes from
// 5 to 2, and from 7, beyond the end, to 2 + (7 - 5) = 4; backwards, 2 goes to 5 and 0 to 5 - (2 -
// 0) = 3. The outer min and max keep a far overshoot inside the range.
Integer ActorNextFrame(TActorAnimationMode AMode, Integer ACurrent, Integer AStart, Integer AEnd)
{
  switch (AMode) {
  case aamNone:
  case aamPlayOnce: return std::min(ACurrent + 1, AEnd);
  case aamLoop:
  case aamBounceForward: return ACurrent + 1 <= AEnd ? ACurrent + 1 : std::min(AStart + (ACurrent - AEnd), AEnd);
  case aamBounceBackward:
  case aamLoopBackward: return ACurrent - 1 >= AStart ? ACurrent - 1 : std::max(AEnd - (AStart - ACurrent), AStart);
  case aamExternal: return ACurrent;
  }
  return ACurrent;
}

// The mode to carry on with after arriving at AFrame: play-once stops at the end and a bounce
// turns at either end. ActorNextFrame does not turn by itself, so a bounce needs both functions.
TActorAnimationMode ActorModeAtFrame(TActorAnimationMode AMode, Integer AFrame, Integer AStart, Integer AEnd)
{
  if (AMode == aamPlayOnce && AFrame == AEnd)
    return aamNone;
  if (AMode == aamBounceForward && AFrame == AEnd)
    return aamBounceBackward;
  if (AMode == aamBounceBackward && AFrame == AStart)
    return aamBounceForward;
  return AMode;
}

const char* ActorAnimationReferenceName(TActorAnimationReference AValue) { return ActorReferenceNames[size_t(AValue)]; }
const char* ActorFrameInterpolationName(TActorFrameInterpolation AValue) { return ActorInterpolationNames[size_t(AValue)]; }
const char* ActorAnimationModeName(TActorAnimationMode AValue) { return ActorModeNames[size_t(AValue)]; }

// ---- TActorAnimation ----

TActorAnimation::TActorAnimation(TCollection* ACollection) : TCollectionItem(ACollection) {}

// The actor may hold this animation as its pending one and must not keep a pointer to it.
TActorAnimation::~TActorAnimation()
{
  if (TQVRActor* A = Actor())
    A->ForgetPendingAnimation(this);
}

const TMetaClass& TActorAnimation::StaticClass()
{
  using C = TActorAnimation;
  static const TMetaClass M("TActorAnimation", &TCollectionItem::StaticClass(), FactoryOf<TActorAnimation>(),
                            {StringProperty<C>("Name", &C::Name, &C::SetName),
                             IntegerProperty<C>("StartFrame", &C::StartFrame, &C::SetStartFrame, 0),
                             IntegerProperty<C>("EndFrame", &C::EndFrame, &C::SetEndFrame, 0),
                             EnumProperty<C>("Reference", {ActorReferenceNames.begin(), ActorReferenceNames.end()},
                                             &C::Reference, &C::SetReference, aarMorph)});
  return M;
}

// Null when the item belongs to no collection or to one of another type.
TQVRActor* TActorAnimation::Actor() const
{
  const auto* List = dynamic_cast<const TActorAnimations*>(Collection());
  return List ? List->Actor() : nullptr;
}

// Sources of another type are ignored. The frames are copied as they are, without being limited to
// this actor's frame count.
void TActorAnimation::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TActorAnimation*>(ASource);
  if (!S || S == this)
    return;
  FName = S->FName;
  FStartFrame = S->FStartFrame;
  FEndFrame = S->FEndFrame;
  FReference = S->FReference;
}

// Animation 2 named "run" over frames 10 to 25 reads "2 - run [10 - 25]".
String TActorAnimation::DisplayName() const
{
  return Format("%d - %s [%d - %d]", Index(), FName, FStartFrame, FEndFrame);
}

Integer TActorAnimation::ReferenceFrameCount() const
{
  TQVRActor* A = Actor();
  return A ? ActorFramesOf(*A, FReference) : 0;
}

// Brings a frame into 0..Count - 1: with 10 frames, 12 becomes 9 and -3 becomes 0. Without frames,
// or without an actor, the result is -1.
Integer TActorAnimation::Limited(Integer AValue) const
{
  const Integer Count = ReferenceFrameCount();
  if (AValue < 0)
    AValue = 0;
  return AValue >= Count ? Count - 1 : AValue;
}

// The new start pushes the end along to keep start <= end: 8 on the range 3..6 gives 8..8.
void TActorAnimation::SetStartFrame(Integer AValue)
{
  FStartFrame = Limited(AValue);
  if (FEndFrame < FStartFrame)
    FEndFrame = FStartFrame;
}

// The counterpart of SetStartFrame: an end before the start pulls the start down.
void TActorAnimation::SetEndFrame(Integer AValue)
{
  FEndFrame = Limited(AValue);
  if (FStartFrame > FEndFrame)
    FStartFrame = FEndFrame;
}

void TActorAnimation::SetReference(TActorAnimationReference AValue)
{
  if (AValue == FReference)
    return;
  FReference = AValue;
  // The new reference may have fewer frames, so both ends are set again to limit them: 20..30
  // becomes 9..9 when there are only 10.
  SetStartFrame(FStartFrame);
  SetEndFrame(FEndFrame);
}

// ---- TActorAnimations ----

TActorAnimations::TActorAnimations(TQVRActor* AActor) : TCollection(&TActorAnimation::StaticClass()), FActor(AActor) {}

const TMetaClass& TActorAnimations::StaticClass()
{
  static const TMetaClass M("TActorAnimations", &TCollection::StaticClass(), nullptr);
  return M;
}

TPersistent* TActorAnimations::GetOwner() const { return FActor; }

// With duplicate names the one with the lowest index wins; null when there is none.
TActorAnimation* TActorAnimations::FindByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetAnimation(I)->Name(), AName))
      return GetAnimation(I);
  return nullptr;
}

// ---- TQVRBaseAnimationControler ----

TQVRBaseAnimationControler::TQVRBaseAnimationControler(TComponent* AOwner) : TComponent(AOwner) {}

// Takes the controller off the actor's list, which would otherwise keep a dangling pointer.
TQVRBaseAnimationControler::~TQVRBaseAnimationControler() { SetActor(nullptr); }

const TMetaClass& TQVRBaseAnimationControler::StaticClass()
{
  using C = TQVRBaseAnimationControler;
  static const TMetaClass M("TQVRBaseAnimationControler", &TComponent::StaticClass(), FactoryOf<C>(),
                            {BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, true),
                             ObjectProperty<C>("Actor", &C::Actor, &C::SetActor)});
  return M;
}

void TQVRBaseAnimationControler::SetEnabled(bool AValue)
{
  if (AValue == FEnabled)
    return;
  FEnabled = AValue;
  if (FActor)
    NotifyActor();
}

// Keeps both sides in step: the old actor drops the controller before the new one lists it.
// AttachController and DetachController touch only the actor's list, so this is the call to use
// for linking the two.
void TQVRBaseAnimationControler::SetActor(TQVRActor* AActor)
{
  if (AActor == FActor)
    return;
  if (FActor)
    FActor->DetachController(this);
  FActor = AActor;
  if (FActor) {
    FActor->AttachController(this);
    NotifyActor();
  }
}

void TQVRBaseAnimationControler::NotifyActor()
{
  if (FActor)
    FActor->ReportChange(this);
}

// The actor is going away, so the pointer is just dropped without detaching.
void TQVRBaseAnimationControler::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FActor)
    FActor = nullptr;
  TComponent::Notification(AComponent, AOperation);
}

// ---- TQVRAnimationControler ----

const TMetaClass& TQVRAnimationControler::StaticClass()
{
  using C = TQVRAnimationControler;
  static const TMetaClass M("TQVRAnimationControler", &TQVRBaseAnimationControler::StaticClass(), FactoryOf<C>(),
                            {StringProperty<C>("AnimationName", &C::AnimationName, &C::SetAnimationName),
                             FloatProperty<C>("Ratio", &C::Ratio, &C::SetRatio, 0)});
  return M;
}

void TQVRAnimationControler::SetAnimationName(const String& AValue)
{
  if (AValue == FAnimationName)
    return;
  FAnimationName = AValue;
  NotifyActor();
}

void TQVRAnimationControler::SetRatio(Single AValue)
{
  if (AValue == FRatio)
    return;
  // Values outside 0..1 are clamped. The test above compares the value as given, so 2 set on a
  // ratio of 1 still notifies.
  FRatio = std::clamp(AValue, 0.0f, 1.0f);
  NotifyActor();
}

// A controller without an animation name does not report changes to the actor.
void TQVRAnimationControler::NotifyActor()
{
  if (!FAnimationName.empty())
    TQVRBaseAnimationControler::NotifyActor();
}

// Turns the ratio into a position within the named animation. Returns false and leaves AEntry
// alone when the controller is disabled, has no actor or names an unknown animation;
// ApplyCurrentPose then skips it.
bool TQVRAnimationControler::ApplyBlend(TSkeletonBlendEntry& AEntry)
{
  const TActorAnimation* A = Enabled() && Actor() ? Actor()->Animations().FindByName(FAnimationName) : nullptr;
  if (!A)
    return false;
  const Integer S = A->StartFrame(), E = A->EndFrame();
  // The two ends are handled apart so that a ratio of 1 does not ask for the frame after the last.
  if (FRatio == 0)
    AEntry = {S, S, 0, 1};
  else if (FRatio == 1)
    AEntry = {E, E, 0, 1};
  else {
    // For frames 10 to 20 and a ratio of 0.25, X is 12.5, which blends frames 12 and 13 at 0.5.
    const Single X = Single(S) + Single(E - S) * FRatio;
    const Integer Whole = Integer(std::trunc(X));
    AEntry = {Whole, Whole + 1, X - Single(Whole), 1};
  }
  return true;
}

// ---- TQVRActor ----

TQVRActor::TQVRActor(TComponent* AOwner) : TQVRBaseMesh(AOwner), FAnimations(this)
{
  IncludeObjectStyle(osDirectDraw);
}

TQVRActor::~TQVRActor()
{
  // Controllers outlive the actor: they forget it.
  while (ControllerCount() > 0)
    Controller(ControllerCount() - 1)->SetActor(nullptr);
  FPending = nullptr;
  // Cleared here, while the actor is still whole, because each animation's destructor calls back
  // into ForgetPendingAnimation.
  FAnimations.Clear();
}

const TMetaClass& TQVRActor::StaticClass()
{
  using C = TQVRActor;
  static const TMetaClass M("TQVRActor", &TQVRBaseMesh::StaticClass(), FactoryOf<TQVRActor>(), [] {
    std::vector<TPropInfo> P = {
        IntegerProperty<C>("StartFrame", &C::StartFrame, &C::SetStartFrame, 0),
        IntegerProperty<C>("EndFrame", &C::EndFrame, &C::SetEndFrame, 0),
        EnumProperty<C>("Reference", {ActorReferenceNames.begin(), ActorReferenceNames.end()}, &C::Reference,
                        &C::SetReference, aarMorph),
        IntegerProperty<C>("CurrentFrame", &C::CurrentFrame, &C::SetCurrentFrame, 0),
        FloatProperty<C>("CurrentFrameDelta", &C::CurrentFrameDelta, &C::SetCurrentFrameDelta, 0),
        EnumProperty<C>("FrameInterpolation", {ActorInterpolationNames.begin(), ActorInterpolationNames.end()},
                        &C::FrameInterpolation, &C::SetFrameInterpolation, afpLinear),
        IntegerProperty<C>("Interval", &C::Interval, &C::SetInterval, 100),
        EnumProperty<C>("AnimationMode", {ActorModeNames.begin(), ActorModeNames.end()}, &C::AnimationMode,
                        &C::SetAnimationMode, aamNone),
        ObjectProperty<C>("Animations", &C::AnimationsObject, &C::SetAnimationsObject),
        SetProperty<C>("Options", {"aoSkeletonNormalizeNormals"}, &C::Options, &C::SetOptions, 1),
        BooleanProperty<C>("OverlaySkeleton", &C::OverlaySkeleton, &C::SetOverlaySkeleton, false)};
    // Index 8 is the Animations entry in the list above; a property added or removed before it
    // means changing this number. An empty list is not stored.
    P[8].Stored = [](const TPersistent& O) { return static_cast<const C&>(O).AnimationsObject()->Count() > 0; };
    for (TPropInfo& I : AnimatedMeshProperties<C>(true))
      P.push_back(std::move(I));
    return P;
  }());
  return M;
}

// Adding the same controller twice has no effect. Each side asks to be told when the other is
// freed, so neither keeps a dead pointer.
void TQVRActor::AttachController(TQVRBaseAnimationControler* AController)
{
  if (!AController)
    return;
  if (!FControllers)
    FControllers = std::make_unique<std::vector<TQVRBaseAnimationControler*>>();
  if (std::find(FControllers->begin(), FControllers->end(), AController) != FControllers->end())
    return;
  FControllers->push_back(AController);
  AController->FreeNotification(this);
  FreeNotification(AController);
}

void TQVRActor::DetachController(TQVRBaseAnimationControler* AController)
{
  if (!FControllers)
    return;
  auto It = std::find(FControllers->begin(), FControllers->end(), AController);
  if (It == FControllers->end())
    return;
  FControllers->erase(It);
  AController->RemoveFreeNotification(this);
  RemoveFreeNotification(AController);
  // The list is either null or non-empty; ApplyCurrentPose takes a non-null list to mean that
  // there are controllers.
  if (FControllers->empty())
    FControllers.reset();
}

// Covers a controller that is freed while still listed. Only the list entry goes; the controller
// itself is not called.
void TQVRActor::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && FControllers) {
    auto It = std::find(FControllers->begin(), FControllers->end(), AComponent);
    if (It != FControllers->end()) {
      FControllers->erase(It);
      if (FControllers->empty())
        FControllers.reset();
    }
  }
  TQVRBaseMesh::Notification(AComponent, AOperation);
}

Integer TQVRActor::FrameCount() { return ActorFramesOf(*this, FReference); }

// The central way to change frame: it clamps the value, restarts the delta, lets play-once stop or
// a bounce turn, and raises OnFrameChanged. Setting the current frame again does none of this.
// With no frames the clamp gives -1.
void TQVRActor::SetCurrentFrame(Integer AValue)
{
  if (AValue == FCurrentFrame)
    return;
  const Integer Count = FrameCount();
  if (AValue > Count - 1)
    AValue = Count - 1;
  else if (AValue < 0)
    AValue = 0;
  FCurrentFrame = AValue;
  FCurrentFrameDelta = 0;
  FAnimationMode = ActorModeAtFrame(FAnimationMode, FCurrentFrame, FStartFrame, FEndFrame);
  MarkStructureChanged();
  if (OnFrameChanged)
    OnFrameChanged(this);
}

// Unlike TActorAnimation's setter, this ignores a value out of range rather than clamping it. The
// end and the current frame are moved up if they lie before the new start.
void TQVRActor::SetStartFrame(Integer AValue)
{
  if (AValue < 0 || AValue >= FrameCount() || AValue == FStartFrame)
    return;
  FStartFrame = AValue;
  if (FEndFrame < FStartFrame)
    FEndFrame = FStartFrame;
  if (FCurrentFrame < FStartFrame)
    SetCurrentFrame(FStartFrame);
}

void TQVRActor::SetEndFrame(Integer AValue)
{
  if (AValue < 0 || AValue >= FrameCount() || AValue == FEndFrame)
    return;
  FEndFrame = AValue;
  if (FCurrentFrame > FEndFrame)
    SetCurrentFrame(FEndFrame);
}

void TQVRActor::SetOptions(TQVRActorOptions AValue)
{
  if (AValue == FOptions)
    return;
  FOptions = AValue;
  MarkStructureChanged();
}

void TQVRActor::ForgetPendingAnimation(const TActorAnimation* AAnimation)
{
  if (FPending == AAnimation)
    FPending = nullptr;
}

// A smooth start only records the request: ComputeNextFrame then aims at the new animation's first
// frame, and Advance makes the switch once the delta passes 1. Otherwise the switch happens at
// once.
void TQVRActor::PlayAnimation(TActorAnimation* AAnimation, bool ASmooth)
{
  if (!AAnimation)
    return;
  if (ASmooth) {
    FPending = AAnimation;
    FCurrentFrameDelta = 0;
    return;
  }
  // Has to come first, because the setters below check their values against the frame count of the
  // current reference.
  FReference = AAnimation->Reference();
  SetStartFrame(AAnimation->StartFrame());
  SetEndFrame(AAnimation->EndFrame());
  SetCurrentFrame(FStartFrame);
}

void TQVRActor::CopyPlaybackFrom(TQVRActor* AOther)
{
  if (!AOther || AOther == this)
    return;
  if (AOther->FStartFrame < FrameCount())
    FStartFrame = AOther->FStartFrame;
  if (AOther->FEndFrame < FrameCount())
    FEndFrame = AOther->FEndFrame;
  FReference = AOther->FReference;
  if (AOther->FCurrentFrame < FrameCount())
    FCurrentFrame = AOther->FCurrentFrame;
  FCurrentFrameDelta = AOther->FCurrentFrameDelta;
  FAnimationMode = AOther->FAnimationMode;
  FFrameInterpolation = AOther->FFrameInterpolation;
  // The other actor's pending animation belongs to its own list, so the one of the same name is
  // looked up here; null if there is none.
  FPending = AOther->FPending ? FAnimations.FindByName(AOther->FPending->Name()) : nullptr;
  if (Skeleton().Frames().Count() > 0 && AOther->Skeleton().Frames().Count() > 0)
    Skeleton().CopyPoseFrom(AOther->Skeleton());
}

void TQVRActor::Assign(const TPersistent* ASource)
{
  TQVRBaseMesh::Assign(ASource);
  if (auto* Other = dynamic_cast<const TQVRActor*>(ASource)) {
    // Copied before the playback state, whose pending animation is looked up by name in this list.
    FAnimations.Assign(&Other->FAnimations);
    FAnimationMode = Other->FAnimationMode;
    CopyPlaybackFrom(const_cast<TQVRActor*>(Other));
  }
}

// Also read while drawing, as the frame to interpolate towards. A pending animation overrides the
// play mode, except in external mode.
Integer TQVRActor::ComputeNextFrame() const
{
  if (FPending && FAnimationMode != aamExternal)
    return FPending->StartFrame();
  return ActorNextFrame(FAnimationMode, FCurrentFrame, FStartFrame, FEndFrame);
}

// Goes frame by frame rather than jumping, so that the mode can change on the way and the events
// are raised. A forward bounce over 0..3 at frame 2 takes three steps as 3, 2, 1.
void TQVRActor::StepFrames(Integer ACount)
{
  for (Integer I = 0; I < ACount; ++I) {
    SetCurrentFrame(ComputeNextFrame());
    if (FCurrentFrame == FEndFrame && OnEndFrameReached)
      OnEndFrameReached(this);
    if (FCurrentFrame == FStartFrame && OnStartFrameReached)
      OnStartFrameReached(this);
  }
}

void TQVRActor::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseMesh::Advance(ATimes);
  // Nothing moves without a mode, a positive interval and at least two different frames to play.
  if (FAnimationMode == aamNone || FInterval <= 0 || FStartFrame == FEndFrame || FrameCount() < 2)
    return;
  // The delta counts in frames: 0.25 s at an interval of 100 ms adds 2.5.
  FCurrentFrameDelta += Single(ATimes.DeltaTime * 1000.0 / FInterval);
  if (FCurrentFrameDelta > 1) {
    // The switch moves to the new start frame, which starts the delta afresh (a switch that
    // keeps the frame keeps the delta).
    if (FPending) {
      TActorAnimation* Pending = FPending;
      // Cleared before the switch, so that a smooth start requested from an OnFrameChanged handler
      // is not wiped out afterwards.
      FPending = nullptr;
      PlayAnimation(Pending, false);
    }
    // Why: after a long pause or with a tiny interval the whole part may pass the int32 range;
    // it is taken in 64 bits and stepped at most cActorStepCeiling times.
    const Int64 Whole = Int64(std::min(std::floor(Double(FCurrentFrameDelta)), Double(cActorStepCeiling)));
    const Single Fraction = FCurrentFrameDelta - std::floor(FCurrentFrameDelta);
    StepFrames(Integer(Whole));
    // SetCurrentFrame zeroed the delta while stepping, so the remainder is put back: 2.5 steps two
    // frames and leaves 0.5. Without this, playback would lag behind the clock.
    FCurrentFrameDelta = Fraction;
    MarkStructureChanged();
  } else if (FFrameInterpolation != afpNone)
    MarkStructureChanged();
}

// Poses the mesh from the current frame, the next one and the delta. Only afpLinear interpolates;
// the other settings show the current frame as it is. In external mode no skeleton pose is set
// here, and the one already in the skeleton is applied to the meshes.
void TQVRActor::ApplyCurrentPose()
{
  const Integer Next = ComputeNextFrame();
  if (FReference == aarSkeleton && Skeleton().Frames().Count() > 0) {
    if (FControllers && FAnimationMode != aamExternal) {
      // Room for the actor's own pose, which takes entry 0, and one entry per controller.
      std::vector<TSkeletonBlendEntry> Blend(1 + FControllers->size());
      if (Next < 0 || FFrameInterpolation != afpLinear)
        Blend[0] = {FCurrentFrame, FCurrentFrame, 0, 1};
      else
        Blend[0] = {FCurrentFrame, Next, FCurrentFrameDelta, 1};
      size_t Kept = 1;
      for (TQVRBaseAnimationControler* C : *FControllers) {
        // The slot of a controller that declined is used again for the next one, so it is reset
        // first; Kept ends up as the number of entries in use.
        Blend[Kept] = TSkeletonBlendEntry{};
        if (C->ApplyBlend(Blend[Kept]))
          ++Kept;
      }
      Blend.resize(Kept);
      Skeleton().SetPoseBlend(Blend);
    } else if (Next >= 0 && FAnimationMode != aamExternal) {
      if (FFrameInterpolation == afpLinear)
        Skeleton().SetPoseLerp(FCurrentFrame, Next, FCurrentFrameDelta);
      else
        Skeleton().SetPose(FCurrentFrame);
    }
    Skeleton().ApplyToMeshes(FOptions.Contains(aoSkeletonNormalizeNormals));
  } else if (FReference == aarMorph && Next >= 0) {
    if (FFrameInterpolation == afpLinear)
      MeshObjects().BlendTargets(FCurrentFrame, Next, FCurrentFrameDelta);
    else
      MeshObjects().ShowTarget(FCurrentFrame);
  }
}

void TQVRActor::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // The pose must be in the meshes before the base class draws them.
  ApplyCurrentPose();
  TQVRBaseMesh::DrawGeometry(ARci);
  if (OverlaySkeleton()) {
    glPushAttrib(GL_ENABLE_BIT);
    // Without the depth test the bones show through the mesh; the attribute push and pop restore
    // the setting for what is drawn next.
    glDisable(GL_DEPTH_TEST);
    Skeleton().RootBones().DrawBones(ARci);
    glPopAttrib();
  }
}

// The play range becomes the whole of the new data, 0 to -1 if it has no frames. The fields are
// set directly because SetCurrentFrame would return early at frame 0 and might change the play
// mode.
void TQVRActor::MeshDataChanged()
{
  FStartFrame = 0;
  FEndFrame = FrameCount() - 1;
  FCurrentFrame = 0;
  if (OnFrameChanged)
    OnFrameChanged(this);
  TQVRBaseMesh::MeshDataChanged();
}

void TQVRActor::LoadFromStream(const String& AFileName, TStream* AStream)
{
  // A load with a file name drops the old animations before reading; with an empty name they are
  // kept.
  if (!AFileName.empty()) {
    FPending = nullptr;
    FAnimations.Clear();
  }
  TQVRBaseMesh::LoadFromStream(AFileName, AStream);
}
