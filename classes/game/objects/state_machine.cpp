/*
 * Keeps a list of named script states, runs them through the script host and saves them as a
 * parser struct, a text file or a binary stream. A state compiles its lines on its first run and
 * keeps the program until it is cleared, reassigned or freed. A machine frees the states it owns,
 * while states taken over by Assign are shared and stay with their owner. The current state is
 * held as both pointer and index, which must stay in step when the list changes. Runs by name or
 * index first ask an optional gate; file-wide counters time them. Clearing a machine also drops
 * its owner link, so set the owner after loading.
 */
#include "game/objects/state_machine.h"

#include <algorithm>
#include <chrono>

#include "game/objects/content_files.h"
#include "game/objects/object_streams.h"
#include "game/objects/state_machine_stack.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/handles.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/program.h"

namespace {

// Null means no gate: no run is held back.
TXStateRunGate SmRunGate = nullptr;

// The state-run timing: on, the depth of the runs now, the seconds counted.
bool SmTiming = false;
// Counted even while the timing is off, so that switching it on inside a run does not make a
// nested run look outermost.
Integer SmTimingDepth = 0;
Double SmTimingSeconds = 0;

// The flag keys of the struct and file forms, in writing order.
struct TSmFlagKey
{
  const char* Key;
  Byte Flag;
};
// The two text forms carry just these bits, so a new record flag needs a row here; the binary form
// writes the whole flag byte.
const TSmFlagKey SmFlagKeys[] = {
  {"ScenarioRecord", srfScenarioRecord},
  {"LanClientRecord", srfLanClientRecord},
  {"LanServerRecord", srfLanServerRecord},
  {"LanClientExecute", srfLanClientExecute},
};

// A key's text; a missing key or a node without a value (a struct) reads ADefault or empty.
String SmText(const TQVRParserStruct* AStruct, std::string_view AKey, const String& ADefault = String())
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  if (!Node)
    return ADefault;
  return Node->HasValue() ? Node->Value() : String();
}

// Writes no key for a flag that is off; SmReadFlags takes a missing key as false, so the two
// agree.
void SmWriteFlags(TQVRParserStruct* AStruct, const TXBaseState* AState)
{
  for (const TSmFlagKey& F : SmFlagKeys)
    if (AState->HasRecordFlag(F.Flag))
      AStruct->SetBoolValue(F.Key, true);
}

Byte SmReadFlags(const TQVRParserStruct* AStruct)
{
  Byte Flags = 0;
  for (const TSmFlagKey& F : SmFlagKeys)
    if (AStruct->GetBoolValue(F.Key, false))
      Flags |= F.Flag;
  return Flags;
}

// Null for a state that is not a TXScriptState. The list still belongs to the state.
const TStringList* SmCodeOf(const TXBaseState* AState)
{
  const auto* S = dynamic_cast<const TXScriptState*>(AState);
  return S ? &S->Code() : nullptr;
}

bool SmIsBlank(const String& AText)
{
  // The cast matters where char is signed: 0xE9 would be -23 and count as blank, but as a Byte it
  // is 233. Empty text is blank too, and so is one empty line, which CodeText gives as "\r\n".
  return std::all_of(AText.begin(), AText.end(), [](char C) { return Byte(C) <= ' '; });
}

} // namespace

// ---- states

void TXBaseState::Assign(const TXBaseState* ASource)
{
  if (!ASource)
    return;
  // The owner machine is not copied; it stays with whichever machine added this state.
  FName = ASource->FName;
  FDescription = ASource->FDescription;
  FRecordFlags = ASource->FRecordFlags;
}

TXScriptState::TXScriptState() = default;

TXScriptState::~TXScriptState()
{
  ClearProgram();
}

void TXScriptState::Assign(const TXBaseState* ASource)
{
  TXBaseState::Assign(ASource);
  // A source that is not a script state leaves the code and the program here as they are.
  if (const auto* Source = dynamic_cast<const TXScriptState*>(ASource)) {
    if (Source != this)
      FCode.Assign(&Source->FCode);
    // The program belongs to the old code, so it goes and the next Execute compiles again. The
    // debugger setting is not taken from the source.
    ClearProgram();
  }
}

void TXScriptState::Execute()
{
  // Tests the flag and not the program, because blank code counts as compiled yet has no program.
  if (!FCompiled)
    Compile();
  // Why nothing follows the run: the code may free this state (a machine cleared from its own state).
  if (FProgram)
    GetDMScript()->RunProgram(FProgram);
}

