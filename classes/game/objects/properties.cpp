/*
 * Keeps a set of property objects, one per slot, where a slot holds either the set's own object or
 * one shared with another set. Rebuild fills the slots from an owner set through InheritProperty,
 * and a property's Properties() pointer later decides which set deletes it. The typed setters go
 * through AssignSlot, which copies into owned objects and rebinds shared ones. Saving writes a
 * parser section per property, and loading matches sections to slots by class name. Shared slots
 * are plain pointers that are followed even while freeing, so a sharing set must be destroyed
 * before the set it shares with.
 */
#include "game/objects/properties.h"

#include "game/objects/actor_property.h"
#include "game/objects/collision_property.h"
#include "game/objects/property.h"
#include "game/objects/state_machine_property.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

struct TPropSlotKind
{
  const char* ClassName;
  TXPropertyFactory Factory;
};

// Indexed by TXPropertySlot, so the rows must keep the enum's order; the casts in the typed
// getters rely on it too. A slot added to the enum without a row would get a null name and a null
// factory.
const TPropSlotKind PropSlotKinds[psCount] = {
  {"MainProperty", &NewPropertyOf<TXMainProperty>},
  {"DebugProperty", &NewPropertyOf<TXDebugProperty>},
  {"DesignProperty", &NewPropertyOf<TXDesignProperty>},
  {"StringProperty", &NewPropertyOf<TXStringProperty>},
  {"CollisionMaskProperty", &NewPropertyOf<TXCollisionMaskProperty>},
  {"CollisionMeshProperty", &NewPropertyOf<TXCollisionMeshProperty>},
  {"ActorProperty", &NewPropertyOf<TXActorProperty>},
  {"MaterialProperty", &NewPropertyOf<TXMaterialProperty>},
  {"StateMachineProperty", &NewPropertyOf<TXStateMachineProperty>},
  {"MoveProperty", &NewPropertyOf<TXMoveProperty>},
  {"RotateProperty", &NewPropertyOf<TXRotateProperty>},
  {"SoundProperty", &NewPropertyOf<TXSoundProperty>},
  {"PFXProperty", &NewPropertyOf<TXPFXProperty>},
  {"FrameAnimationProperty", &NewPropertyOf<TXFrameAnimationProperty>},
  {"ScaleProperty", &NewPropertyOf<TXScaleProperty>},
  {"DirectionUpProperty", &NewPropertyOf<TXDirectionUpProperty>},
  {"DispersitionProperty", &NewPropertyOf<TXDispersitionProperty>},
  {"OffsetProperty", &NewPropertyOf<TXOffsetProperty>},
  {"AutoChildrenProperty", &NewPropertyOf<TXAutoChildrenProperty>},
  {"SelectionProperty", &NewPropertyOf<TXSelectionProperty>},
  {"DecalProperty", &NewPropertyOf<TXDecalProperty>},
  {"CmdsProperty", &NewPropertyOf<TXCmdsProperty>},
};

} // namespace

// Rebuild begins by freeing what the slots hold, so FSlots must already be null here.
TXProperties::TXProperties(TXProperties* AOwner)
{
  Rebuild(AOwner);
}

TXProperties::~TXProperties()
{
  FreeOwnedProperties();
}

String TXProperties::SlotClassName(TXPropertySlot ASlot)
{
  return ASlot < psCount ? PropSlotKinds[ASlot].ClassName : "";
}

// Ownership is not stored in the set: it is read from the property, which names the set it was
// made for.
bool TXProperties::Owns(const TXBaseProperty* AProperty) const
{
  return AProperty && AProperty->Properties() == this;
}

void TXProperties::FreeOwnedProperty(TXBaseProperty* AProperty)
{
  if (Owns(AProperty))
    delete AProperty;
}

void TXProperties::FreeOwnedProperties()
{
  // Shared slots are cleared as well, though their objects stay alive; P is a reference, so the
  // array itself is written.
  for (TXBaseProperty*& P : FSlots) {
    FreeOwnedProperty(P);
    P = nullptr;
  }
}

