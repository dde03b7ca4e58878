/*
 * Loads, saves, copies and merges the fields of the property kinds, starting with the base they
 * share. An override runs the base version first, which deals with Enabled and Static, and then
 * handles its own fields. There are two stored forms: a text struct, where a value is found by its
 * key, and a binary stream, where only the order of the calls tells values apart, so a kind's
 * write and read methods must change together. Assign takes over everything including the two
 * flags; MergeFrom refuses a Static target, leaves the flags alone and reports whether it copied.
 * Kinds that hold objects or string lists copy into their own instances, the others mostly copy a
 * plain fields record.
 */
#include "game/objects/property.h"

#include "game/objects/object_streams.h"
#include "game/objects/property_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"

namespace {

// Copies the fields record of a source of the same kind.
template <class TKind, class TFields>
void PropAssignFields(TKind& ADest, const TXBaseProperty* ASource)
{
  // The cast gives nil for a nil source and for a source of another kind, and both then change
  // nothing. The casts to TFields limit the copy to the fields record, so Enabled, Static and the
  // set the property belongs to are not touched here; the callers copy the two flags through the
  // base Assign.
  if (const auto* S = dynamic_cast<const TKind*>(ASource); S && S != &ADest)
    static_cast<TFields&>(ADest) = static_cast<const TFields&>(*S);
}

// The source as the kind when the base lets the merge happen; nil otherwise.
template <class TKind>
const TKind* PropMergeSource(TKind& ADest, const TXBaseProperty* ASource)
{
  // The qualified name matters: a plain ADest.MergeFrom would pick the kind's own method, which
  // calls back into this helper and would recurse without end.
  if (!ADest.TXBaseProperty::MergeFrom(ASource))
    return nullptr;
  // The base test does not look at the kind, so a source of another kind gets this far. The cast
  // turns it into nil, and the caller then returns false with nothing changed.
  return dynamic_cast<const TKind*>(ASource);
}

// The whole merge for a kind whose values all sit in one fields record. It returns false for a
// static target, a nil source, the target itself or a source of another kind, and true once the
// record is copied, even when the values were equal before.
template <class TKind, class TFields>
bool PropMergeFields(TKind& ADest, const TXBaseProperty* ASource)
{
  const TKind* S = PropMergeSource(ADest, ASource);
  if (!S)
    return false;
  // Only the record part is assigned, so the target keeps its own Enabled and Static. Assigning
  // the whole objects would carry over the base part as well.
  static_cast<TFields&>(ADest) = static_cast<const TFields&>(*S);
  return true;
}

// Gives the string reads of the kinds one short form. AWhat is a label of the form "Kind: Field"
// that is handed on with the read; it is not looked up in the stream.
String PropRead(TStream* AStream, const char* AWhat) { return XReadString(AStream, AWhat); }

} // namespace

// ---- base

bool TXBaseProperty::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // The overrides rely on this result: false means there is no struct, so they can stop before
  // using the pointer themselves.
  if (!AStruct)
    return false;
  PropKept(AStruct, "Enabled", Enabled);
  PropKept(AStruct, "Static", Static);
  return true;
}

// Writes the part of a section that the kinds have in common. The overrides call it first and add
// their own keys to the same struct, so the keys of a kind must not repeat these three names.
bool TXBaseProperty::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return false;
  PropWrite(AStruct, "Enabled", Enabled);
  PropWrite(AStruct, "Static", Static);
  // The set finds the slot for a section by this key, and a section without it is skipped on
  // loading. LoadFromParserStruct does not read it back, because the object already has its kind
  // by then.
  PropWrite(AStruct, "ClassName", GetPropertyClassName());
  return true;
}

// Copies the flags without looking at the target's Static, so unlike a merge an Assign also
// changes a static property. Assigning a property to itself is harmless here, and the overrides
// that copy more test for it themselves.
void TXBaseProperty::Assign(const TXBaseProperty* ASource)
{
  if (!ASource)
    return;
  Enabled = ASource->Enabled;
  Static = ASource->Static;
}

// Only a test, nothing is copied. It answers whether this property may take values from the
// source: not when it is Static, not from nil and not from itself. The source's own Static and
// Enabled play no part. The overrides do the copying after a true result.
bool TXBaseProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return !Static && ASource && ASource != this;
}

// Puts the two flags at the front of a property's data. No class name and no field names are
// written, so a reader must already hold an object of the right kind before it calls
// ReadFromStream.
void TXBaseProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteBoolean(Enabled);
  AStream->WriteBoolean(Static);
}

// Takes Enabled first and Static second, as they were written. Swapping the two lines would still
// read without complaint but exchange the flags: a property stored as enabled and not static would
// come back disabled and static.
void TXBaseProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Enabled = AStream->ReadBoolean();
  Static = AStream->ReadBoolean();
}

// ---- main

bool TXMainProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  // The base method fails only for a nil struct, so S can be used without another check from here
  // on.
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "CustomName", CustomName);
  PropKept(S, "RaceName", RaceName);
  PropKept(S, "BaseName", BaseName);
  PropKept(S, "PlayerName", PlayerName);
  PropKept(S, "PlayerID", PlayerID);
  PropKept(S, "Priority", Priority);
  PropKept(S, "PlayableObject", PlayableObject);
  PropKept(S, "StaticObject", StaticObject);
  PropKept(S, "TargetObject", TargetObject);
  return true;
}

// The key strings here and in LoadFromParserStruct are the file format and have to stay equal in
// both. The order of the lines is free, since loading goes by key.
bool TXMainProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "CustomName", CustomName);
  PropWrite(S, "RaceName", RaceName);
  PropWrite(S, "BaseName", BaseName);
  PropWrite(S, "PlayerName", PlayerName);
  PropWrite(S, "PlayerID", PlayerID);
  PropWrite(S, "Priority", Priority);
  PropWrite(S, "PlayableObject", PlayableObject);
  PropWrite(S, "StaticObject", StaticObject);
  PropWrite(S, "TargetObject", TargetObject);
  return true;
}

