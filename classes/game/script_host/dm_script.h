// dm_script.h - the script host "DMScript": the one script unit every state machine compiles against,
// and the run-time context its host routines share: the project, the state machine whose state runs
// now, the result lists, the property-tree nodes, the script's binary file and the query machine.
// The host counts the runs of each program, so that a program freed while it (or a nested run of it)
// is running is freed when its outermost run returns. One host per process, made on first use
// (GetDMScript) and kept to the end; it owns its lists, its parser root, the file stream and the
// query machine, not the project or the machines. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/script_host/handles.h"
#include "script/compiler.h"

class TDSProgram;
class TQVRBaseGui;
class TQVRBaseSceneObject;
class TQVRParserStruct;
class TStream;
class TXAIRegion;
class TXAIRegionManager;
class TXCameraTrackList;
class TXDateTimeManager;
class TXDecal;
class TXEnvironment;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;
class TXProject;
class TXQueries;
class TXQuery;
class TXQueryMachine;
class TXResult;
class TXResults;
class TXStateMachine;
class TXTrackNode;
class TXTriggerManager;
struct TXScriptRegisters;

class TXDMScript : public TDSManager
{
public:
  TXDMScript();                                // on the process's sandbox (DSSandbox)
  explicit TXDMScript(TDSSandbox& ASandbox);
  // Frees the query machine, the parser root, the lists and the file stream, then the symbols.
  ~TXDMScript() override;

  // ---- compiling and registering
  // The manager's compile with no header: the program, or nil when the header cannot be parsed;
  // the messages and the error flag stay in the manager. The caller owns the program and frees it
  // through FreeProgram.
  TDSProgram* CompileScript(const String& AText, Word AOptions);
  // The unit's registration; in the editor a refused text is logged as
  // "TXDMScript.CreateFunction(<text>)", in the game nothing is logged.
  TDSFunction* CreateFunction(const String& ADeclaration, Integer AAddress) override;
  // A typed C++ routine under its declaration text; refused (nil) as CreateFunction refuses, or
  // when the text does not fit the routine's parameters, and logged the same way.
  template <typename R, typename... A>
  TDSFunction* RegisterRoutine(const String& ADeclaration, R (*AFunction)(A...))
  {
    FRefusalLogged = false;
    TDSFunction* F = RegisterFunction(ADeclaration, AFunction);
    if (!F && !FRefusalLogged)
      LogRefused(ADeclaration);
    return F;
  }
  // The same for a routine known at compile time (the binding tables'), called without an indirection.
  template <auto ARoutine>
  TDSFunction* RegisterFixedRoutine(const String& ADeclaration)
  {
    FRefusalLogged = false;
    TDSFunction* F = RegisterFixedFunction<ARoutine>(ADeclaration);
    if (!F && !FRefusalLogged)
      LogRefused(ADeclaration);
    return F;
  }

  // ---- runs
  // Runs the program's code; its exceptions pass to the caller. The program must not be deleted
  // directly while it runs: use FreeProgram.
  void RunProgram(TDSProgram* AProgram);
  // Frees the program now, or after its outermost run returns when it is running; its back
  // reference (host link) is cleared at once. Nil is ignored.
  void FreeProgram(TDSProgram* AProgram);
  bool ProgramRunning(const TDSProgram* AProgram) const;
  // The program a debugger holds stopped (nil: none): RunProgram refuses to run it again, with a
  // log line, until it is let go.
  void SetHeldProgram(const TDSProgram* AProgram) { FHeld = AProgram; }
  const TDSProgram* HeldProgram() const { return FHeld; }
  // How many program runs are open now, nested ones counted.
  Integer RunDepth() const { return FDepth; }
  // The innermost open run's number, new for every run (0 outside any): what a routine keys on to
  // do a thing once per state run.
  Cardinal RunId() const { return FRunIds.empty() ? 0 : FRunIds.back(); }

  // The machine whose state runs now, by handle (0 when none): host routines reach its owner and
  // variables through it. A machine freed during the run leaves a handle that resolves to nil.
  Cardinal RunningStateMachineHandle() const { return FRunning; }
  TXStateMachine* RunningStateMachine() const { return CastStateMachine(Integer(FRunning)); }
  void SetRunningStateMachine(Cardinal AHandle) { FRunning = AHandle; }

  // ---- the file of global constants and variables (property tree: first section name = constant
  // expression, second section name = built-in type name; further sections ignored). Constants
  // replace constants of their name; a name another kind of symbol holds declares nothing. Variables
  // are zero-filled host variables; LoadGlobal replaces the variables it made before, ReloadGlobal
  // keeps them with their values. Refused entries are skipped silently; a missing or unreadable
  // file changes nothing. Replaced storage is freed once no program runs, as code that is running
  // may still use it; callers uncompile states first, as compiled code binds these symbols.
  void LoadGlobal(const String& AFileName);
  void ReloadGlobal(const String& AFileName);

