/*
 * Plays decoded sounds through OpenAL, with one shared state record that the functions reach
 * through Snd(). SndInit opens device and context, creates a pool of sources and probes for
 * reverb; SndClose undoes this. A sound goes from a file image through SndSampleLoad into an AL
 * buffer, and SndPlaySound then attaches that buffer to a pool source and returns a handle. Later
 * calls resolve the handle through SndLiveChannel or SndLiveSample. Nothing here polls for
 * channels that ran out: the lookup itself notices them and releases their source.
 */
#include "qvrbase/fmod/sound_output.h"

#include <algorithm>
#include <span>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/sound/sound_files.h"
#include "rtl/format.h"

namespace {

// The predefined reverbs, in environment order.
const EFXEAXREVERBPROPERTIES SndReverbPresets[] = {
    EFX_REVERB_PRESET_GENERIC,       EFX_REVERB_PRESET_PADDEDCELL,      EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,      EFX_REVERB_PRESET_LIVINGROOM,      EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,    EFX_REVERB_PRESET_CONCERTHALL,     EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,         EFX_REVERB_PRESET_HANGAR,          EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,       EFX_REVERB_PRESET_STONECORRIDOR,   EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,        EFX_REVERB_PRESET_CITY,            EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,        EFX_REVERB_PRESET_PLAIN,           EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,     EFX_REVERB_PRESET_UNDERWATER,      EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,         EFX_REVERB_PRESET_PSYCHOTIC};

// A handle packs the slot index plus one into the low 12 bits and the generation into the 19 bits
// above, 31 bits in total. Generation 3 at index 4 gives 3 * 4096 + 5 = 12293.
constexpr Cardinal cSndIndexBits = 12;
constexpr Cardinal cSndIndexMask = (1u << cSndIndexBits) - 1;
constexpr Cardinal cSndGenerationMask = 0x7FFFF;   // keeps handles positive
// 4094 channels at most, so that index plus one still fits the 12 index bits.
constexpr Integer cSndMaxPool = Integer(cSndIndexMask) - 1;

// One pool source and what plays on it. While Active is false no buffer is attached to the source,
// which SndSampleFree relies on when it skips such channels.
struct TSndChannelSlot
{
  ALuint Source = 0;
  Cardinal Generation = 0;
  // The full sample handle, generation included, so a sample loaded later into the same slot is
  // not mistaken for this one.
  Integer Sample = 0;
  // May still be true after the sound has run out; SndLiveChannel clears it at the next lookup.
  bool Active = false;
  bool Paused = false;
  bool Is3D = false;
};

// One loaded sample. Buffer 0 marks a free slot, which SndSampleLoad reuses before it grows the
// list.
struct TSndSampleSlot
{
  ALuint Buffer = 0;
  Cardinal Generation = 0;
  Integer Frames = 0;
  Integer Rate = 0;
  bool Is3D = false;
};

// A sound started by SndPlayImageOnce, which owns the sample and has to free it once the channel
// has ended.
struct TSndOneShot
{
  Integer Channel = 0;
  Integer Sample = 0;
};

// Context is the mark of an open output: SndInit leaves it null on failure and SndClose resets it.
struct TSndState
{
  TSndOutputKind Kind = sokDevice;
  ALCdevice* Device = nullptr;
  ALCcontext* Context = nullptr;
  std::vector<TSndChannelSlot> Channels;
  std::vector<TSndSampleSlot> Samples;
  std::vector<TSndOneShot> OneShots;
  // The last generation given out, shared by channels and samples. SndClose leaves it alone, so
  // new handles carry on from it and do not match those of an earlier initialisation.
  Cardinal Generation = 0;
  Single RollOff = 1;
  // True between the first listener update and the next SndUpdate, while OpenAL holds changes
  // back.
  bool Deferred = false;
  bool Efx = false;
  ALuint Effect = 0;
  ALuint EffectSlot = 0;
  String LastError;

