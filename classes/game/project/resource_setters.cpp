// resource_setters.cpp - the resource's editor setters: one library pointed at another file and
// loaded from it at once, the name kept only once its file was found; or one library given as an
// object and copied. Both are published, for the editor's property lists and the scripts.
#include "game/project/resource.h"

#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "game/generator/decal_sets.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/light_patterns.h"
#include "game/environment/track_point_preset.h"
#include "game/gui/font_collection.h"
#include "game/gui/locale_table.h"
#include "game/gui/progress_bar.h"
#include "game/gui/wide_font_collection.h"
#include "game/gui/wide_table.h"
#include "game/terrain/tile_season.h"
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
#include "game/terrain/collision_tags.h"
#include "game/terrain/pattern.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/materials.h"
#include "rtl/exceptions.h"

namespace {

// Adds up the game objects of the map's players, passing over empty player slots. Slots holding 3
// objects, no player and 2 objects give 5. Without a project or a player list the loop ends at
// once and the answer is 0, which the races checks read as leave to replace the races.
Integer ResourceGameObjectCount(const TXProject* AProject)
{
  const TXPlayers* Players = AProject ? AProject->Players() : nullptr;
  Integer Count = 0;
  for (Integer I = 0; Players && I < Players->GetPlayerCount(); ++I)
    if (const TXPlayer* P = Players->GetPlayer(I))
      Count += P->GetGameObjectCount();
  return Count;
}

// Looks both sound libraries up again by their stored names and hands them on, so it has to run
// after a change of either name or of the collection's content. When no library has the name,
// nullptr is handed on. The map and the render tree are tested separately, so either may be
// absent.
void GiveSoundLibraries(const TXResource& AResource)
{
  if (TXMap* Map = AResource.Map())
    Map->AmbientSound()->SetSoundLibrary(AResource.AmbientSoundLibrary());
  if (TXRenderTree* Tree = AResource.RenderTree())
    Tree->SoundVolumes()->SetSoundLibrary(AResource.VolumesSoundLibrary());
}

// The decals stand on the terrain, and the decal sets name them.
void RelinkDecals(const TXResource& AResource)
{
  TXDecalCollection* Decals = AResource.DecalCollection();
  // Without a terrain the decals keep the height field they had; the decal sets below are still
  // bound.
  if (AResource.Terrain())
    Decals->SetHeightField(AResource.Terrain()->HeightField());
  // The collection is the same object as before, but its content has been replaced, so both lists
  // are bound to it again after each load or copy.
  if (TXDecalSetManager* Sets = AResource.DecalSetManager()) {
    Sets->DecalSetList()->BindDecals(Decals);
    Sets->RiverDecalSetList()->BindDecals(Decals);
  }
}

// Builds the published property list: first one string property per resource key, in the order of
// TXResourceKey, then one object property per library that has a setter. A key added to
// TERVANE_RESOURCE_KEYS is published here without further work, while a new library needs its own
// line below.
std::vector<TPropInfo> ResourceProperties()
{
  using C = TXResource;
  std::vector<TPropInfo> Result;
  for (Integer I = 0; I < rkCount; ++I) {
    const auto Key = TXResourceKey(I);
    // Key is captured by value because the loop variable is gone by the time the property is used.
    // The setter drops the answer of SetKeyFileName, so assigning a name whose file is missing
    // leaves the old value standing.
    Result.push_back(StringProperty<C>(
        ResourceKeyNames[Key], [Key](const C& R) { return R.Value(Key); },
        [Key](C& R, const String& AValue) {
          // These three keys name no library file, so they skip the file test. A new DirPath loads
          // nothing by itself; it only changes the prefix that later SetKeyFileName calls use.
          if (Key == rkName || Key == rkProfileName || Key == rkDirPath)
            R.SetValue(Key, AValue);
          else if (Key == rkCameraElasticFileName)
            R.SetCameraElasticFileName(AValue);
          else
            R.SetKeyFileName(Key, AValue);
        }));
  }
  const std::vector<TPropInfo> Libraries = {
      ObjectProperty<C>("CursorsCollection", &C::CursorsCollection, &C::SetCursorsCollection),
      ObjectProperty<C>("FontCollection", &C::FontCollection, &C::SetFontCollection),
      ObjectProperty<C>("WideFontCollection", &C::WideFontCollection, &C::SetWideFontCollection),
      ObjectProperty<C>("TileBlockLibrary", &C::TileBlockLibrary, &C::SetTileBlockLibrary),
      ObjectProperty<C>("TerrainSetLibrary", &C::TerrainSetLibrary, &C::SetTerrainSetLibrary),
      ObjectProperty<C>("SeasonSetLibrary", &C::SeasonSetLibrary, &C::SetSeasonSetLibrary),
      ObjectProperty<C>("DecalCollection", &C::DecalCollection, &C::SetDecalCollection),
      ObjectProperty<C>("ButtonCollection", &C::ButtonCollection, &C::SetButtonCollection),
      ObjectProperty<C>("GUITextureLibrary", &C::GUITextureLibrary, &C::SetGUITextureLibrary),
      ObjectProperty<C>("PFXMaterialLibrary", &C::PFXMaterialLibrary, &C::SetPFXMaterialLibrary),
      ObjectProperty<C>("SoundLibraryCollection", &C::SoundLibraryCollection, &C::SetSoundLibraryCollection),
      ObjectProperty<C>("PFXCollection", &C::PFXCollection, &C::SetPFXCollection),
      ObjectProperty<C>("PFXSourceLibrary", &C::PFXSourceLibrary, &C::SetPFXSourceLibrary),
      ObjectProperty<C>("MaterialLibraryInterfaceCollection", &C::MaterialLibraryInterfaceCollection,
                        &C::SetMaterialLibraryInterfaceCollection),
      ObjectProperty<C>("LODActorLibrary", &C::LODActorLibrary, &C::SetLODActorLibrary),
      ObjectProperty<C>("Races", &C::Races, &C::SetRaces),
      ObjectProperty<C>("TileCollisionTags", &C::TileCollisionTags, &C::SetTileCollisionTags),
      ObjectProperty<C>("AngleCollisionTags", &C::AngleCollisionTags, &C::SetAngleCollisionTags),
      ObjectProperty<C>("BrushMaterialLibrary", &C::BrushMaterialLibrary, &C::SetBrushMaterialLibrary),
      ObjectProperty<C>("PatternCollection", &C::PatternCollection, &C::SetPatternCollection),
      ObjectProperty<C>("ProgressBarCollection", &C::ProgressBarCollection, &C::SetProgressBarCollection),
      ObjectProperty<C>("TileSeasonLibrary", &C::TileSeasonLibrary, &C::SetTileSeasonLibrary),
      ObjectProperty<C>("TrackPointLibrary", &C::TrackPointLibrary, &C::SetTrackPointLibrary),
      ObjectProperty<C>("AnimationsLibrary", &C::AnimationsLibrary, &C::SetAnimationsLibrary),
      ObjectProperty<C>("LightPatterns", &C::LightPatterns, &C::SetLightPatterns),
      ObjectProperty<C>("LocaleTable", &C::LocaleTable, &C::SetLocaleTable),
      ObjectProperty<C>("WideTable", &C::WideTable, &C::SetWideTable),
      ObjectProperty<C>("LocaleTableList", &C::LocaleTableList, &C::SetLocaleTableList),
      ObjectProperty<C>("WideTableList", &C::WideTableList, &C::SetWideTableList)};
  Result.insert(Result.end(), Libraries.begin(), Libraries.end());
  return Result;
}

}  // namespace

