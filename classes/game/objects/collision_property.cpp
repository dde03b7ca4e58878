/*
 * Saves and loads two kinds of game object property, a collision mask (a grid of cells with its
 * option sets, test choices and name lists) and the settings of a collision mesh. Both have a
 * keyed text form, held in a parser struct, and a binary form without keys, where a value is known
 * only by its place in the stream. A writer and its reader must therefore change together and keep
 * the same order. Each load or save runs the base property's part first, and the text methods stop
 * when that part returns false. Assigning and merging share one copying step per kind.
 */
#include "game/objects/collision_property.h"

#include "game/objects/object_streams.h"
#include "game/objects/property_io.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

using TMeshFields = TXCollisionMeshPropertyFields;

// The eleven inertia singles, in the order of the text and the binary form.
struct TMeshSingle
{
  // The name in the text form only; the binary form goes by the entry's place in the table.
  const char* Key;
  // A pointer to member, so the same entry can read or write the field in a property and in a
  // default-constructed set of fields.
  Single TMeshFields::*Field;
};
// One table drives four loops: text load, text save, stream write and stream read. Moving,
// inserting or removing an entry shifts every later single in the binary form, so streams written
// before would load into the wrong fields; the text form, found by key, does not depend on the
// order.
const TMeshSingle MeshInertiaSingles[] = {
  {"CIMass", &TMeshFields::CIMass},
  {"CIIntersectRadius", &TMeshFields::CIIntersectRadius},
  {"CIMaxDistKoef", &TMeshFields::CIMaxDistKoef},
  {"CIDeltaStep", &TMeshFields::CIDeltaStep},
  {"CIRotationSpeed", &TMeshFields::CIRotationSpeed},
  {"CIStuckAngle", &TMeshFields::CIStuckAngle},
  {"CIEpsilonAngle", &TMeshFields::CIEpsilonAngle},
  {"CIEpsilonShift", &TMeshFields::CIEpsilonShift},
  {"CIEpsilonMove", &TMeshFields::CIEpsilonMove},
  {"CIDistExtPointEpsilon", &TMeshFields::CIDistExtPointEpsilon},
  {"CIAvoidPointMaxAngle", &TMeshFields::CIAvoidPointMaxAngle},
};

} // namespace

// ---- collision mask

namespace {

// In these tables a name's index is the ordinal of its enum member: MaskWriteSet and MaskReadSet
// cast the index straight to the enum. A table must keep the order of its enum, or names and
// members would be paired wrongly in the text.
constexpr const char* MaskTransformNames[] = {"tmoScale", "tmoRotate", "tmoIntervalRotate"};
constexpr const char* MaskLayerNames[] = {"cloTerrain", "cloWater", "cloSky"};
constexpr const char* MaskOptionNames[] = {"coTest", "coWrite"};
// Names for a single choice rather than a set; the text holds one of them under the option's key.
constexpr const char* MaskTestTypeNames[] = {"cttoNone", "cttoPriority", "cttoClassificationUnit", "cttoBaseNameUnit"};
constexpr const char* MaskTestPriorityNames[] = {"ctpoNever", "ctpoAlways", "ctpoLess", "ctpoLequal",
                                                 "ctpoEqual", "ctpoGequal", "ctpoGreater", "ctpoNotEqual"};
// Shared by two options, the one for classification units and the one for base name units.
constexpr const char* MaskTestUnitNames[] = {"ctuoAlways", "ctuoNever", "ctuoAlwaysWithList", "ctuoNeverWithList"};

// One Boolean child per member, in member order.
template <class E, E Last>
void MaskWriteSet(TQVRParserStruct* AStruct, const char* AKey, TEnumNames ANames, const TSet<E, Last>& ASet)
{
  // The key is forced before the loop, so an empty set still leaves its node in the text. Members
  // outside the set are written as false: a set of just coWrite gives coTest false and coWrite
  // true.
  TQVRParserStruct* Node = AStruct->ForceKey(AKey);
  for (size_t I = 0; I < ANames.size(); ++I)
    Node->SetBoolValue(ANames[I], ASet.Contains(E(I)));
}

// Every child that reads as true and names a member (in any case) adds it; a missing key: empty.
template <class E, E Last>
void MaskReadSet(const TQVRParserStruct* AStruct, const char* AKey, TEnumNames ANames, TSet<E, Last>& ASet)
{
  // Emptied before the key is looked up, so the early return below yields an empty set and not the
  // previous one.
  ASet = TSet<E, Last>();
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  if (!Node)
    return;
  // Goes through the children, not the names, so their order in the text does not matter. With
  // cloWater true and cloSky false under the key, only cloWater is included.
  for (int I = 0; I < Node->Count(); ++I) {
    // Read only after the helper has returned true, so the -1 is just a starting value.
    Integer Member = -1;
    if (EnumIndexOfTrueNode(ANames, Node->Items(I), Member))
      ASet.Include(E(Member));
  }
}

// The binary form's byte for one member of a set.
template <class E, E Last>
void MaskWriteMember(TStream* AStream, const TSet<E, Last>& ASet, E AMember)
{
  AStream->WriteBoolean(ASet.Contains(AMember));
}

// Only adds a member and never takes one out, so the caller must empty the set first, as
// ReadFromStream does. The boolean is consumed whether or not it is true, which keeps the
// following reads in step.
template <class E, E Last>
void MaskReadMember(TStream* AStream, TSet<E, Last>& ASet, E AMember)
{
  if (AStream->ReadBoolean())
    ASet.Include(AMember);
}

} // namespace