  // Extension entry points, null when the library does not offer them. The effect functions are
  // called only once Efx is true, which requires that all eight were found.
  LPALCLOOPBACKOPENDEVICESOFT LoopbackOpenDevice = nullptr;
  LPALCRENDERSAMPLESSOFT RenderSamples = nullptr;
  LPALDEFERUPDATESSOFT DeferUpdates = nullptr;
  LPALPROCESSUPDATESSOFT ProcessUpdates = nullptr;
  LPALGENEFFECTS GenEffects = nullptr;
  LPALDELETEEFFECTS DeleteEffects = nullptr;
  LPALEFFECTI Effecti = nullptr;
  LPALEFFECTF Effectf = nullptr;
  LPALEFFECTFV Effectfv = nullptr;
  LPALGENAUXILIARYEFFECTSLOTS GenEffectSlots = nullptr;
  LPALDELETEAUXILIARYEFFECTSLOTS DeleteEffectSlots = nullptr;
  LPALAUXILIARYEFFECTSLOTI EffectSloti = nullptr;
};

// The state is built on first use and lives until the program ends, whether or not an output is
// open.
TSndState& Snd()
{
  static TSndState State;
  return State;
}

// Returns false so that callers can fail in one statement; functions that return a handle write
// "SndFail(...), 0" to turn it into the null handle. Successful calls do not clear the text.
bool SndFail(const String& AReason)
{
  Snd().LastError = AReason;
  return false;
}

// Stores the new generation in the slot through AGeneration, which makes older handles to that
// slot stale. The counter wraps within 19 bits and skips 0, the value of a slot that has no
// handle.
Integer SndMakeHandle(Cardinal AIndex, Cardinal& AGeneration)
{
  TSndState& S = Snd();
  S.Generation = (S.Generation + 1) & cSndGenerationMask;
  if (S.Generation == 0)
    S.Generation = 1;
  AGeneration = S.Generation;
  return Integer((AGeneration << cSndIndexBits) | (AIndex + 1));
}

// Null for a zero, negative or stale handle, or while the output is closed. A generation match
// alone is not proof of a live slot, since unused slots hold generation 0; the two callers
// therefore also test Buffer or Active.
template <class T> T* SndSlotOf(std::vector<T>& ASlots, Integer AHandle)
{
  if (AHandle <= 0 || !Snd().Context)
    return nullptr;
  // Index bits of 0 wrap around to the largest Cardinal here and fail the range test below.
  const Cardinal Index = (Cardinal(AHandle) & cSndIndexMask) - 1;
  const Cardinal Generation = Cardinal(AHandle) >> cSndIndexBits;
  if (Index >= ASlots.size() || ASlots[Index].Generation != Generation)
    return nullptr;
  return &ASlots[Index];
}

// The pointer is good only until the next SndSampleLoad, which may grow the list and move the
// slots.
TSndSampleSlot* SndLiveSample(Integer AHandle)
{
  TSndSampleSlot* S = SndSlotOf(Snd().Samples, AHandle);
  return S && S->Buffer ? S : nullptr;
}

// The channel while it plays or is paused; a channel that ran to its end becomes free here.
TSndChannelSlot* SndLiveChannel(Integer AHandle)
{
  TSndChannelSlot* C = SndSlotOf(Snd().Channels, AHandle);
  if (!C || !C->Active)
    return nullptr;
  ALint State = AL_STOPPED;
  alGetSourcei(C->Source, AL_SOURCE_STATE, &State);
  // A source in neither state has run to its end. Its buffer is detached at once, because OpenAL
  // refuses to delete a buffer that is still attached to a source.
  if (State != AL_PLAYING && State != AL_PAUSED) {
    C->Active = false;
    alSourcei(C->Source, AL_BUFFER, 0);
    return nullptr;
  }
  return C;
}

// Frees the source for reuse. The generation stays, so the old handle still finds the slot but is
// turned away by Active being false.
void SndStopSlot(TSndChannelSlot& AChannel)
{
  alSourceStop(AChannel.Source);
  alSourcei(AChannel.Source, AL_BUFFER, 0);
  AChannel.Active = false;
  AChannel.Paused = false;
}

template <class F> void SndResolve(F& AFunction, const char* AName)
{
  AFunction = reinterpret_cast<F>(alGetProcAddress(AName));
}

// Needs the current context, since alGetProcAddress and the two generator calls work on it. A
// failure leaves Efx false and the output open without reverb.
void SndLoadEfx()
{
  TSndState& S = Snd();
  S.Efx = false;
  if (!alcIsExtensionPresent(S.Device, "ALC_EXT_EFX"))
    return;
  SndResolve(S.GenEffects, "alGenEffects");
  SndResolve(S.DeleteEffects, "alDeleteEffects");
  SndResolve(S.Effecti, "alEffecti");
  SndResolve(S.Effectf, "alEffectf");
  SndResolve(S.Effectfv, "alEffectfv");
  SndResolve(S.GenEffectSlots, "alGenAuxiliaryEffectSlots");
  SndResolve(S.DeleteEffectSlots, "alDeleteAuxiliaryEffectSlots");
  SndResolve(S.EffectSloti, "alAuxiliaryEffectSloti");
  if (!S.GenEffects || !S.DeleteEffects || !S.Effecti || !S.Effectf || !S.Effectfv || !S.GenEffectSlots ||
      !S.DeleteEffectSlots || !S.EffectSloti)
    return;
  // Drops any earlier error, so that the check below reports on the two generator calls alone.
  alGetError();
  S.GenEffects(1, &S.Effect);
  S.GenEffectSlots(1, &S.EffectSlot);
  if (alGetError() != AL_NO_ERROR) {
    S.Effect = S.EffectSlot = 0;
    return;
  }
  S.Efx = true;
}

// Plays a file image once, flat and without a handle for the caller. A failure to load or start is
// silent apart from SndLastError.
void SndPlayImageOnce(std::span<const Byte> AImage)
{
  TSndState& S = Snd();
  // Ended one-shots free their samples first.
  std::erase_if(S.OneShots, [](const TSndOneShot& O) {
    // Runs only when another one-shot is requested, so the samples of the last ones stay loaded
    // until then or until SndClose. A paused one-shot counts as playing and is kept.
    if (SndIsPlaying(O.Channel))
      return false;
    SndSampleFree(O.Sample);
    return true;
  });
  const Integer Sample = SndSampleLoad(-1, AImage.data(), sndLoadMemory | snd2D | sndLoopOff, 0, Integer(AImage.size()));
  if (!Sample)
    return;
  const Integer Channel = SndPlaySound(sndFreeChannel, Sample);
  if (!Channel) {
    // With no channel there is no list entry to free the sample later, so it goes now.
    SndSampleFree(Sample);
    return;
  }
  S.OneShots.push_back({Channel, Sample});
}

// Flat sounds get a roll-off of 0 and so do not fade with distance.
void SndApplyRollOff(TSndChannelSlot& AChannel)
{
  alSourcef(AChannel.Source, AL_ROLLOFF_FACTOR, AChannel.Is3D ? Snd().RollOff : 0.0f);
}

}  // namespace