// A static or disabled source is shared as it is; an enabled, non-static one is copied into a new
// object of this set, and no source gives a fresh default. So a disabled sound property of the
// owner is the very same object here, while an enabled one can be changed separately.
TXBaseProperty* TXProperties::InheritProperty(TXPropertySlot ASlot, TXBaseProperty* ASource)
{
  if (ASource && (ASource->Static || !ASource->Enabled))
    return ASource;
  // Held by a unique_ptr so that an Assign that throws does not leak the new object.
  std::unique_ptr<TXBaseProperty> Own = PropSlotKinds[ASlot].Factory(this);
  if (ASource)
    Own->Assign(ASource);
  return Own.release();
}

void TXProperties::Rebuild(TXProperties* AOwner)
{
  // A set cannot be its own owner: the slots to inherit from would be the ones cleared just below.
  if (AOwner == this)
    AOwner = nullptr;
  FreeOwnedProperties();
  for (Byte S = 0; S < psCount; ++S)
    FSlots[S] = InheritProperty(TXPropertySlot(S), AOwner ? AOwner->FSlots[S] : nullptr);
  FOwner = AOwner;
}

// Takes over the source's owner, not its values: the slots are built anew from ASource->FOwner,
// and changes made in ASource's own objects are not carried over. A source without an owner gives
// defaults.
void TXProperties::AssignFrom(const TXProperties* ASource)
{
  if (ASource)
    Rebuild(ASource->FOwner);
}

void TXProperties::AssignSlot(TXPropertySlot ASlot, TXBaseProperty* AValue)
{
  TXBaseProperty* Current = ASlot < psCount ? FSlots[ASlot] : nullptr;
  // A null value, the current object itself or a property of another class is ignored silently.
  // Current is null for a slot out of range, so testing it first keeps the table index valid.
  if (!Current || !AValue || AValue == Current || AValue->GetPropertyClassName() != PropSlotKinds[ASlot].ClassName)
    return;
  // An owned object keeps its address and only takes the values. A shared one is left alone and
  // the slot is rebound: to AValue itself when that is static or disabled, which must then outlive
  // its use here, else to a new copy.
  if (Owns(Current))
    Current->Assign(AValue);
  else
    FSlots[ASlot] = InheritProperty(ASlot, AValue);
}

// The casts are unchecked and rest on AssignSlot and InheritProperty putting only the slot's class
// into each slot. Rebuild may free the object returned, so the pointer should not be kept across
// it.
TXMainProperty* TXProperties::MainProperty() const { return static_cast<TXMainProperty*>(FSlots[psMain]); }
TXDebugProperty* TXProperties::DebugProperty() const { return static_cast<TXDebugProperty*>(FSlots[psDebug]); }
TXDesignProperty* TXProperties::DesignProperty() const { return static_cast<TXDesignProperty*>(FSlots[psDesign]); }
TXStringProperty* TXProperties::StringProperty() const { return static_cast<TXStringProperty*>(FSlots[psString]); }
TXCollisionMaskProperty* TXProperties::CollisionMaskProperty() const
{
  return static_cast<TXCollisionMaskProperty*>(FSlots[psCollisionMask]);
}
TXCollisionMeshProperty* TXProperties::CollisionMeshProperty() const
{
  return static_cast<TXCollisionMeshProperty*>(FSlots[psCollisionMesh]);
}
TXActorProperty* TXProperties::ActorProperty() const { return static_cast<TXActorProperty*>(FSlots[psActor]); }
TXMaterialProperty* TXProperties::MaterialProperty() const { return static_cast<TXMaterialProperty*>(FSlots[psMaterial]); }
TXStateMachineProperty* TXProperties::StateMachineProperty() const
{
  return static_cast<TXStateMachineProperty*>(FSlots[psStateMachine]);
}
TXMoveProperty* TXProperties::MoveProperty() const { return static_cast<TXMoveProperty*>(FSlots[psMove]); }
TXRotateProperty* TXProperties::RotateProperty() const { return static_cast<TXRotateProperty*>(FSlots[psRotate]); }
TXSoundProperty* TXProperties::SoundProperty() const { return static_cast<TXSoundProperty*>(FSlots[psSound]); }
TXPFXProperty* TXProperties::PFXProperty() const { return static_cast<TXPFXProperty*>(FSlots[psPFX]); }
TXFrameAnimationProperty* TXProperties::FrameAnimationProperty() const
{
  return static_cast<TXFrameAnimationProperty*>(FSlots[psFrameAnimation]);
}
TXScaleProperty* TXProperties::ScaleProperty() const { return static_cast<TXScaleProperty*>(FSlots[psScale]); }
TXDirectionUpProperty* TXProperties::DirectionUpProperty() const
{
  return static_cast<TXDirectionUpProperty*>(FSlots[psDirectionUp]);
}
TXDispersitionProperty* TXProperties::DispersitionProperty() const
{
  return static_cast<TXDispersitionProperty*>(FSlots[psDispersition]);
}
TXOffsetProperty* TXProperties::OffsetProperty() const { return static_cast<TXOffsetProperty*>(FSlots[psOffset]); }
TXAutoChildrenProperty* TXProperties::AutoChildrenProperty() const
{
  return static_cast<TXAutoChildrenProperty*>(FSlots[psAutoChildren]);
}
TXSelectionProperty* TXProperties::SelectionProperty() const
{
  return static_cast<TXSelectionProperty*>(FSlots[psSelection]);
}
TXDecalProperty* TXProperties::DecalProperty() const { return static_cast<TXDecalProperty*>(FSlots[psDecal]); }
TXCmdsProperty* TXProperties::CmdsProperty() const { return static_cast<TXCmdsProperty*>(FSlots[psCmds]); }