// The metaclass is a function-local static, so the property list is built once, on the first call,
// and each later call returns the same object.
const TMetaClass& TXResource::StaticClass()
{
  // No factory: a resource belongs to its project, which creates it.
  static const TMetaClass M("TXResource", &TPersistent::StaticClass(), {}, ResourceProperties());
  return M;
}

// This setter and the ones that follow in this block only copy content. The resource's own object
// stays in place, so pointers to it held elsewhere remain valid and nothing is linked again here.
void TXResource::SetCursorsCollection(const TXCursorsCollection* AValue) { FCursors->Assign(AValue); }
void TXResource::SetFontCollection(const TXFontCollection* AValue) { FFonts->Assign(AValue); }
void TXResource::SetWideFontCollection(const TXWideFontCollection* AValue) { FWideFonts->Assign(AValue); }
void TXResource::SetButtonCollection(const TXButtonCollection* AValue) { FButtons->Assign(AValue); }
void TXResource::SetGUITextureLibrary(const TQVRTextureLibrary* AValue) { FGUITextures->Assign(AValue); }
void TXResource::SetPFXMaterialLibrary(const TXMaterialLibraryInterface* AValue) { FPFXMaterials->Assign(AValue); }
void TXResource::SetPFXCollection(const TXPFXCollection* AValue) { FPFX->Assign(AValue); }
void TXResource::SetPFXSourceLibrary(const TXPFXSourceLibrary* AValue) { FPFXSources->Assign(AValue); }
void TXResource::SetLODActorLibrary(const TXLODActorLibrary* AValue) { FLODActors->Assign(AValue); }
void TXResource::SetTileCollisionTags(const TXTileCollisionTagCollection* AValue) { FTileTags->Assign(AValue); }
void TXResource::SetAngleCollisionTags(const TXAngleCollisionTagCollection* AValue) { FAngleTags->Assign(AValue); }
void TXResource::SetBrushMaterialLibrary(const TXMaterialLibraryInterface* AValue) { FBrushMaterials->Assign(AValue); }
void TXResource::SetPatternCollection(const TXPatternCollection* AValue) { FPatterns->Assign(AValue); }