void TXScriptState::ClearProgram()
{
  // The fields are reset before the program is freed, so a call that comes back here meanwhile
  // finds nothing to free twice.
  TDSProgram* Program = FProgram;
  FProgram = nullptr;
  FCompiled = false;
  if (Program)
    GetDMScript()->FreeProgram(Program);
}

void TXScriptState::Compile()
{
  ClearProgram();
  const String Text = CodeText();
  TXDMScript* Host = GetDMScript();
  if (!SmIsBlank(Text))
    FProgram = Host->CompileScript(Text, FDebuggerEnabled ? cStateCompileDebug : cStateCompilePlain);
  // Set after ClearProgram, which resets it, and also when no program came out, so such a text is
  // not compiled anew at each run.
  FCompiled = true;
  if (FProgram) {
    // The program now points back at this state, so it must not outlive it; the destructor frees
    // it for that reason.
    FProgram->SetHostLink(this);
    if (ProgramKind() == pkEditor && Host->ErrorFlag())
      DebugErrorLogFmt("Compile script error: %s", Name());
  }
}

// Replaces the lines only: a program compiled earlier stays until the next Compile or
// ClearProgram. The check covers a caller that hands the state's own list back.
void TXScriptState::SetCode(const TStrings& ALines)
{
  if (&ALines != &FCode)
    FCode.Assign(&ALines);
}

void TXScriptState::SetCodeText(const String& AText)
{
  FCode.SetText(AText);
}

// The last line gets a line end too: "a" and "b" give "a\r\nb\r\n". WriteToStream builds its text
// the same way.
String TXScriptState::CodeText() const
{
  String Text;
  for (Integer I = 0; I < FCode.Count(); ++I) {
    Text += FCode.Strings(I);
    Text += "\r\n";
  }
  return Text;
}

void TXScriptState::SetDebuggerEnabled(bool AValue)
{
  if (AValue == FDebuggerEnabled)
    return;
  FDebuggerEnabled = AValue;
  // The old program is only marked out of date here; the Compile of the next Execute frees it.
  FCompiled = false;
}

void SetStateRunGate(TXStateRunGate AGate)
{
  SmRunGate = AGate;
}

TXStateRunGate StateRunGate()
{
  return SmRunGate;
}

void SetStateRunTiming(bool AOn)
{
  SmTiming = AOn;
  // Zeroed when switching off as well, so read StateRunSeconds before that.
  SmTimingSeconds = 0;
}

Double StateRunSeconds() { return SmTimingSeconds; }

namespace {

// Counts the wall time of an outermost state run while the timing is on, a run that throws too.
class TSmRunTimer
{
public:
  // FOutermost is already set when this body runs, so it saw the depth without this run: 0 for an
  // outermost run, 1 for a run started inside it.
  TSmRunTimer() { ++SmTimingDepth; }
  ~TSmRunTimer()
  {
    --SmTimingDepth;
    // Uses the choice made at the start, so timing switched on in mid-run does not add a run that
    // has no start time.
    if (FOutermost)
      SmTimingSeconds += std::chrono::duration<Double>(TClock::now() - FStart).count();
  }
  TSmRunTimer(const TSmRunTimer&) = delete;
  TSmRunTimer& operator=(const TSmRunTimer&) = delete;

private:
  using TClock = std::chrono::steady_clock;
  const bool FOutermost = SmTiming && SmTimingDepth == 0;
  // Must stay declared after FOutermost, since members are initialized in that order and this one
  // reads it.
  const TClock::time_point FStart = FOutermost ? TClock::now() : TClock::time_point();
};

}  // namespace

// ---- machine

TXStateMachine::TXStateMachine() : FVariables(std::make_unique<TXStateMachineStack>())
{
}

TXStateMachine::~TXStateMachine()
{
  // The listeners run while the states, the variables and the handle still exist. The handle goes
  // last, if one was ever asked for.
  OnDestroy.RunAll();
  Clear();
  if (FHandle)
    XHandles().Release(FHandle);
}

Integer TXStateMachine::AddState(TXBaseState* AState)
{
  // The first machine to add a state becomes its owner; a machine adding it later only shares it.
  if (!AState->OwnerMachine())
    AState->SetOwnerMachine(this);
  FStates.push_back(AState);
  return GetStateCount() - 1;
}

void TXStateMachine::FreeOwned(TXBaseState* AState)
{
  // A shared state is left alone here, as its own machine will free it.
  if (AState->OwnerMachine() == this) {
    AState->SetOwnerMachine(nullptr);
    delete AState;
  }
}

