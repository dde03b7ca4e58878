// Mesh objects and their list: archives, normals, tangent space, triangles, extents, the index
// checks, and the client-array and immediate drawing.
#include "mesh_fixture.h"

#include <limits>

#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"

namespace {

// Points (0, 0, 0), (1, 0, 0), ... (ACount - 1, 0, 0).
const TAffineVectorList& MeshPoints(Integer ACount)
{
  // One static list serves every call and is refilled each time, so a returned reference shows
  // only the latest count. A caller that needs two different counts at once has to copy the first.
  static TAffineVectorList L;
  L.Clear();
  for (Integer I = 0; I < ACount; ++I)
    L.Add(Single(I), 0, 0);
  return L;
}

// The archive of a mesh object written by hand in an older version.
String OldMeshObjectArchive(Integer AVersion)
{
  TStringStream S;
  TBinaryWriter W(&S);
  TBaseMeshObject Base;
  Base.SetObjectName("old");
  Base.PointList().Add(1, 2, 3);
  Base.WriteToFiler(W);
  // The base part above carries a version of its own; this one belongs to the mesh object's fields
  // that follow. They have to be written in the order the reader takes them, as nothing in the
  // stream names them.
  W.WriteInteger(AVersion);
  TAffineVectorList().WriteToFiler(W);
  // These are the light-map coordinates, which version 0 lacks. Writing them there would shift
  // every later field.
  if (AVersion >= 1)
    TTexPointList().WriteToFiler(W);
  TVectorList().WriteToFiler(W);
  TFaceGroups().WriteToFiler(W);
  W.WriteInteger(molStrip);
  W.WriteInteger(1);
  // Only the lowest bit is set, which the version 1 test expects to read back as
  // mdoBatchByMaterial.
  const Byte Options = 1;
  W.Write(&Options, 1);
  return S.DataString();
}

}  // namespace

// Each point's x is its own number, so comparing x tells which point was taken. Five points give
// three triangles: 0 1 2, then 3 2 1 with its ends swapped so that it faces the same way, then 2 3
// 4.
TEST(StripToTriangles, TurnsEveryOtherTriangle)
{
  TAffineVectorList Out;
  StripToTriangles(MeshPoints(5), Out);
  ASSERT_EQ(Out.Count(), 9);
  const Single Expected[9] = {0, 1, 2, 3, 2, 1, 2, 3, 4};
  for (Integer I = 0; I < 9; ++I)
    EXPECT_EQ(Out[I].X, Expected[I]) << I;
  // Two points make no triangle, so the list stays empty and can serve the indexed strip below.
  TAffineVectorList None;
  StripToTriangles(MeshPoints(2), None);
  EXPECT_EQ(None.Count(), 0);
  TIntegerList Indices;
  // Descending indices show that points are looked up through the list: the first corner is point
  // 4, not point 0.
  for (const Integer I : {4, 3, 2})
    Indices.Add(I);
  IndexedStripToTriangles(MeshPoints(5), Indices, None);
  ASSERT_EQ(None.Count(), 3);
  EXPECT_EQ(None[0].X, 4);
}

TEST(TMeshObject, CountsTrianglesByLayout)
{
  struct TCase { TMeshObjectLayout Layout; Integer Points; Integer Triangles; };
  // A strip has two triangles fewer than points, never below zero: 5 points give 3, while 0, 1 and
  // 2 give none. Separate triangles drop the remainder, so 7 points give 2. A layout value outside
  // the known ones counts as no triangles instead of failing.
  const TCase Cases[] = {{molStrip, 0, 0}, {molStrip, 1, 0}, {molStrip, 2, 0}, {molStrip, 5, 3},
                         {molTriangles, 7, 2}, {TMeshObjectLayout(9), 6, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Points);
    TMeshObject Object;
    Object.SetLayout(C.Layout);
    Object.SetPoints(MeshPoints(C.Points));
    EXPECT_EQ(Object.TriangleCount(), C.Triangles);
  }
}