void TXMainProperty::Assign(const TXBaseProperty* ASource)
{
  // The flags are copied before the kind is known. A source of another kind therefore still hands
  // over Enabled and Static, while the names and numbers below stay as they are.
  TXBaseProperty::Assign(ASource);
  const auto* S = dynamic_cast<const TXMainProperty*>(ASource);
  if (!S || S == this)
    return;
  CustomName = S->CustomName;
  RaceName = S->RaceName;
  BaseName = S->BaseName;
  PlayerName = S->PlayerName;
  PlayerID = S->PlayerID;
  Priority = S->Priority;
  PlayableObject = S->PlayableObject;
  StaticObject = S->StaticObject;
  TargetObject = S->TargetObject;
}

// Copies only a part of the fields, which is why it does not go through a fields record. RaceName,
// PlayerName, PlayerID and StaticObject stay the target's own; for example, a target with PlayerID
// 3 still has 3 after merging from a source with PlayerID 0. A new field has to be placed in
// Assign, and here only if a merge should overwrite it.
bool TXMainProperty::MergeFrom(const TXBaseProperty* ASource)
{
  const TXMainProperty* S = PropMergeSource(*this, ASource);
  if (!S)
    return false;
  BaseName = S->BaseName;
  Priority = S->Priority;
  PlayableObject = S->PlayableObject;
  TargetObject = S->TargetObject;
  CustomName = S->CustomName;
  return true;
}

void TXMainProperty::WriteToStream(TStream* AStream) const
{
  // The base method has its own nil check but returns nothing, so it cannot stop this one. The
  // check is repeated because the stream is used directly below.
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, CustomName);
  WriteStreamString(AStream, RaceName);
  WriteStreamString(AStream, BaseName);
  // PlayerID goes before PlayerName here, the other way round than in the text form.
  // ReadFromStream must follow this order, or it would take the bytes of the number for the start
  // of a string.
  AStream->WriteInteger(PlayerID);
  WriteStreamString(AStream, PlayerName);
  AStream->WriteInteger(Priority);
  AStream->WriteBoolean(PlayableObject);
  AStream->WriteBoolean(StaticObject);
  AStream->WriteBoolean(TargetObject);
}

void TXMainProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The base part has to be read first, because its two flags stand in front of CustomName.
  // Leaving the call out would shift all the reads that follow.
  TXBaseProperty::ReadFromStream(AStream);
  CustomName = PropRead(AStream, "MainProperty: CustomName");
  RaceName = PropRead(AStream, "MainProperty: RaceName");
  BaseName = PropRead(AStream, "MainProperty: BaseName");
  PlayerID = AStream->ReadInteger();
  PlayerName = PropRead(AStream, "MainProperty: PlayerName");
  Priority = AStream->ReadInteger();
  PlayableObject = AStream->ReadBoolean();
  StaticObject = AStream->ReadBoolean();
  TargetObject = AStream->ReadBoolean();
}

// ---- debug and design

bool TXDebugProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "DebugShowAxes", DebugShowAxes);
  PropKept(S, "DebugShowBoundingBox", DebugShowBoundingBox);
  return true;
}

bool TXDebugProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "DebugShowAxes", DebugShowAxes);
  PropWrite(S, "DebugShowBoundingBox", DebugShowBoundingBox);
  return true;
}

// Two steps that do not depend on each other: the base copies the flags from any source that is
// not nil, and the helper copies the record only from another TXDebugProperty.
void TXDebugProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXDebugProperty, TXDebugPropertyFields>(*this, ASource);
}

// With Static set on the target this returns false and both switches keep their values. Otherwise
// they are taken over together from a source of the same kind; there is no merge of single
// switches.
bool TXDebugProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXDebugProperty, TXDebugPropertyFields>(*this, ASource);
}

void TXDebugProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The data of this kind is four Booleans in a row: Enabled, Static, then the two switches. Since
  // they all look alike in the stream, a changed order would not be noticed when reading but would
  // mix up the meanings.
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteBoolean(DebugShowAxes);
  AStream->WriteBoolean(DebugShowBoundingBox);
}

void TXDebugProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  DebugShowAxes = AStream->ReadBoolean();
  DebugShowBoundingBox = AStream->ReadBoolean();
}

bool TXDesignProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "VisibleAtDesignTime", VisibleAtDesignTime);
  PropKept(S, "DesignPriority", DesignPriority);
  return true;
}

// Returns false only when there is no struct to write to. Values equal to a default are written
// like others, as no value is compared before it is stored.
bool TXDesignProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "VisibleAtDesignTime", VisibleAtDesignTime);
  PropWrite(S, "DesignPriority", DesignPriority);
  return true;
}

void TXDesignProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXDesignProperty, TXDesignPropertyFields>(*this, ASource);
}

// Both fields belong to the record, so a merge also replaces DesignPriority, whatever the target
// had set.
bool TXDesignProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXDesignProperty, TXDesignPropertyFields>(*this, ASource);
}

void TXDesignProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteBoolean(VisibleAtDesignTime);
  // The integer comes after three Booleans, two from the base and one from this kind. A Boolean
  // added to the kind has to be inserted at the same place in the reader, or the integer is read
  // from the wrong position.
  AStream->WriteInteger(DesignPriority);
}

void TXDesignProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  VisibleAtDesignTime = AStream->ReadBoolean();
  DesignPriority = AStream->ReadInteger();
}

// ---- strings