// Brings the current index back in line after the list has changed, by searching for the pointer.
// With state 2 current, deleting state 0 makes the index 1; a pointer no longer in the list leaves
// no current state.
void TXStateMachine::ForgetCurrent()
{
  if (!FCurrentState)
    return;
  const auto It = std::find(FStates.begin(), FStates.end(), FCurrentState);
  if (It == FStates.end()) {
    FCurrentState = nullptr;
    FCurrentStateIndex = -1;
  } else {
    FCurrentStateIndex = Integer(It - FStates.begin());
  }
}

void TXStateMachine::DeleteState(TXBaseState* AState)
{
  const auto It = std::find(FStates.begin(), FStates.end(), AState);
  if (It == FStates.end())
    return;
  FStates.erase(It);
  // The states behind the erased one have moved down by one, so the remembered index may name
  // another state.
  FLastFoundIndex = -1;
  if (AState == FCurrentState)
    FCurrentState = nullptr;
  ForgetCurrent();
  if (!FCurrentState)
    FCurrentStateIndex = -1;
  // Freed last, once neither the current state nor the erased list entry refers to it.
  FreeOwned(AState);
}

void TXStateMachine::DeleteStates()
{
  while (!FStates.empty())
    DeleteState(FStates.back());
}

void TXStateMachine::ExchangeStates(Integer AIndex1, Integer AIndex2)
{
  if (!GetState(AIndex1) || !GetState(AIndex2))
    return;
  std::swap(FStates[size_t(AIndex1)], FStates[size_t(AIndex2)]);
  // The same state stays current and only its index follows: if 0 is current, exchanging 0 and 2
  // makes it 2.
  ForgetCurrent();
}

TXBaseState* TXStateMachine::GetState(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetStateCount() ? FStates[size_t(AIndex)] : nullptr;
}

String TXStateMachine::GetStateName(Integer AIndex) const
{
  const TXBaseState* S = GetState(AIndex);
  return S ? S->Name() : String();
}

Integer TXStateMachine::IndexOfState(const String& AName)
{
  // The last hit is only a hint and its name is compared again, so a state renamed or moved since
  // then costs a new scan, not a wrong name. Case is ignored.
  if (const TXBaseState* S = GetState(FLastFoundIndex); S && SameText(S->Name(), AName))
    return FLastFoundIndex;
  FLastFoundIndex = -1;
  for (Integer I = 0; I < GetStateCount(); ++I)
    if (SameText(FStates[size_t(I)]->Name(), AName)) {
      FLastFoundIndex = I;
      return I;
    }
  return -1;
}

TXBaseState* TXStateMachine::FindState(const String& AName)
{
  return GetState(IndexOfState(AName));
}

void TXStateMachine::SetCurrentStateIndex(Integer AIndex)
{
  FCurrentState = GetState(AIndex);
  FCurrentStateIndex = FCurrentState ? AIndex : -1;
}

// An unknown name leaves no current state instead of keeping the old one. Switching does not run
// the state.
void TXStateMachine::SwitchTo(const String& AName)
{
  SetCurrentStateIndex(IndexOfState(AName));
}

String TXStateMachine::GetCurrentStateName() const
{
  return FCurrentState ? FCurrentState->Name() : String();
}

void TXStateMachine::Clear()
{
  ClearStates();
  FVariables->Clear();
}

void TXStateMachine::ClearStates()
{
  // Frees the programs of the owned states before the first state is deleted.
  UncompileStates();
  DeleteStates();
  SetCurrentStateIndex(-1);
  FOwner = nullptr;
  FOwnerClass = nullptr;
}

// Unlike ClearStates, keeps shared states in the list, so ReadFromStream can replace the machine's
// own states around them.
void TXStateMachine::ClearOwnStates()
{
  // Goes backwards so that an erase moves only entries already visited.
  for (size_t I = FStates.size(); I-- > 0;)
    if (FStates[I]->OwnerMachine() == this) {
      TXBaseState* S = FStates[I];
      FStates.erase(FStates.begin() + long(I));
      FreeOwned(S);
    }
  FLastFoundIndex = -1;
  UncompileStates();
  FVariables->Clear();
  SetCurrentStateIndex(-1);
  FOwner = nullptr;
  FOwnerClass = nullptr;
}

