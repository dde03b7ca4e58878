/*
 * Decides which sound emitters are heard, and keeps their play position while they are not. A
 * started emitter enters the manager's waiting list, moves to the playing list when it is in range
 * and a channel is free, and goes back when it is muted, paused, out of range or displaced by a
 * higher priority. Advance runs the update pass at a limited rate: playing emitters, then waiting
 * ones, then the sound groups that lower the volume of farther emitters. Emitters and manager
 * point at each other without ownership, so RemoveEmitter must clear both sides. At most one
 * manager is active, and emitters start on that one.
 */
#include "qvrbase/sound/sound_manager.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/camera.h"
#include "rtl/filer.h"
#include "rtl/numbers.h"
#include "rtl/random.h"

namespace {

TQVRSoundManager*& ActiveSoundManager()
{
  static TQVRSoundManager* Active = nullptr;   // not owned
  return Active;
}

void EraseSoundEmitter(TQVRSoundEmittersList& AList, TQVRBSoundEmitter* AEmitter)
{
  const auto It = std::find(AList.begin(), AList.end(), AEmitter);
  if (It != AList.end())
    AList.erase(It);
}

// Runs AAction on every entry from the last to the first; entries may leave the list meanwhile.
template <class F> void ForEachSoundEmitterBackwards(TQVRSoundEmittersList& AList, F AAction)
{
  // The index is tested again before each use because an action may remove several entries at
  // once. Removing the current entry only shifts entries already visited, and entries appended
  // meanwhile are not visited.
  for (Integer I = Integer(AList.size()) - 1; I >= 0; --I)
    if (size_t(I) < AList.size())
      AAction(AList[size_t(I)]);
}

TVector3f SoundCross(const TVector3f& A, const TVector3f& B)
{
  TVector3f R;
  Vec3Cross(A, B, R);
  return R;
}

TVector3f SoundAffine(const TVector4f& AV)
{
  return {AV.X, AV.Y, AV.Z};
}

// Emitters can be created by class name from the start: behaviours read from files name them.
const struct TSoundEmitterRegistration
{
  TSoundEmitterRegistration() { RegisterCollectionItemClass(&TQVRBSoundEmitter::StaticClass()); }
} SoundEmitterRegistration;

}  // namespace

TQVRSoundManager* GetActiveSoundManager() { return ActiveSoundManager(); }

// Tells the manager that its listener is being freed.
class TQVRSoundListenerWatch : public TComponent
{
public:
  // A component of its own, since free notifications are delivered to components and the manager
  // is registered as a plain persistent class.
  explicit TQVRSoundListenerWatch(TQVRSoundManager* AManager) : TComponent(nullptr), FManager(AManager) {}

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    TComponent::Notification(AComponent, AOperation);
    // Without this the manager would go on asking a freed object for its position.
    if (AOperation == opRemove && AComponent == FManager->Listener())
      FManager->SetListener(nullptr);
  }

private:
  TQVRSoundManager* FManager;                    // not owned
};

// TQVRBSoundEmitter

TQVRBSoundEmitter::TQVRBSoundEmitter(TQVRCollection* ACollection)
    : TQVRBehaviour(ACollection), FSource(std::make_unique<TQVRSoundSource>(nullptr))
{
}

namespace {

// One callback for all emitters; while it is null, the destructor skips the release of script
// handles.
TQVRBSoundEmitter::TScriptHandleRelease EmitterHandleRelease = nullptr;

} // namespace

void TQVRBSoundEmitter::SetScriptHandleRelease(TScriptHandleRelease ARelease) { EmitterHandleRelease = ARelease; }

TQVRBSoundEmitter::~TQVRBSoundEmitter()
{
  if (FScriptHandle && EmitterHandleRelease)
    EmitterHandleRelease(FScriptHandle);
  // Done in the destructor's body, while FSource and the event handlers still exist: RemoveEmitter
  // may stop the source and call OnStopPlaying.
  if (FRegistered && FManager)
    FManager->RemoveEmitter(this);
}

const TQVRCollectionItemClass& TQVRBSoundEmitter::StaticClass()
{
  using E = TQVRBSoundEmitter;
  static const TQVRCollectionItemClass M(
      "TQVRBSoundEmitter", &TQVRBehaviour::StaticClass(), FactoryOf<E>(),
      {.DisplayName = "Sound Emitter", .DisplayDescription = "A simple sound emitter behaviour", .IsUniqueItem = false},
      {IntegerProperty<E>("Tag", &E::Tag, &E::SetTag, 0), IntegerProperty<E>("Channel", &E::Channel, nullptr),
       BooleanProperty<E>("Mute", &E::Mute, &E::SetMute, false),
       BooleanProperty<E>("Pause", &E::Pause, &E::SetPause, false),
       ObjectProperty<E>("Source", &E::Source, nullptr), BooleanProperty<E>("Playing", &E::Playing, nullptr),
       SetProperty<E>("EmitterStates", SoundPlayingModeNames, &E::EmitterStates, nullptr),
       FloatProperty<E>("FadeTime", &E::FadeTime, nullptr), FloatProperty<E>("FadeVolume", &E::FadeVolume, nullptr),
       IntegerProperty<E>("ScaleVolume", &E::ScaleVolume, &E::SetScaleVolume, 255),
       FloatProperty<E>("PriorVolumeFactor", &E::PriorVolumeFactor, nullptr),
       ObjectProperty<E>("Origin", &E::Origin, nullptr)});
  return M;
}