// The property owns its mask from construction on; the methods below use FMask without a null
// check and change its contents rather than replace the object.
TXCollisionMaskProperty::TXCollisionMaskProperty(TXProperties* AProperties)
  : TXBaseProperty(AProperties), FMask(std::make_unique<TXCollisionMask>())
{
}

// Defined where TXCollisionMask is a complete type, which unique_ptr needs in order to delete it.
TXCollisionMaskProperty::~TXCollisionMaskProperty() = default;

// Copies through the mask's own Assign and does not take the pointer, so AMask stays with the
// caller. Null, or the mask already held here, changes nothing.
void TXCollisionMaskProperty::SetMask(const TXCollisionMask* AMask)
{
  if (AMask && AMask != FMask.get())
    FMask->Assign(AMask);
}

// The one copying step behind Assign and MergeFrom. It is written out by member because the mask
// sits in a unique_ptr, which cannot be copied; a new member has to be added here as well as in
// the load and save methods, or copies would silently lack it.
void TXCollisionMaskProperty::CopyFrom(const TXCollisionMaskProperty& S)
{
  Priority = S.Priority;
  NullPriority = S.NullPriority;
  Rotate = S.Rotate;
  ScaleFactor = S.ScaleFactor;
  FMask->Assign(S.FMask.get());
  TransformMaskOptions = S.TransformMaskOptions;
  TransformChildrenMaskOptions = S.TransformChildrenMaskOptions;
  LayerOptions = S.LayerOptions;
  Options = S.Options;
  ChildrenOptions = S.ChildrenOptions;
  TestTypeOption = S.TestTypeOption;
  TestPriorityOption = S.TestPriorityOption;
  TestClassificationUnitOption = S.TestClassificationUnitOption;
  FTestClassificationUnitList.Assign(&S.FTestClassificationUnitList);
  TestBaseNameUnitOption = S.TestBaseNameUnitOption;
  FTestBaseNameUnitList.Assign(&S.FTestBaseNameUnitList);
}

// Returns an empty string when the mask is acceptable and the reason when it is not. A null
// struct, a missing key and a mask without rows all count as acceptable, as there is nothing to
// measure.
String TXCollisionMaskProperty::CheckParserStruct(const TQVRParserStruct* S)
{
  const TQVRParserStruct* Rows = S ? S->FindKey("Mask") : nullptr;
  if (!Rows || Rows->Count() == 0)
    return String();
  const TQVRParserStruct* First = Rows->Items(0);
  // The first row alone sets the width; a first row without a value gives 0. The lengths of later
  // rows are not looked at, since loading cuts them to this width.
  const Integer Width = First->HasValue() ? Integer(First->Value().size()) : 0;
  // A side of exactly cCollisionMaskMaxSide passes; one more row or character is refused. The text
  // gives rows first, then width.
  if (Width > cCollisionMaskMaxSide || Rows->Count() > cCollisionMaskMaxSide)
    return Format("CollisionMaskProperty: a mask of %d x %d cells is larger than %d on a side", Rows->Count(), Width,
                  cCollisionMaskMaxSide);
  return String();
}

