// skeleton.h - the skeleton every base mesh owns: frames of rigid transforms (also the per-bone
// tracks of skinned meshes), a hierarchy of numbered bones, colliders attached to bones, and the
// current pose, set from one frame, the interpolation of two or the blend of several; and the
// skeleton mesh object, whose points follow the bones by weights.
// Main thread. Lists own their items (frames, bones, colliders); a skeleton owns its lists and
// its pose; owner links are not owned. A bone number or transform the data lacks reads as the
// identity, never as a missing bone.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "qvrbase/mesh/morph_targets.h"

class TQVRBaseMesh;
class TSkeleton;
class TSkeletonBone;
class TSkeletonColliderList;
class TSkeletonFrameList;
class TStrings;

enum TSkeletonRotationKind : Byte { srkEuler, srkQuaternion };

// A list of rigid transforms: a pose of all bones, or the track of one bone over all frames.
class TSkeletonFrame : public TPersistentObject
{
public:
  using TOwnerArg = TSkeletonFrameList*;
  explicit TSkeletonFrame(TSkeletonFrameList* AOwner = nullptr);   // appends itself to AOwner
  ~TSkeletonFrame() override;                                      // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 1; reads version 0 too (Euler angles only: no quaternions, the Euler kind). The
  // matrix cache is dropped.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  // One matrix per transform, built when missing: the rotation (Euler X, then Y, then Z, or the
  // normalised quaternion) with the translation in row 3 (none beyond the translations held).
  // Empty for an unknown rotation kind.
  std::span<const TMatrix4f> GetMatrices();
  void DropMatrixCache() { FMatrixCacheValid = false; FMatrixCache.clear(); }
  void ClearTransforms();
  // Quaternion kind from pairs of lines "x y z" / "a b c d" (single spaces; missing numbers 0);
  // the quaternion stored is (-a, -b, -c, d).
  void ParsePoseLines(const TStrings& ALines);
  // The strict reading of a person's file before ParsePoseLines takes it: throws EConvertError
  // "line N: ..." unless every line is three numbers (a position) then four (a rotation), in
  // pairs; blank lines may only end the text.
  static void CheckPoseLines(const TStrings& ALines);
  // Quaternions in quaternion kind, else Euler angles.
  Integer GetTransformCount() const;

  TSkeletonFrameList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonFrameList* AOwner) { FOwner = AOwner; }
  const String& FrameName() const { return FFrameName; }
  void SetFrameName(const String& AName) { FFrameName = AName; }
  TAffineVectorList& Translations() { return FTranslations; }
  const TAffineVectorList& Translations() const { return FTranslations; }
  TAffineVectorList& EulerAngles() { return FEulerAngles; }          // radians about X, Y, Z
  const TAffineVectorList& EulerAngles() const { return FEulerAngles; }
  TQuaternionList& RotationQuats() { return FRotationQuats; }
  const TQuaternionList& RotationQuats() const { return FRotationQuats; }
  TSkeletonRotationKind RotationKind() const { return FRotationKind; }
  void SetRotationKind(TSkeletonRotationKind AValue) { FRotationKind = AValue; DropMatrixCache(); }

private:
  TSkeletonFrameList* FOwner = nullptr;           // not owned
  String FFrameName;
  TAffineVectorList FTranslations;
  TAffineVectorList FEulerAngles;
  TQuaternionList FRotationQuats;
  TSkeletonRotationKind FRotationKind = srkEuler;
  std::vector<TMatrix4f> FMatrixCache;
  bool FMatrixCacheValid = false;
};

