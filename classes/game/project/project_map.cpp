// The project's frame step, its modes and deferred requests, and the map file it writes and reads.
#include "game/project/project.h"

#include "rtl/random.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/environment/clouds.h"
#include "game/environment/environment.h"
#include "game/environment/sound_manager.h"
#include "game/generator/generators.h"
#include "game/generator/wall_constructor.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/lan/lan_info.h"
#include "game/lan/record_manager.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/races.h"
#include "game/objects/object_motion.h"
#include "game/objects/track_point.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/environment/sound_library.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "game/objects/state_machine.h"
#include "game/objects/triggers.h"
#include "game/objects/world.h"
#include "game/players/players.h"
#include "game/project/scene/camera_list.h"
#include "game/project/camera_track.h"
#include "game/project/scenario.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/map_stream.h"
#include "game/project/profile_files.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "game/materials/material_interface.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/decals.h"
#include "rtl/exceptions.h"
#include "rtl/numbers.h"
#include "rtl/string_list.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/terrain_borders.h"
#include "game/players/player.h"
#include "game/terrain/terrain.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
// What a load that replaces the world releases.
#include "game/gui/buttons.h"
#include "game/materials/material_interface.h"
#include "game/players/ai_regions.h"
#include "game/render/overlays.h"
#include "game/terrain/tile_block.h"

namespace {

constexpr const char* cMapSignature = "QVRMap13";

// The path thread of the map's world, paused for the scope.
class TMapPathPause
{
public:
  explicit TMapPathPause(TXMap* AMap) : FThread(AMap->World()->PathDataThread()) { FThread->Suspend(); }
  ~TMapPathPause() { FThread->Resume(); }
  TMapPathPause(const TMapPathPause&) = delete;
  TMapPathPause& operator=(const TMapPathPause&) = delete;

private:
  TPathDataThread* FThread;
};

// The scene buffer's rendering context, entered for the scope when the buffer has one and no
// context is current: display lists and textures made or freed between frames belong to it.
class TMapContextScope
{
public:
  explicit TMapContextScope(TQVRSceneBuffer* ABuffer)
  {
    if (ABuffer && ABuffer->HasContext() && !GetCurrentRenderContext()) {
      FContext = ABuffer->RenderingContext();
      FContext->Enter();
    }
  }
  ~TMapContextScope()
  {
    if (FContext)
      FContext->Leave();
  }
  TMapContextScope(const TMapContextScope&) = delete;
  TMapContextScope& operator=(const TMapContextScope&) = delete;

private:
  TQVRContext* FContext = nullptr;             // not owned
};

// The game program forgets the queued path requests of the world it is about to replace.
void ProjectDropPathRequests(TXMap* AMap)
{
  TPathDataThread* Thread = AMap->World()->PathDataThread();
  if (ProgramKind() == pkEngine && Thread->GetRequestCount() > 0)
    Thread->ClearRequestsSynchronized();
}

// Two project file names name the same file: both expanded to full names (relative names from the
// program folder), compared without case.
// Why without case: the path layer finds engine names without regard to case, as Windows does.
bool ProjectSameProjectFile(const String& A, const String& B)
{
  try {
    return SameText(ExpandFileName(A), ExpandFileName(B));
  } catch (const Exception&) {
    return false;
  }
}

// A project file name in one spelling: backslashes, no ".\" prefix, compared without case.
String ProjectComparableName(const String& AName)
{
  String Name = AName;
  for (char& C : Name)
    if (C == '/')
      C = '\\';
  while (Name.rfind(".\\", 0) == 0)
    Name.erase(0, 2);
  return UpperCase(Name);
}

bool ProjectHasParentStep(const String& AName)
{
  const String Name = ProjectComparableName(AName);
  size_t Start = 0;
  while (Start <= Name.size()) {
    const size_t End = Name.find('\\', Start);
    const String Part = Name.substr(Start, End == String::npos ? String::npos : End - Start);
    if (Part == "..")
      return true;
    if (End == String::npos)
      break;
    Start = End + 1;
  }
  return false;
}

// The frame checks of a load, done before anything changes: the header, the identifier, and the
// game-map section with its terrain-map size.
struct TMapFrame
{
  String Header;
  Integer CoreVersion = 0;
  bool HasUID = false;
  TXMapUID UID{};
  Int64 AfterUID = 0;
  Integer Width = 0, Height = 0;
  Byte Resolution = 0;
};

Integer ProjectCoreVersion(const String& AHeader)
{
  const size_t At = AHeader.find("Core.Ver");
  if (At == String::npos)
    return 0;
  const size_t From = std::min(At + 9, AHeader.size());   // a header may end inside the key
  const size_t To = AHeader.find(']', From);
  return StrToIntDef(AHeader.substr(From, To == String::npos ? String::npos : To - From), 0);
}

// Reads the header and the identifier; false (the position restored) without the signature.
// Why the length is checked: files older than the identifier hold no 32 bytes there.
bool ProjectReadHead(TStream* AStream, TMapFrame& AFrame)
{
  TXMapReader R(AStream, "Map header");
  AFrame.Header = R.ReadString("header");
  if (AFrame.Header.find(cMapSignature) == String::npos)
    return false;
  AFrame.CoreVersion = ProjectCoreVersion(AFrame.Header);
  const Int64 At = AStream->Position();
  if (R.Left() >= 36 && AStream->ReadInteger() == 32) {
    AStream->ReadBuffer(AFrame.UID.data(), 32);
    AFrame.HasUID = true;
  } else {
    AStream->SetPosition(At);
  }
  AFrame.AfterUID = AStream->Position();
  return true;
}

// Checks the frame of the whole file; raises EReadError naming what is missing.
void ProjectCheckFrame(TStream* AStream, TMapFrame& AFrame)
{
  if (!ProjectReadHead(AStream, AFrame))
    throw EReadError("Map header at offset 0: no \"QVRMap13\" signature");
  TXMapReader R(AStream, "Map file");
  R.SeekTag("GameMapBegin");
  R.SeekTag("TerrainMapBegin");
  AFrame.Width = R.ReadInt("map width");
  AFrame.Height = R.ReadInt("map height");
  AFrame.Resolution = R.ReadByte("world resolution");
  R.SeekTag("GameMapEnd");
  AStream->SetPosition(AFrame.AfterUID);
}

// A flag of the project set for the scope, cleared however it ends.
class TProjectFlagScope
{
public:
  explicit TProjectFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TProjectFlagScope() { FFlag = false; }
  TProjectFlagScope(const TProjectFlagScope&) = delete;
  TProjectFlagScope& operator=(const TProjectFlagScope&) = delete;

private:
  bool& FFlag;
};

bool ProjectSameUID(const TXMapUID& A, const TXMapUID& B)
{
  const size_t Length = std::min<size_t>(A[0], 31);
  return A[0] == B[0] && std::memcmp(A.data() + 1, B.data() + 1, Length) == 0;
}

// Writes AData to a temporary file beside ANative, flushes it to the disk and renames it over the
// target. False (the old file untouched, the temporary removed) on any failure.
bool ProjectReplaceFile(const String& ANative, const TMemoryStream& AData, String& AError)
{
  namespace fs = std::filesystem;
  const fs::path Target(ANative);
  std::error_code E;
  fs::create_directories(Target.parent_path(), E);
  RemoveStaleSavingFiles(Target.parent_path().string(), 0);
  const fs::path Temp = Target.parent_path() / (Target.filename().string() + cSavingSuffix);
  const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    AError = "cannot create " + Temp.string();
    return false;
  }
  // Held while written: a cleaner leaves a locked one alone.
  ::flock(Fd, LOCK_EX | LOCK_NB);
  const char* Bytes = reinterpret_cast<const char*>(AData.Memory());
  Int64 Left = AData.Size();
  bool Ok = true;
  while (Ok && Left > 0) {
    const ssize_t N = ::write(Fd, Bytes, size_t(std::min<Int64>(Left, 1 << 20)));
    Ok = N > 0;
    Bytes += N > 0 ? N : 0;
    Left -= N > 0 ? N : 0;
  }
  Ok = Ok && ::fsync(Fd) == 0;
  Ok = ::close(Fd) == 0 && Ok;
  if (Ok) {
    fs::rename(Temp, Target, E);
    Ok = !E;
  }
  if (!Ok) {
    AError = "cannot write " + Target.string();
    fs::remove(Temp, E);
  }
  InvalidateFolderIndexOf(Target.string());
  return Ok;
}

} // namespace

// ---- modes ----

