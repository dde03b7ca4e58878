// sound_mp3.cpp - fuzz target: MP3 files, read by the sound file reader and decoded to 16-bit PCM
// by the sound output's decoder, as loading a library sample does.
// fuzz-link: qvr_fmod
#include <vector>

#include "fuzz_support.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/sound/sound_files.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRMP3File File(nullptr);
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
  // MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each) of silence, after an ID3 tag.
  std::string Frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
  const std::string Tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
  return {{"silent-frames.mp3", Frame + Frame + Frame}, {"tagged.mp3", Tag + Frame + Frame}};
}