// Owns its frames: reading takes frames only; clearing detaches and frees them.
class TSkeletonFrameList : public TMeshOwningList<TSkeletonFrameList, TSkeletonFrame>
{
public:
  explicit TSkeletonFrameList(TSkeleton* ASkeleton = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TSkeleton* Skeleton() const { return FSkeleton; }
  TSkeletonFrame* GetFrame(Integer AIndex) const { return static_cast<TSkeletonFrame*>(Items(AIndex)); }
  // AOut := M[A] + (M[B] - M[A]) AT element by element, M the matrices of frame AFrame (in a track
  // list: the track of bone AFrame, A and B animation frames). Every index is clamped to what the
  // lists hold; without a matrix the identity.
  void LerpBoneMatrix(TMatrix4f& AOut, Integer AFrame, Integer A, Integer B, Single AT) const;

private:
  TSkeleton* FSkeleton;                           // not owned
};

// A list of bones: the skeleton's root list, or a bone holding its children (owned: clearing
// detaches and frees them).
class TSkeletonBoneList : public TMeshOwningList<TSkeletonBoneList, TSkeletonBone>
{
public:
  explicit TSkeletonBoneList(TSkeleton* ASkeleton = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The children, then version 0. Every item must be a bone (EFilerException otherwise).
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  // Depth first, each bone before its children; the first hit, nullptr when none.
  virtual TSkeletonBone* FindByNumber(Integer ANumber) const;
  virtual TSkeletonBone* FindByName(const String& AName) const;   // exact, case-sensitive
  virtual void DrawBones(TQVRRenderContextInfo& ARci);
  // Every child: PoseMatrix := pose transform [BoneNumber] x parent PoseMatrix, then its children.
  virtual void UpdatePoseMatrices();

  TSkeletonBone* GetBone(Integer AIndex) const;
  TSkeleton* Skeleton() const { return FSkeleton; }
  void SetSkeleton(TSkeleton* ASkeleton);         // this list and every bone below it
  const TMatrix4f& PoseMatrix() const { return FPoseMatrix; }
  void SetPoseMatrix(const TMatrix4f& AValue) { FPoseMatrix = AValue; }

protected:
  void AfterObjectCreatedByReader(TPersistentObject* AItem) override;
  void DrawChildBones(TQVRRenderContextInfo& ARci);

private:
  TSkeleton* FSkeleton;                           // not owned
  TMatrix4f FPoseMatrix = IdentityMatrix4f;
};

class TSkeletonRootBoneList : public TSkeletonBoneList
{
public:
  using TSkeletonBoneList::TSkeletonBoneList;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  // White points and lines with lighting and colour material off, the enable bits restored after.
  void DrawBones(TQVRRenderContextInfo& ARci) override;
};

class TSkeletonBone : public TSkeletonBoneList
{
public:
  using TOwnerArg = TSkeletonBoneList*;
  // Bone numbers from archives lie in 0..cMaxBoneNumber: the bone index holds number + 1 slots.
  static constexpr Integer cMaxBoneNumber = 32767;

  explicit TSkeletonBone(TSkeletonBoneList* AOwner = nullptr);   // appends itself to AOwner
  ~TSkeletonBone() override;                                     // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Raises EFilerException for a bone number outside 0..cMaxBoneNumber.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void Clean() override;                          // also BoneNumber 0 and no name
  TSkeletonBone* FindByNumber(Integer ANumber) const override;
  TSkeletonBone* FindByName(const String& AName) const override;
  // A point of size 5 at its pose position in DisplayColor, a line from its parent, its children.
  void DrawBones(TQVRRenderContextInfo& ARci) override;
  // PoseMatrix := the pose's transform of BoneNumber (the identity when the pose lacks it) x the
  // parent's PoseMatrix; then the children.
  void UpdatePoseMatrices() override;

  TSkeletonBoneList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonBoneList* AOwner) { FOwner = AOwner; }
  Integer BoneNumber() const { return FBoneNumber; }
  void SetBoneNumber(Integer AValue) { FBoneNumber = AValue; }
  const String& BoneName() const { return FBoneName; }
  void SetBoneName(const String& AName) { FBoneName = AName; }
  Integer DisplayColor() const { return FDisplayColor; }       // bytes red, green, blue, alpha
  void SetDisplayColor(Integer AValue) { FDisplayColor = AValue; }

private:
  TSkeletonBoneList* FOwner = nullptr;            // not owned
  Integer FBoneNumber = 0;
  String FBoneName;
  Integer FDisplayColor = -1;
};

// An offset matrix attached to a bone.
class TSkeletonCollider : public TPersistentObject
{
public:
  using TOwnerArg = TSkeletonColliderList*;
  explicit TSkeletonCollider(TSkeletonColliderList* AOwner = nullptr);  // appends itself to AOwner
  ~TSkeletonCollider() override;                                        // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 0: the bone's number (-1 without bone), the 16 singles of the offset matrix.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  // OffsetMatrix x the bone's pose matrix x the owning mesh's world matrix; OffsetMatrix alone
  // without a bone.
  virtual void UpdateWorldMatrix();