void TXProject::SetMode(TXProjectMode AValue)
{
  SetProgressPauseMode(false);
  RenderTree()->GroupDataViewer()->Clear();
  FEditManager->ResetInput();
  FGameManager->ResetInput();
  TXBaseControl* Gui = GuiBaseControl();
  if (FMode == pmRun && Gui)
    Gui->DoDestroyGUI();
  FMode = AValue;
  if (AValue == pmRun)
    FRecordManager->SetMode(FRecordManager->LanRole() != 0 ? rmLanSession
                            : FGameMapType == gmtReplay   ? rmPlayback
                                                          : rmRecording);
  else
    FRecordManager->SetMode(rmNone);
  FMap->SoundVolumes()->SetVisible(AValue != pmRun);
  if (AValue == pmRun) {
    FEditManager->LeaveEditMode();
    FGameManager->EnterRunMode();
  } else {
    FGameManager->LeaveRunMode();
    FEditManager->EnterEditMode();
  }
  const bool Enabled = AValue != pmNone;
  if (Enabled)
    FCadencer->Subscribe(FPlayers.get());
  else
    FCadencer->Unsubscribe(FPlayers.get());
  FPlayers->SetEnabled(Enabled);
  FMap->TriggerManager()->SetEnabled(Enabled);
  FMap->CameraTrackList()->SetEnable(Enabled);
  FAIRegionManager->Enabled = Enabled;
  if (AValue == pmRun) {
    FMap->RunStartState();
    if (Gui)
      Gui->DoCreateGUI();
  }
}

void TXProject::SetModeWithSceneHeld(TXProjectMode AValue)
{
  struct TSceneHold
  {
    TQVRScene* Scene;
    ~TSceneHold()
    {
      Scene->EndUpdate();
      Scene->UnlockNotifications();
    }
  } Hold{Scene()};
  Hold.Scene->LockNotifications();
  Hold.Scene->BeginUpdate();
  SetMode(AValue);
}

// ---- requests ----

void TXProject::RequestGenMap(const TXGenMapRequest& ARequest)
{
  FNeededGen = ARequest;
  FNeededGenMap = true;
}

bool TXProject::RequestLanMap(const TXLanMapRequest& ARequest)
{
  if (!ARequest.Generate) {
    FNeededMapFileName = ARequest.MapFileName;
    FNeededMap = true;
    return true;
  }
  // The other generation fields (season set, castle type, border, post-generation state) keep theirs.
  TXGenMapRequest R = FNeededGen;
  R.MapFile = ARequest.MapFile;
  R.Zone = ARequest.Zone;
  R.Preset = ARequest.Preset;
  R.Width = ARequest.Width;
  R.Height = ARequest.Height;
  R.NumCells = ARequest.NumCells;
  R.RandKey = ARequest.RandKey;
  R.SeasonInd = ARequest.SeasonInd;
  R.WaterInd = ARequest.WaterInd;
  R.MapInfoFile = ARequest.MapInfoFile;
  R.TrigFile = ARequest.TrigFile;
  R.SndVolFile = ARequest.SndVolFile;
  R.AmbSndFile = ARequest.AmbSndFile;
  R.InitMachineFile = ARequest.InitMachineFile;
  R.InitMachineState = ARequest.InitMachineState;
  R.GuiFile = ARequest.GuiFile;
  R.GuiState = ARequest.GuiState;
  R.LightName = ARequest.LightName;
  RequestGenMap(R);
  return true;
}

// ---- the frame ----

void TXProject::CadencerProgress(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime)
{
  (void)ASender;
  // Why the step's own times: with several steps in one tick each step advances by its own delta.
  const TQVRProgressTimes Times{ADeltaTime, ANewTime};
  // The game clock is the environment's to advance in the scene's step; while the environment does
  // not step (no view, switched off), the frame step does, so it moves once a step either way, and
  // not at all while the tree's progress is off.
  const TXEnvironment* Env = Environment();
  const bool Progress = RenderTree()->ProgressEnable();
  if (TXDateTimeManager* Clock = DateTimeManager(); Clock && Progress && !(Env && Env->StepsClock()))
    Clock->Advance(Times.DeltaTime);
  // The GUI root and the progress bar are not in the scene's tree: their step runs here, as the
  // tree's own would, and not while the tree's progress is off.
  if (Progress) {
    if (TXBaseControl* Gui = GuiBaseControl())
      Gui->Advance(Times);
    RenderTree()->ProgressBar()->Advance(Times);
  }
  FPrevMouseX = FMouseX;
  FPrevMouseY = FMouseY;
  if (TXCamera* Cam = Camera()) {
    const TVector4f P = Cam->GetWorldPosition();
    const Single Now[3] = {P[0], P[1], P[2]};
    // Why the bits: a camera that moved by any amount re-sends the mouse move, so the mouse ray
    // follows the ground under a still cursor.
    if (FInvokeMouseMove || std::memcmp(Now, FLastCameraPosition, sizeof(Now)) != 0) {
      FInvokeMouseMove = true;
      MouseMove(nullptr, FMouseShift, FMouseX, FMouseY);
    }
    std::memcpy(FLastCameraPosition, Now, sizeof(Now));
  }
  const bool Navigation = IsMouseNavigationMode();
  if (Navigation && CursorLayer())
    CursorLayer()->SetModeFlag(false);
  if (FMode == pmRun)
    FGameManager->Advance(Times.DeltaTime, Times.NewTime);
  else if (FMode == pmEdit)
    FEditManager->Advance(Times.DeltaTime, Times.NewTime);
  FMap->Advance(Times.DeltaTime, Times.NewTime);
  FSoundManager->Advance(Times);
  FMap->World()->PathDataThread()->DeliverResults();
  // A navigation drag measures each move from the press: the cursor goes back there every step.
  if (Navigation) {
    if (OnSetCursorPos)
      OnSetCursorPos(FCursorPressPos);
    else
      SetCursorPosition(FCursorPressPos.X, FCursorPressPos.Y);
  } else if (CursorLayer()) {
    CursorLayer()->SetModeFlag(true);
  }

  if (FNeededClose) {
    FNeededClose = false;
    if (OnCloseRequest)
      OnCloseRequest();
  } else if (FNeededMap) {
    const String Name = FNeededMapFileName;
    // Why the folders are checked: scripts and LAN peers name the file, and a name from outside
    // input may not reach beyond the program's maps and the profile's saves.
    // The program's maps by a relative name; the profile's saves, replays and custom maps lie in the
    // user's folder, by the absolute name the profile gives them.
    const String Comparable = ProjectComparableName(Name);
    const auto Within = [&Comparable](const String& AFolder) {
      return !AFolder.empty() && Comparable.rfind(ProjectComparableName(AFolder), 0) == 0;
    };
    // The map the person named on the command line, however a script names it again.
    const bool Named = !FAllowedMapFile.empty() && !ExpandFileName(Name).empty() &&
                       ProjectComparableName(ExpandFileName(Name)) == ProjectComparableName(ExpandFileName(FAllowedMapFile));
    if (!Named && (ProjectHasParentStep(Name) ||
                   !((!IsAbsoluteName(Name) && Comparable.rfind("DATA\\MAPS\\", 0) == 0) ||
                     Within(FUserProfile->GetSavesDir()) || Within(FUserProfile->GetReplaysDir()) ||
                     Within(FUserProfile->GetCustomsDir())))) {
      DebugErrorLog("Deferred map load refused: " + Name + " lies outside the maps and saves folders");
      FNeededMap = false;
      FNeededMapFileName.clear();
    } else {
      if (OnNeededMapReplace)
        OnNeededMapReplace(true);
      // The log tells a person's evening map by map: each game, save and replay that came.
      if (LoadMapFromFile(Name, String(), true))
        DebugLog("Map " + Name + " loaded: \"" + FMapName + "\"");
      if (OnNeededMapReplace)
        OnNeededMapReplace(false);
    }
  } else if (FNeededGenMap) {
    TXSeasonSetLibrary* Library = FResource->SeasonSetLibrary();
    Library->SetCurrentIndex(FNeededGen.SeasonSetLibInd);
    if (TXSeasonSet* Set = Library->GetCurrent()) {
      FMap->SetSeasonSet(Set);
      Set->SetSeason(FNeededGen.SeasonInd);
    }
    if (OnNeededMapReplace)
      OnNeededMapReplace(true);
    GenerateMap(FNeededGen);
    if (OnNeededMapReplace)
      OnNeededMapReplace(false);
  }
  FMouseMoved = false;
  // What scripts deleted outside the players' step goes between frames.
  if (!XPlayersDeferDeletions())
    FPlayers->FreeDoomed();
  // Last, so that a map loaded or a mini-map shown in this step has its picture in the next frame.
  RenderTree()->MiniMap()->TakeDuePicture();
}

