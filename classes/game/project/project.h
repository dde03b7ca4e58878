// project.h - TXProject, the one root object of a program: it creates and owns every manager in a
// fixed order and wires them to each other, reads the project file, the resource configuration and
// the user profile, lets the script host read its globals, and enables the clock once all of that is
// loaded. Every subsystem reaches the game through it (GlobalProject).
// Main thread only. The project owns its managers, the map, the resource configuration (and with it
// every library), the players, the viewer and the cadencer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/context.h"
#include "platform/input.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/component.h"

class TBitmap;
class TPersistentObjectList;
class TQVRBaseSceneObject;
class TQVRCadencer;
class TQVRParserStruct;
class TQVRProgressStream;
class TQVRScene;
class TQVRSceneBuffer;
class TXMapReader;
struct TXGameTicks;
class TStream;
class TXAIRegionManager;
class TXAmbientThreadCollection;
class TXCameraTrackList;
class TXDecalManager;
class TXSoundVolumes;
class TXSpacePartition;
class TXTriggerManager;
class TXBaseControl;
class TXCamera;
class TXCameraList;
class TXCursorLayer;
class TXDateTimeManager;
class TXDecalSetManager;
class TXEditManager;
class TXEnvironment;
class TXGameManager;
class TXGameObject;
class TXGlobalMapGenerator;
class TXMap;
class TXMapGenerator;
class TXMapGeneratorSite;
class TXPickSource;
class TXPlayers;
class TXPlayersServices;
class TXGuiServices;
class TXRaces;
class TXRecordManager;
class TXRecordServices;
struct TXLanMapRequest;
class TXRender;
class TXRenderTree;
class TXResource;
class TXScenarioList;
class TXSoundManager;
class TXTerrain;
class TXUserProfile;
class TXWallConstructor;
class TXWallConstructorSite;
class TXWallConstructorStretchWalls;

// The ground under a screen point of a buffer (viewport pixels, rows from the bottom): true with
// APoint set (scene axes) when the ray through it meets the ground.
using TXGroundSource = std::function<bool(const TQVRSceneBuffer& ABuffer, const TVector4f& AScreenPoint,
                                          TVector4f& APoint)>;

enum TXGameMapType : Byte { gmtOriginal, gmtSave, gmtReplay };
inline constexpr const char* GameMapTypeNames[] = {"gmtOriginal", "gmtSave", "gmtReplay"};

// The fields of a deferred random-map generation, as scripts and the LAN session set them.
struct TXGenMapRequest
{
  String MapFile, Zone, Preset;
  Integer Width = 256, Height = 256, NumCells = 5;
  Int64 RandKey = 0;
  Integer SeasonSetLibInd = 0, SeasonInd = 0, WaterInd = 0;
  String MapInfoFile, TrigFile, SndVolFile, AmbSndFile, InitMachineFile, InitMachineState, GuiFile, GuiState;
  String LightName, CastleTypeName;
  bool Border = true;
  Integer BorderWidth = 0;                     // cells; 0: the larger side of the map
  String PostGenerationState;
};

class TXProject;

// The first project created; nullptr when none lives.
extern TXProject* GlobalProject;
// The running program's file version "%d.%d.%d.%d", else "editor.exe"'s, else "0.0"; while "0.0" the
// project file's BuildVersion replaces it.
extern String ExeBuildVersion;
// Set by the script procedure that restarts the program, together with the close request.
extern bool RestartRequested;

// What the map generator works on in a project: its terrain, season set, patterns, players, light
// patterns, walls, decals, pattern mask and world.
std::unique_ptr<TXMapGeneratorSite> ProjectMapGeneratorSite(TXProject* AProject);

// The header string of a map file: the map version, the program's build version and the core version.
String MakeMapHeaderString(const String& AMapVersion, const String& ABuildVersion, Integer ACoreVersion);

