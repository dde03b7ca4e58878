/*
 * Reads a project's resource configuration, a keyed list of file names, and loads the libraries
 * those names point to. A load first copies the keys into FValues, then, if there is a project,
 * opens the files in an order that puts libraries before others built on them; an attempted file
 * is noted in FLoadReport as loaded, missing or unreadable. The values can be saved as a keyed
 * file or as a block of unnamed strings in a map file, and reading that block back takes only
 * three strings from it. Clearing empties the same library objects, with users let go before what
 * they refer to.
 */
#include "game/project/resource.h"

#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "game/environment/libraries.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_manager.h"
#include "game/environment/sound_volumes.h"
#include "game/environment/sky_dome.h"
#include "game/generator/decal_sets.h"
#include "game/generator/generators.h"
#include "game/generator/wall_constructor.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/font_collection.h"
#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/gui/wide_font_collection.h"
#include "game/gui/wide_table.h"
#include "game/materials/material_interface.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/stretch_brush.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/project/user_profile.h"
#include "game/render/perf_view.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_types.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/tree_file.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"

#define TERVANE_RESOURCE_KEY_NAME(K) #K,
// The array is indexed by TXResourceKey, so the order of the list has to agree with the enum. The
// text of each entry is also the key name looked up in and written to the resource file, so
// renaming an entry makes existing files lose that key.
const char* const ResourceKeyNames[rkCount] = {TERVANE_RESOURCE_KEYS(TERVANE_RESOURCE_KEY_NAME)};
#undef TERVANE_RESOURCE_KEY_NAME

namespace {

// Keys read with a fixed default, which also applies when the key is there but blank.
struct TResourceDefault
{
  TXResourceKey Key;
  const char* Value;
};
constexpr TResourceDefault ResourceDefaults[] = {
  {rkGenTerrainGlobalParamsFileName, ".\\data\\generator\\globalparams.cfg"},
  {rkGenTerrainLocalParamsFileName, ".\\data\\generator\\localparams.cfg"},
  {rkMapCoverCollectionFileName, ".\\data\\generator\\mapcover.cfg"},
  {rkPatternCollectionFileName, ".\\data\\pattern\\pattern.cfg"},
  {rkPatternRootDir, ".\\data\\pattern\\"},
  {rkPatternRootExt, ".pattern"},
  {rkTileSeasonLibraryFileName, ".\\data\\tileseason\\tileseason.cfg"},
};

// The strings of the map file's resource block after Name, DirPath and FileName, in their order.
constexpr TXResourceKey ResourceBlockKeys[] = {
  rkRacesFileName, rkTileBlockLibraryFileName, rkCliffBlockSetLibraryFileName, rkCliffBlockSetLibraryMaterialsFileName,
  rkWaterLibraryFileName, rkTerrainSetLibraryFileName, rkSeasonSetLibraryFileName, rkEnvironmentFileName,
  rkDecalCollectionFileName, rkDecalCollectionMaterialFileName, rkButtonCollectionFileName,
  rkButtonCollectionMaterialFileName, rkSoundLibraryCollectionFileName, rkSoundLibraryAmbientName,
  rkSoundLibraryVolumesName, rkPFXCollectionFileName, rkMaterialLibraryInterfaceCollectionFileName,
  rkLODActorLibraryFileName, rkMiniMapFileName, rkBaseControlFileName, rkGenMapZonesFileName,
  rkGenClimaticZonesFileName, rkGenMapObjectsSettingsFileName, rkGenConfigFileName, rkTileGroupsFileName,
  rkTileSubgroupsFileName, rkObjectGroupsFileName, rkZoneTilesFileName, rkCastleTypesFileName,
  rkCastleVariationsFileName, rkCursorsCollectionFileName, rkFontsCollectionFileName, rkProgressBarCollectionFileName,
  rkTileCollisionTagCollectionFileName, rkAngleCollisionTagCollectionFileName, rkSelectionBrushFileName,
  rkArrowBrushFileName, rkStretchBrushFileName, rkCameraElasticFileName, rkProgressBarLoadName,
  rkProgressBarSaveName, rkBrushMaterialLibraryFileName, rkUserStateMachineFileName, rkLocaleTableFileName,
  rkAnimationsLibraryFileName, rkPFXSourceLibraryFileName, rkTileBlocksLibMatFileName, rkCoverManagerFileName,
  rkBloomCollectionFileName, rkGUITextureLibraryFileName, rkPFXMaterialLibraryFileName, rkLightShaderFileName,
  rkHDRCollectionFileName, rkWideFontCollectionFileName, rkWideTableFileName, rkTrackPointLibraryFileName,
};
// Pins the layout of the map block. Its strings carry no key names, and ReadFromStream skips
// exactly this many, so adding or removing a key here would shift everything behind it in maps
// already saved. Together with the three names in front, 59 strings come before the group count.
static_assert(std::size(ResourceBlockKeys) == 56);

// The groups after the block's group count, each read only when the count reaches it.
constexpr TXResourceKey ResourceBlockGroup1[] = {rkLODActorAnimationGroupsRuleFileName};
constexpr TXResourceKey ResourceBlockGroup2[] = {rkSoundManagerFileName};
// Seven strings that belong together: a block whose group count is 3 or more must hold them all,
// since the count cannot tell a group that is only partly there.
constexpr TXResourceKey ResourceBlockGroup3[] = {
  rkGenTerrainGlobalParamsFileName, rkGenTerrainLocalParamsFileName, rkMapCoverCollectionFileName,
  rkPatternCollectionFileName, rkTileSeasonLibraryFileName, rkLightPatternsLibraryFileName, rkGlobalMapSettingsFileName};
constexpr TXResourceKey ResourceBlockGroup4[] = {rkDecalSetListFileName, rkRiverDecalManagerFileName};
constexpr TXResourceKey ResourceBlockGroup5[] = {rkLocaleTableListFileName, rkWideTableListFileName};
constexpr TXResourceKey ResourceBlockGroup6[] = {rkPHDRMaterialLibraryFileName};
constexpr TXResourceKey ResourceBlockGroup7[] = {rkPHDRShaderLibFileName};
// The position in this array is the group number the stored count refers to. A count of 3 means
// groups 1 to 3 follow, which is 1 + 1 + 7 = 9 strings; all seven groups make 15. New keys need a
// new group at the end, because lengthening an existing one would misread maps already saved.
constexpr std::span<const TXResourceKey> ResourceBlockGroups[] = {
  ResourceBlockGroup1, ResourceBlockGroup2, ResourceBlockGroup3, ResourceBlockGroup4,
  ResourceBlockGroup5, ResourceBlockGroup6, ResourceBlockGroup7};

// The two tags let the reader find the block in the stream and get past its end, even when it
// holds more groups than are known here.
constexpr const char* cResourceBlockBegin = "ResourceBegin";
constexpr const char* cResourceBlockEnd = "ResourceEnd";

// A name written from the program folder or absolute: not joined to DirPath.
bool ResourceNameAnchored(const String& AName)
{
  // Both slash styles are accepted. A name such as ".\\data\\pattern\\pattern.cfg" is anchored,
  // while "terrain.cfg" or "sets\\terrain.cfg" is not and gets DirPath in front.
  return AName.starts_with(".\\") || AName.starts_with("..\\") || AName.starts_with("./") ||
         AName.starts_with("../") || IsAbsoluteName(AName);
}

// The map's ambient threads and sound spheres play from the libraries the configuration names
// (nullptr: none, before the libraries go).
void GiveMapSoundLibraries(TXProject* AProject, TXSoundLibrary* AAmbient, TXSoundLibrary* AVolumes)
{
  if (TXMap* Map = AProject->Map())
    Map->AmbientSound()->SetSoundLibrary(AAmbient);
  if (TXRenderTree* Tree = AProject->RenderTree())
    Tree->SoundVolumes()->SetSoundLibrary(AVolumes);
}

} // namespace