// ---- progress ----

void TXProject::BeginProgress(const std::vector<Integer>& AWeights, bool ASaving)
{
  TXProgressBar* Bar = RenderTree()->ProgressBar();
  Bar->ClearStages();
  for (Integer W : AWeights)
    Bar->AddStage(W);
  const TXProgressBarCollection* Library = FResource->ProgressBarCollection();
  const String Layout =
      Library->GetFileName(ASaving ? FResource->ProgressBarSaveIndex() : FResource->ProgressBarLoadIndex());
  if (!Layout.empty() && Bar->Nesting() == 0) {
    try {
      Bar->LoadFromFile(Layout);
    } catch (const Exception& E) {
      DebugErrorLog("Progress bar " + Layout + ": " + E.Message());
    }
  }
  Bar->Begin();
  RepaintProgress();
}

void TXProject::ReportStage(Integer AStage, Integer APercent)
{
  if (RenderTree()->ProgressBar()->SetStageProgress(AStage, APercent))
    RepaintProgress();
}

void TXProject::ReportProgress(TXMapGenerator* AGenerator)
{
  if (AGenerator && AGenerator->Progress > RenderTree()->ProgressBar()->Percent())
    ReportStage(0, AGenerator->Progress);
}

void TXProject::RepaintProgress()
{
  if (RenderTree()->ProgressBar()->Visible())
    RepaintAndProcessMessages();
}

void TXProject::RepaintAndProcessMessages()
{
  if (HasRenderBuffer())
    FViewer->Render();
  TEventLoop* Loop = TEventLoop::Main();
  if (!Loop)
    return;
  // Why the clock waits: a frame step from a message handled here would run inside the load or the
  // generation, on a half-built world, and move the time the map file records.
  const bool Ticking = FCadencer && FCadencer->Enabled();
  if (Ticking)
    FCadencer->SetEnabled(false);
  Loop->ProcessMessages();
  if (Ticking)
    FCadencer->SetEnabled(true);
}

void TXProject::ReportStreamProgress(TQVRProgressStream* AStream)
{
  TXProgressBar* Bar = RenderTree()->ProgressBar();
  if (!FStreamProgress || Bar->StageCount() == 0)
    return;
  const Integer Percent = AStream->GetPercent();
  // Stage 0 only grows: the loader seeks back over parts it has read.
  if (Percent > Bar->StagePercent(0))
    ReportStage(0, Percent);
}

// ---- warm-up ----

bool TXProject::HasRenderBuffer() const
{
  const TQVRSceneBuffer* Buffer = FViewer->Buffer();
  return Buffer && Buffer->HasContext();
}

bool TXProject::CanWarmUp() const
{
  return HasRenderBuffer() && GL_ARB_multitexture;
}

void TXProject::WarmUpTerrain()
{
  TMapContextScope Context(FViewer->Buffer());
  Terrain()->HeightField()->BuildAllSectors([this](Integer APercent) { ReportStage(2, APercent); });
  // The landscape around the map: its meshes, lists and tile textures, made once whole.
  if (TXTerrainBorders* Borders = Terrain()->Borders(); Borders && Borders->Enabled() && Borders->Visible()) {
    TQVRSceneBuffer* Buffer = FViewer->Buffer();
    TQVRRenderContextInfo Rci;
    Scene()->FillRenderRecord(Rci, Buffer, Buffer->GetViewportWidth(), Buffer->GetViewportHeight(), dsRendering);
    try {
      Borders->RenderAll(Rci);
    } catch (const Exception& E) {
      DebugErrorLog("Terrain borders: " + E.Message());
    }
  }
}

void TXProject::WarmUpLibraries()
{
  TMapContextScope Context(FViewer->Buffer());
  TQVRSceneBuffer* Buffer = FViewer->Buffer();
  TQVRRenderContextInfo Rci;
  Scene()->FillRenderRecord(Rci, Buffer, Buffer->GetViewportWidth(), Buffer->GetViewportHeight(), dsRendering);
  // The actors every map needs come back, and every loaded actor's imposters are drawn now rather
  // than in the first frames of the game; then every material library interface loads the textures
  // it was asked for.
  TXLODActorLibrary* Actors = FResource->LODActorLibrary();
  std::vector<TXLODActor*> Loaded;
  for (Integer I = 0; I < Actors->Count(); ++I) {
    TXLODActorLibItem* Item = Actors->GetItem(I);
    if (Item->HoldRequested())
      Item->SetLODActorLoaded(true);
    if (Item->LODActorLoaded())
      Loaded.push_back(Item->LODActor());
  }
  TXMaterialLibraryInterfaceCollection* Interfaces = FResource->MaterialLibraryInterfaceCollection();
  // Why one count over the imposters and the texture loads: stage 1 would otherwise stand at 100
  // while the textures still load.
  const Integer Steps = Interfaces->GetCount() + Integer(Loaded.size());
  Integer Done = 0;
  const auto Step = [&] { ReportStage(1, Integer(Round(Double(++Done) * 100 / Steps))); };
  for (size_t K = 0; K < Loaded.size(); ++K) {
    try {
      Loaded[K]->BuildImposters(Rci);
    } catch (const Exception& E) {
      DebugErrorLog("Imposters of " + Loaded[K]->LibActorName + ": " + E.Message());
    }
    Step();
  }
  for (Integer I = 0; I < Interfaces->GetCount(); ++I) {
    Interfaces->GetItem(I)->MaterialLibraryInterface()->LoadRequestedTextures();
    Step();
  }
  if (const TXEnvironment* Env = RenderTree()->Environment()) {
    if (Env->LensFlareTextured() && Env->TexturedLensFlare())
      Env->TexturedLensFlare()->PrepareTextures();
    if (Env->Moon())
      Env->Moon()->PrepareTextures();
  }
  ReportStage(1, 100);
  ReportStage(2, 100);
  FResource->SoundLibraryCollection()->LoadRequestedSamples([this](Integer ADone, Integer ACount) {
    ReportStage(3, Integer(Round(Double(ADone) * 100 / std::max(ACount, 1))));
  });
  ReportStage(3, 100);
}

// The last steps of a load before the first frame: with a view, the sky and the mini-map (which
// draws its picture of the new world), then the whole tree, move by a hair's breadth of time, with
// the view repainted before and after, and the HDR buffers are made again; without one the mini-map
// takes its picture at once.
void TXProject::SettleLoadedWorld()
{
  TXRenderTree* Tree = RenderTree();
  TXMiniMap* MiniMap = Tree->MiniMap();
  if (!FViewer->Buffer()) {
    MiniMap->UpdateView();
    return;
  }
  const TQVRProgressTimes Step{0.00001, FNewTime};
  RepaintAndProcessMessages();
  Tree->Environment()->Advance(Step);
  MiniMap->SetChanged(false);
  MiniMap->Advance(Step);
  RepaintAndProcessMessages();
  const bool Paused = Tree->ProgressPauseMode();
  Tree->SetProgressPauseMode(false);
  Tree->Advance(Step);
  Tree->SetProgressPauseMode(Paused);
  Tree->PHDR()->InvalidateBuffers();
  if (ProgramKind() == pkEngine) {
    TMapContextScope Context(FViewer->Buffer());
    FResource->LODActorLibrary()->InvalidateAllImposters();
  }
}

// ---- snapshot ----

bool TXProject::TakeSnapShot()
{
  TXBaseControl* Gui = GuiBaseControl();
  const bool Shown = Gui && Gui->Visible();
  if (Gui)
    Gui->SetVisible(false);
  std::unique_ptr<TBitmap> Capture;
  try {
    FViewer->Render();
    if (CanWarmUp())
      Capture = FViewer->Buffer()->CaptureBitmap();
  } catch (const Exception& E) {
    DebugErrorLog("TakeSnapShot: " + E.Message());
  }
  if (Gui)
    Gui->SetVisible(Shown);
  if (!Capture || Capture->Empty())
    return false;
  FSnapShotBitmap->SetPixelFormat(pf24bit);
  FSnapShotBitmap->SetSize(256, 192);
  FSnapShotBitmap->StretchDraw(*Capture);
  return true;
}

// ---- generation ----