class TXProject : public TComponent
{
public:
  // Builds the object graph; reads no file.
  explicit TXProject(TComponent* AOwner);
  // The constructor of the main windows: the object graph, then the project file (and through it the
  // resource configuration and the user profile) and the script globals, then the clock. AOwner frees
  // the project; without one the caller does. The first project made this way becomes GlobalProject.
  static TXProject* CreateForView(TComponent* AOwner, const String& AFileName, TXViewerMode AMode,
                                  void* AHandle = nullptr, TViewWindow* AForm = nullptr);
  ~TXProject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- what the project owns ----
  TBitmap* SnapShotBitmap() const { return FSnapShotBitmap.get(); }
  TXUserProfile* UserProfile() const { return FUserProfile.get(); }
  TXViewer* Viewer() const { return FViewer.get(); }
  TXRender* Render() const { return FRender.get(); }
  TXMap* Map() const { return FMap.get(); }
  TXResource* Resource() const { return FResource.get(); }
  TXPlayers* Players() const { return FPlayers.get(); }
  // The map's AI regions, stepped by the cadencer and told of moves by the space partition.
  TXAIRegionManager* AIRegionManager() const { return FAIRegionManager.get(); }
  // The players' scenarios, progressed in pmRun before the map.
  TXScenarioList* ScenarioList() const { return FScenarioList.get(); }
  TXEditManager* EditManager() const { return FEditManager.get(); }
  TXGameManager* GameManager() const { return FGameManager.get(); }
  TXRecordManager* RecordManager() const { return FRecordManager.get(); }
  TQVRCadencer* Cadencer() const { return FCadencer; }
  TXWallConstructor* WallConstructor() const { return FWallConstructor.get(); }
  TXSoundManager* SoundManager() const { return FSoundManager.get(); }
  TXMapGenerator* MapGen() const { return FMapGen.get(); }
  TXDecalSetManager* DecalSetManager() const { return FDecalSetManager.get(); }
  TXGlobalMapGenerator* GlobalMapGen() const { return FGlobalMapGen.get(); }
  TPersistentObjectList* PickList() const { return FPickList.get(); }
  // The objects the constructor made, by their property names, in the order it made them.
  const std::vector<String>& ConstructionOrder() const { return FConstructionOrder; }

  // ---- what is reached through them ----
  TQVRScene* Scene() const;
  TXRenderTree* RenderTree() const;
  TXTerrain* Terrain() const;
  TXEnvironment* Environment() const;
  TXBaseControl* GuiBaseControl() const;
  TXCameraList* CameraList() const;
  TXCursorLayer* CursorLayer() const;
  TXDateTimeManager* DateTimeManager() const;
  TXCamera* Camera() const;
  TXRaces* Races() const;
  TXSpacePartition* SpacePartition() const;
  TXSoundVolumes* SoundVolumes() const;
  TXDecalManager* DecalManager() const;
  TXTriggerManager* TriggerManager() const;
  TXCameraTrackList* CameraTrackList() const;
  TXAmbientThreadCollection* AmbientSound() const;
  Integer MapWidth() const;
  Integer MapHeight() const;

  // ---- state ----
  TXProjectMode Mode() const { return FMode; }
  // Switches the managers, the record manager, the players' subscription and the map's modules to
  // the mode (also when it does not change); entering pmRun runs the map's start state.
  void SetMode(TXProjectMode AValue);
  const String& ProjectBuildVersion() const { return FProjectBuildVersion; }
  const String& ProjectName() const { return FProjectName; }
  void SetProjectName(const String& AValue) { FProjectName = AValue; }
  const String& StartMapFile() const { return FStartMapFile; }
  void SetStartMapFile(const String& AValue) { FStartMapFile = AValue; }
  const String& FileNameProject() const { return FFileNameProject; }
  void SetFileNameProject(const String& AValue) { FFileNameProject = AValue; }
  const String& FileNameGameMap() const { return FFileNameGameMap; }
  void SetFileNameGameMap(const String& AValue) { FFileNameGameMap = AValue; }
  const String& FileGameMapVersion() const { return FFileGameMapVersion; }
  void SetFileGameMapVersion(const String& AValue) { FFileGameMapVersion = AValue; }
  Integer MapCoreVersion() const { return FMapCoreVersion; }
  void SetMapCoreVersion(Integer AValue) { FMapCoreVersion = AValue; }
  const String& MapName() const { return FMapName; }
  void SetMapName(const String& AValue) { FMapName = AValue; }
  const String& MapDescription() const { return FMapDescription; }
  void SetMapDescription(const String& AValue) { FMapDescription = AValue; }
  TXGameMapType GameMapType() const { return FGameMapType; }
  Double DeltaTime() const { return FDeltaTime; }
  void SetDeltaTime(Double AValue) { FDeltaTime = AValue; }
  Double NewTime() const { return FNewTime; }
  void SetNewTime(Double AValue) { FNewTime = AValue; }
  // The clock goes on from these times: the cadencer's last step and the frame's new time (a
  // replay's game takes the times of its recording).
  void RebaseClock(Double AStepTime, Double ANewTime);
  bool SaveToGameRoot() const { return FSaveToGameRoot; }
  void SetSaveToGameRoot(bool AValue) { FSaveToGameRoot = AValue; }
  Single MouseRayX() const { return FMouseRayX; }
  void SetMouseRayX(Single AValue) { FMouseRayX = AValue; }
  Single MouseRayY() const { return FMouseRayY; }
  void SetMouseRayY(Single AValue) { FMouseRayY = AValue; }
  Single MouseRayZ() const { return FMouseRayZ; }
  void SetMouseRayZ(Single AValue) { FMouseRayZ = AValue; }
  bool IsMouseNavigationMode() const;
  bool DrawSelections() const { return FMode == pmEdit; }

