// Skeletons: frames and their matrices, bones, colliders, poses, archives and the skeleton mesh
// object's deformation.
#include "mesh_fixture.h"

#include "rtl/string_list.h"

#include <vector>

namespace {

// Adds a frame to the skeleton's list through the constructor, so the caller does not delete the
// returned pointer. Entry i of each list belongs to bone number i; the two lists may differ in
// length.
TSkeletonFrame* EulerFrame(TSkeleton& ASkeleton, std::initializer_list<TVector3f> ATranslations,
                           std::initializer_list<TVector3f> AAngles)
{
  auto* Frame = new TSkeletonFrame(&ASkeleton.Frames());
  for (const TVector3f& T : ATranslations)
    Frame->Translations().Add(T);
  for (const TVector3f& A : AAngles)
    Frame->EulerAngles().Add(A);
  return Frame;
}

// Root bone 0 with child bone 1; frames: 0 at rest, 1 moving bone 1 up by 2.
void TwoBoneSkeleton(TSkeleton& ASkeleton)
{
  // The root is given no number and serves as bone 0; the child is set to 1, matching the second
  // entry of both frames.
  auto* Root = new TSkeletonBone(&ASkeleton.RootBones());
  Root->SetBoneName("root");
  auto* Child = new TSkeletonBone(Root);
  Child->SetBoneName("child");
  Child->SetBoneNumber(1);
  EulerFrame(ASkeleton, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  EulerFrame(ASkeleton, {{0, 0, 0}, {0, 2, 0}}, {{0, 0, 0}, {0, 0, 0}});
}

}  // namespace

TEST(TSkeletonFrame, MatricesOfZeroAnglesAreTheTranslation)
{
  TSkeleton Skeleton;
  TSkeletonFrame* Frame = EulerFrame(Skeleton, {{1, 2, 3}}, {{0, 0, 0}});
  const auto M = Frame->GetMatrices();
  ASSERT_EQ(M.size(), 1u);
  TMatrix4f Expected = IdentityMatrix4f;
  // The translation sits in the fourth row, because points are multiplied as row vectors.
  Expected[3] = {1, 2, 3, 1};
  EXPECT_TRUE(NearlyEqual(M[0], Expected, 0));
  // A quarter turn about Z takes x to y; a missing translation stays at the origin.
  Frame->EulerAngles().Add(0, 0, cPiDiv2);
  // The matrices were cached by the first GetMatrices. The angle was added straight to the list,
  // so the cache has to be dropped before entry 1 exists.
  Frame->DropMatrixCache();
  TVector3f P;
  Vec3TransformPoint({1, 0, 0}, Frame->GetMatrices()[1], P);
  EXPECT_TRUE(MeshNear(P, {0, 1, 0}));
  // A rotation kind with no known meaning yields no matrices at all rather than matrices with a
  // guessed rotation.
  Frame->SetRotationKind(TSkeletonRotationKind(7));
  EXPECT_TRUE(Frame->GetMatrices().empty());
}

TEST(TSkeletonFrame, ParsesPoseLinesInvertingTheRotation)
{
  TStringList Lines;
  // Lines are taken in pairs, a position and then a rotation. The first four make two transforms;
  // the fifth has no partner and adds none, hence the count of 2.
  for (const char* L : {"1 2 3", "0 0 0 1", "7", "0.5 0.5", "odd"})
    Lines.Add(L);
  TSkeletonFrame Frame;
  Frame.ParsePoseLines(Lines);
  EXPECT_EQ(Frame.RotationKind(), srkQuaternion);
  ASSERT_EQ(Frame.GetTransformCount(), 2);
  EXPECT_TRUE(MeshNear(Frame.Translations()[0], {1, 2, 3}));
  const TQuaternion Q = Frame.RotationQuats()[0];
  // The vector part is negated and W is kept, so an X of 0 becomes -0. Only the sign bit shows
  // that, as -0 compares equal to 0.
  EXPECT_TRUE(std::signbit(Q.X) && Q.X == 0 && Q.W == 1);
  EXPECT_TRUE(MeshNear(Frame.Translations()[1], {0, 0, 0}));   // no space: (0, 0, 0)
  EXPECT_EQ(Frame.RotationQuats()[1].X, -0.5f);
  // Numbers missing from a rotation line read as 0: the line has two, so Z stays 0 while X becomes
  // -0.5.
  EXPECT_EQ(Frame.RotationQuats()[1].Z, 0);
}

TEST(TSkeletonFrame, TheStrictCheckTakesOnlyPairsOfThreeAndFourNumbers)
{
  struct TCase { std::vector<const char*> Lines; const char* Says; };
  const TCase Cases[] = {
      {{"1 2 3", "0 0 0 1", "0 0.1 0", "0 0 0 1", "", ""}, nullptr},   // blank lines may end it
      {{}, nullptr},
      {{"1 2 3", "0 0 0 1", "1 2 3"}, "line 3: a position without its rotation line"},
      {{"1 2", "0 0 0 1"}, "line 1: \"1 2\" is not 3 numbers"},
      {{"1 2 3", "0 0 x 1"}, "line 2: \"0 0 x 1\" is not 4 numbers"},
      {{"1 2 3", "", "1 2 3", "0 0 0 1"}, "line 2"},
      {{"\x01\x7f\xfe", "0 0 0 1"}, "line 1"},
  };
  for (const TCase& C : Cases) {
    TStringList Lines;
    for (const char* L : C.Lines)
      Lines.Add(L);
    SCOPED_TRACE(C.Says ? C.Says : "valid");
    if (!C.Says) {
      EXPECT_NO_THROW(TSkeletonFrame::CheckPoseLines(Lines));
      continue;
    }
    try {
      TSkeletonFrame::CheckPoseLines(Lines);
      // Reached only if the check did not throw, so wrongly accepted lines fail the test as well.
      ADD_FAILURE() << "taken";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find(C.Says), String::npos) << E.Message();
    }
  }
}

