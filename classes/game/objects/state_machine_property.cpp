/*
 * Implements two properties: one wraps its own state machine plus settings that refer to its
 * states by name, the other wraps a list of commands. Both can be loaded from and saved to a
 * property struct or a binary stream, assigned and merged. The struct and stream routes handle the
 * base part first, and the struct routes stop when it reports failure. In a struct the machine is
 * only a file name, resolved through the shared library on loading, while the stream carries the
 * machine itself. State names are the lasting references; indexes are cached lookups into the
 * machine's current list.
 */
#include "game/objects/state_machine_property.h"

#include "game/objects/cmds.h"
#include "game/objects/object_streams.h"
#include "game/objects/properties.h"
#include "game/objects/property_io.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// ---- state machine

TXStateMachineProperty::TXStateMachineProperty(TXProperties* AProperties)
  : TXBaseProperty(AProperties), FStateMachine(std::make_unique<TXStateMachine>())
{
}

// Defaulted here, where TXStateMachine is a complete type, because unique_ptr needs that to delete
// it.
TXStateMachineProperty::~TXStateMachineProperty() = default;

void TXStateMachineProperty::SetStateMachine(const TXStateMachine* AMachine)
{
  // The property keeps its own machine object and only refills it, so pointers to that object stay
  // valid. Assign shares the source's states and also takes its Owner, which replaces one set here
  // before.
  FStateMachine->Assign(AMachine);
}

void TXStateMachineProperty::SetTagStatesChangedStateName(const String& AName)
{
  FTagStatesChangedStateName = AName;
  // -2 means "not looked up yet" and differs from -1, "looked up, no such state". The reset
  // happens even when the name is unchanged, because the states behind it may have been replaced.
  FTagStatesChangedStateIndex = -2;
}

Integer TXStateMachineProperty::CachedIndex(const String& AName, Integer& ACache) const
{
  // The cached index is trusted only while the state at that place still bears the name; GetState
  // gives nil for -1 or an index past the end, which leads to a new search. With ACache 3 and a
  // state moved from 3 to 5, the name at 3 no longer matches and the search stores 5. A name that
  // does not exist stores -1 and is searched again on each call.
  if (const TXBaseState* S = FStateMachine->GetState(ACache); S && SameText(S->Name(), AName))
    return ACache;
  ACache = FStateMachine->IndexOfState(AName);
  return ACache;
}

Integer TXStateMachineProperty::TagStatesChangedStateIndex() const
{
  // Searches once and keeps the result, including -1, so a missing tag state costs no search on
  // later calls. Unlike CachedIndex, a stored index is not checked against the name; only the
  // setter's reset brings a new search.
  if (FTagStatesChangedStateIndex == -2)
    FTagStatesChangedStateIndex = FStateMachine->IndexOfState(FTagStatesChangedStateName);
  return FTagStatesChangedStateIndex;
}

bool TXStateMachineProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "Active", Active);
  // The library loads the file once, and this machine then shares its states. Without the key, a
  // value or a library, the present machine is kept.
  if (const TQVRParserStruct* File = S->FindKey("StateMachine.LoadFromFile"); File && File->HasValue())
    if (TXStateMachineLibrary* Library = Properties() ? Properties()->GetStateMachineLibrary() : nullptr)
      SetStateMachine(Library->GetOrAdd(File->Value()));
  PropKept(S, "DefaultInitStateName", DefaultInitStateName);
  PropKept(S, "DestroyStateName", DestroyStateName);
  PropKept(S, "DefaultRunStateName", DefaultRunStateName);
  PropKept(S, "DesignTimeInitStateName", DesignTimeInitStateName);
  PropKept(S, "DesignTimeRunStateName", DesignTimeRunStateName);
  PropKept(S, "AfterLoadStateName", AfterLoadStateName);
  PropKept(S, "BeforeSaveStateName", BeforeSaveStateName);
  PropKept(S, "InLoadStateName", InLoadStateName);
  String Tag = FTagStatesChangedStateName;
  PropKept(S, "TagStatesChangedStateName", Tag);
  // The name goes through the setter rather than straight into the field, so that the cached index
  // is dropped after the machine may have been replaced above.
  SetTagStatesChangedStateName(Tag);
  PropNameKept(S, "StateMachineProgressOption", StateMachineProgressOptionNames, StateMachineProgressOption);
  PropNameKept(S, "StateMachineProgressChildrenOption", StateMachineProgressChildrenOptionNames,
               StateMachineProgressChildrenOption);
  PropKept(S, "StateMachinePriority", StateMachinePriority);
  PropKept(S, "StateMachineInterval", StateMachineInterval);
  return true;
}