  // ---- deferred requests ----
  bool NeededClose() const { return FNeededClose; }
  void SetNeededClose(bool AValue) { FNeededClose = AValue; }
  bool NeededMap() const { return FNeededMap; }
  const String& NeededMapFileName() const { return FNeededMapFileName; }
  void SetNeededMapFileName(const String& AValue) { FNeededMapFileName = AValue; }
  // A load between frames. Names from scripts and peers resolve only inside the maps and saves
  // folders: a name with a folder part outside them is refused when the load runs.
  void RequestMap(const String& AFileName);
  // A map the person named on the program's command line: deferred loads may bring it back too,
  // wherever it lies (besides the program's maps and the profile's folders).
  void AllowMapFile(const String& AFileName) { FAllowedMapFile = AFileName; }
  void SetNeededMap(bool AValue) { FNeededMap = AValue; }
  bool NeededGenMap() const { return FNeededGenMap; }
  void SetNeededGenMap(bool AValue) { FNeededGenMap = AValue; }
  Int64 NeededGenRandKey() const { return FNeededGen.RandKey; }
  TXGenMapRequest& NeededGen() { return FNeededGen; }
  const TXGenMapRequest& NeededGen() const { return FNeededGen; }
  // A generation between frames with these fields.
  void RequestGenMap(const TXGenMapRequest& ARequest);
  // The LAN session's map: a file or a generated map, requested for between frames.
  bool RequestLanMap(const TXLanMapRequest& ARequest);
  // Every request off; a new random generation key.
  void ResetRequests();

  // ---- operations ----
  // Empties the project: players, map, every library, names and requests.
  void Clear();
  // An empty map of AWidth x AHeight cells of the tile block at ATile.
  void NewMap(Integer AWidth, Integer AHeight, Byte ATile);
  // The resource file (under the save folder unless SaveToGameRoot) and the user profile.
  void SaveUserSettings();
  // The per-user copy of the resource file, which the project file reader takes first: the save
  // folder and the file name of the project file's resource configuration (with SaveToGameRoot that
  // name itself). Empty before a project file named one.
  String UserResourceFileName() const;
  // Stop and restart the world when the program's window loses or gains the focus.
  void PauseProgress();
  void ResumeProgress();
  bool ProgressPauseMode() const;
  void SetProgressPauseMode(bool AValue);
  // The viewer's direct antialiasing with pseudo-HDR (the off-screen target's), else its ordinary one.
  TQVRAntiAliasing AntiAliasing() const;
  void SetAntiAliasing(TQVRAntiAliasing AValue);
  // The terrain's ground height at world (AX, AZ); the scene's Z axis runs opposite to the terrain's.
  Single TerrainHeightAt(Single AX, Single AZ) const;
  // The camera's ground at world (AX, AZ): the terrain, or the surface of the water on its cell when
  // that is higher.
  Single CameraGroundHeight(Single AX, Single AZ) const;