// The kind is fixed while the output is open because SndRenderLoopback tests it to decide whether
// the device can be rendered.
bool SndSetOutput(TSndOutputKind AKind)
{
  if (Snd().Context)
    return SndFail("The sound output is open; close it before choosing another");
  Snd().Kind = AKind;
  return true;
}

bool SndSetDriver(Integer ADriver)
{
  return ADriver == 0 || SndFail(Format("No sound driver %d (only driver 0)", ADriver));
}

// ACaps is 0 on failure. With the output open the answer is whether the effect objects were really
// created; when closed it is only whether the default device lists the extension.
bool SndGetDriverCaps(Integer ADriver, Cardinal& ACaps)
{
  ACaps = 0;
  if (ADriver != 0)
    return SndFail(Format("No sound driver %d (only driver 0)", ADriver));
  // Reverb needs an open output to tell; the software mixer always offers it once open.
  if (Snd().Context ? Snd().Efx : alcIsExtensionPresent(nullptr, "ALC_EXT_EFX") != 0)
    ACaps |= sndCapsReverb2 | sndCapsReverb3;
  return true;
}

bool SndInitialised() { return Snd().Context != nullptr; }
const String& SndLastError() { return Snd().LastError; }

// An open output is closed first, even when the new rate is then refused. AMaxChannels is brought
// into 1..4094 without an error, and fewer channels may result if the library runs out of sources.
bool SndInit(Integer ARate, Integer AMaxChannels, Cardinal AFlags)
{
  (void)AFlags;
  TSndState& S = Snd();
  if (S.Context)
    SndClose();
  if (ARate < 8000 || ARate > 192000)
    return SndFail(Format("Output rate %d Hz is not offered (8000 to 192000 Hz)", ARate));
  AMaxChannels = std::clamp(AMaxChannels, 1, cSndMaxPool);
  // Key and value pairs; the closing 0 is pushed further down, after the loopback pairs, and ends
  // the list for OpenAL.
  std::vector<ALCint> Attributes = {ALC_FREQUENCY, ARate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, AMaxChannels,
                                    ALC_STEREO_SOURCES, AMaxChannels, ALC_MAX_AUXILIARY_SENDS, 1,
                                    ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
  if (S.Kind == sokLoopback) {
    S.LoopbackOpenDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    S.RenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!S.LoopbackOpenDevice || !S.RenderSamples)
      return SndFail("The sound library offers no loopback output");
    S.Device = S.LoopbackOpenDevice(nullptr);
    // A loopback context must be told its sample format; stereo floats here are what
    // SndRenderLoopback hands out.
    Attributes.insert(Attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
  } else
    S.Device = alcOpenDevice(nullptr);
  if (!S.Device)
    return SndFail(S.Kind == sokLoopback ? "The loopback sound output could not be opened"
                                         : "No sound output device could be opened");
  Attributes.push_back(0);
  S.Context = alcCreateContext(S.Device, Attributes.data());
  // Both steps must succeed. Otherwise context and device are undone and reset to null, so that
  // SndInitialised reports false.
  if (!S.Context || !alcMakeContextCurrent(S.Context)) {
    if (S.Context)
      alcDestroyContext(S.Context);
    S.Context = nullptr;
    alcCloseDevice(S.Device);
    S.Device = nullptr;
    return SndFail(Format("The sound output refused %d Hz with %d channels", ARate, AMaxChannels));
  }
  SndResolve(S.DeferUpdates, "alDeferUpdatesSOFT");
  SndResolve(S.ProcessUpdates, "alProcessUpdatesSOFT");
  alGetError();
  for (Integer I = 0; I < AMaxChannels; ++I) {
    ALuint Source = 0;
    alGenSources(1, &Source);
    // The first refusal ends the pool: if 64 channels are asked for and 32 sources are granted,
    // the pool has 32.
    if (alGetError() != AL_NO_ERROR)
      break;
    TSndChannelSlot C;
    C.Source = Source;
    S.Channels.push_back(C);
  }
  if (S.Channels.empty()) {
    SndClose();
    return SndFail("The sound output gave no channel");
  }
  // With the reference distance of 1 set in SndPlaySound the gain is 1 / (1 + roll-off * (distance
  // - 1)). At roll-off 1 a sound 4 units away plays at a quarter, and closer than 1 unit it gets
  // no louder.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  SndLoadEfx();
  SetSoundPlayHook(SndPlayImageOnce);
  return true;
}

// Does nothing when the output is closed. The order matters: sources go before the buffers and the
// effect slot they refer to, since OpenAL refuses to delete either while in use.
void SndClose()
{
  TSndState& S = Snd();
  if (!S.Context)
    return;
  SetSoundPlayHook(nullptr);
  S.OneShots.clear();
  for (TSndChannelSlot& C : S.Channels) {
    SndStopSlot(C);
    alDeleteSources(1, &C.Source);
  }
  for (TSndSampleSlot& B : S.Samples)
    if (B.Buffer)
      alDeleteBuffers(1, &B.Buffer);
  if (S.Efx) {
    S.DeleteEffectSlots(1, &S.EffectSlot);
    S.DeleteEffects(1, &S.Effect);
  }
  S.Channels.clear();
  S.Samples.clear();
  S.Efx = false;
  S.Effect = S.EffectSlot = 0;
  S.Deferred = false;
  S.RollOff = 1;
  // The context is released before it is destroyed, and the device comes last because it cannot be
  // closed while it still has a context.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(S.Context);
  alcCloseDevice(S.Device);
  S.Context = nullptr;
  S.Device = nullptr;
}

// AChannel is sndFreeChannel or a plain pool index from 0, not a handle. A given index takes the
// channel over and stops what played there; the returned handle is what the other calls expect.
Integer SndPlaySound(Integer AChannel, Integer ASample)
{
  TSndState& S = Snd();
  const TSndSampleSlot* Sample = SndLiveSample(ASample);
  if (!Sample)
    return SndFail("No such sample"), 0;
  Integer Index = -1;
  if (AChannel == sndFreeChannel) {
    for (size_t I = 0; I < S.Channels.size() && Index < 0; ++I) {
      TSndChannelSlot& C = S.Channels[I];
      // Rebuilds the channel's own handle for the lookup, whose side effect is to clear Active if
      // the sound has ended. Without it, finished channels that nobody asked about would stay
      // busy.
      if (C.Active)
        SndLiveChannel(Integer((C.Generation << cSndIndexBits) | Cardinal(I + 1)));
      if (!C.Active)
        Index = Integer(I);
    }
  } else if (AChannel >= 0 && size_t(AChannel) < S.Channels.size())
    Index = AChannel;
  if (Index < 0)
    return SndFail("Every sound channel is busy"), 0;
  TSndChannelSlot& C = S.Channels[size_t(Index)];
  if (C.Active)
    SndStopSlot(C);
  alGetError();
  // Every setting is written anew, as the source keeps those of the sound it played before.
  C.Is3D = Sample->Is3D;
  alSourcei(C.Source, AL_BUFFER, ALint(Sample->Buffer));
  alSourcei(C.Source, AL_LOOPING, AL_FALSE);
  alSourcef(C.Source, AL_PITCH, 1.0f);
  alSourcef(C.Source, AL_GAIN, 1.0f);
  alSourcef(C.Source, AL_REFERENCE_DISTANCE, 1.0f);
  // A flat sound sits at the listener: its position of 0, 0, 0 is relative and moves along with
  // it.
  alSourcei(C.Source, AL_SOURCE_RELATIVE, C.Is3D ? AL_FALSE : AL_TRUE);
  alSource3f(C.Source, AL_POSITION, 0, 0, 0);
  alSource3f(C.Source, AL_VELOCITY, 0, 0, 0);
  // Sends the channels of a flat sound straight to the matching speakers, without virtual speaker
  // placement.
  alSourcei(C.Source, AL_DIRECT_CHANNELS_SOFT, C.Is3D ? AL_FALSE : AL_TRUE);
  SndApplyRollOff(C);
  // Only 3D sounds feed the reverb slot; flat ones have the send cleared.
  if (S.Efx)
    alSource3i(C.Source, AL_AUXILIARY_SEND_FILTER, C.Is3D ? ALint(S.EffectSlot) : AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
  alSourcePlay(C.Source);
  if (alGetError() != AL_NO_ERROR) {
    SndStopSlot(C);
    return SndFail("The sound output could not start the channel"), 0;
  }
  C.Sample = ASample;
  C.Active = true;
  C.Paused = false;
  // The handle is made last, so a failed start uses up no generation.
  return SndMakeHandle(Cardinal(Index), C.Generation);
}

// sndAllChannels returns whether the output is open, not whether anything was playing.
bool SndStopSound(Integer AChannel)
{
  if (AChannel == sndAllChannels) {
    for (TSndChannelSlot& C : Snd().Channels)
      if (C.Active)
        SndStopSlot(C);
    return SndInitialised();
  }
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (C)
    SndStopSlot(*C);
  return C != nullptr;
}

bool SndIsPlaying(Integer AChannel) { return SndLiveChannel(AChannel) != nullptr; }

// The Paused flag guards the restart: alSourcePlay on a source that is already playing would begin
// the sound again.
bool SndSetPaused(Integer AChannel, bool APaused)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (!C)
    return false;
  if (APaused && !C->Paused) {
    alSourcePause(C->Source);
    C->Paused = true;
  } else if (!APaused && C->Paused) {
    C->Paused = false;
    alSourcePlay(C->Source);
  }
  return true;
}

bool SndSetLoopMode(Integer AChannel, Cardinal AMode)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (C)
    alSourcei(C->Source, AL_LOOPING, (AMode & sndLoopNormal) ? AL_TRUE : AL_FALSE);
  return C != nullptr;
}

