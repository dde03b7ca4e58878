// sound_decoder.h - decodes a whole sound file image to 16-bit PCM, choosing the format by content:
// RIFF WAVE by our own code, Ogg Vorbis and MP3 by their libraries, all from memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

enum TSndImageKind { sikUnknown, sikWave, sikOgg, sikMP3 };

// What an image looks like from its first bytes.
TSndImageKind SndImageKind(std::span<const Byte> AImage);

struct TSndDecodedSound
{
  std::vector<int16_t> Pcm;            // interleaved frames
  Integer Channels = 0;
  Integer Rate = 0;                    // Hz
  Int64 Frames = 0;
};

// Limits every decode keeps to.
inline constexpr Integer cSndMaxChannels = 8;
inline constexpr Integer cSndMinRate = 1000;
inline constexpr Integer cSndMaxRate = 384000;
inline constexpr Int64 cSndMaxDecodedBytes = Int64(256) << 20;

// Decodes AImage; AMono mixes the channels into one. Throws Exception with the reason for an
// unknown or damaged image, an unsupported WAV encoding, 0 or more than 8 channels, a rate outside
// 1,000..384,000 Hz, no frames, or more than 256 MiB of decoded PCM.
TSndDecodedSound SndDecodeImage(std::span<const Byte> AImage, bool AMono);

// Mixes interleaved frames of AChannels channels into one (the mean of each frame).
std::vector<int16_t> SndMixToMono(std::span<const int16_t> APcm, Integer AChannels);

// Writes interleaved stereo frames of 32-bit floats (clamped to -1..1) as a 16-bit PCM WAV file of
// ARate Hz; false when the file cannot be written.
bool SndWriteStereoWav(const String& APath, std::span<const float> AFrames, Integer ARate);