  TSkeletonColliderList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonColliderList* AOwner) { FOwner = AOwner; }
  TSkeletonBone* Bone() const { return FBone; }
  void SetBone(TSkeletonBone* ABone) { FBone = ABone; }
  Integer BoneNumber() const { return FBoneNumber; }
  const TMatrix4f& OffsetMatrix() const { return FOffsetMatrix; }
  void SetOffsetMatrix(const TMatrix4f& AValue) { FOffsetMatrix = AValue; }
  const TMatrix4f& WorldMatrix() const { return FWorldMatrix; }
  bool FollowBone() const { return FFollowBone; }
  void SetFollowBone(bool AValue) { FFollowBone = AValue; }

private:
  TSkeletonColliderList* FOwner = nullptr;        // not owned
  TSkeletonBone* FBone = nullptr;                 // not owned
  Integer FBoneNumber = -1;
  TMatrix4f FOffsetMatrix = IdentityMatrix4f;
  TMatrix4f FWorldMatrix = IdentityMatrix4f;
  bool FFollowBone = true;
};

// Owns its colliders: reading takes colliders only; clearing detaches and frees them.
class TSkeletonColliderList : public TMeshOwningList<TSkeletonColliderList, TSkeletonCollider>
{
public:
  explicit TSkeletonColliderList(TSkeleton* ASkeleton = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Each collider read is bound to its skeleton's bone of its number.
  void ReadFromFiler(TVirtualReader& AReader) override;

  TSkeleton* Skeleton() const { return FSkeleton; }
  TSkeletonCollider* GetCollider(Integer AIndex) const { return static_cast<TSkeletonCollider*>(Items(AIndex)); }
  // Every collider that follows its bone updates its world matrix.
  void UpdateFollowing();

private:
  TSkeleton* FSkeleton;                           // not owned
};

// One term of a blended pose; memory only. The external lists (not owned, may be nullptr)
// replace the entry's own interpolation for all but the first entry.
struct TSkeletonBlendEntry
{
  Integer FrameA = 0;
  Integer FrameB = 0;
  Single Factor = 0;
  Single Weight = 1;
  const TAffineVectorList* ExternalTranslations = nullptr;
  const TAffineVectorList* ExternalEulerAngles = nullptr;
  const TQuaternionList* ExternalQuaternions = nullptr;
};

class TSkeleton : public TPersistentObject
{
public:
  using TOwnerArg = TQVRBaseMesh*;
  explicit TSkeleton(TQVRBaseMesh* AOwner = nullptr);
  ~TSkeleton() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 1 with colliders (root bones, frames, colliders), version 0 without.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  // Clears first; reads versions 0 and 1.
  void ReadFromFiler(TVirtualReader& AReader) override;

  // The current pose, made from frame 0 when missing; nullptr without frames.
  TSkeletonFrame* GetPose();
  // Frame indices are clamped to the frames present; without frames nothing happens.
  void SetPose(Integer AFrame);
  void SetPoseLerp(Integer AFrameA, Integer AFrameB, Single AT);
  // One entry: SetPoseLerp of it. Several: entry 0's interpolation (translations scaled by its
  // weight), then every further entry's translations and angles added, its rotations combined.
  void SetPoseBlend(std::span<const TSkeletonBlendEntry> AEntries);
  // nullptr for a number no bone has; a later bone of the same number wins.
  TSkeletonBone* BoneWithNumber(Integer ANumber);
  void DropBoneIndex() { FBoneIndex.clear(); FBoneIndexValid = false; }
  // Moves the bones to the pose, the following colliders with them, and deforms every skeleton
  // mesh object of the owning mesh. Nothing without mesh objects or without a pose.
  void ApplyToMeshes(bool ANormalize);
  void CopyPoseFrom(TSkeleton& AOther);
  void Clear();

  TQVRBaseMesh* Owner() const { return FOwner; }
  void SetOwner(TQVRBaseMesh* AOwner) { FOwner = AOwner; }
  TSkeletonRootBoneList& RootBones() { return FRootBones; }
  const TSkeletonRootBoneList& RootBones() const { return FRootBones; }
  TSkeletonFrameList& Frames() { return FFrames; }
  const TSkeletonFrameList& Frames() const { return FFrames; }
  TSkeletonColliderList& Colliders() { return FColliders; }
  const TSkeletonColliderList& Colliders() const { return FColliders; }
  TSkeletonFrame* Pose() const { return FPose.get(); }

private:
  Integer ClampFrame(Integer AFrame) const;
  // The interpolation of two frames into AInto's lists (its rotation kind set from frame A).
  void LerpFrames(Integer AFrameA, Integer AFrameB, Single AT, TSkeletonFrame& AInto);

