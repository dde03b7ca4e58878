#include "game/objects/collision_property.h"

#include "game/objects/object_streams.h"
#include "game/objects/property_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

using TMeshFields = TXCollisionMeshPropertyFields;

// The eleven inertia singles, in the order of the text and the binary form.
struct TMeshSingle
{
  const char* Key;
  Single TMeshFields::*Field;
};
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

bool TXCollisionMeshProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  const TMeshFields D;
  Detection = S->GetBoolValue("Detection", D.Detection);
  RayCastIntersect = S->GetBoolValue("RayCastIntersect", D.RayCastIntersect);
  Priority = S->GetIntValue("Priority", D.Priority);
  BoundingMode = StrToBoundingMode(PropText(S, "BoundingMode"));
  BoundingData = StrToBoundingData(PropText(S, "BoundingData"));
  BoundingSpace = StrToBoundingSpace(PropText(S, "BoundingSpace"));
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
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXCollisionMeshProperty*>(ASource); S && S != this)
    static_cast<TMeshFields&>(*this) = *S;
}

bool TXCollisionMeshProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXCollisionMeshProperty*>(ASource);
  if (!S)
    return false;
  static_cast<TMeshFields&>(*this) = *S;
  return true;
}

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
  for (const TMeshSingle& F : MeshInertiaSingles)
    this->*F.Field = AStream->ReadSingle();
  CIMaxCollideCounter = AStream->ReadInteger();
  BVTestEnabled = AStream->ReadBoolean();
  BVTestShpereRadius = AStream->ReadSingle();
  BVRayCastIntersect = AStream->ReadBoolean();
  BVUseTrackNode = AStream->ReadBoolean();
}