TEST(TSkeleton, FindsBonesByNumberTheLaterByIndexTheEarlierBySearch)
{
  TSkeleton Skeleton;
  auto* First = new TSkeletonBone(&Skeleton.RootBones());
  First->SetBoneNumber(4);
  auto* Later = new TSkeletonBone(&Skeleton.RootBones());
  Later->SetBoneNumber(4);
  Later->SetBoneName("later");
  // Both bones carry the number 4. The skeleton's index gives the one added last, whereas the
  // search through the root bones stops at the first.
  EXPECT_EQ(Skeleton.BoneWithNumber(4), Later);
  EXPECT_EQ(Skeleton.RootBones().FindByNumber(4), First);
  EXPECT_EQ(Skeleton.RootBones().FindByName("later"), Later);
  // Names are compared with regard to case.
  EXPECT_EQ(Skeleton.RootBones().FindByName("Later"), nullptr);
  EXPECT_EQ(Skeleton.BoneWithNumber(2), nullptr);    // a gap
  EXPECT_EQ(Skeleton.BoneWithNumber(400), nullptr);  // past the index: no bone, not an error
  EXPECT_EQ(Skeleton.BoneWithNumber(-1), nullptr);
}

TEST(TSkeleton, PoseWithoutFramesIsNoneAndPosingDoesNothing)
{
  TQVRFreeForm Mesh(nullptr);
  // The empty mesh object gives ApplyToMeshes something to visit while there is no pose.
  new TSkeletonMeshObject(&Mesh.MeshObjects());
  TSkeleton& Skeleton = Mesh.Skeleton();
  EXPECT_EQ(Skeleton.GetPose(), nullptr);
  Skeleton.SetPose(3);
  Skeleton.SetPoseLerp(0, 1, 0.5f);
  Skeleton.ApplyToMeshes(true);
  EXPECT_EQ(Skeleton.Pose(), nullptr);
  TwoBoneSkeleton(Skeleton);
  ASSERT_NE(Skeleton.GetPose(), nullptr);
  Skeleton.SetPose(9);   // clamped to frame 1
  EXPECT_EQ(Skeleton.Pose()->Translations()[1].Y, 2);
}

