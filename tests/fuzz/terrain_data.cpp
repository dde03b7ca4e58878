// terrain_data.cpp - fuzz target: the terrain data block of map files and the terrain block around
// it. A refused block leaves the grid that was there; a block that reads writes back as bytes that
// read to the same grids.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "rtl/streams.h"

namespace {

String TerrainFuzzSaved(TXTerrainData& AData)
{
  TMemoryStream Stream;
  AData.WriteToStream(&Stream);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXTerrainData Data;
  Data.SetSize(3, 2);
  Data.SetVertexHeight(1, 1, 4);
  const String Before = TerrainFuzzSaved(Data);
  TStringStream Stream(Input);
  try {
    Data.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(TerrainFuzzSaved(Data) == Before, "a refused block keeps the grid");
    return 0;
  }
  const String Saved = TerrainFuzzSaved(Data);
  TXTerrainData Again;
  TStringStream SavedStream(Saved);
  Again.ReadFromStream(&SavedStream);
  FuzzCheck(TerrainFuzzSaved(Again) == Saved, "a block read back writes the same bytes");

  TXTerrain Terrain(nullptr);
  TStringStream Block(Input);
  try {
    Terrain.ReadFromStream(&Block);
    FuzzCheck(Terrain.Width() == Terrain.TerrainData()->Width(), "the terrain takes the size of its data");
  } catch (const ETerrainData&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTerrainData Data;
  Data.SetSize(4, 3);
  Data.SetVertexHeight(2, 1, 1.5f);
  TXCellInfo Info = Data.GetCellInfo(1, 1);
  Info.Levels[2] = 2;
  Info.WaterIndex = 1;
  Data.SetCellInfo(1, 1, Info);
  TXTerrainData Empty;
  TMemoryStream Terrain;
  Terrain.WriteInteger(0);
  Data.WriteToStream(&Terrain);
  return {{"grid-4x3.bin", TerrainFuzzSaved(Data)},
          {"grid-0x0.bin", TerrainFuzzSaved(Empty)},
          {"terrain-block.bin", String(reinterpret_cast<const char*>(Terrain.Memory()), size_t(Terrain.Size()))}};
}
