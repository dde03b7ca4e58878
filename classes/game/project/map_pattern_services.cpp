/*
 * Adapters that let terrain patterns and decals work on the map's live world grid and space
 * partition by forwarding each call to the object given at construction. They keep no copy of tags
 * or objects, so a stamped tag lands directly in the grid, and both adapted objects must outlive
 * their adapter.
 */
#include "game/project/map_pattern_services.h"

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/world.h"
#include "game/terrain/decals.h"

Integer TXMapPatternWorld::RowCount() const { return FWorld->RowCount(); }

Integer TXMapPatternWorld::ColumnCount() const { return FWorld->ColumnCount(); }

Integer TXMapPatternWorld::GetTag(Integer ARow, Integer AColumn) const { return FWorld->GetCellTag(ARow, AColumn); }

void TXMapPatternWorld::SetTag(Integer ARow, Integer AColumn, Integer ATag) { FWorld->SetCellTag(ARow, AColumn, ATag); }

TXMapPatternSpace::TXMapPatternSpace(TXSpacePartition* APartition) : TXPatternSpace(APartition), FPartition(APartition) {}

TXRenderShaderLODPoolCollection* TXMapPatternSpace::ShaderLODPools() { return &FPartition->RSLPoolCollection; }

TXRenderPoolEvent TXMapPatternSpace::DecalRender() { return FPartition->PoolCallback(ppcDecal); }

void TXMapPatternSpace::DecalPoolChanged(TXDecal* ADecal, TXRenderShaderLODList* AList)
{
  // A decal without a space child is skipped, so no list is recorded for it here.
  if (TXSpaceChild* C = FPartition->SpaceChildOf(ADecal))
    C->RSLODPool = AList;
}

void TXMapPatternSpace::CollectObjectsInRect(Single AX0, Single AZ0, Single AX1, Single AZ1,
                                             std::vector<TQVRBaseSceneObject*>& AList)
{
  FPartition->CollectObjectsInRect(&AList, AX0, AZ0, AX1, AZ1);
}

bool TXMapPatternSpace::GameObjectNames(TQVRBaseSceneObject* AObject, String& ARace, String& ABase) const
{
  const auto* G = dynamic_cast<const TXGameObject*>(AObject);
  // For an object that is not a game object, both output strings keep their old values.
  if (!G)
    return false;
  ARace = G->GetRaceName();
  ABase = G->GetBaseName();
  return true;
}