  // ---- handles: the object a script handle stands for when it is a live one of that class (or a
  // descendant); nil for any other value (0, stale, another class, group or GUI values)
  TXGameObject* CastGameObject(Integer AHandle) const;
  TXPlayer* CastPlayer(Integer AHandle) const;
  TXStateMachine* CastStateMachine(Integer AHandle) const;
  TXAIRegion* CastAIRegion(Integer AHandle) const;
  TXDecal* CastDecal(Integer AHandle) const;
  TXTrackNode* CastTrackNode(Integer AHandle) const;
  TXQuery* CastQuery(Integer AHandle) const;
  TXQueries* CastQueries(Integer AHandle) const;
  TXResult* CastResult(Integer AHandle) const;
  TXResults* CastResults(Integer AHandle) const;
  // Always nil: scripts have no named scene objects.
  TQVRBaseSceneObject* FindObjectByName(const String& AName) const;

  // ---- the world scripts act on. Defined in dm_script_world.cpp, which is built with the binding
  // units above the project (library game_script_units): only host routines call these.
  TXProject* Project() const { return FProject; }
  // A query machine made for another project is freed first: it refers to that project's parts.
  void SetProject(TXProject* AValue)
  {
    if (AValue != FProject)
      FreeQueryMachine();
    FProject = AValue;
  }
  // The project's parts; nil without a project (or without the part).
  TXDateTimeManager* GetDateTimeManager() const;
  TXPlayers* GetPlayers() const;
  TXTriggerManager* GetTriggerManager() const;
  TXAIRegionManager* GetAIRegionManager() const;
  TXCameraTrackList* GetCameraTrackList() const;
  TXEnvironment* GetEnvironment() const;
  // The first group named AGroup of the first player named APlayer (names in any case); nil when
  // there is no player list, no such player or no such group.
  TXGroup* FindGroup(const String& APlayer, const String& AGroup) const;
  // The group at the positions a packed group handle names; nil for any other value.
  TXGroup* GroupFromHandle(Integer AHandle) const;
  // The owner of the running machine (a game object, group, player, the GUI root, ...) and its
  // script class; nil when no state runs or the owner is not reached by scripts.
  void* GetMyObject() const;
  const TXHandleClass* GetMyObjectClass() const;
  bool IsMyGameObject() const;
  bool IsMyGroup() const;
  bool IsMyPlayer() const;
  // The owner as scripts name it: its identity handle, the packed handle of a group; 0 when none.
  Integer GetMyHandle() const;
  // The GUI element a GUI handle names: nil for 0; the GUI root for -4 and its first, second and
  // third layer for -1, -2, -3 (nil without a project or root); any other value the live element
  // whose script handle it is, nil when none.
  TQVRBaseGui* GUIControlFromHandle(Integer AHandle) const;

  // ---- result lists of the area and ray queries: references only (handles of game objects, the
  // groups' own weak handles, the script array's Integers); clearing keeps the capacity
  std::vector<Integer>& ScriptArray() { return FScriptArray; }
  std::vector<Cardinal>& RayCastList() { return FRayCastList; }
  std::vector<Cardinal>& GroupList() { return FGroupList; }
  std::vector<Cardinal>& GameObjectList() { return FGameObjectList; }

  // ---- property trees: the root (no parent) owns the named trees scripts create; the selected
  // node is what the parser functions work on: the root at first, a node owned elsewhere, or nil
  // (a node that dies while selected leaves nil selected)
  TQVRParserStruct* ParserRoot() const { return FParserRoot.get(); }
  TQVRParserStruct* SelectedParserNode() const { return FSelectedParserNode; }
  void SetSelectedParserNode(TQVRParserStruct* ANode);

  // ---- the one binary file of the script's file-stream functions; nil when none is open
  TStream* FileStream() const { return FFileStream.get(); }
  void SetFileStream(std::unique_ptr<TStream> AStream);

  // ---- the quest and dialog machine, made on first use by the maker its unit installs on the host
  // it registers into (nil without one); FreeQueryMachine frees it and the next GetQueryMachine makes a new one. A machine
  // whose handler runs (ABusy answers True for it) is kept apart until that run returns: it is freed
  // by the first GetQueryMachine, FreeQueryMachine or outermost program end that finds it idle.
  using TQueryMachinePtr = std::unique_ptr<TXQueryMachine, void (*)(TXQueryMachine*)>;
  using TQueryMachineMaker = TQueryMachinePtr (*)(TXDMScript& AHost);
  using TQueryMachineBusy = bool (*)(const TXQueryMachine* AMachine);
  void SetQueryMachineMaker(TQueryMachineMaker AMaker, TQueryMachineBusy ABusy = nullptr)
  {
    FQueryMachineMaker = AMaker;
    FQueryMachineBusy = ABusy;
  }
  TXQueryMachine* GetQueryMachine();
  TXQueryMachine* MadeQueryMachine() const { return FQueryMachine.get(); }   // nil before first use
  void FreeQueryMachine();
  // Machines freed while their handlers ran, not yet gone.
  Integer RetiredQueryMachineCount() const { return Integer(FRetiredQueryMachines.size()); }