void TXResource::SetTileSeasonLibrary(const TXTileSeasonLibrary* AValue) { FTileSeasons->Assign(AValue); }
void TXResource::SetTrackPointLibrary(const TXTrackPointLibrary* AValue) { FTrackPoints->Assign(AValue); }
void TXResource::SetAnimationsLibrary(const TXAnimationsLibrary* AValue) { FAnimations->Assign(AValue); }
void TXResource::SetLightPatterns(const TXLightPatterns* AValue) { FLightPatterns->Assign(AValue); }
void TXResource::SetLocaleTable(const TXLocaleTable* AValue) { FLocaleTable->Assign(AValue); }
void TXResource::SetLocaleTableList(const TXLocaleTableList* AValue) { FLocaleTableList->Assign(AValue); }
void TXResource::SetWideTableList(const TXWideTableList* AValue) { FWideTableList->Assign(AValue); }

void TXResource::SetWideTable(const TXWideTable* AValue)
{
  FWideTable->Assign(AValue);
  // The range is read from the own table after the copy, not from AValue. A copy with lowest code
  // 32 and highest code 1103 sets the range 32 to 1103; if Assign raises, the fonts keep their old
  // range.
  FWideFonts->SetCharacterRange(FWideTable->LowestCode(), FWideTable->HighestCode());
}

void TXResource::SetProgressBarCollection(const TXProgressBarCollection* AValue)
{
  FProgressBars->Assign(AValue);
  // An index found in the old content may select another layout in the new one, hence the new
  // lookup by name. Without a map both indices stay as they were.
  if (Map()) {
    FProgressBarLoadIndex = FProgressBars->IndexOfName(FValues[rkProgressBarLoadName]);
    FProgressBarSaveIndex = FProgressBars->IndexOfName(FValues[rkProgressBarSaveName]);
  }
}

void TXResource::SetMaterialLibraryInterfaceCollection(const TXMaterialLibraryInterfaceCollection* AValue)
{
  FInterfaces->Assign(AValue);
}

// Giving the resource its own races object passes the check even while game objects exist. Any
// other value, nil included, is refused first in that case; with no game objects, nil reaches
// Assign and raises there.
void TXResource::SetRaces(const TXRaces* AValue)
{
  // Why: the map's game objects refer to their races' object types, which replacing would leave dangling.
  if (AValue != FRaces.get() && ResourceGameObjectCount(FProject) > 0)
    throw Exception("Races: the races cannot be replaced while the map holds game objects");
  FRaces->Assign(AValue);
}

void TXResource::SetDecalCollection(const TXDecalCollection* AValue)
{
  // Copied first, because the height field and the decal sets have to be linked to the new decals,
  // not to those being replaced.
  FDecals->Assign(AValue);
  RelinkDecals(*this);
}

