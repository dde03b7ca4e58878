// sound_manager.h - sound emitters and the abstract sound manager that schedules them onto a limited
// number of output channels: range, volume, fades, volume groups, sound groups, mute, pause and
// priority pre-emption. A concrete output derives from the manager and fills the output operations.
// Exactly one manager is active at a time. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/sound/sound_samples.h"

class TQVRBaseSceneObject;
class TQVRCamera;
class TQVRSoundListenerWatch;
class TQVRSoundManager;

// A source played at the place of the scene object whose behaviours hold it (its origin), driven by
// the manager it is registered with. Registered with the behaviour classes at start-up.
class TQVRBSoundEmitter : public TQVRBehaviour
{
public:
  explicit TQVRBSoundEmitter(TQVRCollection* ACollection);
  // A registered emitter leaves its manager first.
  ~TQVRBSoundEmitter() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another emitter: its source.
  void Assign(const TPersistent* ASource) override;
  // The behaviour's version, then version 0, the source's filer form and the playing flag.
  void WriteToFiler(TWriter& AWriter) const override;
  // The same; a set playing flag asks Loaded to start the emitter.
  void ReadFromFiler(TReader& AReader) override;
  // Starts the emitter without a fade when it was stored playing, unless its owner is designed.
  void Loaded() override;
  // Emitters are driven by the manager.
  void Advance(const TQVRProgressTimes& ATimes) override { (void)ATimes; }

  Integer Tag() const { return FTag; }
  void SetTag(Integer AValue) { FTag = AValue; }
  TQVRSoundManager* Manager() const { return FManager; }
  // Registered with a manager (waiting or playing).
  bool Playing() const { return FRegistered; }
  // Value equal to Playing: nothing. Start: fade in over |AFadeTime| when AFade; with no active manager
  // the emitter stays unregistered. Stop: fade out when AFade (playing on until the fade ends), else
  // leave the manager at once.
  void SetPlaying(bool AValue, bool AFade = false, Single AFadeTime = 0);
  TQVRBaseSoundSource* Source() const { return FSource.get(); }
  void SetSource(const TQVRBaseSoundSource* AValue) { FSource->Assign(AValue); }
  Integer Channel() const { return FChannel; }                    // 0: none
  Integer PlayPosition() const { return FPlayPosition; }          // sample frames
  const TQVRSoundPlayingModes& EmitterStates() const { return FEmitterStates; }
  bool Mute() const { return FMute; }
  void SetMute(bool AValue);
  bool Pause() const { return FPause; }
  void SetPause(bool AValue);
  Single FadeTime() const { return FFadeTime; }
  Single FadeVolume() const { return FFadeVolume; }
  Byte ScaleVolume() const { return FScaleVolume; }
  void SetScaleVolume(Byte AValue) { FScaleVolume = AValue; }
  Single PriorVolumeFactor() const { return FPriorVolumeFactor; }

  // The scene object the sound comes from; nullptr: none (out of range, volume 0).
  TQVRBaseSceneObject* Origin() const { return GetOwnerObject(); }

  bool InRange(const TVector3f& AListener) const;
  // False (and 0) when out of range; else the volume 0..255.
  bool ComputeVolume(const TVector3f& AListener, Integer& AVolume) const;
  void AdvanceFade(Single AElapsed);

  std::function<void(TQVRBSoundEmitter* ASender)> OnStartPlaying;
  std::function<void(TQVRBSoundEmitter* ASender)> OnStopPlaying;

  // The handle scripts know the emitter by (0 before it has one); the release hook the script host
  // sets gives it back when the emitter is freed.
  Cardinal ScriptHandle() const { return FScriptHandle; }
  void SetScriptHandle(Cardinal AHandle) { FScriptHandle = AHandle; }
  using TScriptHandleRelease = void (*)(Cardinal AHandle);
  static void SetScriptHandleRelease(TScriptHandleRelease ARelease);

private:
  friend class TQVRSoundManager;
  enum TFadeMode : Byte { fmNone, fmFadeIn, fmFadeOut };

