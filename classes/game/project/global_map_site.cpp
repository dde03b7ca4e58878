// global_map_site.cpp - the project's parts as the global map generator reaches them.
#include "game/project/global_map_site.h"

#include "game/generator/decal_sets.h"
#include "game/objects/track_node_set.h"
#include "game/objects/world.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/water_fields.h"
#include "game/render/render.h"
#include "game/render/water_types.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"

namespace {

// Gives the global map generator access to the terrain, libraries, decals, water and world of one
// project through the TXGlobalMapSite interface. Its only state is the project pointer, and each
// method walks from there to the part it needs. Most links are tested on the way: a query whose
// part is missing answers nullptr or false, and a step with nothing to act on is skipped. The
// generator therefore has to test what it gets. ProjectGlobalMapSite, at the end, is the only way
// to make one, as the class is local to this file.
class TProjectGlobalMapSite : public TXGlobalMapSite
{
public:
  explicit TProjectGlobalMapSite(TXProject* AProject) : FProject(AProject) {}

  // The render tree is tested first, so without one the answer is nullptr and the project's
  // Terrain() is not asked. PrepareMap goes through this method for the same reason.
  TXTerrain* Terrain() override { return FProject->RenderTree() ? FProject->Terrain() : nullptr; }
  TXSeasonSet* SeasonSet() override { return FProject->Map() ? FProject->Map()->SeasonSet() : nullptr; }
  TXTileBlockLibrary* TileBlockLibrary() override { return Resource() ? Resource()->TileBlockLibrary() : nullptr; }
  TXPattern* FindPattern(const String& AName) override
  {
    return Resource() && Resource()->PatternCollection() ? Resource()->PatternCollection()->FindByName(AName) : nullptr;
  }
  TXDecal* FindDecal(const String& AName) override
  {
    return Resource() && Resource()->DecalCollection() ? Resource()->DecalCollection()->FindDecalByName(AName) : nullptr;
  }
  TXPlayers* Players() override { return FProject->Players(); }
  void LoadPatterns() override
  {
    if (Resource() && Resource()->PatternCollection())
      Resource()->PatternCollection()->LoadPatterns(true, true);
  }
  // Empties what an earlier map left behind, without changing the map's size. AClearDecals spares
  // only the decals: picked objects, pattern mask and world tags are cleared and the terrain
  // borders switched off in either case.
  void PrepareMap(bool AClearDecals) override
  {
    if (FProject->EditManager() && FProject->EditManager()->PickedObjects())
      FProject->EditManager()->PickedObjects()->Clear();
    if (TXTerrain* T = Terrain(); T && T->Borders())
      T->Borders()->SetEnabled(false);
    TXMap* Map = FProject->Map();
    if (AClearDecals && Map && Map->DecalManager())
      Map->DecalManager()->Clear();
    if (FProject->RenderTree() && FProject->RenderTree()->PatternMask())
      FProject->RenderTree()->PatternMask()->Clear();
    if (Map && Map->World())
      Map->World()->ClearTags();
  }
  void NewMap(Integer AWidth, Integer AHeight) override { FProject->NewMap(AWidth, AHeight, 0); }
  void FreeWaterFields() override
  {
    if (FProject->Map() && FProject->Map()->WaterFields())
      FProject->Map()->WaterFields()->Clear();
  }
  void ReloadDecalSets() override
  {
    // Both lists are loaded or neither: without a resource there are no file names to look up, and
    // the lists keep what they hold.
    TXDecalSetManager* Sets = FProject->DecalSetManager();
    if (!Sets || !Resource())
      return;
    // Why the names as they stand: the configuration keeps them as its file wrote them.
    Sets->DecalSetList()->LoadFromFile(Resource()->LibraryFileName(Resource()->Value(rkDecalSetListFileName)));
    Sets->RiverDecalSetList()->LoadFromFile(Resource()->LibraryFileName(Resource()->Value(rkRiverDecalManagerFileName)));
  }
  TXTrackNodeList* TownTrackNodes() override
  {
    const TXMap* Map = FProject->Map();
    return Map && Map->World() && Map->World()->TrackNodeSet() ? Map->World()->TrackNodeSet()->GetActiveList() : nullptr;
  }

  TXDecalSetManager* DecalSetManager() override { return FProject->DecalSetManager(); }
  TXDecalManager* DecalManager() override { return FProject->Map() ? FProject->Map()->DecalManager() : nullptr; }
  // On false neither ALevel nor AAmplitude is written, so the caller must not read them.
  bool AddWaterField(Single AX1, Single AZ1, Single AX2, Single AZ2, Single AOffset, Single& ALevel, Single& AAmplitude) override
  {
    TXWaterFields* Fields = FProject->Map() ? FProject->Map()->WaterFields() : nullptr;
    TXWaterField* Field = Fields ? Fields->Add() : nullptr;
    if (!Field)
      return false;
    // The rectangle and offset go in before Level is asked, because the level includes OffsetY.
    Field->SetRect(AX1, AZ1, AX2, AZ2);
    Field->OffsetY = AOffset;
    ALevel = Level(*Field);
    const TXWaterManager* Water = Fields->WaterManager();
    // The amplitude belongs to the water type now selected, not to the field; with no type
    // selected it is 0.
    const TXWaterItem* Item = Water ? Water->GetCurrentWater() : nullptr;
    AAmplitude = Item ? Item->WaveAmp : 0;
    return true;
  }
  // ALevel is written only when a first field exists; otherwise the caller's value stays and the
  // result is false.
  bool FirstWaterLevel(Single& ALevel) override
  {
    const TXWaterFields* Fields = FProject->Map() ? FProject->Map()->WaterFields() : nullptr;
    const TXWaterField* Field = Fields ? Fields->GetItem(0) : nullptr;
    if (Field)
      ALevel = Level(*Field);
    return Field != nullptr;
  }
  void SetWorldCellTag(Integer ARow, Integer AColumn, Integer ATag) override
  {
    if (FProject->Map() && FProject->Map()->World())
      FProject->Map()->World()->SetCellTag(ARow, AColumn, ATag);
  }

private:
  // The surface height is the sum of three parts: a water offset of 0.5, a Y of 2 and an OffsetY
  // of -0.25 give 2.25.
  static Single Level(const TXWaterField& AField) { return AField.WaterOffset() + AField.Y() + AField.OffsetY; }
  TXResource* Resource() const { return FProject->Resource(); }
  TXProject* FProject;   // not owned
};

} // namespace

std::unique_ptr<TXGlobalMapSite> ProjectGlobalMapSite(TXProject* AProject)
{
  return std::make_unique<TProjectGlobalMapSite>(AProject);
}