namespace {

// The project's parts as the map generator sees them; fetched anew at every call.
class TProjectGeneratorSite : public TXMapGeneratorSite
{
public:
  explicit TProjectGeneratorSite(TXProject* AProject) : FProject(AProject) {}
  TXTerrain* Terrain() override { return FProject->RenderTree() ? FProject->Terrain() : nullptr; }
  TXSeasonSet* SeasonSet() override { return FProject->Map() ? FProject->Map()->SeasonSet() : nullptr; }
  TXPatternCollection* Patterns() override { return Resource() ? Resource()->PatternCollection() : nullptr; }
  TXPlayers* Players() override { return FProject->Players(); }
  TXLightPatterns* LightPatterns() override { return Resource() ? Resource()->LightPatterns() : nullptr; }
  TXWallConstructor* WallConstructor() override { return FProject->WallConstructor(); }
  TXDecalSetManager* DecalSetManager() override { return FProject->DecalSetManager(); }
  TXDecalManager* DecalManager() override { return FProject->Map() ? FProject->Map()->DecalManager() : nullptr; }
  void ClearDecals() override
  {
    if (FProject->Map() && FProject->Map()->DecalManager())
      FProject->Map()->DecalManager()->Clear();
  }
  void ClearPatternMaskAndTags() override
  {
    if (FProject->RenderTree() && FProject->RenderTree()->PatternMask())
      FProject->RenderTree()->PatternMask()->Clear();
    if (FProject->Map() && FProject->Map()->World())
      FProject->Map()->World()->ClearTags();
  }

private:
  TXResource* Resource() const { return FProject->Resource(); }
  TXProject* FProject;   // not owned
};

} // namespace

std::unique_ptr<TXMapGeneratorSite> ProjectMapGeneratorSite(TXProject* AProject)
{
  return std::make_unique<TProjectGeneratorSite>(AProject);
}

namespace {

// The identifier of a generated map: the same request gives the same one on every node.
TXMapUID GenMapUID(const TXGenMapRequest& ARequest)
{
  const String Text = Format("GEN%dx%d-%d-%d", ARequest.Width, ARequest.Height, ARequest.NumCells, ARequest.RandKey).substr(0, 31);
  TXMapUID UID{};
  UID[0] = Byte(Text.size());
  std::memcpy(UID.data() + 1, Text.data(), Text.size());
  return UID;
}

} // namespace

bool TXProject::GenerateMap(const TXGenMapRequest& ARequest)
{
  // Why checked here: the request may come from a LAN peer's descriptor.
  if (ARequest.Width < 16 || ARequest.Width > 1024 || ARequest.Height < 16 || ARequest.Height > 1024 ||
      ARequest.NumCells < 1 || ARequest.NumCells > 16) {
    FLastMapError = Format("Generate map refused: a size of %d x %d (each side 16 to 1024) with %d cells (1 to 16)",
                           ARequest.Width, ARequest.Height, ARequest.NumCells);
    DebugErrorLog(FLastMapError);
    FNeededGenMap = false;
    return false;
  }
  FLastMapError.clear();
  const TRandomSeedPin Seed(ARequest.RandKey);
  ProjectDropPathRequests(FMap.get());
  FResource->PFXCollection()->ClearEffects();
  FGameMapType = gmtOriginal;
  RenderTree()->GroupDataViewer()->Clear();
  FAIRegionManager->AIRegions()->Clear();
  FGameManager->SetPlayer(nullptr);
  FGameManager->ResetInput();
  FEditManager->ResetInput();
  {
    TMapPathPause Pause(FMap.get());
    FPlayers->ClearPlayers();
  }
  const TXProjectMode Saved = FMode;
  bool Begun = false;
  try {
    FResource->Races()->UnloadLODActors();
    TXTerrainBorders* Borders = Terrain()->Borders();
    Borders->SetEnabled(ARequest.Border);
    Borders->SetVisible(ARequest.Border);
    FMap->NewMap(ARequest.Width, ARequest.Height, 0);
    // Why after the new map, and always: the terrain's new size gives the border the map's width, and
    // a width left from an earlier map would give another map for the same request.
    if (ARequest.Border)
      Borders->SetWidth(Single(ARequest.BorderWidth > 0 ? ARequest.BorderWidth : std::max(ARequest.Width, ARequest.Height)));
    FMap->SetUID(GenMapUID(ARequest));
    // A generated map takes the sky dome's own shape and the water type it asks for.
    if (TXEnvironment* Env = RenderTree()->Environment(); Env && Env->SkyDome())
      Env->SkyDome()->ResetGeometry();
    BeginProgress({65, 25, 5, 5});
    Begun = true;
    FMapName.clear();
    FMapDescription.clear();
    FNeededMap = false;
    FNeededMapFileName.clear();
    FWallConstructor->Clear();
    FFileGameMapVersion = MakeMapHeaderString("0.0", ExeBuildVersion, 1);
    FRecordManager->Clean();
    if (TXWaterManager* Water = FMap->WaterManager())
      Water->SetCurrentWaterIndex(ARequest.WaterInd);
    FMapGen->Prepare();
    if (FMode == pmRun && GuiBaseControl())
      GuiBaseControl()->DoDestroyGUI();
    FMode = pmNone;
    FRecordManager->ClearRecords();
    FFileNameGameMap = ARequest.MapFile;
    RenderTree()->SpacePartition()->ResetUniqIds();
    UnloadWorld();
    // Why caught here: a castle scheme that cannot be read ends the generation, and the map made so
    // far stays as it is, with the error reported.
    try {
      RunMapGenerator(ARequest);
    } catch (const EStreamError& E) {
      FMapGen->FreeGrids();
      FLastMapError = E.Message();
      DebugErrorLog("Generate map: " + FLastMapError);
    }
    ReportStage(0, 100);
    const auto Given = [](const String& AFile) { return !AFile.empty() && FileStreamExists(AFile); };
    if (Given(ARequest.MapInfoFile)) {
      TQVRParserEx Info;
      if (Info.LoadFromFile(ARequest.MapInfoFile) && Info.Section(0))
        FMap->Properties()->CopyFrom(Info.Section(0), true);
    }
    if (Given(ARequest.TrigFile))
      FMap->TriggerManager()->LoadFromBinFile(ARequest.TrigFile);
    if (Given(ARequest.SndVolFile))
      FMap->SoundVolumes()->LoadFromFile(ARequest.SndVolFile);
    if (Given(ARequest.AmbSndFile)) {
      TQVRParserEx Ambient;
      if (Ambient.LoadFromFile(ARequest.AmbSndFile) && Ambient.Section(0))
        FMap->AmbientSound()->LoadFromParserStruct(Ambient.Section(0));
    }
    if (Given(ARequest.InitMachineFile))
      FMap->StateMachine()->LoadFromFile(ARequest.InitMachineFile);
    FMap->SetStartState(ARequest.InitMachineState);
    if (Given(ARequest.GuiFile))
      GuiBaseControl()->LoadSettingsFromFile(ARequest.GuiFile);
    CompileAllStates();
    if (!ARequest.PostGenerationState.empty())
      FMap->StateMachine()->ExecuteState(ARequest.PostGenerationState);
    if (!ARequest.GuiState.empty())
      GuiBaseControl()->StateMachine()->ExecuteState(ARequest.GuiState);
    if (HasRenderBuffer())
      WarmUpTerrain();
  } catch (...) {
    FNeededGenMap = false;
    SetModeWithSceneHeld(Saved);
    if (Begun)
      RenderTree()->ProgressBar()->EndProgress();
    throw;
  }
  SetModeWithSceneHeld(Saved);
  if (HasRenderBuffer())
    WarmUpLibraries();
  for (Integer Stage = 1; Stage < 4; ++Stage)
    ReportStage(Stage, 100);
  SettleLoadedWorld();
  FRecordManager->RestoreRecordEnabled();
  FNeededGenMap = false;
  if (FMode == pmRun && GuiBaseControl())
    GuiBaseControl()->DoUpdateGUI();
  RenderTree()->SpacePartition()->PrepareSpaceChildren();
  RenderTree()->ProgressBar()->EndProgress();
  return FLastMapError.empty();
}

