// hit_mask.cpp - fuzz target: GUI hit masks, Windows bitmaps read into per-pixel hit cells. A
// refused file leaves the mask empty; a loaded one has a size within the bounds and answers every
// cell.
// fuzz-link: game_gui
#include "fuzz_support.h"
#include "game/gui/gui_base.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRGuiHitMask Mask;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Mask.LoadFromStream(Stream, "fuzz.bmp");
  } catch (const EReadError&) {
    FuzzCheck(Mask.Width() == 0 && Mask.Height() == 0, "a refused hit mask stays empty");
    return 0;
  }
  FuzzCheck(Mask.Width() > 0 && Mask.Height() > 0 && Mask.Width() <= cMaxHitMaskSide && Mask.Height() <= cMaxHitMaskSide,
            "a loaded hit mask has a size within the bounds");
  Integer Hits = 0;
  for (Integer Y = -1; Y <= Mask.Height(); ++Y)
    for (Integer X = -1; X <= Mask.Width(); X += 7)
      Hits += Mask.Hit(X, Y);
  FuzzCheck(Hits >= 0 && !Mask.Hit(-1, 0) && !Mask.Hit(Mask.Width(), 0), "cells outside the mask never hit");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  for (const Integer Side : {10, 32}) {
    TBitmap Picture(Side, Side);
    for (Integer Y = 0; Y < Side; ++Y)
      for (Integer X = 0; X < Side; ++X) {
        const Integer DX = 2 * X - Side + 1, DY = 2 * Y - Side + 1;
        Picture.SetPixel(X, Y, DX * DX + DY * DY <= Side * Side ? clWhite : clBlack);
      }
    TMemoryStream S;
    Picture.SaveToStream(&S);
    Seeds.push_back({"round-" + std::to_string(Side) + ".bmp",
                     std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()))});
  }
  return Seeds;
}
