/*
 * Builds and connects the parts of a project: renderer, map, resource, players, editor and game
 * managers, recorder, clock, sound and generators. The constructor makes them in order of need and
 * links them by raw pointers and callbacks, so the destructor has to free the users before what
 * they use. The service classes let the GUI, the players and the recorder ask the project for a
 * part at the moment they need it. While the clock runs, its begin event stores the times and
 * moves the recorder on, and its end event closes the recorded frame. Clear and NewMap empty the
 * same parts instead of making new ones.
 */
#include "game/project/project.h"

#include <cmath>

#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "game/environment/libraries.h"
#include "game/environment/sound_manager.h"
#include "game/environment/sound_volumes.h"
#include "game/generator/decal_sets.h"
#include "game/generator/generators.h"
#include "game/project/global_map_site.h"
#include "game/generator/stretch_walls.h"
#include "game/generator/wall_constructor.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_base.h"
#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/objects/cmds.h"
#include "game/gui/progress_bar.h"
#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/materials/material_interface.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/group.h"
#include "game/players/formations.h"
#include "game/players/group_grid.h"
#include "game/objects/property.h"
#include "game/objects/properties.h"
#include "game/objects/space_partition.h"
#include "game/objects/triggers.h"
#include "game/players/ai_regions.h"
#include "game/render/overlays.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/camera_track.h"
#include "game/project/scenario.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/script_host/dm_script.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/pattern.h"
#include "game/terrain/horizon_render.h"
#include "game/environment/date_time_manager.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/cliff_block_set.h"
#include "game/project/profile_files.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/format.h"
#include "rtl/random.h"

// Set by CreateForView when none is set yet, and cleared by the destructor of the project it
// points to. A project made with the constructor alone does not become the global one.
TXProject* GlobalProject = nullptr;
bool RestartRequested = false;

namespace {

// The five volume groups in the order the pause keeps them.
constexpr TQVRSoundVolumeGroup cProjectPauseGroups[5] = {svgMusic, svgAmbient, svgSFX, svgVoice, svgInterface};

// The centres of the enabled groups of APlayer and of its friends that are not marked 8 in
// TagControl, which bound the camera; none without a player. A group whose grid holds no member yet
// gives its members' mean.
std::vector<TVector3f> ProjectGroupCentres(const TXPlayer* APlayer)
{
  std::vector<TVector3f> Centres;
  if (!APlayer)
    return Centres;
  const auto Take = [&](const TXPlayer* AOwner) {
    for (Integer I = 0; I < AOwner->GroupCount(); ++I) {
      TXGroup* G = AOwner->GetGroup(I);
      // A group without members is left out, as it has no positions to take a centre from.
      if (!G->Enabled || G->TagControl == 8 || G->GetCountGameObjects() == 0)
        continue;
      if (G->GameObjectsGrid()->BuildedGameObjectsCount() > 0)
        G->CalcCentralPositionFast();
      else
        G->CalcCentralPositionAndDirection();
      // Both calculations leave their result in the group itself, so CentralPosition is brought up
      // to date just before it is read, although the player is only read here.
      Centres.push_back(G->CentralPosition);
    }
  };
  Take(APlayer);
  // The player is skipped if its own friend list names it, so its centres are not taken twice.
  for (Integer I = 0; I < APlayer->GetFriendPlayerCount(); ++I)
    if (const TXPlayer* P = APlayer->GetFriendPlayer(I); P != APlayer)
      Take(P);
  return Centres;
}

// What the GUI asks of the project: its mode and the resource's main tables.
class TProjectGuiServices : public TXGuiServices
{
public:
  explicit TProjectGuiServices(TXProject* AProject) : FProject(AProject) {}
  bool InRunMode() const override { return FProject->Mode() == pmRun; }
  TXLocaleTable* MainLocaleTable() const override
  {
    // The check matters while the project closes: the resource is freed before the renderer that
    // holds the GUI, so a control may still ask when the table is gone.
    return FProject->Resource() ? FProject->Resource()->LocaleTable() : nullptr;
  }
  TXWideTable* MainWideTable() const override { return FProject->Resource() ? FProject->Resource()->WideTable() : nullptr; }

private:
  TXProject* FProject;
};

// What the players ask of the project: its mode and time, the record manager's authority, the
// current scenario, and the managers that hold players, groups and objects.
class TProjectPlayersServices : public TXPlayersServices
{
public:
  explicit TProjectPlayersServices(TXProject* AProject) : FProject(AProject) {}