TEST(TMeshObject, MakesCoordinateSetsOnDemandWithinTheTextureUnits)
{
  TMeshObject Object;
  // Asking for set 2 also makes sets 0 and 1, hence a count of 3. Asking for a lower set
  // afterwards neither adds nor removes any.
  Object.GetCoordSet(2);
  EXPECT_EQ(Object.CoordSetCount(), 3);
  Object.GetCoordSet(1);
  EXPECT_EQ(Object.CoordSetCount(), 3);
  // The addresses are compared, not the contents: by default the tangents are set 1 itself and the
  // binormals set 2, so a change through one name shows through the other.
  EXPECT_EQ(&Object.GetTangents(), &Object.GetCoordSet(1));
  EXPECT_EQ(&Object.GetBinormals(), &Object.GetCoordSet(2));
  EXPECT_THROW(Object.GetCoordSet(-1), EListError);
  // Valid numbers run from 0 to cMaxCoordSets - 1, so the limit itself is the first one refused.
  EXPECT_THROW(Object.GetCoordSet(TMeshObject::cMaxCoordSets), EListError);
}

TEST(TMeshObject, ArchivesEveryFieldAndReadsOlderVersions)
{
  RegisterMeshClasses();
  TMeshObjectList List;
  TMeshObject* Cube = AddDemoCube(List, dckVertexNormalTex, "stone");
  Cube->ColorList().Add(TVector4f{1, 0, 0, 1});
  Cube->LightmapCoordList().Add(TTexPoint{0.5f, 0.25f});
  Cube->SetDrawOptions({mdoBatchByMaterial});
  Cube->BuildFakeTangentSpace();
  Cube->SetShown(false);
  Cube->GroupList().GetFaceGroup(0)->SetLightMapIndex(3);
  const String Saved = List.SaveToString();
  TMeshObjectList Again;
  Again.LoadFromString(Saved);
  // Saving the copy again and comparing the bytes catches any value that was written but lost or
  // changed in reading, without a check per field.
  EXPECT_EQ(Again.SaveToString(), Saved);
  ASSERT_EQ(Again.Count(), 1);
  // The links upwards have to be set anew while reading: the object must point to the new list and
  // the face group to the new object, not into the source.
  EXPECT_EQ(Again.GetMeshObject(0)->Owner(), &Again);
  EXPECT_EQ(Again.GetMeshObject(0)->GroupList().GetFaceGroup(0)->MeshObject(), Again.GetMeshObject(0));

  // Version 1 has no coordinate sets: the object keeps its own and their numbers.
  TMeshObject Old;
  // A fresh object keeps its tangents in set 1, so 4 shows that the number was kept and not put
  // back to its default.
  Old.SetTangentSet(4);
  Old.LoadFromString(OldMeshObjectArchive(1));
  EXPECT_EQ(Old.ObjectName(), "old");
  EXPECT_EQ(Old.Layout(), molStrip);
  EXPECT_TRUE(Old.DrawOptions().Contains(mdoBatchByMaterial));
  EXPECT_EQ(Old.TangentSet(), 4);
  EXPECT_EQ(Old.BinormalSet(), 2);
  // Version 0 has no light-map coordinates.
  Old.LightmapCoordList().Add(TTexPoint{1, 1});
  // The entry added just before must be gone: a list the old version does not know is emptied,
  // whereas the coordinate set numbers above are kept.
  Old.LoadFromString(OldMeshObjectArchive(0));
  EXPECT_EQ(Old.LightmapCoordList().Count(), 0);
  EXPECT_THROW(Old.LoadFromString(OldMeshObjectArchive(3)), EFilerException);
}