void TQVRBSoundEmitter::Assign(const TPersistent* ASource)
{
  if (const auto* E = dynamic_cast<const TQVRBSoundEmitter*>(ASource)) {
    // Takes over the source settings only; playing state, mute, pause and fade of this emitter
    // stay as they are.
    SetSource(E->Source());
    return;
  }
  TQVRBehaviour::Assign(ASource);
}

void TQVRBSoundEmitter::WriteToFiler(TWriter& AWriter) const
{
  TQVRBehaviour::WriteToFiler(AWriter);
  // ReadFromFiler reads this integer and drops it. The order of the values here and there must
  // stay the same, or everything after it is misread.
  AWriter.WriteInteger(Integer(0));
  FSource->WriteToFiler(AWriter);
  AWriter.WriteBoolean(FRegistered);
}

void TQVRBSoundEmitter::ReadFromFiler(TReader& AReader)
{
  TQVRBehaviour::ReadFromFiler(AReader);
  AReader.ReadInteger();
  FSource->ReadFromFiler(AReader);
  // The stored registration flag is only remembered here; Loaded does the actual start.
  FPlayAfterLoading = AReader.ReadBoolean();
}

void TQVRBSoundEmitter::Loaded()
{
  TQVRBehaviour::Loaded();
  const TQVRBaseSceneObject* Owner = GetOwnerObject();
  // An emitter whose owner is being designed stays silent. The flag is cleared in either case, so
  // a second Loaded does not start the sound again.
  if (FPlayAfterLoading && !(Owner && Owner->ComponentState().Contains(csDesigning)))
    SetPlaying(true);
  FPlayAfterLoading = false;
}

void TQVRBSoundEmitter::SetPlaying(bool AValue, bool AFade, Single AFadeTime)
{
  // An emitter that is fading out is still registered, so a request to start it in that time
  // returns here and the fade goes on.
  if (AValue == FRegistered)
    return;
  if (AValue) {
    TQVRSoundManager* M = GetActiveSoundManager();
    if (!M) {
      // Why a log line once a run, not a box: without a sound output no manager activates, and every
      // emitter of a map starts as it loads; a box each would stop the game on hundreds of boxes.
      static bool Logged = false;
      if (!Logged) {
        Logged = true;
        DebugErrorLog("No Active Sound Manager.\nMake sure manager is created before emitter");
      }
      return;
    }
    if (AFade) {
      FFadeTime = std::fabs(AFadeTime);
      FFadeVolume = 0;
      FFadeMode = fmFadeIn;
    } else {
      FFadeTime = 0;
      FFadeVolume = 1;
      FFadeMode = fmNone;
    }
    // Own mute and pause are cleared for a fresh start, but those of the sample's volume group
    // still apply in AddEmitter and StartEmitter.
    FMute = false;
    FPause = false;
    // The manager may refuse, for instance when the source is killed out of range; FRegistered
    // then stays false.
    M->AddEmitter(this);
  } else if (AFade) {
    // The emitter stays registered while it fades. AdvanceFade stops it when the volume reaches 0.
    FFadeMode = fmFadeOut;
    FFadeTime = std::fabs(AFadeTime);
  } else if (FManager)
    FManager->RemoveEmitter(this);
}

void TQVRBSoundEmitter::SetMute(bool AValue)
{
  if (AValue == FMute)
    return;
  FMute = AValue;
  if (FRegistered && FManager)
    FManager->MuteEmitter(this, AValue, true);
}

void TQVRBSoundEmitter::SetPause(bool AValue)
{
  if (AValue == FPause)
    return;
  FPause = AValue;
  if (FRegistered && FManager)
    FManager->PauseEmitter(this, AValue, true);
}

bool TQVRBSoundEmitter::ListenerDistanceSquared(const TVector3f& AListener, Single& ADistance) const
{
  TQVRBaseSceneObject* Origin = GetOwnerObject();
  if (!Origin)
    return false;
  const TVector3f O = SoundAffine(Origin->GetWorldPosition());
  TVector3f D{AListener.X - O.X, AListener.Y - O.Y, AListener.Z - O.Z};
  if (FRegistered && FManager)
    D.Y *= FManager->HeightFactor();
  ADistance = D.X * D.X + D.Y * D.Y + D.Z * D.Z;
  return true;
}

bool TQVRBSoundEmitter::InRange(const TVector3f& AListener) const
{
  Single S;
  // Compares squares and so needs no root; a listener exactly on the radius is in range. An
  // emitter without an owner object never is.
  return ListenerDistanceSquared(AListener, S) && S <= FSource->VolumeRadius() * FSource->VolumeRadius();
}