  // ---- maps ----
  // Saves the world to a temporary file beside AFileName, then renames it over the target; on
  // failure the old file stays whole, FileNameGameMap keeps its old name and the result is false.
  bool SaveMapToFile(const String& AFileName);
  // The whole map file with the current GameMapType; nothing for nullptr.
  void SaveMapToStream(TStream* AStream);
  // With the map type given: a snapshot taken first when the bitmap is empty, and for gmtReplay no
  // player names.
  void SaveMapToStreamAs(TStream* AStream, TXGameMapType AType);
  // False when the file does not exist or does not load; the deferred load request is cleared.
  bool LoadMapFromFile(const String& AFileName, const String& APlayerName = String(), bool AReload = false);
  // Validates the frame (header, identifier, tags) before the world is unloaded; a file that does
  // not load leaves the world and the mode as they were when nothing was unloaded yet, and else an
  // empty map. The mode is restored on every exit.
  bool LoadMapFromStream(TStream* AStream, const String& APlayerName = String(), bool AReload = false);
  // Renders the view once with the GUI hidden and keeps it, stretched to 256 x 192 at 24 bits, as
  // the snapshot saved with the map. False (the snapshot as it was) without a view that renders.
  bool TakeSnapShot();
  // Reads the header, identifier and snapshot only; false without a picture.
  bool ReadMapPreview(TStream* AStream, TBitmap* ABitmap);
  // A replay: the source map's frame and tail with the current records, or the world as a replay
  // when the source does not exist. False when nothing could be written.
  bool SaveReplayToFile(const String& AFileName, const String& ASourceMap);
  bool SaveReplayToStream(TStream* AStream, const String& ASourceMap);
  // A random map from the request's fields, drawn by the map generator. False, the map unchanged and
  // LastMapError saying why, for a side outside 16..1024 or cells outside 1..16; false with the
  // error in LastMapError and the map made so far when a castle scheme image cannot be read.
  bool GenerateMap(const TXGenMapRequest& ARequest);
  // The generator's progress event during GenerateMap: a percentage above the bar's total becomes
  // the generation stage's progress (a lower one, as a restarted count, leaves the bar as it is).
  void ReportProgress(TXMapGenerator* AGenerator);
  // Where a load stopped when it failed; empty after a load that succeeded.
  const String& LastMapError() const { return FLastMapError; }

  // ---- the project file ----
  // When the file exists, reads it and keeps its name; otherwise nothing.
  void LoadProjectFromFile(const String& AFileName);
  void LoadProjectFromStream(TStream* AStream);
  // Not in the game program (it never writes the project file): false there.
  bool SaveProjectToFile(const String& AFileName);
  void SaveProjectToStream(TStream* AStream);
  // The engine settings block of the user profile; nothing for nullptr.
  void ReadEngineSettings(const TQVRParserStruct* AStruct);
  void WriteEngineSettings(TQVRParserStruct* AStruct);

