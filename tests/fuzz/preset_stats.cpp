// preset_stats.cpp - fuzz target: preset statistics files (width, height, then a zone and a preset
// index per cell) turned into pictures. A picture that comes out has the size the file names, each
// cell black or the colour of its preset, and saves as a BMP that reads back to the same pixels.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/preset_stats.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

// Zone z, preset p has the colour (z, p, 7) for small indices; others have none.
std::optional<TXPresetColour> FzColour(Integer AZone, Integer APreset)
{
  if (AZone > 3 || APreset > 3)
    return std::nullopt;
  return TXPresetColour{Byte(AZone), Byte(APreset), 7};
}

String FzInts(std::initializer_list<Integer> AValues)
{
  TStringStream S;
  for (Integer V : AValues)
    S.WriteValue<Integer>(V);
  return S.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringStream Input(FuzzBytes(AData, ASize));
  String Error;
  const std::unique_ptr<TBitmap> Bitmap = XPresetStatsBitmap(Input, &FzColour, Error);
  if (!Bitmap) {
    FuzzCheck(!Error.empty(), "a refused file says why");
    return 0;
  }
  FuzzCheck(Int64(Bitmap->Width()) * Bitmap->Height() * 8 + 8 <= Int64(ASize), "every cell has its pair in the file");
  for (Integer Y = 0; Y < Bitmap->Height(); ++Y) {
    const Byte* Row = Bitmap->ScanLine(Y);
    for (Integer X = 0; X < Bitmap->Width(); ++X) {
      const Byte* P = Row + X * 3;
      FuzzCheck(P[0] == 7 || (P[0] == 0 && P[1] == 0 && P[2] == 0), "a cell is black or a preset's colour");
    }
  }
  TStringStream Saved;
  Bitmap->SaveToStream(&Saved);
  Saved.SetPosition(0);
  TBitmap Again;
  Again.LoadFromStream(&Saved);
  FuzzCheck(Again.Width() == Bitmap->Width() && Again.Height() == Bitmap->Height(), "the saved picture keeps its size");
  for (Integer Y = 0; Y < Bitmap->Height(); ++Y)
    FuzzCheck(std::equal(Bitmap->ScanLine(Y), Bitmap->ScanLine(Y) + Bitmap->Width() * 3, Again.ScanLine(Y)),
              "the saved picture keeps its pixels");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"two-cells.bin", FzInts({2, 1, 0, 0, -1, 3})},
          {"square.bin", FzInts({2, 2, 1, 2, 3, 3, 9, 9, 0, 1})},
          {"short.bin", FzInts({3, 3, 0, 0})},
          {"huge.bin", FzInts({8192, 8192})}};
}