void TXStateMachine::Assign(const TXStateMachine* ASource)
{
  if (!ASource || ASource == this)
    return;
  // Must come before the copying, because it resets the owner link.
  Clear();
  FOwner = ASource->FOwner;
  FOwnerClass = ASource->FOwnerClass;
  FSaveVariables = ASource->FSaveVariables;
  FFileName = ASource->FFileName;
  // The states are shared, not copied: they already have an owner, so AddState leaves it. The
  // source must therefore outlive their use here.
  for (TXBaseState* S : ASource->FStates)
    AddState(S);
  FVariables->Assign(*ASource->FVariables);
  if (ASource->FCurrentState)
    SwitchTo(ASource->FCurrentState->Name());
  else
    SwitchToIndex(-1);
}

// ---- running

void TXStateMachine::RunState(TXBaseState* AState)
{
  TXDMScript* Host = GetDMScript();
  // The host gets a handle, not a pointer, as the state's code may free the machine. For the same
  // reason nothing after Execute touches the machine or the state.
  TXRunningMachineScope Running(*Host, Handle());
  TSmRunTimer Timer;
  AState->Execute();
}

// Returns the index even when the gate refuses the run, so it tells that the state exists, not
// that it ran; -1 means no such state.
Integer TXStateMachine::ExecuteState(const String& AName)
{
  const Integer Index = IndexOfState(AName);
  if (Index >= 0)
    ExecuteStateIndex(Index);
  return Index;
}

void TXStateMachine::ExecuteStateIndex(Integer AIndex)
{
  // Fetched before the gate is asked, so the gate must leave this state alive.
  TXBaseState* S = GetState(AIndex);
  if (!S || (SmRunGate && !SmRunGate(this, AIndex)))
    return;
  RunState(S);
}

void TXStateMachine::ExecuteCurrentState()
{
  if (FCurrentState)
    ExecuteStateIndex(FCurrentStateIndex);
}

// Runs the current state without asking the gate.
void TXStateMachine::ExecuteCurrentStateDirect()
{
  if (FCurrentState)
    RunState(FCurrentState);
}

void TXStateMachine::CompileStates()
{
  // The size is tested again at each step in case the list has shrunk during a compile. Shared
  // states are compiled here too.
  for (size_t I = FStates.size(); I-- > 0;)
    if (I < FStates.size() && !FStates[I]->Compiled())
      FStates[I]->Compile();
}

void TXStateMachine::UncompileStates()
{
  // Skips shared states, whose programs are left to the owning machine.
  for (size_t I = FStates.size(); I-- > 0;)
    if (FStates[I]->OwnerMachine() == this)
      FStates[I]->ClearProgram();
}

// ---- owner and identity

void TXStateMachine::SetOwner(void* AOwner, const TXHandleClass* AClass)
{
  FOwner = AOwner;
  FOwnerClass = AOwner ? AClass : nullptr;
}

// Registers the machine on first use; 0 stands for not registered yet, which the destructor relies
// on.
Cardinal TXStateMachine::Handle()
{
  if (!FHandle)
    FHandle = XHandles().Register(this, &XHandleClassStateMachine);
  return FHandle;
}

// ---- variables

String TXStateMachine::GetValue(const String& AName) const { return FVariables->GetValue(AName); }
void TXStateMachine::SetValue(const String& AName, const String& AValue) { FVariables->SetValue(AName, AValue); }
// Text that is not a whole number reads as 0.
Integer TXStateMachine::GetIntValue(const String& AName) const { return StrToIntDef(GetValue(AName), 0); }
void TXStateMachine::SetIntValue(const String& AName, Integer AValue) { SetValue(AName, IntToStr(AValue)); }
Single TXStateMachine::GetFloatValue(const String& AName) const { return Single(TextToFloatDef(GetValue(AName), 0)); }
void TXStateMachine::SetFloatValue(const String& AName, Single AValue) { SetValue(AName, FloatToTextDot(AValue)); }

bool TXStateMachine::GetBoolValue(const String& AName) const
{
  // Takes "1" or "true" in any case; other text, such as "yes" or "2", is false.
  const String V = GetValue(AName);
  return V == "1" || SameText(V, "true");
}