TEST(TSkeleton, BlendsPosesAsTheLerpForOneEntryAndAddsExternalTranslationsUnscaled)
{
  TSkeleton Skeleton;
  TwoBoneSkeleton(Skeleton);
  Skeleton.SetPoseLerp(0, 1, 0.25f);
  // The text is taken now because the next call changes the skeleton's pose.
  const String Lerped = Skeleton.Pose()->SaveToString();
  // The last number is the entry's weight. With a single entry 0.3 must not scale the result,
  // which has to match the plain lerp at 0.25.
  const TSkeletonBlendEntry One{0, 1, 0.25f, 0.3f};
  Skeleton.SetPoseBlend({&One, 1});
  EXPECT_EQ(Skeleton.Pose()->SaveToString(), Lerped);

  TAffineVectorList External;
  External.Add(0, 0, 0);
  External.Add(10, 0, 0);
  // The second entry blends frame 0 with itself, so its own translation is zero and only the
  // external list counts. Its weight 7 would turn the 10 into 70 if externals were scaled.
  TSkeletonBlendEntry Two[2] = {{0, 1, 1, 0.5f}, {0, 0, 0, 7}};
  Two[1].ExternalTranslations = &External;
  Skeleton.SetPoseBlend(Two);
  EXPECT_TRUE(MeshNear(Skeleton.Pose()->Translations()[1], {10, 1, 0}));   // 0.5 x (0, 2, 0) + (10, 0, 0)
}

TEST(TSkeleton, ArchivesCollidersBoundToTheirBonesOnlyWhenThereAreAny)
{
  RegisterMeshClasses();
  TSkeleton Skeleton;
  TwoBoneSkeleton(Skeleton);
  const String Plain = Skeleton.SaveToString();
  EXPECT_EQ(Byte(Plain[1]), 0);   // version 0, nothing after the frames
  auto* Collider = new TSkeletonCollider(&Skeleton.Colliders());
  Collider->SetBone(Skeleton.BoneWithNumber(1));
  TMatrix4f Offset = IdentityMatrix4f;
  Offset[3] = {0.5f, -1, 2, 1};
  Collider->SetOffsetMatrix(Offset);
  // This collider has no bone; the null must come back as null beside the bound one.
  new TSkeletonCollider(&Skeleton.Colliders());
  const String Saved = Skeleton.SaveToString();
  EXPECT_EQ(Byte(Saved[1]), 1);
  const auto Copy = MeshArchiveCopy(Skeleton);
  ASSERT_EQ(Copy->Colliders().Count(), 2);
  // The bone is looked up in the copy, so the binding has to lead to the copy's own bone and not
  // to the source's.
  EXPECT_EQ(Copy->Colliders().GetCollider(0)->Bone(), Copy->BoneWithNumber(1));
  EXPECT_EQ(Copy->Colliders().GetCollider(1)->Bone(), nullptr);
  EXPECT_TRUE(NearlyEqual(Copy->Colliders().GetCollider(0)->OffsetMatrix(), Offset, 0));
  EXPECT_EQ(Copy->SaveToString(), Saved);
  // Owner and skeleton links are rebuilt on reading; they must point into the copy.
  EXPECT_EQ(Copy->RootBones().GetBone(0)->GetBone(0)->Owner(), Copy->RootBones().GetBone(0));
  EXPECT_EQ(Copy->RootBones().GetBone(0)->GetBone(0)->Skeleton(), Copy.get());
}