// After a setter the getter need not return AValue: an enabled, non-static value is copied, so
// later changes to AValue do not reach this set.
void TXProperties::SetMainProperty(TXMainProperty* AValue) { AssignSlot(psMain, AValue); }
void TXProperties::SetDebugProperty(TXDebugProperty* AValue) { AssignSlot(psDebug, AValue); }
void TXProperties::SetDesignProperty(TXDesignProperty* AValue) { AssignSlot(psDesign, AValue); }
void TXProperties::SetStringProperty(TXStringProperty* AValue) { AssignSlot(psString, AValue); }
void TXProperties::SetCollisionMaskProperty(TXCollisionMaskProperty* AValue) { AssignSlot(psCollisionMask, AValue); }
void TXProperties::SetCollisionMeshProperty(TXCollisionMeshProperty* AValue) { AssignSlot(psCollisionMesh, AValue); }
void TXProperties::SetActorProperty(TXActorProperty* AValue) { AssignSlot(psActor, AValue); }
void TXProperties::SetMaterialProperty(TXMaterialProperty* AValue) { AssignSlot(psMaterial, AValue); }
void TXProperties::SetStateMachineProperty(TXStateMachineProperty* AValue) { AssignSlot(psStateMachine, AValue); }
void TXProperties::SetMoveProperty(TXMoveProperty* AValue) { AssignSlot(psMove, AValue); }
void TXProperties::SetRotateProperty(TXRotateProperty* AValue) { AssignSlot(psRotate, AValue); }
void TXProperties::SetSoundProperty(TXSoundProperty* AValue) { AssignSlot(psSound, AValue); }
void TXProperties::SetPFXProperty(TXPFXProperty* AValue) { AssignSlot(psPFX, AValue); }
void TXProperties::SetFrameAnimationProperty(TXFrameAnimationProperty* AValue) { AssignSlot(psFrameAnimation, AValue); }
void TXProperties::SetScaleProperty(TXScaleProperty* AValue) { AssignSlot(psScale, AValue); }
void TXProperties::SetDirectionUpProperty(TXDirectionUpProperty* AValue) { AssignSlot(psDirectionUp, AValue); }
void TXProperties::SetDispersitionProperty(TXDispersitionProperty* AValue) { AssignSlot(psDispersition, AValue); }
void TXProperties::SetOffsetProperty(TXOffsetProperty* AValue) { AssignSlot(psOffset, AValue); }
void TXProperties::SetAutoChildrenProperty(TXAutoChildrenProperty* AValue) { AssignSlot(psAutoChildren, AValue); }
void TXProperties::SetSelectionProperty(TXSelectionProperty* AValue) { AssignSlot(psSelection, AValue); }
void TXProperties::SetDecalProperty(TXDecalProperty* AValue) { AssignSlot(psDecal, AValue); }
void TXProperties::SetCmdsProperty(TXCmdsProperty* AValue) { AssignSlot(psCmds, AValue); }

// With an owner the set's own field is ignored, which is why the setter stores nothing then.
TXStateMachineLibrary* TXProperties::GetStateMachineLibrary() const
{
  return FOwner ? FOwner->FStateMachineLibrary : FStateMachineLibrary;
}