// Every archived class reads back into the same class and writes the same bytes again.
TEST(TMeshObjectList, EveryClassReadsBackItsOwnArchive)
{
  RegisterMeshClasses();
  TMeshObjectList List;
  for (const TDemoCubeKind Kind : {dckTriangles, dckVertexIndex, dckVertexNormalTex, dckIndexTexCoord})
    AddDemoCube(List, Kind, DemoCubeKindNames[Kind]);
  // The four cubes take places 0 to 3, so this object is number 4, which the cast further down
  // relies on.
  auto* Skeletal = new TSkeletonMeshObject(&List);
  Skeletal->SetObjectName("skeletal");
  Skeletal->SetPoints(MeshPoints(3));
  auto* Target = new TMeshMorphTarget(&Skeletal->TargetList());
  Target->SetPoints(MeshPoints(3));
  // Two weights for each of three vertices make vertex 2, weight 1 the last slot, so a table read
  // back too short would show there. 0.375 is exact in binary, which allows the plain comparison
  // below.
  Skeletal->SetWeightsPerVertex(2);
  Skeletal->SetWeightedVertexCount(3);
  Skeletal->SetBoneWeight(2, 1, 7, 0.375f);
  AddDemoBar(List, 2, 2);
  const auto Copy = MeshArchiveCopy(List);
  ASSERT_EQ(Copy->Count(), List.Count());
  for (Integer I = 0; I < List.Count(); ++I) {
    // The class is compared through its class object, since a derived mesh object read back as its
    // base class could still look right through the base interface.
    EXPECT_EQ(Copy->GetMeshObject(I)->ClassType(), List.GetMeshObject(I)->ClassType()) << I;
    TFaceGroups& Groups = List.GetMeshObject(I)->GroupList();
    for (Integer G = 0; G < Groups.Count(); ++G)
      EXPECT_EQ(Copy->GetMeshObject(I)->GroupList().GetFaceGroup(G)->ClassType(), Groups.GetFaceGroup(G)->ClassType());
  }
  EXPECT_EQ(Copy->SaveToString(), List.SaveToString());
  const auto* Read = static_cast<const TSkeletonMeshObject*>(Copy->GetMeshObject(4));
  EXPECT_EQ(Read->BoneWeight(2, 1).BoneNumber, 7);
  EXPECT_EQ(Read->BoneWeight(2, 1).Weight, 0.375f);
  EXPECT_EQ(Read->TargetList().Count(), 1);

  // Skeletons with frames of both rotation kinds.
  TSkeleton Skeleton;
  auto* Bone = new TSkeletonBone(&Skeleton.RootBones());
  Bone->SetBoneName("root");
  Bone->SetBoneNumber(3);
  // Both frames get Euler angles and quaternions alike, so only the stored kind tells them apart
  // after reading.
  for (const TSkeletonRotationKind Kind : {srkEuler, srkQuaternion}) {
    auto* Frame = new TSkeletonFrame(&Skeleton.Frames());
    Frame->SetFrameName(Kind == srkEuler ? "euler" : "quaternion");
    Frame->SetRotationKind(Kind);
    Frame->Translations().Add(1, 2, 3);
    Frame->EulerAngles().Add(0.5f, 0, 0);
    Frame->RotationQuats().Add(TQuaternion{0.5f, 0.5f, 0.5f, 0.5f});
  }
  const auto SkeletonCopy = MeshArchiveCopy(Skeleton);
  EXPECT_EQ(SkeletonCopy->SaveToString(), Skeleton.SaveToString());
  ASSERT_EQ(SkeletonCopy->Frames().Count(), 2);
  EXPECT_EQ(SkeletonCopy->Frames().GetFrame(1)->RotationKind(), srkQuaternion);
  EXPECT_EQ(SkeletonCopy->Frames().GetFrame(1)->RotationQuats()[0].W, 0.5f);
  EXPECT_EQ(SkeletonCopy->BoneWithNumber(3)->BoneName(), "root");
}

// The hand-written archive has a version, a name and two vector lists, but no shown flag. Version
// 0 must load as visible, while version 2 must be refused with the exact message, although the
// rest of its bytes are the same.
TEST(TBaseMeshObject, ReadsVersionZeroAsShownAndRefusesUnknownVersions)
{
  for (const Integer Version : {0, 2}) {
    TStringStream S;
    TBinaryWriter W(&S);
    W.WriteInteger(Version);
    W.WriteString("v");
    TAffineVectorList().WriteToFiler(W);
    TAffineVectorList().WriteToFiler(W);
    TBaseMeshObject Object;
    // Hiding the object first shows that reading version 0 sets the flag and does not merely leave
    // it alone.
    Object.SetShown(false);
    if (Version == 0) {
      Object.LoadFromString(S.DataString());
      EXPECT_TRUE(Object.Shown());
    } else {
      try {
        Object.LoadFromString(S.DataString());
        // Reached only if the load returns normally; FAIL then ends the whole test.
        FAIL();
      } catch (const EFilerException& E) {
        EXPECT_EQ(E.Message(), "TBaseMeshObject : unknown archive version 2");
      }
    }
  }
}

