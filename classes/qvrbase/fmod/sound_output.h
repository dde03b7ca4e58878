// sound_output.h - the sound output the engine's sound manager drives: one output device with a pool
// of channels, samples decoded into memory, a 3D listener and one reverb. Positions are given in a
// left-handed frame (Z negated), volumes 0..255. Channel and sample handles are non-zero and carry a
// generation: a stale handle (stopped, ended, reused, or from an earlier initialisation) is ignored
// and never playing. Changes made between the listener update and SndUpdate apply together.
// Main thread only.
#pragma once

#include "rtl/types.h"

enum TSndOutputKind { sokDevice, sokLoopback };

// Sample modes.
inline constexpr Cardinal sndLoopOff = 0x0001;
inline constexpr Cardinal sndLoopNormal = 0x0002;
inline constexpr Cardinal sndHardware3D = 0x1000;
inline constexpr Cardinal snd2D = 0x2000;
inline constexpr Cardinal sndLoadMemory = 0x8000;
// Channel arguments.
inline constexpr Integer sndFreeChannel = -1;
inline constexpr Integer sndAllChannels = -3;
// Driver capabilities: reverb of the second or third generation.
inline constexpr Cardinal sndCapsReverb2 = 0x02;
inline constexpr Cardinal sndCapsReverb3 = 0x10;

// The output to open at SndInit: the default playback device, or a loopback that renders into memory.
bool SndSetOutput(TSndOutputKind AKind);
// Only driver 0 (the output's own) exists.
bool SndSetDriver(Integer ADriver);
bool SndGetDriverCaps(Integer ADriver, Cardinal& ACaps);
// Opens the output at ARate Hz with AMaxChannels channels; false (reason in SndLastError) on failure.
bool SndInit(Integer ARate, Integer AMaxChannels, Cardinal AFlags);
// Stops everything and frees every sample and channel.
void SndClose();
bool SndInitialised();
// Why the last failing call failed.
const String& SndLastError();

Integer SndPlaySound(Integer AChannel, Integer ASample);       // a channel handle, 0 when none
bool SndStopSound(Integer AChannel);                           // or sndAllChannels
bool SndIsPlaying(Integer AChannel);
bool SndSetPaused(Integer AChannel, bool APaused);             // un-pausing never restarts an ended channel
bool SndSetLoopMode(Integer AChannel, Cardinal AMode);
bool SndSetFrequency(Integer AChannel, Integer AFrequency);    // Hz
bool SndSetVolume(Integer AChannel, Integer AVolume);          // 0..255
bool SndSetCurrentPosition(Integer AChannel, Integer APosition);   // sample frames
Integer SndGetCurrentPosition(Integer AChannel);
bool Snd3DSetAttributes(Integer AChannel, const Single* APosition, const Single* AVelocity);

void SndSetSFXMasterVolume(Integer AVolume);                   // 0..255
void Snd3DSetDistanceFactor(Single AFactor);                   // units per metre
void Snd3DSetRolloffFactor(Single AFactor);
void Snd3DSetDopplerFactor(Single AFactor);
void Snd3DListenerSetAttributes(const Single* APosition, const Single* AVelocity, Single AForwardX,
                                Single AForwardY, Single AForwardZ, Single AUpX, Single AUpY, Single AUpZ);
// The predefined reverb of environment AEnvironment (0 generic .. 25 psychotic).
bool SndReverbSetPreset(Integer AEnvironment);
// Applies everything changed since the listener update.
void SndUpdate();
Single SndGetCPUUsage();

// Decodes ALength bytes of a file image at AData + AOffset (sndLoadMemory); sndHardware3D mixes to mono
// for positioning, snd2D keeps the channels. AIndex must be -1 (any slot). 0 on failure (see
// SndLastError).
Integer SndSampleLoad(Integer AIndex, const Byte* AData, Cardinal AMode, Integer AOffset, Integer ALength);
void SndSampleFree(Integer ASample);                           // stops the channels that play it first
Integer SndSampleGetLength(Integer ASample);                   // sample frames, 0 for a stale handle
Integer SndSampleGetFrequency(Integer ASample);                // the decoded rate, 0 for a stale handle

// Loopback only: renders AFrameCount stereo frames of 32-bit floats (interleaved left, right).
bool SndRenderLoopback(float* AFrames, Integer AFrameCount);
