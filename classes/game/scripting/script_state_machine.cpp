// script_state_machine.cpp - the StateMachine unit's host functions: the running machine's state and
// variables, any machine by handle (its states built from code lines or files), the script array,
// the project's state-machine library and the globals file.
//
// Functions without a handle act on the host's running machine and give their failure value when
// no state runs; a handle that is no live state machine does nothing. Code added from scripts
// compiles on the state's next run through the host, under the sandbox's run budget and nesting
// limit; code that does not compile leaves the state doing nothing.
#include <algorithm>
#include <functional>

#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_stack.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_state_machine.h"
#include "game/scripting/script_storage.h"
#include "rtl/string_list.h"

namespace {

TXDMScript& SmHost() { return *GetDMScript(); }
TXStateMachine* SmMachine(Integer AHandle) { return SmHost().CastStateMachine(AHandle); }
TXStateMachine* SmRunningMachine() { return SmHost().RunningStateMachine(); }

// The running-machine twin of a routine whose first parameter is a machine handle.
template <auto AByHandle> struct TSmRunningTwin;
template <typename R, typename... A, R (*AByHandle)(Integer, A...)>
struct TSmRunningTwin<AByHandle>
{
  static R Call(A... AArgs) { return AByHandle(Integer(SmHost().RunningStateMachineHandle()), AArgs...); }
};
template <auto AByHandle> inline constexpr auto SmRunning = &TSmRunningTwin<AByHandle>::Call;

// ---- the running machine: state

String ScrCurrentState()
{
  const TXStateMachine* M = SmRunningMachine();
  return M ? M->GetCurrentStateName() : String();
}

void ScrSwitchTo(const String& AState)
{
  if (TXStateMachine* M = SmRunningMachine())
    M->SwitchTo(AState);
}

// Nested: the machine's ExecuteState makes it the running one and puts the caller's back.
void ScrExecuteState(const String& AState)
{
  if (TXStateMachine* M = SmRunningMachine())
    M->ExecuteState(AState);
}

Integer ScrGetCurrentStateMachineHandle() { return SmRunningMachine() ? Integer(SmHost().RunningStateMachineHandle()) : 0; }

// ---- variables of a machine by handle (the running machine's through SmRunning)

void SmDeleteVariableByIndex(Integer AHandle, Integer AIndex)
{
  if (TXStateMachine* M = SmMachine(AHandle))
    M->Variables().Delete(AIndex);
}

template <Integer ANoMachine>
Integer SmGetIndexByName(Integer AHandle, const String& AName)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M ? M->Variables().IndexOf(AName) : ANoMachine;
}

String SmGetNameByIndex(Integer AHandle, Integer AIndex)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M ? M->GetKeyNameInd(AIndex) : String();
}

void SmSetNameByIndex(Integer AHandle, Integer AIndex, const String& AName)
{
  if (TXStateMachine* M = SmMachine(AHandle))
    M->SetKeyNameInd(AIndex, AName);
}

// A negative count leaves the variables as they are.
void SmSetVarsCount(Integer AHandle, Integer ACount)
{
  if (TXStateMachine* M = SmMachine(AHandle); M && ACount >= 0)
    M->SetValueCount(ACount);
}

Integer SmGetVarsCount(Integer AHandle)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M ? M->GetValueCount() : 0;
}

void SmClearVariables(Integer AHandle)
{
  if (TXStateMachine* M = SmMachine(AHandle))
    M->Variables().Clear();
}

bool SmValueExistedByIndex(Integer AHandle, Integer AIndex)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M && M->IsValueIndexValid(AIndex);
}

bool SmValueExistedByName(Integer AHandle, const String& AName)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M && M->ValueExists(AName);
}

// ---- the script array

std::vector<Integer>& SmArray() { return SmHost().ScriptArray(); }
bool SmInArray(Integer AIndex) { return AIndex >= 0 && size_t(AIndex) < SmArray().size(); }

void ScrArrayPushValue(Integer AValue) { SmArray().push_back(AValue); }

Integer ScrArrayPopValue()
{
  std::vector<Integer>& A = SmArray();
  if (A.empty())
    return 0;
  const Integer V = A.back();
  A.pop_back();
  return V;
}

