/*
 * Builds a game project in memory, with an event loop and a temporary documents folder of its own,
 * and runs script code in it as states of a state machine. The constructor sets the process-wide
 * hooks and folders before it creates the project; the destructor releases the project before the
 * services under it. The knight and the guards group are held as handles and looked up at each
 * use, since a script may destroy them. Run executes one script and returns its log lines.
 * PlayUntilAtRest then steps frames, with the clock in FTime, until the movement a script started
 * has ended.
 */
#include "tools/script_world/script_test_world.h"

#include <chrono>
#include <random>
#include <thread>

#include "game/environment/ambient_threads.h"
#include "game/environment/sound_manager.h"
#include "game/gui/gui_root.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/camera_track.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "game/project/map.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/handles.h"
#include "game/scripting/register_units.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/mesh/model_files.h"
#include "rtl/format.h"

namespace {

constexpr Integer cWorldMapSize = 64;

} // namespace

// Two random numbers in the name keep worlds that exist at the same time from sharing a folder.
// create_directories makes the parent along with Documents.
XScriptTestWorld::TTempFolder::TTempFolder()
{
  std::random_device R;
  Path = std::filesystem::temp_directory_path() / ("tervane-script-world-" + std::to_string(R()) + std::to_string(R()));
  std::filesystem::create_directories(Path / "Documents");
}

XScriptTestWorld::TTempFolder::~TTempFolder()
{
  // With an error code, a removal that fails is reported in E instead of thrown; an exception
  // leaving a destructor would end the program.
  std::error_code E;
  std::filesystem::remove_all(Path, E);
}

// An empty AMap gives a new 64 by 64 map with two players and a knight. A named map is loaded as
// it is, without adding players or a knight; EnsureKnight can supply them later. A map that does
// not load throws, with the project's error if it has one.
XScriptTestWorld::XScriptTestWorld(const std::filesystem::path& AProgramFolder, TProgramKind AKind, const String& AMap)
{
  SetProgramKind(AKind);
  RegisterModelFileFormats();
  SetScriptUnitsHook(&XRegisterScriptUnits);
  SetNativeProgramFolder(AProgramFolder.string());
  SetNativePersonalFolder((FDocuments.Path / "Documents").string());
  ResetGameSaveFolder();
  SetCurrentDir(NativeToEngineName(AProgramFolder.string()));
  FLoop = std::make_unique<TManualEventLoop>();
  FFileIO = std::make_unique<TQVRApplicationFileIO>(nullptr);
  FProject.reset(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
  FMachine = std::make_unique<TXStateMachine>();
  if (!AMap.empty()) {
    if (!FProject->LoadMapFromFile(AMap))
      throw Exception(AMap + ": " + (FProject->LastMapError().empty() ? String("no such map file") : FProject->LastMapError()));
  } else {
    FProject->NewMap(cWorldMapSize, cWorldMapSize, 0);
    AddPlayersAndKnight();
  }
  if (Knight())
    FMachine->SetOwner(Knight(), &XHandleClassGameObject);
}

// The managers are set first because the players and the knight are made with them. The order of
// the names matters: Red() and Blue() find their players by position, 0 and 1.
void XScriptTestWorld::AddPlayersAndKnight()
{
  TXPlayers* Players = FProject->Players();
  // The map's managers the players' objects are made with.
  Players->Races = FProject->Races();
  Players->SpacePartition = FProject->RenderTree()->SpacePartition();
  Players->World = FProject->Map()->World();
  Players->Terrain = FProject->Terrain();
  Players->DateTimeManager = FProject->DateTimeManager();
  for (const char* Name : {"Red", "Blue"}) {
    TXPlayer* P = Players->AddPlayer();
    P->Name = Name;
    P->SetPlayerRace(FProject->Races() ? FProject->Races()->RaceByName("Kingdom") : nullptr);
  }
  TXGameObject* Knight = Red()->CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  TXGroup* Guards = Red()->AddGroup();
  Guards->Name = "Guards";
  if (Knight)
    Guards->AddGameObject(Knight);
  // 0 stands for a knight that could not be made; the group exists even then, but empty.
  FKnight = Knight ? Knight->Handle() : 0;
  FGuards = Guards->Handle();
}

// Looked up anew at each call, as a stored pointer would dangle once the object is freed. Callers
// test the result for null.
TXGameObject* XScriptTestWorld::Knight() const
{
  return static_cast<TXGameObject*>(XHandles().Resolve(FKnight, &XHandleClassGameObject));
}

TXGroup* XScriptTestWorld::Guards() const
{
  return static_cast<TXGroup*>(XHandles().Resolve(FGuards, &XHandleClassGroup));
}

XScriptTestWorld::~XScriptTestWorld()
{
  FMachine.reset();
  FProject.reset();
  // Objects that were destroyed but not yet freed go while the file access and the event loop
  // still exist.
  XFreeDestroyedGameObjects();
  FFileIO.reset();
  FLoop.reset();
  // The folder set by the constructor is about to vanish: FDocuments is destroyed after this body
  // has run.
  SetNativePersonalFolder(String());
  ResetGameSaveFolder();
}

TXPlayer* XScriptTestWorld::Red() const { return FProject->Players()->GetPlayer(0); }
TXPlayer* XScriptTestWorld::Blue() const { return FProject->Players()->GetPlayer(1); }

// Run calls this before each script, so the values follow objects that were made or destroyed
// since the last one. A missing object is published as 0.
void XScriptTestWorld::PublishHandles()
{
  TXStateMachine& M = *FMachine;
  // The machine's owner goes with the knight.
  if (!Knight() && M.OwnerClass() == &XHandleClassGameObject)
    M.SetOwner(nullptr);
  M.SetIntValue("ObjectHandle", Knight() ? Integer(Knight()->Handle()) : 0);
  M.SetIntValue("PlayerHandle", Red() ? Integer(Red()->Handle()) : 0);
  M.SetIntValue("BlueHandle", Blue() ? Integer(Blue()->Handle()) : 0);
  M.SetIntValue("GroupHandle", Guards() ? XGroupScriptHandle(Guards()) : 0);
  M.SetIntValue("MachineHandle", Integer(M.Handle()));
}

namespace {

// Collects the script log lines while it lives; other lines go where they went.
class TScriptLogCapture
{
public:
  explicit TScriptLogCapture(const std::function<void(const String&)>& AOnLine)
  {
    // FOld is read through this when a line arrives, because it gets its value only after
    // SetDebugLogSink has returned. Captures that overlap must end in reverse order, or an
    // outdated sink is put back.
    FOld = SetDebugLogSink([this, AOnLine](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkScript || AKind == dlkScriptError) {
        Lines.push_back(AMessage);
        if (AOnLine)
          AOnLine(AMessage);
      } else if (FOld)
        FOld(AKind, AMessage);
    });
  }
  ~TScriptLogCapture() { SetDebugLogSink(FOld); }
  TScriptLogCapture(const TScriptLogCapture&) = delete;
  TScriptLogCapture& operator=(const TScriptLogCapture&) = delete;
  std::vector<String> Lines;

private:
  TDebugLogSink FOld;
};

} // namespace