bool TQVRBSoundEmitter::ComputeVolume(const TVector3f& AListener, Integer& AVolume) const
{
  AVolume = 0;
  Single S;
  const Single Radius = FSource->VolumeRadius();
  if (!ListenerDistanceSquared(AListener, S) || S > Radius * Radius)
    return false;
  const Single Dist = S > 1e-40f ? std::sqrt(S) : S;
  const Single MaxRadius = FSource->MaxVolumeRadius();
  Single A = 1;
  // Full volume up to MaxRadius, then a quadratic fall to 0 at Radius. With radii 20 and 100 and a
  // distance of 60, E is 80 and R is 40, so A = (6400 - 1600) / 6400 = 0.75.
  if (Dist > MaxRadius) {
    Single E = Radius - MaxRadius;
    if (E < 0)
      E = Radius;
    const Single R = Dist - MaxRadius;
    A = E > 0 ? std::clamp((E * E - R * R) / (E * E), 0.0f, 1.0f) : 0.0f;
  }
  Single G = 1;
  if (FRegistered && FManager)
    if (const TQVRSoundSample* Sample = FSource->GetSample())
      G = FManager->GroupVolume(Sample->VolumeGroup());
  // All factors multiply, and the scale volume brings the result to 0..255. With A = 0.75, scale
  // 255 and the other factors 1, 191.25 rounds to 191.
  const Int64 V = Round(G * FPriorVolumeFactor * FFadeVolume * FSource->Volume() * A * Single(FScaleVolume));
  AVolume = Integer(std::clamp<Int64>(V, 0, 255));
  return true;
}

void TQVRBSoundEmitter::AdvanceFade(Single AElapsed)
{
  // Why the tolerance: steps of elapsed / FadeTime summed in single precision miss 0 and 1 by a
  // rounding error, which would cost a whole extra update.
  constexpr Single cFadeTolerance = 1e-5f;
  // Very short fades finish in one step, which also keeps a fade time of 0 out of the division.
  // Otherwise 0.1 s of a 0.5 s fade gives 0.2, so the fade takes five such updates.
  const Single Step = FFadeTime <= 0.01f ? 1.0f : AElapsed / FFadeTime;
  switch (FFadeMode) {
    case fmFadeIn:
      FFadeVolume += Step;
      if (FFadeVolume >= 1 - cFadeTolerance) {
        FFadeVolume = 1;
        FFadeMode = fmNone;
      }
      break;
    case fmFadeOut:
      FFadeVolume -= Step;
      if (FFadeVolume <= cFadeTolerance) {
        FFadeVolume = 0;
        FFadeMode = fmNone;
        // This can unregister the emitter, which is why both update methods test FRegistered right
        // after AdvanceFade.
        SetPlaying(false);
      }
      break;
    case fmNone:
      FFadeVolume = 1;
      break;
  }
}

TQVRBSoundEmitter* GetSoundEmitter(TQVRBehaviours* ABehaviours)
{
  if (!ABehaviours)
    return nullptr;
  if (TQVRCollectionItem* Item = ABehaviours->GetByClass(&TQVRBSoundEmitter::StaticClass()))
    return static_cast<TQVRBSoundEmitter*>(Item);
  return CreateSoundEmitter(ABehaviours);
}

TQVRBSoundEmitter* GetOrCreateSoundEmitter(Integer ATag, TQVRBaseSceneObject* AObject)
{
  if (!AObject)
    return nullptr;
  TQVRBehaviours* Behaviours = AObject->Behaviours();
  // From the last to the first, so among emitters with equal tags the last in the list is
  // returned.
  for (Integer I = Behaviours->Count() - 1; I >= 0; --I)
    if (auto* E = dynamic_cast<TQVRBSoundEmitter*>(Behaviours->GetItem(I)); E && E->Tag() == ATag)
      return E;
  TQVRBSoundEmitter* E = CreateSoundEmitter(Behaviours);
  // The tag is what lets the next call find this emitter instead of adding another.
  E->SetTag(ATag);
  return E;
}

TQVRBSoundEmitter* CreateSoundEmitter(TQVRBehaviours* ABehaviours)
{
  return ABehaviours ? static_cast<TQVRBSoundEmitter*>(ABehaviours->AddByClass(&TQVRBSoundEmitter::StaticClass())) : nullptr;
}

TQVRBSoundEmitter* CreateCameraSoundEmitter(TQVRCamera* ACamera)
{
  return ACamera ? CreateSoundEmitter(ACamera->Behaviours()) : nullptr;
}

// TQVRSoundManager

TQVRSoundManager::TQVRSoundManager() : FListenerWatch(std::make_unique<TQVRSoundListenerWatch>(this)) {}

TQVRSoundManager::~TQVRSoundManager()
{
  // Takes the watch off the listener's notification list before the watch itself is destroyed with
  // the members.
  SetListener(nullptr);
  if (FActive) {
    StopAllEmitters();
    FActive = false;
  }
  if (ActiveSoundManager() == this)
    ActiveSoundManager() = nullptr;
}

const TMetaClass& TQVRSoundManager::StaticClass()
{
  using M = TQVRSoundManager;
  static const TMetaClass Meta(
      "TQVRSoundManager", &TPersistent::StaticClass(), nullptr,
      {BooleanProperty<M>("Active", &M::Active, &M::SetActive, false),
       FloatProperty<M>("MasterVolume", &M::MasterVolume, &M::SetMasterVolume, 1.0),
       IntegerProperty<M>("MaxChannels", &M::MaxChannels, &M::SetMaxChannels, 8),
       IntegerProperty<M>("OutputFrequency", &M::OutputFrequency, &M::SetOutputFrequency, 44100),
       FloatProperty<M>("UpdateFrequency", &M::UpdateFrequency, &M::SetUpdateFrequency, 10.0),
       FloatProperty<M>("DistanceFactor", &M::DistanceFactor, &M::SetDistanceFactor, 1.0),
       FloatProperty<M>("RollOffFactor", &M::RollOffFactor, &M::SetRollOffFactor, 1.0),
       FloatProperty<M>("DopplerFactor", &M::DopplerFactor, &M::SetDopplerFactor, 1.0),
       EnumProperty<M>("Environment", SoundEnvironmentNames, &M::Environment, &M::SetEnvironment, 0)});
  return Meta;
}