bool TXCollisionMaskProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // The lists, sets and grid are emptied up front, so nothing of the previous contents mixes with
  // what is loaded.
  FTestClassificationUnitList.Clear();
  FTestBaseNameUnitList.Clear();
  TransformMaskOptions = {};
  TransformChildrenMaskOptions = {};
  LayerOptions = {};
  Options = {};
  ChildrenOptions = {};
  FMask->ClearValues();
  // This size stays when the text has no mask rows or when the mask is refused below.
  FMask->SetSize(0, 0);
  // These four are not reset above: the helper is handed the property's current value, not a
  // default.
  PropKept(S, "Priority", Priority);
  PropKept(S, "NullPriority", NullPriority);
  PropKept(S, "Rotate", Rotate);
  PropKept(S, "ScaleFactor", ScaleFactor);
  if (const TQVRParserStruct* Rows = S->FindKey("Mask"); Rows && Rows->Count() > 0) {
    const Integer Width = Rows->Items(0)->HasValue() ? Integer(Rows->Items(0)->Value().size()) : 0;
    // Checked before the grid is sized from the text. A refused mask is only logged: the grid
    // stays 0 x 0, the other settings still load and the method still returns true.
    if (const String Refused = CheckParserStruct(S); !Refused.empty()) {
      DebugErrorLog(Refused);
    } else {
      // Height comes first, then width, in the same order as the row and column of SetValue.
      FMask->SetSize(Rows->Count(), Width);
      for (int R = 0; R < Rows->Count(); ++R) {
        const String Text = Rows->Items(R)->HasValue() ? Rows->Items(R)->Value() : String();
        // Bounded by the width and by this row's own length. With the rows "101", "1" and "11110"
        // the width is 3: the second row sets only column 0, and the third uses just its first
        // three characters.
        for (Integer C = 0; C < Width && C < Integer(Text.size()); ++C)
          FMask->SetValue(R, C, Text[size_t(C)] == '1' ? 1 : 0);
      }
    }
  }
  MaskReadSet(S, "TransformMaskOptions", MaskTransformNames, TransformMaskOptions);
  MaskReadSet(S, "TransformChildrenMaskOptions", MaskTransformNames, TransformChildrenMaskOptions);
  MaskReadSet(S, "LayerOptions", MaskLayerNames, LayerOptions);
  MaskReadSet(S, "Options", MaskOptionNames, Options);
  MaskReadSet(S, "ChildrenOptions", MaskOptionNames, ChildrenOptions);
  PropNameKept(S, "TestTypeOption", MaskTestTypeNames, TestTypeOption);
  PropNameKept(S, "TestPriorityOption", MaskTestPriorityNames, TestPriorityOption);
  PropNameKept(S, "TestClassificationUnitOption", MaskTestUnitNames, TestClassificationUnitOption);
  PropList(S, "TestClassificationUnitList", FTestClassificationUnitList);
  PropNameKept(S, "TestBaseNameUnitOption", MaskTestUnitNames, TestBaseNameUnitOption);
  PropList(S, "TestBaseNameUnitList", FTestBaseNameUnitList);
  return true;
}