// The pitch is the ratio to the decoded rate: 22050 Hz for a sample of 44100 Hz gives 0.5, half
// speed and an octave lower.
bool SndSetFrequency(Integer AChannel, Integer AFrequency)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  const TSndSampleSlot* Sample = C ? SndLiveSample(C->Sample) : nullptr;
  if (!Sample || AFrequency <= 0)
    return false;
  alSourcef(C->Source, AL_PITCH, Single(AFrequency) / Single(Sample->Rate));
  return true;
}

// Out-of-range volumes are clamped; 51 gives a gain of 0.2.
bool SndSetVolume(Integer AChannel, Integer AVolume)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (C)
    alSourcef(C->Source, AL_GAIN, Single(std::clamp(AVolume, 0, 255)) / 255.0f);
  return C != nullptr;
}

bool SndSetCurrentPosition(Integer AChannel, Integer APosition)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  const TSndSampleSlot* Sample = C ? SndLiveSample(C->Sample) : nullptr;
  if (!Sample)
    return false;
  // Clamped to the last frame: 5000 in a sample of 1000 frames becomes 999.
  alSourcei(C->Source, AL_SAMPLE_OFFSET, std::clamp(APosition, 0, Sample->Frames - 1));
  return true;
}

Integer SndGetCurrentPosition(Integer AChannel)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (!C)
    return 0;
  ALint Offset = 0;
  alGetSourcei(C->Source, AL_SAMPLE_OFFSET, &Offset);
  return Offset;
}