// Skeleton frames beside the mesh objects: a frame of version 0 holds Euler angles only.
TEST(TSkeletonFrame, ArchivesOfVersionZeroReadAsEulerAnglesOnly)
{
  for (const Integer Version : {0, 2}) {
    SCOPED_TRACE(Version);
    TStringStream S;
    TBinaryWriter W(&S);
    W.WriteInteger(Version);
    W.WriteString("walk");
    TAffineVectorList Translations;
    Translations.Add(1, 2, 3);
    Translations.WriteToFiler(W);
    TAffineVectorList Angles;
    Angles.Add(0, 0, 0);
    Angles.WriteToFiler(W);
    TSkeletonFrame Frame;
    // The frame starts as a quaternion frame with one entry, so the load has to reset the kind and
    // empty the list, not just fill in the angles.
    Frame.SetRotationKind(srkQuaternion);
    Frame.RotationQuats().Add(TQuaternion{});
    if (Version == 2) {
      EXPECT_THROW(Frame.LoadFromString(S.DataString()), EFilerException);
      continue;
    }
    Frame.LoadFromString(S.DataString());
    EXPECT_EQ(Frame.FrameName(), "walk");
    EXPECT_EQ(Frame.RotationKind(), srkEuler);   // version 0 knows Euler angles only
    EXPECT_EQ(Frame.RotationQuats().Count(), 0);
    // With all angles zero the first matrix only moves: its row 3 holds the translation (1, 2, 3),
    // whose y is 2.
    EXPECT_EQ(Frame.GetMatrices()[0][3].Y, 2);
  }
}

// With nothing to measure, the minimum stays above the maximum, so callers must expect an inverted
// box. The list starts from plus and minus 1e30, a single object from the infinities.
TEST(TMeshObjectList, ExtentsOfNothingAreTheStartValues)
{
  TMeshObjectList List;
  TVector3f Min, Max;
  List.GetExtents(Min, Max);
  EXPECT_EQ(Min.X, 1e30f);
  EXPECT_EQ(Max.Z, -1e30f);
  TBaseMeshObject Empty;
  Empty.GetExtents(Min, Max);
  EXPECT_EQ(Min.Y, std::numeric_limits<Single>::infinity());
  EXPECT_EQ(Max.Y, -std::numeric_limits<Single>::infinity());
  // There is no value to check here: the call only has to cope with an object without points.
  Empty.UpdateCachedExtents();
  auto* Object = new TMeshObject(&List);
  // The points run from x = 0 to 3. The box includes its border, so 3 lies inside and 3.5 outside.
  Object->SetPoints(MeshPoints(4));
  Object->UpdateCachedExtents();
  EXPECT_EQ(Object->ExtentMax().X, 3);
  EXPECT_TRUE(Object->PointInExtents({3, 0, 0}));
  EXPECT_FALSE(Object->PointInExtents({3.5f, 0, 0}));
  List.GetExtents(Min, Max);
  EXPECT_EQ(Max.X, 3);
}

TEST(TMeshObjectList, CollectsTrianglesOfEveryLayoutAndSkipsAnUnknownOne)
{
  TMeshObjectList List;
  AddDemoCube(List, dckTriangles, "");
  AddDemoCube(List, dckIndexTexCoord, "");
  // The unknown layout has enough points for a triangle, so its zero below comes from the layout
  // and not from a lack of data.
  auto* Unknown = new TMeshObject(&List);
  Unknown->SetLayout(TMeshObjectLayout(7));
  Unknown->SetPoints(MeshPoints(3));
  auto* Strip = new TMeshObject(&List);
  Strip->SetLayout(molStrip);
  Strip->SetPoints(MeshPoints(4));
  TAffineVectorList Coords, Normals;
  const auto Triangles = List.CollectTriangles(&Coords, &Normals);
  // The list holds corners, three per triangle: 12 triangles for each cube make 36, and the strip
  // of 4 points makes 2 triangles or 6 corners. The coordinate and normal lists can therefore be
  // shorter than the triangle list.
  EXPECT_EQ(Triangles->Count(), 36 + 36 + 6);
  EXPECT_EQ(List.TriangleCount(), 12 + 12 + 0 + 2);
  EXPECT_EQ(Coords.Count(), 36 + 36);   // the strip has no coordinates, the cube of triangles does
  EXPECT_EQ(Normals.Count(), 36 + 36);
}