void TXStateMachine::SetBoolValue(const String& AName, bool AValue) { SetValue(AName, AValue ? "1" : "0"); }
String TXStateMachine::GetValueInd(Integer AIndex) const { return FVariables->GetValueInd(AIndex); }
void TXStateMachine::SetValueInd(Integer AIndex, const String& AValue) { FVariables->SetValueInd(AIndex, AValue); }
Integer TXStateMachine::GetIntValueInd(Integer AIndex) const { return StrToIntDef(GetValueInd(AIndex), 0); }
void TXStateMachine::SetIntValueInd(Integer AIndex, Integer AValue) { SetValueInd(AIndex, IntToStr(AValue)); }
Single TXStateMachine::GetFloatValueInd(Integer AIndex) const { return Single(TextToFloatDef(GetValueInd(AIndex), 0)); }
void TXStateMachine::SetFloatValueInd(Integer AIndex, Single AValue) { SetValueInd(AIndex, FloatToTextDot(AValue)); }

bool TXStateMachine::GetBoolValueInd(Integer AIndex) const
{
  const String V = GetValueInd(AIndex);
  return V == "1" || SameText(V, "true");
}

void TXStateMachine::SetBoolValueInd(Integer AIndex, bool AValue) { SetValueInd(AIndex, AValue ? "1" : "0"); }
String TXStateMachine::GetKeyNameInd(Integer AIndex) const { return FVariables->GetName(AIndex); }
void TXStateMachine::SetKeyNameInd(Integer AIndex, const String& AName) { FVariables->SetName(AIndex, AName); }
Integer TXStateMachine::GetValueCount() const { return FVariables->GetCount(); }

// Cuts from the end or pads with unnamed empty values; a negative count becomes 0. Going from 5 to
// 3 deletes index 4, then 3.
void TXStateMachine::SetValueCount(Integer ACount)
{
  ACount = std::max(ACount, 0);
  while (FVariables->GetCount() > ACount)
    FVariables->Delete(FVariables->GetCount() - 1);
  while (FVariables->GetCount() < ACount)
    FVariables->Add(String(), String());
}

bool TXStateMachine::ValueExists(const String& AName) const { return FVariables->Exists(AName); }
bool TXStateMachine::IsValueIndexValid(Integer AIndex) const { return FVariables->IsIndexValid(AIndex); }

// ---- struct form

void TXStateMachine::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  TQVRParserStruct* States = AStruct->ForceKey("States");
  for (const TXBaseState* S : FStates) {
    TQVRParserStruct* Item = States->ForceKey("*");
    Item->SetValue("Name", S->Name());
    SmWriteFlags(Item, S);
    Item->SetValue("Description", S->Description());
    if (const TStringList* Code = SmCodeOf(S))
      Item->SetStrings("Code", *Code, true);
  }
  // One more item after the states holds the current state and the variables, so two states give
  // three items. The loader counts on this one being last. The variables are written here whatever
  // FSaveVariables says.
  TQVRParserStruct* Last = States->ForceKey("*");
  Last->SetValue("CurrentState", GetCurrentStateName());
  FVariables->SaveToParserStruct(Last->ForceKey("Variables"));
}

void TXStateMachine::LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AAppend)
{
  // Comes before the null check, so loading from a null struct without AAppend still empties the
  // machine.
  if (!AAppend)
    Clear();
  const TQVRParserStruct* States = AStruct ? AStruct->FindKey("States") : nullptr;
  // Needs at least one state besides the closing item; with fewer items the variables and the
  // current state are not read either.
  if (!States || States->Count() < 2)
    return;
  for (int I = 0; I + 1 < States->Count(); ++I) {
    const TQVRParserStruct* Item = States->Items(I);
    auto* S = new TXScriptState;
    S->SetName(SmText(Item, "Name"));
    S->SetDescription(SmText(Item, "Description"));
    S->SetRecordFlags(SmReadFlags(Item));
    TStringList Code;
    Item->GetStrings("Code", Code, true);
    S->SetCode(Code);
    AddState(S);
  }
  const TQVRParserStruct* Last = States->Items(States->Count() - 1);
  FVariables->LoadFromParserStruct(Last->FindKey("Variables"));
  // Has to follow the loop, since the name is looked up among the states added there.
  SwitchTo(SmText(Last, "CurrentState"));
}

// ---- the state-machine file

void TXStateMachine::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  for (const TXBaseState* S : FStates) {
    TQVRParserStruct* Section = Document.AddSection();
    Section->SetValue("Name", S->Name());
    Section->SetTextValue("Description", S->Description(), false);
    SmWriteFlags(Section, S);
    if (const TStringList* Code = SmCodeOf(S))
      Section->SetStrings("Code", *Code, true);
  }
  TQVRParserStruct* Last = Document.AddSection();
  Last->SetValue("CurrentState", GetCurrentStateName());
  Last->SetBoolValue("SaveVariables", FSaveVariables);
  // The setting itself is saved in either case, so a loaded machine goes on leaving its variables
  // out.
  if (FSaveVariables)
    FVariables->SaveToParserStruct(Last->ForceKey("Variables"));
  Document.SaveToStream(AStream);
}

