// terrain_tool.h - what the parts of terrain-tool share. Paths on its command line are native paths.
#pragma once

#include <vector>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "rtl/types.h"

class TXTerrain;

// The standard names, below a data folder, of the terrain libraries the sample writes.
struct TTerrainToolLibraryNames
{
  String TileMaterials, TileBlocks, TerrainSets, SeasonSets, TileSeasons, TileTags, AngleTags, Cover;
};
const TTerrainToolLibraryNames& TerrainToolSampleNames();

// Writes the sample terrain content into the data folder ADataFolder (native path): tile atlases and
// their mask atlas, the libraries, and the terrain keys of the resource configuration. The same
// files, byte for byte, on every run.
void TerrainToolMakeSample(const String& ADataFolder);

// The terrain libraries of a resource folder, read with the names its resource configuration gives.
struct TTerrainToolLibraries
{
  TXTileBlockLibrary Tiles;
  TXCliffBlockSetLibrary Cliffs;
  TXTerrainSetLibrary Sets;
  TXSeasonSetLibrary Seasons;
  TXTileSeasonLibrary TileSeasons;
  TXTileCollisionTagCollection TileTags;
  TXAngleCollisionTagCollection AngleTags;
  TXCoverManager Cover;
  // Raises Exception for a missing folder.
  void Load(const String& AResDir);
};

int TerrainToolUsage();
// Reads the terrain block that fills the file; Exception names the file.
void TerrainToolReadTerrain(const String& APath, TXTerrain& ATerrain);
// render, texture and region: one headless frame and its picture or one of its textures.
int TerrainToolRender(const std::vector<String>& AArgs);
int TerrainToolRay(const std::vector<String>& AArgs);
