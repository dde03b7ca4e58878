/*
 * Binds script routines to the debug log and to the state machine that the script host is running.
 * The routines for the running machine look it up on each call through TrMachine, so with none
 * running the reads give an empty string or 0 and the writes do nothing. The two clearing routines
 * take a handle instead. XRegisterTestRoutines ties each function to its declaration text.
 */
#include "game/scripting/test_routines.h"

#include "game/objects/state_machine.h"
#include "game/scripting/dm_script.h"
#include "game/scripting/registers.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"

namespace {

TXStateMachine* TrMachine()
{
  return GetDMScript()->RunningStateMachine();
}

void TrLog(const String& AText) { DebugScriptLog(AText); }
void TrErrorLog(const String& AText) { DebugScriptErrorLog(AText); }
String TrIntToStr(Integer AValue) { return IntToStr(AValue); }

String TrCurrentState()
{
  TXStateMachine* M = TrMachine();
  return M ? M->GetCurrentStateName() : String();
}

void TrSwitchTo(const String& AState)
{
  if (TXStateMachine* M = TrMachine())
    M->SwitchTo(AState);
}

void TrExecuteState(const String& AState)
{
  if (TXStateMachine* M = TrMachine())
    M->ExecuteState(AState);
}

Integer TrCurrentHandle()
{
  // 0 stands for no running machine.
  return TrMachine() ? Integer(GetDMScript()->RunningStateMachineHandle()) : 0;
}

String TrGetValue(const String& AName)
{
  TXStateMachine* M = TrMachine();
  return M ? M->GetValue(AName) : String();
}

void TrSetValue(const String& AName, const String& AValue)
{
  if (TXStateMachine* M = TrMachine())
    M->SetValue(AName, AValue);
}

Integer TrGetIntValue(const String& AName)
{
  TXStateMachine* M = TrMachine();
  return M ? M->GetIntValue(AName) : 0;
}

void TrSetIntValue(const String& AName, Integer AValue)
{
  if (TXStateMachine* M = TrMachine())
    M->SetIntValue(AName, AValue);
}

// Both keep the machine's owner object, as the bindings do.
void TrClear(Integer AHandle)
{
  if (TXStateMachine* M = GetDMScript()->CastStateMachine(AHandle)) {
    // Both owner values are read before the clearing and set again after it, so they survive
    // whatever Clear resets. A handle that yields no machine is ignored.
    void* Owner = M->Owner();
    const TXHandleClass* Class = M->OwnerClass();
    M->Clear();
    M->SetOwner(Owner, Class);
  }
}

void TrClearStates(Integer AHandle)
{
  if (TXStateMachine* M = GetDMScript()->CastStateMachine(AHandle)) {
    void* Owner = M->Owner();
    const TXHandleClass* Class = M->OwnerClass();
    M->ClearStates();
    M->SetOwner(Owner, Class);
  }
}

} // namespace

void XRegisterTestRoutines()
{
  // One flag for the whole process, without a lock.
  static bool Registered = false;
  if (Registered)
    return;
  Registered = true;
  TXDMScript* H = GetDMScript();
  // The Misc unit's log and text routines and its registers, for hosts that run without the units;
  // a host with the units keeps the unit's own.
  if (!H->FindLocalFunction("Log")) {
    // "Log" alone decides for all three: a host that has it is taken to have ErrorLog and IntToStr
    // too.
    H->RegisterRoutine("procedure Log(const msg: String)", &TrLog);
    H->RegisterRoutine("procedure ErrorLog(const msg: String)", &TrErrorLog);
    H->RegisterRoutine(" function IntToStr(val: Integer): String;", &TrIntToStr);
  }
  XDeclareScriptRegisters(*H);
  // The parameter and result types in each text have to match the C++ function beside it; change
  // both together.
  H->RegisterRoutine("function CurrentState(): String", &TrCurrentState);
  H->RegisterRoutine("procedure SwitchTo(const state: String)", &TrSwitchTo);
  H->RegisterRoutine("procedure ExecuteState(const state: String)", &TrExecuteState);
  H->RegisterRoutine("function GetCurrentStateMachineHandle(): Integer", &TrCurrentHandle);
  H->RegisterRoutine("function GetValueByName(const Name: String): String", &TrGetValue);
  H->RegisterRoutine("procedure SetValueByName(const Name: String; const Value: String)", &TrSetValue);
  H->RegisterRoutine("function GetIntValueByName(const Name: String): Integer", &TrGetIntValue);
  H->RegisterRoutine("procedure SetIntValueByName(const Name: String; Value: Integer)", &TrSetIntValue);
  H->RegisterRoutine("procedure StateMachineClear(const Handle : Integer)", &TrClear);
  H->RegisterRoutine("procedure StateMachineClearStates(const Handle : Integer)", &TrClearStates);
}
