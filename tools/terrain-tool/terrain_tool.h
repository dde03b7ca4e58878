// terrain_tool.h - what the parts of terrain-tool share. Paths on its command line are native paths.
#pragma once

#include "rtl/types.h"

// The standard names, below a data folder, of the terrain libraries the sample writes.
struct TTerrainToolLibraryNames
{
  String TileMaterials, TileBlocks, TerrainSets, SeasonSets, TileSeasons, TileTags, AngleTags;
};
const TTerrainToolLibraryNames& TerrainToolSampleNames();

// Writes the sample terrain content into the data folder ADataFolder (native path): tile atlases and
// their mask atlas, the libraries, and the terrain keys of the resource configuration. The same
// files, byte for byte, on every run.
void TerrainToolMakeSample(const String& ADataFolder);
