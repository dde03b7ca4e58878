// dm_script.h - the script host "DMScript": the one script unit every state machine compiles against,
// the state machine whose state runs now, and the runs of compiled programs. The host counts the runs
// of each program, so that a program freed while it (or a nested run of it) is running is freed when
// its outermost run returns. One host per process, made on first use (GetDMScript) and kept to the
// end; it does not own the project or the machines. Main thread only.
#pragma once

#include <vector>

#include "game/scripting/handles.h"
#include "script/compiler.h"

class TDSProgram;
class TXGameObject;
class TXProject;
class TXStateMachine;

class TXDMScript : public TDSManager
{
public:
  TXDMScript();
  ~TXDMScript() override;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }

  // The manager's compile with no header: the program, or nil when the header cannot be parsed;
  // the messages and the error flag stay in the manager. The caller owns the program and frees it
  // through FreeProgram.
  TDSProgram* CompileScript(const String& AText, Word AOptions);
  // The unit's registration; a refused text is logged as "TXDMScript.CreateFunction(<text>)".
  TDSFunction* CreateFunction(const String& ADeclaration, Integer AAddress) override;
  // A typed C++ routine under its declaration text, logged as CreateFunction logs when refused.
  template <typename R, typename... A>
  TDSFunction* RegisterRoutine(const String& ADeclaration, R (*AFunction)(A...))
  {
    TDSFunction* F = RegisterFunction(ADeclaration, AFunction);
    if (!F)
      LogRefused(ADeclaration);
    return F;
  }

  // The object a script handle stands for when it is a live one of that class; nil otherwise.
  TXGameObject* CastGameObject(Integer AHandle) const;
  TXStateMachine* CastStateMachine(Integer AHandle) const;

  // The machine whose state runs now, by handle (0 when none): host routines reach its owner and
  // variables through it. A machine freed during the run leaves a handle that resolves to nil.
  Cardinal RunningStateMachineHandle() const { return FRunning; }
  TXStateMachine* RunningStateMachine() const { return CastStateMachine(Integer(FRunning)); }
  void SetRunningStateMachine(Cardinal AHandle) { FRunning = AHandle; }

  // Runs the program's code; its exceptions pass to the caller. The program must not be deleted
  // directly while it runs: use FreeProgram.
  void RunProgram(TDSProgram* AProgram);
  // Frees the program now, or after its outermost run returns when it is running; its back
  // reference (host link) is cleared at once. Nil is ignored.
  void FreeProgram(TDSProgram* AProgram);
  bool ProgramRunning(const TDSProgram* AProgram) const;
  // How many program runs are open now, nested ones counted.
  Integer RunDepth() const { return FDepth; }

  // The file of global constants and variables: every child of the first section is a constant
  // ("name = value"; a constant or variable of that name is removed first), every child of the
  // second a zero-filled variable of the type its value names, unless a symbol of that name exists.
  // A missing or unreadable file adds nothing; refused entries are logged.
  void LoadGlobal(const String& AFileName);

private:
  struct TProgramRun
  {
    TDSProgram* Program;                       // owned once FreeLater is set
    Integer Runs;
    bool FreeLater;
  };
  void LogRefused(const String& ADeclaration) const;
  void EndRun(TDSProgram* AProgram);

  TXProject* FProject = nullptr;               // not owned
  Cardinal FRunning = 0;
  Integer FDepth = 0;
  std::vector<TProgramRun> FRuns;              // programs with an open run
};

// The host of the process, made on first use.
TXDMScript* GetDMScript();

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