void TXProject::RunMapGenerator(const TXGenMapRequest& ARequest)
{
  TXMapGenerator* Gen = FMapGen.get();
  Gen->OnProgress = [this](TXMapGenerator* AGenerator) { ReportProgress(AGenerator); };
  TXClimaticZonesCollection* Zones = Gen->ClimaticZones();
  const Integer Zone = Zones->IndexOfName(ARequest.Zone);
  if (Zone >= 0)
    Zones->SetCurrentIndex(Zone);
  else
    DebugErrorLog("Unknown climatic zone \"" + ARequest.Zone + "\"");
  if (TXClimaticZoneItem* Current = Zones->GetCurrent())
    Current->TerrainLocalPresetList.SetCurrentName(ARequest.Preset);
  if (Gen->GlobalParams()->CellsResolution != ARequest.NumCells) {
    Gen->GlobalParams()->CellsResolution = ARequest.NumCells;
    Gen->AllocateGrids();
    Gen->FillCellParams();
  }
  Gen->CastleTypeName = ARequest.CastleTypeName;
  Gen->GlobalParams()->AddCastles = !ARequest.CastleTypeName.empty();
  Gen->SetRandomKey(Integer(uint32_t(uint64_t(ARequest.RandKey))), Integer(uint32_t(uint64_t(ARequest.RandKey) >> 32)));
  Gen->GenerateCellsInfo();
  Gen->Generate(ARequest.LightName, false);
  if (TXPlayer* Player = FPlayers->FindPlayerByName(Gen->GlobalParams()->PatternPlayerName)) {
    Player->SetControlMode(cmNone);
    Player->SetPlayerRace(FResource->Races()->RaceByName(Gen->GlobalParams()->PatternPlayerRace));
  }
}

void TXProject::CompileAllStates()
{
  if (TXBaseControl* Gui = GuiBaseControl())
    Gui->StateMachine()->CompileStates();
  FMap->CompileStates();
  if (TXScenarioList* L = ScenarioList())
    L->StateMachine()->CompileStates();
  for (Integer I = FPlayers->GetPlayerCount(); I-- > 0;) {
    FPlayers->GetPlayer(I)->GlobalStateMachine()->CompileStates();
    FPlayers->GetPlayer(I)->GroupsStateMachine()->CompileStates();
  }
}

// ---- saving ----

void TXProject::SaveMapToStream(TStream* AStream)
{
  if (!AStream)
    return;
  FMapCoreVersion = 1;
  if (!FMapBackup)
    FPlayers->RunBeforeSaveStates();
  FFileGameMapVersion = MakeMapHeaderString("0.0", ExeBuildVersion, 1);
  WriteStreamString(AStream, FFileGameMapVersion);
  AStream->WriteInteger(32);
  AStream->WriteBuffer(FMap->UID().data(), 32);
  WriteStreamString(AStream, "GameMapSnapShotBegin");
  const bool Picture = !FSnapShotBitmap->Empty();
  AStream->WriteInteger(Picture ? 1 : 0);
  if (Picture)
    FSnapShotBitmap->SaveToStream(AStream);
  WriteStreamString(AStream, "GameMapSnapShotEnd");
  WriteStreamString(AStream, "GameMapRecordBegin");
  AStream->WriteByte(Byte(FGameMapType));
  WriteRecordBlock(AStream);
  WriteStreamString(AStream, "GameMapRecordEnd");
  WriteStreamString(AStream, "GameMapBegin");
  AStream->WriteDouble(FNewTime);
  // The players of control mode cmPlayer; none in a replay written without a source map.
  TStringList Humans;
  if (!FSavingReplay)
    FPlayers->GetPlayerNamesByControlMode(&Humans, cmPlayer);
  AStream->WriteInteger(Humans.Count());
  for (Integer I = 0; I < Humans.Count(); ++I)
    WriteStreamString(AStream, Humans.Strings(I));
  WriteStreamString(AStream, FProjectName);
  WriteStreamString(AStream, FFileNameProject);
  WriteStreamString(AStream, FMapName);
  WriteStreamString(AStream, FMapDescription);
  const Byte Reserved[128] = {};
  AStream->WriteBuffer(Reserved, sizeof(Reserved));
  FResource->WriteToStream(AStream);
  FMap->WriteToStream(AStream);
  WriteStreamString(AStream, "EnvironmentBegin");
  WriteEnvironmentBlock(AStream);
  WriteStreamString(AStream, "EnvironmentEnd");
  WritePlayersBlock(AStream);
  WriteStreamString(AStream, ControlledPlayerName());
  WriteWallsBlock(AStream);
  // Only the game's saves: a map the editor writes stays as it was.
  // Why the ticks: a section of a long interval would start its interval over at every load, so a
  // game saved and loaded more often than that never ran its objects' timed states.
  // Why the motion: a reload of the same map puts its static players (the sample's "@pool") ahead of
  // the loaded ones, and the group handles its scripts stored (packed player indices) would name
  // other players' groups; the block puts the players back in their places, with the objects' motion.
  if (FMode == pmRun && !FSavingReplay) {
    WriteStreamString(AStream, "GameMapTicksBegin");
    WriteTicksBlock(AStream);
    WriteStreamString(AStream, "GameMapTicksEnd");
    WriteStreamString(AStream, "GameMapMotionBegin");
    WriteMotionBlock(AStream);
    WriteStreamString(AStream, "GameMapMotionEnd");
  }
  WriteStreamString(AStream, "GameMapEnd");
}

void TXProject::SaveMapToStreamAs(TStream* AStream, TXGameMapType AType)
{
  if (FSnapShotBitmap->Empty())
    TakeSnapShot();
  const TXGameMapType Saved = FGameMapType;
  FGameMapType = AType;
  FSavingReplay = AType == gmtReplay;
  try {
    SaveMapToStream(AStream);
  } catch (...) {
    FGameMapType = Saved;
    FSavingReplay = false;
    throw;
  }
  FGameMapType = Saved;
  FSavingReplay = false;
}

