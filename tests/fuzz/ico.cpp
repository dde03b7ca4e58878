// ico.cpp - fuzz target: icons (the largest image of the file; PNG images refused) as the
// picture registry reads them. An icon that loads saves as a 32-bit icon that loads to the same
// size and colours.
// fuzz-link: qvr_scene
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

String IcoSaved(const TGraphic& AGraphic)
{
  TIcon Icon;
  Icon.Assign(&AGraphic);
  TStringStream Stream;
  Icon.SaveToStream(&Stream);
  return Stream.DataString();
}

std::unique_ptr<TBitmap> IcoSeedBitmap(Integer ASide)
{
  auto Bitmap = std::make_unique<TBitmap>(ASide, ASide, pf32bit);
  for (Integer Y = 0; Y < ASide; ++Y)
    for (Integer X = 0; X < ASide; ++X) {
      Byte* P = Bitmap->ScanLine(Y) + X * 4;
      P[0] = Byte(X * 16);
      P[1] = Byte(Y * 16);
      P[2] = Byte(X ^ Y);
      P[3] = Byte(X < ASide / 2 ? 255 : 128);
    }
  return Bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TIcon Icon;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Icon.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  if (Icon.Empty())
    return 0;
  TIcon Again;
  TStringStream Saved(IcoSaved(*Icon.Pixels()));
  Again.LoadFromStream(&Saved);
  FuzzCheck(Again.Width() == Icon.Width() && Again.Height() == Icon.Height(), "a saved icon loads with the same size");
  for (Integer Y = 0; Y < Icon.Height(); ++Y)
    for (Integer X = 0; X < Icon.Width(); ++X)
      FuzzCheck(Again.Pixels()->GetPixel(X, Y) == Icon.Pixels()->GetPixel(X, Y), "a saved icon loads with the same colours");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"icon-16.ico", IcoSaved(*IcoSeedBitmap(16))}, {"icon-3.ico", IcoSaved(*IcoSeedBitmap(3))}};
}
