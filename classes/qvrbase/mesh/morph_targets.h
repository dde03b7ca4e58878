// morph_targets.h - key frames of morph-animated models: each morph target holds a complete set of
// point positions and normals; a morphable mesh object shows one target or blends two.
// Main thread. A target list owns its targets; owner links are not owned.
#pragma once

#include "qvrbase/mesh/mesh_lists.h"
#include "qvrbase/mesh/mesh_objects.h"

class TMeshMorphTargetList;
class TMorphableMeshObject;

class TMeshMorphTarget : public TBaseMeshObject
{
public:
  using TOwnerArg = TMeshMorphTargetList*;
  explicit TMeshMorphTarget(TMeshMorphTargetList* AOwner = nullptr);   // appends itself to AOwner
  ~TMeshMorphTarget() override;                                        // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  TMeshMorphTargetList* Owner() const { return FOwner; }
  void SetOwner(TMeshMorphTargetList* AOwner) { FOwner = AOwner; }

private:
  TMeshMorphTargetList* FOwner = nullptr;         // not owned
};

// Owns its targets: reading takes morph targets only; clearing detaches and frees them.
class TMeshMorphTargetList : public TMeshOwningList<TMeshMorphTargetList, TMeshMorphTarget>
{
public:
  explicit TMeshMorphTargetList(TMorphableMeshObject* AOwner = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TMorphableMeshObject* Owner() const { return FOwner; }
  TMeshMorphTarget* GetTarget(Integer AIndex) const { return static_cast<TMeshMorphTarget*>(Items(AIndex)); }
  void Translate(const TVector3f& AOffset);

private:
  TMorphableMeshObject* FOwner;                   // not owned
};

class TMorphableMeshObject : public TMeshObject
{
public:
  explicit TMorphableMeshObject(TMeshObjectList* AOwner = nullptr);
  ~TMorphableMeshObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void Clear() override;                          // also frees the targets
  void Translate(const TVector3f& AOffset) override;   // the targets' points too
  // Also: every target holds as many points as the object (or none), normals one per point (or none).
  void Validate() const override;

  // Copies target AIndex (clamped to the targets present) into the object: its points and its
  // normals, each only when the target has them. Nothing without targets.
  void ShowTarget(Integer AIndex);
  // Factor exactly 0 or 1 shows a target; else the linear blend of the two (normals renormalised).
  // Both indices are clamped to the targets present; the factor is not (it may extrapolate).
  void BlendTargets(Integer AFrom, Integer ATo, Single AFactor);

  TMeshMorphTargetList& TargetList() { return FTargetList; }
  const TMeshMorphTargetList& TargetList() const { return FTargetList; }

private:
  TMeshMorphTargetList FTargetList{this};
};