bool TXStateMachineProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "Active", Active);
  // Only the file name is stored, so states or variables changed in this machine are not part of
  // the struct form; loading takes them from the library's machine again.
  PropWrite(S, "StateMachine.LoadFromFile", FStateMachine->FileName());
  PropWrite(S, "DefaultInitStateName", DefaultInitStateName);
  PropWrite(S, "DestroyStateName", DestroyStateName);
  PropWrite(S, "DefaultRunStateName", DefaultRunStateName);
  PropWrite(S, "DesignTimeInitStateName", DesignTimeInitStateName);
  PropWrite(S, "DesignTimeRunStateName", DesignTimeRunStateName);
  PropWrite(S, "AfterLoadStateName", AfterLoadStateName);
  PropWrite(S, "BeforeSaveStateName", BeforeSaveStateName);
  PropWrite(S, "InLoadStateName", InLoadStateName);
  PropWrite(S, "TagStatesChangedStateName", FTagStatesChangedStateName);
  PropWriteName(S, "StateMachineProgressOption", StateMachineProgressOptionNames, StateMachineProgressOption);
  PropWriteName(S, "StateMachineProgressChildrenOption", StateMachineProgressChildrenOptionNames,
                StateMachineProgressChildrenOption);
  PropWrite(S, "StateMachinePriority", StateMachinePriority);
  PropWrite(S, "StateMachineInterval", StateMachineInterval);
  return true;
}

// The settings that Assign and MergeFrom treat alike. InLoadStateName, the tag state name and the
// cached indexes stay out, because the two callers handle them differently.
void TXStateMachineProperty::CopySettings(const TXStateMachineProperty& S)
{
  Active = S.Active;
  DefaultInitStateName = S.DefaultInitStateName;
  DestroyStateName = S.DestroyStateName;
  DefaultRunStateName = S.DefaultRunStateName;
  DesignTimeInitStateName = S.DesignTimeInitStateName;
  DesignTimeRunStateName = S.DesignTimeRunStateName;
  StateMachineProgressOption = S.StateMachineProgressOption;
  StateMachineProgressChildrenOption = S.StateMachineProgressChildrenOption;
  StateMachinePriority = S.StateMachinePriority;
  StateMachineInterval = S.StateMachineInterval;
  AfterLoadStateName = S.AfterLoadStateName;
  BeforeSaveStateName = S.BeforeSaveStateName;
}

void TXStateMachineProperty::Assign(const TXBaseProperty* ASource)
{
  // The assignment takes the machine and the looked-up state indexes as they are.
  XAssignKind(*this, ASource, [this](const TXStateMachineProperty& S) {
    CopySettings(S);
    FStateMachine->Assign(S.FStateMachine.get());
    // An index found in the source fits here too, since the list just assigned holds the source's
    // states. A tag index of -2 is copied as well, so a lookup not yet made there is made here on
    // first use.
    FAfterLoadStateIndex = S.FAfterLoadStateIndex;
    InLoadStateName = S.InLoadStateName;
    FInLoadStateIndex = S.FInLoadStateIndex;
    FTagStatesChangedStateName = S.FTagStatesChangedStateName;
    FTagStatesChangedStateIndex = S.FTagStatesChangedStateIndex;
    FBeforeSaveStateIndex = S.FBeforeSaveStateIndex;
  });
}

bool TXStateMachineProperty::MergeFrom(const TXBaseProperty* ASource)
{
  // The merge takes the machine through its setter and looks the tag state up again.
  return XMergeKind(*this, ASource, [this](const TXStateMachineProperty& S) {
    CopySettings(S);
    SetStateMachine(S.FStateMachine.get());
    // Leaves the index at -2, so the search takes place at the first query and not during the
    // merge.
    SetTagStatesChangedStateName(S.FTagStatesChangedStateName);
  });
}

void TXStateMachineProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteBoolean(Active);
  // States shared with a library machine are written as a bare marker without name or code. A
  // reader gets only the owned states from the stream and must already have the shared ones in its
  // list.
  FStateMachine->WriteToStream(AStream);
  // The stream has no keys, so this order is the format and ReadFromStream must follow it exactly.
  // BeforeSaveStateName comes before AfterLoadStateName here, the reverse of the struct form;
  // swapping them on one side would exchange the two names without an error.
  for (const String* Name : {&DefaultInitStateName, &DestroyStateName, &DefaultRunStateName, &DesignTimeInitStateName,
                             &DesignTimeRunStateName, &BeforeSaveStateName, &AfterLoadStateName, &InLoadStateName,
                             &FTagStatesChangedStateName})
    WriteStreamString(AStream, *Name);
  AStream->WriteByte(StateMachineProgressOption);
  AStream->WriteByte(StateMachineProgressChildrenOption);
  AStream->WriteInteger(StateMachinePriority);
  AStream->WriteInteger(StateMachineInterval);
}

void TXStateMachineProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  Active = AStream->ReadBoolean();
  // A count or length that does not fit, or a short stream, throws EReadError and leaves the
  // machine as it was, though Active already has its new value by then.
  FStateMachine->ReadFromStream(AStream);
  for (String* Name : {&DefaultInitStateName, &DestroyStateName, &DefaultRunStateName, &DesignTimeInitStateName,
                       &DesignTimeRunStateName, &BeforeSaveStateName, &AfterLoadStateName, &InLoadStateName})
    *Name = XReadString(AStream, "StateMachineProperty: a state name");
  // The ninth string is read outside the loop because it needs the setter: an index cached for the
  // old states must not outlive the machine just read.
  SetTagStatesChangedStateName(XReadString(AStream, "StateMachineProperty: TagStatesChangedStateName"));
  StateMachineProgressOption = TXStateMachineProgressOption(AStream->ReadByte());
  StateMachineProgressChildrenOption = TXStateMachineProgressChildrenOption(AStream->ReadByte());
  StateMachinePriority = AStream->ReadInteger();
  StateMachineInterval = AStream->ReadInteger();
}

// ---- commands

TXCmdsProperty::TXCmdsProperty(TXProperties* AProperties)
  : TXBaseProperty(AProperties), FCmds(std::make_unique<TXCmds>())
{
}

TXCmdsProperty::~TXCmdsProperty() = default;

namespace {

// The Boolean keys of a command child, in writing order after "ButtonName".
struct TCmdFlagKey
{
  const char* Key;
  // A pointer to member, so that one loop can reach a different flag of a command on each pass.
  bool TXCmd::*Field;
};
// Loading and saving both run over this table, so a flag added here is handled in both directions.
// Loading finds flags by key, so the order matters only for writing. HasChildren and StateRun are
// handled outside the table.
const TCmdFlagKey CmdFlagKeys[] = {
  {"Enable", &TXCmd::Enable},
  {"Visible", &TXCmd::Visible},
  {"NeedTargetArrowLine", &TXCmd::NeedTargetArrowLine},
  {"NeedTargetStretchLine", &TXCmd::NeedTargetStretchLine},
  {"NeedTargetUnit", &TXCmd::NeedTargetUnit},
  {"NeedTargetPlayableUnit", &TXCmd::NeedTargetPlayableUnit},
  {"NeedTargetFriendUnit", &TXCmd::NeedTargetFriendUnit},
  {"NeedTargetEnemyUnit", &TXCmd::NeedTargetEnemyUnit},
  {"NeedTargetTerrain", &TXCmd::NeedTargetTerrain},
  {"NeedTargetWater", &TXCmd::NeedTargetWater},
  {"NeedTargetSky", &TXCmd::NeedTargetSky},
};

} // namespace