bool TXStringProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "CategorieName", CategorieName);
  // The fallback handed over is the constant 0 and not the present StringTag, so a section without
  // this key does not preserve the tag the property had before.
  StringTag = S->GetIntValue("StringTag", 0);
  Description = S->GetTextValue("Description", false);
  PropList(S, "Classification", FClassification);
  return true;
}

bool TXStringProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "CategorieName", CategorieName);
  PropWrite(S, "StringTag", StringTag);
  S->SetTextValue("Description", Description, false);
  // The classification is a list of strings and goes through the list helper. PropList in
  // LoadFromParserStruct is its counterpart and must use the same key.
  PropWriteList(S, "Classification", FClassification);
  return true;
}

void TXStringProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  const auto* S = dynamic_cast<const TXStringProperty*>(ASource);
  if (!S || S == this)
    return;
  CategorieName = S->CategorieName;
  StringTag = S->StringTag;
  Description = S->Description;
  // Copies the strings into this property's own list. The list object itself is never exchanged,
  // so the source can be changed or freed afterwards without effect here.
  FClassification.Assign(&S->FClassification);
}

// Takes everything but StringTag, which stays with the target. Assign and the two stored forms do
// carry the tag, so this is the one place where it is left out.
bool TXStringProperty::MergeFrom(const TXBaseProperty* ASource)
{
  const TXStringProperty* S = PropMergeSource(*this, ASource);
  if (!S)
    return false;
  CategorieName = S->CategorieName;
  Description = S->Description;
  FClassification.Assign(&S->FClassification);
  return true;
}

void TXStringProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, CategorieName);
  // Description stands before StringTag in the stream, while the text form saves them the other
  // way round. ReadFromStream repeats the stream order.
  WriteStreamString(AStream, Description);
  AStream->WriteInteger(StringTag);
  XWriteStrings(AStream, FClassification);
}

void TXStringProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  CategorieName = PropRead(AStream, "StringProperty: CategorieName");
  Description = PropRead(AStream, "StringProperty: Description");
  StringTag = AStream->ReadInteger();
  // The list comes last, after the fixed fields. It is filled into the existing FClassification
  // instead of a new list object.
  XReadStrings(AStream, FClassification, "StringProperty: Classification");
}

// ---- movement and turning

bool TXMoveProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "MoveStep", MoveStep);
  PropKept(S, "MoveStepInterval", MoveStepInterval);
  PropKept(S, "EpsilonDistance", EpsilonDistance);
  PropKept(S, "VirtualDirection", VirtualDirection);
  return true;
}

bool TXMoveProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "MoveStep", MoveStep);
  PropWrite(S, "MoveStepInterval", MoveStepInterval);
  PropWrite(S, "EpsilonDistance", EpsilonDistance);
  PropWrite(S, "VirtualDirection", VirtualDirection);
  return true;
}

// The record holds plain values only, so the helper can copy it as a whole. A field added to the
// record is then copied by Assign and MergeFrom without further work, but the text and stream
// methods still need a line each.
void TXMoveProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXMoveProperty, TXMovePropertyFields>(*this, ASource);
}

bool TXMoveProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXMoveProperty, TXMovePropertyFields>(*this, ASource);
}

void TXMoveProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteSingle(MoveStep);
  AStream->WriteInteger(MoveStepInterval);
  AStream->WriteSingle(EpsilonDistance);
  // The vector is passed as a pointer to its first component and a count, which relies on Y and Z
  // following X directly in memory. The count of 3 must be the same in ReadFromStream.
  PropWriteVector(AStream, &VirtualDirection.X, 3);
}

void TXMoveProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  MoveStep = AStream->ReadSingle();
  MoveStepInterval = AStream->ReadInteger();
  EpsilonDistance = AStream->ReadSingle();
  PropReadVector(AStream, &VirtualDirection.X, 3);
}

bool TXRotateProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "TurnStep", TurnStep);
  PropKept(S, "TurnStepInterval", TurnStepInterval);
  PropKept(S, "EpsilonAngle", EpsilonAngle);
  PropKept(S, "VirtualUp", VirtualUp);
  return true;
}

// The stored values are the steps and limits as they stand in the fields; nothing is converted
// between units here or on loading.
bool TXRotateProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "TurnStep", TurnStep);
  PropWrite(S, "TurnStepInterval", TurnStepInterval);
  PropWrite(S, "EpsilonAngle", EpsilonAngle);
  PropWrite(S, "VirtualUp", VirtualUp);
  return true;
}

void TXRotateProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXRotateProperty, TXRotatePropertyFields>(*this, ASource);
}

bool TXRotateProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXRotateProperty, TXRotatePropertyFields>(*this, ASource);
}

// The layout is the same as that of TXMoveProperty: a single, an integer, a single and a
// three-component vector after the two flags. Data of one kind would thus read as the other
// without complaint, so the caller has to keep track of which kind was written.
void TXRotateProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteSingle(TurnStep);
  AStream->WriteInteger(TurnStepInterval);
  AStream->WriteSingle(EpsilonAngle);
  PropWriteVector(AStream, &VirtualUp.X, 3);
}

void TXRotateProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  TurnStep = AStream->ReadSingle();
  TurnStepInterval = AStream->ReadInteger();
  EpsilonAngle = AStream->ReadSingle();
  PropReadVector(AStream, &VirtualUp.X, 3);
}

// ---- sound

bool TXSoundProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "SoundLibraryName", SoundLibraryName);
  PropKept(S, "SoundSourceName", SoundSourceName);
  PropKept(S, "SoundRadius", SoundRadius);
  PropKept(S, "SoundVolume", SoundVolume);
  return true;
}

// Library and source are saved by name. These methods only carry the names and do not look up the
// sound behind them.
bool TXSoundProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "SoundLibraryName", SoundLibraryName);
  PropWrite(S, "SoundSourceName", SoundSourceName);
  PropWrite(S, "SoundRadius", SoundRadius);
  PropWrite(S, "SoundVolume", SoundVolume);
  return true;
}

void TXSoundProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXSoundProperty, TXSoundPropertyFields>(*this, ASource);
}

bool TXSoundProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXSoundProperty, TXSoundPropertyFields>(*this, ASource);
}

void TXSoundProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, SoundLibraryName);
  WriteStreamString(AStream, SoundSourceName);
  AStream->WriteSingle(SoundRadius);
  AStream->WriteSingle(SoundVolume);
}

void TXSoundProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  // The labels passed with the reads follow the field names by hand. They do not affect which
  // string is read: the library name comes first only because it was written first.
  SoundLibraryName = PropRead(AStream, "SoundProperty: SoundLibraryName");
  SoundSourceName = PropRead(AStream, "SoundProperty: SoundSourceName");
  SoundRadius = AStream->ReadSingle();
  SoundVolume = AStream->ReadSingle();
}

// ---- particle effect

TXPFXProperty::TXPFXProperty(TXProperties* AProperties)
  : TXBaseProperty(AProperties), FBehaviourStruct(std::make_unique<TQVRParserStruct>()),
    FEffectStruct(std::make_unique<TQVRParserStruct>())
{
}

// Defaulted at this place, where TQVRParserStruct is a complete type, as destroying the two
// unique_ptr members requires. Both structs are made in the constructor and not replaced in the
// methods below, which is why these use them without a nil check.
TXPFXProperty::~TXPFXProperty() = default;

// Replaces all fields and the contents of both parameter trees. S must not be this property:
// clearing the target tree would then empty the source before it is copied. Assign tests for that
// itself, and MergeFrom is covered by the base test.
void TXPFXProperty::CopyFrom(const TXPFXProperty& S)
{
  LibSourceID = S.LibSourceID;
  LibSourceName = S.LibSourceName;
  LibManagerName = S.LibManagerName;
  BehaviourClass = S.BehaviourClass;
  EffectClass = S.EffectClass;
  // The old children go first, so none of them remains among the copied ones. The struct object
  // stays the same, only its contents change, so each property keeps its own tree.
  FBehaviourStruct->Clear();
  PropCopyChildren(S.FBehaviourStruct.get(), FBehaviourStruct.get());
  FEffectStruct->Clear();
  PropCopyChildren(S.FEffectStruct.get(), FEffectStruct.get());
}

bool TXPFXProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "LibSourceID", LibSourceID);
  PropKept(S, "LibSourceName", LibSourceName);
  PropKept(S, "LibManagerName", LibManagerName);
  PropKept(S, "BehaviourClass", BehaviourClass);
  // Cleared before the key is looked up, so a section without a "BehaviourStruct" does not keep
  // the old tree. "EffectStruct" below is treated in the same way.
  FBehaviourStruct->Clear();
  PropCopyChildren(S->FindKey("BehaviourStruct"), FBehaviourStruct.get());
  PropKept(S, "EffectClass", EffectClass);
  FEffectStruct->Clear();
  PropCopyChildren(S->FindKey("EffectStruct"), FEffectStruct.get());
  return true;
}

bool TXPFXProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "LibSourceID", LibSourceID);
  PropWrite(S, "LibSourceName", LibSourceName);
  PropWrite(S, "LibManagerName", LibManagerName);
  PropWrite(S, "BehaviourClass", BehaviourClass);
  // The children are copied under a key of their own. That keeps the names inside the tree, which
  // this class does not know, apart from its own keys such as "LibSourceID".
  PropCopyChildren(FBehaviourStruct.get(), S->ForceKey("BehaviourStruct"));
  PropWrite(S, "EffectClass", EffectClass);
  PropCopyChildren(FEffectStruct.get(), S->ForceKey("EffectStruct"));
  return true;
}

// The self test protects CopyFrom, which would otherwise clear the trees it is about to read.
void TXPFXProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXPFXProperty*>(ASource); S && S != this)
    CopyFrom(*S);
}

// No self test is needed before CopyFrom, since PropMergeSource returns nil when source and target
// are the same object.
bool TXPFXProperty::MergeFrom(const TXBaseProperty* ASource)
{
  const TXPFXProperty* S = PropMergeSource(*this, ASource);
  if (!S)
    return false;
  CopyFrom(*S);
  return true;
}

void TXPFXProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteInteger(LibSourceID);
  WriteStreamString(AStream, LibSourceName);
  WriteStreamString(AStream, LibManagerName);
  WriteStreamString(AStream, BehaviourClass);
  // Each tree follows the name of its class: BehaviourClass and its struct, then EffectClass and
  // its struct. The reader fills the two structs in the same turn, and swapping them would put the
  // effect's values under the behaviour.
  PropWriteNode(AStream, *FBehaviourStruct);
  WriteStreamString(AStream, EffectClass);
  PropWriteNode(AStream, *FEffectStruct);
}

void TXPFXProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  LibSourceID = AStream->ReadInteger();
  LibSourceName = PropRead(AStream, "PFXProperty: LibSourceName");
  LibManagerName = PropRead(AStream, "PFXProperty: LibManagerName");
  BehaviourClass = PropRead(AStream, "PFXProperty: BehaviourClass");
  PropReadNode(AStream, *FBehaviourStruct, "PFXProperty: BehaviourStruct");
  EffectClass = PropRead(AStream, "PFXProperty: EffectClass");
  PropReadNode(AStream, *FEffectStruct, "PFXProperty: EffectStruct");
}

// ---- frame animation

