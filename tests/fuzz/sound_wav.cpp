// sound_wav.cpp - fuzz target: RIFF WAVE files (PCM, float, damaged chunk sizes), read by the sound file reader and decoded to 16-bit PCM
// by the sound output's decoder, as loading a library sample does.
// fuzz-link: qvr_fmod
#include <vector>

#include "fuzz_support.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/sound/sound_files.h"
#include "rtl/streams.h"

namespace {

// Seeds are assembled byte by byte with numbers in little-endian order, as RIFF wants them; 8000
// in two bytes becomes 40 1F in hex. The target loads an input, checks the image's bounds and
// decodes it with its channels kept. An exception from either step counts as a refusal, not a
// fault.
void WavPut(std::string& S, uint64_t AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    S.push_back(char((AValue >> (8 * I)) & 0xFF));
}

std::string WavSeed(Word ATag, Word AChannels, Cardinal ARate, Word ABits, Cardinal AFrames, bool AList)
{
  std::string Data;
  // Forty mono 16-bit frames make 80 bytes; the values run 7, 36, 65 and so on, cut to a byte.
  for (Cardinal I = 0; I < AFrames * AChannels * (ABits / 8); ++I)
    Data.push_back(char(I * 29 + 7));
  std::string Body = "WAVE";
  if (AList) {
    Body += "LIST";
    WavPut(Body, 3, 4);
    Body += "abc";
    // RIFF pads an odd chunk to an even length, and the size of 3 written above leaves the pad
    // byte out.
    Body.push_back('\0');
  }
  Body += "fmt ";
  WavPut(Body, 16, 4);
  WavPut(Body, ATag, 2);
  WavPut(Body, AChannels, 2);
  WavPut(Body, ARate, 4);
  WavPut(Body, uint64_t(ARate) * AChannels * (ABits / 8), 4);
  WavPut(Body, uint64_t(AChannels) * (ABits / 8), 2);
  WavPut(Body, ABits, 2);
  Body += "data";
  WavPut(Body, Data.size(), 4);
  std::string Out = "RIFF";
  // The RIFF size leaves out its own 8-byte header: for pcm16-mono.wav it is 36 + 80 = 116 in a
  // file of 124 bytes.
  WavPut(Out, Body.size() + Data.size(), 4);
  return Out + Body + Data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRWAVFile File(nullptr);
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    File.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(size_t(File.GetFileImageSize()) <= ASize, "the image is no larger than the file");
  FuzzCheck(File.GetSampleDataSize() >= 0, "the sample data lies inside the image");
  if (File.GetFileImageSize() == 0)
    return 0;
  try {
    const TSndDecodedSound D = SndDecodeImage({File.GetFileImage(), size_t(File.GetFileImageSize())}, false);
    FuzzCheck(D.Frames > 0 && D.Channels >= 1 && D.Channels <= cSndMaxChannels, "a decoded sound has frames and channels");
    // Pcm counts single values, not frames: 30 stereo frames give 60.
    FuzzCheck(D.Pcm.size() == size_t(D.Frames * D.Channels), "the PCM holds every frame");
  } catch (const Exception&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // Format tag 1 is integer PCM and 3 is IEEE float.
  return {{"pcm16-mono.wav", WavSeed(1, 1, 8000, 16, 40, false)},
          {"pcm8-stereo-list.wav", WavSeed(1, 2, 11025, 8, 30, true)},
          {"pcm24-stereo.wav", WavSeed(1, 2, 22050, 24, 20, false)},
          {"float32-mono.wav", WavSeed(3, 1, 44100, 32, 20, false)}};
}