// A null pointer leaves that value as it was. A flat channel reports success but is not moved, as
// it has to stay at the listener.
bool Snd3DSetAttributes(Integer AChannel, const Single* APosition, const Single* AVelocity)
{
  TSndChannelSlot* C = SndLiveChannel(AChannel);
  if (!C)
    return false;
  if (!C->Is3D)
    return true;
  if (APosition)
    alSource3f(C->Source, AL_POSITION, APosition[0], APosition[1], -APosition[2]);
  if (AVelocity)
    alSource3f(C->Source, AL_VELOCITY, AVelocity[0], AVelocity[1], -AVelocity[2]);
  return true;
}

// Sets the listener's gain, which scales on top of the volume of each channel.
void SndSetSFXMasterVolume(Integer AVolume)
{
  if (SndInitialised())
    alListenerf(AL_GAIN, Single(std::clamp(AVolume, 0, 255)) / 255.0f);
}

void Snd3DSetDistanceFactor(Single AFactor)
{
  // Speed of sound in metres per second times units per metre: a factor of 100 gives 34330 units
  // per second. This drives the Doppler shift, not the fading with distance.
  if (SndInitialised() && AFactor > 0)
    alSpeedOfSound(343.3f * AFactor);
}

void Snd3DSetRolloffFactor(Single AFactor)
{
  if (!SndInitialised())
    return;
  // Kept for channels that start later; the loop below brings the existing ones in line.
  Snd().RollOff = std::max(0.0f, AFactor);
  for (TSndChannelSlot& C : Snd().Channels)
    SndApplyRollOff(C);
}