bool TXFrameAnimationProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "DefaultFrameAnimationName", DefaultFrameAnimationName);
  PropNameKept(S, "DefaultFrameAnimationMode", ActorAnimationModeNames, DefaultFrameAnimationMode);
  PropNameKept(S, "FrameAnimationSynchronizeOption", FrameAnimationSynchronizeOptionNames, FrameAnimationSynchronizeOption);
  PropKept(S, "FrameAnimationSwitchChildren", FrameAnimationSwitchChildren);
  PropKept(S, "DefaultFrameAnimationCycles", DefaultFrameAnimationCycles);
  PropKept(S, "FrameAnimationCyclesLibName", FrameAnimationCyclesLibName);
  // The two random offset options pass acsaDefault as their fallback, while the two options above
  // are read with PropNameKept and hand over no fallback value.
  RandomOffsetFrameAnimationCycles =
    PropNameDefault(S, "RandomOffsetFrameAnimationCycles", AnimationControllerSwitchAnimationNames, acsaDefault);
  RandomOffsetFrameAnimation =
    PropNameDefault(S, "RandomOffsetFrameAnimation", AnimationControllerSwitchAnimationNames, acsaDefault);
  return true;
}

bool TXFrameAnimationProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "DefaultFrameAnimationName", DefaultFrameAnimationName);
  // The text form stores an option by its name from the table, so a saved file does not depend on
  // the numbers of the enumeration. Load and save must use the same table.
  PropWriteName(S, "DefaultFrameAnimationMode", ActorAnimationModeNames, DefaultFrameAnimationMode);
  PropWriteName(S, "FrameAnimationSynchronizeOption", FrameAnimationSynchronizeOptionNames, FrameAnimationSynchronizeOption);
  PropWrite(S, "FrameAnimationSwitchChildren", FrameAnimationSwitchChildren);
  PropWrite(S, "DefaultFrameAnimationCycles", DefaultFrameAnimationCycles);
  PropWrite(S, "FrameAnimationCyclesLibName", FrameAnimationCyclesLibName);
  PropWriteName(S, "RandomOffsetFrameAnimationCycles", AnimationControllerSwitchAnimationNames,
                RandomOffsetFrameAnimationCycles);
  PropWriteName(S, "RandomOffsetFrameAnimation", AnimationControllerSwitchAnimationNames, RandomOffsetFrameAnimation);
  return true;
}

void TXFrameAnimationProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXFrameAnimationProperty, TXFrameAnimationPropertyFields>(*this, ASource);
}

bool TXFrameAnimationProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXFrameAnimationProperty, TXFrameAnimationPropertyFields>(*this, ASource);
}

void TXFrameAnimationProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, DefaultFrameAnimationName);
  // The stream stores the options as the number of the enumerator in one byte, not as a name.
  // Inserting or reordering enumerators therefore changes the meaning of streams already written,
  // although text files would still read the same.
  AStream->WriteByte(DefaultFrameAnimationMode);
  AStream->WriteByte(FrameAnimationSynchronizeOption);
  AStream->WriteBoolean(FrameAnimationSwitchChildren);
  WriteStreamString(AStream, DefaultFrameAnimationCycles);
  WriteStreamString(AStream, FrameAnimationCyclesLibName);
  AStream->WriteByte(RandomOffsetFrameAnimationCycles);
  AStream->WriteByte(RandomOffsetFrameAnimation);
}

void TXFrameAnimationProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  DefaultFrameAnimationName = PropRead(AStream, "FrameAnimationProperty: DefaultFrameAnimationName");
  // The byte goes straight back to the enumeration by a cast. The two options stand next to each
  // other and both take one byte, so an exchange of these lines would pass unnoticed and set the
  // wrong fields.
  DefaultFrameAnimationMode = TActorAnimationMode(AStream->ReadByte());
  FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption(AStream->ReadByte());
  FrameAnimationSwitchChildren = AStream->ReadBoolean();
  DefaultFrameAnimationCycles = PropRead(AStream, "FrameAnimationProperty: DefaultFrameAnimationCycles");
  FrameAnimationCyclesLibName = PropRead(AStream, "FrameAnimationProperty: FrameAnimationCyclesLibName");
  RandomOffsetFrameAnimationCycles = TXAnimationControllerSwitchAnimation(AStream->ReadByte());
  RandomOffsetFrameAnimation = TXAnimationControllerSwitchAnimation(AStream->ReadByte());
}

// ---- scale, orientation, dispersion

bool TXScaleProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "DefaultScale", DefaultScale);
  PropKept(S, "RandomScale", RandomScale);
  PropKept(S, "MinScaleFactor", MinScaleFactor);
  PropKept(S, "MaxScaleFactor", MaxScaleFactor);
  PropKept(S, "DefaultScaleFactor", DefaultScaleFactor);
  return true;
}

bool TXScaleProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "DefaultScale", DefaultScale);
  PropWrite(S, "RandomScale", RandomScale);
  PropWrite(S, "MinScaleFactor", MinScaleFactor);
  PropWrite(S, "MaxScaleFactor", MaxScaleFactor);
  PropWrite(S, "DefaultScaleFactor", DefaultScaleFactor);
  return true;
}

// DefaultScale, the factors and RandomScale are copied as settings. No random scale is drawn here,
// so two properties with RandomScale set still hold equal values after an Assign.
void TXScaleProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXScaleProperty, TXScalePropertyFields>(*this, ASource);
}

bool TXScaleProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXScaleProperty, TXScalePropertyFields>(*this, ASource);
}

void TXScaleProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  // The vector takes three values, so after the two base flags RandomScale is the fourth value of
  // this kind's data. The reader has to use the same count to meet the Boolean there.
  PropWriteVector(AStream, &DefaultScale.X, 3);
  AStream->WriteBoolean(RandomScale);
  AStream->WriteSingle(MinScaleFactor);
  AStream->WriteSingle(MaxScaleFactor);
  AStream->WriteSingle(DefaultScaleFactor);
}

void TXScaleProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  PropReadVector(AStream, &DefaultScale.X, 3);
  RandomScale = AStream->ReadBoolean();
  MinScaleFactor = AStream->ReadSingle();
  MaxScaleFactor = AStream->ReadSingle();
  DefaultScaleFactor = AStream->ReadSingle();
}

bool TXDirectionUpProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // The text form handles three components of the direction and the up vector, whereas the stream
  // form below handles four. The fourth component is not asked for here, so it does not come from
  // the file.
  PropKeptVector(S, "DefaultDirection", &DefaultDirection.X, 3);
  PropKeptVector(S, "DefaultUp", &DefaultUp.X, 3);
  PropKept(S, "RandomPitchAngle", RandomPitchAngle);
  PropKept(S, "DefaultPitchAngle", DefaultPitchAngle);
  PropKept(S, "DeltaPitchAngle", DeltaPitchAngle);
  PropKept(S, "RandomRollAngle", RandomRollAngle);
  PropKept(S, "DefaultRollAngle", DefaultRollAngle);
  PropKept(S, "DeltaRollAngle", DeltaRollAngle);
  PropKept(S, "RandomTurnAngle", RandomTurnAngle);
  PropKept(S, "DefaultTurnAngle", DefaultTurnAngle);
  PropKept(S, "DeltaTurnAngle", DeltaTurnAngle);
  return true;
}

bool TXDirectionUpProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  // Writes X, Y and Z only, which matches the count of 3 used on loading. Changing one of the two
  // counts means changing the other.
  S->SetVectorValue("DefaultDirection", DefaultDirection, 3);
  S->SetVectorValue("DefaultUp", DefaultUp, 3);
  PropWrite(S, "RandomPitchAngle", RandomPitchAngle);
  PropWrite(S, "DefaultPitchAngle", DefaultPitchAngle);
  PropWrite(S, "DeltaPitchAngle", DeltaPitchAngle);
  PropWrite(S, "RandomRollAngle", RandomRollAngle);
  PropWrite(S, "DefaultRollAngle", DefaultRollAngle);
  PropWrite(S, "DeltaRollAngle", DeltaRollAngle);
  PropWrite(S, "RandomTurnAngle", RandomTurnAngle);
  PropWrite(S, "DefaultTurnAngle", DefaultTurnAngle);
  PropWrite(S, "DeltaTurnAngle", DeltaTurnAngle);
  return true;
}

void TXDirectionUpProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXDirectionUpProperty, TXDirectionUpPropertyFields>(*this, ASource);
}

bool TXDirectionUpProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXDirectionUpProperty, TXDirectionUpPropertyFields>(*this, ASource);
}

void TXDirectionUpProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  // Here all four components are written, unlike in the text form. The two vectors put eight
  // values in front of RandomPitchAngle; a reader taking three from each would have used six and
  // would read the flag two values too early.
  PropWriteVector(AStream, &DefaultDirection.X, 4);
  PropWriteVector(AStream, &DefaultUp.X, 4);
  AStream->WriteBoolean(RandomPitchAngle);
  AStream->WriteSingle(DefaultPitchAngle);
  AStream->WriteSingle(DeltaPitchAngle);
  AStream->WriteBoolean(RandomRollAngle);
  AStream->WriteSingle(DefaultRollAngle);
  AStream->WriteSingle(DeltaRollAngle);
  AStream->WriteBoolean(RandomTurnAngle);
  AStream->WriteSingle(DefaultTurnAngle);
  AStream->WriteSingle(DeltaTurnAngle);
}

void TXDirectionUpProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  PropReadVector(AStream, &DefaultDirection.X, 4);
  PropReadVector(AStream, &DefaultUp.X, 4);
  // Pitch, roll and turn follow as three groups of the same shape: the random switch, the default
  // angle and the delta. The reads must keep to whole groups in that order, because the groups
  // cannot be told apart in the stream.
  RandomPitchAngle = AStream->ReadBoolean();
  DefaultPitchAngle = AStream->ReadSingle();
  DeltaPitchAngle = AStream->ReadSingle();
  RandomRollAngle = AStream->ReadBoolean();
  DefaultRollAngle = AStream->ReadSingle();
  DeltaRollAngle = AStream->ReadSingle();
  RandomTurnAngle = AStream->ReadBoolean();
  DefaultTurnAngle = AStream->ReadSingle();
  DeltaTurnAngle = AStream->ReadSingle();
}

bool TXDispersitionProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // The spelling "Dispersition" is part of the key names in the file. It has to stay the same here
  // and in SaveToParserStruct for saved values to be found again.
  PropKept(S, "RandomDispersition", RandomDispersition);
  PropKept(S, "DefaultDispersition", DefaultDispersition);
  PropKept(S, "MaxDispersition", MaxDispersition);
  return true;
}

bool TXDispersitionProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "RandomDispersition", RandomDispersition);
  PropWrite(S, "DefaultDispersition", DefaultDispersition);
  PropWrite(S, "MaxDispersition", MaxDispersition);
  return true;
}

void TXDispersitionProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXDispersitionProperty, TXDispersitionPropertyFields>(*this, ASource);
}

bool TXDispersitionProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXDispersitionProperty, TXDispersitionPropertyFields>(*this, ASource);
}

void TXDispersitionProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  // The switch and both values are written whatever RandomDispersition says, so the data has the
  // same layout in either case and the reader needs no branch.
  AStream->WriteBoolean(RandomDispersition);
  AStream->WriteSingle(DefaultDispersition);
  AStream->WriteSingle(MaxDispersition);
}

void TXDispersitionProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  RandomDispersition = AStream->ReadBoolean();
  DefaultDispersition = AStream->ReadSingle();
  MaxDispersition = AStream->ReadSingle();
}

