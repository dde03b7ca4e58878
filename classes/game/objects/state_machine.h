// state_machine.h - state machines: ordered lists of named states whose script code compiles on its
// first run, a current state, the object the machine acts for and its variables; their property-tree
// struct form, their state-machine file ("*.aix") and their binary form for maps and saves.
// A machine owns the states it created (or that were added without owner) and its variables; the
// other states in its list are shared with the machine that owns them, which must outlive it.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "rtl/destroy_hooks.h"
#include "rtl/string_list.h"
#include "rtl/types.h"

class TDSProgram;
class TQVRParserStruct;
class TStream;
class TXStateMachine;
class TXStateMachineStack;
struct TXHandleClass;

// Bits of a state's RecordFlags.
enum : Byte { srfScenarioRecord = 1, srfLanServerRecord = 2, srfLanClientRecord = 4, srfLanClientExecute = 8 };

// The compile options of a state: debugger hooks at every statement, or none.
inline constexpr Word cStateCompileDebug = 64;
inline constexpr Word cStateCompilePlain = 128;

class TXBaseState
{
public:
  TXBaseState() = default;                     // "NewState", no owner, flags 0, not compiled
  virtual ~TXBaseState() = default;
  TXBaseState(const TXBaseState&) = delete;
  TXBaseState& operator=(const TXBaseState&) = delete;

  // Name, Description and RecordFlags; nil is ignored.
  virtual void Assign(const TXBaseState* ASource);
  // Compiles when not compiled yet, then runs the code. The state may be freed by what its code
  // does; Execute touches nothing of it after the code returns.
  virtual void Execute() = 0;
  virtual void ClearProgram() = 0;
  virtual void Compile() = 0;

  TXStateMachine* OwnerMachine() const { return FOwnerMachine; }
  void SetOwnerMachine(TXStateMachine* AMachine) { FOwnerMachine = AMachine; }
  const String& Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  const String& Description() const { return FDescription; }
  void SetDescription(const String& AValue) { FDescription = AValue; }
  bool Compiled() const { return FCompiled; }
  Byte RecordFlags() const { return FRecordFlags; }
  void SetRecordFlags(Byte AValue) { FRecordFlags = AValue; }
  bool HasRecordFlag(Byte AFlag) const { return (FRecordFlags & AFlag) != 0; }
  void SetRecordFlag(Byte AFlag, bool AOn) { FRecordFlags = Byte(AOn ? FRecordFlags | AFlag : FRecordFlags & ~AFlag); }

protected:
  bool FCompiled = false;

private:
  TXStateMachine* FOwnerMachine = nullptr;     // not owned
  String FName = "NewState";
  String FDescription;
  Byte FRecordFlags = 0;
};

using TXBreakpoints = std::vector<Integer>;

class TXScriptState : public TXBaseState
{
public:
  TXScriptState();
  ~TXScriptState() override;                   // hands its program back to the script host

  // The base fields, a copy of the code and ClearProgram; from a state of another class only the
  // base fields (the program is kept).
  void Assign(const TXBaseState* ASource) override;
  void Execute() override;
  // Frees the program (after its outermost run when it runs now) and marks the state not compiled.
  void ClearProgram() override;
  // Compiles the code through the script host (options 64 with the debugger, else 128). Blank code
  // gives no program. The state counts as compiled whatever the outcome, so that failing code is not
  // compiled again on every run.
  void Compile() override;

  const TStringList& Code() const { return FCode; }
  // Replaces the code only: a compiled program keeps running until the state is uncompiled.
  void SetCode(const TStrings& ALines);
  void SetCodeText(const String& AText);
  String CodeText() const;                     // every line followed by CR LF
  TDSProgram* Program() const { return FProgram; }
  bool DebuggerEnabled() const { return FDebuggerEnabled; }
  // A change marks the state not compiled: the next run compiles again (and frees the old program).
  void SetDebuggerEnabled(bool AValue);
  TXBreakpoints& Breakpoints() { return FBreakpoints; }

private:
  TStringList FCode;
  TDSProgram* FProgram = nullptr;              // owned; freed through the script host
  bool FDebuggerEnabled = false;
  TXBreakpoints FBreakpoints;
};

// Whether a state may run on this node; the record manager installs it. Without one every state runs.
using TXStateRunGate = bool (*)(TXStateMachine* AMachine, Integer AStateIndex);
void SetStateRunGate(TXStateRunGate AGate);
TXStateRunGate StateRunGate();

// The wall time of the outermost state runs (every state of every machine, with the states they
// run), counted while switched on; for the frame's share of the scripts (benchmarks). Switching on
// starts the count at 0.
void SetStateRunTiming(bool AOn);
Double StateRunSeconds();

class TXStateMachine
{
public:
  TXStateMachine();
  ~TXStateMachine();                           // Clear, then the variables
  TXStateMachine(const TXStateMachine&) = delete;
  TXStateMachine& operator=(const TXStateMachine&) = delete;

  // ---- states
  // Appends; the machine becomes the owner of a state without one. Returns the new index.
  Integer AddState(TXBaseState* AState);
  // Removes the state from the list and frees it when owned. Deleting the current state leaves no
  // current state.
  void DeleteState(TXBaseState* AState);
  void DeleteStates();                         // last to first
  // Swaps two entries; the current state stays current (its index follows it).
  void ExchangeStates(Integer AIndex1, Integer AIndex2);
  TXBaseState* GetState(Integer AIndex) const; // nil outside the list
  Integer GetStateCount() const { return Integer(FStates.size()); }
  String GetStateName(Integer AIndex) const;   // empty outside the list
  bool OwnsState(const TXBaseState* AState) const { return AState && AState->OwnerMachine() == this; }
  // Case-insensitive, the first match; the entry of the last lookup is tried first. -1 when none.
  Integer IndexOfState(const String& AName);
  TXBaseState* FindState(const String& AName);
  Integer LastFoundIndex() const { return FLastFoundIndex; }