// Triangle 0 1 2 has the normal (0, 0, 1) and triangle 0 3 1 has (0, -1, 0). Points 2 and 3 belong
// to one triangle each and take its normal; points 0 and 1 share both, so their sum (0, -1, 1) is
// scaled to length one, which gives (0, -R, R) with R = 0.7071.
TEST(TBaseMeshObject, ComputesSmoothNormalsWithAndWithoutNormalIndices)
{
  TBaseMeshObject Object;
  // Two triangles folding along the x axis: one in the x-y plane, one in the x-z plane.
  for (const TVector3f& P : {TVector3f{0, 0, 0}, TVector3f{1, 0, 0}, TVector3f{0, 1, 0}, TVector3f{0, 0, -1}})
    Object.PointList().Add(P);
  // The 7 left over at the end is also past the four points, so reading it as a corner would go
  // outside the list.
  TIntegerList Indices;
  for (const Integer I : {0, 1, 2, 0, 3, 1, 7})
    Indices.Add(I);   // the last index makes no triangle
  Object.ComputeNormals(Indices, 0, nullptr);
  ASSERT_EQ(Object.NormalList().Count(), 4);
  EXPECT_TRUE(MeshNear(Object.NormalList()[2], {0, 0, 1}));
  EXPECT_TRUE(MeshNear(Object.NormalList()[3], {0, -1, 0}));
  const Single R = std::sqrt(0.5f);
  EXPECT_TRUE(MeshNear(Object.NormalList()[0], {0, -R, R}));
  // With 5 in place of 0 the same indices no longer give the folded normal: point 0 ends with (1,
  // 0, 0), still a vector of length one.
  Object.ComputeNormals(Indices, 5, nullptr);
  EXPECT_TRUE(MeshNear(Object.NormalList()[0], {1, 0, 0}));

  // Given a list for normal indices, the call appends to the normals instead of replacing them.
  // The (9, 9, 9) stays at place 0, so the new indices must count from behind it; one that ignored
  // the old entry would pick the 9s.
  TIntegerList NormalIndices;
  Object.NormalList().Clear();
  Object.NormalList().Add(9, 9, 9);
  Object.ComputeNormals(Indices, 0, &NormalIndices);
  EXPECT_EQ(Object.NormalList().Count(), 5);   // the old normal kept, one per point appended
  EXPECT_EQ(Object.NormalList()[0].X, 9);
  // Six entries, one for each corner of the two whole triangles; the seventh index adds none.
  // Entries 0 and 3 are both corners at point 0.
  ASSERT_EQ(NormalIndices.Count(), 6);
  EXPECT_EQ(NormalIndices[0], NormalIndices[3]);   // point 0 shares one normal
  EXPECT_TRUE(MeshNear(Object.NormalList()[NormalIndices[0]], {0, -R, R}));

  // A strip's odd triangles turn the same way as the even ones.
  TIntegerList Strip;
  for (const Integer I : {0, 1, 2, 3})
    Strip.Add(I);
  TBaseMeshObject Quad;
  for (const TVector3f& P : {TVector3f{0, 0, 0}, TVector3f{1, 0, 0}, TVector3f{0, 1, 0}, TVector3f{1, 1, 0}})
    Quad.PointList().Add(P);
  // The value 1 reads the indices as a strip. Taken in plain order, the second triangle 1 2 3
  // would have the normal (0, 0, -1) and cancel the first one at the shared points 1 and 2, so its
  // order has to be turned.
  Quad.ComputeNormals(Strip, 1, nullptr);
  for (Integer I = 0; I < 4; ++I)
    EXPECT_TRUE(MeshNear(Quad.NormalList()[I], {0, 0, 1})) << I;
}

