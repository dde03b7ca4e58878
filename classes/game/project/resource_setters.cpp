// resource_setters.cpp - the resource's editor setters: one library pointed at another file and
// loaded from it at once, the name kept only once its file was found.
#include "game/project/resource.h"

#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "game/generator/decal_sets.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/font_collection.h"
#include "game/materials/material_interface.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/brushes.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/decals.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"

namespace {

Integer ResourceGameObjectCount(const TXProject* AProject)
{
  const TXPlayers* Players = AProject ? AProject->Players() : nullptr;
  Integer Count = 0;
  for (Integer I = 0; Players && I < Players->GetPlayerCount(); ++I)
    if (const TXPlayer* P = Players->GetPlayer(I))
      Count += P->GetGameObjectCount();
  return Count;
}

}  // namespace

bool TXResource::SetKeyFileName(TXResourceKey AKey, const String& AName)
{
  if (AKey >= rkCount)
    return false;
  TXRenderTree* Tree = FProject ? FProject->RenderTree() : nullptr;
  TXMap* Map = FProject ? FProject->Map() : nullptr;
  const auto GiveSoundLibraries = [&] {
    if (Map)
      Map->AmbientSound()->SetSoundLibrary(AmbientSoundLibrary());
    if (Tree)
      Tree->SoundVolumes()->SetSoundLibrary(VolumesSoundLibrary());
  };
  switch (AKey) {
  case rkSoundLibraryAmbientName:
  case rkSoundLibraryVolumesName:
    FValues[AKey] = AName;
    GiveSoundLibraries();
    return true;
  case rkSelectionBrushFileName:
  case rkStretchBrushFileName:
  case rkArrowBrushFileName: {
    // The brushes read the name itself, not joined to DirPath.
    if (AName.empty() || !FileStreamExists(AName))
      return false;
    if (Tree) {
      if (AKey == rkSelectionBrushFileName)
        Tree->SelectionBrush()->LoadFromFile(AName);
      else if (AKey == rkStretchBrushFileName)
        Tree->StretchBrush()->LoadFromFile(AName);
      else
        Tree->ArrowBrush()->LoadFromFile(AName);
    }
    FValues[AKey] = AName;
    return true;
  }
  default:
    break;
  }
  // The name is taken only where DirPath followed by it names a file (a name relative to the
  // program folder, ".\data\...", does not, unless DirPath is empty or ".\").
  const String File = DirPath() + AName;
  if (AName.empty() || !FileStreamExists(File))
    return false;
  switch (AKey) {
  case rkRacesFileName:
    if (ResourceGameObjectCount(FProject) > 0)
      throw Exception("RacesFileName: the races cannot be replaced while the map holds game objects");
    FRaces->LoadFromFile(File);
    break;
  case rkEnvironmentFileName:
    if (Tree)
      Tree->Environment()->LoadFromFile(File);
    break;
  case rkDecalCollectionFileName:
    FDecals->LoadFromFile(File);
    if (FProject && FProject->Terrain())
      FDecals->SetHeightField(FProject->Terrain()->HeightField());
    if (TXDecalSetManager* Sets = FProject ? FProject->DecalSetManager() : nullptr) {
      Sets->DecalSetList()->BindDecals(FDecals.get());
      Sets->RiverDecalSetList()->BindDecals(FDecals.get());
    }
    break;
  case rkButtonCollectionFileName: FButtons->LoadFromFile(File); break;
  case rkButtonCollectionMaterialFileName: FButtons->MaterialLibraryInterface()->LoadFromFile(File); break;
  case rkTileBlockLibraryFileName: FTileBlocks->LoadFromFile(File); break;
  case rkCliffBlockSetLibraryFileName: FCliffs->LoadFromFile(File); break;
  case rkCliffBlockSetLibraryMaterialsFileName: FCliffs->LoadMaterialsFromFile(File); break;
  case rkTerrainSetLibraryFileName:
    FTerrainSets->SetCliffBlockSetLibrary(FCliffs.get());
    FTerrainSets->SetTileBlockLibrary(FTileBlocks.get());
    FTerrainSets->LoadFromFile(File);
    break;
  case rkSeasonSetLibraryFileName:
    FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
    FSeasonSets->LoadFromFile(File);
    if (Map)
      Map->SetSeasonSet(FSeasonSets->GetCurrent());
    break;
  case rkSoundLibraryCollectionFileName:
    FSoundLibraries->LoadFromFile(File);
    GiveSoundLibraries();
    break;
  case rkPFXCollectionFileName: FPFX->LoadFromFile(File); break;
  case rkCursorsCollectionFileName: FCursors->LoadFromFile(File); break;
  case rkFontsCollectionFileName: FFonts->LoadFromFile(File); break;
  default:
    // The material-only keys and the rest: the name alone.
    break;
  }
  FValues[AKey] = AName;
  return true;
}
