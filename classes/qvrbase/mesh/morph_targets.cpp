// morph_targets.cpp - morph targets, their list and the morphable mesh object.
#include "qvrbase/mesh/morph_targets.h"

#include <algorithm>

#include "qvrbase/mesh/mesh_lists.h"
#include "rtl/format.h"

// ---- TMeshMorphTarget ----

const TMetaClass& TMeshMorphTarget::StaticClass()
{
  static const TMetaClass M("TMeshMorphTarget", &TBaseMeshObject::StaticClass(), FactoryOf<TMeshMorphTarget>());
  return M;
}

// A target given an owner joins that list here and leaves it in the destructor; one created
// without an owner touches no list.
TMeshMorphTarget::TMeshMorphTarget(TMeshMorphTargetList* AOwner) : FOwner(AOwner)
{
  if (AOwner)
    AOwner->Add(this);
}

TMeshMorphTarget::~TMeshMorphTarget()
{
  if (FOwner)
    FOwner->Remove(this);
}

void TMeshMorphTarget::WriteToFiler(TVirtualWriter& AWriter) const
{
  TBaseMeshObject::WriteToFiler(AWriter);
  // This version number belongs to the target alone and follows the base data, which carries its
  // own. ReadFromFiler must take both in the same order.
  AWriter.WriteInteger(0);
}

void TMeshMorphTarget::ReadFromFiler(TVirtualReader& AReader)
{
  TBaseMeshObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
}

// ---- TMeshMorphTargetList ----

const TMetaClass& TMeshMorphTargetList::StaticClass()
{
  static const TMetaClass M("TMeshMorphTargetList", &TPersistentObjectList::StaticClass(),
                            FactoryOf<TMeshMorphTargetList>());
  return M;
}

TMeshMorphTargetList::TMeshMorphTargetList(TMorphableMeshObject* AOwner) : FOwner(AOwner) {}

void TMeshMorphTargetList::Translate(const TVector3f& AOffset)
{
  // Moves positions only; normals are directions and stay valid under an offset.
  for (Integer I = 0; I < Count(); ++I)
    GetTarget(I)->Translate(AOffset);
}

// ---- TMorphableMeshObject ----

const TMetaClass& TMorphableMeshObject::StaticClass()
{
  static const TMetaClass M("TMorphableMeshObject", &TMeshObject::StaticClass(), FactoryOf<TMorphableMeshObject>());
  return M;
}

TMorphableMeshObject::TMorphableMeshObject(TMeshObjectList* AOwner) : TMeshObject(AOwner) {}
TMorphableMeshObject::~TMorphableMeshObject() = default;

void TMorphableMeshObject::WriteToFiler(TVirtualWriter& AWriter) const
{
  TMeshObject::WriteToFiler(AWriter);
  // The order in the archive is mesh object data, this version number, then the targets. The
  // number comes before the list so that a reader can reject an unknown layout before reading any
  // target.
  AWriter.WriteInteger(0);
  FTargetList.WriteToFiler(AWriter);
}

void TMorphableMeshObject::ReadFromFiler(TVirtualReader& AReader)
{
  TMeshObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  FTargetList.ReadFromFiler(AReader);
}

void TMorphableMeshObject::Clear()
{
  TMeshObject::Clear();
  FTargetList.Clear();
}

void TMorphableMeshObject::Translate(const TVector3f& AOffset)
{
  // The object's own points and the targets must move together: ShowTarget and BlendTargets
  // overwrite the points from the targets, which would undo an offset applied to the object alone.
  TMeshObject::Translate(AOffset);
  FTargetList.Translate(AOffset);
}

void TMorphableMeshObject::Validate() const
{
  TMeshObject::Validate();
  const Integer Points = PointList().Count();
  for (Integer I = 0; I < FTargetList.Count(); ++I) {
    const TMeshMorphTarget* Target = FTargetList.GetTarget(I);
    const Integer TargetPoints = Target->PointList().Count();
    // ShowTarget replaces the object's points with the target's, so a different count could leave
    // face group indices pointing past the end. An empty target is allowed because showing it
    // keeps the current points: for an object of 100 points, 0 and 100 pass and 99 raises.
    if (TargetPoints != 0 && TargetPoints != Points)
      RaiseInvalid(Format("morph target %d holds %d points where the object has %d", I, TargetPoints, Points));
    const Integer Normals = Target->NormalList().Count();
    // The comparison is with the target's own points, so normals in a target without points raise
    // too.
    if (Normals != 0 && Normals != TargetPoints)
      RaiseInvalid(Format("morph target %d holds %d normals for %d points", I, Normals, TargetPoints));
  }
}

void TMorphableMeshObject::ShowTarget(Integer AIndex)
{
  // Besides having nothing to show, an empty list would give the clamp below an upper bound of -1,
  // under its lower bound of 0.
  if (FTargetList.Count() == 0)
    return;
  // Out-of-range numbers show the nearest end: with 10 targets, -1 shows target 0 and 12 shows
  // target 9.
  const TMeshMorphTarget* Target = FTargetList.GetTarget(std::clamp(AIndex, 0, FTargetList.Count() - 1));
  if (Target->PointList().Count() > 0)
    PointList().Assign(&Target->PointList());
  if (Target->NormalList().Count() > 0)
    NormalList().Assign(&Target->NormalList());
}

void TMorphableMeshObject::BlendTargets(Integer AFrom, Integer ATo, Single AFactor)
{
  if (FTargetList.Count() == 0)
    return;
  // The two end factors take the target as stored, without interpolating or normalizing again.
  if (AFactor == 0) {
    ShowTarget(AFrom);
    return;
  }
  if (AFactor == 1) {
    ShowTarget(ATo);
    return;
  }
  const Integer Last = FTargetList.Count() - 1;
  const TMeshMorphTarget* A = FTargetList.GetTarget(std::clamp(AFrom, 0, Last));
  const TMeshMorphTarget* B = FTargetList.GetTarget(std::clamp(ATo, 0, Last));
  // At factor 0.25, a coordinate of 2 in the first target and 6 in the second gives 3. AFactor
  // itself is not clamped here.
  if (A->PointList().Count() > 0)
    PointList().Lerp(&A->PointList(), &B->PointList(), AFactor);
  if (A->NormalList().Count() > 0) {
    NormalList().Lerp(&A->NormalList(), &B->NormalList(), AFactor);
    // Interpolation shortens normals that differ: halfway between two unit normals at right angles
    // the length is about 0.71, which would upset lighting.
    NormalList().Normalize();
  }
}