void ScrArraySetValueByIndex(Integer AIndex, Integer AValue)
{
  if (SmInArray(AIndex))
    SmArray()[size_t(AIndex)] = AValue;
}

Integer ScrArrayGetValueByIndex(Integer AIndex) { return SmInArray(AIndex) ? SmArray()[size_t(AIndex)] : 0; }

Integer ScrArrayGetIndexByValue(Integer AValue)
{
  const std::vector<Integer>& A = SmArray();
  const auto It = std::find(A.begin(), A.end(), AValue);
  return It == A.end() ? -1 : Integer(It - A.begin());
}

void ScrArraySwapValues(Integer AIndex1, Integer AIndex2)
{
  if (SmInArray(AIndex1) && SmInArray(AIndex2))
    std::swap(SmArray()[size_t(AIndex1)], SmArray()[size_t(AIndex2)]);
}

// New positions hold 0; a negative count leaves the array as it is.
void ScrArraySetCount(Integer ACount)
{
  if (ACount >= 0)
    SmArray().resize(size_t(ACount), 0);
}

Integer ScrArrayGetCount() { return Integer(SmArray().size()); }
void ScrArrayClear() { SmArray().clear(); }

// Positions Index1 .. Index2 - 1 go when 0 <= Index1 < Index2 <= count - 1.
void ScrArrayDeleteItemsByRange(Integer AIndex1, Integer AIndex2)
{
  std::vector<Integer>& A = SmArray();
  if (AIndex1 >= 0 && AIndex1 < AIndex2 && SmInArray(AIndex2))
    A.erase(A.begin() + AIndex1, A.begin() + AIndex2);
}

void ScrArrayDeleteItemByIndex(Integer AIndex)
{
  if (SmInArray(AIndex))
    SmArray().erase(SmArray().begin() + AIndex);
}

void ScrArrayFlip() { std::reverse(SmArray().begin(), SmArray().end()); }

// Grow gives the highest value first.
void ScrArraySort(bool AGrow)
{
  std::vector<Integer>& A = SmArray();
  if (AGrow)
    std::sort(A.begin(), A.end(), std::greater<Integer>());
  else
    std::sort(A.begin(), A.end());
}

// ---- machines by handle

// Runs AChange on the machine and gives it its owner back, which clearing forgets.
template <typename F>
void SmKeepingOwner(Integer AHandle, F AChange)
{
  TXStateMachine* M = SmMachine(AHandle);
  if (!M)
    return;
  void* Owner = M->Owner();
  const TXHandleClass* Class = M->OwnerClass();
  AChange(*M);
  M->SetOwner(Owner, Class);
}

} // namespace

// A state that runs now keeps its code alive: freed programs wait for their outermost run's end.
void ScrStateMachineClear(Integer AHandle)
{
  SmKeepingOwner(AHandle, [](TXStateMachine& M) { M.Clear(); });
}

void ScrStateMachineClearStates(Integer AHandle)
{
  SmKeepingOwner(AHandle, [](TXStateMachine& M) { M.ClearStates(); });
}

static TXScriptState* SmAddState(TXStateMachine& AMachine, const String& AName)
{
  auto* State = new TXScriptState;
  State->SetName(AName);
  AMachine.AddState(State);
  return State;
}

void ScrStateMachineStateAdd(Integer AHandle, const String& AState)
{
  if (TXStateMachine* M = SmMachine(AHandle))
    SmAddState(*M, AState);
}

// The line joins the code only; a compiled state runs its old program until it compiles again.
void ScrStateMachineStateAddCodeLine(Integer AHandle, const String& AState, const String& ALine)
{
  TXStateMachine* M = SmMachine(AHandle);
  if (!M)
    return;
  TXBaseState* Found = M->FindState(AState);
  auto* State = Found ? dynamic_cast<TXScriptState*>(Found) : SmAddState(*M, AState);
  if (!State)
    return;
  TStringList Code;
  Code.Assign(&State->Code());
  Code.Add(ALine);
  State->SetCode(Code);
}

void ScrStateMachineLoadFromFile(Integer AHandle, const String& AFileName)
{
  if (!SmMachine(AHandle) || XScriptFileName("StateMachineLoadFromFile", AFileName, false).empty())
    return;
  SmKeepingOwner(AHandle, [&](TXStateMachine& M) { M.LoadFromFile(AFileName); });
}