  // The squared listener distance with the height scaled, or false without an origin.
  bool ListenerDistanceSquared(const TVector3f& AListener, Single& ADistance) const;

  Integer FTag = 0;
  TQVRSoundManager* FManager = nullptr;                           // not owned
  bool FRegistered = false;
  std::unique_ptr<TQVRSoundSource> FSource;
  Integer FChannel = 0;
  Integer FPlayPosition = 0;
  Double FTimeStamp = 0;
  TQVRSoundPlayingModes FEmitterStates;
  bool FMute = false;
  bool FPause = false;
  Single FFadeTime = 0;
  Single FFadeVolume = 1.0f;
  TFadeMode FFadeMode = fmNone;
  Byte FScaleVolume = 255;
  Single FPriorVolumeFactor = 1.0f;
  bool FPlayAfterLoading = false;                                 // the stored playing flag
  Cardinal FScriptHandle = 0;
};

// The first emitter of the collection, created when there is none.
TQVRBSoundEmitter* GetSoundEmitter(TQVRBehaviours* ABehaviours);
// The emitter with ATag on the object (the last such behaviour first), created with that tag when none.
TQVRBSoundEmitter* GetOrCreateSoundEmitter(Integer ATag, TQVRBaseSceneObject* AObject);
// Always a new emitter.
TQVRBSoundEmitter* CreateSoundEmitter(TQVRBehaviours* ABehaviours);
// A new emitter in the camera's behaviours: sound that travels with the listener.
TQVRBSoundEmitter* CreateCameraSoundEmitter(TQVRCamera* ACamera);

using TQVRSoundEmittersList = std::vector<TQVRBSoundEmitter*>;    // not owned

struct TQVRSoundVolumeGroupState
{
  Single Volume = 1.0f;
  TQVRSoundPlayingModes Modes{spmPlaying};
};

struct TQVRSoundGroup
{
  bool Enabled = false;
  Single Power = 1.0f;
  TQVRBSoundEmitter* Nearest = nullptr;                           // not owned; set by each update
};

struct TQVRListenerAttributes
{
  TVector3f Position;
  TVector3f Velocity;
  TVector3f Forward{0, 0, 1};
  TVector3f Up{0, 1, 0};
};

class TQVRSoundManager : public TPersistent
{
public:
  TQVRSoundManager();
  // Deactivates and forgets the listener first.
  ~TQVRSoundManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool Active() const { return FActive; }
  // On: deactivates the active manager and becomes it when DoActivate succeeds. Off: stops every
  // emitter and shuts the output down.
  void SetActive(bool AValue);

  Single MasterVolume() const { return FMasterVolume; }
  void SetMasterVolume(Single AValue);                            // clamped 0..1
  // Normally the camera; forgotten when it is freed.
  TQVRBaseSceneObject* Listener() const { return FListener; }
  void SetListener(TQVRBaseSceneObject* AValue);
  Integer MaxChannels() const { return FMaxChannels; }
  void SetMaxChannels(Integer AValue);                            // at least 1
  Integer OutputFrequency() const { return FOutputFrequency; }
  void SetOutputFrequency(Integer AValue);                        // at least 11025
  Single UpdateFrequency() const { return FUpdateFrequency; }
  void SetUpdateFrequency(Single AValue);                         // clamped 1..60
  Single DistanceFactor() const { return FDistanceFactor; }
  void SetDistanceFactor(Single AValue);                          // not positive: 1
  Single RollOffFactor() const { return FRollOffFactor; }
  void SetRollOffFactor(Single AValue);
  Single DopplerFactor() const { return FDopplerFactor; }
  void SetDopplerFactor(Single AValue);                           // clamped 0..10
  TQVRSoundEnvironment Environment() const { return FEnvironment; }
  void SetEnvironment(TQVRSoundEnvironment AValue);
  Single ScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(Single AValue) { FScaleFactor = AValue; }
  Single HeightFactor() const { return FHeightFactor; }
  void SetHeightFactor(Single AValue) { FHeightFactor = AValue; }
  Single CurrentTime() const { return FCurrentTime; }

