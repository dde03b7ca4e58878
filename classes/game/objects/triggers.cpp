/*
 * Keeps a list of triggers, each with its own events and state machine, and runs a machine state
 * when an event falls due. Advance passes the time to each enabled trigger, whose Progress lets
 * Tick decide by event type and Fire switch the machine. Such a state may delete events or
 * triggers, so the loops run over snapshots, events are looked up again by identifier, and deleted
 * triggers stay parked until the outermost pass ends. The triggers can be stored as a binary
 * stream or as a text tree.
 */
#include "game/objects/triggers.h"

#include "game/environment/date_time_manager.h"
#include "game/objects/object_streams.h"
#include "game/objects/state_machine.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The least a stored trigger and event take (empty strings, an empty machine).
constexpr Integer TrgMinTriggerBytes = 4 + 4 + 1 + 1 + 4 + 12;
// Adds up to 35 bytes: a name length, three doubles, type, mode, a state length and the enabled
// flag. It has to follow the fields WriteToStream puts out for an event.
constexpr Integer TrgMinEventBytes = 4 + 3 * 8 + 1 + 1 + 4 + 1;

// A missing key and a key without a value both give an empty string, so the loader need not tell
// them apart.
String TrgText(const TQVRParserStruct* AStruct, std::string_view AKey)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  return Node && Node->HasValue() ? Node->Value() : String();
}

} // namespace

// ---- events

TXTriggerEvent::TXTriggerEvent(TCollection* ACollection) : TCollectionItem(ACollection)
{
  // The default name takes the position at creation and is not renewed when the event moves.
  // SetName falls back on it by leaving it in place.
  FName = Format("Event%d", Index());
}

const TMetaClass& TXTriggerEvent::StaticClass()
{
  // Built on the first call, so classes may refer to each other's meta class without depending on
  // the order in which source files are initialized.
  static const TMetaClass M("TXTriggerEvent", &TCollectionItem::StaticClass(), FactoryOf<TXTriggerEvent>());
  return M;
}

// Takes over the settings but not the progress. The name is copied directly, without the duplicate
// test of SetName. A null source or one of another class changes nothing.
void TXTriggerEvent::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXTriggerEvent*>(ASource);
  if (!S || S == this)
    return;
  FName = S->FName;
  StartTime = S->StartTime;
  EndTime = S->EndTime;
  Period = S->Period;
  EventType = S->EventType;
  EventMode = S->EventMode;
  OnEventState = S->OnEventState;
  Enabled = S->Enabled;
  // The copy starts afresh, so a one-shot event that has already fired in the source can still
  // fire here.
  Accumulator = 0;
  FireCount = 0;
}

// Only cadencer events get a label; for other modes the result is empty, even when the event has a
// name.
String TXTriggerEvent::DisplayName() const
{
  if (EventMode != temCadencer)
    return String();
  switch (EventType) {
    case tetOneShot: return FName + Format(" (OneShot ST=%g)", StartTime);
    case tetContinuous: return FName + Format(" (Continuous ST=%g ET=%g)", StartTime, EndTime);
    case tetPeriodic: return FName + Format(" (Periodic ST=%g ET=%g P=%g)", StartTime, EndTime, Period);
    default: return FName;
  }
}

// Refuses an empty name, or one another event of the collection holds, without telling the caller:
// the old name simply stays. The comparison is exact, while FindByName goes through SameText.
void TXTriggerEvent::SetName(const String& AValue)
{
  if (AValue.empty())
    return;
  if (FName == AValue)
    return;
  if (const TCollection* C = Collection())
    for (Integer I = 0; I < C->Count(); ++I)
      if (static_cast<const TXTriggerEvent*>(C->Items(I))->FName == AValue)
        return;
  FName = AValue;
}

// The item class given to the base is what the static casts to TXTriggerEvent in this code rely
// on.
TXTriggerEvents::TXTriggerEvents() : TCollection(&TXTriggerEvent::StaticClass())
{
}

const TMetaClass& TXTriggerEvents::StaticClass()
{
  static const TMetaClass M("TXTriggerEvents", &TCollection::StaticClass(), FactoryOf<TXTriggerEvents>());
  return M;
}

TXTriggerEvent* TXTriggerEvents::GetEvent(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXTriggerEvent*>(Items(AIndex)) : nullptr;
}

// Returns the first match in collection order, or null.
TXTriggerEvent* TXTriggerEvents::FindByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetEvent(I)->Name(), AName))
      return GetEvent(I);
  return nullptr;
}

// ---- triggers

