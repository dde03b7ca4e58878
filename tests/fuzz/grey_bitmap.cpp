// grey_bitmap.cpp - fuzz target: height map pictures read back as grey levels, as the height tools
// import them, with a size limit of a map side. A picture that reads goes out again as a grey
// 24-bit bitmap and must read back to the same levels.
// fuzz-link: qvr_scene
#include "fuzz_support.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/grey_bitmap.h"
#include "rtl/streams.h"

namespace {

String GreySeed(Integer AWidth, Integer AHeight)
{
  TGreyPicture Picture(AWidth, AHeight);
  for (size_t I = 0; I < Picture.Levels.size(); ++I)
    Picture.Levels[I] = Byte(I * 53 + 7);
  TStringStream Out("");
  WriteGreyBitmap(&Out, Picture);
  return Out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringStream Stream(FuzzBytes(AData, ASize));
  TGreyPicture Picture;
  try {
    Picture = ReadGreyBitmap(&Stream, 1025);
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(Picture.Width > 0 && Picture.Width <= 1025 && Picture.Height > 0 && Picture.Height <= 1025,
            "a picture read keeps to the limit");
  FuzzCheck(Picture.Levels.size() == size_t(Picture.Width) * size_t(Picture.Height), "a level for every pixel");
  TStringStream Out("");
  WriteGreyBitmap(&Out, Picture);
  TStringStream Again(Out.DataString());
  FuzzCheck(ReadGreyBitmap(&Again, 1025).Levels == Picture.Levels, "the grey bitmap reads back to the same levels");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"grey-3x2.bmp", GreySeed(3, 2)}, {"grey-65x33.bmp", GreySeed(65, 33)}, {"grey-1x1.bmp", GreySeed(1, 1)}};
}
