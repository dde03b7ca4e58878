// skeleton.cpp - skeleton frames, bones, colliders, poses and the skeleton mesh object.
#include "qvrbase/mesh/skeleton.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/mesh_lists.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/format.h"
#include "rtl/string_list.h"

namespace {

// The fields of a line split at single spaces; a missing field is empty.
std::vector<String> SkeletonLineFields(const String& ALine, size_t ACount)
{
  // At most ACount - 1 splits are made and the last field takes the rest of the line: "1 2 3 4"
  // with ACount 3 gives "1", "2" and "3 4". Two spaces in a row give an empty field between them.
  std::vector<String> Fields;
  size_t Start = 0;
  while (Fields.size() + 1 < ACount) {
    const size_t Space = ALine.find(' ', Start);
    if (Space == String::npos)
      break;
    Fields.push_back(ALine.substr(Start, Space - Start));
    Start = Space + 1;
  }
  Fields.push_back(ALine.substr(Start));
  // Pads a short line: "1 2" with ACount 3 gets an empty third field.
  Fields.resize(ACount);
  return Fields;
}

Single SkeletonNumber(const String& AText)
{
  // Text that does not convert counts as 0, so ParsePoseLines gets a pose from incomplete lines
  // too; CheckPoseLines is the strict counterpart.
  return Single(TextToFloatDef(AText, 0));
}

void SkeletonWriteSingle(TVirtualWriter& AWriter, Single AValue)
{
  AWriter.Write(&AValue, 4);
}

Single SkeletonReadSingle(TVirtualReader& AReader)
{
  Byte Bytes[4];
  AReader.Read(Bytes, 4);
  Single V;
  // Copied byte for byte in the machine's own order, the way SkeletonWriteSingle wrote it.
  std::memcpy(&V, Bytes, 4);
  return V;
}

}  // namespace

// ---- TSkeletonFrame ----

const TMetaClass& TSkeletonFrame::StaticClass()
{
  static const TMetaClass M("TSkeletonFrame", &TPersistentObject::StaticClass(), FactoryOf<TSkeletonFrame>());
  return M;
}

TSkeletonFrame::TSkeletonFrame(TSkeletonFrameList* AOwner) : FOwner(AOwner)
{
  if (AOwner)
    AOwner->Add(this);
}

TSkeletonFrame::~TSkeletonFrame()
{
  // Leaving the list here means that deleting a frame directly leaves no dangling pointer in its
  // owner.
  if (FOwner)
    FOwner->Remove(this);
}

void TSkeletonFrame::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  // Version 1 stands for the quaternions and the rotation kind that follow the Euler angles; a
  // version 0 record ends before them.
  AWriter.WriteInteger(1);
  AWriter.WriteString(FFrameName);
  FTranslations.WriteToFiler(AWriter);
  FEulerAngles.WriteToFiler(AWriter);
  FRotationQuats.WriteToFiler(AWriter);
  AWriter.WriteInteger(FRotationKind);
}

void TSkeletonFrame::ReadFromFiler(TVirtualReader& AReader)
{
  TPersistentObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0 && Version != 1)
    RaiseFilerException(Version);
  FFrameName = AReader.ReadString();
  FTranslations.ReadFromFiler(AReader);
  FEulerAngles.ReadFromFiler(AReader);
  if (Version == 1) {
    FRotationQuats.ReadFromFiler(AReader);
    const Integer Kind = AReader.ReadInteger();
    // The range is that of one byte. A kind inside it that is neither Euler nor quaternion is
    // kept, and GetMatrices then gives an empty span.
    if (Kind < 0 || Kind > 255)
      throw EFilerException(Format("%s: rotation kind %d outside 0..255", ClassName(), Kind));
    FRotationKind = TSkeletonRotationKind(Kind);
  } else {
    // A version 0 record carries no quaternions, so those left from earlier use of this object
    // have to go.
    FRotationQuats.Clear();
    FRotationKind = srkEuler;
  }
  // The cached matrices were built from the lists just replaced.
  DropMatrixCache();
}

Integer TSkeletonFrame::GetTransformCount() const
{
  // The rotations set the count, not the translations: 3 translations with 2 rotations make 2
  // transforms.
  return FRotationKind == srkQuaternion ? FRotationQuats.Count() : FEulerAngles.Count();
}

std::span<const TMatrix4f> TSkeletonFrame::GetMatrices()
{
  // The span points into FMatrixCache, so it holds only until the cache is rebuilt. Code that
  // edits the lists has to call DropMatrixCache afterwards, as LerpFrames does.
  if (FMatrixCacheValid)
    return FMatrixCache;
  FMatrixCache.clear();
  if (FRotationKind == srkEuler || FRotationKind == srkQuaternion) {
    const Integer N = GetTransformCount();
    FMatrixCache.resize(std::size_t(N));
    for (Integer I = 0; I < N; ++I) {
      TMatrix4f R = IdentityMatrix4f;
      // The turns are applied about X, then Y, then Z, each new one as the second factor. An angle
      // of 0 is skipped because its matrix is the identity. R is both a factor and the result, so
      // Mat4Multiply must allow that.
      if (FRotationKind == srkEuler) {
        const TVector3f& A = FEulerAngles[I];
        Single S, C;
        if (A.X != 0) {
          FloatSinCos(A.X, S, C);
          R = Mat4RotationXSinCos(S, C);
        }
        if (A.Y != 0) {
          FloatSinCos(A.Y, S, C);
          Mat4Multiply(R, Mat4RotationYSinCos(S, C), R);
        }
        if (A.Z != 0) {
          FloatSinCos(A.Z, S, C);
          Mat4Multiply(R, Mat4RotationZSinCos(S, C), R);
        }
      } else
        QuatToMatrix(FRotationQuats[I], R);
      // Why: a frame with fewer translations than rotations keeps the rest at the origin.
      const TVector3f T = I < FTranslations.Count() ? FTranslations[I] : NullVector3f;
      // The translation sits in the fourth row, the one DrawBones reads as the bone's position.
      R[3] = {T.X, T.Y, T.Z, 1};
      FMatrixCache[std::size_t(I)] = R;
    }
  }
  // Set for an empty result as well, so that it is not worked out again at the next call.
  FMatrixCacheValid = true;
  return FMatrixCache;
}

