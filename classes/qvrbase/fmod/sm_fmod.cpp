/*
 * Plays the engine's sound emitters through the Snd output layer. LoadSample turns a library
 * sample's file into an output sample, PlaySource starts that sample silently on a free channel
 * and records the channel at the emitter, and UpdateSource then places it and sets its volume, or
 * drops the emitter once the channel has ended. Volume, factor and environment notifications reach
 * the output only while it is open, so DoActivate sends them itself after opening it.
 */
#include "qvrbase/fmod/sm_fmod.h"

#include <cmath>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/file_names.h"
#include "rtl/numbers.h"

namespace {

// Negating Z switches handedness: (1, 2, 3) becomes (1, 2, -3). Listener and source vectors must
// both pass through here, or they would lie in mirrored spaces.
TVector3f FmodFrame(const TVector3f& AVector) { return {AVector.X, AVector.Y, -AVector.Z}; }

}  // namespace

// TQVRFMODSAMPLE

TQVRFMODSAMPLE::~TQVRFMODSAMPLE() { FreeSample(); }

void TQVRFMODSAMPLE::FreeSample()
{
  if (FHandle != 0)
    SndSampleFree(FHandle);
  // Clearing the handle makes a second call harmless; the destructor and LoadFromFile both rely on
  // that.
  FHandle = 0;
}

bool TQVRFMODSAMPLE::LoadFromFile(const String& APath)
{
  // The old sample goes first, so a failed load leaves handle 0 and not the earlier sound.
  FreeSample();
  const TClass FileClass = FindSoundFileClass(GetSoundFileFormats(), ExtractFileExt(APath));
  if (!FileClass) {
    DebugErrorLog("Sound sample \"" + APath + "\" : no sound file format for its extension");
    return false;
  }
  std::unique_ptr<TQVRSoundFile> File(dynamic_cast<TQVRSoundFile*>(FileClass->Create(nullptr)));
  if (!File)
    return false;
  try {
    File->LoadFromFile(APath);
  } catch (const Exception& E) {
    DebugErrorLog("Sound sample \"" + APath + "\" : " + E.Message());
    return false;
  }
  if (File->GetFileImageSize() == 0) {
    DebugErrorLog("Sound sample \"" + APath + "\" : the file is empty");
    return false;
  }
  Sampling()->Assign(File->Sampling());
  // Several channels play unpositioned; one channel (and every MP3, whose reader tells none) in 3D.
  const Cardinal Mode = File->Sampling()->NbChannels() > 1 ? sndLoadMemory | snd2D | sndLoopOff
                                                           : sndLoadMemory | sndHardware3D | sndLoopOff;
  FHandle = SndSampleLoad(-1, File->GetFileImage(), Mode, 0, File->GetFileImageSize());
  if (FHandle == 0) {
    DebugErrorLog("Sound sample \"" + APath + "\" : " + SndLastError());
    return false;
  }
  // Play positions advance at the decoded rate, which a reader may not know (MP3).
  Sampling()->SetFrequency(SndSampleGetFrequency(FHandle));
  return true;
}

// TQVRSMFMOD

TQVRSMFMOD::TQVRSMFMOD() { SetMaxChannels(32); }

// Done here because a virtual call made from the base destructor would no longer reach this
// class's DoDeActivate.
TQVRSMFMOD::~TQVRSMFMOD() { SetActive(false); }

const TMetaClass& TQVRSMFMOD::StaticClass()
{
  static const TMetaClass M("TQVRSMFMOD", &TQVRSoundManager::StaticClass(), FactoryOf<TQVRSMFMOD>());
  return M;
}

bool TQVRSMFMOD::DoActivate()
{
  FActivationError.clear();
  if (!SndSetOutput(FOutputKind) || !SndSetDriver(0)) {
    FActivationError = SndLastError();
    return false;
  }
  if (!SndInit(OutputFrequency(), MaxChannels(), 0)) {
    // The owner reports it (ActivationError), once.
    FActivationError = SndLastError();
    return false;
  }
  // Why after the initialisation: the output tells its reverb only once it is open.
  Cardinal Caps = 0;
  FReverbSupported = SndGetDriverCaps(0, Caps) && (Caps & (sndCapsReverb2 | sndCapsReverb3)) != 0;
  FOutputInitialised = true;
  // These calls do nothing until FOutputInitialised is set, so they must follow it. They hand over
  // the values that were set while the output was closed.
  NotifyMasterVolumeChange();
  Notify3DFactorsChange();
  if (Environment() != seDefault)
    NotifyEnvironmentChange();
  return true;
}

void TQVRSMFMOD::DoDeActivate()
{
  SndStopSound(sndAllChannels);
  SndClose();
  FOutputInitialised = false;
  FReverbSupported = false;
}

void TQVRSMFMOD::NotifyMasterVolumeChange()
{
  // Scales 0..1 to 0..255, so 0.2 becomes 51.
  if (FOutputInitialised)
    SndSetSFXMasterVolume(Integer(Round(MasterVolume() * 255)));
}

void TQVRSMFMOD::Notify3DFactorsChange()
{
  if (!FOutputInitialised)
    return;
  Snd3DSetDistanceFactor(DistanceFactor());
  Snd3DSetRolloffFactor(RollOffFactor());
  Snd3DSetDopplerFactor(DopplerFactor());
}

void TQVRSMFMOD::NotifyEnvironmentChange()
{
  // The environment's ordinal is used as the preset number, so the order of that enumeration must
  // match the output's presets.
  if (FOutputInitialised && FReverbSupported)
    SndReverbSetPreset(Integer(Environment()));
}