  TXBaseState* CurrentState() const { return FCurrentState; }
  Integer CurrentStateIndex() const { return FCurrentStateIndex; }
  // An index outside the list leaves no current state.
  void SetCurrentStateIndex(Integer AIndex);
  void SwitchTo(const String& AName);
  void SwitchToIndex(Integer AIndex) { SetCurrentStateIndex(AIndex); }
  void Reset() { SwitchToIndex(0); }
  String GetCurrentStateName() const;

  // UncompileStates, DeleteStates, the variables, the current state and Owner cleared.
  void Clear();
  // As Clear, keeping the variables.
  void ClearStates();
  // Frees the owned states only (shared ones stay, in order), clears the variables, the current
  // state and Owner.
  void ClearOwnStates();
  // Clear, then the source's Owner, SaveVariables, FileName and states (shared, not copied), a copy
  // of its variables and its current state by name. Nil and the machine itself are ignored.
  void Assign(const TXStateMachine* ASource);

  // ---- running
  // Runs the named state when the run gate allows it, with this machine as the script host's running
  // machine (the previous one is put back on every exit, also after a script error, whose exception
  // passes to the caller). The current state does not change. Returns the index run, -1 when no
  // state has the name; nothing is run for -1.
  Integer ExecuteState(const String& AName);
  void ExecuteStateIndex(Integer AIndex);
  void ExecuteCurrentState();
  // The current state without asking the run gate.
  void ExecuteCurrentStateDirect();
  void CompileStates();                        // every state not compiled yet, owned or shared
  void UncompileStates();                      // the owned states

  // ---- owner and identity
  void* Owner() const { return FOwner; }
  const TXHandleClass* OwnerClass() const { return FOwnerClass; }
  // The object the machine acts for and its script class (nil when scripts do not reach it as such).
  void SetOwner(void* AOwner, const TXHandleClass* AClass = nullptr);
  // The machine's script handle, made on first request and released when the machine dies.
  Cardinal Handle();
  // Run first when the machine dies, while it is whole: windows bound to it let go.
  TDestroyHooks OnDestroy;

  // ---- variables
  TXStateMachineStack& Variables() const { return *FVariables; }
  String GetValue(const String& AName) const;
  void SetValue(const String& AName, const String& AValue);
  Integer GetIntValue(const String& AName) const;
  void SetIntValue(const String& AName, Integer AValue);
  Single GetFloatValue(const String& AName) const;
  void SetFloatValue(const String& AName, Single AValue);
  bool GetBoolValue(const String& AName) const;
  void SetBoolValue(const String& AName, bool AValue);
  String GetValueInd(Integer AIndex) const;
  void SetValueInd(Integer AIndex, const String& AValue);
  Integer GetIntValueInd(Integer AIndex) const;
  void SetIntValueInd(Integer AIndex, Integer AValue);
  Single GetFloatValueInd(Integer AIndex) const;
  void SetFloatValueInd(Integer AIndex, Single AValue);
  bool GetBoolValueInd(Integer AIndex) const;
  void SetBoolValueInd(Integer AIndex, bool AValue);
  String GetKeyNameInd(Integer AIndex) const;
  void SetKeyNameInd(Integer AIndex, const String& AName);
  Integer GetValueCount() const;
  // Removes variables from the end or appends unnamed empty ones; below 0 removes all.
  void SetValueCount(Integer ACount);
  bool ValueExists(const String& AName) const;
  bool IsValueIndexValid(Integer AIndex) const;

  // ---- files and streams
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  bool SaveVariables() const { return FSaveVariables; }
  void SetSaveVariables(bool AValue) { FSaveVariables = AValue; }

  // Struct form: "States" with one child "*" per state and a last child "*" holding "CurrentState"
  // and "Variables".
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Clears unless appending; reads nothing more from a struct whose "States" has fewer than two
  // children. The variables are replaced also when appending.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AAppend);
  // The state-machine file: one section per state and a last section with "CurrentState",
  // "SaveVariables" and (when set) "Variables".
  void SaveToStream(TStream* AStream) const;
  // Clears; a document of fewer than two sections (or one that does not parse) leaves it cleared.
  void LoadFromStream(TStream* AStream);
  // Stores the name and writes the file; throws EFCreateError when it cannot be created.
  void SaveToFile(const String& AFileName);
  // Stores the name and reads the file when it exists; a missing file leaves the machine as it was.
  void LoadFromFile(const String& AFileName);
  // Binary form: the state count, per state its kind (1 owned, with name, description, code and flags;
  // 0 shared, nothing more), the current state's name ("null" when none) and the variables.
  void WriteToStream(TStream* AStream) const;
  // Frees the owned states (shared ones stay in front), then appends the owned states read. Throws
  // EReadError on a count or length the bytes left cannot hold or a short stream; the machine is
  // then left as it was.
  void ReadFromStream(TStream* AStream);

private:
  void RunState(TXBaseState* AState);
  void ForgetCurrent();                        // the current index follows the current state
  void FreeOwned(TXBaseState* AState);

  std::vector<TXBaseState*> FStates;           // owned where OwnerMachine is this machine
  TXBaseState* FCurrentState = nullptr;        // in FStates or nil
  Integer FCurrentStateIndex = -1;
  Integer FLastFoundIndex = -1;
  void* FOwner = nullptr;                      // not owned
  const TXHandleClass* FOwnerClass = nullptr;
  std::unique_ptr<TXStateMachineStack> FVariables;
  String FFileName;
  bool FSaveVariables = false;
  Cardinal FHandle = 0;                        // released when the machine dies
};