void TSkeletonFrame::ClearTransforms()
{
  FTranslations.Clear();
  FEulerAngles.Clear();
  FRotationQuats.Clear();
  DropMatrixCache();
}

void TSkeletonFrame::ParsePoseLines(const TStrings& ALines)
{
  FRotationKind = srkQuaternion;
  // This also drops the matrix cache; nothing in the loop below builds it again, so the additions
  // need no second drop.
  ClearTransforms();
  for (Integer Pair = 0; Pair < ALines.Count() / 2; ++Pair) {
    const String Position = ALines[2 * Pair];
    const String Rotation = ALines[2 * Pair + 1];
    TVector3f T{};
    // A line without a space leaves the translation at zero, but the pair still adds its entry, so
    // the bones after it keep their numbers.
    if (Position.find(' ') != String::npos) {
      const std::vector<String> F = SkeletonLineFields(Position, 3);
      T = {SkeletonNumber(F[0]), SkeletonNumber(F[1]), SkeletonNumber(F[2])};
    }
    TQuaternion Q{0, 0, 0, 0};
    if (Rotation.find(' ') != String::npos) {
      const std::vector<String> F = SkeletonLineFields(Rotation, 4);
      // Negating the vector part gives the conjugate, which for a unit quaternion is the opposite
      // rotation: "0 0 0.6 0.8" is stored as (0, 0, -0.6, 0.8).
      Q = {-SkeletonNumber(F[0]), -SkeletonNumber(F[1]), -SkeletonNumber(F[2]), SkeletonNumber(F[3])};
    }
    FTranslations.Add(T);
    FRotationQuats.Add(Q);
  }
}

void TSkeletonFrame::CheckPoseLines(const TStrings& ALines)
{
  // Blank lines at the end are ignored. If nothing else is there, Last becomes -1, and as -1 % 2
  // is -1 in C++, an empty list passes.
  Integer Last = ALines.Count() - 1;
  while (Last >= 0 && Trim(ALines[Last]).empty())
    --Last;
  // An even last index means an odd number of lines: Last = 4 is five lines, the fifth a position
  // on its own.
  if (Last % 2 == 0)
    throw EConvertError(Format("line %d: a position without its rotation line", Last + 1));
  for (Integer I = 0; I <= Last; ++I) {
    // Even indexes hold positions with 3 numbers, odd ones rotations with 4.
    const size_t Wanted = I % 2 == 0 ? 3 : 4;
    const String Line = Trim(ALines[I]);
    size_t Fields = 0;
    // After the last field Start is size + 1, which ends the loop. The <= lets an empty line run
    // once, so a blank line in the middle is rejected and not passed over.
    for (size_t Start = 0; Start <= Line.size();) {
      size_t End = Line.find(' ', Start);
      if (End == String::npos)
        End = Line.size();
      Single Value = 0;
      if (!TryStrToFloat(Line.substr(Start, End - Start), Value))
        throw EConvertError(Format("line %d: \"%s\" is not %d numbers", I + 1, Line, Integer(Wanted)));
      ++Fields;
      Start = End + 1;
    }
    if (Fields != Wanted)
      throw EConvertError(Format("line %d: \"%s\" is not %d numbers", I + 1, Line, Integer(Wanted)));
  }
}

// ---- TSkeletonFrameList ----

const TMetaClass& TSkeletonFrameList::StaticClass()
{
  static const TMetaClass M("TSkeletonFrameList", &TPersistentObjectList::StaticClass(), FactoryOf<TSkeletonFrameList>());
  return M;
}

TSkeletonFrameList::TSkeletonFrameList(TSkeleton* ASkeleton) : FSkeleton(ASkeleton) {}

void TSkeletonFrameList::LerpBoneMatrix(TMatrix4f& AOut, Integer AFrame, Integer A, Integer B, Single AT) const
{
  // The identity is what the caller gets when there are no frames or the frame has no matrices.
  AOut = IdentityMatrix4f;
  if (Count() == 0)
    return;
  const std::span<const TMatrix4f> M = GetFrame(std::clamp(AFrame, 0, Count() - 1))->GetMatrices();
  if (M.empty())
    return;
  const Integer Last = Integer(M.size()) - 1;
  // Both indexes pick matrices of the same frame, so this blends between two bones and not between
  // two moments. They are clamped: with 5 matrices, index 7 takes matrix 4.
  Mat4Lerp(M[std::size_t(std::clamp(A, 0, Last))], M[std::size_t(std::clamp(B, 0, Last))], AOut, AT);
}

// ---- TSkeletonBoneList ----

const TMetaClass& TSkeletonBoneList::StaticClass()
{
  static const TMetaClass M("TSkeletonBoneList", &TPersistentObjectList::StaticClass(), FactoryOf<TSkeletonBoneList>());
  return M;
}

