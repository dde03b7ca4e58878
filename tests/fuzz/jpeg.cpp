// jpeg.cpp - fuzz target: JPEG pictures as the picture registry reads them (decoded, never
// uploaded). A picture that loads encodes again and decodes to the same size.
// fuzz-link: qvr_scene
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

// A small picture with a gradient and a few hard edges, so that the encoder has work to do.
std::unique_ptr<TBitmap> JpegSeedBitmap(Integer AWidth, Integer AHeight)
{
  auto Bitmap = std::make_unique<TBitmap>(AWidth, AHeight, pf24bit);
  for (Integer Y = 0; Y < AHeight; ++Y)
    for (Integer X = 0; X < AWidth; ++X)
      Bitmap->SetPixel(X, Y, (X * 255 / AWidth) | ((Y * 255 / AHeight) << 8) | (((X / 4 + Y / 4) % 2) * 0xFF0000));
  return Bitmap;
}

String JpegEncode(const TGraphic& AGraphic, Integer AQuality)
{
  TJPEGImage Jpeg;
  Jpeg.SetCompressionQuality(AQuality);
  Jpeg.Assign(&AGraphic);
  TStringStream Stream;
  Jpeg.SaveToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TJPEGImage Jpeg;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Jpeg.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(!Jpeg.Empty() && Jpeg.Pixels(), "a loaded JPEG has pixels");
  TJPEGImage Again;
  TStringStream Encoded(JpegEncode(*Jpeg.Pixels(), 75));
  Again.LoadFromStream(&Encoded);
  FuzzCheck(Again.Width() == Jpeg.Width() && Again.Height() == Jpeg.Height(), "a re-encoded JPEG decodes to the same size");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"gradient-16x16-q90.jpg", JpegEncode(*JpegSeedBitmap(16, 16), 90)},
          {"gradient-33x7-q20.jpg", JpegEncode(*JpegSeedBitmap(33, 7), 20)},
          {"single-pixel.jpg", JpegEncode(*JpegSeedBitmap(1, 1), 100)}};
}
