// collision_property.h - how an object type collides: its footprint on the world cell grid with the
// rules for testing and writing it (collision mask), and its bounding volume for detection and ray
// casts, the states to run on collision and the settings of collision inertia (collision mesh).
// Main thread only.
#pragma once

#include <memory>

#include "game/objects/collision.h"
#include "game/objects/property.h"

class TXCollisionMaskProperty : public TXBaseProperty
{
public:
  explicit TXCollisionMaskProperty(TXProperties* AProperties);
  ~TXCollisionMaskProperty() override;
  // Empties the lists, the sets and the mask first. A mask row longer, or more rows, than a mask can
  // hold leave the mask empty (logged).
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  // Why the load would drop the struct's mask: empty when it reads whole.
  static String CheckParserStruct(const TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "CollisionMaskProperty"; }
  // The binary form carries no tmoIntervalRotate: a set read from it never holds it.
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXCollisionMask* Mask() const { return FMask.get(); }
  void SetMask(const TXCollisionMask* AMask);
  const TStringList& TestClassificationUnitList() const { return FTestClassificationUnitList; }
  void SetTestClassificationUnitList(const TStrings& ALines) { FTestClassificationUnitList.Assign(&ALines); }
  const TStringList& TestBaseNameUnitList() const { return FTestBaseNameUnitList; }
  void SetTestBaseNameUnitList(const TStrings& ALines) { FTestBaseNameUnitList.Assign(&ALines); }

  Integer Priority = 0;
  Integer NullPriority = 0;
  Integer Rotate = 0;
  Single ScaleFactor = 0;
  TXCollisionTransformMaskOptions TransformMaskOptions;
  TXCollisionTransformMaskOptions TransformChildrenMaskOptions;
  TXCollisionLayerOptions LayerOptions;
  TXCollisionOptions Options;
  TXCollisionOptions ChildrenOptions;
  TXCollisionTestTypeOption TestTypeOption = cttoNone;
  TXCollisionTestPriorityOption TestPriorityOption = ctpoNever;
  TXCollisionTestUnitOption TestClassificationUnitOption = ctuoAlways;
  TXCollisionTestUnitOption TestBaseNameUnitOption = ctuoAlways;

private:
  void CopyFrom(const TXCollisionMaskProperty& ASource);

  std::unique_ptr<TXCollisionMask> FMask;
  TStringList FTestClassificationUnitList;
  TStringList FTestBaseNameUnitList;
};

struct TXCollisionMeshPropertyFields
{
  bool Detection = false;
  bool RayCastIntersect = false;
  Integer Priority = 0;
  TXCollisionBoundingMode BoundingMode = cbmAABB;
  TXCollisionBoundingData BoundingData = cbdGeometry;
  TXCollisionBoundingSpace BoundingSpace = cbsProj;
  Single CustomBoundingAABBMinX = -0.5f, CustomBoundingAABBMinY = -0.5f, CustomBoundingAABBMinZ = -0.5f;
  Single CustomBoundingAABBMaxX = 0.5f, CustomBoundingAABBMaxY = 0.5f, CustomBoundingAABBMaxZ = 0.5f;
  Single CustomBoundingSphere = 0.5f;
  String CollidedStateName;
  String UncollidedStateName;
  bool UseCustAABBinSP = false;
  bool UseCameraCollision = false;
  Single UncollideDelta = 0.05f;
  bool RayCastUsingTLF = false;
  String RayCastNotifyState;
  bool CIEnabled = false;
  bool CIMovable = true;
  Single CIMass = 1.0f;
  Single CIIntersectRadius = 0.08f;
  Single CIMaxDistKoef = 1.5f;
  Single CIDeltaStep = 0.01f;
  Single CIRotationSpeed = 5.0f;
  Single CIStuckAngle = 0.5f;
  Single CIEpsilonAngle = 4.0f;
  Single CIEpsilonShift = 0.01f;
  Single CIEpsilonMove = 0.02f;
  Single CIDistExtPointEpsilon = 0.003f;
  Single CIAvoidPointMaxAngle = 45.0f;
  Integer CIMaxCollideCounter = 4;
  bool BVTestEnabled = false;
  Single BVTestShpereRadius = 0;
  bool BVRayCastIntersect = false;
  bool BVUseTrackNode = false;
};

class TXCollisionMeshProperty : public TXBaseProperty, public TXCollisionMeshPropertyFields
{
public:
  using TXBaseProperty::TXBaseProperty;
  // Every key reads with its default: a missing key gives the constructor's value.
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "CollisionMeshProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
};
