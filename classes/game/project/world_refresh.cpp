// world_refresh.cpp - the map's world cell collision tags rebuilt from the terrain.
#include "game/project/world_refresh.h"

#include "game/objects/world.h"
#include "game/objects/world_terrain.h"
#include "game/objects/world_viewer.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/terrain/terrain.h"

bool XRefreshWorldFromTerrain(TXProject& AProject)
{
  TXMap* Map = AProject.Map();
  TXTerrain* Terrain = AProject.Terrain();
  TXResource* R = AProject.Resource();
  if (!Map || !Terrain || !Terrain->TerrainData() || !R)
    return false;
  const TXTerrainDataWorldSource Source(Terrain->TerrainData(), R->TileBlockLibrary(), R->AngleCollisionTags(),
                                        R->TileCollisionTags());
  TXWorld* World = Map->World();
  World->UpdateTerrainData(&Source);
  if (TXWorldViewer* Viewer = AProject.RenderTree() ? AProject.RenderTree()->WorldViewer() : nullptr) {
    Viewer->SetWorld(World);
    Viewer->SetTerrain(Terrain->TerrainData());
    // The map's world resolution is its cells per map cell by area (4: two a side), as the
    // viewer's cell lookup takes it.
    Viewer->SetMap(AProject.MapWidth(), AProject.MapHeight(), Map->WorldResolution());
  }
  return true;
}