namespace {

TXStateMachineLibrary* SmLibrary()
{
  const TXProject* P = SmHost().Project();
  return P && P->Races() ? P->Races()->StateMachineLibrary() : nullptr;
}

Integer ScrStateMachineLibraryGetOrAddExt(const String& AFileName, bool ACompile, const String& AState)
{
  TXStateMachineLibrary* Library = SmLibrary();
  TXStateMachine* M = Library ? Library->GetOrAdd(AFileName) : nullptr;
  if (!M)
    return 0;
  if (ACompile && AState.empty()) {
    M->CompileStates();
  } else if (ACompile) {
    if (TXBaseState* S = M->FindState(AState); S && !S->Compiled())
      S->Compile();
  }
  return Integer(M->Handle());
}

Integer ScrStateMachineLibraryGetOrAdd(const String& AFileName) { return ScrStateMachineLibraryGetOrAddExt(AFileName, false, String()); }

String ScrStateMachineCurrentState(Integer AHandle)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M ? M->GetCurrentStateName() : String();
}

void ScrStateMachineSwitchTo(Integer AHandle, const String& AState)
{
  if (TXStateMachine* M = SmMachine(AHandle))
    M->SwitchTo(AState);
}

// The object a handle designates with its script class: a live handle of any class or a group's
// packed handle; nil for anything else.
std::pair<void*, const TXHandleClass*> SmObjectOf(Integer AHandle)
{
  if (void* Group = SmHost().GroupFromHandle(AHandle))
    return {Group, &XHandleClassGroup};
  const TXHandleClass* Class = AHandle > 0 ? XHandles().ClassOf(Cardinal(AHandle)) : nullptr;
  return {Class ? XHandles().Resolve(Cardinal(AHandle), Class) : nullptr, Class};
}

// The tag's object stays the machine's owner after the run.
void ScrStateMachineExecuteState(Integer AHandle, const String& AState, Integer ATag)
{
  TXStateMachine* M = SmMachine(AHandle);
  if (!M)
    return;
  const auto [Object, Class] = SmObjectOf(ATag);
  M->SetOwner(Object, Object ? Class : nullptr);
  M->ExecuteState(AState);
}

String ScrStateMachineGetFileScript(Integer AHandle)
{
  const TXStateMachine* M = SmMachine(AHandle);
  return M ? M->FileName() : String();
}

// ---- the library, the globals and the handle test

// Drops compiled code so that states compile again on their next run; the running machine keeps
// its current state's. Programs that run now are freed when their run ends.
void ScrStateMachineLibraryFlush()
{
  TXStateMachineLibrary* Library = SmLibrary();
  if (!Library)
    return;
  const TXStateMachine* Running = SmRunningMachine();
  for (Integer I = 0; I < Library->GetCount(); ++I) {
    TXStateMachine* M = Library->GetMachine(I);
    for (Integer S = 0; S < M->GetStateCount(); ++S) {
      TXBaseState* State = M->GetState(S);
      if (M == Running ? State != M->CurrentState() : M->OwnsState(State))
        State->ClearProgram();
    }
  }
}

String SmGlobalFileName()
{
  const TXProject* P = SmHost().Project();
  return P && P->Resource() ? P->Resource()->Value(rkDMScriptGlobalFileName) : String();
}

void ScrStateMachineLoadGlobal()
{
  ScrStateMachineLibraryFlush();
  SmHost().LoadGlobal(SmGlobalFileName());
}

void ScrStateMachineReloadGlobal()
{
  ScrStateMachineLibraryFlush();
  SmHost().ReloadGlobal(SmGlobalFileName());
}

bool ScrGetValidGameObjectHandle(Integer AHandle) { return SmHost().CastGameObject(AHandle) != nullptr; }

const std::vector<TXBindingEntry> StateMachineFunctions{
#include "state_machine_table.inc"
};

} // namespace

std::span<const TXBindingEntry> StateMachineScriptFunctionTable() { return StateMachineFunctions; }

void RegisterStateMachineScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, StateMachineFunctions);
}