// ---- ground offset

bool TXOffsetProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "Offset", Offset);
  PropKept(S, "AutoOffset", AutoOffset);
  // Falls back to ocoTerrain instead of the option the property had before, so loading can change
  // this field even when the section does not name it.
  OffsetCollideOption = PropNameDefault(S, "OffsetCollideOption", OffsetCollideOptionNames, ocoTerrain);
  PropKept(S, "AutoPlateauTerrain", AutoPlateauTerrain);
  PropKept(S, "AutoPlateauTerrainRadius", AutoPlateauTerrainRadius);
  PropKept(S, "AutoNormalizeTerrain", AutoNormalizeTerrain);
  PropKept(S, "AutoDirectToCenter", AutoDirectToCenter);
  // A section without "AutoExt" gets it from the three switches, so they must be read before this
  // point. With only AutoNormalizeTerrain set the result is true; with all three off it is false,
  // whatever AutoPlateauTerrainRadius holds. When the key is there its own value counts, even if
  // it disagrees with the switches.
  if (S->FindKey("AutoExt"))
    PropKept(S, "AutoExt", AutoExt);
  else
    AutoExt = AutoPlateauTerrain || AutoNormalizeTerrain || AutoDirectToCenter;
  return true;
}

bool TXOffsetProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "Offset", Offset);
  PropWrite(S, "AutoOffset", AutoOffset);
  PropWriteName(S, "OffsetCollideOption", OffsetCollideOptionNames, OffsetCollideOption);
  // Saved as a value of its own, so a file written here no longer needs the derivation on loading
  // and keeps an AutoExt that differs from the three switches.
  PropWrite(S, "AutoExt", AutoExt);
  PropWrite(S, "AutoPlateauTerrain", AutoPlateauTerrain);
  PropWrite(S, "AutoPlateauTerrainRadius", AutoPlateauTerrainRadius);
  PropWrite(S, "AutoNormalizeTerrain", AutoNormalizeTerrain);
  PropWrite(S, "AutoDirectToCenter", AutoDirectToCenter);
  return true;
}

void TXOffsetProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  PropAssignFields<TXOffsetProperty, TXOffsetPropertyFields>(*this, ASource);
}

bool TXOffsetProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return PropMergeFields<TXOffsetProperty, TXOffsetPropertyFields>(*this, ASource);
}

void TXOffsetProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  PropWriteVector(AStream, &Offset.X, 3);
  AStream->WriteBoolean(AutoOffset);
  AStream->WriteByte(OffsetCollideOption);
  AStream->WriteBoolean(AutoPlateauTerrain);
  AStream->WriteSingle(AutoPlateauTerrainRadius);
  AStream->WriteBoolean(AutoNormalizeTerrain);
  AStream->WriteBoolean(AutoDirectToCenter);
  // AutoExt is the last value in the stream, although the text form saves it before the plateau
  // settings. It is always written, so ReadFromStream takes it as it is and derives nothing from
  // the switches.
  AStream->WriteBoolean(AutoExt);
}

void TXOffsetProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  PropReadVector(AStream, &Offset.X, 3);
  AutoOffset = AStream->ReadBoolean();
  OffsetCollideOption = TXOffsetCollideOption(AStream->ReadByte());
  AutoPlateauTerrain = AStream->ReadBoolean();
  AutoPlateauTerrainRadius = AStream->ReadSingle();
  AutoNormalizeTerrain = AStream->ReadBoolean();
  AutoDirectToCenter = AStream->ReadBoolean();
  AutoExt = AStream->ReadBoolean();
}

// ---- selection figure

TXSelectionProperty::TXSelectionProperty(TXProperties* AProperties)
  : TXBaseProperty(AProperties), FSelectionColor(std::make_unique<TQVRColor>(nullptr)),
    FMaterial(std::make_unique<TQVRMaterial>(nullptr))
{
}

// The colour and the material are made in the constructor and released here by their unique_ptr
// members. They exist as long as the property does, which the methods below rely on.
TXSelectionProperty::~TXSelectionProperty() = default;

// Copies the colour's value into the property's own colour object. The caller keeps AColor and may
// free it afterwards; nil leaves the present colour as it is.
void TXSelectionProperty::SetSelectionColor(const TQVRColor* AColor)
{
  if (AColor)
    FSelectionColor->Assign(AColor);
}

// Shared by Assign and MergeFrom. Colour and material are copied by value into this property's
// objects, because handing over the pointers would let two properties own the same object.
void TXSelectionProperty::CopyFrom(const TXSelectionProperty& S)
{
  SelectionOption = S.SelectionOption;
  SelectionSize = S.SelectionSize;
  SelectionOffsetY = S.SelectionOffsetY;
  SelectionAutoScale = S.SelectionAutoScale;
  SelectionTerrainCollide = S.SelectionTerrainCollide;
  SelectionWidth = S.SelectionWidth;
  FSelectionColor->Assign(S.FSelectionColor.get());
  MaterialName = S.MaterialName;
  MaterialLibraryName = S.MaterialLibraryName;
  // The material itself is carried over only by this copy. The text and the stream form hold just
  // MaterialName and MaterialLibraryName, so loading or reading leaves FMaterial as it was.
  FMaterial->Assign(S.FMaterial.get());
}

bool TXSelectionProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropNameKept(S, "SelectionOption", SelectionOptionNames, SelectionOption);
  PropKept(S, "SelectionSize", SelectionSize);
  PropKept(S, "SelectionOffsetY", SelectionOffsetY);
  PropKept(S, "SelectionAutoScale", SelectionAutoScale);
  PropKept(S, "SelectionTerrainCollide", SelectionTerrainCollide);
  PropKept(S, "SelectionWidth", SelectionWidth);
  // A section without "SelectionColor" falls back to a colour with all four components 0, not to
  // the present one.
  FSelectionColor->SetColor(S->GetColorValue("SelectionColor", TVector4f{0, 0, 0, 0}));
  MaterialName = PropText(S, "MaterialName");
  MaterialLibraryName = PropText(S, "MaterialLibraryName");
  return true;
}