TSkeletonBoneList::TSkeletonBoneList(TSkeleton* ASkeleton) : FSkeleton(ASkeleton) {}

TSkeletonBone* TSkeletonBoneList::GetBone(Integer AIndex) const
{
  // The cast is unchecked, so the list must hold nothing but TSkeletonBone items.
  return static_cast<TSkeletonBone*>(Items(AIndex));
}

void TSkeletonBoneList::AfterObjectCreatedByReader(TPersistentObject* AItem)
{
  TMeshOwningList::AfterObjectCreatedByReader(AItem);
  // A bone made without an owner has no skeleton, and UpdatePoseMatrices reaches the pose through
  // it.
  static_cast<TSkeletonBone*>(AItem)->SetSkeleton(FSkeleton);
}

void TSkeletonBoneList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObjectList::WriteToFiler(AWriter);
  // Each class in the chain writes its own version after its base's data, so a bone's record holds
  // this number and later another from TSkeletonBone.
  AWriter.WriteInteger(0);
}

void TSkeletonBoneList::ReadFromFiler(TVirtualReader& AReader)
{
  TMeshOwningList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
}

void TSkeletonBoneList::SetSkeleton(TSkeleton* ASkeleton)
{
  FSkeleton = ASkeleton;
  // A bone is itself a bone list, so the call goes on down through its children.
  for (Integer I = 0; I < Count(); ++I)
    GetBone(I)->SetSkeleton(ASkeleton);
}

TSkeletonBone* TSkeletonBoneList::FindByNumber(Integer ANumber) const
{
  // Depth first: each bone tests itself, then its children. If a number occurs twice, the first
  // bone in tree order wins, while BoneWithNumber keeps the last.
  for (Integer I = 0; I < Count(); ++I)
    if (TSkeletonBone* Found = GetBone(I)->FindByNumber(ANumber))
      return Found;
  return nullptr;
}

TSkeletonBone* TSkeletonBoneList::FindByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (TSkeletonBone* Found = GetBone(I)->FindByName(AName))
      return Found;
  return nullptr;
}

void TSkeletonBoneList::DrawChildBones(TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I)
    GetBone(I)->DrawBones(ARci);
}

void TSkeletonBoneList::DrawBones(TQVRRenderContextInfo& ARci)
{
  DrawChildBones(ARci);
}

void TSkeletonBoneList::UpdatePoseMatrices()
{
  for (Integer I = 0; I < Count(); ++I)
    GetBone(I)->UpdatePoseMatrices();
}

// ---- TSkeletonRootBoneList ----

const TMetaClass& TSkeletonRootBoneList::StaticClass()
{
  static const TMetaClass M("TSkeletonRootBoneList", &TSkeletonBoneList::StaticClass(),
                            FactoryOf<TSkeletonRootBoneList>());
  return M;
}

void TSkeletonRootBoneList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TSkeletonBoneList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
}

void TSkeletonRootBoneList::ReadFromFiler(TVirtualReader& AReader)
{
  TSkeletonBoneList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
}

void TSkeletonRootBoneList::DrawBones(TQVRRenderContextInfo& ARci)
{
  // This saves the enable flags, so glPopAttrib brings lighting and colour material back. The
  // current colour is not among them and stays as the last bone set it.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  DrawChildBones(ARci);
  glPopAttrib();
}

// ---- TSkeletonBone ----

const TMetaClass& TSkeletonBone::StaticClass()
{
  static const TMetaClass M("TSkeletonBone", &TSkeletonBoneList::StaticClass(), FactoryOf<TSkeletonBone>());
  return M;
}

TSkeletonBone::TSkeletonBone(TSkeletonBoneList* AOwner)
  : TSkeletonBoneList(AOwner ? AOwner->Skeleton() : nullptr), FOwner(AOwner)
{
  // The bone took its skeleton from the owner above; without an owner it has none until
  // SetSkeleton is called.
  if (AOwner)
    AOwner->Add(this);
}

TSkeletonBone::~TSkeletonBone()
{
  if (FOwner)
    FOwner->Remove(this);
}

void TSkeletonBone::WriteToFiler(TVirtualWriter& AWriter) const
{
  // The list part comes before the bone's own fields, so name, number and colour follow the
  // children; ReadFromFiler depends on that order.
  TSkeletonBoneList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  AWriter.WriteString(FBoneName);
  AWriter.WriteInteger(FBoneNumber);
  AWriter.WriteInteger(FDisplayColor);
}

void TSkeletonBone::ReadFromFiler(TVirtualReader& AReader)
{
  TSkeletonBoneList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  FBoneName = AReader.ReadString();
  const Integer Number = AReader.ReadInteger();
  // Why: the skeleton's bone index holds number + 1 slots, so a wild number would allocate gigabytes.
  if (Number < 0 || Number > cMaxBoneNumber)
    throw EFilerException(Format("%s \"%s\": bone number %d outside 0..%d", ClassName(), FBoneName, Number, cMaxBoneNumber));
  FBoneNumber = Number;
  FDisplayColor = AReader.ReadInteger();
}

void TSkeletonBone::Clean()
{
  TSkeletonBoneList::Clean();
  FBoneNumber = 0;
  FBoneName.clear();
}

TSkeletonBone* TSkeletonBone::FindByNumber(Integer ANumber) const
{
  if (FBoneNumber == ANumber)
    return const_cast<TSkeletonBone*>(this);
  // The bone itself was tested first, so it takes precedence over descendants with the same
  // number.
  return TSkeletonBoneList::FindByNumber(ANumber);
}