// The libraries are created once here, and loading or clearing refills the same objects. That is
// why the raw pointers they are given to each other below stay valid from one load to the next.
TXResource::TXResource(TXProject* AProject)
  : FProject(AProject), FCursors(std::make_unique<TXCursorsCollection>()),
    FFonts(std::make_unique<TXFontCollection>()), FWideFonts(std::make_unique<TXWideFontCollection>()),
    FProgressBars(std::make_unique<TXProgressBarCollection>()), FTileBlocks(std::make_unique<TXTileBlockLibrary>()),
    FCliffs(std::make_unique<TXCliffBlockSetLibrary>()), FTerrainSets(std::make_unique<TXTerrainSetLibrary>()),
    FSeasonSets(std::make_unique<TXSeasonSetLibrary>()), FDecals(std::make_unique<TXDecalCollection>()),
    FButtons(std::make_unique<TXButtonCollection>()), FGUITextures(std::make_unique<TQVRTextureLibrary>()),
    FPFXMaterials(std::make_unique<TXMaterialLibraryInterface>()),
    FSoundLibraries(std::make_unique<TXSoundLibraryCollection>()), FPFX(std::make_unique<TXPFXCollection>()),
    FPFXSources(std::make_unique<TXPFXSourceLibrary>()),
    FInterfaces(std::make_unique<TXMaterialLibraryInterfaceCollection>()),
    FLODActors(std::make_unique<TXLODActorLibrary>()), FRaces(std::make_unique<TXRaces>()),
    FTileTags(std::make_unique<TXTileCollisionTagCollection>()),
    FAngleTags(std::make_unique<TXAngleCollisionTagCollection>()),
    FBrushMaterials(std::make_unique<TXMaterialLibraryInterface>()),
    FTrackPoints(std::make_unique<TXTrackPointLibrary>()), FAnimations(std::make_unique<TXAnimationsLibrary>()),
    FPatterns(std::make_unique<TXPatternCollection>()), FTileSeasons(std::make_unique<TXTileSeasonLibrary>()),
    FLightPatterns(std::make_unique<TXLightPatterns>(AProject)), FLocaleTable(std::make_unique<TXLocaleTable>()),
    FWideTable(std::make_unique<TXWideTable>()), FLocaleTableList(std::make_unique<TXLocaleTableList>()),
    FWideTableList(std::make_unique<TXWideTableList>())
{
  // These links form a ring: terrain sets refer to cliffs, season sets to terrain sets, and cliffs
  // to season sets. No order of construction could satisfy that, so the links are made after all
  // the objects exist.
  FTerrainSets->SetTileBlockLibrary(FTileBlocks.get());
  FTerrainSets->SetCliffBlockSetLibrary(FCliffs.get());
  FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
  FCliffs->SetSeasonSetLibrary(FSeasonSets.get());
  FPFX->SetMaterialInterface(FPFXMaterials.get());
  FLODActors->SetMaterialLibraryInterfaceCollection(FInterfaces.get());
  FPFXSources->SetCollection(FPFX.get());
  FAnimations->SetTrackPointLibrary(FTrackPoints.get());
  FPatterns->SetTileSeasonLibrary(FTileSeasons.get());
  FRaces->SetLODActorLibrary(FLODActors.get());
}

// Deleting through unique_ptr needs the complete library types, which the includes above provide.
TXResource::~TXResource() = default;

// This and the accessors below ask the project anew at each call and give nullptr without one, so
// a resource object may exist with no project.
TXMap* TXResource::Map() const { return FProject ? FProject->Map() : nullptr; }
TXRenderTree* TXResource::RenderTree() const { return FProject ? FProject->RenderTree() : nullptr; }
TXTerrain* TXResource::Terrain() const { return FProject ? FProject->Terrain() : nullptr; }
TXDecalManager* TXResource::DecalManager() const { return FProject ? FProject->DecalManager() : nullptr; }
TXEnvironment* TXResource::Environment() const { return FProject ? FProject->Environment() : nullptr; }
TQVRScene* TXResource::Scene() const { return FProject ? FProject->Scene() : nullptr; }
TXCursorLayer* TXResource::CursorLayer() const { return FProject ? FProject->CursorLayer() : nullptr; }
TXDecalSetManager* TXResource::DecalSetManager() const { return FProject ? FProject->DecalSetManager() : nullptr; }

TXSoundLibrary* TXResource::AmbientSoundLibrary() const
{
  // Found by name at each call, so the result depends on both the stored name and the loaded
  // collection. LoadLibraries therefore asks only after it has read the sound library collection.
  return FSoundLibraries->FindLibraryByName(FValues[rkSoundLibraryAmbientName]);
}

TXSoundLibrary* TXResource::VolumesSoundLibrary() const
{
  return FSoundLibraries->FindLibraryByName(FValues[rkSoundLibraryVolumesName]);
}

