// model_tga.cpp - fuzz target: Targa pictures (raw and run-length, bottom-up and top-down). What
// loads is written and read again with the same pixels.
// fuzz-link: qvr_mesh model_samples
#include <cstring>

#include "fuzz_support.h"
#include "qvrbase/mesh/tga_image.h"
#include "rtl/streams.h"
#include "tools/model-gen/model_samples.h"

namespace {

bool TgaFuzzSamePixels(const TTGAImage& A, const TTGAImage& B)
{
  // Must come first: the row length below is taken from A alone, so memcmp could run past B's rows
  // if the sizes or formats differed.
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
    return false;
  // Pixel bytes only, so 3 pixels of 3 bytes compare 9 bytes and any padding after them is
  // ignored.
  const size_t Row = size_t(A.Width()) * size_t(A.BytesPerPixel());
  for (Integer Y = 0; Y < A.Height(); ++Y)
    if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), Row) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TTGAImage Image;
  try {
    TStringStream Stream(FuzzBytes(AData, ASize));
    Image.LoadFromStream(&Stream);
  } catch (const Exception&) {
    // Refusing the input is a valid outcome; anything thrown that is not an Exception still ends
    // the run as a crash.
    return 0;
  }
  if (Image.Width() == 0 || Image.Height() == 0)
    return 0;
  TStringStream Out;
  Image.SaveToStream(&Out);
  TTGAImage Again;
  // Here a refusal is a failure, because these bytes come from SaveToStream and not from the
  // fuzzer.
  try {
    TStringStream In(Out.DataString());
    Again.LoadFromStream(&In);
  } catch (const Exception&) {
    FuzzFail("a written Targa picture loads again");
  }
  FuzzCheck(TgaFuzzSamePixels(Image, Again), "a written Targa picture keeps its pixels");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // No selector byte in front: the whole input goes to the loader.
  return {{"raw.tga", WriteTGARaw(*SampleCapTexture(), false)},
          {"top-down.tga", WriteTGARaw(*SampleStripeTexture(), true)},
          {"run-length.tga", WriteTGARunLength(*SampleCubeTexture())}};
}