TSkeletonBone* TSkeletonBone::FindByName(const String& AName) const
{
  if (FBoneName == AName)
    return const_cast<TSkeletonBone*>(this);
  return TSkeletonBoneList::FindByName(AName);
}

void TSkeletonBone::UpdatePoseMatrices()
{
  // Stays the identity when there is no skeleton, no pose or no matrix for this bone's number; the
  // bone then simply follows its parent.
  TMatrix4f Local = IdentityMatrix4f;
  if (TSkeleton* Skeleton = this->Skeleton())
    if (TSkeletonFrame* Pose = Skeleton->GetPose()) {
      const std::span<const TMatrix4f> M = Pose->GetMatrices();
      if (FBoneNumber >= 0 && std::size_t(FBoneNumber) < M.size())
        Local = M[std::size_t(FBoneNumber)];
    }
  TMatrix4f Pose;
  // The bone's own matrix comes first and the owner's second: a local translation of x = 3 under
  // an unrotated parent at x = 2 ends at x = 5.
  Mat4Multiply(Local, FOwner ? FOwner->PoseMatrix() : IdentityMatrix4f, Pose);
  SetPoseMatrix(Pose);
  // The children multiply by this bone's pose matrix, so they must come after it has been set.
  TSkeletonBoneList::UpdatePoseMatrices();
}

void TSkeletonBone::DrawBones(TQVRRenderContextInfo& ARci)
{
  // Red is in the low byte, then green, blue and alpha, so 0xFF0000FF is opaque red. The unsigned
  // type keeps the shift by 24 from carrying the sign into alpha.
  const Cardinal C = Cardinal(FDisplayColor);
  glPointSize(5);
  glBegin(GL_POINTS);
  glColor4f(Single(C & 255) / 255, Single(C >> 8 & 255) / 255, Single(C >> 16 & 255) / 255, Single(C >> 24) / 255);
  glVertex3fv(&PoseMatrix()[3].X);
  glEnd();
  // Reset by hand, because the attribute push in TSkeletonRootBoneList::DrawBones does not cover
  // the point size.
  glPointSize(1);
  // A top-level bone is owned by a plain root list, so the cast gives nullptr and no line to a
  // parent is drawn.
  if (auto* Parent = dynamic_cast<TSkeletonBone*>(FOwner)) {
    glBegin(GL_LINES);
    glVertex3fv(&Parent->PoseMatrix()[3].X);
    glVertex3fv(&PoseMatrix()[3].X);
    glEnd();
  }
  DrawChildBones(ARci);
}

// ---- TSkeletonCollider ----

const TMetaClass& TSkeletonCollider::StaticClass()
{
  static const TMetaClass M("TSkeletonCollider", &TPersistentObject::StaticClass(), FactoryOf<TSkeletonCollider>());
  return M;
}

TSkeletonCollider::TSkeletonCollider(TSkeletonColliderList* AOwner) : FOwner(AOwner)
{
  if (AOwner)
    AOwner->Add(this);
}

TSkeletonCollider::~TSkeletonCollider()
{
  if (FOwner)
    FOwner->Remove(this);
}

void TSkeletonCollider::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  // The bone is saved by number, with -1 for none, since a pointer would mean nothing in the
  // archive.
  AWriter.WriteInteger(FBone ? FBone->BoneNumber() : -1);
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 4; ++C)
      SkeletonWriteSingle(AWriter, FOffsetMatrix[R][C]);
}

void TSkeletonCollider::ReadFromFiler(TVirtualReader& AReader)
{
  TPersistentObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  const Integer Number = AReader.ReadInteger();
  if (Number < -1 || Number > TSkeletonBone::cMaxBoneNumber)
    throw EFilerException(Format("%s: bone number %d outside -1..%d", ClassName(), Number, TSkeletonBone::cMaxBoneNumber));
  // Just the number is kept for now; TSkeletonColliderList::ReadFromFiler turns it into a bone
  // after the list has been read.
  FBoneNumber = Number;
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 4; ++C)
      FOffsetMatrix[R][C] = SkeletonReadSingle(AReader);
}

void TSkeletonCollider::UpdateWorldMatrix()
{
  // Without a bone the offset serves as the world matrix as it stands; the mesh's world matrix is
  // not applied.
  if (!FBone) {
    FWorldMatrix = FOffsetMatrix;
    return;
  }
  // A copy, since the multiplication below writes into B and must not change the bone. The chain
  // is offset, bone pose, then the mesh's world matrix, so the pose matrices have to be current.
  TMatrix4f B = FBone->PoseMatrix();
  TSkeleton* Skeleton = FOwner ? FOwner->Skeleton() : nullptr;
  if (Skeleton && Skeleton->Owner())
    Mat4Multiply(B, Skeleton->Owner()->GetWorldMatrix(), B);
  Mat4Multiply(FOffsetMatrix, B, FWorldMatrix);
}

// ---- TSkeletonColliderList ----

const TMetaClass& TSkeletonColliderList::StaticClass()
{
  static const TMetaClass M("TSkeletonColliderList", &TPersistentObjectList::StaticClass(),
                            FactoryOf<TSkeletonColliderList>());
  return M;
}

TSkeletonColliderList::TSkeletonColliderList(TSkeleton* ASkeleton) : FSkeleton(ASkeleton) {}

