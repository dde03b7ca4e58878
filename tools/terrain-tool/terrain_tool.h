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

class TMemoryStream;
class TXDecalManager;
class TXTerrain;

// The standard names, below a data folder, of the terrain libraries the sample writes.
struct TTerrainToolLibraryNames
{
  String TileMaterials, TileBlocks, TerrainSets, SeasonSets, TileSeasons, TileTags, AngleTags, Cover, Decals, Patterns,
      CliffMaterials, CliffBlocks;
};
const TTerrainToolLibraryNames& TerrainToolSampleNames();

// Writes the sample terrain content into the data folder ADataFolder (native path): tile atlases and
// their mask atlas, the libraries, and the terrain keys of the resource configuration. The same
// files, byte for byte, on every run.
void TerrainToolMakeSample(const String& ADataFolder);
// The cliff part of the sample: a model per cliff code, the cliff block sets (one per terrain-set
// entry, named after the entry's tile block of the first terrain set) and their materials.
void TerrainToolMakeCliffSample(const String& ADataFolder);
// The sample's ground cover: tuft models and atlas, the cover material library and cover files.
void TerrainToolMakeCoverSample(const String& ADataFolder);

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
// render, texture and region: one headless frame and its picture or one of its textures.
int TerrainToolRender(const std::vector<String>& AArgs);
int TerrainToolRay(const std::vector<String>& AArgs);
// Reads the terrain block of a file, and the decal section after it when ADecals is given (a file
// without one has no decals); raises Exception naming the file. With AMaps a map file serves as
// well: its terrain and decals (TerrainToolReadMap); without, a map file is refused.
void TerrainToolReadTerrain(const String& APath, TXTerrain& ATerrain, TXDecalManager* ADecals = nullptr,
                            bool AMaps = true);
// Whether the bytes begin with a map file's header.
bool TerrainToolIsMapFile(const TMemoryStream& AStream);
// Loads the map file headless on the project of the current folder and copies its terrain, and its
// decals when ADecals is given; raises Exception naming the file.
void TerrainToolReadMap(const String& APath, TXTerrain& ATerrain, TXDecalManager* ADecals);
// Writes the terrain block, and the decal section after it when ADecals holds decals.
void TerrainToolWriteTerrain(const String& APath, TXTerrain& ATerrain, const TXDecalManager* ADecals = nullptr);

// The pattern commands; AFolder is the native pattern folder holding pattern.cfg and the grid files.
// Corners and points in scene x and z; ADegrees turns the stamp.
void TerrainToolCapture(TXTerrain& ATerrain, const String& AFolder, const String& AName, Single AX1, Single AZ1, Single AX2,
                        Single AZ2);
void TerrainToolListPatterns(const String& AFolder);
// Prints the world tags the stamp changed and the objects it would make; decals go to ADecals.
void TerrainToolStamp(TXTerrain& ATerrain, TXDecalManager* ADecals, const String& AFolder, const String& AName, Single AX,
                      Single AZ, Single ADegrees);
void TerrainToolPlaceDecal(TXDecalManager& ADecals, const String& ALibrary, const String& AName, Single AX, Single AZ);
// The sample patterns (pattern/) and decal library with its textures (decals/) below ADataFolder.
void TerrainToolMakePatternSample(const String& ADataFolder);
