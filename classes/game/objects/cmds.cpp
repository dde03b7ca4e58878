/*
 * Copies, looks up, merges and streams sets of commands. The stream carries no field tags, so
 * WriteToStream and ReadFromStream must visit the fields in exactly the same order. The table
 * TXCmd::BinaryFlags drives the flag loops of Reset, Assign and both stream methods, which keeps
 * them in step. Reading fills a temporary set and hands it over through Assign, so an exception on
 * the way leaves the target unchanged. Lookups by name go through IndexOfName and GetCmd, where a
 * miss becomes -1 and then null.
 */
#include "game/objects/cmds.h"

#include "game/objects/object_streams.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/strings.h"

namespace {

// The least a stored command takes: six empty strings, three empty lists, three integers and
// twelve flag bytes.
constexpr Integer CmdMinBytes = 6 * 4 + 3 * 4 + 3 * 4 + 12 + 1;

} // namespace

const TMetaClass& TXCmd::StaticClass()
{
  static const TMetaClass M("TXCmd", &TCollectionItem::StaticClass(), FactoryOf<TXCmd>());
  return M;
}

TXCmd::TXCmd(TCollection* ACollection) : TCollectionItem(ACollection)
{
}

void TXCmd::Reset()
{
  Name.clear();
  ID = 0;
  ButtonName.clear();
  // The table covers eleven flags. HasChildren and StateRun are not in it and have to be handled
  // by name here, in Assign and in the stream methods.
  for (bool TXCmd::*Flag : BinaryFlags)
    this->*Flag = false;
  NeedTargetClassificationUnits.Clear();
  NeedTargetBaseNameUnits.Clear();
  NeedChildrenBaseNameUnits.Clear();
  ParentIndex = 0;
  Priority = 0;
  HasChildren = false;
  Hint.clear();
  Description.clear();
  HotKey.clear();
  StateName.clear();
  StateRun = false;
}

void TXCmd::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXCmd*>(ASource);
  if (!S || S == this)
    return;
  Name = S->Name;
  ID = S->ID;
  ButtonName = S->ButtonName;
  for (bool TXCmd::*Flag : BinaryFlags)
    this->*Flag = S->*Flag;
  // The lists are copied by content, so each command keeps lists of its own.
  NeedTargetClassificationUnits.Assign(&S->NeedTargetClassificationUnits);
  NeedTargetBaseNameUnits.Assign(&S->NeedTargetBaseNameUnits);
  NeedChildrenBaseNameUnits.Assign(&S->NeedChildrenBaseNameUnits);
  ParentIndex = S->ParentIndex;
  Priority = S->Priority;
  HasChildren = S->HasChildren;
  Hint = S->Hint;
  Description = S->Description;
  HotKey = S->HotKey;
  StateName = S->StateName;
  StateRun = S->StateRun;
}

bool TXCmd::AcceptsTarget(const TXProperties* ATarget) const
{
  // Only the playable-unit need is judged here. A true answer says nothing about the other
  // NeedTarget flags or the name lists.
  if (!ATarget || !NeedTargetPlayableUnit)
    return true;
  const TXMainProperty* Main = ATarget->MainProperty();
  return !Main || Main->PlayableObject;
}

const TMetaClass& TXCmds::StaticClass()
{
  static const TMetaClass M("TXCmds", &TCollection::StaticClass(), FactoryOf<TXCmds>());
  return M;
}

TXCmds::TXCmds() : TCollection(&TXCmd::StaticClass())
{
}

void TXCmds::Assign(const TPersistent* ASource)
{
  // The base class replaces the items first. The index is then copied directly and not through
  // SetDefaultCmdIndex, so an out-of-range value survives the copy as it is.
  TCollection::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXCmds*>(ASource))
    FDefaultCmdIndex = S->FDefaultCmdIndex;
}

void TXCmds::SetDefaultCmdIndex(Integer AValue)
{
  if (AValue >= 0 && AValue < Count())
    FDefaultCmdIndex = AValue;
}

TXCmd* TXCmds::GetCmd(Integer AIndex) const
{
  // The cast holds because the constructor gives TXCmd as the item class of the collection.
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXCmd*>(Items(AIndex)) : nullptr;
}