void TSkeletonColliderList::ReadFromFiler(TVirtualReader& AReader)
{
  TMeshOwningList::ReadFromFiler(AReader);
  for (Integer I = 0; I < Count(); ++I) {
    TSkeletonCollider* Collider = GetCollider(I);
    // The bones must be loaded by now, which is why TSkeleton::ReadFromFiler reads them before the
    // colliders. A number that no bone has is looked up as nullptr.
    if (FSkeleton && Collider->BoneNumber() != -1)
      Collider->SetBone(FSkeleton->BoneWithNumber(Collider->BoneNumber()));
  }
}

void TSkeletonColliderList::UpdateFollowing()
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetCollider(I)->FollowBone())
      GetCollider(I)->UpdateWorldMatrix();
}

// ---- TSkeleton ----

const TMetaClass& TSkeleton::StaticClass()
{
  static const TMetaClass M("TSkeleton", &TPersistentObject::StaticClass(), FactoryOf<TSkeleton>());
  return M;
}

TSkeleton::TSkeleton(TQVRBaseMesh* AOwner) : FOwner(AOwner) {}

TSkeleton::~TSkeleton()
{
  Clear();
}

void TSkeleton::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  const bool Colliders = FColliders.Count() > 0;
  // Version 1 is written only when there are colliders; without them the record is version 0 and
  // has no collider part.
  AWriter.WriteInteger(Colliders ? 1 : 0);
  FRootBones.WriteToFiler(AWriter);
  FFrames.WriteToFiler(AWriter);
  if (Colliders)
    FColliders.WriteToFiler(AWriter);
}

void TSkeleton::ReadFromFiler(TVirtualReader& AReader)
{
  // Comes before the lists, whose items the reader creates by class.
  RegisterMeshClasses();
  TPersistentObject::ReadFromFiler(AReader);
  // The old content goes before the version is checked, so an unknown version leaves the skeleton
  // empty.
  Clear();
  const Integer Version = AReader.ReadInteger();
  if (Version != 0 && Version != 1)
    RaiseFilerException(Version);
  FRootBones.ReadFromFiler(AReader);
  FFrames.ReadFromFiler(AReader);
  if (Version == 1)
    FColliders.ReadFromFiler(AReader);
}

Integer TSkeleton::ClampFrame(Integer AFrame) const
{
  // Needs at least one frame: with none the upper bound would be -1, below the lower one, which
  // std::clamp does not allow. SetPose, SetPoseLerp and SetPoseBlend test the count first.
  return std::clamp(AFrame, 0, FFrames.Count() - 1);
}

TSkeletonFrame* TSkeleton::GetPose()
{
  // The pose is made from frame 0 on first use, so a null result means that there are no frames.
  if (!FPose && FFrames.Count() > 0)
    SetPose(0);
  return FPose.get();
}

void TSkeleton::SetPose(Integer AFrame)
{
  if (FFrames.Count() == 0)
    return;
  // A clone, so that CopyPoseFrom can overwrite the pose without changing the stored frame.
  std::unique_ptr<TPersistentObject> Clone = FFrames.GetFrame(ClampFrame(AFrame))->CreateClone();
  FPose.reset(static_cast<TSkeletonFrame*>(Clone.release()));
}

void TSkeleton::LerpFrames(Integer AFrameA, Integer AFrameB, Single AT, TSkeletonFrame& AInto)
{
  const TSkeletonFrame* A = FFrames.GetFrame(ClampFrame(AFrameA));
  const TSkeletonFrame* B = FFrames.GetFrame(ClampFrame(AFrameB));
  // Frame A alone decides the rotation kind, and just that kind's lists are blended, so both
  // frames should use the same one.
  AInto.SetRotationKind(A->RotationKind());
  AInto.Translations().Lerp(&A->Translations(), &B->Translations(), AT);
  if (A->RotationKind() == srkEuler)
    AInto.EulerAngles().BlendAngles(&A->EulerAngles(), &B->EulerAngles(), AT);
  else
    AInto.RotationQuats().Lerp(&A->RotationQuats(), &B->RotationQuats(), AT);
  AInto.DropMatrixCache();
}

void TSkeleton::SetPoseLerp(Integer AFrameA, Integer AFrameB, Single AT)
{
  if (FFrames.Count() == 0)
    return;
  // Built aside and moved in at the end, so an exception on the way leaves the present pose in
  // place.
  auto Pose = std::make_unique<TSkeletonFrame>();
  LerpFrames(AFrameA, AFrameB, AT, *Pose);
  FPose = std::move(Pose);
}

void TSkeleton::SetPoseBlend(std::span<const TSkeletonBlendEntry> AEntries)
{
  if (AEntries.empty() || FFrames.Count() == 0)
    return;
  const TSkeletonBlendEntry& First = AEntries[0];
  // A single entry is a plain interpolation between its two frames, and its Weight is not used.
  if (AEntries.size() == 1) {
    SetPoseLerp(First.FrameA, First.FrameB, First.Factor);
    return;
  }
  auto Pose = std::make_unique<TSkeletonFrame>();
  LerpFrames(First.FrameA, First.FrameB, First.Factor, *Pose);
  // Scales the translations alone: x = 8 with weight 0.25 becomes 2 before the other entries are
  // added.
  if (First.Weight != 1)
    Pose->Translations().Scale(First.Weight);
  // A scratch frame without an owner, refilled by LerpFrames for each further entry.
  TSkeletonFrame Own;
  for (size_t I = 1; I < AEntries.size(); ++I) {
    const TSkeletonBlendEntry& E = AEntries[I];
    LerpFrames(E.FrameA, E.FrameB, E.Factor, Own);
    // An external list takes the place of the entry's own one. Translations and rotations are
    // chosen separately, so an entry may replace just one of them.
    Pose->Translations().AddScaledList(E.ExternalTranslations ? *E.ExternalTranslations : Own.Translations(), 1);
    if (Pose->RotationKind() == srkEuler)
      Pose->EulerAngles().AddScaledList(E.ExternalEulerAngles ? *E.ExternalEulerAngles : Own.EulerAngles(), 1);
    else
      Pose->RotationQuats().AddScaledList(E.ExternalQuaternions ? *E.ExternalQuaternions : Own.RotationQuats(), 1);
  }
  // The lists have been added to since LerpFrames dropped the cache.
  Pose->DropMatrixCache();
  FPose = std::move(Pose);
}

