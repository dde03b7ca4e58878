// tile_data_file.cpp - fuzz target: the tile data file of a border region (its grid's sizes,
// heights and tile records), read as the terrain borders window imports one. A grid that reads
// is written again and must read back to the same bytes.
// fuzz-link: game_terrain
#include "fuzz_support.h"
#include "game/terrain/terrain_data_lite.h"
#include "rtl/streams.h"

namespace {

String TileDataSeed(Integer AWidth, Integer AHeight)
{
  TXTerrainDataLite Grid;
  Grid.SetSize(AWidth, AHeight);
  for (Integer I = 0; I <= AWidth; ++I)
    for (Integer J = 0; J <= AHeight; ++J)
      Grid.SetVertexHeight(I, J, Single(I * 3 - J) / 4);
  TStringStream Out("");
  Grid.WriteToStream(&Out);
  return Out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringStream Stream(FuzzBytes(AData, ASize));
  TXTerrainDataLite Grid;
  try {
    Grid.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(Grid.Width() == 0 && Grid.Height() == 0, "a refused file leaves the grid as it was");
    return 0;
  }
  TStringStream Out("");
  Grid.WriteToStream(&Out);
  TStringStream Again(Out.DataString());
  TXTerrainDataLite Second;
  Second.ReadFromStream(&Again);
  TStringStream Out2("");
  Second.WriteToStream(&Out2);
  FuzzCheck(Out2.DataString() == Out.DataString(), "the tile data reads back to the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"grid-2x3.dat", TileDataSeed(2, 3)}, {"grid-0x0.dat", TileDataSeed(0, 0)}, {"grid-8x1.dat", TileDataSeed(8, 1)}};
}