void TQVRSoundManager::SetActive(bool AValue)
{
  if (AValue == FActive)
    return;
  if (AValue) {
    // With no countdown left, the first Advance with a positive time step runs an update pass.
    FCountdown = 0;
    // The other manager is shut down before this one tries to start, so when DoActivate fails no
    // manager is active.
    if (TQVRSoundManager* Other = ActiveSoundManager(); Other && Other != this)
      Other->SetActive(false);
    if (DoActivate()) {
      FActive = true;
      ActiveSoundManager() = this;
    }
  } else {
    // Emitters are stopped before DoDeActivate, while the output can still take the StopSource
    // calls.
    StopAllEmitters();
    DoDeActivate();
    FActive = false;
    if (ActiveSoundManager() == this)
      ActiveSoundManager() = nullptr;
  }
}

void TQVRSoundManager::SetMasterVolume(Single AValue)
{
  FMasterVolume = std::clamp(AValue, 0.0f, 1.0f);
  NotifyMasterVolumeChange();
}

void TQVRSoundManager::SetMaxChannels(Integer AValue) { FMaxChannels = std::max(1, AValue); }
void TQVRSoundManager::SetOutputFrequency(Integer AValue) { FOutputFrequency = std::max(11025, AValue); }
// The lower bound keeps the interval 1 / FUpdateFrequency in Advance finite: from 1 s down to 1/60
// s.
void TQVRSoundManager::SetUpdateFrequency(Single AValue) { FUpdateFrequency = std::clamp(AValue, 1.0f, 60.0f); }

void TQVRSoundManager::SetDistanceFactor(Single AValue)
{
  FDistanceFactor = AValue > 0 ? AValue : 1.0f;
  Notify3DFactorsChange();
}

void TQVRSoundManager::SetRollOffFactor(Single AValue)
{
  FRollOffFactor = AValue > 0 ? AValue : 1.0f;
  Notify3DFactorsChange();
}

void TQVRSoundManager::SetDopplerFactor(Single AValue)
{
  FDopplerFactor = std::clamp(AValue, 0.0f, 10.0f);
  Notify3DFactorsChange();
}

void TQVRSoundManager::SetEnvironment(TQVRSoundEnvironment AValue)
{
  if (AValue == FEnvironment)
    return;
  FEnvironment = AValue;
  NotifyEnvironmentChange();
}

void TQVRSoundManager::SetGroupVolume(TQVRSoundVolumeGroup AGroup, Single AValue)
{
  FVolumeGroups[AGroup].Volume = std::clamp(AValue, 0.0f, 1.0f);
}

bool TQVRSoundManager::GetGroupPlayingMode(TQVRSoundVolumeGroup AGroup, TQVRSoundPlayingMode AMode) const
{
  // Groups carry mute and pause only; for another mode the answer is false, and
  // SetGroupPlayingMode ignores it.
  return (AMode == spmMute || AMode == spmPause) && FVolumeGroups[AGroup].Modes.Contains(AMode);
}

void TQVRSoundManager::SetGroupPlayingMode(TQVRSoundVolumeGroup AGroup, TQVRSoundPlayingMode AMode, bool AValue)
{
  if ((AMode != spmMute && AMode != spmPause) || FVolumeGroups[AGroup].Modes.Contains(AMode) == AValue)
    return;
  // The group's mode must change before its emitters are visited: MuteEmitter and PauseEmitter
  // look at it when they switch off, and would keep the state if it were still set.
  if (AValue)
    FVolumeGroups[AGroup].Modes.Include(AMode);
  else
    FVolumeGroups[AGroup].Modes.Exclude(AMode);
  if (AMode == spmMute) {
    if (AValue)
      MuteVolumeGroup(AGroup);
    else
      UnMuteVolumeGroup(AGroup);
  } else if (AValue)
    PauseVolumeGroup(AGroup);
  else
    UnPauseVolumeGroup(AGroup);
}

void TQVRSoundManager::SetSoundGroup(Integer AIndex, const TQVRSoundGroup& AGroup)
{
  if (AIndex < 0)
    return;
  // Setting index 3 in an empty list makes four groups, the first three with default values.
  if (size_t(AIndex) >= FSoundGroups.size())
    FSoundGroups.resize(size_t(AIndex) + 1);
  // Nearest is not taken from the argument, as the manager works it out in UpdateSources.
  FSoundGroups[size_t(AIndex)].Enabled = AGroup.Enabled;
  FSoundGroups[size_t(AIndex)].Power = AGroup.Power;
}

void TQVRSoundManager::SetListener(TQVRBaseSceneObject* AValue)
{
  if (AValue == FListener)
    return;
  if (FListener)
    FListener->RemoveFreeNotification(FListenerWatch.get());
  FListener = AValue;
  if (FListener)
    FListener->FreeNotification(FListenerWatch.get());
}

TVector3f TQVRSoundManager::ListenerPosition() const
{
  return FListener ? SoundAffine(FListener->GetWorldPosition()) : TVector3f{};
}

