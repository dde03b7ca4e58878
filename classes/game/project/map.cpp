#include "game/project/map.h"

#include "game/environment/ambient_threads.h"
#include "game/gui/mini_map.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/height_field.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"

TXMap::TXMap(TXProject* AProject)
  : FProject(AProject), FWaterManager(std::make_unique<TXWaterManager>()),
    FCoverManager(std::make_unique<TXCoverManager>()), FPHDRCollection(std::make_unique<TXPHDRCollection>()),
    FAmbientSound(std::make_unique<TXAmbientThreadCollection>())
{
  FWaterManager->SetMap(this);
}

TXMap::~TXMap() = default;

void TXMap::SetSeasonSet(TXSeasonSet* ASet)
{
  FSeasonSet = ASet;
  if (!ASet)
    return;
  if (ASet->OwnerLibrary)
    ASet->OwnerLibrary->SetShownSet(ASet);
  TXTerrain* Terrain = FProject->Terrain();
  if (TXTerrainSet* Set = ASet->GetCurrentTerrainSet())
    Terrain->SetTerrainSet(Set);
  Terrain->HeightField()->SetSeason(ASet->CurrentSeason());
}

Integer TXMap::Width() const
{
  const TXTerrain* Terrain = FProject->Terrain();
  return Terrain ? Terrain->Width() : 0;
}

Integer TXMap::Height() const
{
  const TXTerrain* Terrain = FProject->Terrain();
  return Terrain ? Terrain->Height() : 0;
}

void TXMap::Clear()
{
  FAmbientSound->Clear();
  FProject->RenderTree()->ClearMap();
}

void TXMap::NewMap(Integer AWidth, Integer AHeight, Byte ATile)
{
  TXTerrain* Terrain = FProject->Terrain();
  Terrain->SetSize(AWidth, AHeight);
  Terrain->FillTiles(ATile);
  TXRenderTree* Tree = FProject->RenderTree();
  Tree->PatternMask()->SetSize(AHeight, AWidth);
  Tree->MiniMap()->SetMapSize(AWidth, AHeight);
}