  // ---- input: the view panel's events, after the mouse ray is recomputed, go to the mode's manager;
  // in pmNone they only update the state ----
  void MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY);
  void MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  // The ray is taken at the last move's position, not at AMousePos.
  void MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void MouseWheelUp(TPersistent* ASender, TShiftState AShift, TPoint AMousePos, bool& AHandled);
  void MouseWheelDown(TPersistent* ASender, TShiftState AShift, TPoint AMousePos, bool& AHandled);
  void KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void ViewerResized();
  // The cursor layer's sprite to viewer pixel (AX, AY).
  void MoveCursorSprite(Integer AX, Integer AY);
  // Reads the screen cursor from the view window and, with AEvents, sends its mouse, wheel, key and
  // resize events to the handlers above (a main window that routes its events itself binds only the
  // cursor); nullptr unbinds nothing. The window must outlive the binding or be bound again.
  void BindViewWindow(TViewWindow* AWindow, bool AEvents = true);
  // The game object whose ray test the segment AStart-AEnd meets first (a child's hit names its top
  // object), into AObject and APoint; false without one or when the terrain is hit nearer (APoint is
  // then the terrain's). AList (emptied first) receives the partition's candidates; nullptr: a list
  // of the call's own.
  bool PickGameObject(std::vector<TQVRBaseSceneObject*>* AList, const TVector3f& AStart, const TVector3f& AEnd,
                      TXGameObject*& AObject, TVector3f& APoint) const;
  // The highest top of the objects that answer rays near world (AX, AZ) (within 0.5 of their
  // ground rectangles), by downward rays at their actors and their children's; false for none.
  bool RayCastObjectsTop(Single AX, Single AZ, Single& ATop) const;
  // The map's pick source, which both managers' picked lists search.
  TXPickSource* PickSource() const { return FPickSource.get(); }
  // The world point under the mouse: the terrain point, or where the ray meets the plane y = 0.
  TVector4f GetMouseWorldPoint() const;
  // The terrain point under viewer pixel (AX, AY) in the terrain's axes (Z opposite to the scene's).
  // Where the ray misses the terrain it is the point on the ground plane y = 0 and AOnTerrain is false.
  TVector3f ScreenToTerrainPoint(Integer AX, Integer AY, bool* AOnTerrain = nullptr) const;
  // Where the ray through a buffer's screen point meets the terrain, in the scene's axes; false
  // without a terrain or where the ray misses it. The mouse ray's ground unless one is set.
  bool TerrainGroundPoint(const TQVRSceneBuffer& ABuffer, const TVector4f& AScreenPoint, TVector4f& APoint) const;
  // The ground the mouse ray meets (viewport pixels, rows from the bottom); empty: the terrain.
  void SetGroundSource(TXGroundSource ASource) { FGroundSource = std::move(ASource); }
  // The mouse ray, the moved flag, the clamped ground point and the navigation deltas for (AX, AY).
  void UpdateMouseRay(Integer AX, Integer AY);
  // Where the ray through viewer pixel (AX, AY) meets the plane y = 0, in the scene's axes (the
  // origin without a view).
  TVector4f GroundPlanePoint(Integer AX, Integer AY) const;
  // The screen cursor position the navigation deltas are measured from; the main window sets it.
  std::function<TPoint()> OnCursorPos;
  // Moves the system pointer to a point of the bound view while it has the focus (false when it has
  // not, or without a view); the main window sets it with the binding.
  std::function<bool(Integer AX, Integer AY)> OnWarpPointer;
  // Puts the system pointer at a screen point (the bound view's WarpPointer while it has the focus);
  // the frame step keeps it at CursorPressPos during a navigation drag. Unbound: the platform's
  // SetCursorPosition.
  std::function<bool(TPoint AScreen)> OnSetCursorPos;
  Integer MouseX() const { return FMouseX; }
  Integer MouseY() const { return FMouseY; }
  Integer PrevMouseX() const { return FPrevMouseX; }
  Integer PrevMouseY() const { return FPrevMouseY; }
  Integer MouseDownX() const { return FMouseDownX; }
  Integer MouseDownY() const { return FMouseDownY; }
  Integer MouseUpX() const { return FMouseUpX; }
  Integer MouseUpY() const { return FMouseUpY; }
  TShiftState MouseShift() const { return FMouseShift; }
  bool MouseMoved() const { return FMouseMoved; }
  void SetMouseMoved(bool AValue) { FMouseMoved = AValue; }
  bool WasMouseDown() const { return FWasMouseDown; }
  void SetWasMouseDown(bool AValue) { FWasMouseDown = AValue; }
  bool WasMouseUp() const { return FWasMouseUp; }
  void SetWasMouseUp(bool AValue) { FWasMouseUp = AValue; }
  bool InvokeMouseMove() const { return FInvokeMouseMove; }
  void SetInvokeMouseMove(bool AValue) { FInvokeMouseMove = AValue; }
  // The mouse ray met the terrain; tools skip a ground point that is not on it.
  bool MouseOnTerrain() const { return FMouseOnTerrain; }
  // The point on the plane y = 0 under the mouse, clamped to the map and its border.
  const TVector4f& MouseGroundPoint() const { return FMouseGroundPoint; }
  const TVector4f& PrevMouseGroundPoint() const { return FPrevMouseGroundPoint; }
  TPoint CursorPressPos() const { return FCursorPressPos; }
  Integer NavigationDeltaX() const { return FNavigationDeltaX; }
  // The width of the terrain's border around the map, in cells; the ground point is clamped to the
  // map and its border.
  Single TerrainBorderWidth() const { return FTerrainBorderWidth; }
  void SetTerrainBorderWidth(Single AValue) { FTerrainBorderWidth = AValue; }
  Integer NavigationDeltaY() const { return FNavigationDeltaY; }

  // The program's main window closes itself when the close request is honoured.
  std::function<void()> OnCloseRequest;
  // Around a deferred map load or generation, between frames: ABefore True before the map is
  // replaced (the editor's windows let go of the old map's objects), False after it.
  std::function<void(bool ABefore)> OnNeededMapReplace;

  // ---- the clock's events ----
  void CadencerProgressBegin(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime);
  void CadencerProgress(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime);
  void CadencerProgressEnd(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime);