bool TXProject::SaveMapToFile(const String& AFileName)
{
  TMapPathPause Pause(FMap.get());
  BeginProgress({100}, true);
  // Why through memory and a temporary file: a save that fails leaves the old file whole and the
  // map's name unchanged.
  auto Buffer = std::make_unique<TMemoryStream>();
  TMemoryStream& Data = *Buffer;
  // Why sized ahead: the bytes of the world last written stand for the bytes to come, so that the
  // share written moves the bar (the temporary file is written at the end, at once).
  Data.SetSize(FMapSizeHint);
  TQVRProgressStream Progress(std::move(Buffer), [this](TQVRProgressStream* S) { ReportStreamProgress(S); });
  String Error;
  bool Ok = false;
  try {
    {
      const TProjectFlagScope Reporting(FStreamProgress);
      SaveMapToStream(&Progress);
    }
    Data.SetSize(Data.Position());
    FMapSizeHint = Data.Size();
    ReportStage(0, 100);
    String Native;
    if (!TryResolvePath(AFileName, Native, DefaultPathAccess(), &Error))
      Error = "SaveMapToFile: " + Error;
    else
      Ok = ProjectReplaceFile(Native, Data, Error);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  RenderTree()->ProgressBar()->Hide();
  if (!Ok) {
    FLastMapError = Error;
    DebugErrorLog("SaveMapToFile: " + AFileName + ": " + Error);
    return false;
  }
  FFileNameGameMap = AFileName;
  return true;
}

// ---- loading ----

bool TXProject::LoadMapFromFile(const String& AFileName, const String& APlayerName, bool AReload)
{
  bool Result = false;
  if (FileStreamExists(AFileName)) {
    // The half-written saves that stopped saves left beside the map go; one a save is writing stays.
    String Native;
    if (TryResolvePath(AFileName, Native, DefaultPathAccess()))
      RemoveStaleSavingFiles(std::filesystem::path(Native).parent_path().string(), 0);
    TMapPathPause Pause(FMap.get());
    BeginProgress({65, 25, 5, 5});
    struct TEndProgress
    {
      TXProgressBar* Bar;
      ~TEndProgress() { Bar->EndProgress(); }
    } End{RenderTree()->ProgressBar()};
    std::unique_ptr<TStream> File = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
    if (File) {
      TQVRProgressStream Stream(std::move(File), [this](TQVRProgressStream* S) { ReportStreamProgress(S); });
      const String Previous = FFileNameGameMap;
      FFileNameGameMap = AFileName;
      FLoadingMapName = AFileName;
      Result = LoadMapFromStream(&Stream, APlayerName, AReload);
      FLoadingMapName.clear();
      if (!Result)
        FFileNameGameMap = Previous;
    } else {
      FLastMapError = "the file cannot be opened";
      ReportMapLoadFailure(AFileName);
    }
  } else {
    FLastMapError = "no such file";
    ReportMapLoadFailure(AFileName);
  }
  FNeededMap = false;
  FNeededMapFileName.clear();
  return Result;
}

void TXProject::ReportMapLoadFailure(const String& AFileName) const
{
  DebugErrorLog("Map " + (AFileName.empty() ? String("stream") : AFileName) + " does not load: " + FLastMapError);
}

void TXProject::UnloadWorld()
{
  TMapContextScope Context(FViewer->Buffer());
  FMap->DecalManager()->Clear();
  FMap->WaterFields()->Clear();
  RenderTree()->SpacePartition()->FreeChildren();
  if (TXMaterialLibraryInterface* Buttons = FResource->ButtonCollection()->MaterialLibraryInterface())
    Buttons->UnloadTextures();
  FResource->SoundLibraryCollection()->UnloadAll();
  Terrain()->HeightField()->InvalidateAll();
  FResource->TileBlockLibrary()->ReleaseTextures();
  if (TXMaterialLibraryInterface* Decals = FResource->DecalCollection()->MaterialLibraryInterface())
    Decals->UnloadTextures();
  FResource->MaterialLibraryInterfaceCollection()->UnloadAllTextures();
  FResource->LODActorLibrary()->UnloadAll();
  if (ProgramKind() == pkEngine)
    FResource->LODActorLibrary()->InvalidateAllImposters();
}

String TXProject::ControlledPlayerName() const
{
  if (const TXPlayer* P = FGameManager->Player())
    return P->Name;
  for (const TXPlayer* P : FPlayers->Peers())
    if (P->ControlMode() == cmPlayer)
      return P->Name;
  return String();
}

void TXProject::ChooseControlledPlayer(const String& AStored, const String& APlayerName)
{
  TXPlayer* P = nullptr;
  if (FRecordManager->LanRole() != 0) {
    // In a session each node controls the player named like its own client.
    if (TXLanClientInfoBase* Me = FRecordManager->MyInfo())
      P = FPlayers->FindPlayerByName(Me->PlayerName());
  } else {
    if (!APlayerName.empty())
      P = FPlayers->FindPlayerByName(APlayerName);
    if (!P)
      P = FPlayers->FindHumanPlayer(AStored);
  }
  if (P)
    P->SetControlMode(cmPlayer);
  FGameManager->SetPlayer(P);
}

void TXProject::LoadMapSections(TStream* AStream, const String& APlayerName, bool AKeep)
{
  TXMapReader R(AStream, "Map file");
  if (R.TryTag("GameMapSnapShotBegin")) {
    const Integer Flag = R.ReadInt("snapshot flag");
    if (Flag == 0)
      FSnapShotBitmap->SetSize(0, 0);
    else
      FSnapShotBitmap->LoadFromStream(AStream);
    R.SeekTag("GameMapSnapShotEnd");
  }
  if (R.TryTag("GameMapRecordBegin")) {
    const Byte Type = R.ReadByte("map type");
    // Why refused: a byte above gmtReplay names no map type.
    if (Type > gmtReplay)
      R.Fail(Format("map type %d", Integer(Type)));
    FGameMapType = TXGameMapType(Type);
    ReadRecordBlock(R);
    R.SeekTag("GameMapRecordEnd");
  }
  R.SeekTag("GameMapBegin");
  R.Skip(8, "time");
  FGameManager->SetPlayer(nullptr);
  FGameManager->ResetInput();
  FEditManager->ResetInput();
  if (!AKeep) {
    const Integer Names = R.ReadCount(4, "player names");
    for (Integer I = 0; I < Names; ++I)
      R.ReadString("player name");
    FProjectName = R.ReadString("project name");
    const String StoredProject = R.ReadString("project file");
    // Why the project file again: the map was made with another project's libraries; the project
    // empties itself and reads its own file before the map's resource block.
    if (!ProjectSameProjectFile(StoredProject, FFileNameProject)) {
      DebugLog("LoadMapFromStream: the map names the project " + StoredProject + ", this is " + FFileNameProject);
      const String Own = FFileNameProject;
      LoadProjectFromFile(Own);
    }
    FMapName = R.ReadString("map name");
    FMapDescription = R.ReadString("map description");
    R.Skip(128, "reserved");
    FResource->ReadFromStream(AStream);
  }
  FMap->ReadFromStream(AStream, AKeep);
  // Why a missing block fails the load: the scan would run to the end, and the players and walls
  // after it would not be read.
  R.SeekTag("EnvironmentBegin");
  ReadEnvironmentBlock(R);
  R.SeekTag("EnvironmentEnd");
  ReadPlayersBlock(R, AKeep);
  ChooseControlledPlayer(R.ReadString("controlled player"), APlayerName);
  ReadWallsBlock(R);
  FLoadedTicks.reset();
  if (R.TryTag("GameMapTicksBegin")) {
    ReadTicksBlock(R);
    R.SeekTag("GameMapTicksEnd");
  }
  if (R.TryTag("GameMapMotionBegin")) {
    ReadMotionBlock(R);
    R.SeekTag("GameMapMotionEnd");
  }
  R.SeekTag("GameMapEnd");
  CompileAllStates();
}

bool TXProject::LoadMapFromStream(TStream* AStream, const String& APlayerName, bool AReload)
{
  FNeededMap = false;
  FNeededMapFileName.clear();
  FLastMapError.clear();
  if (!AStream) {
    FLastMapError = "no stream";
    return false;
  }
  TMapFrame Frame;
  // Why the frame first: a file without its tags fails before the world is unloaded.
  try {
    ProjectCheckFrame(AStream, Frame);
  } catch (const Exception& E) {
    FLastMapError = E.Message();
    ReportMapLoadFailure(FLoadingMapName);
    return false;
  }
  // Why the sizes too: a file of the same identifier but another size would read its world cells
  // into the old grid.
  const bool Keep = AReload && Frame.HasUID && ProjectSameUID(Frame.UID, FMap->UID()) &&
                    Frame.Width == FMap->Width() && Frame.Height == FMap->Height() &&
                    Frame.Resolution == FMap->WorldResolution();
  // Why a copy: a section that fails half-way leaves a broken world; the copy puts the old one back.
  TMemoryStream Backup;
  // Why the capacity: the copy is about as large as the map last read or written, and growing it
  // by small steps costs more than writing it.
  Backup.SetCapacity(FMapSizeHint);
  {
    const TProjectFlagScope Copying(FMapBackup);
    SaveMapToStream(&Backup);
  }
  FMapSizeHint = Backup.Size();
  // Up to the end of the load, the stored places stand.
  struct THoldPushes
  {
    TXSpacePartition* Partition;
    ~THoldPushes() { Partition->HoldPushes = false; }
  } Hold{RenderTree()->SpacePartition()};
  Hold.Partition->HoldPushes = true;
  const String SavedVersion = FFileGameMapVersion;
  const TXGameMapType SavedType = FGameMapType;
  const TXProjectMode SavedMode = FMode;
  if (FMode == pmRun && GuiBaseControl())
    GuiBaseControl()->DoDestroyGUI();
  FMode = pmNone;
  FResource->PFXCollection()->ClearEffects();
  FRecordManager->ClearRecords();
  RenderTree()->GroupDataViewer()->Clear();
  ProjectDropPathRequests(FMap.get());
  try {
    FFileGameMapVersion = Frame.Header;
    FMapCoreVersion = Frame.CoreVersion;
    FGameMapType = gmtOriginal;
    const TXMapUID OldUID = FMap->UID();
    if (Frame.HasUID)
      FMap->SetUID(Frame.UID);
    else
      FMap->NewUID();
    AIRegionManager()->AIRegions()->Clear();
    RenderTree()->SpacePartition()->ResetUniqIds();
    if (!Keep)
      UnloadWorld();
    try {
      const TProjectFlagScope Reporting(FStreamProgress);
      LoadMapSections(AStream, APlayerName, Keep);
    } catch (...) {
      FMap->SetUID(OldUID);
      throw;
    }
  } catch (const Exception& E) {
    FLastMapError = E.Message();
    ReportMapLoadFailure(FLoadingMapName);
    Backup.SetPosition(0);
    TMapFrame Own;
    ProjectReadHead(&Backup, Own);
    FMap->SetUID(Own.UID);
    try {
      LoadMapSections(&Backup, String(), false);
    } catch (const Exception& Again) {
      DebugErrorLog("LoadMapFromStream: the previous world does not come back: " + Again.Message());
    }
    FFileGameMapVersion = SavedVersion;
    FGameMapType = SavedType;
    SetMode(SavedMode);
    RestoreLoadedTicks();
    return false;
  }
  ReportStage(0, 100);
  const bool WarmUp = !Keep && CanWarmUp();
  if (WarmUp)
    WarmUpTerrain();
  FPlayers->RunAfterLoadStates();
  SetModeWithSceneHeld(SavedMode);
  if (WarmUp)
    WarmUpLibraries();
  for (Integer Stage = 1; Stage < 4; ++Stage)
    ReportStage(Stage, 100);
  SettleLoadedWorld();
  FRecordManager->RestoreRecordEnabled();
  if (FMode == pmRun && GuiBaseControl())
    GuiBaseControl()->DoUpdateGUI();
  // Last: what the after-load states and the settling drew of the random numbers or ticked is
  // no part of the saved game.
  RestoreLoadedTicks();
  return true;
}

bool TXProject::ReadMapPreview(TStream* AStream, TBitmap* ABitmap)
{
  if (!AStream || !ABitmap)
    return false;
  try {
    TMapFrame Frame;
    if (!ProjectReadHead(AStream, Frame))
      return false;
    TXMapReader R(AStream, "Map preview");
    if (!R.TryTag("GameMapSnapShotBegin"))
      return false;
    if (R.ReadInt("snapshot flag") == 0) {
      ABitmap->SetSize(0, 0);
      return false;
    }
    ABitmap->LoadFromStream(AStream);
    return true;
  } catch (const Exception& E) {
    DebugErrorLog("ReadMapPreview: " + E.Message());
    return false;
  }
}

// ---- replays ----

bool TXProject::SaveReplayToStream(TStream* AStream, const String& ASourceMap)
{
  if (!AStream)
    return false;
  if (!FileStreamExists(ASourceMap)) {
    SaveMapToStreamAs(AStream, gmtReplay);
    return true;
  }
  std::unique_ptr<TStream> Source = CreateFileStream(ASourceMap, fmOpenRead | fmShareDenyWrite, true);
  if (!Source)
    return false;
  try {
    TMapFrame Frame;
    if (!ProjectReadHead(Source.get(), Frame))
      return false;
    WriteStreamString(AStream, Frame.Header);
    if (Frame.HasUID) {
      AStream->WriteInteger(32);
      AStream->WriteBuffer(Frame.UID.data(), 32);
    }
    TXMapReader R(Source.get(), "Replay source");
    if (R.TryTag("GameMapSnapShotBegin")) {
      WriteStreamString(AStream, "GameMapSnapShotBegin");
      const Integer Flag = R.ReadInt("snapshot flag");
      AStream->WriteInteger(Flag);
      if (Flag != 0) {
        TBitmap Picture;
        Picture.LoadFromStream(Source.get());
        Picture.SaveToStream(AStream);
      }
      WriteStreamString(AStream, "GameMapSnapShotEnd");
      R.SeekTag("GameMapSnapShotEnd");
    }
    WriteStreamString(AStream, "GameMapRecordBegin");
    AStream->WriteByte(Byte(gmtReplay));
    WriteRecordBlock(AStream);
    WriteStreamString(AStream, "GameMapRecordEnd");
    if (R.TryTag("GameMapRecordBegin"))
      R.SeekTag("GameMapRecordEnd");
    AStream->CopyFrom(Source.get(), Source->Size() - Source->Position());
    return true;
  } catch (const Exception& E) {
    DebugErrorLog("SaveReplayToStream: " + E.Message());
    return false;
  }
}

bool TXProject::SaveReplayToFile(const String& AFileName, const String& ASourceMap)
{
  TMapPathPause Pause(FMap.get());
  // Why through memory: a replay that fails half-way leaves the old file whole.
  TMemoryStream Data;
  if (!SaveReplayToStream(&Data, ASourceMap))
    return false;
  String Native, Error;
  if (!TryResolvePath(AFileName, Native, DefaultPathAccess(), &Error) || !ProjectReplaceFile(Native, Data, Error)) {
    FLastMapError = Error;
    DebugErrorLog("SaveReplayToFile: " + AFileName + ": " + Error);
    return false;
  }
  return true;
}

// ---- blocks of owners not built yet ----
// Each pair writes the block its owner's format takes the place of, and reads it back bounded. An
// owner that lands fills its own pair; the map file keeps the calls where they stand.

void TXProject::WriteRecordBlock(TStream* AStream)
{
  // The record manager's tree, its clock, 108 zero bytes and the records.
  FRecordManager->SaveToStream(AStream);
}

void TXProject::ReadRecordBlock(TXMapReader& AReader)
{
  try {
    FRecordManager->LoadFromStream(AReader.Stream());
  } catch (const EStreamError& E) {
    AReader.Fail(E.Message());
  }
}

void TXProject::WriteEnvironmentBlock(TStream* AStream)
{
  Environment()->SaveToStream(AStream);
}

void TXProject::ReadEnvironmentBlock(TXMapReader& AReader)
{
  // The record is read whole from the map's own bytes, so that a damaged one cannot read past the
  // section into the players'.
  TXEnvironment* Env = Environment();
  const Int64 Start = AReader.Stream()->Position();
  try {
    Env->LoadFromStream(AReader.Stream());
  } catch (const Exception& E) {
    AReader.Stream()->SetPosition(Start);
    AReader.Fail("environment record: " + E.Message());
  }
  if (AReader.Stream()->Position() > AReader.End())
    AReader.Fail("environment record runs past the section");
}

void TXProject::WritePlayersBlock(TStream* AStream)
{
  // The players' section writes its own "PlayersBegin" and "PlayersEnd".
  if (FSavingReplay)
    FPlayers->SaveToStreamByControlMode(AStream, cmNone);
  else
    FPlayers->SaveToStream(AStream);
}

void TXProject::ReadPlayersBlock(TXMapReader& AReader, bool AKeep)
{
  TQVRScene* S = Scene();
  if (S)
    S->BeginUpdate();
  try {
    FPlayers->LoadFromStream(AReader.Stream(), AKeep);
  } catch (...) {
    if (S)
      S->EndUpdate();
    throw;
  }
  if (S)
    S->EndUpdate();
}

// ---- a saved game's ticks: the random numbers' seed, the seed counter (pinned flag, next value,
// step), then the players' tick sections

struct TXGameTicks
{
  LongInt Seed = 0;
  bool Pinned = false;
  Int64 Next = 0, Step = 0;
  std::vector<TXSavedTicks> Players;
  bool HasTicks = false;
  // The motion block: the GUI's progress phase and the objects' motion.
  bool HasMotion = false;
  Double GuiPhase = 0;
  TXWorldMotion Motion;
  // The static players' places in the list (a load that keeps them puts them first).
  std::vector<std::pair<String, Integer>> StaticPlaces;
  bool HasCloudSpawnTime = false;
  Double CloudSpawnTime = 0;
  std::vector<Integer> Order;                  // uniq ids in the partition's order
  std::vector<std::pair<Integer, Integer>> PathStarts;   // uniq id, path start index (those not 0)
};

void TXProject::WriteTicksBlock(TStream* AStream)
{
  Int64 Next = 0, Step = 0;
  const bool Pinned = PinnedSeedCounter(Next, Step);
  AStream->WriteInteger(RandSeed);
  AStream->WriteByte(Pinned ? 1 : 0);
  AStream->WriteBuffer(&Next, 8);
  AStream->WriteBuffer(&Step, 8);
  FPlayers->WriteTicks(AStream);
}

void TXProject::WriteMotionBlock(TStream* AStream)
{
  const TXBaseControl* Gui = GuiBaseControl();
  AStream->WriteDouble(Gui ? Gui->ProgressAccumulator() : 0.0);
  XWriteMotion(AStream, XSavedMotion(*RenderTree()->SpacePartition()));
  std::vector<const TXPlayer*> Static;
  for (const TXPlayer* P : FPlayers->Peers())
    if (P->StaticPlayer)
      Static.push_back(P);
  AStream->WriteInteger(Integer(Static.size()));
  for (const TXPlayer* P : Static) {
    WriteStreamString(AStream, P->Name);
    AStream->WriteInteger(FPlayers->IndexOfPlayer(P));
  }
  // Last, so that a game saved before they were written still reads: the uniq-id list's length and
  // the time the cloud layer last spawned clouds (spawns reseed the shared random numbers).
  AStream->WriteInteger(RenderTree()->SpacePartition()->UniqIdCount());
  const TXCloudsBlock* Clouds = Environment() ? Environment()->CloudsBlock() : nullptr;
  AStream->WriteDouble(Clouds ? Clouds->LastSpawnTime : 0.0);
  // And the order of the objects in the partition, which is the order of their progress (a load
  // makes them player by player).
  std::vector<Integer> Order;
  for (TQVRBaseSceneObject* C : RenderTree()->SpacePartition()->Children())
    if (const auto* G = dynamic_cast<const TXGameObject*>(C); G && G->UniqId > 0 && !G->Destroying())
      Order.push_back(G->UniqId);
  AStream->WriteInteger(Integer(Order.size()));
  for (Integer Id : Order)
    AStream->WriteInteger(Id);
  // And where each walker's path of its group began: its move direction is taken from that leg.
  std::vector<std::pair<Integer, Integer>> Starts;
  for (TQVRBaseSceneObject* C : RenderTree()->SpacePartition()->Children())
    if (const auto* G = dynamic_cast<const TXGameObject*>(C); G && G->UniqId > 0 && !G->Destroying())
      if (const TXTrackPoint* T = G->TrackPoint(); T && T->PathStartIndex != 0)
        Starts.emplace_back(G->UniqId, T->PathStartIndex);
  AStream->WriteInteger(Integer(Starts.size()));
  for (const auto& [Id, Start] : Starts) {
    AStream->WriteInteger(Id);
    AStream->WriteInteger(Start);
  }
}

void TXProject::ReadMotionBlock(TXMapReader& AReader)
{
  auto T = FLoadedTicks ? FLoadedTicks : std::make_shared<TXGameTicks>();
  T->GuiPhase = AReader.ReadDouble("GUI progress phase");
  if (!std::isfinite(T->GuiPhase) || T->GuiPhase < 0 || T->GuiPhase > 1)
    AReader.Fail(Format("GUI progress phase %g is outside 0 to 1", T->GuiPhase));
  const Int64 Start = AReader.Stream()->Position();
  try {
    T->Motion = XReadMotion(AReader.Stream());
  } catch (const Exception& E) {
    AReader.Stream()->SetPosition(Start);
    AReader.Fail("motion: " + E.Message());
  }
  if (AReader.Stream()->Position() > AReader.End())
    AReader.Fail("motion runs past the section");
  const Integer Static = AReader.ReadCount(8, "static players");
  for (Integer I = 0; I < Static; ++I) {
    String Name = AReader.ReadString("static player");
    const Integer Index = AReader.ReadInt("static player's place");
    if (Index < 0 || Index > cMaxPackedHandleIndex)
      AReader.Fail(Format("static player's place %d is outside 0 to %d", Index, cMaxPackedHandleIndex));
    T->StaticPlaces.emplace_back(std::move(Name), Index);
  }
  if (AReader.Stream()->Position() + 4 <= AReader.End()) {
    T->Motion.UniqIdCount = AReader.ReadInt("uniq id count");
    if (T->Motion.UniqIdCount < 1 || T->Motion.UniqIdCount > cMaxUniqId + 1)
      AReader.Fail(Format("uniq id count %d is outside 1 to %d", T->Motion.UniqIdCount, cMaxUniqId + 1));
  }
  if (AReader.Stream()->Position() + 8 <= AReader.End()) {
    T->CloudSpawnTime = AReader.ReadDouble("cloud spawn time");
    if (!std::isfinite(T->CloudSpawnTime))
      AReader.Fail("cloud spawn time is no number");
    T->HasCloudSpawnTime = true;
  }
  if (AReader.Stream()->Position() + 4 <= AReader.End()) {
    const Integer Count = AReader.ReadInt("objects in order");
    if (Count < 0 || Count > cMaxUniqId || Int64(Count) * 4 > AReader.End() - AReader.Stream()->Position())
      AReader.Fail(Format("%d objects in order do not fit in the section", Count));
    T->Order.resize(size_t(Count));
    for (Integer& Id : T->Order)
      Id = AReader.ReadInt("object in order");
  }
  if (AReader.Stream()->Position() + 4 <= AReader.End()) {
    const Integer Count = AReader.ReadInt("path starts");
    if (Count < 0 || Count > cMaxUniqId || Int64(Count) * 8 > AReader.End() - AReader.Stream()->Position())
      AReader.Fail(Format("%d path starts do not fit in the section", Count));
    T->PathStarts.resize(size_t(Count));
    for (auto& [Id, Start] : T->PathStarts) {
      Id = AReader.ReadInt("object of a path start");
      Start = AReader.ReadInt("path start");
    }
  }
  T->HasMotion = true;
  FLoadedTicks = std::move(T);
}

void TXProject::ReadTicksBlock(TXMapReader& AReader)
{
  auto T = std::make_shared<TXGameTicks>();
  T->HasTicks = true;
  T->Seed = AReader.ReadInt("random seed");
  T->Pinned = AReader.ReadByte("seed counter pinned") != 0;
  AReader.ReadBytes(&T->Next, 8, "seed counter");
  AReader.ReadBytes(&T->Step, 8, "seed counter step");
  const Int64 Start = AReader.Stream()->Position();
  try {
    T->Players = FPlayers->ReadTicks(AReader.Stream());
  } catch (const Exception& E) {
    AReader.Stream()->SetPosition(Start);
    AReader.Fail("ticks: " + E.Message());
  }
  if (AReader.Stream()->Position() > AReader.End())
    AReader.Fail("ticks run past the section");
  FLoadedTicks = std::move(T);
}

void TXProject::RestoreLoadedTicks()
{
  if (!FLoadedTicks)
    return;
  if (FLoadedTicks->HasTicks) {
    RandSeed = FLoadedTicks->Seed;
    // Counted seeds go on from where the save left them; a game that takes its seeds from the clock
    // keeps doing so, whatever the file says.
    Int64 Next = 0, Step = 0;
    if (FLoadedTicks->Pinned && PinnedSeedCounter(Next, Step))
      PinSeedCounter(FLoadedTicks->Next, FLoadedTicks->Step);
    FPlayers->RestoreTicks(FLoadedTicks->Players);
  }
  if (FLoadedTicks->HasMotion) {
    XRestoreMotion(*RenderTree()->SpacePartition(), FLoadedTicks->Motion);
    if (TXCloudsBlock* Clouds = Environment() ? Environment()->CloudsBlock() : nullptr; Clouds && FLoadedTicks->HasCloudSpawnTime)
      Clouds->LastSpawnTime = FLoadedTicks->CloudSpawnTime;
    TXSpacePartition* Partition = RenderTree()->SpacePartition();
    std::vector<TQVRBaseSceneObject*> Order;
    for (Integer Id : FLoadedTicks->Order)
      if (Id > 0 && Id < Partition->UniqIdCount())
        Order.push_back(Partition->GetObjectByUniqId(Id));
    Partition->ReorderChildren(Order);
    for (const auto& [Id, Start] : FLoadedTicks->PathStarts)
      if (Id > 0 && Id < Partition->UniqIdCount())
        if (TXGameObject* G = Partition->GetObjectByUniqId(Id); G && G->TrackPoint())
          G->TrackPoint()->PathStartIndex = Start;
    if (TXBaseControl* Gui = GuiBaseControl())
      Gui->SetProgressAccumulator(FLoadedTicks->GuiPhase);
    // In the order of their places, each going where it stood.
    std::vector<std::pair<String, Integer>> Places = FLoadedTicks->StaticPlaces;
    std::stable_sort(Places.begin(), Places.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
    for (const auto& [Name, Index] : Places)
      if (const TXPlayer* P = FPlayers->FindPlayerByName(Name); P && P->StaticPlayer)
        FPlayers->MovePlayer(FPlayers->IndexOfPlayer(P), std::min(Index, FPlayers->GetPlayerCount() - 1));
  }
  FLoadedTicks.reset();
}

void TXProject::WriteWallsBlock(TStream* AStream)
{
  FWallConstructor->SaveToStream(AStream);
}

void TXProject::ReadWallsBlock(TXMapReader& AReader)
{
  // A map written before the walls section was built holds an empty block here, then the end tag.
  TMemoryStream Old;
  WriteMapEmptyBlock(&Old);
  WriteStreamString(&Old, "GameMapEnd");
  TStream* Stream = AReader.Stream();
  const Int64 Start = Stream->Position();
  if (AReader.Left() >= Old.Size()) {
    String Bytes(size_t(Old.Size()), '\0');
    Stream->ReadBuffer(Bytes.data(), Old.Size());
    Stream->SetPosition(Start);
    if (std::memcmp(Bytes.data(), Old.Memory(), size_t(Old.Size())) == 0) {
      AReader.ReadEmptyBlock("Walls");
      FWallConstructor->Clear();
      return;
    }
  }
  try {
    FWallConstructor->LoadFromStream(Stream);
  } catch (const Exception& E) {
    AReader.Fail(E.Message());
  }
}