void Snd3DSetDopplerFactor(Single AFactor)
{
  if (SndInitialised())
    alDopplerFactor(std::max(0.0f, AFactor));
}

void Snd3DListenerSetAttributes(const Single* APosition, const Single* AVelocity, Single AForwardX,
                                Single AForwardY, Single AForwardZ, Single AUpX, Single AUpY, Single AUpZ)
{
  TSndState& S = Snd();
  if (!S.Context)
    return;
  // The first listener update starts the hold and further ones before SndUpdate join it. Without
  // the extension, changes take effect at once.
  if (S.DeferUpdates && !S.Deferred) {
    S.DeferUpdates();
    S.Deferred = true;
  }
  if (APosition)
    alListener3f(AL_POSITION, APosition[0], APosition[1], -APosition[2]);
  if (AVelocity)
    alListener3f(AL_VELOCITY, AVelocity[0], AVelocity[1], -AVelocity[2]);
  // OpenAL takes the forward vector first, then the up vector, with Z turned round as for
  // positions.
  const ALfloat Orientation[6] = {AForwardX, AForwardY, -AForwardZ, AUpX, AUpY, -AUpZ};
  alListenerfv(AL_ORIENTATION, Orientation);
}

// Fills the one effect object from the table, then loads it into the slot that 3D channels feed.
// Needs an open output with effects; the environment is the table index, 0 to 25.
bool SndReverbSetPreset(Integer AEnvironment)
{
  TSndState& S = Snd();
  if (!S.Efx)
    return SndFail("The sound output has no reverb");
  if (AEnvironment < 0 || AEnvironment >= Integer(std::size(SndReverbPresets)))
    return SndFail(Format("No reverb environment %d", AEnvironment));
  const EFXEAXREVERBPROPERTIES& P = SndReverbPresets[AEnvironment];
  alGetError();
  S.Effecti(S.Effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  // Reading the error also clears it, so the fallback starts clean. The plain reverb has no
  // panning, echo, modulation or low-frequency settings, and those of the preset are left out.
  if (alGetError() == AL_NO_ERROR) {
    S.Effectf(S.Effect, AL_EAXREVERB_DENSITY, P.flDensity);
    S.Effectf(S.Effect, AL_EAXREVERB_DIFFUSION, P.flDiffusion);
    S.Effectf(S.Effect, AL_EAXREVERB_GAIN, P.flGain);
    S.Effectf(S.Effect, AL_EAXREVERB_GAINHF, P.flGainHF);
    S.Effectf(S.Effect, AL_EAXREVERB_GAINLF, P.flGainLF);
    S.Effectf(S.Effect, AL_EAXREVERB_DECAY_TIME, P.flDecayTime);
    S.Effectf(S.Effect, AL_EAXREVERB_DECAY_HFRATIO, P.flDecayHFRatio);
    S.Effectf(S.Effect, AL_EAXREVERB_DECAY_LFRATIO, P.flDecayLFRatio);
    S.Effectf(S.Effect, AL_EAXREVERB_REFLECTIONS_GAIN, P.flReflectionsGain);
    S.Effectf(S.Effect, AL_EAXREVERB_REFLECTIONS_DELAY, P.flReflectionsDelay);
    S.Effectfv(S.Effect, AL_EAXREVERB_REFLECTIONS_PAN, P.flReflectionsPan);
    S.Effectf(S.Effect, AL_EAXREVERB_LATE_REVERB_GAIN, P.flLateReverbGain);
    S.Effectf(S.Effect, AL_EAXREVERB_LATE_REVERB_DELAY, P.flLateReverbDelay);
    S.Effectfv(S.Effect, AL_EAXREVERB_LATE_REVERB_PAN, P.flLateReverbPan);
    S.Effectf(S.Effect, AL_EAXREVERB_ECHO_TIME, P.flEchoTime);
    S.Effectf(S.Effect, AL_EAXREVERB_ECHO_DEPTH, P.flEchoDepth);
    S.Effectf(S.Effect, AL_EAXREVERB_MODULATION_TIME, P.flModulationTime);
    S.Effectf(S.Effect, AL_EAXREVERB_MODULATION_DEPTH, P.flModulationDepth);
    S.Effectf(S.Effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, P.flAirAbsorptionGainHF);
    S.Effectf(S.Effect, AL_EAXREVERB_HFREFERENCE, P.flHFReference);
    S.Effectf(S.Effect, AL_EAXREVERB_LFREFERENCE, P.flLFReference);
    S.Effectf(S.Effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, P.flRoomRolloffFactor);
    S.Effecti(S.Effect, AL_EAXREVERB_DECAY_HFLIMIT, P.iDecayHFLimit);
  } else {
    S.Effecti(S.Effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    S.Effectf(S.Effect, AL_REVERB_DENSITY, P.flDensity);
    S.Effectf(S.Effect, AL_REVERB_DIFFUSION, P.flDiffusion);
    S.Effectf(S.Effect, AL_REVERB_GAIN, P.flGain);
    S.Effectf(S.Effect, AL_REVERB_GAINHF, P.flGainHF);
    S.Effectf(S.Effect, AL_REVERB_DECAY_TIME, P.flDecayTime);
    S.Effectf(S.Effect, AL_REVERB_DECAY_HFRATIO, P.flDecayHFRatio);
    S.Effectf(S.Effect, AL_REVERB_REFLECTIONS_GAIN, P.flReflectionsGain);
    S.Effectf(S.Effect, AL_REVERB_REFLECTIONS_DELAY, P.flReflectionsDelay);
    S.Effectf(S.Effect, AL_REVERB_LATE_REVERB_GAIN, P.flLateReverbGain);
    S.Effectf(S.Effect, AL_REVERB_LATE_REVERB_DELAY, P.flLateReverbDelay);
    S.Effectf(S.Effect, AL_REVERB_AIR_ABSORPTION_GAINHF, P.flAirAbsorptionGainHF);
    S.Effectf(S.Effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, P.flRoomRolloffFactor);
    S.Effecti(S.Effect, AL_REVERB_DECAY_HFLIMIT, P.iDecayHFLimit);
  }
  // The slot takes a copy of the effect's settings at this moment, so this has to follow the
  // parameter calls.
  S.EffectSloti(S.EffectSlot, AL_EFFECTSLOT_EFFECT, ALint(S.Effect));
  return alGetError() == AL_NO_ERROR || SndFail("The sound output refused the reverb");
}

void SndUpdate()
{
  TSndState& S = Snd();
  if (S.Deferred && S.ProcessUpdates) {
    S.ProcessUpdates();
    S.Deferred = false;
  }
}

Single SndGetCPUUsage() { return 0; }

// Decodes the image, reduces it to at most two channels, uploads it and puts it into the first
// free slot. A refused call returns 0 and keeps no buffer.
Integer SndSampleLoad(Integer AIndex, const Byte* AData, Cardinal AMode, Integer AOffset, Integer ALength)
{
  TSndState& S = Snd();
  if (!S.Context)
    return SndFail("The sound output is not open"), 0;
  if (AIndex != -1)
    return SndFail("Samples load into any free slot only (index -1)"), 0;
  if (!(AMode & sndLoadMemory) || !AData || AOffset < 0 || ALength <= 0)
    return SndFail("Samples load from a file image in memory only"), 0;
  // The absence of snd2D decides, not sndHardware3D. OpenAL positions mono buffers only, hence the
  // flag passed to the decoder.
  const bool Is3D = !(AMode & snd2D);
  TSndDecodedSound D;
  try {
    D = SndDecodeImage(std::span<const Byte>(AData + AOffset, size_t(ALength)), Is3D);
  } catch (const Exception& E) {
    return SndFail(E.Message()), 0;
  }
  if (D.Channels > 2) {
    // More than two channels play as stereo: even channels to the left, odd ones to the right.
    std::vector<int16_t> Stereo(size_t(D.Frames) * 2);
    for (Int64 F = 0; F < D.Frames; ++F)
      for (Integer Side = 0; Side < 2; ++Side) {
        // Averaging keeps the result within 16 bits. A four-channel frame of 100, 10, 300, 30
        // gives left (100 + 300) / 2 = 200 and right (10 + 30) / 2 = 20; Count is at least 1 as
        // there are more than two channels.
        Integer Sum = 0, Count = 0;
        for (Integer Ch = Side; Ch < D.Channels; Ch += 2, ++Count)
          Sum += D.Pcm[size_t(F * D.Channels + Ch)];
        Stereo[size_t(F * 2 + Side)] = int16_t(Sum / Count);
      }
    D.Pcm.swap(Stereo);
    D.Channels = 2;
  }
  if (D.Frames > Int64(0x7FFFFFFF))
    return SndFail("Sound is too long"), 0;
  alGetError();
  ALuint Buffer = 0;
  alGenBuffers(1, &Buffer);
  alBufferData(Buffer, D.Channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, D.Pcm.data(),
               ALsizei(D.Pcm.size() * sizeof(int16_t)), D.Rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &Buffer);
    return SndFail(Format("The sound output refused a sound of %d channels at %d Hz", D.Channels, D.Rate)), 0;
  }
  size_t Index = 0;
  while (Index < S.Samples.size() && S.Samples[Index].Buffer)
    ++Index;
  if (Index == S.Samples.size()) {
    // Slot 4094 is the last one whose index plus one fits the handle.
    if (Index >= size_t(cSndIndexMask)) {
      alDeleteBuffers(1, &Buffer);
      return SndFail("Too many samples are loaded"), 0;
    }
    S.Samples.emplace_back();
  }
  TSndSampleSlot& Slot = S.Samples[Index];
  Slot.Buffer = Buffer;
  Slot.Frames = Integer(D.Frames);
  Slot.Rate = D.Rate;
  Slot.Is3D = Is3D;
  return SndMakeHandle(Cardinal(Index), Slot.Generation);
}

void SndSampleFree(Integer ASample)
{
  TSndSampleSlot* Slot = SndLiveSample(ASample);
  if (!Slot)
    return;
  // Channels still holding the buffer must let go of it first, including those that have ended
  // unnoticed, or OpenAL would refuse the deletion.
  for (TSndChannelSlot& C : Snd().Channels)
    if (C.Active && C.Sample == ASample)
      SndStopSlot(C);
  alDeleteBuffers(1, &Slot->Buffer);
  Slot->Buffer = 0;
  Slot->Generation = 0;
}

Integer SndSampleGetLength(Integer ASample)
{
  const TSndSampleSlot* Slot = SndLiveSample(ASample);
  return Slot ? Slot->Frames : 0;
}

Integer SndSampleGetFrequency(Integer ASample)
{
  const TSndSampleSlot* Slot = SndLiveSample(ASample);
  return Slot ? Slot->Rate : 0;
}

// AFrames needs room for AFrameCount * 2 floats. Playback on a loopback device moves forward only
// through these calls, so a sound does not end until enough frames were rendered.
bool SndRenderLoopback(float* AFrames, Integer AFrameCount)
{
  TSndState& S = Snd();
  if (!S.Context || S.Kind != sokLoopback || !S.RenderSamples)
    return SndFail("No loopback output is open");
  S.RenderSamples(S.Device, AFrames, AFrameCount);
  return true;
}