TXTrigger::TXTrigger(TXTriggerManager* AManager)
  : FManager(AManager), FStateMachine(std::make_unique<TXStateMachine>()),
    FTriggerEvents(std::make_unique<TXTriggerEvents>())
{
  OwnMachine();
}

TXTrigger::~TXTrigger() = default;

// Called after construction, assignment and loading, so the machine's owner is this trigger
// whatever those steps left there.
void TXTrigger::OwnMachine()
{
  FStateMachine->SetOwner(this);
}

// Copies into the trigger's own machine, which is never exchanged for another; AMachine stays with
// the caller.
void TXTrigger::SetStateMachine(const TXStateMachine* AMachine)
{
  FStateMachine->Assign(AMachine);
  FStateMachine->Reset();
  OwnMachine();
}

// A null argument leaves the present events alone rather than clearing them.
void TXTrigger::SetTriggerEvents(const TXTriggerEvents* AEvents)
{
  if (AEvents)
    FTriggerEvents->Assign(AEvents);
}

// Runs the event's state in the trigger's machine. AEvent must not be touched once the state has
// run. ACount is false for runs by hand, so these do not use up a one-shot event.
void TXTrigger::Fire(TXTriggerEvent* AEvent, bool ACount)
{
  // The state may delete the event: it is found again by its identifier before it is counted.
  const Integer ID = AEvent->ID();
  FStateMachine->SwitchTo(AEvent->OnEventState);
  FStateMachine->ExecuteCurrentState();
  if (ACount)
    if (auto* E = static_cast<TXTriggerEvent*>(FTriggerEvents->FindItemID(ID)))
      ++E->FireCount;
}

// Decides whether one event is due. The caller has already checked that it is enabled and names a
// state.
void TXTrigger::Tick(TXTriggerEvent* AEvent, const TQVRProgressTimes& ATimes)
{
  if (AEvent->EventMode != temCadencer)
    return;
  const Double T = ATimes.NewTime;
  // Both ends count as inside, and 0 for both means no limit. From 5 to 10, a time of 10 is in and
  // 11 is out.
  const bool InWindow = (AEvent->StartTime <= T && T <= AEvent->EndTime) ||
                        (AEvent->StartTime == 0 && AEvent->EndTime == 0);
  switch (AEvent->EventType) {
    case tetOneShot:
      // EndTime plays no part here: with a start of 5, the event fires on the first tick at or
      // after 5, even if that tick comes at 12.
      if (T >= AEvent->StartTime && AEvent->FireCount == 0)
        Fire(AEvent, true);
      break;
    case tetContinuous:
      if (InWindow)
        Fire(AEvent, true);
      break;
    case tetPeriodic:
      // A zero period would divide by zero in the next step, so such an event never fires.
      if (InWindow && AEvent->Period > 0) {
        // The accumulator holds the elapsed share of a period, and Period counts in thousandths of
        // DeltaTime's unit. At factor 1, a DeltaTime of 0.25 and a Period of 1000 add 0.25 a tick.
        // Four ticks reach exactly 1, which is not yet above it, so the event fires on the fifth.
        AEvent->Accumulator += Double(FManager->IntervalFactor()) * ATimes.DeltaTime * 1000.0 / AEvent->Period;
        if (AEvent->Accumulator > 1) {
          // Reset before firing, because the state may delete the event. The excess is dropped:
          // 1.25 becomes 0, so a long tick fires once and not several times.
          AEvent->Accumulator = 0;
          Fire(AEvent, true);
        }
      }
      break;
    default:
      break;
  }
}

// Identifiers are gathered first, from the last event to the first, which is also the order they
// run in. An event added by a state waits for the next pass, and one deleted meanwhile is no
// longer found.
void TXTrigger::Progress(const TQVRProgressTimes& ATimes)
{
  std::vector<Integer> IDs;
  for (Integer I = FTriggerEvents->Count(); I-- > 0;)
    IDs.push_back(FTriggerEvents->Items(I)->ID());
  for (Integer ID : IDs) {
    // A state may have deleted this very trigger. The object is still parked, but its remaining
    // events must not run.
    if (FDeleted)
      return;
    auto* E = static_cast<TXTriggerEvent*>(FTriggerEvents->FindItemID(ID));
    if (E && E->Enabled && !E->OnEventState.empty())
      Tick(E, ATimes);
  }
}