  TXProjectMode ProjectMode() const override { return FProject->Mode(); }
  Double NewTime() const override { return FProject->NewTime(); }
  bool MapGeometry(Integer& AWidth, Integer& AHeight, Integer& ACellsPerUnit) const override
  {
    const TXMap* M = FProject->Map();
    // On false the three results are left as the caller had them.
    if (!M)
      return false;
    AWidth = M->Width();
    AHeight = M->Height();
    // The value is the rounded square root of WorldResolution: 4 gives 2 and 16 gives 4. Rounding
    // keeps a root that comes out slightly too small from being cut to the integer below.
    ACellsPerUnit = Integer(std::lround(std::sqrt(Double(M->WorldResolution()))));
    return true;
  }
  bool IsLocalAuthority() const override
  {
    const TXRecordManager* R = FProject->RecordManager();
    // Without a record manager there is nobody else to decide, so this program counts as the
    // authority.
    return !R || R->IsLocalAuthority();
  }
  bool RecordGroupHook(TXGroup* AGroup, TXGroupRecordHook AHook, const TVector3f& ATarget, Integer AIndex) override
  {
    TXRecordManager* R = FProject->RecordManager();
    // With no record manager nothing is recorded and the answer is true, the same as for a hook
    // value that has no case below.
    if (!R)
      return true;
    // ATarget matters only to grhMove and AIndex only to grhDeleteTrackPosition; the other hooks
    // take all they need from the group.
    switch (AHook) {
      case grhMove: return R->RecordGroupMove(AGroup, ATarget);
      case grhApplyFormation: return R->RecordGroupApplyFormation(AGroup);
      case grhApplyFormationExt: return R->RecordGroupApplyFormationExt(AGroup);
      case grhGrid: return R->RecordGroupGrid(AGroup);
      case grhStretchBrush: return R->RecordGroupStretchBrush(AGroup);
      case grhAddTrackPosition: return R->RecordGroupAddTrackPosition(AGroup);
      case grhClearTrackPositions: return R->RecordGroupClearTrackPositions(AGroup);
      case grhDeleteTrackPosition: return R->RecordGroupDeleteTrackPosition(AGroup, AIndex);
    }
    return true;
  }
  void RecordTrackPointMove(TXGameObject* AObject) override
  {
    if (TXRecordManager* R = FProject->RecordManager())
      R->RecordTrackPointMove(AObject);
  }
  void AdvanceScenarioList(const TQVRProgressTimes& ATimes) override
  {
    if (TXScenarioList* L = FProject->ScenarioList())
      L->Advance(ATimes);
  }
  TXScenarioProgressMode ScenarioProgressMode() const override
  {
    const TXScenarioList* L = FProject->ScenarioList();
    // The name is qualified because the selection picking modes have an spmNone as well.
    return L ? L->GetCurrentMode() : TXScenarioProgressMode::spmNone;
  }
  void RecordGroupAction(TXGroup* AGroup) override
  {
    if (TXScenario* S = CurrentScenario())
      S->RecordGroupAction(AGroup);
  }
  void EndGroupAction() override
  {
    if (TXScenario* S = CurrentScenario())
      S->ClearRecordingGuard();
  }
  void PlayerDeleting(TXPlayer* APlayer) override
  {
    // The game manager keeps a plain pointer to the controlled player, which has to be taken back
    // before the player is gone. While the project closes the manager is freed first, and then
    // there is nothing to do.
    if (TXGameManager* G = FProject->GameManager(); G && G->Player() == APlayer)
      G->SetPlayer(nullptr);
  }
  void GroupDeleting(TXGroup* AGroup) override
  {
    if (TXGameManager* G = FProject->GameManager()) {
      // Unpicking clears the marks of the group's members, so it has to happen while the group
      // still has them.
      G->PickedObjects()->Unpick(AGroup);
      TXStretchGroupCollection* R = G->UserStretchGroups();
      // The group may stand in more than one row, and deleting a row shifts those after it, so the
      // index is looked up anew each time until none is found.
      for (Integer I = R->IndexOfGroup(AGroup); I >= 0; I = R->IndexOfGroup(AGroup))
        R->DeleteRow(I);
    }
  }
  bool PickGameObject(const TVector3f& AStart, const TVector3f& AEnd, TXGameObject*& AObject, TVector3f& APoint) override
  {
    return FProject->PickGameObject(nullptr, AStart, AEnd, AObject, APoint);
  }
  void SceneBeginUpdate() override
  {
    if (TQVRScene* S = FProject->Scene())
      S->BeginUpdate();
  }
  void SceneEndUpdate() override
  {
    if (TQVRScene* S = FProject->Scene())
      S->EndUpdate();
  }
  bool LanSessionActive() const override
  {
    const TXRecordManager* R = FProject->RecordManager();
    return R && R->LanRole() != 0;
  }
  void WriteScenarioList(TStream* AStream) override
  {
    if (const TXScenarioList* L = FProject->ScenarioList())
      L->WriteToStream(AStream);
    else
      TXPlayersServices::WriteScenarioList(AStream);
  }
  void ReadScenarioList(TStream* AStream) override
  {
    if (TXScenarioList* L = FProject->ScenarioList())
      L->ReadFromStream(AStream, false);
  }
  void GameObjectLeaving(TXGameObject* AObject) override
  {
    // A member leaves its group's entry picked: the object, not the group, goes.
    if (TXGameManager* G = FProject->GameManager())
      G->PickedObjects()->UnpickObject(AObject);
    // The editor's list can hold a group's member as an entry of its own, so here the plain Unpick
    // removes just the object.
    if (TXEditManager* E = FProject->EditManager())
      E->PickedObjects()->Unpick(AObject);
  }

private:
  TXScenario* CurrentScenario() const
  {
    const TXScenarioList* L = FProject->ScenarioList();
    return L ? L->GetCurrentScenario() : nullptr;
  }

  TXProject* FProject;                         // not owned
};

// What the record manager asks of the project: the managers it records and plays back, the clock's
// advance, the ground and the map's size and type.
class TProjectRecordServices : public TXRecordServices
{
public:
  explicit TProjectRecordServices(TXProject* AProject) : FProject(AProject) {}

  TXPlayers* Players() const override { return FProject->Players(); }
  TXSpacePartition* SpacePartition() const override { return FProject->RenderTree()->SpacePartition(); }
  TXWallConstructor* WallConstructor() const override { return FProject->WallConstructor(); }
  TXBaseControl* GuiRoot() const override { return FProject->GuiBaseControl(); }
  bool ProjectRuns() const override { return FProject->Mode() == pmRun; }
  Double ClockAdvance() const override
  {
    // Recorded time stands still while the clock is paused. Otherwise it is the frame's time
    // scaled by the speed of the date-time manager: 0.04 at a factor of 2 gives 0.08; without that
    // manager the factor is 1.
    if (FProject->Cadencer() && FProject->Cadencer()->Paused())
      return 0;
    const TXDateTimeManager* Clock = FProject->DateTimeManager();
    return (Clock ? Clock->SpeedFactor() : 1.0) * FProject->DeltaTime();
  }
  Single TerrainHeightAt(Single AX, Single AZ) const override { return FProject->TerrainHeightAt(AX, AZ); }
  Single MapWidth() const override { return Single(FProject->MapWidth()); }
  Single MapHeight() const override { return Single(FProject->MapHeight()); }
  bool ReplayMap() const override { return FProject->GameMapType() == gmtReplay; }
  bool FrameTimes(TQVRPlannedStep& ATimes) const override
  {
    const TQVRCadencer* C = FProject->Cadencer();
    // The times are filled in even when the answer is false, which means that the clock is paused.
    // Without a cadencer the project's time stands in for the step time and the answer is true.
    ATimes.DeltaTime = FProject->DeltaTime();
    ATimes.StepTime = C ? C->LastStepTime() : FProject->NewTime();
    ATimes.NewTime = FProject->NewTime();
    return !(C && C->Paused());
  }
  // Only the step time and the new time are moved; the DeltaTime in ATimes is not used.
  void RebaseTimes(const TQVRPlannedStep& ATimes) override { FProject->RebaseClock(ATimes.StepTime, ATimes.NewTime); }

private:
  TXProject* FProject;                         // not owned
};

} // namespace

// Why no file version is asked for: programs here carry no version resource (GetFileVersionText), so
// the version stays "0.0" until the project file gives one.
String ExeBuildVersion = "0.0";

// The three values go between brackets at fixed places: "0.0", "0.0" and 1 give
// "QVRMap13.Map.Ver[0.0]Build.Ver[0.0]Core.Ver[1]". Changing the text changes the version string
// of new maps.
String MakeMapHeaderString(const String& AMapVersion, const String& ABuildVersion, Integer ACoreVersion)
{
  return Format("QVRMap13.Map.Ver[%s]Build.Ver[%s]Core.Ver[%d]", AMapVersion, ABuildVersion, ACoreVersion);
}

