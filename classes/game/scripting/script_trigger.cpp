// script_trigger.cpp - the Trigger unit's host functions: the map's trigger manager. Scripts switch
// it and its triggers on and off, run every cadencer event at once, build triggers and their events,
// reach a trigger's own state machine and keep the trigger set in files and trees. Without a project
// (or a map) there is no manager: every function does nothing and gives False or 0.
//
// File names are confined as the script file functions' are (script_storage.h); a file that cannot
// be written or read is logged and changes nothing.
#include "game/objects/state_machine.h"
#include "game/objects/triggers.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"

namespace {

TXTriggerManager* TrManager() { return GetDMScript()->GetTriggerManager(); }

TXTrigger* TrTrigger(const String& AName)
{
  const TXTriggerManager* M = TrManager();
  return M ? M->FindTrigger(AName) : nullptr;
}

bool ScrGetTriggerManagerEnabled()
{
  const TXTriggerManager* M = TrManager();
  return M && M->Enabled();
}

void ScrSetTriggerManagerEnabled(bool AEnabled)
{
  if (TXTriggerManager* M = TrManager())
    M->SetEnabled(AEnabled);
}

bool ScrGetTriggerEnabled(const String& AName)
{
  const TXTrigger* T = TrTrigger(AName);
  return T && T->Enabled;
}

void ScrSetTriggerEnabled(const String& AName, bool AEnabled)
{
  if (TXTrigger* T = TrTrigger(AName))
    T->Enabled = AEnabled;
}

// Runs nothing unless the manager is enabled and the project runs.
void ScrTriggerManagerDoRun()
{
  if (TXTriggerManager* M = TrManager())
    M->ExecuteAllEvents();
}

void ScrTriggerManagerClear()
{
  if (TXTriggerManager* M = TrManager())
    M->ClearTriggers();
}

TXTrigger* TrAdd(TXTriggerManager& AManager, const String& AName)
{
  TXTrigger* T = AManager.AddTrigger();
  T->TriggerName = AName;
  return T;
}

void ScrTriggerManagerAdd(const String& AName)
{
  if (TXTriggerManager* M = TrManager())
    TrAdd(*M, AName);
}

// Creates the trigger and the event when missing; an existing event is overwritten in place.
void ScrTriggerManagerEventAdd(const String& ATrigger, const String& AEvent, Single AStart, Single AEnd, Single APeriod,
                               Integer AType, Integer AMode, const String& AState, bool AEnabled)
{
  TXTriggerManager* M = TrManager();
  if (!M)
    return;
  TXTrigger* T = M->FindTrigger(ATrigger);
  if (!T)
    T = TrAdd(*M, ATrigger);
  TXTriggerEvent* E = T->TriggerEvents()->FindByName(AEvent);
  if (!E) {
    E = T->TriggerEvents()->AddEvent();
    E->SetName(AEvent);
  }
  E->StartTime = Double(AStart);
  E->EndTime = Double(AEnd);
  E->Period = Double(APeriod);
  E->EventType = Byte(AType);
  E->EventMode = Byte(AMode);
  E->OnEventState = AState;
  E->Enabled = AEnabled;
}

Integer ScrGetTriggerManagerStateMachineHandle(const String& AName)
{
  const TXTrigger* T = TrTrigger(AName);
  return T && T->StateMachine() ? Integer(T->StateMachine()->Handle()) : 0;
}

// A file operation of the manager on a confined name.
template <typename F>
void TrFile(const char* AOperation, const String& AFileName, bool AWrite, F AOperate)
{
  XScriptFileOperation(AOperation, AFileName, AWrite, TrManager(), AOperate);
}

void ScrTriggerManagerSaveToBinFile(const String& AFileName)
{
  TrFile("TriggerManagerSaveToBinFile", AFileName, true, [&](TXTriggerManager& M) { M.SaveToBinFile(AFileName); });
}

void ScrTriggerManagerLoadFromBinFile(const String& AFileName)
{
  TrFile("TriggerManagerLoadFromBinFile", AFileName, false, [&](TXTriggerManager& M) { M.LoadFromBinFile(AFileName); });
}

void ScrTriggerManagerSaveToTextFile(const String& AFileName)
{
  TrFile("TriggerManagerSaveToTextFile", AFileName, true, [&](TXTriggerManager& M) { M.SaveToTextFile(AFileName); });
}

void ScrTriggerManagerLoadFromTextFile(const String& AFileName)
{
  TrFile("TriggerManagerLoadFromTextFile", AFileName, false, [&](TXTriggerManager& M) { M.LoadFromTextFile(AFileName); });
}

void ScrTriggerManagerFromParserStruct(Integer AHandle)
{
  TXTriggerManager* M = TrManager();
  if (const TQVRParserStruct* Node = XParserNodeOf(AHandle); M && Node)
    M->LoadFromParserStruct(Node);
}

void ScrTriggerManagerToParserStruct(Integer AHandle)
{
  const TXTriggerManager* M = TrManager();
  if (TQVRParserStruct* Node = XParserNodeOf(AHandle); M && Node)
    M->SaveToParserStruct(Node);
}

const std::vector<TXBindingEntry> TriggerFunctions{
#include "trigger_table.inc"
};

} // namespace

std::span<const TXBindingEntry> TriggerScriptFunctionTable() { return TriggerFunctions; }

void RegisterTriggerScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, TriggerFunctions);
}