void TXStateMachine::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (AStream)
    Document.LoadFromStream(AStream);
  // Cleared only after the document is parsed, so an exception while parsing leaves the machine as
  // it was. A null stream gives an empty document and so an empty machine.
  Clear();
  if (Document.Count() < 2)
    return;
  for (int I = 0; I + 1 < Document.Count(); ++I) {
    const TQVRParserStruct* Section = Document.Section(I);
    auto* S = new TXScriptState;
    // The default covers a missing key only; a name key without a value gives an empty name.
    S->SetName(SmText(Section, "Name", "NewState"));
    S->SetDescription(Section->GetTextValue("description", false));
    S->SetRecordFlags(SmReadFlags(Section));
    TStringList Code;
    Section->GetStrings("code", Code, true);
    S->SetCode(Code);
    AddState(S);
  }
  const TQVRParserStruct* Last = Document.Section(Document.Count() - 1);
  FSaveVariables = Last->GetBoolValue("SaveVariables", true);
  if (FSaveVariables)
    FVariables->LoadFromParserStruct(Last->FindKey("Variables"));
  SwitchTo(SmText(Last, "currentstate"));
}

void TXStateMachine::SaveToFile(const String& AFileName)
{
  // Remembered before the file is opened, so it stays set even if creating the file fails.
  FFileName = AFileName;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

void TXStateMachine::LoadFromFile(const String& AFileName)
{
  FFileName = AFileName;
  // A missing file is no error: the machine keeps its states and variables but already has the new
  // file name.
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(Stream.get());
}

// ---- binary form

void TXStateMachine::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // Counts shared states too, since each entry in the list writes at least its marker. With A and
  // C owned and B shared, the stream holds 3, then 1 and A, 0, 1 and C.
  AStream->WriteInteger(GetStateCount());
  for (const TXBaseState* S : FStates) {
    const TStringList* Code = SmCodeOf(S);
    if (S->OwnerMachine() != this || !Code) {
      AStream->WriteInteger(0);
      continue;
    }
    AStream->WriteInteger(1);
    WriteStreamString(AStream, S->Name());
    WriteStreamString(AStream, S->Description());
    String Text;
    for (Integer I = 0; I < Code->Count(); ++I)
      Text += Code->Strings(I) + "\r\n";
    WriteStreamString(AStream, Text);
    AStream->WriteByte(S->RecordFlags());
  }
  // Stands for no current state: reading looks the word up and finds nothing, provided no state
  // bears that name.
  WriteStreamString(AStream, FCurrentState ? FCurrentState->Name() : String("null"));
  FVariables->WriteToStream(AStream);
}

void TXStateMachine::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // Everything is read before the machine changes, so that a damaged stream leaves it as it was.
  std::vector<std::unique_ptr<TXScriptState>> Read;
  const Integer Count = XReadCount(AStream, 4, "State machine: the state count");
  for (Integer I = 0; I < Count; ++I) {
    if (AStream->BytesLeft() < 4)
      throw EReadError(Format("State machine: state %d of %d is cut off", I, Count));
    // The marker 0 has no data behind it, so the next marker follows at once.
    if (AStream->ReadInteger() != 1)
      continue;
    auto S = std::make_unique<TXScriptState>();
    S->SetName(XReadString(AStream, "State machine: a state name"));
    S->SetDescription(XReadString(AStream, "State machine: a state description"));
    S->SetCodeText(XReadString(AStream, "State machine: a state's code"));
    if (AStream->BytesLeft() < 1)
      throw EReadError(Format("State machine: the flags of state \"%s\" are cut off", S->Name()));
    S->SetRecordFlags(AStream->ReadByte());
    Read.push_back(std::move(S));
  }
  const String Current = XReadString(AStream, "State machine: the current state");
  TXStateMachineStack Variables;
  Variables.ReadFromStream(AStream);

  // From here on the machine changes. Shared states stay in front and the read ones go behind
  // them, so A, B, C with B shared becomes B, A, C; hence the current state is stored by name.
  ClearOwnStates();
  for (auto& S : Read)
    AddState(S.release());
  SwitchTo(Current);
  // Must come after ClearOwnStates, which empties the variables.
  FVariables->Assign(Variables);
}
