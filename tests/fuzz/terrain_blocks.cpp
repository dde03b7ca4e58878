// terrain_blocks.cpp - fuzz target: the terrain blocks of map files: the terrain data block, the
// terrain block around it and the terrain data lite block of the border regions, each reader given
// the same bytes. A refused block leaves the grid that was there; a block that reads writes back as
// bytes that read to the same grids.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_data_lite.h"
#include "rtl/streams.h"

namespace {

template <class T> String TerrainFuzzSaved(T& AGrid)
{
  TMemoryStream Stream;
  AGrid.WriteToStream(&Stream);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

// Reads AInput into a small grid; checks that a refused block keeps it and that a read one writes
// back what reads to the same grid.
template <class T> void TerrainFuzzGrid(const String& AInput)
{
  T Grid;
  Grid.SetSize(3, 2);
  Grid.SetVertexHeight(1, 1, 4);
  const String Before = TerrainFuzzSaved(Grid);
  TStringStream Stream(AInput);
  try {
    Grid.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(TerrainFuzzSaved(Grid) == Before, "a refused block keeps the grid");
    return;
  }
  const String Saved = TerrainFuzzSaved(Grid);
  T Again;
  TStringStream SavedStream(Saved);
  Again.ReadFromStream(&SavedStream);
  FuzzCheck(TerrainFuzzSaved(Again) == Saved, "a block read back writes the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TerrainFuzzGrid<TXTerrainData>(Input);
  TerrainFuzzGrid<TXTerrainDataLite>(Input);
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
  TXTerrainDataLite Lite;
  Lite.SetSize(5, 2);
  Lite.RaiseHeights(0, 0, 1, 2, true);
  Lite.SetCellTiles(4, 1, TXTileRecord{{1, 2, 3, 4}, 9});
  return {{"grid-4x3.bin", TerrainFuzzSaved(Data)},
          {"grid-0x0.bin", TerrainFuzzSaved(Empty)},
          {"terrain-block.bin", String(reinterpret_cast<const char*>(Terrain.Memory()), size_t(Terrain.Size()))},
          {"lite-5x2.bin", TerrainFuzzSaved(Lite)}};
}