  // ---- the storage of the register variables (registers.h), made in the sandbox on first use
  TXScriptRegisters& Registers();

  // ---- free slots of the script functions Target, Thruster and the scenario flag
  const String& Target() const { return FTarget; }
  void SetTarget(const String& AValue) { FTarget = AValue; }
  Single Thruster() const { return FThruster; }
  void SetThruster(Single AValue) { FThruster = AValue; }
  bool PlayingScenarioImmediately() const { return FScenarioFlag; }
  void SetPlayingScenarioImmediately(bool AValue) { FScenarioFlag = AValue; }

private:
  struct TProgramRun
  {
    TDSProgram* Program;                       // owned once FreeLater is set
    Integer Runs;
    bool FreeLater;
  };
  // Storage of a global variable, in the sandbox's heap.
  struct TGlobalStorage
  {
    TDSGuestAddress Address;
    bool HoldsString;
  };
  void Initialise();
  void LogRefused(const String& ADeclaration);
  void EndRun(TDSProgram* AProgram);
  void LoadGlobals(const String& AFileName, bool AKeepVariables);
  void FreeGlobalStorage(const TGlobalStorage& AStorage);
  void FreeRetiredGlobals();
  void FreeIdleQueryMachines();

  String FTarget;
  Single FThruster = 0;
  TXProject* FProject = nullptr;               // not owned
  Cardinal FRunning = 0;
  const TDSProgram* FHeld = nullptr;           // not owned
  std::vector<Integer> FScriptArray;
  std::vector<Cardinal> FRayCastList;
  std::vector<Cardinal> FGroupList;
  std::vector<Cardinal> FGameObjectList;
  bool FScenarioFlag = false;
  std::unique_ptr<TQVRParserStruct> FParserRoot;
  TQVRParserStruct* FSelectedParserNode = nullptr;  // not owned
  std::unique_ptr<TStream> FFileStream;
  TQueryMachinePtr FQueryMachine{nullptr, nullptr};
  std::vector<TQueryMachinePtr> FRetiredQueryMachines;
  TQueryMachineMaker FQueryMachineMaker = nullptr;
  TQueryMachineBusy FQueryMachineBusy = nullptr;
  std::unique_ptr<TXScriptRegisters, void (*)(TXScriptRegisters*)> FRegisters{nullptr, nullptr};

  Integer FDepth = 0;
  std::vector<TProgramRun> FRuns;              // programs with an open run
  std::vector<Cardinal> FRunIds;               // the open runs' numbers, the innermost last
  Cardinal FLastRunId = 0;
  bool FRefusalLogged = false;
  std::vector<std::pair<TDSVariable*, TGlobalStorage>> FGlobals;  // the variables LoadGlobal made
  std::vector<TGlobalStorage> FRetiredGlobals; // replaced while a program ran
};

// The packed handle scripts get for a group, from its positions now; 0 for nil or a group outside
// the project's players. Defined with the host's world (dm_script_world.cpp).
Integer XGroupScriptHandle(const TXGroup* AGroup);

// The host of the process, made on first use; the first call also runs the units hook.
TXDMScript* GetDMScript();

// The handle scripts get for a property-tree node of any tree: made on first request and released
// when the node dies; 0 for nil (and, logged, when every handle is taken). XParserNodeOf is nil for
// every value that designates no live node.
Integer XParserNodeHandle(TQVRParserStruct* ANode);
TQVRParserStruct* XParserNodeOf(Integer AHandle);

// The routine that registers the binding units into the process's host: GetDMScript runs it once,
// right after it makes the host, so every unit is in before the first compile and before the
// globals load (whose name clashes depend on the units). The programs install XRegisterScriptUnits
// at start; installed after the host was made, it runs at once.
using TXScriptUnitsHook = void (*)(TXDMScript& AHost);
void SetScriptUnitsHook(TXScriptUnitsHook AHook);

// Makes a machine the host's running one for the scope and puts the previous one back on every exit,
// also when a script error leaves the scope.
class TXRunningMachineScope
{
public:
  TXRunningMachineScope(TXDMScript& AHost, Cardinal AMachine) : FHost(AHost), FSaved(AHost.RunningStateMachineHandle())
  {
    AHost.SetRunningStateMachine(AMachine);
  }
  ~TXRunningMachineScope() { FHost.SetRunningStateMachine(FSaved); }
  TXRunningMachineScope(const TXRunningMachineScope&) = delete;
  TXRunningMachineScope& operator=(const TXRunningMachineScope&) = delete;

private:
  TXDMScript& FHost;
  Cardinal FSaved;
};
