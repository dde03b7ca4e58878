// properties.h - property sets: the 22 slots (one property per kind) that make an object type what it
// is, and their text file. An object type's set has no owner and owns its properties; a game object's
// set has the type's set as Owner, shares its static and disabled properties and holds copies of the
// others, and a setter given a shared slot first makes an own copy. A slot's property is owned exactly
// when its Properties() is this set. Main thread only.
#pragma once

#include <array>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TQVRParserEx;
class TStream;
class TXActorProperty;
class TXAutoChildrenProperty;
class TXBaseProperty;
class TXCmdsProperty;
class TXCollisionMaskProperty;
class TXCollisionMeshProperty;
class TXDebugProperty;
class TXDecalProperty;
class TXDesignProperty;
class TXDirectionUpProperty;
class TXDispersitionProperty;
class TXFrameAnimationProperty;
class TXMainProperty;
class TXMaterialProperty;
class TXMoveProperty;
class TXOffsetProperty;
class TXPFXProperty;
class TXRotateProperty;
class TXScaleProperty;
class TXSelectionProperty;
class TXSoundProperty;
class TXStateMachineLibrary;
class TXStateMachineProperty;
class TXStringProperty;

// A property file a person chose that does not read as a property set.
class EPropertiesData : public Exception { public: using Exception::Exception; };

// The slots in slot order: rebuilding, freeing, writing the file and matching its sections follow it.
enum TXPropertySlot : Byte {
  psMain, psDebug, psDesign, psString, psCollisionMask, psCollisionMesh, psActor, psMaterial, psStateMachine,
  psMove, psRotate, psSound, psPFX, psFrameAnimation, psScale, psDirectionUp, psDispersition, psOffset,
  psAutoChildren, psSelection, psDecal, psCmds, psCount
};

class TXProperties
{
public:
  // Rebuild (AOwner): copies and shares from the owner, or 22 fresh default properties without one.
  explicit TXProperties(TXProperties* AOwner = nullptr);
  ~TXProperties();                             // frees the owned properties
  TXProperties(const TXProperties&) = delete;
  TXProperties& operator=(const TXProperties&) = delete;

  TXProperties* Owner() const { return FOwner; }
  void SetOwner(TXProperties* AOwner) { Rebuild(AOwner); }
  // Frees the own properties and inherits every slot anew from AOwner (fresh defaults without one).
  void Rebuild(TXProperties* AOwner);
  // Becomes a fresh child of the given set's owner (not a copy of the given set); nil does nothing.
  void AssignFrom(const TXProperties* ASource);

  TXBaseProperty* Slot(TXPropertySlot ASlot) const { return FSlots[ASlot]; }
  // Copy on write: an owned slot takes the values in place; a shared slot gets an own copy of the
  // value when it is enabled and not static, else shares the value itself. Nil, or the slot's own
  // property, changes nothing.
  void AssignSlot(TXPropertySlot ASlot, TXBaseProperty* AValue);
  bool Owns(const TXBaseProperty* AProperty) const;
  // The class-name key of a slot's kind ("MainProperty", ...).
  static String SlotClassName(TXPropertySlot ASlot);

  TXMainProperty* MainProperty() const;
  TXDebugProperty* DebugProperty() const;
  TXDesignProperty* DesignProperty() const;
  TXStringProperty* StringProperty() const;
  TXCollisionMaskProperty* CollisionMaskProperty() const;
  TXCollisionMeshProperty* CollisionMeshProperty() const;
  TXActorProperty* ActorProperty() const;
  TXMaterialProperty* MaterialProperty() const;
  TXStateMachineProperty* StateMachineProperty() const;
  TXMoveProperty* MoveProperty() const;
  TXRotateProperty* RotateProperty() const;
  TXSoundProperty* SoundProperty() const;
  TXPFXProperty* PFXProperty() const;
  TXFrameAnimationProperty* FrameAnimationProperty() const;
  TXScaleProperty* ScaleProperty() const;
  TXDirectionUpProperty* DirectionUpProperty() const;
  TXDispersitionProperty* DispersitionProperty() const;
  TXOffsetProperty* OffsetProperty() const;
  TXAutoChildrenProperty* AutoChildrenProperty() const;
  TXSelectionProperty* SelectionProperty() const;
  TXDecalProperty* DecalProperty() const;
  TXCmdsProperty* CmdsProperty() const;