bool TXCollisionMaskProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "Priority", Priority);
  PropWrite(S, "NullPriority", NullPriority);
  PropWrite(S, "Rotate", Rotate);
  PropWrite(S, "ScaleFactor", ScaleFactor);
  // Forced even for a grid without rows, so the node exists but is empty; loading treats that like
  // a missing mask and leaves 0 x 0.
  TQVRParserStruct* Rows = S->ForceKey("Mask");
  for (Integer R = 0; R < FMask->Height(); ++R) {
    // Starts as a row of zeros, so the loop only has to mark the filled cells. Cells 1, 0, 1
    // become "101". Every non-zero cell becomes '1', so the text keeps whether a cell is filled,
    // not its exact value.
    String Text(size_t(FMask->Width()), '0');
    for (Integer C = 0; C < FMask->Width(); ++C)
      if (FMask->GetValue(R, C) != 0)
        Text[size_t(C)] = '1';
    // The row number serves as the key, but loading goes by the position of the rows and not by
    // that key, so they must be written from the top down.
    Rows->SetValue(IntToStr(R), Text);
  }
  MaskWriteSet(S, "TransformMaskOptions", MaskTransformNames, TransformMaskOptions);
  MaskWriteSet(S, "TransformChildrenMaskOptions", MaskTransformNames, TransformChildrenMaskOptions);
  MaskWriteSet(S, "LayerOptions", MaskLayerNames, LayerOptions);
  MaskWriteSet(S, "Options", MaskOptionNames, Options);
  MaskWriteSet(S, "ChildrenOptions", MaskOptionNames, ChildrenOptions);
  PropWriteName(S, "TestTypeOption", MaskTestTypeNames, TestTypeOption);
  PropWriteName(S, "TestPriorityOption", MaskTestPriorityNames, TestPriorityOption);
  PropWriteName(S, "TestClassificationUnitOption", MaskTestUnitNames, TestClassificationUnitOption);
  PropWriteList(S, "TestClassificationUnitList", FTestClassificationUnitList);
  PropWriteName(S, "TestBaseNameUnitOption", MaskTestUnitNames, TestBaseNameUnitOption);
  PropWriteList(S, "TestBaseNameUnitList", FTestBaseNameUnitList);
  return true;
}

// The helper passes the lambda a source already typed as this class, and CopyFrom does the rest.
void TXCollisionMaskProperty::Assign(const TXBaseProperty* ASource)
{
  XAssignKind(*this, ASource, [this](const TXCollisionMaskProperty& S) { CopyFrom(S); });
}

// Uses the same CopyFrom as Assign, so a merge replaces the members copied there, sets, lists and
// mask included, and does not combine them with the old ones.
bool TXCollisionMaskProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return XMergeKind(*this, ASource, [this](const TXCollisionMaskProperty& S) { CopyFrom(S); });
}

// A null stream writes nothing. No key or count is written here for the fixed members, so
// ReadFromStream has to repeat this exact order.
void TXCollisionMaskProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteInteger(Priority);
  AStream->WriteInteger(NullPriority);
  AStream->WriteInteger(Rotate);
  AStream->WriteSingle(ScaleFactor);
  FMask->WriteToStream(AStream);
  // One boolean per named member, not a packed set. A member added to this run needs its read at
  // the same place in ReadFromStream, or everything after it is read out of step.
  MaskWriteMember(AStream, TransformMaskOptions, tmoScale);
  MaskWriteMember(AStream, TransformMaskOptions, tmoRotate);
  MaskWriteMember(AStream, TransformChildrenMaskOptions, tmoScale);
  MaskWriteMember(AStream, TransformChildrenMaskOptions, tmoRotate);
  MaskWriteMember(AStream, LayerOptions, cloTerrain);
  MaskWriteMember(AStream, LayerOptions, cloWater);
  MaskWriteMember(AStream, LayerOptions, cloSky);
  MaskWriteMember(AStream, Options, coTest);
  MaskWriteMember(AStream, Options, coWrite);
  MaskWriteMember(AStream, ChildrenOptions, coTest);
  MaskWriteMember(AStream, ChildrenOptions, coWrite);
  // The choices are stored as ordinals, so reordering one of these enums would change the meaning
  // of streams already written, though not of the text form, which uses names.
  AStream->WriteByte(TestTypeOption);
  AStream->WriteByte(TestPriorityOption);
  AStream->WriteByte(TestClassificationUnitOption);
  XWriteStrings(AStream, FTestClassificationUnitList);
  AStream->WriteByte(TestBaseNameUnitOption);
  XWriteStrings(AStream, FTestBaseNameUnitList);
}