TQVRListenerAttributes TQVRSoundManager::GetListenerAttributes()
{
  TQVRListenerAttributes A;
  if (!FListener)
    return A;
  A.Position = SoundAffine(FListener->GetWorldPosition());
  FListenerPosition = A.Position;
  auto* Camera = dynamic_cast<TQVRCamera*>(FListener);
  if (Camera && Camera->TargetObject()) {
    const TVector3f Forward = SoundAffine(Camera->GetWorldVectorToTarget());
    const TVector3f OwnUp = Camera->Up()->GetAsAffineVector();
    A.Forward = Forward;
    // Builds an up vector at right angles to the view: forward (0, 0, -1) with up (0, 1, 0) gives
    // side (1, 0, 0) and up (0, 1, 0) again. When forward is parallel to the camera's up, the
    // cross product is nearly zero, so the Z axis and then the X axis stand in for forward.
    TVector3f Side = SoundCross(Forward, OwnUp);
    if (Vec3Length(Side) < 1e-5f)
      Side = SoundCross({0, 0, 1}, OwnUp);
    if (Vec3Length(Side) < 1e-5f)
      Side = SoundCross({1, 0, 0}, OwnUp);
    A.Up = SoundCross(Side, Forward);
    const Single L = Vec3Length(A.Up);
    if (L > 0)
      A.Up = {A.Up.X / L, A.Up.Y / L, A.Up.Z / L};
  } else {
    A.Forward = SoundAffine(FListener->GetWorldDirection());
    A.Up = SoundAffine(FListener->GetWorldUp());
  }
  return A;
}

bool TQVRSoundManager::AddEmitter(TQVRBSoundEmitter* AEmitter)
{
  if (!AEmitter || AEmitter->FRegistered)
    return false;
  if (AEmitter->Source()->KillSndOutOfRad() && !AEmitter->InRange(ListenerPosition()))
    return false;
  FWaiting.push_back(AEmitter);
  AEmitter->FManager = this;
  AEmitter->FRegistered = true;
  AEmitter->FTimeStamp = FCurrentTime;
  // Takes over the group's mute and pause. Since UpdateWaitingEmitter starts only emitters with no
  // state set, an emitter of a muted group waits silently.
  if (const TQVRSoundSample* Sample = AEmitter->Source()->GetSample()) {
    AEmitter->FEmitterStates = FVolumeGroups[Sample->VolumeGroup()].Modes;
    AEmitter->FEmitterStates.Exclude(spmPlaying);
  }
  AEmitter->FPlayPosition = 0;
  if (AEmitter->OnStartPlaying)
    AEmitter->OnStartPlaying(AEmitter);
  // The handler above may have stopped the emitter, so its registration is tested again.
  if (AEmitter->FRegistered && AEmitter->FManager == this) {
    const Single Saved = FElapsed;
    // The emitter has not lived through the last interval, so a timed fade must not advance by it.
    // The old value is put back for an update pass that may be running.
    FElapsed = 0;
    UpdateWaitingEmitter(AEmitter);
    FElapsed = Saved;
  }
  return true;
}

void TQVRSoundManager::RemoveEmitter(TQVRBSoundEmitter* AEmitter)
{
  if (!AEmitter || AEmitter->FManager != this)
    return;
  // The source is stopped while the emitter still belongs to the manager. It then leaves both
  // lists and the groups, and only after that is its handler called. A second call finds FManager
  // cleared and does nothing.
  if (AEmitter->FEmitterStates.Contains(spmPlaying))
    StopSource(AEmitter);
  EraseSoundEmitter(FPlaying, AEmitter);
  EraseSoundEmitter(FWaiting, AEmitter);
  for (TQVRSoundGroup& G : FSoundGroups)
    if (G.Nearest == AEmitter)
      G.Nearest = nullptr;
  UnregisterEmitter(AEmitter);
}

void TQVRSoundManager::UnregisterEmitter(TQVRBSoundEmitter* AEmitter)
{
  // Cleared before the handler runs, so a handler that calls SetPlaying(true) is not turned away
  // as already playing.
  AEmitter->FManager = nullptr;
  AEmitter->FRegistered = false;
  if (AEmitter->OnStopPlaying)
    AEmitter->OnStopPlaying(AEmitter);
}

void TQVRSoundManager::StopAllEmitters()
{
  TQVRSoundEmittersList Playing;
  TQVRSoundEmittersList Waiting;
  // The loops run over local lists, so handlers that add or remove emitters do not disturb them.
  // All sources are silent before the first handler is called.
  Playing.swap(FPlaying);
  Waiting.swap(FWaiting);
  for (TQVRSoundGroup& G : FSoundGroups)
    G.Nearest = nullptr;
  for (TQVRBSoundEmitter* E : Playing)
    if (E->FEmitterStates.Contains(spmPlaying))
      StopSource(E);
  for (TQVRBSoundEmitter* E : Playing)
    UnregisterEmitter(E);
  for (TQVRBSoundEmitter* E : Waiting)
    UnregisterEmitter(E);
}

void TQVRSoundManager::SetEmitterChannel(TQVRBSoundEmitter* AEmitter, Integer AChannel)
{
  AEmitter->FChannel = AChannel;
  // Channel and spmPlaying change together, here and in ClearEmitterChannel; StartEmitter takes
  // the flag as the sign that PlaySource succeeded.
  AEmitter->FEmitterStates.Include(spmPlaying);
}

void TQVRSoundManager::ClearEmitterChannel(TQVRBSoundEmitter* AEmitter)
{
  AEmitter->FChannel = 0;
  AEmitter->FEmitterStates.Exclude(spmPlaying);
}

