// terrain_data_lite.cpp - fuzz target: the terrain data lite block of the border regions. A refused
// block leaves the grid that was there; a block that reads writes back the bytes it was read from.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/terrain_data_lite.h"
#include "rtl/streams.h"

namespace {

String LiteFuzzSaved(const TXTerrainDataLite& AData)
{
  TMemoryStream Stream;
  AData.WriteToStream(&Stream);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXTerrainDataLite Data;
  Data.SetSize(2, 2);
  Data.SetVertexHeight(1, 1, -2);
  const String Before = LiteFuzzSaved(Data);
  TStringStream Stream(Input);
  try {
    Data.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(LiteFuzzSaved(Data) == Before, "a refused block keeps the grid");
    return 0;
  }
  FuzzCheck(Input.compare(0, size_t(Stream.Position()), LiteFuzzSaved(Data)) == 0, "the block writes back as read");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTerrainDataLite Data;
  Data.SetSize(5, 2);
  Data.RaiseHeights(0, 0, 1, 2, true);
  Data.SetCellTiles(4, 1, TXTileRecord{{1, 2, 3, 4}, 9});
  return {{"lite-5x2.bin", LiteFuzzSaved(Data)}, {"lite-0x0.bin", LiteFuzzSaved(TXTerrainDataLite())}};
}
