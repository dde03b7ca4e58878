// property.h - properties: one aspect of an object type, stored, copied and merged as a unit. The
// common frame of every kind (Enabled and Static, the eight operations, the text and binary rules) and
// the flat kinds: identity, debug and design flags, texts, step movement and turning, sound, particle
// effect, frame animation, scale, orientation, dispersion, ground offset, selection figure and decal.
// A property belongs to the set that created it (Properties), which decides who frees it; a property
// owns what it holds (lists, nodes, colour, material). Main thread only.
//
// Fields published as properties are plain public members here: the kinds are records that
// sets copy and the game object reads; setters exist where one does more than store.
#pragma once

#include <memory>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/string_list.h"
#include "rtl/types.h"

class TQVRColor;
class TQVRMaterial;
class TQVRParserStruct;
class TStream;
class TXProperties;

class TXBaseProperty
{
public:
  explicit TXBaseProperty(TXProperties* AProperties) : FProperties(AProperties) {}
  virtual ~TXBaseProperty() = default;
  TXBaseProperty(const TXBaseProperty&) = delete;
  TXBaseProperty& operator=(const TXBaseProperty&) = delete;

  // False without a struct; otherwise "Enabled" and "Static" when present. Kinds then read their keys.
  virtual bool LoadFromParserStruct(const TQVRParserStruct* AStruct);
  // False without a struct; otherwise "Enabled", "Static" and "ClassName", then the kind's keys.
  virtual bool SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Enabled and Static, then the kind's fields from a source of the same kind.
  virtual void Assign(const TXBaseProperty* ASource);
  // False when this property is Static or the source is nil, itself or of another kind; otherwise
  // copies the kind's merge fields (never Enabled or Static) and answers True.
  virtual bool MergeFrom(const TXBaseProperty* ASource);
  // The kind's class-name key ("MainProperty", ...); empty in the base.
  virtual String GetPropertyClassName() const { return String(); }
  // Enabled and Static as one byte each, then the kind's fields; nothing without a stream.
  virtual void WriteToStream(TStream* AStream) const;
  // Throws EReadError on a short stream or a length the bytes left cannot hold.
  virtual void ReadFromStream(TStream* AStream);

  TXProperties* Properties() const { return FProperties; }

  bool Enabled = false;
  bool Static = false;

private:
  TXProperties* FProperties;                   // not owned: the set that created the property
};

// A kind's class as a value: slot tables create properties of a kind through it.
using TXPropertyFactory = std::unique_ptr<TXBaseProperty> (*)(TXProperties* AProperties);
template <class T>
std::unique_ptr<TXBaseProperty> NewPropertyOf(TXProperties* AProperties)
{
  return std::make_unique<T>(AProperties);
}

// The bodies of a kind's Assign and MergeFrom where both copy the same fields (ACopy, given a source
// of the kind): the base's part first; the merge answers whether it merged.
template <class T, class F>
void XAssignKind(T& ADest, const TXBaseProperty* ASource, F&& ACopy)
{
  ADest.TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const T*>(ASource); S && S != &ADest)
    ACopy(*S);
}

template <class T, class F>
bool XMergeKind(T& ADest, const TXBaseProperty* ASource, F&& ACopy)
{
  const auto* S = dynamic_cast<const T*>(ASource);
  if (!ADest.TXBaseProperty::MergeFrom(ASource) || !S)
    return false;
  ACopy(*S);
  return true;
}

class TXMainProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "MainProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  String CustomName;
  String RaceName;
  String BaseName;
  String PlayerName;
  Integer PlayerID = 0;
  Integer Priority = 0;
  bool PlayableObject = false;
  bool StaticObject = false;
  bool TargetObject = false;
};

struct TXDebugPropertyFields
{
  bool DebugShowAxes = false;
  bool DebugShowBoundingBox = false;
};

class TXDebugProperty : public TXBaseProperty, public TXDebugPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "DebugProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXDesignPropertyFields
{
  bool VisibleAtDesignTime = false;
  Integer DesignPriority = 0;
};

class TXDesignProperty : public TXBaseProperty, public TXDesignPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "DesignProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

class TXStringProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "StringProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  const TStringList& Classification() const { return FClassification; }
  void SetClassification(const TStrings& ALines) { FClassification.Assign(&ALines); }

  String CategorieName;
  Integer StringTag = 0;
  String Description;                          // several lines

private:
  TStringList FClassification;                 // compared without case
};

struct TXMovePropertyFields
{
  Single MoveStep = 0;
  Integer MoveStepInterval = 0;
  Single EpsilonDistance = 0;
  TVector3f VirtualDirection{1, 0, 0};
};

class TXMoveProperty : public TXBaseProperty, public TXMovePropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "MoveProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXRotatePropertyFields
{
  Single TurnStep = 0;
  Integer TurnStepInterval = 0;
  Single EpsilonAngle = 0;
  TVector3f VirtualUp{0, 1, 0};
};

class TXRotateProperty : public TXBaseProperty, public TXRotatePropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "RotateProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXSoundPropertyFields
{
  String SoundLibraryName;
  String SoundSourceName;
  Single SoundRadius = 1.0f;
  Single SoundVolume = 1.0f;
};