// The state goes to the knight's own machine if it has one, otherwise to the world's. Unlike Run,
// this does not compile the code first, so an error in it is not thrown here.
void XScriptTestWorld::AddUnitState(const String& AName, const String& ACode)
{
  TXGameObject* Unit = Knight();
  TXStateMachine* M = Unit && Unit->GetStateMachine() ? Unit->GetStateMachine() : FMachine.get();
  auto* State = new TXScriptState;
  State->SetName(AName);
  State->SetCodeText(ACode);
  M->AddState(State);
}

void XScriptTestWorld::AddGuiState(const String& AName, const String& ACode, Byte AFlags)
{
  TXBaseControl* Gui = FProject->GuiBaseControl();
  if (!Gui)
    return;
  auto* State = new TXScriptState;
  State->SetName(AName);
  State->SetCodeText(ACode);
  State->SetRecordFlags(AFlags);
  Gui->StateMachine()->AddState(State);
}

// If Red exists but the knight is gone, only a knight is made, and it does not join Guards. The
// owner is set again because PublishHandles clears it when the knight is missing.
void XScriptTestWorld::EnsureKnight()
{
  if (Knight())
    return;
  if (!Red())
    AddPlayersAndKnight();
  else if (TXGameObject* Made = Red()->CreateGameObject("Kingdom", "Knight", {0, 0, 0}))
    FKnight = Made->Handle();
  if (Knight())
    FMachine->SetOwner(Knight(), &XHandleClassGameObject);
}

// Returns handles rather than pointers so that a caller can go on when a step destroys objects
// further down the list: it resolves each handle just before use and skips null.
std::vector<Cardinal> XScriptTestWorld::ObjectHandles() const
{
  std::vector<Cardinal> Handles;
  TXPlayers* Players = FProject->Players();
  for (Integer P = 0; P < Players->GetPlayerCount(); ++P)
    for (Integer I = 0; I < Players->GetPlayer(P)->GetGameObjectCount(); ++I)
      if (TXGameObject* O = Players->GetPlayer(P)->GetGameObject(I))
        Handles.push_back(O->Handle());
  return Handles;
}