bool TXCmdsProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // Loading replaces the list: a struct without "Cmd" leaves no commands.
  FCmds->Clear();
  if (const TQVRParserStruct* List = S->FindKey("Cmd"))
    for (int I = 0; I < List->Count(); ++I) {
      const TQVRParserStruct* Item = List->Items(I);
      TXCmd* C = FCmds->AddCmd();
      // Reads that take a fallback get the new command's present value, so a missing key keeps
      // what AddCmd set up.
      C->Name = PropText(Item, "Name", C->Name);
      C->ID = Item->GetIntValue("ID", C->ID);
      C->ButtonName = PropText(Item, "ButtonName", C->ButtonName);
      for (const TCmdFlagKey& F : CmdFlagKeys)
        C->*F.Field = Item->GetBoolValue(F.Key, C->*F.Field);
      PropList(Item, "NeedTargetClassificationUnits", C->NeedTargetClassificationUnits);
      PropList(Item, "NeedTargetBaseNameUnits", C->NeedTargetBaseNameUnits);
      PropList(Item, "NeedChildrenBaseNameUnits", C->NeedChildrenBaseNameUnits);
      C->ParentIndex = Item->GetIntValue("ParentIndex", C->ParentIndex);
      C->Priority = Item->GetIntValue("Priority", C->Priority);
      C->HasChildren = Item->GetBoolValue("HasChildren", C->HasChildren);
      // Hint and Description have no fallback, so whatever GetTextValue returns replaces the
      // value. The flag is the same as in SaveToParserStruct; change both together.
      C->Hint = Item->GetTextValue("Hint", true);
      C->Description = Item->GetTextValue("Description", true);
      C->HotKey = PropText(Item, "HotKey", C->HotKey);
      C->StateName = PropText(Item, "StateName", C->StateName);
      C->StateRun = Item->GetBoolValue("StateRun", C->StateRun);
    }
  // Set after the commands are in place, as the index refers to the filled list: with three
  // commands, 2 is the last. Text that TextToValue rejects leaves the index alone.
  if (const TQVRParserStruct* Default = S->FindKey("DefaultCmd"); Default && Default->HasValue()) {
    Integer Index = FCmds->DefaultCmdIndex();
    if (TQVRDC_Integer::TextToValue(Default->Value(), Index))
      FCmds->SetDefaultCmdIndex(Index);
  }
  return true;
}

bool TXCmdsProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "DefaultCmd", FCmds->DefaultCmdIndex());
  TQVRParserStruct* List = S->ForceKey("Cmd");
  for (Integer I = 0; I < FCmds->Count(); ++I) {
    const TXCmd* C = FCmds->GetCmd(I);
    // Relies on "*" giving a new child on each call; a reused child would end up holding only the
    // last command.
    TQVRParserStruct* Item = List->ForceKey("*");
    PropWrite(Item, "Name", C->Name);
    PropWrite(Item, "ID", C->ID);
    PropWrite(Item, "ButtonName", C->ButtonName);
    for (const TCmdFlagKey& F : CmdFlagKeys)
      PropWrite(Item, F.Key, C->*F.Field);
    PropWriteList(Item, "NeedTargetClassificationUnits", C->NeedTargetClassificationUnits);
    PropWriteList(Item, "NeedTargetBaseNameUnits", C->NeedTargetBaseNameUnits);
    PropWriteList(Item, "NeedChildrenBaseNameUnits", C->NeedChildrenBaseNameUnits);
    PropWrite(Item, "ParentIndex", C->ParentIndex);
    PropWrite(Item, "Priority", C->Priority);
    PropWrite(Item, "HasChildren", C->HasChildren);
    Item->SetTextValue("Hint", C->Hint, true);
    Item->SetTextValue("Description", C->Description, true);
    PropWrite(Item, "HotKey", C->HotKey);
    PropWrite(Item, "StateName", C->StateName);
    PropWrite(Item, "StateRun", C->StateRun);
  }
  return true;
}

void TXCmdsProperty::Assign(const TXBaseProperty* ASource)
{
  XAssignKind(*this, ASource, [this](const TXCmdsProperty& S) { FCmds->Assign(S.FCmds.get()); });
}

bool TXCmdsProperty::MergeFrom(const TXBaseProperty* ASource)
{
  // A merge does not combine the two lists command by command; it hands the source's whole list to
  // the same call as Assign.
  return XMergeKind(*this, ASource, [this](const TXCmdsProperty& S) { FCmds->Assign(S.FCmds.get()); });
}

void TXCmdsProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  FCmds->WriteToStream(AStream);
}

void TXCmdsProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  // Must start exactly where WriteToStream began the list, right after the base part, since
  // nothing in between marks the place.
  FCmds->ReadFromStream(AStream);
}