  // The slot setters: AssignSlot of the kind's slot (copy on write).
  void SetMainProperty(TXMainProperty* AValue);
  void SetDebugProperty(TXDebugProperty* AValue);
  void SetDesignProperty(TXDesignProperty* AValue);
  void SetStringProperty(TXStringProperty* AValue);
  void SetCollisionMaskProperty(TXCollisionMaskProperty* AValue);
  void SetCollisionMeshProperty(TXCollisionMeshProperty* AValue);
  void SetActorProperty(TXActorProperty* AValue);
  void SetMaterialProperty(TXMaterialProperty* AValue);
  void SetStateMachineProperty(TXStateMachineProperty* AValue);
  void SetMoveProperty(TXMoveProperty* AValue);
  void SetRotateProperty(TXRotateProperty* AValue);
  void SetSoundProperty(TXSoundProperty* AValue);
  void SetPFXProperty(TXPFXProperty* AValue);
  void SetFrameAnimationProperty(TXFrameAnimationProperty* AValue);
  void SetScaleProperty(TXScaleProperty* AValue);
  void SetDirectionUpProperty(TXDirectionUpProperty* AValue);
  void SetDispersitionProperty(TXDispersitionProperty* AValue);
  void SetOffsetProperty(TXOffsetProperty* AValue);
  void SetAutoChildrenProperty(TXAutoChildrenProperty* AValue);
  void SetSelectionProperty(TXSelectionProperty* AValue);
  void SetDecalProperty(TXDecalProperty* AValue);
  void SetCmdsProperty(TXCmdsProperty* AValue);

  // A set with an owner answers its owner's own field (one level); a set without one its own.
  TXStateMachineLibrary* GetStateMachineLibrary() const;
  // Kept only by a set without owner.
  void SetStateMachineLibrary(TXStateMachineLibrary* ALibrary);

  // One section per slot in slot order, in the property-tree text form. SaveToFile throws
  // EFCreateError when the file cannot be created.
  void SaveToStream(TStream* AStream) const;
  void SaveToFile(const String& AFileName) const;
  // Each section with a "ClassName" loads into the first slot whose class-name key it names (in any
  // case); other sections are skipped, slots without a section keep their values. A file that does
  // not parse changes nothing; a missing file does nothing.
  void LoadFromStream(TStream* AStream);
  void LoadFromFile(const String& AFileName);
  // A person's file, read as LoadFromFile reads it but all or nothing: throws EPropertiesData naming
  // the file when it is missing, its text does not parse, no section names a slot's class, or a
  // section holds what its record refuses (a collision mask larger than a mask can hold); the set
  // is unchanged then. The file is read into a copy of the set first, which is then assigned.
  void ReadFromFile(const String& AFileName);

  static bool IsPropertyEnabled(const TXBaseProperty* AProperty);   // False for nil
  static bool IsPropertyStatic(const TXBaseProperty* AProperty);    // True for nil

  // Frees the property when it is owned by this set.
  void FreeOwnedProperty(TXBaseProperty* AProperty);
  void FreeOwnedProperties();

private:
  void LoadFromDocument(const TQVRParserEx& ADocument);
  TXBaseProperty* InheritProperty(TXPropertySlot ASlot, TXBaseProperty* ASource);

  TXProperties* FOwner = nullptr;              // not owned
  std::array<TXBaseProperty*, psCount> FSlots{};   // owned where Properties() is this set
  TXStateMachineLibrary* FStateMachineLibrary = nullptr;   // not owned
};

// The set of default properties that the shared default game object uses; made on first use and
// kept to the end of the program.
TXProperties* XDefaultProperties();