// Runs each enabled cadencer event once, whatever its times and type. The trigger's own Enabled is
// tested here because ExecuteAllEvents does not test it.
void TXTrigger::ExecuteEvents()
{
  if (!Enabled)
    return;
  std::vector<Integer> IDs;
  for (Integer I = FTriggerEvents->Count(); I-- > 0;)
    IDs.push_back(FTriggerEvents->Items(I)->ID());
  for (Integer ID : IDs) {
    if (FDeleted)
      return;
    auto* E = static_cast<TXTriggerEvent*>(FTriggerEvents->FindItemID(ID));
    if (E && E->Enabled && !E->OnEventState.empty() && E->EventMode == temCadencer)
      Fire(E, false);
  }
}

// ---- manager

struct TXTriggerManager::TPass
{
  // Counts nested passes by scope, so an exception ends a pass as well. If a state run by Advance
  // calls ExecuteAllEvents, the depth goes 1, 2, 1, 0 and parked triggers are freed only at 0.
  explicit TPass(TXTriggerManager& AManager) : Manager(AManager) { ++Manager.FPassDepth; }
  ~TPass()
  {
    if (--Manager.FPassDepth == 0)
      Manager.FreeParked();
  }
  TXTriggerManager& Manager;
};

TXTriggerManager::TXTriggerManager(TComponent* AOwner) : TQVRCustomCadencedComponent(AOwner)
{
}

TXTriggerManager::~TXTriggerManager()
{
  ClearTriggers();
  FreeParked();
}

const TMetaClass& TXTriggerManager::StaticClass()
{
  static const TMetaClass M("TXTriggerManager", &TQVRCustomCadencedComponent::StaticClass(),
                            FactoryOf<TXTriggerManager>());
  return M;
}

// The manager keeps ownership. The list holds pointers, so the returned trigger does not move when
// the list grows.
TXTrigger* TXTriggerManager::AddTrigger()
{
  FTriggers.push_back(std::make_unique<TXTrigger>(this));
  TXTrigger* T = FTriggers.back().get();
  T->TriggerName = Format("Trigger%d", GetTriggerCount() - 1);
  return T;
}

// Takes the trigger out of the list at once, so lookups no longer find it. During a pass the
// object itself lives on in FParked, since one of its methods may still be running; otherwise it
// is freed on return. AIndex must be valid, which the callers see to.
void TXTriggerManager::ReleaseTrigger(Integer AIndex)
{
  std::unique_ptr<TXTrigger> T = std::move(FTriggers[size_t(AIndex)]);
  FTriggers.erase(FTriggers.begin() + AIndex);
  if (FPassDepth > 0) {
    T->FDeleted = true;
    FParked.push_back(std::move(T));
  }
}

void TXTriggerManager::FreeParked()
{
  // Freeing a trigger runs no script, so nothing new is parked meanwhile.
  FParked.clear();
}

void TXTriggerManager::DeleteTrigger(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetTriggerCount())
    ReleaseTrigger(AIndex);
}

// A trigger that is not in the list gives -1, which DeleteTrigger ignores.
void TXTriggerManager::RemoveTrigger(TXTrigger* ATrigger)
{
  DeleteTrigger(IndexOfTrigger(ATrigger));
}

void TXTriggerManager::ClearTriggers()
{
  // Goes from the end, so erasing moves no other entries.
  while (!FTriggers.empty())
    ReleaseTrigger(GetTriggerCount() - 1);
}

TXTrigger* TXTriggerManager::GetTrigger(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetTriggerCount() ? FTriggers[size_t(AIndex)].get() : nullptr;
}

Integer TXTriggerManager::IndexOfTrigger(const TXTrigger* ATrigger) const
{
  for (Integer I = 0; I < GetTriggerCount(); ++I)
    if (FTriggers[size_t(I)].get() == ATrigger)
      return I;
  return -1;
}

// Searches from the end, so of several triggers with the same name the one added last is returned.
TXTrigger* TXTriggerManager::FindTrigger(const String& AName) const
{
  for (Integer I = GetTriggerCount(); I-- > 0;)
    if (SameText(FTriggers[size_t(I)]->TriggerName, AName))
      return FTriggers[size_t(I)].get();
  return nullptr;
}

Single TXTriggerManager::IntervalFactor() const
{
  // Why: a manager without a clock (tools, a map before its environment) still ticks at game speed 1.
  return FDateTimeManager ? FDateTimeManager->GetCurrentIntervalFactor() : 1.0f;
}

void TXTriggerManager::Advance(const TQVRProgressTimes& ATimes)
{
  if (!FEnabled || !InRunMode())
    return;
  // Why: a state may add or delete triggers during the pass; deleted ones stay parked until it ends.
  TPass Pass(*this);
  // Plain pointers are enough, because parking keeps every trigger alive for the whole pass.
  // Triggers run from last to first, and one added meanwhile waits for the next pass.
  std::vector<TXTrigger*> Snapshot;
  for (Integer I = GetTriggerCount(); I-- > 0;)
    Snapshot.push_back(FTriggers[size_t(I)].get());
  for (TXTrigger* T : Snapshot)
    if (!T->FDeleted && T->Enabled)
      T->Progress(ATimes);
}