void TXProperties::SetStateMachineLibrary(TXStateMachineLibrary* ALibrary)
{
  if (!FOwner)
    FStateMachineLibrary = ALibrary;
}

// Shared properties are written like owned ones, so the text holds the values in effect, in slot
// order. The stream is not touched until the whole document is built.
void TXProperties::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  for (const TXBaseProperty* P : FSlots)
    if (P)
      P->SaveToParserStruct(Document.AddSection());
  Document.SaveToStream(AStream);
}

void TXProperties::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

// A null stream or text that does not parse leaves the set unchanged without an error;
// ReadFromFile is the strict counterpart.
void TXProperties::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (AStream && Document.LoadFromStream(AStream))
    LoadFromDocument(Document);
}

// Sections without a class name or with an unknown one are skipped, and case does not matter.
// Slots without a section keep their values; of two sections for one class, both are loaded in
// turn into the same object.
void TXProperties::LoadFromDocument(const TQVRParserEx& ADocument)
{
  for (int I = 0; I < ADocument.Count(); ++I) {
    const TQVRParserStruct* Section = ADocument.Section(I);
    const TQVRParserStruct* Class = Section->FindKey("ClassName");
    if (!Class || !Class->HasValue())
      continue;
    for (TXBaseProperty* P : FSlots)
      if (P && SameText(Class->Value(), P->GetPropertyClassName())) {
        P->LoadFromParserStruct(Section);
        break;
      }
  }
}

void TXProperties::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(Stream.get());
}

// Unlike LoadFromFile it throws EPropertiesData for a missing, unparsable or unsuitable file, and
// these checks all run before any property is changed.
void TXProperties::ReadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    throw EPropertiesData(AFileName + ": no such file");
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  TQVRParserEx Document;
  if (!Stream || !Document.LoadFromStream(Stream.get()))
    throw EPropertiesData(AFileName + ": not a property set (the text does not parse)");
  bool Named = false;
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* Section = Document.Section(I);
    const TQVRParserStruct* Class = Section->FindKey("ClassName");
    if (!Class || !Class->HasValue())
      continue;
    // One known class name is enough to accept the document; unknown sections beside it are passed
    // over later by LoadFromDocument.
    for (Byte S = 0; S < psCount; ++S)
      if (SameText(Class->Value(), PropSlotKinds[S].ClassName))
        Named = true;
    // CheckParserStruct returns the reason for a refusal, and an empty string when the section is
    // accepted.
    if (SameText(Class->Value(), "CollisionMaskProperty"))
      if (const String Refused = TXCollisionMaskProperty::CheckParserStruct(Section); !Refused.empty())
        throw EPropertiesData(AFileName + ": " + Refused);
  }
  if (!Named)
    throw EPropertiesData(AFileName + ": not a property set (no section names a property class)");
  // Why a copy: a record that throws while it reads leaves the bound set as it was.
  TXProperties Copy;
  // The copy has no owner, so this call takes effect; it passes on the library this set resolves
  // to before any values are assigned or read.
  Copy.SetStateMachineLibrary(GetStateMachineLibrary());
  // The present values go in first, so a property the file does not mention comes back unchanged
  // from the copy.
  for (Byte S = 0; S < psCount; ++S)
    if (FSlots[S])
      Copy.FSlots[S]->Assign(FSlots[S]);
  Copy.LoadFromDocument(Document);
  // Values are copied back rather than pointers swapped, so the property objects keep their
  // addresses and the copy frees its own.
  for (Byte S = 0; S < psCount; ++S)
    if (FSlots[S])
      FSlots[S]->Assign(Copy.FSlots[S]);
}

bool TXProperties::IsPropertyEnabled(const TXBaseProperty* AProperty)
{
  return AProperty && AProperty->Enabled;
}

// Null counts as static here but as not enabled above.
bool TXProperties::IsPropertyStatic(const TXBaseProperty* AProperty)
{
  return !AProperty || AProperty->Static;
}

// The set is built on the first call, and later calls return the same one.
TXProperties* XDefaultProperties()
{
  // Why never freed: the shared default game object may be freed after every other static.
  static TXProperties* Defaults = new TXProperties;
  return Defaults;
}