TEST(TMeshObject, BuildsTangentsAlongTheTextureAxes)
{
  TMeshObject Object;
  // A quad in the x-y plane with s along x and t along y.
  const TVector3f P[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (const Integer I : {0, 1, 2, 0, 2, 3}) {
    Object.PointList().Add(P[I]);
    Object.NormalList().Add(0, 0, 1);
    // The position doubles as the texture coordinate, which makes s equal x and t equal y, so the
    // expected axes can be read off directly.
    Object.CoordList().Add(P[I]);
  }
  Object.BuildTangentSpace();
  EXPECT_TRUE(Object.TangentSpaceReady());
  // Tangents run along the texture's s axis, binormals along t, both towards decreasing values.
  for (Integer I = 0; I < 6; ++I) {
    SCOPED_TRACE(I);
    EXPECT_TRUE(MeshNear(Object.GetTangents()[I], {-1, 0, 0}, 1e-4f));
    EXPECT_TRUE(MeshNear(Object.GetBinormals()[I], {0, -1, 0}, 1e-4f));
  }
  // The fake space overwrites the one just built. Its binormal equals the normal (0, 0, 1) used
  // here, so the three vectors do not span a space as the built ones do.
  Object.BuildFakeTangentSpace();
  EXPECT_TRUE(MeshNear(Object.GetTangents()[5], {1, 0, 0}));
  EXPECT_TRUE(MeshNear(Object.GetBinormals()[5], {0, 0, 1}));
}

TEST(TMeshObjectList, ReadingRefusesIndicesPastTheirChannelAndKeepsNothing)
{
  RegisterMeshClasses();
  struct TCase { const char* Name; std::function<void(TMeshObjectList&)> Build; const char* Message; };
  // Each case breaks one rule and expects the full message, naming the object, the group, the
  // offending number and the size it was held against. Index 3 with 3 points is the smallest one
  // that is too large.
  const TCase Cases[] = {
    {"vertex index", [](TMeshObjectList& L) { MeshAddIndexedObject(L, 3, {0, 1, 3}); },
     "Mesh object \"indexed\": face group 0: vertex index 3 lies outside the 3 points"},
    {"negative index", [](TMeshObjectList& L) { MeshAddIndexedObject(L, 3, {0, -1, 2}); },
     "Mesh object \"indexed\": face group 0: vertex index -1 lies outside the 3 points"},
    {"short array channel",
     [](TMeshObjectList& L) {
       // Plain groups use the vertex index for normals as well, so all three points are fine but
       // the single normal covers index 0 only. Index 1 is already outside, yet the message names
       // 2, the greatest in the group.
       MeshAddIndexedObject(L, 3, {0, 1, 2});
       L.GetMeshObject(0)->NormalList().Add(0, 0, 1);
     },
     "Mesh object \"indexed\": face group 0: vertex index 2 lies outside the 1 normals"},
    {"normal index",
     [](TMeshObjectList& L) {
       TMeshObject* Cube = AddDemoCube(L, dckVertexNormalTex, "");
       // This group type has separate normal indices, so the check runs against those: 5 normals
       // allow 0 to 4.
       Cube->NormalList().SetCount(5);
     },
     "Mesh object \"cube vertex normal texture index\": face group 0: normal index 5 lies outside the 5 normals"},
    {"own coordinates",
     [](TMeshObjectList& L) {
       TMeshObject* Cube = AddDemoCube(L, dckIndexTexCoord, "");
       // Groups with their own coordinates need one per corner, so here two counts are compared
       // and no index is looked at.
       static_cast<TFGIndexTexCoordList*>(Cube->GroupList().GetFaceGroup(0))->TexCoords().SetCount(30);
     },
     "Mesh object \"cube index texture\": face group 0: 30 texture coordinates for 36 vertex indices"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMeshObjectList Bad;
    C.Build(Bad);
    TMeshObjectList Read;
    try {
      Read.LoadFromString(Bad.SaveToString());
      FAIL();
    } catch (const EInvalidMeshData& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // The faulty object must not stay behind in the list, or a caller that catches the error could
    // go on to draw it.
    EXPECT_EQ(Read.Count(), 0);
  }
}

TEST(TMeshObjectList, RefusesItemsOfAnotherClassAndCoordinateSetsOutsideTheUnits)
{
  RegisterMeshClasses();
  // The archive itself is well formed, but its item is a vector list and not a mesh object, so it
  // is the class of the item that must be refused.
  TPersistentObjectList Foreign;
  auto* Points = new TAffineVectorList();
  Foreign.Add(Points);
  TMeshObjectList Read;
  EXPECT_THROW(Read.LoadFromString(Foreign.SaveToString()), EFilerException);
  // The item is freed by hand, and the list is then emptied so that it does not keep a pointer to
  // it.
  FreeObjectTree(Points);
  Foreign.Clear();

  TMeshObjectList List;
  TMeshObject* Object = AddDemoCube(List, dckTriangles, "");
  // The setter takes the number without complaint; the limit is enforced when the archive is read.
  // The value is the first one past the valid sets.
  Object->SetTangentSet(TMeshObject::cMaxCoordSets);
  EXPECT_THROW(Read.LoadFromString(List.SaveToString()), EFilerException);
}

TEST(TMeshObjectList, ClearDetachesAndFreesAndForgetsTheTargetCount)
{
  TMeshObjectList List;
  auto* Morph = new TMorphableMeshObject(&List);
  new TMeshMorphTarget(&Morph->TargetList());
  new TMeshMorphTarget(&Morph->TargetList());
  auto* Other = new TMorphableMeshObject(&List);
  new TMeshMorphTarget(&Other->TargetList());
  new TMeshObject(&List);
  // The common count is the smallest among the morphable objects: 2 and 1 give 1. The plain object
  // has no targets and is left out, or the result would be 0.
  EXPECT_EQ(List.CommonTargetCount(), 1);
  new TMeshMorphTarget(&Morph->TargetList());
  EXPECT_EQ(List.CommonTargetCount(), 1);
  // Deleting an object also takes it out of its list. Morph, now with three targets, is the only
  // morphable one left, so a fresh count would give 3.
  delete Other;
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List.CommonTargetCount(), 1);   // cached until Clear
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  // -1 marks the count as not yet worked out. It is checked before the next call, which works the
  // count out again.
  EXPECT_EQ(List.TargetCountCache(), -1);
  EXPECT_EQ(List.CommonTargetCount(), 0);
}

// ---- drawing ----

class TMeshDrawing : public TMeshGLFixture
{
};

TEST_F(TMeshDrawing, IgnoringMaterialsDeclaresOnlyTheVertexArray)
{
  TMeshObject* Cube = AddDemoCube(Mesh->MeshObjects(), dckVertexIndex, "");
  // One colour per point gives the object a colour array to declare. Without it, finding that
  // array off while materials are ignored would prove nothing.
  Cube->ColorList().SetCount(Cube->PointList().Count());
  FRci.IgnoreMaterials = true;
  Cube->DeclareArrays(FRci, false);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  // The arrays are released between the two declarations so that the second starts with all of
  // them off.
  Cube->ReleaseArrays(FRci);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  FRci.IgnoreMaterials = false;
  Cube->DeclareArrays(FRci, false);
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  Cube->ReleaseArrays(FRci);
  EXPECT_FALSE(Cube->ArraysDeclared());
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(TMeshDrawing, ImmediateModeSendsColoursAndSetsOnlyWithOneEntryPerPoint)
{
  TMeshObject* Cube = AddDemoCube(Mesh->MeshObjects(), dckTriangles, "");
  // The cube has 36 corners, so 5 colours and 3 coordinates would run out partway through. Such
  // channels are left out of the immediate calls altogether, not sent for the first few corners.
  Cube->ColorList().SetCount(5);
  Cube->GetCoordSet(1).SetCount(3);
  TCountedCall<glColor4fv> Colours;
  TCountedCall<glMultiTexCoord3fvARB, 1> Sets;
  TCountedCall<glColorPointer, 2> ColourArrays;
  Cube->DrawMesh(FRci);
  EXPECT_EQ(Colours.Calls(), 0);
  EXPECT_EQ(Sets.Calls(), 0);
  EXPECT_EQ(ColourArrays.Calls(), 1);   // declared all the same
  // The counters are not reset: the first draw added nothing, so 36 is one call for each corner of
  // the second draw alone.
  Cube->ColorList().SetCount(36);
  Cube->GetCoordSet(1).SetCount(36);
  Cube->DrawMesh(FRci);
  EXPECT_EQ(Colours.Calls(), 36);
  EXPECT_EQ(Sets.Calls(), 36);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(TMeshDrawing, BatchingByMaterialAppliesEachMaterialOncePerDraw)
{
  // The 2 makes the second shader run two passes, so a group with material B is drawn twice for
  // one application.
  TDemoCountingShader CountA(nullptr), CountB(nullptr, 2);
  AddColour("A", {1, 0, 0, 1}, &CountA);
  AddColour("B", {0, 1, 0, 1}, &CountB);
  TMeshObject* Object = new TMeshObject(&Mesh->MeshObjects());
  Object->SetLayout(molFaceGroups);
  Object->SetPoints(MeshPoints(3));
  std::vector<Integer> Order;
  for (const char* Name : {"A", "B", "A", ""}) {
    auto* Group = new TFGVertexIndexList(&Object->GroupList());
    Group->SetMaterialName(Name);
    for (const Integer I : {0, 1, 2})
      Group->Add(I);
  }
  // Linking comes after the groups have their names, as it connects those names with the library's
  // materials.
  Object->LinkMaterials(Library.get());
  FRci.MaterialLibrary = Library.get();
  TCountedCall<glDrawElements> Draws;
  Object->DrawMesh(FRci);
  // Runs A, B (two passes), A, none.
  EXPECT_EQ(CountA.Applications, 2);
  EXPECT_EQ(CountB.Applications, 1);
  EXPECT_EQ(Draws.Calls(), 5);
  // Batching joins the two A groups, so the draw adds one application of A and one of B. The
  // shader counters run on from 2 and 1 to 3 and 2, while the draw counter was reset. The number
  // of draw calls stays at 5, since only material changes are saved.
  Object->SetDrawOptions({mdoBatchByMaterial});
  Draws.Reset();
  Object->DrawMesh(FRci);
  EXPECT_EQ(CountA.Applications, 3);
  EXPECT_EQ(CountB.Applications, 2);
  EXPECT_EQ(Draws.Calls(), 5);   // A, A, B twice, the group without material
  // The record must not still name the last material, or a later draw could take it for the one in
  // force.
  EXPECT_EQ(FRci.CurrentLibMaterial, nullptr);
}

TEST_F(TMeshDrawing, FaceCullingReturnsToTheRecordsChoice)
{
  TMeshObject* Object = AddDemoCube(Mesh->MeshObjects(), dckVertexIndex, "");
  FRci.MaterialLibrary = Library.get();
  // The setting is tried both ways because a draw that always left culling on, or always off,
  // would pass one of the two checks.
  FRci.BufferFaceCull = true;
  Object->DrawMesh(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsCullFace));
  FRci.BufferFaceCull = false;
  Object->DrawMesh(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsCullFace));
}

TEST_F(TMeshDrawing, LocksTheArraysOnlyWithTheExtensionAndWithoutLightMapCoordinates)
{
  TMeshObject* Object = AddDemoCube(Mesh->MeshObjects(), dckVertexIndex, "");
  // The flag is global, so its real value is kept to be put back. The expected count depends on
  // it, which lets the test run on drivers without the extension.
  const bool Had = GL_EXT_compiled_vertex_array;
  TCountedCall<glLockArraysEXT> Locks;
  Object->DrawMesh(FRci);
  EXPECT_EQ(Locks.Calls(), Had ? 1 : 0);
  GL_EXT_compiled_vertex_array = false;
  Object->DrawMesh(FRci);
  // Restored before the last draw, so that there only the light-map coordinates can keep the lock
  // away. The count runs across all three draws and has to stay at what the first one made.
  GL_EXT_compiled_vertex_array = Had;
  Object->LightmapCoordList().SetCount(Object->PointList().Count());
  Object->DrawMesh(FRci);
  EXPECT_EQ(Locks.Calls(), Had ? 1 : 0);
}

TEST_F(TMeshDrawing, DirectMorphTargetDrawChecksWhatItRelyOn)
{
  TMeshObjectList& List = Mesh->MeshObjects();
  TCountedCall<glDrawArrays> Arrays;
  TCountedCall<glDrawElements, 1> Elements;
  // The calls up to the check for zero each lack one condition: no object at all, a first object
  // that cannot morph, no target, and a target number past the last. Each must return without
  // drawing.
  List.DrawTargetDirect(FRci, 0);
  AddDemoCube(List, dckTriangles, "");
  List.DrawTargetDirect(FRci, 0);   // the first object is not morphable
  // Only the first object matters here, so the plain cube has to go before the morphable one can
  // take its place.
  List.Clear();
  auto* Cube = static_cast<TMorphableMeshObject*>(AddDemoCube(List, dckIndexTexCoord, ""));
  List.DrawTargetDirect(FRci, 0);   // no target
  auto* Target = new TMeshMorphTarget(&Cube->TargetList());
  // The target gets the cube's own points, so the cube's indices fit it.
  Target->SetPoints(Cube->PointList());
  List.DrawTargetDirect(FRci, 1);   // past the targets
  EXPECT_EQ(Arrays.Calls() + Elements.Calls(), 0);
  List.DrawTargetDirect(FRci, 0);
  EXPECT_EQ(Arrays.Calls(), 1);
  // The same target goes out through glDrawArrays with materials and through glDrawElements when
  // they are ignored, so both paths are covered.
  FRci.IgnoreMaterials = true;
  List.DrawTargetDirect(FRci, 0);
  EXPECT_EQ(Elements.Calls(), 1);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST(TMeshObjectList, CoordinatesByPositionFollowEachGroupsOwnCornerCount)
{
  // A larger group collected first must not lend its extra positions to a smaller one.
  for (const Integer Corners : {48, 36}) {
    // List, object and group are new in each pass, so positions left from the 48 corners could
    // only come from storage that outlives them. The larger count has to run first, as 36 before
    // 48 would hide such a remainder.
    TMeshObjectList List;
    auto* Object = new TMeshObject(&List);
    Object->SetLayout(molFaceGroups);
    Object->SetPoints(MeshPoints(3));
    auto* Group = new TFGIndexTexCoordList(&Object->GroupList());
    for (Integer I = 0; I < Corners; ++I) {
      // The indices repeat the three points, while each corner has its own coordinate. The
      // expected count therefore follows the corners, 48 or 36, and not the points.
      Group->VertexIndices().Add(I % 3);
      Group->TexCoords().Add(0, 0, 0);
    }
    TAffineVectorList Coords;
    List.CollectTriangles(&Coords, nullptr);
    EXPECT_EQ(Coords.Count(), Corners);
  }
}
