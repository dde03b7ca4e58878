// season_set_block.cpp - fuzz target: the season set block of map files (a short-string name and
// the season). Short blocks are refused; a block that reads writes back the same 257 bytes, with
// the bytes after the name zero and a stray season read as the first.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXTileBlockLibrary Tiles;
  TXCliffBlockSetLibrary Cliffs;
  TXTerrainSetLibrary Sets;
  Sets.SetTileBlockLibrary(&Tiles);
  Sets.SetCliffBlockSetLibrary(&Cliffs);
  TXSeasonSet Set;
  Set.SetTerrainSetLibrary(&Sets);
  Set.Name = "before";
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Set.ReadFromStream(&Stream);
  } catch (const ETerrainData&) {
    FuzzCheck(ASize < 257 && Set.Name == "before", "only a short block is refused, and it changes nothing");
    return 0;
  }
  FuzzCheck(Set.CurrentSeason() < 4 && Set.Name.size() == AData[0], "the season and the name are in range");
  TStringStream Saved;
  Set.WriteToStream(&Saved);
  const String& Bytes = Saved.DataString();
  FuzzCheck(Bytes.size() == 257 && Bytes.compare(0, 1 + Set.Name.size(), FuzzBytes(AData, 1 + Set.Name.size())) == 0,
            "the name writes back as read");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXSeasonSet Set;
  Set.Name = "Temperate";
  Set.SetSeason(2);
  TStringStream Stream;
  Set.WriteToStream(&Stream);
  String Stray = Stream.DataString();
  Stray[256] = char(200);
  return {{"temperate-winter.bin", Stream.DataString()}, {"stray-season.bin", Stray}};
}