String TXResource::LibraryFileName(const String& AName) const
{
  // A blank name must stay blank. Joined, it would become the bare folder name, and LoadLibrary
  // would no longer recognise it as a key without a file.
  if (AName.empty())
    return String();
  // The two parts are joined without a separator, so DirPath has to end in one: "data\\" and
  // "races.cfg" give "data\\races.cfg".
  return ResourceNameAnchored(AName) ? AName : DirPath() + AName;
}

// ---- the resource file ----

bool TXResource::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!LoadFromStream(Stream.get()))
    return false;
  // Set only after a successful read, so a file that cannot be parsed leaves the earlier source
  // name in place.
  FSourceFileName = AFileName;
  return true;
}

// Uses only the first section of the document. The checks come before any member changes, so a
// false result leaves the earlier values standing. True means the keys were read; whether the
// library files behind them loaded is found in FLoadReport.
bool TXResource::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream) || !Document.Section(0))
    return false;
  LoadFromSection(Document.Section(0));
  return true;
}

// Loads ACopy after filling in the keys it lacks from AOriginal. The copy must exist and parse,
// while the original is optional. The merge happens in memory only and neither file is written.
bool TXResource::LoadCopyFromFile(const String& ACopy, const String& AOriginal)
{
  // Cleared ahead of the first return, so that after a failed call the list does not still show
  // the keys of an earlier one.
  FKeysFromOriginal.clear();
  if (ACopy.empty() || !FileStreamExists(ACopy))
    return false;
  TQVRParserEx Copy;
  TQVRParserStruct* Section = nullptr;
  {
    // The inner block closes this stream before the original is opened. Section points into Copy,
    // which lives to the end of the method, and not into the stream.
    std::unique_ptr<TStream> Stream = CreateFileStream(ACopy, fmOpenRead | fmShareDenyWrite);
    if (!Stream || !Copy.LoadFromStream(Stream.get()) || !(Section = Copy.Section(0)))
      return false;
  }
  TQVRParserEx Original;
  // Stays null when the original is absent or cannot be parsed. The loop below then does nothing
  // and the copy is loaded as it is.
  const TQVRParserStruct* Own = nullptr;
  if (!AOriginal.empty() && FileStreamExists(AOriginal))
    if (std::unique_ptr<TStream> Stream = CreateFileStream(AOriginal, fmOpenRead | fmShareDenyWrite);
        Stream && Original.LoadFromStream(Stream.get()))
      Own = Original.Section(0);
  for (Integer I = 0; Own && I < Own->Count(); ++I) {
    const TQVRParserStruct* Key = Own->Items(I);
    // Presence decides, not content: a key that stands in the copy with a blank value is still the
    // copy's own. If the copy has A and B and the original has A and C, only C is taken over.
    if (Key->Name().empty() || Section->FindKey(Key->Name()))
      continue;
    Section->CopyFrom(Key, false);
    FKeysFromOriginal.push_back(Key->Name());
  }
  if (!FKeysFromOriginal.empty()) {
    String Names;
    for (const String& N : FKeysFromOriginal)
      Names += (Names.empty() ? "" : ", ") + N;
    // Missing keys are logged but do not fail the load, and FKeysFromOriginal keeps their names
    // for the caller.
    DebugErrorLog(ACopy + ": " + IntToStr(Integer(FKeysFromOriginal.size())) + " keys missing, taken from " +
                  AOriginal + ": " + Names);
  }
  LoadFromSection(Section);
  // The copy counts as the source even when some of its values came from the original.
  FSourceFileName = ACopy;
  return true;
}

void TXResource::SetCameraElasticFileName(const String& AValue)
{
  // Stored before the camera is looked for, so the name is kept and can be saved when there is no
  // camera yet. As in ApplyNames, the name is used as written, without DirPath; unlike there, the
  // outcome is not put in FLoadReport.
  FValues[rkCameraElasticFileName] = AValue;
  if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr)
    Camera->LoadPropertiesFromFile(AValue);
}

void TXResource::LoadFromSection(const TQVRParserStruct* ASection)
{
  // The report covers one load only. The names are read before anything else because the two later
  // steps build their file names from them. Without a project only the names are taken and the
  // report stays empty.
  FLoadReport.clear();
  ReadNames(ASection);
  if (!FProject)
    return;
  ApplyNames(ASection);
  LoadLibraries();
}

void TXResource::ReadNames(const TQVRParserStruct* ASection)
{
  // The loop runs over a range of enum values, so the order of the enum decides which keys are
  // read here. The fallback is the value already stored: a key missing from the section keeps what
  // an earlier load or a setter left.
  for (Integer K = rkName; K <= rkRiverDecalManagerFileName; ++K)
    FValues[K] = ASection->GetValue(ResourceKeyNames[K], FValues[K]);
  // For these keys a value from an earlier load does not survive. A missing or blank entry, such
  // as one of two spaces that trims to nothing, turns rkPatternRootExt back into ".pattern"
  // whatever it held before.
  for (const TResourceDefault& D : ResourceDefaults) {
    const String Value = Trim(ASection->GetValue(ResourceKeyNames[D.Key]));
    FValues[D.Key] = Value.empty() ? String(D.Value) : Value;
  }
  FValues[rkPreviewVideoLibraryFileName] =
    ASection->GetValue(ResourceKeyNames[rkPreviewVideoLibraryFileName], FValues[rkPreviewVideoLibraryFileName]);
}

// Runs one load and records how it ended. A missing file is noted without calling ALoad; a false
// result or an Exception makes it unreadable. None of these stops the caller, so one bad file does
// not keep the later ones from loading. Loaders whose result is not used are wrapped in lambdas
// that return true, so for them only an exception counts as failure.
template <class TLoad>
void TXResource::LoadLibrary(TXResourceKey AKey, const String& AFileName, TLoad ALoad)
{
  // A key without a name is not a failure: nothing is logged and the report gets no entry.
  if (AFileName.empty())
    return;
  // The state starts as loaded and is changed only by a failure below.
  TXResourceLoad Entry{AKey, AFileName, rlsLoaded, String()};
  if (!FileStreamExists(AFileName)) {
    Entry.State = rlsMissing;
    DebugErrorLog(String("TXResource: ") + ResourceKeyNames[AKey] + " " + AFileName + ": no such file");
  } else {
    try {
      if (!ALoad(AFileName)) {
        Entry.State = rlsUnreadable;
        Entry.Message = "not a library file";
      }
    } catch (const Exception& E) {
      Entry.State = rlsUnreadable;
      // The entry names the file; a reader that names it too leaves the reason alone here.
      Entry.Message = E.Message();
      // With the file "a.cfg", the message "a.cfg: bad header" is cut to "bad header"; the 2
      // stands for the colon and the space. The log line below puts the name back in front once.
      if (Entry.Message.starts_with(AFileName + ": "))
        Entry.Message.erase(0, AFileName.size() + 2);
    }
    // Both ways of being unreadable, the false result and the exception, meet here and give one
    // log line.
    if (Entry.State == rlsUnreadable)
      DebugErrorLog(String("TXResource: ") + ResourceKeyNames[AKey] + " " + AFileName + ": " + Entry.Message);
  }
  FLoadReport.push_back(std::move(Entry));
}