void TXResource::SetSoundLibraryCollection(const TXSoundLibraryCollection* AValue)
{
  // The hand-over follows the copy so that the two names are looked up in the new content.
  FSoundLibraries->Assign(AValue);
  GiveSoundLibraries(*this);
}

void TXResource::GiveMapSeasonSet()
{
  // The local variable hides the method of the same name within its own initializer, so the call
  // has to be written with this->.
  if (TXMap* Map = this->Map())
    Map->SetSeasonSet(FSeasonSets->GetCurrent());
}

// Replaces the terrain sets without losing the season sets' references to them. The season sets
// are parked in a temporary bound to ASource, the own terrain sets are replaced, and the season
// sets are copied back bound to the own library. ASource must stay alive for the whole call, since
// the temporary refers to its sets until the end.
void TXResource::RelinkTerrainSets(const TXTerrainSetLibrary& ASource)
{
  // The season sets hold terrain sets that the copy frees: kept by name first, over ASource, whose
  // names the copy takes.
  TXSeasonSetLibrary Seasons;
  // The cast is there only because the setter takes a non-const pointer; ASource serves here as
  // the place where names are looked up.
  Seasons.SetTerrainSetLibrary(const_cast<TXTerrainSetLibrary*>(&ASource));
  Seasons.Assign(*FSeasonSets);
  // Both links are set before the copy, so that the incoming terrain sets find their blocks in the
  // resource's own libraries and not in those ASource is linked to.
  FTerrainSets->SetCliffBlockSetLibrary(FCliffs.get());
  FTerrainSets->SetTileBlockLibrary(FTileBlocks.get());
  FTerrainSets->Assign(ASource);
  // The link must point at the own library before the copy back, or the names would not be
  // resolved among the terrain sets just copied.
  FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
  FSeasonSets->Assign(Seasons);
  // Last, because the current season set can be another object once the season sets have been
  // filled again.
  GiveMapSeasonSet();
}

void TXResource::SetTerrainSetLibrary(const TXTerrainSetLibrary* AValue)
{
  // RelinkTerrainSets takes a reference, so nil is sent to Assign instead, which raises the same
  // error as in the other setters.
  if (!AValue)
    FTerrainSets->Assign(AValue);   // raises
  else
    RelinkTerrainSets(*AValue);
}

void TXResource::SetSeasonSetLibrary(const TXSeasonSetLibrary* AValue)
{
  // The link comes before the copy, so that the incoming season sets find their terrain sets in
  // the resource's own library.
  FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
  FSeasonSets->Assign(AValue);
  FCliffs->SetSeasonSetLibrary(FSeasonSets.get());
  GiveMapSeasonSet();
}

void TXResource::SetTileBlockLibrary(const TXTileBlockLibrary* AValue)
{
  // The own library given back to itself changes no blocks, so the terrain sets need no new links.
  if (!AValue || AValue == FTileBlocks.get()) {
    FTileBlocks->Assign(AValue);   // raises for nil
    return;
  }
  // The terrain sets hold blocks that the copy frees: kept by name first, over the given library,
  // whose names the copy takes.
  TXTerrainSetLibrary Sets;
  // A block travels by name through two steps. A terrain set using block "grass" first finds
  // "grass" in AValue through Sets; after the own library has taken its copy, RelinkTerrainSets
  // makes the own terrain set find "grass" there. Copying the blocks before Sets is filled would
  // leave the terrain sets holding freed blocks.
  Sets.SetTileBlockLibrary(const_cast<TXTileBlockLibrary*>(AValue));
  Sets.SetCliffBlockSetLibrary(FCliffs.get());
  Sets.Assign(*FTerrainSets);
  FTileBlocks->Assign(AValue);
  RelinkTerrainSets(Sets);
}

