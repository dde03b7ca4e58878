// script_query_machine.cpp - the QueryMachine unit's host functions on the machine as a whole: its
// files, its base, custom and quest query lists, running states with an event context, the names
// of its handler states and the quest events. The routines on queries, results and their lists are
// in script_queries.cpp. The unit installs the host's maker of the machine: one per host, made on
// first use for the project and bound to the resource's locale table list.
//
// File names are confined as the script file functions' are (script_storage.h): saves go into the
// player's save folder (in the editor also the program folder), loads read there, in the program
// folder and in the archives; the run-time file's relative names are taken in the save folder. A
// missing file or an empty name does nothing; a refused name, a damaged file (the machine stays as
// it was) or a file that cannot be written is logged.
#include <type_traits>

#include "game/gui/locale_table.h"
#include "game/objects/state_machine.h"
#include "game/players/query_machine.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_query_machine.h"
#include "game/scripting/script_storage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/exceptions.h"
#include "script/sandbox/sandbox.h"

namespace {

TXQueryMachine* QmMachine() { return GetDMScript()->GetQueryMachine(); }

TXDMScript::TQueryMachinePtr QmMake(TXDMScript& AHost)
{
  TXProject* P = AHost.Project();
  auto* M = new TXQueryMachine(P ? P->Players() : nullptr, P ? P->Cadencer() : nullptr);
  if (P && P->Resource())
    M->SetLocaleTables(P->Resource()->LocaleTableList());
  return {M, [](TXQueryMachine* AMachine) { delete AMachine; }};
}

bool QmBusy(const TXQueryMachine* AMachine) { return AMachine->RunDepth() > 0; }

// ---- files

enum TQmFileUse { qfLoad, qfSave, qfLoadRuntime, qfSaveRuntime };

void QmFile(const char* AOperation, const String& AFileName, TQmFileUse AUse, void (TXQueryMachine::*AOperate)(const String&))
{
  if (AFileName.empty())
    return;
  const bool Runtime = AUse == qfLoadRuntime || AUse == qfSaveRuntime, Write = AUse == qfSave || AUse == qfSaveRuntime;
  const String Checked = Runtime && !IsAbsoluteName(AFileName) ? GetGameSaveFolder() + AFileName : AFileName;
  const String Native = XScriptFileName(AOperation, Checked, Write);
  if (Native.empty() || (!Write && !FileExists(NativeToEngineName(Native), paAny)))
    return;
  TXQueryMachine* M = QmMachine();
  if (!M)
    return;
  try {
    (M->*AOperate)(Checked);
  } catch (const EDSScriptError&) {
    throw;
  } catch (const Exception& E) {
    DebugErrorLogFmt("%s : %s: %s", AOperation, AFileName, E.Message());
  }
}

void ScrQueryMachineSaveRuntimeToParserFile(const String& AFileName)
{
  QmFile("QueryMachineSaveRuntimeToParserFile", AFileName, qfSaveRuntime, &TXQueryMachine::SaveRuntimeToParserFile);
}

void ScrQueryMachineLoadRuntimeFromParserFile(const String& AFileName)
{
  QmFile("QueryMachineLoadRuntimeFromParserFile", AFileName, qfLoadRuntime, &TXQueryMachine::LoadRuntimeFromParserFile);
}

void ScrQueryMachineSaveToParserFile(const String& AFileName)
{
  QmFile("QueryMachineSaveToParserFile", AFileName, qfSave, &TXQueryMachine::SaveToParserFile);
}

void ScrQueryMachineLoadFromParserFile(const String& AFileName)
{
  QmFile("QueryMachineLoadFromParserFile", AFileName, qfLoad, &TXQueryMachine::LoadFromParserFile);
}

void ScrQueryMachineCustomSaveToParserFile(const String& AFileName)
{
  QmFile("QueryMachineCustomSaveToParserFile", AFileName, qfSave, &TXQueryMachine::SaveCustomToParserFile);
}

void ScrQueryMachineCustomLoadFromParserFile(const String& AFileName)
{
  QmFile("QueryMachineCustomLoadFromParserFile", AFileName, qfLoad, &TXQueryMachine::LoadCustomFromParserFile);
}

void ScrQueryMachineQuestSaveToParserFile(const String& AFileName)
{
  QmFile("QueryMachineQuestSaveToParserFile", AFileName, qfSave, &TXQueryMachine::SaveQuestToParserFile);
}

void ScrQueryMachineQuestLoadFromParserFile(const String& AFileName)
{
  QmFile("QueryMachineQuestLoadFromParserFile", AFileName, qfLoad, &TXQueryMachine::LoadQuestFromParserFile);
}

// From inside one of its handlers the machine stays until that run returns (the host keeps it);
// it stops its quest progress at once, and the next function already gets a new, empty machine.
void ScrQueryMachineDestroy()
{
  TXDMScript& Host = *GetDMScript();
  if (TXQueryMachine* M = Host.MadeQueryMachine())
    M->SetCadencer(nullptr);
  Host.FreeQueryMachine();
}

// ---- the custom and quest lists

template <TXQueries* (TXQueryMachine::*AList)() const>
TXQueries* QmList()
{
  const TXQueryMachine* M = QmMachine();
  return M ? (M->*AList)() : nullptr;
}

template <TXQueries* (TXQueryMachine::*AList)() const>
Integer QmListHandle() { return XQmHandle(QmList<AList>()); }

template <TXQueries* (TXQueryMachine::*AList)() const>
Integer QmLast()
{
  const TXQueries* L = QmList<AList>();
  return L ? XQmHandle(L->GetQuery(L->GetCount() - 1)) : 0;
}

template <TXQueries* (TXQueryMachine::*AList)() const>
Integer QmFind(const String& AID)
{
  const TXQueries* L = QmList<AList>();
  return L ? XQmHandle(L->FindByID(AID)) : 0;
}

template <TXQueries* (TXQueryMachine::*AList)() const>
void QmDelete(const String& AID)
{
  if (TXQueries* L = QmList<AList>())
    L->Delete(L->IndexOfID(AID));
}

template <TXQueries* (TXQueryMachine::*AList)() const>
void QmDeleteLast()
{
  if (TXQueries* L = QmList<AList>())
    L->Delete(L->GetCount() - 1);
}

template <TXQueries* (TXQueryMachine::*AList)() const>
void QmClear()
{
  if (TXQueries* L = QmList<AList>())
    L->Clear();
}

template <TXQueries* (TXQueryMachine::*AList)() const>
Integer QmCount()
{
  const TXQueries* L = QmList<AList>();
  return L ? L->GetCount() : 0;
}

Integer ScrQueryMachineCustomQueryCreate(const String& AID)
{
  TXQueryMachine* M = QmMachine();
  return M ? XQmHandle(M->CreateCustomQuery(AID)) : 0;
}

Integer ScrQueryMachineQuestQueryCreate(const String& AID)
{
  TXQueryMachine* M = QmMachine();
  return M ? XQmHandle(M->CreateQuestQuery(AID)) : 0;
}

Integer ScrQueryMachineQuestQueryAddNew(const String& AID)
{
  TXQueryMachine* M = QmMachine();
  return M ? XQmHandle(M->AddNewQuestQuery(AID)) : 0;
}

// ---- state machine and event context

Integer ScrQueryMachineGetStateMachineHandle()
{
  TXQueryMachine* M = QmMachine();
  return M ? Integer(M->StateMachine()->Handle()) : 0;
}

// A handle that is neither a query nor a result runs the state without an executed event.
void ScrQueryMachineExecuteState(const String& AState, Integer AHandle, const String& AEvent)
{
  TXDMScript& Host = *GetDMScript();
  if (TXQueryMachine* M = QmMachine())
    M->ExecuteState(AState, Host.CastQuery(AHandle), Host.CastResult(AHandle), XQueryEventKindOf(AEvent));
}

bool ScrQueryMachineIsResultHandle(Integer AHandle) { return GetDMScript()->CastResult(AHandle) != nullptr; }
bool ScrQueryMachineIsQueryHandle(Integer AHandle) { return GetDMScript()->CastQuery(AHandle) != nullptr; }

// The current event while its object lives; nil when none is current or a handler freed it. Why: the
// event holds its object by handle, and a freed object reads as no event rather than a dangling one.
const TXExecutedEvent* QmLiveEvent()
{
  const TXQueryMachine* M = QmMachine();
  const TXExecutedEvent* E = M ? M->CurrentEvent() : nullptr;
  return E && (E->Query() || E->Result()) ? E : nullptr;
}

bool ScrQueryMachineIsExecutedEvent() { return QmLiveEvent() != nullptr; }

Integer ScrQueryMachineGetExecutedHandle()
{
  const TXExecutedEvent* E = QmLiveEvent();
  return E ? Integer(E->Query() ? E->QueryHandle : E->ResultHandle) : 0;
}

String ScrQueryMachineGetExecutedEvent()
{
  const TXExecutedEvent* E = QmLiveEvent();
  return QueryEventKindNames[E ? E->Kind : qoeNone];
}

// ---- handler names, the progress interval and the quest events

template <auto AField>
using TQmFieldType = std::remove_cvref_t<decltype(std::declval<TXQueryMachine&>().*AField)>;

template <auto AField>
TQmFieldType<AField> QmName()
{
  const TXQueryMachine* M = QmMachine();
  return M ? M->*AField : TQmFieldType<AField>();
}

template <auto AField>
void QmSetName(typename TXScriptKind<TQmFieldType<AField>>::Param AValue)
{
  if (TXQueryMachine* M = QmMachine())
    M->*AField = AValue;
}

// The handler with no executed event; nothing for an empty name.
template <String TXQueryMachine::*AField>
void QmRunHandler()
{
  if (TXQueryMachine* M = QmMachine())
    M->ExecuteState(M->*AField, nullptr, nullptr, qoeNone);
}

const std::vector<TXBindingEntry> QueryMachineFunctions{
#include "query_machine_table.inc"
};

} // namespace

std::span<const TXBindingEntry> QueryMachineScriptFunctionTable() { return QueryMachineFunctions; }

void RegisterQueryMachineScriptFunctions(TXDMScript& AHost)
{
  AHost.SetQueryMachineMaker(&QmMake, &QmBusy);
  XRegisterBindingTable(AHost, QueryMachineFunctions);
}