// Handles the keys whose owners load at once or keep the name themselves. What a missing key means
// depends on the default passed in: the owner's current file name, the value already stored, or an
// empty string, which drops the old name.
void TXResource::ApplyNames(const TQVRParserStruct* ASection)
{
  // Stores the value before returning it. The loaders below rely on this when they take the name
  // as configured out of FValues while N holds the joined path.
  const auto Read = [&](TXResourceKey AKey, const String& ADefault) {
    FValues[AKey] = ASection->GetValue(ResourceKeyNames[AKey], ADefault);
    return FValues[AKey];
  };
  // A file the owner reads by the name itself.
  const auto LoadPlain = [&](TXResourceKey AKey, const String& ADefault, auto ALoad) {
    LoadLibrary(AKey, Read(AKey, ADefault), ALoad);
  };
  TXRenderTree* Tree = FProject->RenderTree();

  LoadPlain(rkBrushMaterialLibraryFileName, FBrushMaterials->FileName(), [&](const String& N) {
    return FBrushMaterials->LoadFromFile(N);
  });
  // After a file that was missing or did not leave a name, the library takes the configured one. A
  // later load without this key then falls back to it, and CurrentValue reports it.
  if (FBrushMaterials->FileName().empty())
    FBrushMaterials->SetFileName(FValues[rkBrushMaterialLibraryFileName]);
  LoadPlain(rkPFXMaterialLibraryFileName, FPFXMaterials->FileName(), [&](const String& N) {
    return FPFXMaterials->LoadFromFile(N);
  });
  if (FPFXMaterials->FileName().empty())
    FPFXMaterials->SetFileName(FValues[rkPFXMaterialLibraryFileName]);
  LoadPlain(rkSelectionBrushFileName, FValues[rkSelectionBrushFileName],
            [&](const String& N) { return Tree->SelectionBrush()->LoadFromFile(N); });
  LoadPlain(rkStretchBrushFileName, FValues[rkStretchBrushFileName],
            [&](const String& N) { return Tree->StretchBrush()->LoadFromFile(N); });
  LoadPlain(rkArrowBrushFileName, FValues[rkArrowBrushFileName],
            [&](const String& N) { return Tree->ArrowBrush()->LoadFromFile(N); });
  LoadPlain(rkCameraElasticFileName, FValues[rkCameraElasticFileName],
            [&](const String& N) { return FProject->Camera()->LoadPropertiesFromFile(N); });
  // Only the names can be read at this point. LoadLibraries turns them into indexes once the
  // progress bar collection is there.
  Read(rkProgressBarLoadName, FValues[rkProgressBarLoadName]);
  Read(rkProgressBarSaveName, FValues[rkProgressBarSaveName]);

  TXStateMachine* UserMachine = FProject->UserProfile()->StateMachine();
  const String Machine = Read(rkUserStateMachineFileName, UserMachine->FileName());
  // The machine is read only when the name differs from the one it already has, ignoring case.
  // Loading the same configuration twice thus leaves the machine as it is and adds no report entry
  // for it the second time.
  if (!AnsiSameText(Machine, UserMachine->FileName()))
    LoadLibrary(rkUserStateMachineFileName, Machine, [&](const String& N) {
      UserMachine->LoadFromFile(N);
      return true;
    });

  // The file is opened by its joined path, but the table is given the name as configured. Keeping
  // the joined path would put DirPath into saved files and could join it twice: "data\\text.cfg"
  // would be looked for as "data\\data\\text.cfg" at the next load. The wide table and both table
  // lists follow the same rule.
  LoadLibrary(rkLocaleTableFileName, LibraryFileName(Read(rkLocaleTableFileName, FLocaleTable->FileName())),
              [&](const String& N) {
                FLocaleTable->LoadFromFile(N);
                FLocaleTable->SetFileName(FValues[rkLocaleTableFileName]);
                return true;
              });
  LoadLibrary(rkWideTableFileName, LibraryFileName(Read(rkWideTableFileName, FWideTable->FileName())),
              [&](const String& N) {
                FWideTable->LoadFromFile(N);
                FWideTable->SetFileName(FValues[rkWideTableFileName]);
                return true;
              });
  Read(rkDMScriptGlobalFileName, FValues[rkDMScriptGlobalFileName]);
  // An empty default here and in the next two calls means that a configuration without the key
  // clears the stored name, and the file is then not loaded.
  LoadPlain(rkTrackPointLibraryFileName, String(), [&](const String& N) { return FTrackPoints->LoadFromFile(N); });
  LoadPlain(rkAnimationsLibraryFileName, String(), [&](const String& N) { return FAnimations->LoadFromFile(N); });
  LoadPlain(rkLightShaderFileName, String(), [&](const String& N) { return Tree->LightShader()->LoadFromFile(N); });
  // This name and the next are only stored here; LoadLibraries opens their files later, since the
  // light patterns and the global map generator come near the end of its order.
  Read(rkLightPatternsLibraryFileName, FValues[rkLightPatternsLibraryFileName]);
  Read(rkGlobalMapSettingsFileName, FValues[rkGlobalMapSettingsFileName]);
  LoadLibrary(rkLocaleTableListFileName,
              LibraryFileName(Read(rkLocaleTableListFileName, FLocaleTableList->FileName())), [&](const String& N) {
                FLocaleTableList->LoadFromFile(N);
                FLocaleTableList->SetFileName(FValues[rkLocaleTableListFileName]);
                return true;
              });
  LoadLibrary(rkWideTableListFileName, LibraryFileName(Read(rkWideTableListFileName, FWideTableList->FileName())),
              [&](const String& N) {
                FWideTableList->LoadFromFile(N);
                FWideTableList->SetFileName(FValues[rkWideTableListFileName]);
                return true;
              });
  TXPHDR* PHDR = Tree->PHDR();
  // The name is assigned inside the loader, so it changes only when the file exists and was read
  // without an exception. Until then the old name stays the fallback for a missing key.
  LoadLibrary(rkPHDRMaterialLibraryFileName,
              LibraryFileName(Read(rkPHDRMaterialLibraryFileName, PHDR->MaterialLibraryFileName)),
              [&](const String& N) {
                PHDR->MaterialLibrary()->LoadFromFile(N);
                PHDR->MaterialLibraryFileName = FValues[rkPHDRMaterialLibraryFileName];
                return true;
              });
  LoadLibrary(rkPHDRShaderLibFileName, LibraryFileName(Read(rkPHDRShaderLibFileName, PHDR->ShaderLibFileName)),
              [&](const String& N) {
                // Unlike the material library above, the name is kept even if the programs fail to
                // load; the false result still marks the entry as unreadable.
                const bool Loaded = PHDR->LoadProgramFiles(N);
                PHDR->ShaderLibFileName = FValues[rkPHDRShaderLibFileName];
                return Loaded;
              });
  // Read again with an empty default, which overrides any older value kept by ReadNames. The file
  // itself is loaded in LoadLibraries.
  FValues[rkGUITextureLibraryFileName] =
    ASection->GetValue(ResourceKeyNames[rkGUITextureLibraryFileName], String());
}