TSkeletonBone* TSkeleton::BoneWithNumber(Integer ANumber)
{
  // The index is built at the first lookup and kept until DropBoneIndex. ApplyPose asks for a bone
  // per vertex and weight, where a walk through the tree each time would be slow.
  if (!FBoneIndexValid) {
    FBoneIndex.clear();
    // A std::function, because the lambda has to call itself by name for the children.
    std::function<void(const TSkeletonBoneList&)> Enter = [&](const TSkeletonBoneList& AList) {
      for (Integer I = 0; I < AList.Count(); ++I) {
        TSkeletonBone* Bone = AList.GetBone(I);
        const Integer N = Bone->BoneNumber();
        if (N >= 0 && N <= TSkeletonBone::cMaxBoneNumber) {
          // Numbers may have gaps: bones 0 and 5 make six slots, with nullptr in 1 to 4.
          if (std::size_t(N) >= FBoneIndex.size())
            FBoneIndex.resize(std::size_t(N) + 1, nullptr);
          FBoneIndex[std::size_t(N)] = Bone;
        }
        Enter(*Bone);
      }
    };
    Enter(FRootBones);
    FBoneIndexValid = true;
  }
  // Why: a number past the index is a missing bone, answered like a gap.
  return ANumber >= 0 && std::size_t(ANumber) < FBoneIndex.size() ? FBoneIndex[std::size_t(ANumber)] : nullptr;
}

void TSkeleton::ApplyToMeshes(bool ANormalize)
{
  // GetPose does more than test here: it also creates the pose from frame 0 if none has been set.
  if (!FOwner || FOwner->MeshObjects().Count() == 0 || !GetPose())
    return;
  // The bones go first, since both the colliders and the vertices below read their pose matrices.
  FRootBones.UpdatePoseMatrices();
  if (FColliders.Count() > 0)
    FColliders.UpdateFollowing();
  TMeshObjectList& Objects = FOwner->MeshObjects();
  for (Integer I = 0; I < Objects.Count(); ++I)
    if (auto* Skeletal = dynamic_cast<TSkeletonMeshObject*>(Objects.GetMeshObject(I)))
      Skeletal->ApplyPose(ANormalize);
}

void TSkeleton::CopyPoseFrom(TSkeleton& AOther)
{
  TSkeletonFrame* Mine = GetPose();
  TSkeletonFrame* Theirs = AOther.GetPose();
  if (!Mine || !Theirs)
    return;
  Mine->Assign(Theirs);
  ApplyToMeshes(true);
}

void TSkeleton::Clear()
{
  // The index holds plain pointers to the bones, so it must not outlive them.
  DropBoneIndex();
  FRootBones.Clear();
  FFrames.Clear();
  FPose.reset();
  FColliders.Clear();
}

// ---- TMeshBoneWeights ----

void TMeshBoneWeights::SetWeightedVertexCount(Integer ACount)
{
  ACount = std::max(ACount, 0);
  if (ACount == FWeightedVertexCount)
    return;
  // The spare 16 rows save a reallocation at each small step: growing to 101 rows from a full
  // table of 100 gives a capacity of 117. The count changes afterwards because ResizeWeights needs
  // the old one to tell which rows to keep.
  if (FWeightCapacity < ACount)
    SetWeightCapacity(ACount + 16);
  FWeightedVertexCount = ACount;
}

void TMeshBoneWeights::SetWeightCapacity(Integer ACapacity)
{
  ACapacity = std::max(ACapacity, 0);
  if (ACapacity != FWeightCapacity) {
    FWeightCapacity = ACapacity;
    ResizeWeights();
  }
}

void TMeshBoneWeights::SetWeightsPerVertex(Integer ACount)
{
  ACount = std::max(ACount, 0);
  if (ACount != FWeightsPerVertex) {
    FWeightsPerVertex = ACount;
    ResizeWeights();
  }
}

void TMeshBoneWeights::ResizeWeights()
{
  // Changing the column count moves the start of each row, so entries are copied into a new table:
  // row 3 starts at 6 with 2 columns and at 12 with 4.
  std::vector<TVertexBoneWeight> Table(std::size_t(FWeightCapacity) * std::size_t(FWeightsPerVertex));
  // Rows at or past FWeightedVertexCount are not carried over, even if weights were set in them.
  const Integer Rows = std::min({FTableRows, FWeightCapacity, FWeightedVertexCount});
  const Integer Columns = std::min(FTableColumns, FWeightsPerVertex);
  for (Integer R = 0; R < Rows; ++R)
    for (Integer C = 0; C < Columns; ++C)
      Table[std::size_t(R) * std::size_t(FWeightsPerVertex) + std::size_t(C)] =
        FBoneWeights[std::size_t(R) * std::size_t(FTableColumns) + std::size_t(C)];
  FBoneWeights = std::move(Table);
  // These hold the shape the table really has, which the bounds tests rely on; they are set last
  // because the copy above reads with the old shape.
  FTableRows = FWeightCapacity;
  FTableColumns = FWeightsPerVertex;
}