  // Group volumes: each setter clamps to 0..1 and takes effect at the next update.
  Single GetSFXVolume() const { return GroupVolume(svgSFX); }
  void SetSFXVolume(Single AValue) { SetGroupVolume(svgSFX, AValue); }
  Single GetAmbientVolume() const { return GroupVolume(svgAmbient); }
  void SetAmbientVolume(Single AValue) { SetGroupVolume(svgAmbient, AValue); }
  Single GetMusicVolume() const { return GroupVolume(svgMusic); }
  void SetMusicVolume(Single AValue) { SetGroupVolume(svgMusic, AValue); }
  Single GetInterfaceVolume() const { return GroupVolume(svgInterface); }
  void SetInterfaceVolume(Single AValue) { SetGroupVolume(svgInterface, AValue); }
  Single GetVoiceVolume() const { return GroupVolume(svgVoice); }
  void SetVoiceVolume(Single AValue) { SetGroupVolume(svgVoice, AValue); }
  Single GroupVolume(TQVRSoundVolumeGroup AGroup) const { return FVolumeGroups[AGroup].Volume; }
  void SetGroupVolume(TQVRSoundVolumeGroup AGroup, Single AValue);
  // Is AMode (spmMute or spmPause) set for the group.
  bool GetGroupPlayingMode(TQVRSoundVolumeGroup AGroup, TQVRSoundPlayingMode AMode) const;
  // A real change adds or removes the mode and mutes, unmutes, pauses or unpauses the group.
  void SetGroupPlayingMode(TQVRSoundVolumeGroup AGroup, TQVRSoundPlayingMode AMode, bool AValue);

  // Grows the table to AIndex + 1 entries when needed; stores Enabled and Power.
  void SetSoundGroup(Integer AIndex, const TQVRSoundGroup& AGroup);
  Integer SoundGroupCount() const { return Integer(FSoundGroups.size()); }
  const TQVRSoundGroup& SoundGroup(Integer AIndex) const { return FSoundGroups.at(size_t(AIndex)); }

  // Refused for nil, a registered emitter, or one out of range with KillSndOutOfRad.
  bool AddEmitter(TQVRBSoundEmitter* AEmitter);
  void RemoveEmitter(TQVRBSoundEmitter* AEmitter);
  const TQVRSoundEmittersList& PlayingEmitters() const { return FPlaying; }
  const TQVRSoundEmittersList& WaitingEmitters() const { return FWaiting; }

  // For outputs: a started channel gives spmPlaying, a cleared one takes it away.
  void SetEmitterChannel(TQVRBSoundEmitter* AEmitter, Integer AChannel);
  void ClearEmitterChannel(TQVRBSoundEmitter* AEmitter);
  // The listener's world position (the origin without a listener); cached as the last position.
  TVector3f ListenerPosition() const;
  TQVRListenerAttributes GetListenerAttributes();
  // Is a registered emitter (playing or waiting) holding ASample.
  bool SampleInUse(const TQVRSoundSample* ASample) const;
  // Removes every emitter that plays ASample; with ADestroying also the waiting ones (their sample goes).
  void ReleaseSample(TQVRSoundSample* ASample, bool ADestroying);