private:
  // SetMode with the scene's notifications locked and inside a scene update, both undone however
  // it ends: the step between the two halves of a load's or a generation's warm-up.
  void SetModeWithSceneHeld(TXProjectMode AValue);
  void LoadMapSections(TStream* AStream, const String& APlayerName, bool AKeep);
  void UnloadWorld();
  // The log line of a load that failed: the file (AFileName empty: a stream) and LastMapError.
  void ReportMapLoadFailure(const String& AFileName) const;
  // A change of the bar's total repaints the view and handles the pending window messages (input
  // then finds the project in pmNone and runs no GUI state).
  void ReportStage(Integer AStage, Integer APercent);
  // The generator's calling order after the new map is prepared.
  void RunMapGenerator(const TXGenMapRequest& ARequest);
  // The stages, the layout of the resource's load (or save) definition, and the bar shown.
  void BeginProgress(const std::vector<Integer>& AWeights, bool ASaving = false);
  void RepaintProgress();
  // The view rendered, then the pending window messages handled with the clock held.
  void RepaintAndProcessMessages();
  // The GUI root while it takes input (run mode, shown); nullptr otherwise.
  TXBaseControl* RunModeGui() const;
  void PressMiniMap(Integer APhase, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  // The game manager's news reach the GUI root's states.
  void BindGuiToGameManager();
  // Stage 0 follows the share of the map file read, while a load reads its sections.
  void ReportStreamProgress(TQVRProgressStream* AStream);
  void CompileAllStates();
  // The warm-up after a load or a generation, when the view renders: the terrain's sectors into
  // stage 2, then the requested sounds into stage 3 with stages 1 and 2 done.
  bool CanWarmUp() const;
  // The view renders: its scene buffer has a rendering context.
  bool HasRenderBuffer() const;
  void WarmUpTerrain();
  void WarmUpLibraries();
  void SettleLoadedWorld();
  // The map file's blocks of owners not built yet (project_map.cpp): each writes the empty block
  // its owner's format replaces and reads it back. An owner that lands fills its pair.
  void WriteRecordBlock(TStream* AStream);
  void ReadRecordBlock(TXMapReader& AReader);
  void WriteEnvironmentBlock(TStream* AStream);
  void ReadEnvironmentBlock(TXMapReader& AReader);
  // The players with their game objects' records; AKeep as the map's.
  void WritePlayersBlock(TStream* AStream);
  void ReadPlayersBlock(TXMapReader& AReader, bool AKeep);
  // The map's controlled player: in a LAN session the one named like this node's client, else the
  // one named APlayerName, else the human player of the stored name; it gets cmPlayer and the game
  // manager takes it (or no player).
  void ChooseControlledPlayer(const String& AStored, const String& APlayerName);
  // What a map stores as its controlled player: the game manager's, else the first cmPlayer one.
  String ControlledPlayerName() const;
  void WriteWallsBlock(TStream* AStream);
  void ReadWallsBlock(TXMapReader& AReader);
  // A saved game's ticks (written in the game alone, read back only when present): the players' tick
  // sections and the shared random numbers' seed and seed counter, which the load takes up at its end.
  void WriteTicksBlock(TStream* AStream);
  void ReadTicksBlock(TXMapReader& AReader);
  // Beside it, what moves the game between ticks: the GUI's progress phase, the objects' motion
  // (contacts, pushes, track points, animations; see object_motion.h) and the static players' places.
  void WriteMotionBlock(TStream* AStream);
  void ReadMotionBlock(TXMapReader& AReader);
  void RestoreLoadedTicks();
  void Made(const char* AName) { FConstructionOrder.push_back(AName); }
  // What the wall constructor asks of the project: ground heights, the map's size, the edit
  // manager's picked objects and the castle files as the resource configuration opens them.
  std::unique_ptr<TXWallConstructorSite> MakeWallConstructorSite();
  void LoadResourceConfiguration(const String& AFileName);

  std::unique_ptr<TBitmap> FSnapShotBitmap;
  std::unique_ptr<TXUserProfile> FUserProfile;
  std::unique_ptr<TXViewer> FViewer;
  std::unique_ptr<TXRender> FRender;
  std::unique_ptr<TXMap> FMap;
  std::unique_ptr<TXResource> FResource;
  std::unique_ptr<TXPlayers> FPlayers;
  std::unique_ptr<TXAIRegionManager> FAIRegionManager;
  std::unique_ptr<TXPlayersServices> FPlayersServices;
  std::unique_ptr<TXGuiServices> FGuiServices;
  std::unique_ptr<TXScenarioList> FScenarioList;
  std::unique_ptr<TXPickSource> FPickSource;
  std::unique_ptr<TXEditManager> FEditManager;
  std::unique_ptr<TXGameManager> FGameManager;
  std::unique_ptr<TXRecordManager> FRecordManager;
  std::unique_ptr<TXRecordServices> FRecordServices;
  TQVRCadencer* FCadencer = nullptr;           // owned as a component of the project
  std::unique_ptr<TXWallConstructor> FWallConstructor;
  std::unique_ptr<TXWallConstructorStretchWalls> FStretchWalls;   // the walls as the formations see them
  std::unique_ptr<TXWallConstructorSite> FWallSite;
  std::unique_ptr<TXSoundManager> FSoundManager;
  std::unique_ptr<TXMapGenerator> FMapGen;
  std::unique_ptr<TXDecalSetManager> FDecalSetManager;
  std::unique_ptr<TXGlobalMapGenerator> FGlobalMapGen;
  std::unique_ptr<TPersistentObjectList> FPickList;
  std::vector<String> FConstructionOrder;

  TXProjectMode FMode = pmNone;
  TXGroundSource FGroundSource;
  String FProjectBuildVersion = "0.0";
  String FProjectName, FStartMapFile;
  String FFileNameProject, FFileNameGameMap, FFileGameMapVersion;
  Integer FMapCoreVersion = 1;
  String FMapName, FMapDescription;
  TXGameMapType FGameMapType = gmtOriginal;
  Double FDeltaTime = 0;
  Double FNewTime = 0;
  bool FSaveToGameRoot = false;
  bool FLanSettingsRead = false;              // the project file held a "Lan" struct
  Single FMouseRayX = 0, FMouseRayY = 0, FMouseRayZ = 0;
  Integer FMouseX = 0, FMouseY = 0, FPrevMouseX = 0, FPrevMouseY = 0;
  Integer FMouseDownX = 0, FMouseDownY = 0, FMouseUpX = 0, FMouseUpY = 0;
  TShiftState FMouseShift;
  bool FMouseMoved = false, FWasMouseDown = false, FWasMouseUp = false, FInvokeMouseMove = false;
  bool FMouseOnTerrain = false;
  TVector4f FMouseGroundPoint{0, 0, 0, 1}, FPrevMouseGroundPoint{0, 0, 0, 1};
  TPoint FCursorPressPos;
  Integer FNavigationDeltaX = 0, FNavigationDeltaY = 0;
  Single FTerrainBorderWidth = 0;
  bool FNeededClose = false;
  bool FNeededMap = false;
  String FNeededMapFileName;
  String FAllowedMapFile;
  bool FNeededGenMap = false;
  TXGenMapRequest FNeededGen;
  String FLastMapError;
  String FLoadingMapName;                      // the file a load reads, for its log line; empty: a stream
  bool FStreamProgress = false;               // ReportStreamProgress reports
  bool FWorldPress = false;                    // the world took the last press: it gets the release
  bool FMiniMapPress = false;                  // the mini-map took it
  Int64 FMapSizeHint = 0;                     // the bytes of the world last written for a load's copy
  bool FMapBackup = false;                     // writing the load's copy: no before-save states
  bool FSavingReplay = false;                  // a replay without a source map: cmNone players only
  std::shared_ptr<TXGameTicks> FLoadedTicks;   // what the last load read, until it ends
  Single FLastCameraPosition[3] = {0, 0, 0};
  bool FSavedGroupPaused[5] = {false, false, false, false, false};
};