void TXTriggerManager::ExecuteAllEvents()
{
  if (!FEnabled || !InRunMode())
    return;
  TPass Pass(*this);
  std::vector<TXTrigger*> Snapshot;
  for (Integer I = GetTriggerCount(); I-- > 0;)
    Snapshot.push_back(FTriggers[size_t(I)].get());
  for (TXTrigger* T : Snapshot)
    if (!T->FDeleted)
      T->ExecuteEvents();
}

// ---- binary form

void TXTriggerManager::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The manager's own Enabled flag is not part of this form, though the text form has it. Fire
  // counts and accumulators are not written either.
  AStream->WriteInteger(GetTriggerCount());
  for (const auto& T : FTriggers) {
    WriteStreamString(AStream, T->TriggerName);
    WriteStreamString(AStream, T->TriggerDescription);
    AStream->WriteBoolean(T->Enabled);
    AStream->WriteBoolean(T->FreeEventOnEnd);
    const TXTriggerEvents* Events = T->TriggerEvents();
    AStream->WriteInteger(Events->Count());
    for (Integer I = 0; I < Events->Count(); ++I) {
      const TXTriggerEvent* E = Events->GetEvent(I);
      WriteStreamString(AStream, E->Name());
      AStream->WriteDouble(E->StartTime);
      AStream->WriteDouble(E->EndTime);
      AStream->WriteDouble(E->Period);
      AStream->WriteByte(E->EventType);
      AStream->WriteByte(E->EventMode);
      WriteStreamString(AStream, E->OnEventState);
      AStream->WriteBoolean(E->Enabled);
    }
    // The machine has no length in front of it, so its reader must consume exactly what is written
    // here, or the next trigger starts at the wrong byte.
    T->StateMachine()->WriteToStream(AStream);
  }
}

void TXTriggerManager::ReadFromStream(TStream* AStream)
{
  if (!AStream) {
    // Without a stream the result is an empty manager, not an unchanged one.
    ClearTriggers();
    return;
  }
  // Why: a damaged stream throws EReadError before the triggers already held are replaced.
  std::vector<std::unique_ptr<TXTrigger>> Read;
  const Integer Count = XReadCount(AStream, TrgMinTriggerBytes, "Triggers: the trigger count");
  for (Integer I = 0; I < Count; ++I) {
    auto T = std::make_unique<TXTrigger>(this);
    T->TriggerName = XReadString(AStream, "Triggers: a trigger name");
    T->TriggerDescription = XReadString(AStream, "Triggers: a trigger description");
    T->Enabled = AStream->ReadBoolean();
    T->FreeEventOnEnd = AStream->ReadBoolean();
    const Integer Events = XReadCount(AStream, TrgMinEventBytes, "Triggers: the event count");
    for (Integer J = 0; J < Events; ++J) {
      TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
      // An empty or repeated name is refused by SetName, and the event keeps its default. If the
      // first event is called "Event1" already, a second one stored as "Event1" stays "Event1" by
      // default.
      E->SetName(XReadString(AStream, "Triggers: an event name"));
      E->StartTime = AStream->ReadDouble();
      E->EndTime = AStream->ReadDouble();
      E->Period = AStream->ReadDouble();
      E->EventType = AStream->ReadByte();
      E->EventMode = AStream->ReadByte();
      E->OnEventState = XReadString(AStream, "Triggers: an event state");
      E->Enabled = AStream->ReadBoolean();
    }
    T->StateMachine()->ReadFromStream(AStream);
    T->OwnMachine();
    Read.push_back(std::move(T));
  }
  // When a state loads triggers during a pass, the old ones are parked here rather than freed, so
  // the running one survives until the pass ends.
  ClearTriggers();
  for (auto& T : Read)
    FTriggers.push_back(std::move(T));
}

void TXTriggerManager::SaveToBinFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)                                 // Why: a save that wrote nothing must not pass as done.
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  WriteToStream(Stream.get());
}

void TXTriggerManager::LoadFromBinFile(const String& AFileName)
{
  // A missing file is no error: the triggers held now stay.
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    ReadFromStream(Stream.get());
}

// ---- text form

void TXTriggerManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  TQVRParserStruct* Root = AStruct->ForceKey("TriggerManager");
  for (const auto& T : FTriggers) {
    // Each trigger is an item named "*", and the loader recognizes triggers by that name alone.
    TQVRParserStruct* Item = Root->ForceKey("*");
    Item->SetValue("TriggerName", T->TriggerName);
    Item->SetValue("TriggerDescription", T->TriggerDescription);
    Item->SetBoolValue("Enabled", T->Enabled);
    Item->SetBoolValue("FreeEventOnEnd", T->FreeEventOnEnd);
    TQVRParserStruct* Events = Item->ForceKey("TriggerEvents");
    for (Integer I = 0; I < T->TriggerEvents()->Count(); ++I) {
      const TXTriggerEvent* E = T->TriggerEvents()->GetEvent(I);
      TQVRParserStruct* Event = Events->ForceKey("*");
      Event->SetValue("Name", E->Name());
      // Times go through singles: the files keep them so.
      Event->SetFloatValue("StartTime", Single(E->StartTime));
      Event->SetFloatValue("EndTime", Single(E->EndTime));
      Event->SetFloatValue("Period", Single(E->Period));
      // Type and mode are written as words, so the text does not depend on the enum's numbers,
      // while the binary form stores the raw bytes.
      Event->SetValue("EventType", TriggerEventTypeToStr(TXTriggerEventType(E->EventType)));
      Event->SetValue("EventMode", TriggerEventModeToStr(TXTriggerEventMode(E->EventMode)));
      Event->SetValue("OnEventState", E->OnEventState);
      Event->SetBoolValue("Enabled", E->Enabled);
    }
    T->StateMachine()->SaveToParserStruct(Item->ForceKey("StateMachine"));
  }
  Root->SetBoolValue("Enabled", FEnabled);
}

void TXTriggerManager::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Clears before looking at the input, so a null struct or a missing "TriggerManager" key leaves
  // the manager empty, with FEnabled as it was.
  ClearTriggers();
  if (!AStruct)
    return;
  const TQVRParserStruct* Root = AStruct->FindKey("TriggerManager");
  if (!Root)
    return;
  for (int I = 0; I < Root->Count(); ++I) {
    const TQVRParserStruct* Item = Root->Items(I);
    if (Item->Name() != "*")                   // Why: the manager's own keys ("Enabled") are no triggers.
      continue;
    TXTrigger* T = AddTrigger();
    T->TriggerName = TrgText(Item, "TriggerName");
    T->TriggerDescription = TrgText(Item, "TriggerDescription");
    // A flag missing from the text reads as false, so a trigger without an "Enabled" key is loaded
    // switched off.
    T->Enabled = Item->GetBoolValue("Enabled", false);
    T->FreeEventOnEnd = Item->GetBoolValue("FreeEventOnEnd", false);
    if (const TQVRParserStruct* Events = Item->FindKey("TriggerEvents"))
      for (int J = 0; J < Events->Count(); ++J) {
        const TQVRParserStruct* Event = Events->Items(J);
        TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
        E->SetName(TrgText(Event, "Name"));
        // Missing times read as 0, and a start and end of 0 mean a window without limits in Tick.
        E->StartTime = Event->GetFloatValue("StartTime", 0);
        E->EndTime = Event->GetFloatValue("EndTime", 0);
        E->Period = Event->GetFloatValue("Period", 0);
        E->EventType = StrToTriggerEventType(TrgText(Event, "EventType"));
        E->EventMode = StrToTriggerEventMode(TrgText(Event, "EventMode"));
        E->OnEventState = TrgText(Event, "OnEventState");
        E->Enabled = Event->GetBoolValue("Enabled", false);
      }
    // Without this key the trigger keeps the machine it was constructed with.
    if (const TQVRParserStruct* Machine = Item->FindKey("StateMachine")) {
      T->StateMachine()->LoadFromParserStruct(Machine, false);
      T->OwnMachine();
    }
  }
  FEnabled = Root->GetBoolValue("Enabled", false);
}

void TXTriggerManager::SaveToTextFile(const String& AFileName) const
{
  if (AFileName.empty())
    return;
  TQVRParserEx Document;
  SaveToParserStruct(Document.AddSection());
  // A failed save throws, whereas an empty file name is passed over silently above.
  if (!Document.SaveToFile(AFileName))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

void TXTriggerManager::LoadFromTextFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  TQVRParserEx Document;
  // The document is parsed before anything is cleared, so a file that fails to load leaves the
  // present triggers in place.
  if (!Document.LoadFromFile(AFileName))
    return;
  // Only the first section is read, matching the single one SaveToTextFile adds.
  if (const TQVRParserStruct* Section = Document.Section(0))
    LoadFromParserStruct(Section);
}