// The order of the steps matters. Tile blocks and cliffs are read before the terrain sets that
// refer to them, terrain sets before season sets, and decals before the decal recipes. A step
// moved up would work with the contents of the previous load or with none.
void TXResource::LoadLibraries()
{
  const auto D = [&](TXResourceKey AKey) { return LibraryFileName(FValues[AKey]); };
  // Shorthand for owners that are tree files themselves and load through
  // TQVRTreeFile::LoadFromFile, whose result decides the state of the entry.
  const auto Tree = [&](TXResourceKey AKey, TQVRTreeFile* AFile) {
    LoadLibrary(AKey, D(AKey), [AFile](const String& N) { return AFile->LoadFromFile(N); });
  };
  TXMap* Map = FProject->Map();
  TXRenderTree* RenderTree = FProject->RenderTree();

  // Has to be set before the tile block library is loaded below, because that load uses the name
  // to find the materials.
  FTileBlocks->SetMaterialFileName(D(rkTileBlocksLibMatFileName));
  // The tile block library reads its materials itself; the entry says whether the file is there.
  LoadLibrary(rkTileBlocksLibMatFileName, D(rkTileBlocksLibMatFileName), [](const String&) { return true; });
  LoadLibrary(rkTileBlockLibraryFileName, D(rkTileBlockLibraryFileName), [&](const String& N) {
    FTileBlocks->LoadFromFile(N);
    return true;
  });
  LoadLibrary(rkCliffBlockSetLibraryMaterialsFileName, D(rkCliffBlockSetLibraryMaterialsFileName),
              [&](const String& N) { return FCliffs->LoadMaterialsFromFile(N); });
  LoadLibrary(rkCliffBlockSetLibraryFileName, D(rkCliffBlockSetLibraryFileName),
              [&](const String& N) { return FCliffs->LoadFromFile(N); });
  // Water, cover and bloom settings belong to the map. Without one their names stay stored for
  // saving, but nothing is loaded and no entry is made.
  if (Map) {
    LoadLibrary(rkWaterLibraryFileName, D(rkWaterLibraryFileName),
                [Map](const String& N) { return Map->WaterManager()->LoadFromFile(N); });
    Tree(rkCoverManagerFileName, Map->CoverManager());
    LoadLibrary(rkBloomCollectionFileName, D(rkBloomCollectionFileName),
                [Map](const String& N) { return Map->PHDRCollection()->LoadFromFile(N); });
  }
  FTerrainSets->SetCliffBlockSetLibrary(FCliffs.get());
  FTerrainSets->SetTileBlockLibrary(FTileBlocks.get());
  LoadLibrary(rkTerrainSetLibraryFileName, D(rkTerrainSetLibraryFileName), [&](const String& N) {
    FTerrainSets->LoadFromFile(N);
    return true;
  });
  FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
  LoadLibrary(rkSeasonSetLibraryFileName, D(rkSeasonSetLibraryFileName), [&](const String& N) {
    FSeasonSets->LoadFromFile(N);
    return true;
  });
  // Waits until the season sets are read, so that the map gets the current set of the new
  // contents.
  if (Map)
    Map->SetSeasonSet(FSeasonSets->GetCurrent());
  LoadLibrary(rkRacesFileName, D(rkRacesFileName), [&](const String& N) {
    FRaces->LoadFromFile(N);
    return true;
  });
  Tree(rkDecalCollectionMaterialFileName, FDecals->MaterialLibraryInterface());
  Tree(rkDecalCollectionFileName, FDecals.get());
  FDecals->SetHeightField(FProject->Terrain()->HeightField());
  LoadLibrary(rkEnvironmentFileName, D(rkEnvironmentFileName),
              [&](const String& N) { return RenderTree->Environment()->LoadFromFile(N); });
  // The name is used as written, without DirPath, unlike its neighbours. The sound manager's file
  // further down is treated the same way.
  LoadLibrary(rkGUITextureLibraryFileName, FValues[rkGUITextureLibraryFileName], [&](const String& N) {
    FGUITextures->LoadFromFile(N);
    return true;
  });
  // The materials first: the templates' looks and images find their library materials by name.
  Tree(rkButtonCollectionMaterialFileName, FButtons->MaterialLibraryInterface());
  LoadLibrary(rkButtonCollectionFileName, D(rkButtonCollectionFileName),
              [&](const String& N) { return FButtons->LoadFromFile(N); });
  LoadLibrary(rkCursorsCollectionFileName, D(rkCursorsCollectionFileName),
              [&](const String& N) { return FCursors->LoadFromFile(N); });
  LoadLibrary(rkFontsCollectionFileName, D(rkFontsCollectionFileName),
              [&](const String& N) { return FFonts->LoadFromFile(N); });
  LoadLibrary(rkWideFontCollectionFileName, D(rkWideFontCollectionFileName),
              [&](const String& N) { return FWideFonts->LoadFromFile(N); });
  LoadLibrary(rkProgressBarCollectionFileName, D(rkProgressBarCollectionFileName),
              [&](const String& N) { return FProgressBars->LoadFromFile(N); });
  // The names can be looked up only now that the collection is read. Without a map both indexes
  // keep their previous values.
  if (Map) {
    FProgressBarLoadIndex = FProgressBars->IndexOfName(FValues[rkProgressBarLoadName]);
    FProgressBarSaveIndex = FProgressBars->IndexOfName(FValues[rkProgressBarSaveName]);
  }
  LoadLibrary(rkSoundManagerFileName, FValues[rkSoundManagerFileName], [&](const String& N) {
    FProject->SoundManager()->LoadConfig(N);
    return true;
  });
  LoadLibrary(rkSoundLibraryCollectionFileName, D(rkSoundLibraryCollectionFileName),
              [&](const String& N) { return FSoundLibraries->LoadFromFile(N); });
  // Both lookups go by name into the collection read just above, so this cannot move before it.
  GiveMapSoundLibraries(FProject, AmbientSoundLibrary(), VolumesSoundLibrary());
  LoadLibrary(rkPFXCollectionFileName, D(rkPFXCollectionFileName), [&](const String& N) { return FPFX->LoadFromFile(N); });
  LoadLibrary(rkPFXSourceLibraryFileName, D(rkPFXSourceLibraryFileName),
              [&](const String& N) { return FPFXSources->LoadFromFile(N); });
  Tree(rkMaterialLibraryInterfaceCollectionFileName, FInterfaces.get());
  // The library links its animation groups by the rule file's patterns once its items are read.
  LoadLibrary(rkLODActorAnimationGroupsRuleFileName, D(rkLODActorAnimationGroupsRuleFileName), [&](const String& N) {
    // A throwaway tree file tries to parse the rules first. LoadAAGroupPatternsFromFile gives no
    // result that is used here, so this trial is what lets a malformed file show up as unreadable,
    // and it keeps such a file from reaching the library.
    if (!TQVRTreeFile().LoadFromFile(N))
      return false;
    FLODActors->LoadAAGroupPatternsFromFile(N);
    return true;
  });
  LoadLibrary(rkLODActorLibraryFileName, D(rkLODActorLibraryFileName), [&](const String& N) {
    FLODActors->LoadFromFile(N);
    return true;
  });
  // Needs both the patterns and the items, so it follows both loads. It runs whatever their
  // outcome was.
  FLODActors->BuildAAGroups();
  // The mini map and the base control are optional; when one is not set, its key is passed over
  // without an entry.
  if (FMiniMap)
    LoadLibrary(rkMiniMapFileName, D(rkMiniMapFileName), [&](const String& N) { return FMiniMap->LoadFromFile(N); });
  if (FGuiBaseControl)
    LoadLibrary(rkBaseControlFileName, D(rkBaseControlFileName),
                [&](const String& N) { return FGuiBaseControl->LoadSettingsFromFile(N); });
  LoadLibrary(rkTileCollisionTagCollectionFileName, D(rkTileCollisionTagCollectionFileName), [&](const String& N) {
    FTileTags->LoadFromFile(N);
    return true;
  });
  LoadLibrary(rkAngleCollisionTagCollectionFileName, D(rkAngleCollisionTagCollectionFileName), [&](const String& N) {
    FAngleTags->LoadFromFile(N);
    return true;
  });
  // Folder and extension are handed over before the collection is read. When the configuration
  // leaves them blank, these are the defaults ".\\data\\pattern\\" and ".pattern" put there by
  // ReadNames.
  FPatterns->SetRootDir(FValues[rkPatternRootDir]);
  FPatterns->SetRootExt(FValues[rkPatternRootExt]);
  Tree(rkPatternCollectionFileName, FPatterns.get());
  LoadLibrary(rkTileSeasonLibraryFileName, D(rkTileSeasonLibraryFileName), [&](const String& N) {
    FTileSeasons->LoadFromFile(N);
    return true;
  });
  if (TXDecalSetManager* Sets = FProject->DecalSetManager()) {
    // Why bound again first: the decal library was read anew, and a recipe file that is missing now
    // leaves recipes whose entries named the old definitions.
    Sets->DecalSetList()->BindDecals(FDecals.get());
    Sets->RiverDecalSetList()->BindDecals(FDecals.get());
    LoadLibrary(rkDecalSetListFileName, D(rkDecalSetListFileName),
                [&](const String& N) { return Sets->DecalSetList()->LoadFromFile(N); });
    LoadLibrary(rkRiverDecalManagerFileName, D(rkRiverDecalManagerFileName),
                [&](const String& N) { return Sets->RiverDecalSetList()->LoadFromFile(N); });
  }
  // The wall constructor decides when the callback runs and which collection it fills. Both files
  // are loaded inside that one call, types before variations, so they end up in the same
  // collection.
  if (TXWallConstructor* Walls = FProject->WallConstructor())
    Walls->ReloadCastleTypes([&](TXCastleCollection* ATypes) {
      LoadLibrary(rkCastleTypesFileName, D(rkCastleTypesFileName),
                  [&](const String& N) { return ATypes->LoadFromFile(N); });
      LoadLibrary(rkCastleVariationsFileName, D(rkCastleVariationsFileName),
                  [&](const String& N) { return ATypes->LoadVariationsFromFile(N); });
    });
  // The generator's files are loaded only if the project has one. The map cover file goes into the
  // generator's climatic zones, not into the map's cover manager, which has its own key.
  if (TXMapGenerator* Generator = FProject->MapGen()) {
    LoadLibrary(rkGenTerrainGlobalParamsFileName, D(rkGenTerrainGlobalParamsFileName),
                [&](const String& N) { return Generator->GlobalParams()->LoadFromFile(N); });
    LoadLibrary(rkGenTerrainLocalParamsFileName, D(rkGenTerrainLocalParamsFileName),
                [&](const String& N) { return Generator->LocalParams()->LoadFromFile(N); });
    LoadLibrary(rkMapCoverCollectionFileName, D(rkMapCoverCollectionFileName),
                [&](const String& N) { return Generator->ClimaticZones()->LoadFromFile(N); });
  }
  LoadLibrary(rkLightPatternsLibraryFileName, D(rkLightPatternsLibraryFileName),
              [&](const String& N) { return FLightPatterns->LoadFromFile(N); });
  if (TXGlobalMapGenerator* Global = FProject->GlobalMapGen())
    LoadLibrary(rkGlobalMapSettingsFileName, D(rkGlobalMapSettingsFileName),
                [&](const String& N) { return Global->LoadFromFile(N); });
  if (RenderTree) {
    // The performance views share the first font of the collection. An empty collection gives them
    // nullptr, so they do not go on holding a font from an earlier load.
    TQVRCustomBitmapFont* First = FFonts->Count() > 0 ? FFonts->GetItem(0)->Font() : nullptr;
    for (TXPerfView* View : {RenderTree->PerfView(), RenderTree->PerfViewRender(), RenderTree->PerfViewProgress()})
      if (View)
        View->SetFont(First);
  }
  // The range comes from the codes in the wide table, so this has to follow both the table's load
  // in ApplyNames and the wide fonts' load above.
  FWideFonts->SetCharacterRange(FWideTable->LowestCode(), FWideTable->HighestCode());
}