TXCmd* TXCmds::AddCmd()
{
  return static_cast<TXCmd*>(Add());
}

Integer TXCmds::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetCmd(I)->Name, AName))
      return I;
  return -1;
}

TXCmd* TXCmds::FindCmd(const String& AName) const
{
  return GetCmd(IndexOfName(AName));
}

bool TXCmds::HasCmdNamed(const TXCmd* ACmd) const
{
  return ACmd && IndexOfName(ACmd->Name) >= 0;
}

void TXCmds::MergeFrom(const TXCmds* AOther)
{
  if (!AOther || AOther == this)
    return;
  for (Integer I = 0; I < AOther->Count(); ++I) {
    const TXCmd* C = AOther->GetCmd(I);
    // The lookup also sees commands appended earlier in this loop, so a name that occurs twice in
    // the other set is added once.
    if (HasCmdNamed(C))
      continue;
    AddCmd()->Assign(C);
    // The default moves only if the other set's default was really appended. With A, B here and B,
    // C there, a default of 1 there makes C the default at index 2; a default of 0 there changes
    // nothing, as B is already present.
    if (I == AOther->FDefaultCmdIndex)
      FDefaultCmdIndex = Count() - 1;
  }
}

void TXCmds::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(FDefaultCmdIndex);
  AStream->WriteInteger(Count());
  for (Integer I = 0; I < Count(); ++I) {
    const TXCmd* C = GetCmd(I);
    WriteStreamString(AStream, C->Name);
    AStream->WriteInteger(C->ID);
    WriteStreamString(AStream, C->ButtonName);
    for (bool TXCmd::*Flag : TXCmd::BinaryFlags)
      AStream->WriteBoolean(C->*Flag);
    XWriteStrings(AStream, C->NeedTargetClassificationUnits);
    XWriteStrings(AStream, C->NeedTargetBaseNameUnits);
    XWriteStrings(AStream, C->NeedChildrenBaseNameUnits);
    AStream->WriteInteger(C->ParentIndex);
    AStream->WriteInteger(C->Priority);
    AStream->WriteBoolean(C->HasChildren);
    WriteStreamString(AStream, C->Hint);
    WriteStreamString(AStream, C->Description);
    WriteStreamString(AStream, C->HotKey);
    WriteStreamString(AStream, C->StateName);
    AStream->WriteBoolean(C->StateRun);
  }
}

void TXCmds::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXCmds Read;
  // Written to the field directly: SetDefaultCmdIndex would refuse every value while the set is
  // still empty.
  Read.FDefaultCmdIndex = AStream->ReadInteger();
  // One command takes at least 61 bytes, so 610 bytes left allow at most 10 commands. A corrupt
  // count is refused before any command is created.
  const Integer Count = XReadCount(AStream, CmdMinBytes, "Commands: the command count");
  for (Integer I = 0; I < Count; ++I) {
    TXCmd* C = Read.AddCmd();
    C->Name = XReadString(AStream, "Commands: a name");
    C->ID = AStream->ReadInteger();
    C->ButtonName = XReadString(AStream, "Commands: a button name");
    for (bool TXCmd::*Flag : TXCmd::BinaryFlags)
      C->*Flag = AStream->ReadBoolean();
    XReadStrings(AStream, C->NeedTargetClassificationUnits, "Commands: the target classifications");
    XReadStrings(AStream, C->NeedTargetBaseNameUnits, "Commands: the target base names");
    XReadStrings(AStream, C->NeedChildrenBaseNameUnits, "Commands: the children base names");
    C->ParentIndex = AStream->ReadInteger();
    C->Priority = AStream->ReadInteger();
    C->HasChildren = AStream->ReadBoolean();
    C->Hint = XReadString(AStream, "Commands: a hint");
    C->Description = XReadString(AStream, "Commands: a description");
    C->HotKey = XReadString(AStream, "Commands: a hot key");
    C->StateName = XReadString(AStream, "Commands: a state name");
    C->StateRun = AStream->ReadBoolean();
  }
  // Reached only when every field was read; copies the commands and the default index in one go.
  Assign(&Read);
}