  TQVRBaseMesh* FOwner;                           // not owned
  TSkeletonRootBoneList FRootBones{this};
  TSkeletonFrameList FFrames{this};
  TSkeletonColliderList FColliders{this};
  std::unique_ptr<TSkeletonFrame> FPose;
  std::vector<TSkeletonBone*> FBoneIndex;         // by number; not owned
  bool FBoneIndexValid = false;
};

// One entry of a weight table: 8 bytes in archives (int32 bone number, single weight).
struct TVertexBoneWeight
{
  Integer BoneNumber = 0;
  Single Weight = 0;
};
static_assert(sizeof(TVertexBoneWeight) == 8);

// The bone weights of a mesh object's points: WeightCapacity rows of WeightsPerVertex entries,
// row i for point i, used in column order up to the first zero weight. New entries are zero.
class TMeshBoneWeights
{
public:
  // Archives hold at most this many weights per point (each makes a bone-space copy of the points).
  static constexpr Integer cMaxWeightsPerVertex = 64;

  Integer WeightedVertexCount() const { return FWeightedVertexCount; }
  Integer WeightCapacity() const { return FWeightCapacity; }
  Integer WeightsPerVertex() const { return FWeightsPerVertex; }
  // Nothing when unchanged; grows the capacity to n + 16 when it is below n.
  void SetWeightedVertexCount(Integer ACount);
  void SetWeightCapacity(Integer ACapacity);
  void SetWeightsPerVertex(Integer ACount);
  // Raises EListError outside the table.
  void SetBoneWeight(Integer APoint, Integer AColumn, Integer ABoneNumber, Single AWeight);
  const TVertexBoneWeight& BoneWeight(Integer APoint, Integer AColumn) const;
  // The whole table, TableRows rows of TableColumns entries, row by row.
  std::span<const TVertexBoneWeight> BoneWeights() const { return FBoneWeights; }
  // Row APoint (below TableRows) of TableColumns entries; no range check.
  const TVertexBoneWeight* WeightRow(Integer APoint) const { return FBoneWeights.data() + std::size_t(APoint) * std::size_t(FTableColumns); }
  // Reallocates for the capacity and columns, keeping the entries of the rows in use that fit
  // (zero size frees it).
  void ResizeWeights();
  void ClearWeights();

  // Rows and columns the table holds (the capacity and columns once resized).
  Integer TableRows() const { return FTableRows; }
  Integer TableColumns() const { return FTableColumns; }

protected:
  // The weighted count, the columns, then the rows in use as raw little-endian entries.
  void WriteWeights(TVirtualWriter& AWriter) const;
  // Raises EFilerException (with AClass's name) for negative counts, more than
  // cMaxWeightsPerVertex columns and rows past the bytes left.
  void ReadWeights(TVirtualReader& AReader, TClass AClass);

private:
  std::vector<TVertexBoneWeight> FBoneWeights;
  Integer FTableRows = 0;
  Integer FTableColumns = 0;
  Integer FWeightedVertexCount = 0;
  Integer FWeightCapacity = 0;
  Integer FWeightsPerVertex = 0;
};

class TSkeletonMeshObject : public TMorphableMeshObject, public TMeshBoneWeights
{
public:
  explicit TSkeletonMeshObject(TMeshObjectList* AOwner = nullptr);
  ~TSkeletonMeshObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void Clear() override;
  // Also: rows for every point, bone numbers in 0..TSkeletonBone::cMaxBoneNumber.
  void Validate() const override;

  // One copy per weight column of the points and normals in the space of the bone that column
  // names (the inverse of its pose matrix; the identity for a number no bone has).
  void BuildBoneSpaceCopies();
  // Points and normals := the weighted sum of the copies moved by the bones' pose matrices.
  void ApplyPose(bool ANormalize);
  Integer BoneSpaceCopyCount() const { return Integer(FBoneSpaceCopies.size()); }
  // The skeleton of the base mesh that owns the list, nullptr when detached.
  TSkeleton* OwnerSkeleton() const;

private:
  std::vector<std::unique_ptr<TBaseMeshObject>> FBoneSpaceCopies;
};