// Gives the name to be saved for a key. The keys listed in the switch have an owner that keeps its
// own file name, which may have changed since the configuration was read, so the owner is asked
// first. Other keys come straight from FValues.
String TXResource::CurrentValue(TXResourceKey AKey) const
{
  String Owner;
  const TXRenderTree* Tree = FProject ? FProject->RenderTree() : nullptr;
  switch (AKey) {
  case rkBrushMaterialLibraryFileName: Owner = FBrushMaterials->FileName(); break;
  case rkPFXMaterialLibraryFileName: Owner = FPFXMaterials->FileName(); break;
  case rkUserStateMachineFileName:
    if (FProject && FProject->UserProfile())
      Owner = FProject->UserProfile()->StateMachine()->FileName();
    break;
  case rkLocaleTableFileName: Owner = FLocaleTable->FileName(); break;
  case rkWideTableFileName: Owner = FWideTable->FileName(); break;
  case rkLocaleTableListFileName: Owner = FLocaleTableList->FileName(); break;
  case rkWideTableListFileName: Owner = FWideTableList->FileName(); break;
  // Without a render tree the owner's name stays empty and the stored one is returned, so saving
  // works without a tree.
  case rkLightShaderFileName: Owner = Tree ? Tree->LightShader()->FileName() : String(); break;
  case rkPHDRMaterialLibraryFileName: Owner = Tree ? Tree->PHDR()->MaterialLibraryFileName : String(); break;
  case rkPHDRShaderLibFileName: Owner = Tree ? Tree->PHDR()->ShaderLibFileName : String(); break;
  default: break;
  }
  // Why the stored name backs the owner's: an owner keeps a name only once its file was found, and a
  // save must not lose the name of a file that is missing today.
  return Owner.empty() ? FValues[AKey] : Owner;
}

