// terrain_libraries.cpp - fuzz target: the terrain's library files (tile blocks, terrain sets,
// season sets, tile seasons, tile and angle collision tags) read from one property-tree document,
// each library after the one it refers to.
// fuzz-link: game_terrain qvr_scene
#include "fuzz_support.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "rtl/streams.h"

// Feeds one document to five loaders in turn: tile blocks, terrain sets, season sets, tile seasons
// and the two kinds of collision tags. Sets take pointers to the tile and cliff libraries and
// seasons a pointer to the sets, so each is linked before it loads. No load sits in a try block,
// so an exception from any of them ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  // Reading moves a stream's position, so each library gets a new one that starts at the first
  // byte.
  const auto Stream = [&] { return TStringStream(Input); };
  TXTileBlockLibrary Tiles;
  TStringStream TileText = Stream();
  Tiles.LoadFromStream(&TileText);
  Tiles.ResolveMaterials();
  TXCliffBlockSetLibrary Cliffs;
  TXTerrainSetLibrary Sets;
  Sets.SetTileBlockLibrary(&Tiles);
  Sets.SetCliffBlockSetLibrary(&Cliffs);
  TStringStream SetText = Stream();
  Sets.LoadFromStream(&SetText);
  for (Integer I = 0; I < Sets.Count(); ++I)
    FuzzCheck(Sets.Get(I)->GetTileBlock(Sets.Get(I)->CurrentIndex()) != nullptr, "every set gives a tile block");
  TXSeasonSetLibrary Seasons;
  Seasons.SetTerrainSetLibrary(&Sets);
  TStringStream SeasonText = Stream();
  Seasons.LoadFromStream(&SeasonText);
  // Only the upper bound is checked: 0 to 3 pass, 4 fails.
  for (Integer I = 0; I < Seasons.Count(); ++I)
    FuzzCheck(Seasons.Get(I)->CurrentSeason() < 4, "every season set shows one of the four seasons");
  TXTileSeasonLibrary TileSeasons;
  TStringStream TileSeasonText = Stream();
  TileSeasons.LoadFromStream(&TileSeasonText);
  TXTileCollisionTagCollection TileTags;
  TStringStream TileTagText = Stream();
  TileTags.LoadFromStream(&TileTagText);
  TXAngleCollisionTagCollection AngleTags;
  TStringStream AngleTagText = Stream();
  AngleTags.LoadFromStream(&AngleTagText);
  TStringStream Saved;
  AngleTags.SaveToStream(&Saved);
  TXAngleCollisionTagCollection AngleAgain;
  // Saving leaves the position after the last byte written; without the rewind the second
  // collection would find nothing to read.
  Saved.SetPosition(0);
  AngleAgain.LoadFromStream(&Saved);
  FuzzCheck(AngleAgain.Count() == AngleTags.Count(), "saved angle tags read back as many");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // The names chain through the libraries: Summer names the set Green, whose block entry names the
  // tile block grass. The loose keys at the end give the season and tag loaders something to find
  // in the same section.
  return {{"libraries.txt",
           "section.begin\n"
           "   b1 : struct.begin\n      TileBlockName = grass\n      TileType = ttUsual\n   struct.end\n"
           "   s1 : struct.begin\n      SetName = Green\n      DefaultIndex = 0\n"
           "      blocks : struct.begin\n         e0 : struct.begin\n            TileBlock = grass\n         struct.end\n"
           "      struct.end\n   struct.end\n"
           "   Name = Temperate\n   Default = Winter\n   seasons : struct.begin\n      Summer = Green\n   struct.end\n"
           "   TexName = grass\n   Winter = snow\n   TileBlock = grass\n   Tag = 3\n   StartAngle = 0\n   EndAngle = 30\n"
           "section.end\n"}};
}