// A null stream leaves the property as it was. Values are stored as they are read, so an exception
// part way leaves the earlier members new and the later ones old.
void TXCollisionMaskProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  Priority = AStream->ReadInteger();
  NullPriority = AStream->ReadInteger();
  Rotate = AStream->ReadInteger();
  ScaleFactor = AStream->ReadSingle();
  // A mask's data error is turned into a read error that names the property, so it reaches the
  // caller as a stream failure; other exceptions pass through unchanged. By now the base part and
  // the four scalars have already been replaced.
  try {
    FMask->ReadFromStream(AStream);
  } catch (const ECollisionData& E) {
    throw EReadError(Format("CollisionMaskProperty: %s", E.Message()));
  }
  // Needed because MaskReadMember only adds: without this, options set before the read would
  // survive a false in the stream.
  TransformMaskOptions = {};
  TransformChildrenMaskOptions = {};
  LayerOptions = {};
  Options = {};
  ChildrenOptions = {};
  MaskReadMember(AStream, TransformMaskOptions, tmoScale);
  MaskReadMember(AStream, TransformMaskOptions, tmoRotate);
  MaskReadMember(AStream, TransformChildrenMaskOptions, tmoScale);
  MaskReadMember(AStream, TransformChildrenMaskOptions, tmoRotate);
  MaskReadMember(AStream, LayerOptions, cloTerrain);
  MaskReadMember(AStream, LayerOptions, cloWater);
  MaskReadMember(AStream, LayerOptions, cloSky);
  MaskReadMember(AStream, Options, coTest);
  MaskReadMember(AStream, Options, coWrite);
  MaskReadMember(AStream, ChildrenOptions, coTest);
  MaskReadMember(AStream, ChildrenOptions, coWrite);
  TestTypeOption = TXCollisionTestTypeOption(AStream->ReadByte());
  TestPriorityOption = TXCollisionTestPriorityOption(AStream->ReadByte());
  TestClassificationUnitOption = TXCollisionTestUnitOption(AStream->ReadByte());
  XReadStrings(AStream, FTestClassificationUnitList, "CollisionMaskProperty: TestClassificationUnitList");
  TestBaseNameUnitOption = TXCollisionTestUnitOption(AStream->ReadByte());
  XReadStrings(AStream, FTestBaseNameUnitList, "CollisionMaskProperty: TestBaseNameUnitList");
}

// ---- collision mesh

bool TXCollisionMeshProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // A default-constructed set of fields supplies the fallback values, so a key missing from the
  // text resets its setting to the default and does not keep the value from an earlier load.
  const TMeshFields D;
  Detection = S->GetBoolValue("Detection", D.Detection);
  RayCastIntersect = S->GetBoolValue("RayCastIntersect", D.RayCastIntersect);
  Priority = S->GetIntValue("Priority", D.Priority);
  // The three bounding choices take no fallback from D; what a missing key means is left to the
  // conversion functions.
  BoundingMode = StrToBoundingMode(PropText(S, "BoundingMode"));
  BoundingData = StrToBoundingData(PropText(S, "BoundingData"));
  BoundingSpace = StrToBoundingSpace(PropText(S, "BoundingSpace"));
  // The text holds each corner of the custom box under one vector key, while the property keeps
  // six separate singles, so the corners are read whole and then split.
  const TVector3f Min = S->GetAffineVectorValue(
    "CustomBoundingAABBMin", {D.CustomBoundingAABBMinX, D.CustomBoundingAABBMinY, D.CustomBoundingAABBMinZ});
  const TVector3f Max = S->GetAffineVectorValue(
    "CustomBoundingAABBMax", {D.CustomBoundingAABBMaxX, D.CustomBoundingAABBMaxY, D.CustomBoundingAABBMaxZ});
  CustomBoundingAABBMinX = Min.X, CustomBoundingAABBMinY = Min.Y, CustomBoundingAABBMinZ = Min.Z;
  CustomBoundingAABBMaxX = Max.X, CustomBoundingAABBMaxY = Max.Y, CustomBoundingAABBMaxZ = Max.Z;
  CustomBoundingSphere = S->GetFloatValue("CustomBoundingSphere", D.CustomBoundingSphere);
  CollidedStateName = PropText(S, "CollidedStateName", D.CollidedStateName);
  UncollidedStateName = PropText(S, "UncollidedStateName", D.UncollidedStateName);
  UseCustAABBinSP = S->GetBoolValue("UseCustAABBinSP", D.UseCustAABBinSP);
  UseCameraCollision = S->GetBoolValue("UseCameraCollision", D.UseCameraCollision);
  UncollideDelta = S->GetFloatValue("UncollideDelta", D.UncollideDelta);
  RayCastUsingTLF = S->GetBoolValue("RayCastUsingTLF", D.RayCastUsingTLF);
  RayCastNotifyState = PropText(S, "RayCastNotifyState", D.RayCastNotifyState);
  CIEnabled = S->GetBoolValue("CIEnabled", D.CIEnabled);
  CIMovable = S->GetBoolValue("CIMovable", D.CIMovable);
  // Applies the same member pointer to the property and to D, so each single falls back to its own
  // default.
  for (const TMeshSingle& F : MeshInertiaSingles)
    this->*F.Field = S->GetFloatValue(F.Key, D.*F.Field);
  CIMaxCollideCounter = S->GetIntValue("CIMaxCollideCounter", D.CIMaxCollideCounter);
  BVTestEnabled = S->GetBoolValue("BVTestEnabled", D.BVTestEnabled);
  BVTestShpereRadius = S->GetFloatValue("BVTestShpereRadius", D.BVTestShpereRadius);
  BVRayCastIntersect = S->GetBoolValue("BVRayCastIntersect", D.BVRayCastIntersect);
  BVUseTrackNode = S->GetBoolValue("BVUseTrackNode", D.BVUseTrackNode);
  return true;
}