bool TQVRSoundManager::SampleInUse(const TQVRSoundSample* ASample) const
{
  const auto Holds = [ASample](const TQVRBSoundEmitter* E) { return E->Source()->CachedSample() == ASample; };
  return ASample && (std::any_of(FPlaying.begin(), FPlaying.end(), Holds) || std::any_of(FWaiting.begin(), FWaiting.end(), Holds));
}

void TQVRSoundManager::ReleaseSample(TQVRSoundSample* ASample, bool ADestroying)
{
  const auto Plays = [ASample](TQVRBSoundEmitter* E) { return E->Source()->CachedSample() == ASample; };
  ForEachSoundEmitterBackwards(FPlaying, [&](TQVRBSoundEmitter* E) {
    if (Plays(E))
      RemoveEmitter(E);
  });
  // Waiting emitters hold no channel, so they may keep the sample unless it is being destroyed;
  // then they must go too.
  if (ADestroying)
    ForEachSoundEmitterBackwards(FWaiting, [&](TQVRBSoundEmitter* E) {
      if (Plays(E))
        RemoveEmitter(E);
    });
}

TQVRSoundVolumeGroupState* TQVRSoundManager::SampleGroup(TQVRBSoundEmitter* AEmitter)
{
  const TQVRSoundSample* Sample = AEmitter->Source()->GetSample();
  return Sample ? &FVolumeGroups[Sample->VolumeGroup()] : nullptr;
}

void TQVRSoundManager::AdvancePlayPosition(TQVRBSoundEmitter* AEmitter)
{
  if (AEmitter->FEmitterStates.Contains(spmPause)) {
    // Moving the stamp without the position leaves paused time out of the count.
    AEmitter->FTimeStamp = FCurrentTime;
    return;
  }
  const TQVRSoundSample* Sample = AEmitter->Source()->GetSample();
  if (!Sample || !Sample->DataSample())
    return;
  const Integer Frequency = AEmitter->Source()->Frequency();
  // A source frequency below 100 gives way to the sample's own rate. At 22050 samples per second,
  // 0.1 s adds 2205 to the position.
  const Integer Rate = Frequency >= 100 ? Frequency : Sample->DataSample()->Sampling()->Frequency();
  AEmitter->FPlayPosition = Integer(Round(AEmitter->FPlayPosition + (FCurrentTime - AEmitter->FTimeStamp) * Double(Rate)));
  AEmitter->FTimeStamp = FCurrentTime;
}

void TQVRSoundManager::Advance(const TQVRProgressTimes& ATimes)
{
  if (!FActive)
    return;
  FCountdown -= Single(ATimes.DeltaTime);
  if (FCountdown >= 0)
    return;
  // At 10 updates a second and frames of 0.016 s, the countdown from 0.1 falls below 0 on the
  // seventh frame. FElapsed is then the whole 0.112 s since the last pass, not the frame's time.
  FCountdown = 1 / FUpdateFrequency;
  FElapsed = Single(ATimes.NewTime - FCurrentTime);
  FCurrentTime = Single(ATimes.NewTime);
  UpdateSources();
}

void TQVRSoundManager::UpdateSources()
{
  // Playing emitters come first, so a channel freed here can go to a waiting emitter in the same
  // pass. The group factors come last because they need the nearest emitter of each group.
  ForEachSoundEmitterBackwards(FPlaying, [this](TQVRBSoundEmitter* E) { UpdatePlayingEmitter(E); });
  ForEachSoundEmitterBackwards(FWaiting, [this](TQVRBSoundEmitter* E) { UpdateWaitingEmitter(E); });
  const TVector3f L = ListenerPosition();
  for (Integer G = Integer(FSoundGroups.size()) - 1; G >= 0; --G) {
    TQVRSoundGroup& Group = FSoundGroups[size_t(G)];
    Group.Nearest = nullptr;
    if (!Group.Enabled)
      continue;
    Single Best = 0;
    for (auto It = FPlaying.rbegin(); It != FPlaying.rend(); ++It) {
      Single D;
      // Best means nothing until a first emitter is found, hence the test of Nearest. On equal
      // distances the one later in the list stays.
      if ((*It)->Source()->SoundGroup() == G && (*It)->ListenerDistanceSquared(L, D) && (!Group.Nearest || D < Best)) {
        Group.Nearest = *It;
        Best = D;
      }
    }
  }
  ForEachSoundEmitterBackwards(FPlaying, [this](TQVRBSoundEmitter* E) { UpdateGroupFactor(E); });
}

void TQVRSoundManager::SuspendPlaying(TQVRBSoundEmitter* AEmitter, bool AMove)
{
  // The position must be read before StopSource, which ends the playback it is read from.
  AEmitter->FPlayPosition = GetSourcePlayPosition(AEmitter);
  AEmitter->FTimeStamp = FCurrentTime;
  StopSource(AEmitter);
  if (AMove)
    MoveToWaiting(AEmitter);
}

void TQVRSoundManager::MoveToWaiting(TQVRBSoundEmitter* AEmitter)
{
  const auto It = std::find(FPlaying.begin(), FPlaying.end(), AEmitter);
  // An emitter that was not playing is left alone, which keeps it from entering the waiting list
  // twice.
  if (It == FPlaying.end())
    return;
  FPlaying.erase(It);
  FWaiting.push_back(AEmitter);
}

