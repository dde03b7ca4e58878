// cursor_file.cpp - fuzz target: Windows cursor files (".cur") as the cursor library reads them, and
// the mask and colour pictures a screen cursor is made from. A cursor that loads has an image of at
// most 256 x 256 with its hot spot inside it.
// fuzz-link: qvr_scene
#include "fuzz_support.h"
#include "qvrbase/scene/cursor_file.h"
#include "rtl/streams.h"

namespace {

void CursorPut(String& AOut, uint32_t AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    AOut += char((AValue >> (8 * I)) & 0xFF);
}

// One 32-bit image of ASide x ASide, its AND mask and its hot spot.
String CursorSeed(int ASide, int ASpot)
{
  String Dib;
  for (uint32_t V : {40u, uint32_t(ASide), uint32_t(ASide * 2)})
    CursorPut(Dib, V, 4);
  CursorPut(Dib, 1, 2);
  CursorPut(Dib, 32, 2);
  for (int I = 0; I < 6; ++I)
    CursorPut(Dib, 0, 4);
  for (int P = 0; P < ASide * ASide; ++P)
    CursorPut(Dib, P % 3 ? 0xFF2080C0u : 0u, 4);
  Dib += String(size_t((ASide + 31) / 32 * 4 * ASide), '\0');
  String F;
  CursorPut(F, 0, 2);
  CursorPut(F, 2, 2);
  CursorPut(F, 1, 2);
  F += char(ASide);
  F += char(ASide);
  F += String(2, '\0');
  CursorPut(F, uint32_t(ASpot), 2);
  CursorPut(F, uint32_t(ASpot), 2);
  CursorPut(F, uint32_t(Dib.size()), 4);
  CursorPut(F, 22, 4);
  return F + Dib;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringStream Stream(FuzzBytes(AData, ASize));
  TCursorImage Image;
  try {
    ReadCursorFile(&Stream, Image);
  } catch (const Exception&) {
    return 0;
  }
  const TBitmap& P = Image.Picture;
  FuzzCheck(P.Width() >= 1 && P.Width() <= cMaxCursorSide && P.Height() >= 1 && P.Height() <= cMaxCursorSide,
            "a cursor image is at most 256 x 256");
  FuzzCheck(Image.SpotX >= 0 && Image.SpotX < P.Width() && Image.SpotY >= 0 && Image.SpotY < P.Height(),
            "the hot spot lies inside the image");
  TBitmap Mask, Color;
  CursorMaskAndColor(P, Mask, Color);
  FuzzCheck(Mask.Width() == P.Width() && Color.Height() == P.Height(), "mask and colour keep the size");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds() { return {{"cursor-16.cur", CursorSeed(16, 3)}, {"cursor-1.cur", CursorSeed(1, 0)}}; }
