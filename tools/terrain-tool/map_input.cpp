// map_input.cpp - terrain-tool's reading of map files: the map is loaded headless on the project of
// the current folder, as the engine loads it, and its terrain and decals are copied out.
#include <cstring>

#include "game/project/map.h"
#include "game/terrain/decals.h"
#include "game/terrain/terrain.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "terrain_tool.h"
#include "tools/tool_project/tool_project.h"

bool TerrainToolIsMapFile(const TMemoryStream& AStream)
{
  // A map file begins with its header string: a 32-bit length, then "QVRMap13...".
  static constexpr char Magic[] = "QVRMap13";
  constexpr size_t MagicSize = sizeof(Magic) - 1;
  if (AStream.Size() < Int64(4 + MagicSize))
    return false;
  return std::memcmp(AStream.Memory() + 4, Magic, MagicSize) == 0;
}

void TerrainToolReadMap(const String& APath, TXTerrain& ATerrain, TXDecalManager* ADecals)
{
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  const String Name = ToolEngineName(APath);
  if (!Project.LoadMapFromFile(Name))
    throw Exception(Format("%s: %s", APath, Project.LastMapError()));
  try {
    TMemoryStream Copy;
    Project.Terrain()->WriteToStream(&Copy);
    Copy.SetPosition(0);
    ATerrain.ReadFromStream(&Copy);
    if (ADecals) {
      TMemoryStream Decals;
      Project.Map()->DecalManager()->WriteToStream(&Decals);
      Decals.SetPosition(0);
      ADecals->ReadFromStream(&Decals);
    }
  } catch (const Exception& E) {
    throw Exception(Format("%s: %s", APath, E.Message()));
  }
}