TEST(TSkeleton, RefusesWildBoneNumbersAndShortWeightRows)
{
  RegisterMeshClasses();
  TSkeleton Skeleton;
  TwoBoneSkeleton(Skeleton);
  // The setter accepts a number one above the limit and the archive is written with it; the range
  // is enforced on reading.
  Skeleton.RootBones().GetBone(0)->SetBoneNumber(TSkeletonBone::cMaxBoneNumber + 1);
  TSkeleton Read;
  try {
    Read.LoadFromString(Skeleton.SaveToString());
    FAIL();
  } catch (const EFilerException& E) {
    EXPECT_EQ(E.Message(), "TSkeletonBone \"root\": bone number 32768 outside 0..32767");
  }

  TMeshObjectList List;
  auto* Skeletal = new TSkeletonMeshObject(&List);
  Skeletal->SetWeightsPerVertex(2);
  // Ten rows are written and the reader allocates exactly ten, without the spare rows that setting
  // the count adds.
  Skeletal->SetWeightedVertexCount(10);
  String Saved = List.SaveToString();
  TMeshObjectList Again;
  Again.LoadFromString(Saved);
  EXPECT_EQ(static_cast<TSkeletonMeshObject*>(Again.GetMeshObject(0))->WeightCapacity(), 10);
  // The archive ends in the ten rows of 16 bytes and the list end: cut one row short.
  Saved.erase(Saved.size() - 1 - 16, 16);
  EXPECT_THROW(Again.LoadFromString(Saved), EFilerException);
  // The object from the earlier successful read is gone too: a failed load leaves the list empty.
  EXPECT_EQ(Again.Count(), 0);
}

TEST(TSkeletonMeshObject, FollowsTheBonesByWeightAndAMissingBoneStaysInPlace)
{
  TQVRFreeForm Mesh(nullptr);
  TSkeleton& Skeleton = Mesh.Skeleton();
  TwoBoneSkeleton(Skeleton);
  auto* Object = new TSkeletonMeshObject(&Mesh.MeshObjects());
  for (const TVector3f& P : {TVector3f{0, 0, 0}, TVector3f{0, 1, 0}, TVector3f{1, 0, 0}})
    Object->PointList().Add(P);
  Object->NormalList().SetCount(3);
  Object->SetWeightsPerVertex(2);
  Object->SetWeightedVertexCount(3);
  Object->SetBoneWeight(0, 0, 0, 1);
  Object->SetBoneWeight(1, 0, 0, 0.5f);
  Object->SetBoneWeight(1, 1, 1, 0.5f);
  Object->SetBoneWeight(2, 0, 9, 1);   // no bone has number 9
  Object->SetBoneWeight(2, 1, 9, 1);
  // The order matters: the rest pose is set, its matrices are computed, and only then are the
  // points stored relative to the bones. Storing them in the raised pose would build the lift into
  // the copies, and frame 1 would no longer move anything.
  Skeleton.SetPose(0);
  Skeleton.RootBones().UpdatePoseMatrices();
  Object->BuildBoneSpaceCopies();
  EXPECT_EQ(Object->BoneSpaceCopyCount(), 2);
  Skeleton.SetPose(1);
  Skeleton.ApplyToMeshes(false);
  EXPECT_TRUE(MeshNear(Object->PointList()[0], {0, 0, 0}));
  // Bone 0 contributes 0.5 x (0, 1, 0) and bone 1 contributes 0.5 x (0, 3, 0), which add up to (0,
  // 2, 0).
  EXPECT_TRUE(MeshNear(Object->PointList()[1], {0, 2, 0}));   // half of bone 1's lift of 2
  // Weights are not normalized: the point (1, 0, 0) is added twice with weight 1.
  EXPECT_TRUE(MeshNear(Object->PointList()[2], {2, 0, 0}));   // two identities of weight 1
  EXPECT_EQ(Object->WeightCapacity(), 19);                    // 3 + 16
  // The table holds every allocated row, row by row: point 1's second entry is entry 3.
  ASSERT_EQ(Object->BoneWeights().size(), 38u);
  EXPECT_EQ(Object->BoneWeights()[3].BoneNumber, 1);
  EXPECT_EQ(Object->BoneWeights()[3].Weight, 0.5f);
}