bool TXCollisionMeshProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "Detection", Detection);
  PropWrite(S, "RayCastIntersect", RayCastIntersect);
  PropWrite(S, "Priority", Priority);
  PropWrite(S, "BoundingMode", BoundingModeToStr(BoundingMode));
  PropWrite(S, "BoundingData", BoundingDataToStr(BoundingData));
  PropWrite(S, "BoundingSpace", BoundingSpaceToStr(BoundingSpace));
  // Joins three singles into the one vector that loading splits again.
  PropWrite(S, "CustomBoundingAABBMin", TVector3f{CustomBoundingAABBMinX, CustomBoundingAABBMinY, CustomBoundingAABBMinZ});
  PropWrite(S, "CustomBoundingAABBMax", TVector3f{CustomBoundingAABBMaxX, CustomBoundingAABBMaxY, CustomBoundingAABBMaxZ});
  PropWrite(S, "CustomBoundingSphere", CustomBoundingSphere);
  PropWrite(S, "CollidedStateName", CollidedStateName);
  PropWrite(S, "UncollidedStateName", UncollidedStateName);
  PropWrite(S, "UseCustAABBinSP", UseCustAABBinSP);
  PropWrite(S, "UseCameraCollision", UseCameraCollision);
  PropWrite(S, "UncollideDelta", UncollideDelta);
  PropWrite(S, "RayCastUsingTLF", RayCastUsingTLF);
  PropWrite(S, "RayCastNotifyState", RayCastNotifyState);
  PropWrite(S, "CIEnabled", CIEnabled);
  PropWrite(S, "CIMovable", CIMovable);
  for (const TMeshSingle& F : MeshInertiaSingles)
    PropWrite(S, F.Key, this->*F.Field);
  PropWrite(S, "CIMaxCollideCounter", CIMaxCollideCounter);
  PropWrite(S, "BVTestEnabled", BVTestEnabled);
  PropWrite(S, "BVTestShpereRadius", BVTestShpereRadius);
  PropWrite(S, "BVRayCastIntersect", BVRayCastIntersect);
  PropWrite(S, "BVUseTrackNode", BVUseTrackNode);
  return true;
}

void TXCollisionMeshProperty::Assign(const TXBaseProperty* ASource)
{
  // Assigns through the plain fields struct, so a field added there is copied without a change
  // here, and the part that belongs to TXBaseProperty is left alone.
  XAssignKind(*this, ASource, [this](const TXCollisionMeshProperty& S) { static_cast<TMeshFields&>(*this) = S; });
}