// A moving camera track, a queued path request, or an object's own track point that flies, turns
// or moves each count as unrest. Sounds do not.
bool XScriptTestWorld::AtRest() const
{
  const TXCameraTrackList* Tracks = FProject->Map()->CameraTrackList();
  if (Tracks->Enable() && Tracks->CurrentTrack() && Tracks->CurrentTrack()->MovementMode() != mmNone)
    return false;
  for (const Cardinal H : ObjectHandles()) {
    const TXGameObject* O = GetDMScript()->CastGameObject(Integer(H));
    if (!O)
      continue;
    const TXTrackPoint* T = O->TrackPoint();
    if (O->TagPathDataThread() == cPathQueued ||
        (O->HasOwnTrackPoint() && (T->Fly || T->TargetRotatingMode != 0 || T->GetMovementMode() != mmNone)))
      return false;
  }
  return true;
}

// Rest is tested before each frame, so a world already at rest plays none and AFrames gets 0. With
// ADelta 40 and FTime 0, the first frame runs from 0 to 40 and the second from 40 to 80. AFrames
// equal to AMaxFrames does not tell whether rest was reached.
std::vector<String> XScriptTestWorld::PlayUntilAtRest(Integer AMaxFrames, Double ADelta,
                                                      const std::function<void(const String&)>& AOnLine,
                                                      Integer* AFrames)
{
  TScriptLogCapture Capture(AOnLine);
  TPathDataThread* Paths = FProject->Map()->World()->PathDataThread();
  Integer Played = 0;
  for (; Played < AMaxFrames && !AtRest(); ++Played) {
    const Double Before = FTime;
    FTime += ADelta;
    for (const Cardinal H : ObjectHandles())
      if (TXGameObject* O = GetDMScript()->CastGameObject(Integer(H))) {
        // Setting the start by hand makes the step span exactly this frame, also for an object
        // created since the last one.
        O->LastProgressTime = Before;
        O->ProgressTrackPoint({ADelta, FTime}, false);
        O->LastProgressTime = FTime;
      }
    // The worker computes in its own time: a pending request is waited for (a few seconds at most).
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Results are delivered before the test, so a finished request ends the wait at once. After a
    // timeout the frame goes on with the request still queued; AtRest then stays false and the
    // next frame waits again.
    for (;;) {
      Paths->DeliverResults();
      bool Pending = false;
      for (const Cardinal H : ObjectHandles())
        if (const TXGameObject* O = GetDMScript()->CastGameObject(Integer(H)))
          Pending = Pending || O->TagPathDataThread() == cPathQueued;
      if (!Pending || std::chrono::steady_clock::now() > Deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XFreeDestroyedGameObjects();
    const TQVRProgressTimes Times{ADelta, FTime};
    FProject->Map()->CameraTrackList()->Advance(Times);
    FProject->Map()->AmbientSound()->Advance(ADelta);
    FProject->SoundManager()->Advance(Times);
    if (OnFrame)
      OnFrame(ADelta);
  }
  if (AFrames)
    *AFrames = Played;
  return Capture.Lines;
}

std::vector<String> XScriptTestWorld::Run(const String& ACode, const std::function<void(const String&)>& AOnLine)
{
  TXDMScript* Host = GetDMScript();
  // A compile of its own first: a state whose code does not compile just does nothing when run.
  {
    TDSProgram* Check = Host->CompileScript(ACode, 128);
    // Read before the program is freed; a program that comes back with the error flag set counts
    // as failed too.
    const bool Failed = !Check || Host->ErrorFlag();
    Host->FreeProgram(Check);
    if (Failed) {
      String Messages;
      for (const String& M : Host->Messages())
        Messages += (Messages.empty() ? "" : "\n") + M;
      throw EScriptCompile(Messages.empty() ? String("the code does not compile") : Messages);
    }
  }
  PublishHandles();
  auto* State = new TXScriptState;
  // States of earlier runs are not removed here, and ExecuteState goes by name, so the counter
  // gives each run its own: Run1, Run2 and so on.
  State->SetName(Format("Run%d", ++FRuns));
  State->SetCodeText(ACode);
  FMachine->AddState(State);

  // Starts after the trial compile, whose log lines stay out of the result, and lasts through the
  // cleanup below, whose script lines are included.
  TScriptLogCapture Capture(AOnLine);
  FMachine->ExecuteState(State->Name());
  // Between runs no engine work is under way: what the state destroyed goes now, as at the end of a
  // frame, and the GUI elements it removed at the GUI root's frame step.
  XFreeDestroyedGameObjects();
  if (TXBaseControl* Gui = FProject->GuiBaseControl())
    Gui->Advance(TQVRProgressTimes{});
  return Capture.Lines;
}
