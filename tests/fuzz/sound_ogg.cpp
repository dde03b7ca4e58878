// sound_ogg.cpp - fuzz target: Ogg Vorbis files, read by the sound file reader and decoded to 16-bit PCM
// by the sound output's decoder, as loading a library sample does.
// fuzz-link: qvr_fmod
#include <vector>

#include "fuzz_support.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/sound/sound_files.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVROGGFile File(nullptr);
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    File.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(size_t(File.GetFileImageSize()) == ASize, "the image is the whole file");
  if (File.GetFileImageSize() == 0)
    return 0;
  try {
    const TSndDecodedSound D = SndDecodeImage({File.GetFileImage(), size_t(File.GetFileImageSize())}, true);
    FuzzCheck(D.Frames > 0 && D.Channels == 1, "a decoded sound mixed to mono has frames");
    FuzzCheck(D.Pcm.size() == size_t(D.Frames), "the PCM holds every frame");
  } catch (const Exception&) {
  }
  return 0;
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