class TXSoundProperty : public TXBaseProperty, public TXSoundPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "SoundProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

class TXPFXProperty : public TXBaseProperty
{
public:
  explicit TXPFXProperty(TXProperties* AProperties);
  ~TXPFXProperty() override;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "PFXProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  // The settings of the behaviour and effect classes named beside them; owned.
  TQVRParserStruct* BehaviourStruct() const { return FBehaviourStruct.get(); }
  TQVRParserStruct* EffectStruct() const { return FEffectStruct.get(); }

  Integer LibSourceID = 0;
  String LibSourceName;
  String LibManagerName;
  String BehaviourClass;
  String EffectClass;

private:
  void CopyFrom(const TXPFXProperty& ASource);

  std::unique_ptr<TQVRParserStruct> FBehaviourStruct;
  std::unique_ptr<TQVRParserStruct> FEffectStruct;
};

enum TXAnimationControllerSwitchAnimation : Byte { acsaDefault, acsaFirst, acsaRandom };
inline constexpr const char* AnimationControllerSwitchAnimationNames[] = {"acsaDefault", "acsaFirst", "acsaRandom"};

struct TXFrameAnimationPropertyFields
{
  String DefaultFrameAnimationName;
  TActorAnimationMode DefaultFrameAnimationMode = aamNone;
  TXFrameAnimationSynchronizeOption FrameAnimationSynchronizeOption = fasoInherited;
  bool FrameAnimationSwitchChildren = false;
  String DefaultFrameAnimationCycles;
  String FrameAnimationCyclesLibName;
  TXAnimationControllerSwitchAnimation RandomOffsetFrameAnimationCycles = acsaDefault;
  TXAnimationControllerSwitchAnimation RandomOffsetFrameAnimation = acsaDefault;
};

class TXFrameAnimationProperty : public TXBaseProperty, public TXFrameAnimationPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "FrameAnimationProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXScalePropertyFields
{
  TVector3f DefaultScale{1, 1, 1};
  bool RandomScale = false;
  Single MinScaleFactor = 0;
  Single MaxScaleFactor = 0;
  Single DefaultScaleFactor = 0;
};

class TXScaleProperty : public TXBaseProperty, public TXScalePropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "ScaleProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXDirectionUpPropertyFields
{
  TVector4f DefaultDirection{0, 0, 1, 0};
  TVector4f DefaultUp{0, 1, 0, 0};
  bool RandomPitchAngle = false;
  Single DefaultPitchAngle = 0;
  Single DeltaPitchAngle = 0;
  bool RandomRollAngle = false;
  Single DefaultRollAngle = 0;
  Single DeltaRollAngle = 0;
  bool RandomTurnAngle = false;
  Single DefaultTurnAngle = 0;
  Single DeltaTurnAngle = 0;
};

class TXDirectionUpProperty : public TXBaseProperty, public TXDirectionUpPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "DirectionUpProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXDispersitionPropertyFields
{
  bool RandomDispersition = false;
  Single DefaultDispersition = 0;
  Single MaxDispersition = 0;
};

class TXDispersitionProperty : public TXBaseProperty, public TXDispersitionPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "DispersitionProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

struct TXOffsetPropertyFields
{
  TVector3f Offset{0, 0, 0};
  bool AutoOffset = false;
  TXOffsetCollideOption OffsetCollideOption = ocoNone;
  bool AutoExt = false;
  bool AutoPlateauTerrain = false;
  Single AutoPlateauTerrainRadius = 1.0f;
  bool AutoNormalizeTerrain = false;
  bool AutoDirectToCenter = false;
};

class TXOffsetProperty : public TXBaseProperty, public TXOffsetPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  // Reading sets the collide option to ocoTerrain first and reads "AutoExt" last: a missing
  // "AutoExt" is true when plateau, normalise or direct-to-centre is.
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "OffsetProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};

class TXSelectionProperty : public TXBaseProperty
{
public:
  explicit TXSelectionProperty(TXProperties* AProperties);
  ~TXSelectionProperty() override;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "SelectionProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TQVRColor* SelectionColor() const { return FSelectionColor.get(); }
  void SetSelectionColor(const TQVRColor* AColor);
  // Not stored; copied by Assign and MergeFrom.
  TQVRMaterial* Material() const { return FMaterial.get(); }

  TXSelectionOption SelectionOption = stoCircle;
  Single SelectionSize = 0;
  Single SelectionOffsetY = 0;
  bool SelectionAutoScale = false;
  bool SelectionTerrainCollide = false;
  Single SelectionWidth = 0;
  String MaterialName;
  String MaterialLibraryName;

private:
  void CopyFrom(const TXSelectionProperty& ASource);

  std::unique_ptr<TQVRColor> FSelectionColor;
  std::unique_ptr<TQVRMaterial> FMaterial;
};

class TXDecalProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "DecalProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  const TStringList& DecalLibraryNames() const { return FDecalLibraryNames; }
  void SetDecalLibraryNames(const TStrings& ALines) { FDecalLibraryNames.Assign(&ALines); }

  bool RandomDecal = false;
  String DefaultDecalName;
  bool AutoDestroyDecal = false;

private:
  void CopyFrom(const TXDecalProperty& ASource);

  TStringList FDecalLibraryNames;
};