void TMeshBoneWeights::SetBoneWeight(Integer APoint, Integer AColumn, Integer ABoneNumber, Single AWeight)
{
  // The limit is the table and not FWeightedVertexCount, so rows up to the capacity can be filled
  // before the count is raised.
  if (APoint < 0 || APoint >= FTableRows || AColumn < 0 || AColumn >= FTableColumns)
    throw EListError(Format("Bone weight (%d, %d) outside the table of %d x %d", APoint, AColumn, FTableRows, FTableColumns));
  FBoneWeights[std::size_t(APoint) * std::size_t(FTableColumns) + std::size_t(AColumn)] = {ABoneNumber, AWeight};
}

const TVertexBoneWeight& TMeshBoneWeights::BoneWeight(Integer APoint, Integer AColumn) const
{
  if (APoint < 0 || APoint >= FTableRows || AColumn < 0 || AColumn >= FTableColumns)
    throw EListError(Format("Bone weight (%d, %d) outside the table of %d x %d", APoint, AColumn, FTableRows, FTableColumns));
  return FBoneWeights[std::size_t(APoint) * std::size_t(FTableColumns) + std::size_t(AColumn)];
}

void TMeshBoneWeights::ClearWeights()
{
  FWeightedVertexCount = FWeightCapacity = FWeightsPerVertex = 0;
  // Zeroed together with the table, so the next ResizeWeights finds nothing to copy.
  FTableRows = FTableColumns = 0;
  FBoneWeights.clear();
  FBoneWeights.shrink_to_fit();
}

void TMeshBoneWeights::WriteWeights(TVirtualWriter& AWriter) const
{
  AWriter.WriteInteger(FWeightedVertexCount);
  AWriter.WriteInteger(FWeightsPerVertex);
  for (Integer R = 0; R < FWeightedVertexCount; ++R)
    for (Integer C = 0; C < FWeightsPerVertex; ++C) {
      // The capacity can be set below the vertex count. Entries outside the table are then written
      // as default ones, so that the record holds rows * columns entries, as ReadWeights expects.
      const TVertexBoneWeight E = R < FTableRows && C < FTableColumns ? BoneWeight(R, C) : TVertexBoneWeight{};
      AWriter.Write(&E.BoneNumber, 4);
      AWriter.Write(&E.Weight, 4);
    }
}

void TMeshBoneWeights::ReadWeights(TVirtualReader& AReader, TClass AClass)
{
  const Integer Rows = AReader.ReadInteger();
  const Integer Columns = AReader.ReadInteger();
  if (Rows < 0 || Columns < 0 || Columns > cMaxWeightsPerVertex)
    throw EFilerException(Format("%s: %d weight rows of %d entries", AClass->ClassName(), Rows, Columns));
  // Checked before anything is allocated, so a damaged count raises instead of claiming a huge
  // table: 1000 rows of 4 entries need 32000 bytes. The product may pass 32 bits, while Read takes
  // an Integer length.
  const Int64 Bytes = Int64(Rows) * Int64(Columns) * Int64(sizeof(TVertexBoneWeight));
  if (Bytes > AReader.Stream()->BytesLeft() || Bytes > Int64(std::numeric_limits<Integer>::max()))
    throw EFilerException(Format("%s: %d weight rows of %d entries run past the end of the archive", AClass->ClassName(),
                                 Rows, Columns));
  // The old weights go only after the checks, so a rejected header leaves them as they were.
  ClearWeights();
  // The fields are set directly so that the table is built once; the setters would each resize it.
  FWeightCapacity = Rows;
  FWeightsPerVertex = Columns;
  ResizeWeights();
  FWeightedVertexCount = Rows;
  std::vector<Byte> Raw(static_cast<std::size_t>(Bytes));
  if (Bytes > 0)
    AReader.Read(Raw.data(), Integer(Bytes));
  // The table has rows * columns entries of 8 bytes each in Raw: the bone number, then the weight.
  for (std::size_t I = 0; I < FBoneWeights.size(); ++I) {
    std::memcpy(&FBoneWeights[I].BoneNumber, &Raw[8 * I], 4);
    std::memcpy(&FBoneWeights[I].Weight, &Raw[8 * I + 4], 4);
  }
}

// ---- TSkeletonMeshObject ----

const TMetaClass& TSkeletonMeshObject::StaticClass()
{
  static const TMetaClass M("TSkeletonMeshObject", &TMorphableMeshObject::StaticClass(), FactoryOf<TSkeletonMeshObject>());
  return M;
}

TSkeletonMeshObject::TSkeletonMeshObject(TMeshObjectList* AOwner) : TMorphableMeshObject(AOwner) {}
TSkeletonMeshObject::~TSkeletonMeshObject() = default;

void TSkeletonMeshObject::WriteToFiler(TVirtualWriter& AWriter) const
{
  TMorphableMeshObject::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  WriteWeights(AWriter);
}

void TSkeletonMeshObject::ReadFromFiler(TVirtualReader& AReader)
{
  TMorphableMeshObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  ReadWeights(AReader, ClassType());
}

void TSkeletonMeshObject::Clear()
{
  TMorphableMeshObject::Clear();
  ClearWeights();
  // The copies derive from the points and weights just cleared; ApplyPose does nothing until they
  // are built again.
  FBoneSpaceCopies.clear();
}