  // The output operations, in the order outputs implement them.
  virtual bool DoActivate() { return true; }
  virtual void DoDeActivate() { StopAllEmitters(); }
  virtual void MuteVolumeGroup(TQVRSoundVolumeGroup AGroup);
  virtual void UnMuteVolumeGroup(TQVRSoundVolumeGroup AGroup);
  virtual void PauseVolumeGroup(TQVRSoundVolumeGroup AGroup);
  virtual void UnPauseVolumeGroup(TQVRSoundVolumeGroup AGroup);
  virtual void NotifyMasterVolumeChange() {}
  virtual void Notify3DFactorsChange() {}
  virtual void NotifyEnvironmentChange() {}
  virtual void UpdateSource(TQVRBSoundEmitter* AEmitter) { AEmitter->Source()->SetChanges({}); }
  virtual void SetupSourceChannel(TQVRBSoundEmitter* AEmitter) { (void)AEmitter; }
  virtual void PlaySource(TQVRBSoundEmitter* AEmitter) { SetEmitterChannel(AEmitter, 0); }
  virtual void StopSource(TQVRBSoundEmitter* AEmitter) { ClearEmitterChannel(AEmitter); }
  virtual void SetSourcePlayPosition(TQVRBSoundEmitter* AEmitter, Integer APosition)
  {
    (void)AEmitter;
    (void)APosition;
  }
  virtual Integer GetSourcePlayPosition(TQVRBSoundEmitter* AEmitter) { (void)AEmitter; return 0; }
  // In sample frames.
  virtual Integer GetSourceSampleLength(TQVRBSoundEmitter* AEmitter) { (void)AEmitter; return 0; }
  virtual bool IsNativeSample(const TQVRDataSampleBase* ASample) const { (void)ASample; return false; }
  virtual void LoadSample(TQVRSoundSample* ASample) { (void)ASample; }
  virtual void UpdateSources();
  // Works every 1 / UpdateFrequency seconds; nothing while inactive.
  virtual void Advance(const TQVRProgressTimes& ATimes);
  virtual Single GetCPUUsage() { return -1; }
  virtual bool GetEnvironmentSupported() { return false; }

  void StopAllEmitters();
  void MuteEmitter(TQVRBSoundEmitter* AEmitter, bool AOn, bool AMove);
  void PauseEmitter(TQVRBSoundEmitter* AEmitter, bool AOn, bool AMove);

protected:
  void AdvancePlayPosition(TQVRBSoundEmitter* AEmitter);
  void UpdatePlayingEmitter(TQVRBSoundEmitter* AEmitter);
  void UpdateWaitingEmitter(TQVRBSoundEmitter* AEmitter);
  void StartEmitter(TQVRBSoundEmitter* AEmitter);
  void UpdateGroupFactor(TQVRBSoundEmitter* AEmitter);
  void UnregisterEmitter(TQVRBSoundEmitter* AEmitter);

  Single Elapsed() const { return FElapsed; }

private:
  // Saves the play position, restamps and stops a playing emitter; with AMove it then waits.
  void SuspendPlaying(TQVRBSoundEmitter* AEmitter, bool AMove);
  void MoveToWaiting(TQVRBSoundEmitter* AEmitter);
  void MoveToPlaying(TQVRBSoundEmitter* AEmitter);
  TQVRSoundVolumeGroupState* SampleGroup(TQVRBSoundEmitter* AEmitter);
  template <class F> void ForEachOfGroup(TQVRSoundEmittersList& AList, TQVRSoundVolumeGroup AGroup, F AAction);

  bool FActive = false;
  Single FMasterVolume = 1.0f;
  TQVRBaseSceneObject* FListener = nullptr;                       // not owned; watched
  std::unique_ptr<TQVRSoundListenerWatch> FListenerWatch;
  mutable TVector3f FListenerPosition;
  TQVRSoundEmittersList FPlaying;
  TQVRSoundEmittersList FWaiting;
  Integer FMaxChannels = 8;
  Integer FOutputFrequency = 44100;
  Single FUpdateFrequency = 10.0f;
  Single FDistanceFactor = 1.0f;
  Single FRollOffFactor = 1.0f;
  Single FDopplerFactor = 1.0f;
  TQVRSoundEnvironment FEnvironment = seDefault;
  Single FCurrentTime = 0;
  Single FElapsed = 0;
  Single FCountdown = 0;
  TQVRSoundVolumeGroupState FVolumeGroups[cSoundVolumeGroupCount];
  Single FScaleFactor = 1.0f;
  Single FHeightFactor = 1.0f;
  std::vector<TQVRSoundGroup> FSoundGroups{TQVRSoundGroup{}};
};

// The active manager, nullptr when none.
TQVRSoundManager* GetActiveSoundManager();