bool TXResource::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  // SaveToStream reports an incomplete write by throwing. Here that becomes a log line and a false
  // result, so callers of SaveToFile need not catch it.
  try {
    SaveToStream(Stream.get());
  } catch (const Exception& E) {
    DebugErrorLog("TXResource: cannot write " + AFileName + ": " + E.Message());
    return false;
  }
  return true;
}

void TXResource::SaveToStruct(TQVRParserStruct* ASection) const
{
  // Goes over the whole enum and not just the range ReadNames loops over, so keys read elsewhere
  // are saved too. The values come through CurrentValue, which lets an owner's newer name win over
  // the stored one.
  for (Integer K = 0; K < rkCount; ++K)
    ASection->SetValue(ResourceKeyNames[K], CurrentValue(TXResourceKey(K)));
}

void TXResource::SaveToStream(TStream* AStream) const
{
  // A null stream is passed over silently, while a failed write throws.
  if (!AStream)
    return;
  TQVRParserEx Document;
  SaveToStruct(Document.AddSection());
  if (!Document.SaveToStream(AStream))
    throw EWriteError("TXResource: the resource file could not be written whole");
}

// ---- the map file's block ----

void TXResource::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The block is purely positional: the begin tag, three names, the 56 fixed strings, the group
  // count 7, 15 group strings and the end tag. ReadFromStream walks the same order, so the two
  // have to be changed together.
  WriteStreamString(AStream, cResourceBlockBegin);
  WriteStreamString(AStream, Name());
  WriteStreamString(AStream, DirPath());
  WriteStreamString(AStream, FFileName);
  for (const TXResourceKey K : ResourceBlockKeys)
    WriteStreamString(AStream, CurrentValue(K));
  // The count tells a reader how many groups follow, which is how blocks with fewer groups stay
  // readable.
  WriteStreamInt(AStream, Integer(std::size(ResourceBlockGroups)));
  for (const std::span<const TXResourceKey> Group : ResourceBlockGroups)
    for (const TXResourceKey K : Group)
      WriteStreamString(AStream, CurrentValue(K));
  WriteStreamString(AStream, cResourceBlockEnd);
}

// Takes only the map's name, folder and file name from the block. The other strings are read just
// to move the stream forward; FValues and the loaded libraries do not change, so opening a map
// does not replace the project's configuration.
void TXResource::ReadFromStream(TStream* AStream)
{
  // When no begin tag is found, the map names keep their earlier values.
  if (!AStream || !SeekStreamTag(AStream, cResourceBlockBegin))
    return;
  const String StoredName = ReadStreamString(AStream);
  const String StoredDirPath = ReadStreamString(AStream);
  const String StoredFileName = ReadStreamString(AStream);
  for (size_t I = 0; I < std::size(ResourceBlockKeys); ++I)
    ReadStreamString(AStream);
  // The loop stops at the smaller of this count and the seven known groups. A count of 2 reads 1 +
  // 1 = 2 strings; a count of 9 reads the 15 known ones, and the search for the end tag passes
  // over the rest.
  const Integer Groups = ReadStreamInt(AStream);
  for (Integer G = 0; G < Integer(std::size(ResourceBlockGroups)) && G < Groups; ++G)
    for (size_t I = 0; I < ResourceBlockGroups[G].size(); ++I)
      ReadStreamString(AStream);
  SeekStreamTag(AStream, cResourceBlockEnd);
  // Kept apart from the configuration's own name and folder, so LibraryFileName goes on joining
  // names to the project's DirPath and not to the one stored in the map.
  FMapName = StoredName;
  FMapDirPath = StoredDirPath;
  FMapFileName = StoredFileName;
}

// ---- clearing ----