// A missing sample and data of another class both give 0, which PlaySource takes as nothing to
// play.
Integer TQVRSMFMOD::SampleHandleOf(TQVRBSoundEmitter* AEmitter)
{
  const TQVRSoundSample* Sample = AEmitter->Source()->GetSample();
  const auto* Data = Sample ? dynamic_cast<const TQVRFMODSAMPLE*>(Sample->DataSample()) : nullptr;
  return Data ? Data->Handle() : 0;
}

void TQVRSMFMOD::UpdateSource(TQVRBSoundEmitter* AEmitter)
{
  const Integer Channel = AEmitter->Channel();
  if (!SndIsPlaying(Channel)) {
    // The emitter is not touched after its removal.
    RemoveEmitter(AEmitter);
    return;
  }
  const TVector3f L = ListenerPosition();
  // Stays at the world's zero point for an emitter without an origin object.
  TVector3f P{};
  if (TQVRBaseSceneObject* Origin = AEmitter->Origin()) {
    const TVector4f W = Origin->GetWorldPosition();
    const TVector3f O{W.X, W.Y, W.Z};
    // Height is scaled twice, by HeightFactor here and by ScaleFactor below. With factors 2 and
    // 0.5, a listener at zero and an origin at (4, 3, 0), D is (4, 6, 0) and P is (2, 3, 0).
    const TVector3f D{O.X - L.X, (O.Y - L.Y) * HeightFactor(), O.Z - L.Z};
    if (std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z) > 1e-40f)
      P = {L.X + D.X * ScaleFactor(), L.Y + D.Y * ScaleFactor(), L.Z + D.Z * ScaleFactor()};
    else
      P = O;
  }
  const TVector3f Position = FmodFrame(P);
  // Sources are reported as standing still, so Doppler shift comes from the listener's velocity
  // alone.
  const TVector3f Velocity{};
  Snd3DSetAttributes(Channel, &Position.X, &Velocity.X);
  Integer Volume = 0;
  AEmitter->ComputeVolume(L, Volume);
  SndSetVolume(Channel, Volume);
}

void TQVRSMFMOD::SetupSourceChannel(TQVRBSoundEmitter* AEmitter)
{
  const Integer Channel = AEmitter->Channel();
  // Paused while loop mode and rate change, so nothing is heard with the old settings.
  SndSetPaused(Channel, true);
  SndSetLoopMode(Channel, AEmitter->Source()->NbLoops() < 2 ? sndLoopOff : sndLoopNormal);
  // A channel starts at its sample's rate; -1 (or 0) leaves the rate the channel has.
  if (const Integer Frequency = AEmitter->Source()->Frequency(); Frequency > 0)
    SndSetFrequency(Channel, Frequency);
  SndSetPaused(Channel, false);
}

void TQVRSMFMOD::PlaySource(TQVRBSoundEmitter* AEmitter)
{
  const Integer Sample = SampleHandleOf(AEmitter);
  if (Sample == 0)
    return;
  // Reached only with a loaded sample; without one, a sound already playing on this emitter goes
  // on.
  StopSource(AEmitter);
  const Integer Channel = SndPlaySound(sndFreeChannel, Sample);
  if (Channel == 0)
    return;
  // Silent until UpdateSource has set position and volume; otherwise the start could be heard at
  // the wrong place and loudness.
  SndSetVolume(Channel, 0);
  SetEmitterChannel(AEmitter, Channel);
}

void TQVRSMFMOD::StopSource(TQVRBSoundEmitter* AEmitter)
{
  // Channel 0 means that the emitter is not playing.
  if (AEmitter->Channel() == 0)
    return;
  SndStopSound(AEmitter->Channel());
  ClearEmitterChannel(AEmitter);
}

void TQVRSMFMOD::SetSourcePlayPosition(TQVRBSoundEmitter* AEmitter, Integer APosition)
{
  SndSetCurrentPosition(AEmitter->Channel(), APosition);
}

Integer TQVRSMFMOD::GetSourcePlayPosition(TQVRBSoundEmitter* AEmitter)
{
  return SndGetCurrentPosition(AEmitter->Channel());
}

Integer TQVRSMFMOD::GetSourceSampleLength(TQVRBSoundEmitter* AEmitter)
{
  return SndSampleGetLength(SampleHandleOf(AEmitter));
}

bool TQVRSMFMOD::IsNativeSample(const TQVRDataSampleBase* ASample) const
{
  const auto* Data = dynamic_cast<const TQVRFMODSAMPLE*>(ASample);
  // The class alone is not enough: the output must also report a length for the handle, or
  // LoadSample loads the file again.
  return Data && SndSampleGetLength(Data->Handle()) > 0;
}

void TQVRSMFMOD::LoadSample(TQVRSoundSample* ASample)
{
  if (!ASample || IsNativeSample(ASample->DataSample()))
    return;
  // Old data is dropped before loading, so after a failure the sample has none and PlaySource
  // stays silent for it.
  ASample->SetDataSample(nullptr);
  auto Data = std::make_unique<TQVRFMODSAMPLE>();
  if (Data->LoadFromFile(ASample->Path()))
    ASample->SetDataSample(std::move(Data));
}

void TQVRSMFMOD::UpdateSources()
{
  const TQVRListenerAttributes A = GetListenerAttributes();
  const TVector3f Position = FmodFrame(A.Position);
  const TVector3f Velocity = FmodFrame(A.Velocity);
  const TVector3f Forward = FmodFrame(A.Forward);
  const TVector3f Up = FmodFrame(A.Up);
  Snd3DListenerSetAttributes(&Position.X, &Velocity.X, Forward.X, Forward.Y, Forward.Z, Up.X, Up.Y, Up.Z);
  TQVRSoundManager::UpdateSources();
  // Comes last, after the listener and the sources have been set for this pass.
  SndUpdate();
}

Single TQVRSMFMOD::GetCPUUsage() { return SndGetCPUUsage(); }
