// sound_mp3.cpp - fuzz target: MP3 files, read by the sound file reader and decoded to 16-bit PCM
// by the sound output's decoder, as loading a library sample does.
// fuzz-link: qvr_fmod
#include <vector>

#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  return FuzzWholeImageSound<TQVRMP3File>(AData, ASize);
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each) of silence, after an ID3 tag.
  std::string Frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
  const std::string Tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
  return {{"silent-frames.mp3", Frame + Frame + Frame}, {"tagged.mp3", Tag + Frame + Frame}};
}