bool TXSelectionProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWriteName(S, "SelectionOption", SelectionOptionNames, SelectionOption);
  PropWrite(S, "SelectionSize", SelectionSize);
  PropWrite(S, "SelectionOffsetY", SelectionOffsetY);
  PropWrite(S, "SelectionAutoScale", SelectionAutoScale);
  PropWrite(S, "SelectionTerrainCollide", SelectionTerrainCollide);
  PropWrite(S, "SelectionWidth", SelectionWidth);
  // Colour goes through its own setter and not through PropWrite, matching GetColorValue on
  // loading.
  S->SetColorValue("SelectionColor", FSelectionColor->Color());
  PropWrite(S, "MaterialName", MaterialName);
  PropWrite(S, "MaterialLibraryName", MaterialLibraryName);
  return true;
}

// Replaces the colour and the material's contents but not the objects, so pointers to this
// property's colour or material stay valid.
void TXSelectionProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXSelectionProperty*>(ASource); S && S != this)
    CopyFrom(*S);
}

bool TXSelectionProperty::MergeFrom(const TXBaseProperty* ASource)
{
  const TXSelectionProperty* S = PropMergeSource(*this, ASource);
  if (!S)
    return false;
  CopyFrom(*S);
  return true;
}

void TXSelectionProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteByte(SelectionOption);
  AStream->WriteSingle(SelectionSize);
  AStream->WriteSingle(SelectionOffsetY);
  AStream->WriteBoolean(SelectionAutoScale);
  AStream->WriteBoolean(SelectionTerrainCollide);
  AStream->WriteSingle(SelectionWidth);
  const TVector4f& C = FSelectionColor->Color();
  // The components are written from W down to X. A colour with X 1, Y 0.5, Z 0 and W 1 gives the
  // values 1, 0, 0.5, 1; read from X upwards, Y and Z would come back exchanged.
  AStream->WriteSingle(C.W);
  AStream->WriteSingle(C.Z);
  AStream->WriteSingle(C.Y);
  AStream->WriteSingle(C.X);
  WriteStreamString(AStream, MaterialName);
  WriteStreamString(AStream, MaterialLibraryName);
}

void TXSelectionProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  SelectionOption = TXSelectionOption(AStream->ReadByte());
  SelectionSize = AStream->ReadSingle();
  SelectionOffsetY = AStream->ReadSingle();
  SelectionAutoScale = AStream->ReadBoolean();
  SelectionTerrainCollide = AStream->ReadBoolean();
  SelectionWidth = AStream->ReadSingle();
  // Collected in a local and set once all four components are there, in the same order from W to X
  // as written. The property's colour never holds a mix of old and new components.
  TVector4f C;
  C.W = AStream->ReadSingle();
  C.Z = AStream->ReadSingle();
  C.Y = AStream->ReadSingle();
  C.X = AStream->ReadSingle();
  FSelectionColor->SetColor(C);
  MaterialName = PropRead(AStream, "SelectionProperty: MaterialName");
  MaterialLibraryName = PropRead(AStream, "SelectionProperty: MaterialLibraryName");
}

// ---- decal

void TXDecalProperty::CopyFrom(const TXDecalProperty& S)
{
  RandomDecal = S.RandomDecal;
  DefaultDecalName = S.DefaultDecalName;
  AutoDestroyDecal = S.AutoDestroyDecal;
  FDecalLibraryNames.Assign(&S.FDecalLibraryNames);
}

bool TXDecalProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "RandomDecal", RandomDecal);
  PropKept(S, "DefaultDecalName", DefaultDecalName);
  PropKept(S, "AutoDestroyDecal", AutoDestroyDecal);
  // The names are loaded straight into the property's list, and SaveToParserStruct writes them
  // back under the same key.
  PropList(S, "DecalLibraryNames", FDecalLibraryNames);
  return true;
}

bool TXDecalProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "RandomDecal", RandomDecal);
  PropWrite(S, "DefaultDecalName", DefaultDecalName);
  PropWrite(S, "AutoDestroyDecal", AutoDestroyDecal);
  PropWriteList(S, "DecalLibraryNames", FDecalLibraryNames);
  return true;
}

void TXDecalProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXDecalProperty*>(ASource); S && S != this)
    CopyFrom(*S);
}

// Unlike the merges of the main and string kinds this one leaves no field out: a successful merge
// and an Assign differ only in the two base flags.
bool TXDecalProperty::MergeFrom(const TXBaseProperty* ASource)
{
  const TXDecalProperty* S = PropMergeSource(*this, ASource);
  if (!S)
    return false;
  CopyFrom(*S);
  return true;
}

void TXDecalProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteBoolean(RandomDecal);
  WriteStreamString(AStream, DefaultDecalName);
  AStream->WriteBoolean(AutoDestroyDecal);
  // The list has no fixed length and stands last, behind the two switches and the name. A new
  // field can go before or after it, as long as ReadFromStream gets it at the same place.
  XWriteStrings(AStream, FDecalLibraryNames);
}

void TXDecalProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  RandomDecal = AStream->ReadBoolean();
  DefaultDecalName = PropRead(AStream, "DecalProperty: DefaultDecalName");
  AutoDestroyDecal = AStream->ReadBoolean();
  // Ends the data of this kind. Nothing here checks that the whole stream is used up, so the next
  // property can follow directly in the same stream.
  XReadStrings(AStream, FDecalLibraryNames, "DecalProperty: DecalLibraryNames");
}
