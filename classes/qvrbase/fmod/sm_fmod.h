// sm_fmod.h - the engine's sound manager over the sound output layer (sound_output.h), and the data
// sample it attaches to library samples: a loaded output sample. Main thread only.
#pragma once

#include "qvrbase/sound/sound_manager.h"
#include "qvrbase/fmod/sound_output.h"

class TQVRFMODSAMPLE : public TQVRDataSampleBase
{
public:
  TQVRFMODSAMPLE() = default;
  ~TQVRFMODSAMPLE() override;             // frees the output sample

  Integer Handle() const { return FHandle; }
  void FreeSample();
  // Loads the sound file of APath through its reader and hands the image to the output; false when
  // no reader knows the extension, the file cannot be read or the output refuses it (logged).
  bool LoadFromFile(const String& APath);

private:
  Integer FHandle = 0;
};

class TQVRSMFMOD : public TQVRSoundManager
{
public:
  TQVRSMFMOD();
  ~TQVRSMFMOD() override;                 // deactivates first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The output opened at the next activation: the default device, or a loopback that renders
  // into memory (tests and tools).
  TSndOutputKind OutputKind() const { return FOutputKind; }
  void SetOutputKind(TSndOutputKind AValue) { FOutputKind = AValue; }
  bool OutputInitialised() const { return FOutputInitialised; }
  // Why the last activation failed.
  const String& ActivationError() const { return FActivationError; }

  bool DoActivate() override;
  void DoDeActivate() override;
  void NotifyMasterVolumeChange() override;
  void Notify3DFactorsChange() override;
  void NotifyEnvironmentChange() override;
  void UpdateSource(TQVRBSoundEmitter* AEmitter) override;
  void SetupSourceChannel(TQVRBSoundEmitter* AEmitter) override;
  void PlaySource(TQVRBSoundEmitter* AEmitter) override;
  void StopSource(TQVRBSoundEmitter* AEmitter) override;
  void SetSourcePlayPosition(TQVRBSoundEmitter* AEmitter, Integer APosition) override;
  Integer GetSourcePlayPosition(TQVRBSoundEmitter* AEmitter) override;
  Integer GetSourceSampleLength(TQVRBSoundEmitter* AEmitter) override;
  // A TQVRFMODSAMPLE whose output sample belongs to the running output.
  bool IsNativeSample(const TQVRDataSampleBase* ASample) const override;
  void LoadSample(TQVRSoundSample* ASample) override;
  void UpdateSources() override;
  Single GetCPUUsage() override;
  bool GetEnvironmentSupported() override { return FReverbSupported; }

private:
  // The output sample of the emitter's sample, 0 when it has none.
  Integer SampleHandleOf(TQVRBSoundEmitter* AEmitter);

  TSndOutputKind FOutputKind = sokDevice;
  bool FOutputInitialised = false;
  bool FReverbSupported = false;
  String FActivationError;
};
