// sound_ogg.cpp - fuzz target: Ogg Vorbis files, read by the sound file reader and decoded to 16-bit PCM
// by the sound output's decoder, as loading a library sample does.
// fuzz-link: qvr_fmod
#include <vector>

#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  return FuzzWholeImageSound<TQVROGGFile>(AData, ASize);
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // A first page with the identification header as its only segment (channels at 39, rate at 40).
  std::string Page = std::string("OggS") + std::string(22, '\0');
  Page.push_back(char(1));
  Page.push_back(char(30));
  Page += std::string("\x01vorbis", 7) + std::string(4, '\0');
  Page.push_back(char(2));
  Page += std::string("\x44\xAC\x00\x00", 4) + std::string(16, '\0');
  return {{"identification-page.ogg", Page}, {"short.ogg", Page.substr(0, 43)}};
}