void TSkeletonMeshObject::Validate() const
{
  TMorphableMeshObject::Validate();
  // Checked only when weights are in use: a capacity of 80 for 100 points raises.
  if (WeightsPerVertex() > 0 && WeightCapacity() < PointList().Count())
    RaiseInvalid(Format("weights for %d of %d points", WeightCapacity(), PointList().Count()));
}

TSkeleton* TSkeletonMeshObject::OwnerSkeleton() const
{
  TQVRBaseMesh* Mesh = OwnerMesh();
  return Mesh ? &Mesh->Skeleton() : nullptr;
}

// Takes the vertices into the space of their bones with the inverse of the present pose matrices.
// The pose matrices must therefore be those of the pose the vertices are now in: applying the same
// pose again gives the same points, and another one moves them from there.
void TSkeletonMeshObject::BuildBoneSpaceCopies()
{
  FBoneSpaceCopies.clear();
  TSkeleton* Skeleton = OwnerSkeleton();
  const Integer Rows = std::min(PointList().Count(), TableRows());
  const Integer Normals = std::min(NormalList().Count(), Rows);
  // Many vertices share a bone, so each inverse is worked out once per bone number.
  std::unordered_map<Integer, TMatrix4f> Inverses;
  auto InverseOf = [&](Integer ANumber) -> const TMatrix4f& {
    auto It = Inverses.find(ANumber);
    if (It != Inverses.end())
      return It->second;
    const TSkeletonBone* Bone = Skeleton ? Skeleton->RootBones().FindByNumber(ANumber) : nullptr;
    // An unknown bone counts as the identity, as it does in ApplyPose, so its vertices keep their
    // coordinates.
    TMatrix4f M = Bone ? Bone->PoseMatrix() : IdentityMatrix4f;
    Mat4InvertInPlace(M);
    // The reference stays valid while more inverses are added, since unordered_map does not move
    // its elements when it grows.
    return Inverses.emplace(ANumber, M).first->second;
  };
  // A vertex may have a different bone in each column, so copy K holds it in the space of its bone
  // in column K.
  for (Integer K = 0; K < TableColumns(); ++K) {
    auto Copy = std::make_unique<TBaseMeshObject>();
    Copy->SetPoints(PointList());
    Copy->SetNormals(NormalList());
    for (Integer I = 0; I < Rows; ++I) {
      const TMatrix4f& M = InverseOf(WeightRow(I)[K].BoneNumber);
      Vec3TransformPoint(Copy->PointList()[I], M, Copy->PointList()[I]);
      if (I < Normals)
        Vec3TransformDirection(Copy->NormalList()[I], M, Copy->NormalList()[I]);
    }
    FBoneSpaceCopies.push_back(std::move(Copy));
  }
}

void TSkeletonMeshObject::ApplyPose(bool ANormalize)
{
  const Integer Columns = TableColumns();
  // Without a copy for each column the points are left as they are; BuildBoneSpaceCopies has to
  // run first.
  if (Columns == 0 || Integer(FBoneSpaceCopies.size()) < Columns)
    return;
  TSkeleton* Skeleton = OwnerSkeleton();
  Integer Rows = std::min(PointList().Count(), TableRows());
  Integer Normals = std::min(NormalList().Count(), Rows);
  // The lists may have changed size since the copies were built, so the loop stops at the
  // shortest.
  for (const auto& Copy : FBoneSpaceCopies) {
    Rows = std::min(Rows, Copy->PointList().Count());
    Normals = std::min(Normals, Copy->NormalList().Count());
  }
  auto PoseOf = [&](Integer ANumber) -> const TMatrix4f& {
    const TSkeletonBone* Bone = Skeleton ? Skeleton->BoneWithNumber(ANumber) : nullptr;
    return Bone ? Bone->PoseMatrix() : IdentityMatrix4f;
  };
  for (Integer I = 0; I < Rows; ++I) {
    const TVertexBoneWeight* Row = WeightRow(I);
    // With one column the weight is not used, and the vertex follows its bone in full.
    if (Columns == 1) {
      const TMatrix4f& M = PoseOf(Row[0].BoneNumber);
      Vec3TransformPoint(FBoneSpaceCopies[0]->PointList()[I], M, PointList()[I]);
      if (I < Normals)
        Vec3TransformDirection(FBoneSpaceCopies[0]->NormalList()[I], M, NormalList()[I]);
      continue;
    }
    // Sums weight times posed point over the columns: x = 4 at 0.75 and x = 8 at 0.25 give 3 + 2 =
    // 5. Nothing divides by the total, so a row's weights must add up to 1 or the vertex is pulled
    // towards or away from the origin.
    TVector3f P{}, N{};
    for (Integer K = 0; K < Columns; ++K) {
      if (Row[K].Weight == 0)
        continue;
      const TMatrix4f& M = PoseOf(Row[K].BoneNumber);
      Vec3AddTransformedPointInPlace(P, FBoneSpaceCopies[std::size_t(K)]->PointList()[I], M, Row[K].Weight);
      if (I < Normals)
        Vec3AddTransformedDirInPlace(N, FBoneSpaceCopies[std::size_t(K)]->NormalList()[I], M, Row[K].Weight);
    }
    PointList()[I] = P;
    if (I < Normals)
      NormalList()[I] = N;
  }
  // Summing normals turned by different bones changes their length. This pass covers the whole
  // list, including normals past the weighted rows.
  if (ANormalize)
    NormalList().Normalize();
}