namespace {

// The names of the project's published enumerations, in value order.
const std::vector<String> ProjectModePropertyNames{"pmNone", "pmEdit", "pmRun"};
const std::vector<String> GameMapTypePropertyNames{"gmtOriginal", "gmtSave", "gmtReplay"};
const std::vector<String> AntiAliasingPropertyNames{"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};

// A string field of the generation request, published as NeededGen<name>.
template <String TXGenMapRequest::*F> TPropInfo NeededGenString(const char* AName)
{
  // The field is a template argument and not a captured value, so the two functions capture
  // nothing and one template serves every string field of the request.
  return StringProperty<TXProject>(
      AName, [](const TXProject& P) -> const String& { return P.NeededGen().*F; },
      [](TXProject& P, const String& V) { P.NeededGen().*F = V; });
}
template <Integer TXGenMapRequest::*F> TPropInfo NeededGenInteger(const char* AName)
{
  return IntegerProperty<TXProject>(
      AName, [](const TXProject& P) { return P.NeededGen().*F; }, [](TXProject& P, Integer V) { P.NeededGen().*F = V; });
}

} // namespace

// Why the managers, the map, the resource and the other plain objects are not among them: they are
// not persistent objects, so the property system cannot carry them; code reaches them through the
// getters.
const TMetaClass& TXProject::StaticClass()
{
  using C = TXProject;
  // Built once, at the first call. That call must not come from the start-up code of another file,
  // as the name lists above might not be constructed yet. An entry with nullptr as its last
  // argument has no setter. The names are the published interface, so renaming one breaks those
  // who look it up.
  static const TMetaClass M(
      "TXProject", &TComponent::StaticClass(), nullptr,
      {EnumProperty<C>("Mode", ProjectModePropertyNames, &C::Mode, &C::SetMode),
       StringProperty<C>("ProjectBuildVersion", &C::ProjectBuildVersion, nullptr),
       StringProperty<C>("ProjectName", &C::ProjectName, &C::SetProjectName),
       StringProperty<C>("StartMapFile", &C::StartMapFile, &C::SetStartMapFile),
       StringProperty<C>("FileNameProject", &C::FileNameProject, &C::SetFileNameProject),
       StringProperty<C>("FileNameGameMap", &C::FileNameGameMap, &C::SetFileNameGameMap),
       StringProperty<C>("FileGameMapVersion", &C::FileGameMapVersion, &C::SetFileGameMapVersion),
       IntegerProperty<C>("MapCoreVersion", &C::MapCoreVersion, &C::SetMapCoreVersion),
       StringProperty<C>("MapName", &C::MapName, &C::SetMapName),
       StringProperty<C>("MapDescription", &C::MapDescription, &C::SetMapDescription),
       EnumProperty<C>("GameMapType", GameMapTypePropertyNames, &C::GameMapType, nullptr),
       FloatProperty<C>("DeltaTime", &C::DeltaTime, &C::SetDeltaTime),
       FloatProperty<C>("NewTime", &C::NewTime, &C::SetNewTime),
       BooleanProperty<C>("SaveToGameRoot", &C::SaveToGameRoot, &C::SetSaveToGameRoot),
       FloatProperty<C>("MouseRayX", &C::MouseRayX, &C::SetMouseRayX),
       FloatProperty<C>("MouseRayY", &C::MouseRayY, &C::SetMouseRayY),
       FloatProperty<C>("MouseRayZ", &C::MouseRayZ, &C::SetMouseRayZ),
       BooleanProperty<C>("WasMouseDown", &C::WasMouseDown, &C::SetWasMouseDown),
       BooleanProperty<C>("WasMouseUp", &C::WasMouseUp, &C::SetWasMouseUp),
       BooleanProperty<C>("InvokeMouseMove", &C::InvokeMouseMove, &C::SetInvokeMouseMove),
       BooleanProperty<C>("NeededClose", &C::NeededClose, &C::SetNeededClose),
       BooleanProperty<C>("NeededMap", &C::NeededMap, &C::SetNeededMap),
       StringProperty<C>("NeededMapFileName", &C::NeededMapFileName, &C::SetNeededMapFileName),
       BooleanProperty<C>("NeededGenMap", &C::NeededGenMap, &C::SetNeededGenMap),
       NeededGenString<&TXGenMapRequest::MapFile>("NeededGenMapFile"),
       NeededGenString<&TXGenMapRequest::Zone>("NeededGenZone"),
       NeededGenString<&TXGenMapRequest::Preset>("NeededGenPreset"),
       NeededGenInteger<&TXGenMapRequest::Width>("NeededGenWidth"),
       NeededGenInteger<&TXGenMapRequest::Height>("NeededGenHeight"),
       NeededGenInteger<&TXGenMapRequest::NumCells>("NeededGenNumCells"),
       IntegerProperty<C>("NeededGenRandKey", &C::NeededGenRandKey, [](C& P, Int64 V) { P.NeededGen().RandKey = V; }),
       NeededGenInteger<&TXGenMapRequest::SeasonSetLibInd>("NeededGenSeasonSetLibInd"),
       NeededGenInteger<&TXGenMapRequest::SeasonInd>("NeededGenSeasonInd"),
       NeededGenInteger<&TXGenMapRequest::WaterInd>("NeededGenWaterInd"),
       NeededGenString<&TXGenMapRequest::MapInfoFile>("NeededGenMapInfoFile"),
       NeededGenString<&TXGenMapRequest::TrigFile>("NeededGenTrigFile"),
       NeededGenString<&TXGenMapRequest::SndVolFile>("NeededGenSndVolFile"),
       NeededGenString<&TXGenMapRequest::AmbSndFile>("NeededGenAmbSndFile"),
       NeededGenString<&TXGenMapRequest::InitMachineFile>("NeededGenInitMachineFile"),
       NeededGenString<&TXGenMapRequest::InitMachineState>("NeededGenInitMachineState"),
       NeededGenString<&TXGenMapRequest::GuiFile>("NeededGenGuiFile"),
       NeededGenString<&TXGenMapRequest::GuiState>("NeededGenGuiState"),
       NeededGenString<&TXGenMapRequest::LightName>("NeededGenLightName"),
       NeededGenString<&TXGenMapRequest::CastleTypeName>("NeededGenCastleTypeName"),
       BooleanProperty<C>("NeededGenBorder", [](const C& P) { return P.NeededGen().Border; },
                          [](C& P, bool V) { P.NeededGen().Border = V; }),
       NeededGenString<&TXGenMapRequest::PostGenerationState>("NeededGenPostGenerationState"),
       BooleanProperty<C>("IsMouseNavigationMode", &C::IsMouseNavigationMode, nullptr),
       BooleanProperty<C>("DrawSelections", &C::DrawSelections, nullptr),
       BooleanProperty<C>("ProgressPauseMode", &C::ProgressPauseMode, &C::SetProgressPauseMode),
       EnumProperty<C>("AntiAliasing", AntiAliasingPropertyNames, &C::AntiAliasing, &C::SetAntiAliasing),
       ObjectProperty<C>("Viewer", &C::Viewer, nullptr),
       ObjectProperty<C>("Resource", &C::Resource, nullptr),
       ObjectProperty<C>("Players", &C::Players, nullptr),
       ObjectProperty<C>("Cadencer", &C::Cadencer, nullptr),
       ObjectProperty<C>("SnapShotBitmap", &C::SnapShotBitmap, nullptr),
       ObjectProperty<C>("Scene", &C::Scene, nullptr),
       ObjectProperty<C>("RenderTree", &C::RenderTree, nullptr),
       ObjectProperty<C>("Terrain", &C::Terrain, nullptr),
       ObjectProperty<C>("Environment", &C::Environment, nullptr),
       ObjectProperty<C>("SpacePartition", &C::SpacePartition, nullptr),
       ObjectProperty<C>("GuiBaseControl", &C::GuiBaseControl, nullptr),
       ObjectProperty<C>("SoundVolumes", &C::SoundVolumes, nullptr),
       ObjectProperty<C>("CursorLayer", &C::CursorLayer, nullptr),
       ObjectProperty<C>("Camera", &C::Camera, nullptr),
       ObjectProperty<C>("TriggerManager", &C::TriggerManager, nullptr),
       ObjectProperty<C>("AIRegionManager", &C::AIRegionManager, nullptr),
       ObjectProperty<C>("CameraTrackList", &C::CameraTrackList, nullptr),
       ObjectProperty<C>("Races", &C::Races, nullptr),
       IntegerProperty<C>("MapWidth", &C::MapWidth, nullptr),
       IntegerProperty<C>("MapHeight", &C::MapHeight, nullptr)});
  return M;
}

// The order of the blocks matters. Getters such as DateTimeManager() and Camera() go through
// FRender and return nullptr when it is not there yet, so a block moved too far up would lose its
// link without any error. The pointers handed round here are not owned by those who receive them.
TXProject::TXProject(TComponent* AOwner) : TComponent(AOwner)
{
  // The actors of the libraries the resource names read their meshes through these.
  RegisterModelFileFormats();
  FSnapShotBitmap = std::make_unique<TBitmap>();
  Made("SnapShotBitmap");
  FUserProfile = std::make_unique<TXUserProfile>(this);
  Made("UserProfile");
  FViewer = std::make_unique<TXViewer>(nullptr);
  Made("Viewer");

  FRender = std::make_unique<TXRender>();
  Made("Render");
  TXRenderTree* Tree = FRender->RenderTree();
  FRender->Scene()->SetProject(this);
  FViewer->SetCamera(Tree->CameraList()->CurrentCamera());
  Tree->CameraList()->SetProject(this);
  // The camera gets the ground with the water on it, not the bare terrain height.
  Tree->CameraList()->Camera()->OnGroundHeight = [this](Single AX, Single AZ) { return CameraGroundHeight(AX, AZ); };
  // The ground point under the mouse may reach over the terrain's border ring.
  Tree->Terrain()->Borders()->OnWidthChanged = [this](Single AWidth) { SetTerrainBorderWidth(AWidth); };
  // The callback reports only later changes, so the present width is passed on once by hand.
  SetTerrainBorderWidth(Tree->Terrain()->Borders()->EffectiveWidth());
  Tree->CursorLayer()->SetViewer(FViewer.get());

  // GUI scroll-bar thumbs drag by the mouse position of the project's input state.
  SetGuiCursorSource([this] { return TPoint{FMouseX, FMouseY}; });

  FMap = std::make_unique<TXMap>(this);
  Made("Map");
  // The HDR node and the map's collection refer to each other, so the link is set from both sides.
  Tree->PHDR()->SetPHDRCollection(FMap->PHDRCollection());
  FMap->PHDRCollection()->SetHDR(Tree->PHDR());
  FMap->PHDRCollection()->SetLightShader(Tree->LightShader());

  FResource = std::make_unique<TXResource>(this);
  Made("Resource");
  TXPatternCollection* Patterns = FResource->PatternCollection();
  Patterns->SetPatternMask(Tree->PatternMask());
  Patterns->SetTerrain(Tree->Terrain());
  Patterns->SetMap(FMap.get());
  Patterns->SetDecalManager(FMap->DecalManager());
  Patterns->SetWorld(FMap->PatternWorld());
  Patterns->SetSpacePartition(FMap->DecalSpace());
  // A query and not a pointer: the patterns get the season set that the map has at the moment they
  // ask.
  Patterns->SetSeasonSetQuery([this] { return FMap->SeasonSet(); });
  FMap->DecalManager()->SetDecalCollection(FResource->DecalCollection());
  Tree->Environment()->SetLightPatterns(FResource->LightPatterns());
  FMap->PHDRCollection()->SetLightPatterns(FResource->LightPatterns());
  // The current index is kept in the map's collection alone; the light patterns read and write it
  // through these two callbacks, so no second copy can drift away from it.
  FResource->LightPatterns()->OnGetHDRIndex = [this] { return FMap->PHDRCollection()->CurrentHDRIndex(); };
  FResource->LightPatterns()->OnSetHDRIndex = [this](Integer AIndex) { FMap->PHDRCollection()->SetCurrentHDRIndex(AIndex); };
  Tree->Terrain()->HeightField()->SetMap(FMap.get());
  // This captures the map itself and not the project, so the height field must not report a change
  // once the map is freed.
  Tree->Terrain()->HeightField()->OnTerrainChanged = [Map = FMap.get()](Single AX, Single AZ) { Map->TerrainChangedAt(AX, AZ); };
  Tree->Terrain()->HeightField()->SetCoverManager(FMap->CoverManager());
  Tree->CursorLayer()->SetCursors(FResource->CursorsCollection());
  // The managers set the number of the element under the mouse; until then the elements' default.
  Tree->CursorLayer()->SetCursorIndex(0);

  FPlayers = std::make_unique<TXPlayers>();
  Made("Players");
  FPlayers->SetProject(this);
  // The players keep plain pointers into the resource, the map and the renderer. The destructor
  // therefore frees them before these three.
  FPlayers->Races = FResource->Races();
  FPlayers->World = FMap->World();
  FPlayers->SpacePartition = Tree->SpacePartition();
  FPlayers->DateTimeManager = DateTimeManager();
  FPlayers->Terrain = Tree->Terrain();
  FPlayers->MiniMap = Tree->MiniMap();
  FPlayers->SoundLibraries = FResource->SoundLibraryCollection();
  FPlayers->PFXSourceLibrary = FResource->PFXSourceLibrary();
  FPlayers->DecalManager = FMap->DecalManager();
  FPlayers->SeasonSet = FMap->SeasonSet();
  FPlayers->MaterialInterfaces = FResource->MaterialLibraryInterfaceCollection();
  // Why through RenderTree(): the resource outlives the render object while the project closes.
  FResource->MaterialLibraryInterfaceCollection()->OnMaterialsChanged = [this] {
    if (!RenderTree())
      return;
    // The partition also holds children that are not game objects, such as decals; the cast passes
    // them over.
    for (TQVRBaseSceneObject* Child : RenderTree()->SpacePartition()->Children())
      if (auto* Object = dynamic_cast<TXGameObject*>(Child))
        Object->RefreshRenderPools();
  };

  FPlayers->TrackPointLibrary = FResource->TrackPointLibrary();
  FPlayers->AnimationsLibrary = FResource->AnimationsLibrary();
  FPlayersServices = std::make_unique<TProjectPlayersServices>(this);
  // Set before the game, edit and record managers exist. That works because the services look each
  // of them up at the call and do without a missing one.
  FPlayers->Services = FPlayersServices.get();
  FScenarioList = std::make_unique<TXScenarioList>(FPlayers.get());
  FScenarioList->SetPlayerList(&FPlayers->Peers());
  FPlayers->SetScenarioList(FScenarioList.get());
  Tree->HorizonRender()->SetPlayers(FPlayers.get());

  FEditManager = std::make_unique<TXEditManager>(this);
  Made("EditManager");
  FGameManager = std::make_unique<TXGameManager>(this);
  Made("GameManager");
  // One source serves both managers, and the mark is kept on the object itself, so the editor's
  // list and the game's list set the same flag.
  FPickSource = std::make_unique<TXPartitionPickSource>(Tree->SpacePartition());
  FEditManager->SetPickSource(FPickSource.get());
  FGameManager->SetPickSource(FPickSource.get());
  FRecordManager = std::make_unique<TXRecordManager>(this);
  FRecordServices = std::make_unique<TProjectRecordServices>(this);
  FRecordManager->SetServices(FRecordServices.get());
  FRecordManager->OnMapRequest = [this](const TXLanMapRequest& ARequest) { return RequestLanMap(ARequest); };
  Made("RecordManager");

  // Made with the project as its owner, yet the destructor deletes it itself, at a fixed point
  // after the parts that were given this pointer.
  FCadencer = new TQVRCadencer(this);
  Made("Cadencer");
  FCadencer->SetMaxDeltaTime(1.0);
  FCadencer->SetScene(FRender->Scene());
  FCadencer->OnProgress = [this](TQVRCadencer* S, Double D, Double N) { CadencerProgress(S, D, N); };
  FCadencer->OnProgressBegin = [this](TQVRCadencer* S, Double D, Double N) { CadencerProgressBegin(S, D, N); };
  FCadencer->OnProgressEnd = [this](TQVRCadencer* S, Double D, Double N) { CadencerProgressEnd(S, D, N); };
  // A replay that kept its frames steps by them, whatever the clock does.
  FCadencer->StepPlan = [this](Double AGathered, TQVRPlannedStep& AStep) { return FRecordManager->PlanStep(AGathered, AStep); };
  FWallConstructor = std::make_unique<TXWallConstructor>();
  Made("WallConstructor");
  // The map's triggers and camera tracks outlast NewMap and Clear, which empty the map in place,
  // so these links are set only here.
  FMap->TriggerManager()->SetCadencer(FCadencer);
  FMap->TriggerManager()->SetDateTimeManager(DateTimeManager());
  FAIRegionManager = std::make_unique<TXAIRegionManager>(nullptr);
  // Disabled as the map's other modules until the project enters a mode.
  FAIRegionManager->Enabled = false;
  FAIRegionManager->SetPlayers(FPlayers.get());
  FAIRegionManager->SetSpacePartition(Tree->SpacePartition());
  FAIRegionManager->SetCadencer(FCadencer);
  Tree->AIRegionViewer()->AIRegions = FAIRegionManager->AIRegions();
  FMap->CameraTrackList()->SetCadencer(FCadencer);
  FMap->CameraTrackList()->SetDateTimeManager(DateTimeManager());
  FMap->CameraTrackList()->SetCamera(Camera());
  // A mark is described by the names of the owner and of the object; OnFindMarkObject goes the
  // other way. For anything but a game object both names stay as they were.
  Camera()->OnMarkNames = [](TQVRBaseSceneObject* AObject, String& APlayer, String& ACustom) {
    if (const auto* G = dynamic_cast<TXGameObject*>(AObject)) {
      APlayer = G->GetPlayerName();
      ACustom = G->GetCustomName();
    }
  };
  Camera()->OnElasticTargetFollowable = [](TQVRBaseSceneObject* AObject) {
    const auto* G = dynamic_cast<TXGameObject*>(AObject);
    const TXMainProperty* Main = G && G->Properties() ? G->Properties()->MainProperty() : nullptr;
    // The camera may follow a playable object, or one whose enabled main property has TargetObject
    // set, but not one that is being destroyed.
    return G && !G->Destroying() && (G->GetPlayableObject() || (Main && Main->Enabled && Main->TargetObject));
  };
  Camera()->OnRefuseElasticTarget = [this](TQVRBaseSceneObject* AObject) {
    const auto* G = dynamic_cast<TXGameObject*>(AObject);
    const TXPlayer* Mine = FGameManager->Player();
    // Only an enemy of the controlled player is refused. While nobody is controlled, or for an
    // object without an owner, nothing is.
    return G && Mine && G->Player() && Mine->IsEnemyPlayer(G->Player());
  };
  Camera()->OnFindMarkObject = [this](const String& APlayer, const String& ACustom) -> TQVRBaseSceneObject* {
    const TXPlayer* Owner = FPlayers ? FPlayers->FindPlayerByName(APlayer) : nullptr;
    // An unknown player name and an unknown object name both end in nullptr, so a mark whose
    // object is gone simply finds nothing.
    return Owner ? Owner->FindGameObjectByCustomName(ACustom) : nullptr;
  };
  Camera()->OnIntervalFactor = [this] { return DateTimeManager() ? DateTimeManager()->GetCurrentIntervalFactor() : 1.f; };
  Camera()->OnGroupCentres = [this] { return ProjectGroupCentres(FGameManager ? FGameManager->Player() : nullptr); };
  Camera()->OnObjectsTop = [this](Single AX, Single AZ, Single& ATop) { return RayCastObjectsTop(AX, AZ, ATop); };
  // The answer tells whether the direction was set; for an object that is not a game object
  // ADirection is left alone.
  Camera()->OnMarkDirection = [](TQVRBaseSceneObject* AObject, TVector3f& ADirection) {
    auto* G = dynamic_cast<TXGameObject*>(AObject);
    if (G)
      ADirection = G->GetTransformedVirtualDirection();
    return G != nullptr;
  };

  GetDMScript()->SetProject(this);

  FMode = pmNone;
  FFileNameProject.clear();
  FFileNameGameMap.clear();
  // The 1 in this text and FMapCoreVersion below state the same version and have to be changed
  // together.
  FFileGameMapVersion = MakeMapHeaderString("0.0", ExeBuildVersion, 1);
  FMapCoreVersion = 1;

  TXBaseControl* Gui = Tree->GuiBaseControl();
  FGuiServices = std::make_unique<TProjectGuiServices>(this);
  Gui->SetServices(FGuiServices.get());
  Gui->SetMiniMap(Tree->MiniMap());
  Gui->RegisterRoot();
  BindGuiToGameManager();
  Gui->SetProject(this);
  Gui->SetButtonCollection(FResource->ButtonCollection());
  Gui->SetFontCollection(FResource->FontCollection());
  Gui->SetWideFontCollection(FResource->WideFontCollection());
  TXProgressBar* Bar = Tree->ProgressBar();
  Bar->SetButtonCollection(FResource->ButtonCollection());
  Bar->SetFontCollection(FResource->FontCollection());
  Bar->SetWideFontCollection(FResource->WideFontCollection());
  Bar->SetProject(this);
  Bar->SetServices(FGuiServices.get());

  Tree->ArrowBrush()->SetMaterialLibrary(FResource->BrushMaterialLibrary());
  Tree->StretchBrush()->SetMaterialLibrary(FResource->BrushMaterialLibrary());
  Tree->GroupDataViewer()->SetMaterialLibrary(FResource->BrushMaterialLibrary());
  // The viewer calls the height Z and the ground pair X and Y, so its AY is passed on as the
  // world's Z.
  Tree->GroupDataViewer()->RayCast = [this](Single AX, Single AY, Single& AZ) { AZ = TerrainHeightAt(AX, AY); };

  FSoundManager = std::make_unique<TXSoundManager>();
  Made("SoundManager");
  FSoundManager->SetListener(Camera());
  TXAmbientThreadCollection* Ambient = FMap->AmbientSound();
  Ambient->SetListener(Camera());
  // The camera is looked up at each question, so a change of the current camera is followed;
  // without one the height is 0.
  Ambient->SetCameraHeightQuery([this] {
    TXCamera* Eye = Camera();
    return Eye ? Eye->CurrentTrnHeight() : 0.0f;
  });

  TXPFXCollection* PFX = FResource->PFXCollection();
  PFX->SetCadencer(FCadencer);
  PFX->SetRayCastFunction([this](Single AX, Single AZ) { return TerrainHeightAt(AX, AZ); });
  PFX->SetPerlinFXRenderer(Tree->PerlinFXRenderer());
  PFX->SetFireFXRenderer(Tree->FireFXRenderer());
  PFX->SetTracerFXRenderer(Tree->TracerFXRenderer());
  PFX->SetThorFXRenderer(Tree->ThorFXRenderer());
  PFX->SetFountainFXRenderer(Tree->FountainFXRenderer());

  FResource->SetMiniMap(Tree->MiniMap());
  FResource->SetGuiBaseControl(Gui);

  ResetRequests();

  FWallConstructor->SetProject(this);
  FWallConstructor->SetPlayers(FPlayers.get());
  // The players' logic builds walls through this adapter, which works on FWallConstructor, so the
  // constructor has to be made before it.
  FStretchWalls = std::make_unique<TXWallConstructorStretchWalls>(FWallConstructor.get());
  FPlayers->Logics()->SetWalls(FStretchWalls.get());
  FWallSite = MakeWallConstructorSite();
  FWallConstructor->SetSite(FWallSite.get());

  FMapGen = std::make_unique<TXMapGenerator>();
  Made("MapGen");
  FMapGen->SetProject(this);
  FMapGen->SetSite(ProjectMapGeneratorSite(this));
  FDecalSetManager = std::make_unique<TXDecalSetManager>();
  Made("DecalSetManager");
  FDecalSetManager->SetProject(this);
  // Both queries test the pointer because the decal set manager is freed after the map and the
  // resource.
  FDecalSetManager->SetDecalCollectionQuery([this] { return FResource ? FResource->DecalCollection() : nullptr; });
  FDecalSetManager->SetDecalManagerQuery([this] { return FMap ? FMap->DecalManager() : nullptr; });
  FGlobalMapGen = std::make_unique<TXGlobalMapGenerator>();
  Made("GlobalMapGen");
  FGlobalMapGen->SetProject(this);
  FGlobalMapGen->SetSite(ProjectGlobalMapSite(this));
  FDecalSetManager->SetGlobalMapGenerator(FGlobalMapGen.get());

  FPickList = std::make_unique<TPersistentObjectList>();
  // The list keeps its memory when it is cleared, so filling it again and again does not allocate
  // each time.
  FPickList->SetFreeCapacityOnClear(false);
  Made("PickList");
}

void TXProject::BindGuiToGameManager()
{
  // The callbacks capture the GUI root directly. That holds because the game manager, which owns
  // the events, is freed before the renderer with the GUI.
  TXBaseControl* Gui = GuiBaseControl();
  TXGameManagerEvents& E = FGameManager->Events;
  E.OnBeginSelection = [Gui] { Gui->DoBeginSelection(); };
  E.OnEndSelection = [Gui] { Gui->DoEndSelection(); };
  E.OnBeforeSWallProcess = [Gui] { Gui->DoBeforeSWallProcess(); };
  E.OnProcessSelection = [Gui](bool AWasClick) { Gui->DoProcessSelection(AWasClick); };
  // Of these events this one hands the GUI's answer back to the game manager. Commands are named
  // to the GUI by their index.
  E.OnBeforeCmdExecute = [Gui](TXCmd* ACmd) { return Gui->DoBeforeCmdExecute(ACmd->Index()); };
  E.OnCmdExecute = [Gui](TXCmd* ACmd) { Gui->DoCmdExecute(ACmd->Index()); };
  E.OnCameraDistance = [Gui] { Gui->DoCameraDistance(); };
  E.OnCameraRotate = [Gui] { Gui->DoCameraRotate(); };
}

TXProject* TXProject::CreateForView(TComponent* AOwner, const String& AFileName, TXViewerMode AMode, void* AHandle,
                                    TViewWindow* AForm)
{
  auto* Project = new TXProject(AOwner);
  // One side alone frees the project when loading fails: without an owner this guard does, with an
  // owner the guard is empty and the catch block deletes it.
  std::unique_ptr<TXProject> Guard(AOwner ? nullptr : Project);
  try {
    // The clock stands still until everything is loaded, so that no progress event meets a
    // half-loaded project.
    Project->FCadencer->SetEnabled(false);
    TXViewer* Viewer = Project->FViewer.get();
    Viewer->BeginUpdateOf(AMode);
    Viewer->SetHandle(AHandle);
    Viewer->SetForm(AForm);
    Viewer->SetViewerMode(AMode);
    Project->LoadProjectFromFile(AFileName);
    Project->FFileNameProject = AFileName;
    // This has to follow the loading of the project, since the script's file name is read from the
    // resource.
    GetDMScript()->LoadGlobal(Project->FResource->Value(rkDMScriptGlobalFileName));
    Project->FCadencer->SetEnabled(true);
  } catch (...) {
    // Without an owner the guard deletes the project as the exception leaves, and a delete here
    // would be the second one.
    if (AOwner)
      delete Project;
    throw;
  }
  if (!GlobalProject)
    GlobalProject = Project;
  // From here on the project belongs to the caller, or to AOwner when there is one.
  Guard.release();
  return Project;
}

TXProject::~TXProject()
{
  // The function set in the constructor captures this project and would otherwise be called after
  // its end.
  SetGuiCursorSource(nullptr);
  // With pmNone IsMouseNavigationMode answers false without touching the game or edit manager,
  // both of which are freed below.
  FMode = pmNone;
  FViewer->SetViewerMode(vmNone);
  // The recorder is stopped while the players and the map it works with still exist.
  FRecordManager->Terminate(0);
  // The listener is the camera, which goes with the renderer, and the sound manager is freed only
  // after that. The map's ambient sound lets go of it for the same reason.
  FSoundManager->SetListener(nullptr);
  FMap->AmbientSound()->SetListener(nullptr);

  FEditManager.reset();
  // Once this is gone, the services' hooks for deleted players and groups find no game manager and
  // skip their work, so the freeing below does not reach into its lists.
  FGameManager.reset();
  FScenarioList.reset();
  // Why the regions before the objects: freeing objects reports their moves to the partition's hook.
  FAIRegionManager.reset();
  // Why the objects first: they refer to their players, races and the map's world.
  FRender->RenderTree()->SpacePartition()->FreeChildren();
  FPlayers.reset();
  FMap.reset();
  FResource.reset();
  FRender.reset();
  FViewer.reset();
  // By now the users of the clock are gone: the regions, the map's triggers and camera tracks, and
  // the effects of the resource.
  delete FCadencer;
  FCadencer = nullptr;
  FWallConstructor.reset();
  FWallSite.reset();
  FSoundManager.reset();
  FRecordManager.reset();
  FUserProfile.reset();
  FSnapShotBitmap.reset();
  FMapGen.reset();
  FDecalSetManager.reset();
  FGlobalMapGen.reset();
  FPickList.reset();
  if (GlobalProject == this)
    GlobalProject = nullptr;
  // GlobalProject is settled just above, so the script host falls back to another project that is
  // still alive, or to none, but not to this one.
  if (GetDMScript()->Project() == this)
    GetDMScript()->SetProject(GlobalProject);
}

// ---- what is reached through the owned objects ----

TQVRScene* TXProject::Scene() const { return FRender ? FRender->Scene() : nullptr; }
// These getters answer nullptr before a part is made and after it is freed, so callbacks may ask
// during construction and closing as well.
TXRenderTree* TXProject::RenderTree() const { return FRender ? FRender->RenderTree() : nullptr; }
TXTerrain* TXProject::Terrain() const { return FRender ? FRender->RenderTree()->Terrain() : nullptr; }
TXEnvironment* TXProject::Environment() const { return FRender ? FRender->RenderTree()->Environment() : nullptr; }
TXBaseControl* TXProject::GuiBaseControl() const
{
  return FRender ? FRender->RenderTree()->GuiBaseControl() : nullptr;
}
TXCameraList* TXProject::CameraList() const { return FRender ? FRender->RenderTree()->CameraList() : nullptr; }
TXCursorLayer* TXProject::CursorLayer() const { return FRender ? FRender->RenderTree()->CursorLayer() : nullptr; }
Single TXProject::CameraGroundHeight(Single AX, Single AZ) const
{
  const Single Ground = TerrainHeightAt(AX, AZ);
  const TXTerrain* T = Terrain();
  const TXTerrainData* D = T ? T->TerrainData() : nullptr;
  if (!D)
    return Ground;
  // A point far off the map (or no number) names a cell just off the grid, never past the integers.
  const auto Cell = [](Single AAt, Integer ASize) {
    // Cell 0 starts at minus half the size: on a map 128 wide AX = -64 gives 0, 63.5 gives 127,
    // and 500 is held at 128, one past the last cell. The limit is applied in 64 bits, before the
    // value is narrowed to Integer.
    return Integer(std::clamp<Int64>(Int64(FloatFloor(AAt)) + ASize / 2, -1, ASize));
  };
  const TXWaterProxy* Water = D->GetWaterProxy(Cell(AX, D->Width()), Cell(AZ, D->Height()));
  // The water's surface is its offset plus the height of its position: with 0.5 and 3 it lies at
  // 3.5, which wins over ground at 2. Ground that rises above the water stays the answer.
  return Water ? std::max(Ground, Water->WaterOffset() + Water->Position()->Y()) : Ground;
}

TXDateTimeManager* TXProject::DateTimeManager() const
{
  const TXEnvironment* E = Environment();
  return E ? E->DateTimeManager() : nullptr;
}
TXCamera* TXProject::Camera() const
{
  const TXCameraList* List = CameraList();
  return List ? List->CurrentCamera() : nullptr;
}
TXRaces* TXProject::Races() const { return FResource ? FResource->Races() : nullptr; }
TXSpacePartition* TXProject::SpacePartition() const { return RenderTree() ? RenderTree()->SpacePartition() : nullptr; }
TXSoundVolumes* TXProject::SoundVolumes() const { return RenderTree() ? RenderTree()->SoundVolumes() : nullptr; }
TXDecalManager* TXProject::DecalManager() const { return FMap ? FMap->DecalManager() : nullptr; }
TXTriggerManager* TXProject::TriggerManager() const { return FMap ? FMap->TriggerManager() : nullptr; }
TXCameraTrackList* TXProject::CameraTrackList() const { return FMap ? FMap->CameraTrackList() : nullptr; }
TXAmbientThreadCollection* TXProject::AmbientSound() const { return FMap ? FMap->AmbientSound() : nullptr; }
Integer TXProject::MapWidth() const { return FMap ? FMap->Width() : 0; }
Integer TXProject::MapHeight() const { return FMap ? FMap->Height() : 0; }

bool TXProject::IsMouseNavigationMode() const
{
  if (FMode == pmRun)
    return FGameManager->NavigationMode();
  if (FMode == pmEdit)
    return FEditManager->NavigationMode();
  return false;
}

// ---- requests ----

void TXProject::RequestMap(const String& AFileName)
{
  // Nothing is loaded here. The flag and the name wait to be read, a second request replaces the
  // first, and ResetRequests drops both.
  FNeededMap = true;
  FNeededMapFileName = AFileName;
}

void TXProject::ResetRequests()
{
  FNeededClose = false;
  FNeededMap = false;
  FNeededMapFileName.clear();
  FNeededGenMap = false;
  FNeededGen = TXGenMapRequest();
  // Each reset draws a new key, so a generation that is asked for without setting one does not
  // repeat the last map's key except by chance.
  FNeededGen.RandKey = Int64(RandomInteger(0x7FFFFFFF));
}

// ---- operations ----

void TXProject::Clear()
{
  // What points at groups and objects is emptied first, then the scenarios and the players, and
  // only then the map and the libraries that the players' objects refer to.
  RenderTree()->GroupDataViewer()->Clear();
  FGameManager->ResetInput();
  FEditManager->ResetInput();
  FScenarioList->Clear();
  FPlayers->ClearPlayers();
  FAIRegionManager->AIRegions()->Clear();
  FMap->Clear();
  FResource->ClearLibraries();
  // The emptied players are taken off the clock here; NewMap has no such step.
  FCadencer->Unsubscribe(FPlayers.get());
  FFileNameProject.clear();
  FFileNameGameMap.clear();
  FProjectName.clear();
  FMapName.clear();
  FMapDescription.clear();
  FLanSettingsRead = false;
  ResetRequests();
}

// Starts an empty map within the loaded project: unlike Clear it keeps the project's name, its
// file name and the resource's libraries.
void TXProject::NewMap(Integer AWidth, Integer AHeight, Byte ATile)
{
  FResource->PFXCollection()->ClearEffects();
  FGameMapType = gmtOriginal;
  RenderTree()->GroupDataViewer()->Clear();
  FAIRegionManager->AIRegions()->Clear();
  // The controlled player is released before ClearPlayers deletes it.
  FGameManager->SetPlayer(nullptr);
  FGameManager->ResetInput();
  FEditManager->ResetInput();
  FScenarioList->Clear();
  FPlayers->ClearPlayers();
  FResource->Races()->UnloadLODActors();
  FMap->NewMap(AWidth, AHeight, ATile);
  Camera()->StopMoving();                      // the bounds of the new map
  FMapName.clear();
  FMapDescription.clear();
  // This also wipes the generation request, so a caller that still needs its values has to copy
  // them before calling NewMap.
  ResetRequests();
  FWallConstructor->Clear();
  FFileNameGameMap.clear();
  // The core version is the one the project has now, not the 1 that the constructor starts with.
  FFileGameMapVersion = MakeMapHeaderString("0.0", ExeBuildVersion, FMapCoreVersion);
  FRecordManager->Clean();
  FMapGen->Prepare();
  // Why released at once: a generation allocates its own, and a big map's grids would stay unused.
  FMapGen->ReleaseGrids();
}

String TXProject::UserResourceFileName() const
{
  const String& Name = FResource->FileName();
  if (Name.empty())
    return String();
  // With SaveToGameRoot the resource is written back over the file it came from. Otherwise only
  // the file name is kept: ".\data\resources\config.res" becomes config.res in the save folder.
  return FSaveToGameRoot ? Name : PerUserFileName(Name);
}

void TXProject::SaveUserSettings()
{
  // The name is put into the resource before it is written, so that the saved file names the
  // profile in use.
  FResource->SetProfileName(FUserProfile->Name());
  const String FileName = UserResourceFileName();
  // Why skipped without a name: the save folder alone names no file to write.
  if (!FileName.empty() && !FResource->SaveToFile(FileName))
    DebugErrorLog("SaveUserSettings: cannot write " + FileName);
  // The profile is saved even when the resource could not be written; that failure is only logged.
  FUserProfile->SaveProfile();
}

void TXProject::PauseProgress()
{
  // A second pause must not get past this line: it would store the groups as paused by the first
  // one, and resuming would then leave them silent.
  if (!FCadencer->Enabled())
    return;
  if (TQVRSoundManager* Sound = GetActiveSoundManager())
    for (int I = 0; I < 5; ++I) {
      // The earlier state is kept for each group, so that one the user had already paused stays
      // paused after ResumeProgress.
      FSavedGroupPaused[I] = Sound->GetGroupPlayingMode(cProjectPauseGroups[I], spmPause);
      Sound->SetGroupPlayingMode(cProjectPauseGroups[I], spmPause, true);
    }
  FCadencer->SetEnabled(false);
}

void TXProject::ResumeProgress()
{
  // Without a pause before it this does nothing, so saved states that are out of date are not
  // applied to the groups.
  if (FCadencer->Enabled())
    return;
  if (TQVRSoundManager* Sound = GetActiveSoundManager())
    for (int I = 0; I < 5; ++I)
      Sound->SetGroupPlayingMode(cProjectPauseGroups[I], spmPause, FSavedGroupPaused[I]);
  FCadencer->SetEnabled(true);
}

bool TXProject::ProgressPauseMode() const
{
  return RenderTree()->ProgressPauseMode();
}

void TXProject::SetProgressPauseMode(bool AValue)
{
  // Unlike PauseProgress this leaves the cadencer enabled and only marks it as paused. The render
  // tree, the cadencer and the GUI are told together and have to agree, as the getter asks the
  // render tree alone.
  RenderTree()->SetProgressPauseMode(AValue);
  FCadencer->SetPaused(AValue);
  if (TXBaseControl* Gui = GuiBaseControl())
    Gui->SetProgressHeld(AValue);
}

TQVRAntiAliasing TXProject::AntiAliasing() const
{
  return FViewer->AntiAliasing();
}

void TXProject::SetAntiAliasing(TQVRAntiAliasing AValue)
{
  // Which of the viewer's two setters is used depends on the HDR type at this moment, so the type
  // should be settled before the call.
  if (RenderTree()->HDRType() != htNone)
    FViewer->SetDirectAntiAliasing(AValue);
  else
    FViewer->SetAntiAliasing(AValue);
}

Single TXProject::TerrainHeightAt(Single AX, Single AZ) const
{
  const TXTerrain* T = Terrain();
  // The terrain counts its second axis against the world's Z: a point at world Z = 30 is looked up
  // at -30. Without a terrain the height is 0.
  return T ? T->GetHeightAt(AX, -AZ) : 0;
}

// ---- the clock's events ----

void TXProject::CadencerProgressBegin(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime)
{
  (void)ASender;
  // The times are stored before AdvanceClock because the recorder reads them back through its
  // services: ClockAdvance multiplies DeltaTime, which would still be that of the last frame.
  FDeltaTime = ADeltaTime;
  FNewTime = ANewTime;
  FRecordManager->AdvanceClock();
}

void TXProject::RebaseClock(Double AStepTime, Double ANewTime)
{
  if (FCadencer)
    FCadencer->Rebase(AStepTime, ANewTime);
  // The project's copy is moved along with the cadencer; otherwise NewTime() would give the old
  // time until the next begin event. DeltaTime is left as it is.
  FNewTime = ANewTime;
}

void TXProject::CadencerProgressEnd(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime)
{
  (void)ASender;
  (void)ADeltaTime;
  (void)ANewTime;
  // Closes what AdvanceClock opened in the begin event, so the work of the frame lies between the
  // two. The times need no storing here, as the begin event has done it.
  FRecordManager->EndFrame();
}