bool TXCollisionMeshProperty::MergeFrom(const TXBaseProperty* ASource)
{
  return XMergeKind(*this, ASource, [this](const TXCollisionMeshProperty& S) { static_cast<TMeshFields&>(*this) = S; });
}

// The order differs from the text form: the two state names come before the bounding choices. It
// must match ReadFromStream, not SaveToParserStruct.
void TXCollisionMeshProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  AStream->WriteBoolean(Detection);
  AStream->WriteBoolean(RayCastIntersect);
  AStream->WriteInteger(Priority);
  WriteStreamString(AStream, CollidedStateName);
  WriteStreamString(AStream, UncollidedStateName);
  AStream->WriteByte(BoundingMode);
  AStream->WriteByte(BoundingData);
  AStream->WriteByte(BoundingSpace);
  // Minimum corner, maximum corner, then the sphere; the list in ReadFromStream must stay in the
  // same order.
  for (Single V : {CustomBoundingAABBMinX, CustomBoundingAABBMinY, CustomBoundingAABBMinZ, CustomBoundingAABBMaxX,
                   CustomBoundingAABBMaxY, CustomBoundingAABBMaxZ, CustomBoundingSphere})
    AStream->WriteSingle(V);
  AStream->WriteBoolean(UseCustAABBinSP);
  AStream->WriteBoolean(UseCameraCollision);
  AStream->WriteSingle(UncollideDelta);
  AStream->WriteBoolean(RayCastUsingTLF);
  WriteStreamString(AStream, RayCastNotifyState);
  AStream->WriteBoolean(CIEnabled);
  AStream->WriteBoolean(CIMovable);
  for (const TMeshSingle& F : MeshInertiaSingles)
    AStream->WriteSingle(this->*F.Field);
  AStream->WriteInteger(CIMaxCollideCounter);
  AStream->WriteBoolean(BVTestEnabled);
  AStream->WriteSingle(BVTestShpereRadius);
  AStream->WriteBoolean(BVRayCastIntersect);
  AStream->WriteBoolean(BVUseTrackNode);
}

// Mirrors WriteToStream value for value. There are no defaults here: every setting is taken from
// the stream, and a null stream changes nothing.
void TXCollisionMeshProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  Detection = AStream->ReadBoolean();
  RayCastIntersect = AStream->ReadBoolean();
  Priority = AStream->ReadInteger();
  CollidedStateName = XReadString(AStream, "CollisionMeshProperty: CollidedStateName");
  UncollidedStateName = XReadString(AStream, "CollisionMeshProperty: UncollidedStateName");
  BoundingMode = TXCollisionBoundingMode(AStream->ReadByte());
  BoundingData = TXCollisionBoundingData(AStream->ReadByte());
  BoundingSpace = TXCollisionBoundingSpace(AStream->ReadByte());
  // The list holds addresses, because a loop over the values would fill copies and leave the
  // fields unchanged.
  for (Single* V : {&CustomBoundingAABBMinX, &CustomBoundingAABBMinY, &CustomBoundingAABBMinZ, &CustomBoundingAABBMaxX,
                    &CustomBoundingAABBMaxY, &CustomBoundingAABBMaxZ, &CustomBoundingSphere})
    *V = AStream->ReadSingle();
  UseCustAABBinSP = AStream->ReadBoolean();
  UseCameraCollision = AStream->ReadBoolean();
  UncollideDelta = AStream->ReadSingle();
  RayCastUsingTLF = AStream->ReadBoolean();
  RayCastNotifyState = XReadString(AStream, "CollisionMeshProperty: RayCastNotifyState");
  CIEnabled = AStream->ReadBoolean();
  CIMovable = AStream->ReadBoolean();
  // Takes as many singles as the table has entries, so a longer or shorter table also moves where
  // the counter and the settings after it are read.
  for (const TMeshSingle& F : MeshInertiaSingles)
    this->*F.Field = AStream->ReadSingle();
  CIMaxCollideCounter = AStream->ReadInteger();
  BVTestEnabled = AStream->ReadBoolean();
  BVTestShpereRadius = AStream->ReadSingle();
  BVRayCastIntersect = AStream->ReadBoolean();
  BVUseTrackNode = AStream->ReadBoolean();
}