// Works in two stages: the first switch finishes the keys that do not use DirPath, the second
// loads the library of a key whose joined file exists. In the second stage the name is stored
// after the load, so a reader that throws leaves the old name in place.
bool TXResource::SetKeyFileName(TXResourceKey AKey, const String& AName)
{
  // FValues has rkCount entries, while the Byte behind the enum can hold larger values, for
  // instance from a cast integer.
  if (AKey >= rkCount)
    return false;
  // Either may be nullptr. The steps that need them are then skipped, but a name that passes its
  // file test is still stored.
  TXRenderTree* Tree = FProject ? FProject->RenderTree() : nullptr;
  TXMap* Map = FProject ? FProject->Map() : nullptr;
  switch (AKey) {
  case rkSoundLibraryAmbientName:
  case rkSoundLibraryVolumesName:
    // Stored before the hand-over, the reverse of the other keys, because GiveSoundLibraries finds
    // the libraries through the stored names.
    FValues[AKey] = AName;
    GiveSoundLibraries(*this);
    return true;
  case rkSelectionBrushFileName:
  case rkStretchBrushFileName:
  case rkArrowBrushFileName: {
    // The brushes read the name itself, not joined to DirPath.
    if (AName.empty() || !FileStreamExists(AName))
      return false;
    // Without a render tree there is no brush to load; the name is kept all the same and the
    // answer is true.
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
  // An empty name is refused outright, as File would then be DirPath alone. To clear a key, use
  // SetValue.
  if (AName.empty() || !FileStreamExists(File))
    return false;
  switch (AKey) {
  case rkRacesFileName:
    // Why: the map's game objects refer to their races' object types, which replacing would leave dangling.
    if (ResourceGameObjectCount(FProject) > 0)
      throw Exception("RacesFileName: the races cannot be replaced while the map holds game objects");
    FRaces->LoadFromFile(File);
    break;
  case rkEnvironmentFileName:
    // The environment is reached through the render tree and is not one of the resource's own
    // libraries.
    if (Tree)
      Tree->Environment()->LoadFromFile(File);
    break;
  case rkDecalCollectionFileName:
    FDecals->LoadFromFile(File);
    RelinkDecals(*this);
    break;
  case rkButtonCollectionFileName: FButtons->LoadFromFile(File); break;
  // This loads into the material library that belongs to the button collection, leaving the button
  // file's key as it is.
  case rkButtonCollectionMaterialFileName: FButtons->MaterialLibraryInterface()->LoadFromFile(File); break;
  case rkTileBlockLibraryFileName: FTileBlocks->LoadFromFile(File); break;
  case rkCliffBlockSetLibraryFileName: FCliffs->LoadFromFile(File); break;
  case rkCliffBlockSetLibraryMaterialsFileName: FCliffs->LoadMaterialsFromFile(File); break;
  case rkTerrainSetLibraryFileName: {
    // Read apart first, so that the season sets find their terrain sets again by name.
    TXTerrainSetLibrary Loaded;
    // The temporary gets its links before it reads, so that its sets can find their blocks. If the
    // reader throws, the own terrain sets have not been touched yet.
    Loaded.SetCliffBlockSetLibrary(FCliffs.get());
    Loaded.SetTileBlockLibrary(FTileBlocks.get());
    Loaded.LoadFromFile(File);
    RelinkTerrainSets(Loaded);
    break;
  }
  case rkSeasonSetLibraryFileName:
    // Linked before the load, since the season sets look their terrain sets up by name.
    FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
    FSeasonSets->LoadFromFile(File);
    // The load may replace the set the map was using, so the map is given the current one again.
    if (Map)
      Map->SetSeasonSet(FSeasonSets->GetCurrent());
    break;
  case rkSoundLibraryCollectionFileName:
    FSoundLibraries->LoadFromFile(File);
    GiveSoundLibraries(*this);
    break;
  case rkPFXCollectionFileName: FPFX->LoadFromFile(File); break;
  case rkCursorsCollectionFileName: FCursors->LoadFromFile(File); break;
  case rkFontsCollectionFileName: FFonts->LoadFromFile(File); break;
  default:
    // The material-only keys and the rest: the name alone.
    break;
  }
  // The name is stored without the prefix: with DirPath "data\" and AName "races.txt", the file
  // opened is "data\races.txt" and the key holds "races.txt". No separator is added when joining,
  // so DirPath has to end with one.
  FValues[AKey] = AName;
  return true;
}