void TXResource::ClearLibraries()
{
  // Without a project nothing at all is cleared, the stored names included.
  if (!FProject)
    return;
  FCliffs->RefreshBlockSets();
  FCliffs->Clear();
  FTileBlocks->Clear();
  if (TXMap* Map = FProject->Map()) {
    // The water manager is emptied and then given its default water again, so the map is not left
    // without a selection.
    Map->WaterManager()->Clear();
    Map->WaterManager()->SelectDefaultWater();
    Map->CoverManager()->Clear();
    Map->PHDRCollection()->ClearPresets();
  }
  FTerrainSets->SetTileBlockLibrary(FTileBlocks.get());
  FTerrainSets->SetCliffBlockSetLibrary(FCliffs.get());
  FTerrainSets->Clear();
  // Why: the emptied season set hands the terrain no set, so it would go on building cliffs from freed ones.
  if (TXTerrain* Terrain = FProject->Terrain())
    Terrain->ReleaseTerrainSet();
  FSeasonSets->Clear();
  FSeasonSets->SetTerrainSetLibrary(FTerrainSets.get());
  if (TXMap* Map = FProject->Map())
    Map->SetSeasonSet(FSeasonSets->GetCurrent());
  // Why the objects first: a game object refers to its race's object type until it is destroyed.
  if (TXRenderTree* Tree = FProject->RenderTree())
    Tree->SpacePartition()->FreeChildren();
  FRaces->ClearRaces();
  // Why the recipes with the decals: their entries refer to the decal definitions.
  if (TXDecalSetManager* Sets = FProject->DecalSetManager()) {
    Sets->DecalSetList()->Clear();
    Sets->RiverDecalSetList()->Clear();
  }
  FDecals->Clear();
  // The height field belongs to the terrain, not to the decals, and is handed over again after the
  // clear so the collection is ready for the next load.
  if (TXTerrain* Terrain = FProject->Terrain())
    FDecals->SetHeightField(Terrain->HeightField());
  if (TXRenderTree* Tree = FProject->RenderTree()) {
    Tree->Environment()->Clear();
    Tree->LightShader()->Clear();
    Tree->PHDR()->ClearLibraries();
  }
  FButtons->Clear();
  FCursors->Clear();
  FFonts->Clear();
  FWideFonts->Clear();
  FProgressBars->Clear();
  GiveMapSoundLibraries(FProject, nullptr, nullptr);
  FSoundLibraries->UnloadAll();
  FSoundLibraries->Clear();
  FPFX->ClearEffects();
  FPFX->Clear();
  FPFXSources->Clear();
  // The actors go before the material interfaces they were linked to in the constructor. For the
  // same reason animations are cleared before the track points, and the PFX materials after the
  // effects.
  FLODActors->UnloadAll();
  FLODActors->Clear();
  FInterfaces->UnloadAll();
  FInterfaces->Clear();
  FPatterns->Clear();
  FTileSeasons->Clear();
  FTileTags->Clear();
  FAngleTags->Clear();
  FBrushMaterials->Clear();
  FLightPatterns->Clear();
  FAnimations->Clear();
  FTrackPoints->Clear();
  FGUITextures->Clear();
  FPFXMaterials->Clear();
  // ReadNames falls back to these values for missing keys. Emptying them keeps names of the old
  // configuration from turning up in the next one.
  for (String& Value : FValues)
    Value.clear();
  FFileName.clear();
  FSourceFileName.clear();
  FMapName.clear();
  FMapDirPath.clear();
  FMapFileName.clear();
  // -1 means that no bar is chosen until LoadLibraries looks the names up again.
  FProgressBarLoadIndex = FProgressBarSaveIndex = -1;
  FLocaleTable->Clear();
  // The name is emptied as well as the contents. ApplyNames uses it as the default for a missing
  // key and CurrentValue prefers it to the stored value, so a name left behind would bring the old
  // table back. The other three tables below need the same.
  FLocaleTable->SetFileName(String());
  FWideTable->Clear();
  FWideTable->SetFileName(String());
  FLocaleTableList->Clear();
  FLocaleTableList->SetFileName(String());
  FWideTableList->Clear();
  FWideTableList->SetFileName(String());
}

// Drops uploaded textures so that they are made again from the libraries, which stay loaded. The
// names in FValues and the load report are not touched.
void TXResource::RefreshTextures()
{
  // The textures go in the viewer's context when no other is current (the editor's menu).
  TQVRContext* Context = nullptr;
  // Freeing GL handles needs a current context. If one is current already, it is used and Context
  // stays null; otherwise the viewer's is entered, provided the viewer has a buffer with a
  // context.
  if (TQVRSceneBuffer* Buffer = FProject && FProject->Viewer() ? FProject->Viewer()->Buffer() : nullptr;
      Buffer && Buffer->HasContext() && !GetCurrentRenderContext()) {
    Context = Buffer->RenderingContext();
    Context->Enter();
  }
  FButtons->MaterialLibraryInterface()->UnloadTextures();
  FTileBlocks->ReleaseTextures();
  FDecals->MaterialLibraryInterface()->UnloadTextures();
  FInterfaces->UnloadAllTextures();
  // The list of flares can hold a null entry, for instance when the lens flare is not a textured
  // one; the Flare test in the inner loop's condition passes over it.
  if (TXEnvironment* Environment = FProject && FProject->RenderTree() ? FProject->RenderTree()->Environment() : nullptr) {
    // The flare's and the moon's images upload again when they are next drawn.
    for (TQVRTextureLensFlare* Flare : {Environment->LensFlareTextured() ? Environment->TexturedLensFlare() : nullptr,
                                        Environment->Moon()})
      for (Integer I = TQVRTextureLensFlare::imSecondaries; Flare && I <= TQVRTextureLensFlare::imGlowSec; ++I)
        Flare->Image(TQVRTextureLensFlare::TImage(I))->FreeGLHandles();
    if (Environment->SkyDome())
      Environment->SkyDome()->MaterialLibrary()->FreeGLHandles();
  }
  if (TXMap* Map = FProject ? FProject->Map() : nullptr)
    Map->CoverManager()->MaterialLibrary()->FreeGLHandles();
  // Imposters are pictures drawn from the models with their textures, so they have to be drawn
  // again once the textures are replaced.
  FLODActors->InvalidateAllImposters();
  // Leaves only a context that was entered above. One that was already current belongs to the
  // caller and stays current.
  if (Context)
    Context->Leave();
}