void TQVRSoundManager::MoveToPlaying(TQVRBSoundEmitter* AEmitter)
{
  EraseSoundEmitter(FWaiting, AEmitter);
  FPlaying.push_back(AEmitter);
}

void TQVRSoundManager::UpdatePlayingEmitter(TQVRBSoundEmitter* AEmitter)
{
  AEmitter->AdvanceFade(FElapsed);
  if (!AEmitter->FRegistered) {
    RemoveEmitter(AEmitter);
    return;
  }
  TQVRBaseSoundSource* Source = AEmitter->Source();
  // Out of range, a source either ends for good or waits; a waiting one has its position advanced
  // by the time missed once it is in range again.
  if (!AEmitter->InRange(ListenerPosition())) {
    if (Source->KillSndOutOfRad())
      RemoveEmitter(AEmitter);
    else
      SuspendPlaying(AEmitter, true);
    return;
  }
  if (Source->Changes().Contains(sscSample)) {
    // A new sample starts from its beginning. The waiting pass that follows in UpdateSources can
    // load and start it at once.
    AEmitter->FPlayPosition = 0;
    AEmitter->FTimeStamp = FCurrentTime;
    StopSource(AEmitter);
    MoveToWaiting(AEmitter);
    Source->Exclude(sscSample);
    return;
  }
  if (Source->Changes().Contains(sscStatus)) {
    Source->Exclude(sscStatus);
    SetupSourceChannel(AEmitter);
  }
}

void TQVRSoundManager::UpdateWaitingEmitter(TQVRBSoundEmitter* AEmitter)
{
  AEmitter->AdvanceFade(FElapsed);
  // Any state left in the set, such as mute or pause, keeps the emitter waiting.
  if (!AEmitter->FRegistered || !AEmitter->FEmitterStates.Empty())
    return;
  TQVRBaseSoundSource* Source = AEmitter->Source();
  TQVRSoundSample* Sample = Source->GetSample();
  if (!Sample)
    return;
  // Loading comes before the range test, so a sample is prepared while its emitter is still too
  // far away. StartEmitter checks whether it worked.
  if (!IsNativeSample(Sample->DataSample()))
    LoadSample(Sample);
  if (!AEmitter->InRange(ListenerPosition())) {
    if (Source->KillSndOutOfRad())
      RemoveEmitter(AEmitter);
    return;
  }
  const Integer Length = GetSourceSampleLength(AEmitter);
  AdvancePlayPosition(AEmitter);
  // The sound would have ended while it was not heard. Without loops it is removed; with loops a
  // position of 2500 in 1000 samples becomes 500. A length of 0 must not reach the remainder.
  if (AEmitter->FPlayPosition > Length) {
    if (Source->NbLoops() <= 1) {
      RemoveEmitter(AEmitter);
      return;
    }
    if (Length != 0)
      AEmitter->FPlayPosition %= Length;
  }
  // With all channels taken, priority 0 waits. Otherwise the last playing emitter with a lower
  // priority, not necessarily the lowest, is suspended with its position kept, so it can return
  // later.
  if (Integer(FPlaying.size()) >= FMaxChannels) {
    if (Source->Priority() == 0)
      return;
    TQVRBSoundEmitter* Lower = nullptr;
    for (auto It = FPlaying.rbegin(); It != FPlaying.rend() && !Lower; ++It)
      if ((*It)->Source()->Priority() < Source->Priority())
        Lower = *It;
    if (!Lower)
      return;
    SuspendPlaying(Lower, true);
  }
  StartEmitter(AEmitter);
}

void TQVRSoundManager::StartEmitter(TQVRBSoundEmitter* AEmitter)
{
  TQVRBaseSoundSource* Source = AEmitter->Source();
  TQVRSoundSample* Sample = Source->GetSample();
  if (!Sample || !IsNativeSample(Sample->DataSample())) {
    RemoveEmitter(AEmitter);
    return;
  }
  const TQVRSoundVolumeGroupState& Group = FVolumeGroups[Sample->VolumeGroup()];
  // Applied again here because an emitter that had no sample in AddEmitter took no group modes
  // there. If either is set, it stays in the waiting list.
  if (Group.Modes.Contains(spmPause))
    PauseEmitter(AEmitter, true, true);
  if (Group.Modes.Contains(spmMute))
    MuteEmitter(AEmitter, true, true);
  if (AEmitter->FEmitterStates.Contains(spmMute) || AEmitter->FEmitterStates.Contains(spmPause))
    return;
  PlaySource(AEmitter);
  if (!AEmitter->FEmitterStates.Contains(spmPlaying)) {
    // Removed instead of waiting, so a source that cannot play is not tried again on every pass.
    RemoveEmitter(AEmitter);
    return;
  }
  if (Source->RandomOffset() > 0) {
    // RandomOffset is a percentage of the sample: 50 for 1000 samples gives a range of 500 to draw
    // the start from.
    const Int64 Range = Round(Double(GetSourceSampleLength(AEmitter)) * Source->RandomOffset() / 100.0);
    if (Range > 0)
      AEmitter->FPlayPosition = RandomInteger(Integer(Range));
  }
  MoveToPlaying(AEmitter);
  SetSourcePlayPosition(AEmitter, AEmitter->FPlayPosition);
  // Pending changes are dropped because the channel is set up in full just below; an old sscSample
  // would make the next pass stop the sound again.
  Source->SetChanges({});
  SetupSourceChannel(AEmitter);
}

