// sound_fuzz.h - the body the Ogg and MP3 fuzz targets share: the reader keeps the whole file as
// its image, and the decoder makes mono PCM of it or refuses it with an exception.
#pragma once

#include "fuzz_support.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/sound/sound_files.h"
#include "rtl/streams.h"

template <class TReader> int FuzzWholeImageSound(const uint8_t* AData, size_t ASize)
{
  TReader File(nullptr);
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