void TQVRSoundManager::UpdateGroupFactor(TQVRBSoundEmitter* AEmitter)
{
  AEmitter->FPriorVolumeFactor = 1;
  const Integer G = AEmitter->Source()->SoundGroup();
  if (G >= 0 && size_t(G) < FSoundGroups.size()) {
    const TQVRSoundGroup& Group = FSoundGroups[size_t(G)];
    if (Group.Enabled && Group.Nearest && Group.Nearest != AEmitter) {
      const TVector3f L = ListenerPosition();
      Single C, T;
      // C and T are squared distances: 4 against 16 gives 0.25 with power 1 and 0.5 with power
      // 0.5. The test C < T also keeps T above 0.
      if (Group.Nearest->ListenerDistanceSquared(L, C) && AEmitter->ListenerDistanceSquared(L, T) && C < T)
        AEmitter->FPriorVolumeFactor = std::pow(C / T, Group.Power);
    }
  }
  UpdateSource(AEmitter);
}

void TQVRSoundManager::MuteEmitter(TQVRBSoundEmitter* AEmitter, bool AOn, bool AMove)
{
  if (AOn) {
    if (AEmitter->FEmitterStates.Contains(spmMute))
      return;
    AEmitter->FEmitterStates.Include(spmMute);
    if (AEmitter->FEmitterStates.Contains(spmPlaying))
      SuspendPlaying(AEmitter, AMove);
    else
      AdvancePlayPosition(AEmitter);
    return;
  }
  if (!AEmitter->FEmitterStates.Contains(spmMute))
    return;
  // Mute lets the sound run on unheard, so the silent time is added to the position before the
  // flag goes.
  AdvancePlayPosition(AEmitter);
  const TQVRSoundVolumeGroupState* Group = SampleGroup(AEmitter);
  // The emitter's own mute and the group's are separate reasons for silence; the state is cleared
  // only when neither holds.
  if (!AEmitter->FMute && !(Group && Group->Modes.Contains(spmMute)))
    AEmitter->FEmitterStates.Exclude(spmMute);
}

void TQVRSoundManager::PauseEmitter(TQVRBSoundEmitter* AEmitter, bool AOn, bool AMove)
{
  if (AOn) {
    if (AEmitter->FEmitterStates.Contains(spmPause))
      return;
    if (AEmitter->FEmitterStates.Contains(spmPlaying))
      SuspendPlaying(AEmitter, AMove);
    else
      AdvancePlayPosition(AEmitter);
    // Set last, because AdvancePlayPosition adds no time to an emitter that is already paused.
    AEmitter->FEmitterStates.Include(spmPause);
    return;
  }
  if (!AEmitter->FEmitterStates.Contains(spmPause))
    return;
  const TQVRSoundVolumeGroupState* Group = SampleGroup(AEmitter);
  if (!AEmitter->FPause && !(Group && Group->Modes.Contains(spmPause)))
    AEmitter->FEmitterStates.Exclude(spmPause);
  // Unlike unmuting, this discards the time gone by, so the sound resumes where it was paused.
  AEmitter->FTimeStamp = FCurrentTime;
}

template <class F>
void TQVRSoundManager::ForEachOfGroup(TQVRSoundEmittersList& AList, TQVRSoundVolumeGroup AGroup, F AAction)
{
  ForEachSoundEmitterBackwards(AList, [&](TQVRBSoundEmitter* E) {
    const TQVRSoundSample* Sample = E->Source()->GetSample();
    if (Sample && Sample->VolumeGroup() == AGroup)
      AAction(E);
  });
}

void TQVRSoundManager::MuteVolumeGroup(TQVRSoundVolumeGroup AGroup)
{
  // Room for all playing emitters is made at once, so moving them over does not reallocate the
  // list. The waiting list is visited first, before those emitters join it.
  FWaiting.reserve(FWaiting.size() + FPlaying.size());
  ForEachOfGroup(FWaiting, AGroup, [this](TQVRBSoundEmitter* E) { MuteEmitter(E, true, true); });
  ForEachOfGroup(FPlaying, AGroup, [this](TQVRBSoundEmitter* E) { MuteEmitter(E, true, true); });
}

void TQVRSoundManager::UnMuteVolumeGroup(TQVRSoundVolumeGroup AGroup)
{
  // Muted emitters have been moved out of the playing list, so the waiting list is enough. They
  // start again in a later waiting pass, not here.
  ForEachOfGroup(FWaiting, AGroup, [this](TQVRBSoundEmitter* E) { MuteEmitter(E, false, true); });
}

void TQVRSoundManager::PauseVolumeGroup(TQVRSoundVolumeGroup AGroup)
{
  FWaiting.reserve(FWaiting.size() + FPlaying.size());
  ForEachOfGroup(FWaiting, AGroup, [this](TQVRBSoundEmitter* E) { PauseEmitter(E, true, true); });
  ForEachOfGroup(FPlaying, AGroup, [this](TQVRBSoundEmitter* E) { PauseEmitter(E, true, true); });
}

void TQVRSoundManager::UnPauseVolumeGroup(TQVRSoundVolumeGroup AGroup)
{
  ForEachOfGroup(FWaiting, AGroup, [this](TQVRBSoundEmitter* E) { PauseEmitter(E, false, true); });
}
