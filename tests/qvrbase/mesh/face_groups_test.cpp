// Face groups: triangle counts and lists, corners, archives, material links and sorting,
// expansion into unindexed data.
#include "mesh_fixture.h"

namespace {

// In these meshes the x of a point equals its index, so the truncated x values read back as the
// vertex indices of the corners.
std::vector<Integer> FaceGroupXs(const TAffineVectorList& AList)
{
  std::vector<Integer> Xs;
  for (Integer I = 0; I < AList.Count(); ++I)
    Xs.push_back(Integer(AList[I].X));
  return Xs;
}

}  // namespace

TEST(TFGVertexIndexList, CountsAndListsTrianglesByPrimitive)
{
  // Corners holds the expected vertex indices, three for each triangle, in the order
  // AppendTriangles gives them.
  struct TCase { TFaceGroupPrimitive Primitive; Integer Indices; Integer Triangles; std::vector<Integer> Corners; };
  // Strips and fans give two triangles fewer than indices: a strip of 5 gives 3, and its second
  // triangle (1, 2, 3) is listed turned as 3, 2, 1 to keep the winding. A quad splits along the
  // diagonal from its first to its third corner. Leftover indices are ignored: 7 indices as
  // triangles make 7 / 3 = 2. A primitive value outside the named ones yields no triangles.
  const TCase Cases[] = {
    {fgpTriangleStrip, 5, 3, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
    {fgpTriangleFan, 2, 0, {}},
    {fgpTriangleFan, 4, 2, {0, 1, 2, 0, 2, 3}},
    {fgpQuads, 8, 4, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
    {fgpQuads, 6, 2, {0, 1, 2, 0, 2, 3}},   // the two indices past the last whole quad form nothing
    {fgpTriangles, 7, 2, {0, 1, 2, 3, 4, 5}},
    {fgpFlatTriangles, 3, 1, {0, 1, 2}},
    {TFaceGroupPrimitive(5), 6, 0, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Primitive) << " x " << C.Indices);
    TMeshObjectList List;
    std::vector<Integer> Indices(std::size_t(C.Indices));
    for (Integer I = 0; I < C.Indices; ++I)
      Indices[std::size_t(I)] = I;
    TFGVertexIndexList* Group = MeshAddIndexedObject(List, C.Indices, {});
    for (const Integer I : Indices)
      Group->Add(I);
    Group->SetPrimitive(C.Primitive);
    EXPECT_EQ(Group->TriangleCount(), C.Triangles);
    TAffineVectorList Vertices, Coords, Normals;
    Group->AppendTriangles(&Vertices, &Coords, &Normals);
    EXPECT_EQ(FaceGroupXs(Vertices), C.Corners);
    EXPECT_EQ(Normals.Count(), Vertices.Count());   // empty channels append zeros in step
    // The corners read through the mesh object agree with the list, strips without the turn.
    TMeshObject* Object = List.GetMeshObject(0);
    // Two readers are compared for each triangle: the object counts triangles over its groups, the
    // group over its own indices. With a single group both numberings coincide.
    for (Integer T = 0; T < C.Triangles; ++T) {
      TVector3f A, B, D, GA, GB, GD;
      Object->GetTrianglePoints(T, Object->PointList(), A, B, D);
      Group->GetTriangleVertices(T, GA, GB, GD);
      EXPECT_TRUE(MeshNear(A, GA) && MeshNear(B, GB) && MeshNear(D, GD)) << T;
      // Triangle T of a strip starts at vertex T here, so triangle 1 begins with 1, whereas
      // AppendTriangles above begins it with 3.
      if (C.Primitive == fgpTriangleStrip) {
        EXPECT_EQ(Integer(A.X), T);
      }
    }
  }
}

TEST(TMeshObject, ReadsAndWritesTriangleCornersAcrossGroups)
{
  TMeshObjectList List;
  TFGVertexIndexList* First = MeshAddIndexedObject(List, 6, {0, 1, 2});
  TMeshObject* Object = List.GetMeshObject(0);
  // The constructor enters the group in the object's list; nothing else here adds it.
  auto* Second = new TFGVertexIndexList(&Object->GroupList());
  for (const Integer I : {3, 4, 5})
    Second->Add(I);
  // The value -1 occurs in no point, so an output left unwritten can be told from one that was
  // filled in.
  TVector3f A{-1, -1, -1}, B = A, C = A;
  // Triangle numbers run on across groups: 0 is the only triangle of First, so 1 is the first of
  // Second, with corners 3, 4 and 5.
  Object->GetTrianglePoints(1, Object->PointList(), A, B, C);
  EXPECT_EQ(A.X, 3);
  EXPECT_EQ(C.X, 5);
  A = {-1, -1, -1};
  Object->GetTrianglePoints(2, Object->PointList(), A, B, C);   // beyond the groups: untouched
  EXPECT_EQ(A.X, -1);
  TAffineVectorList Sum;
  Sum.SetCount(6);
  // The three vectors are added at the vertex indices of the corners. Triangle 1 has corners 3, 4,
  // 5, so the second vector lands on entry 4 and makes it 0 + 2.
  Object->AddToTriangleCorners(1, Sum, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
  EXPECT_EQ(Sum[4].X, 2);
  // The group holds only indices, so writing its corners changes the points of the mesh object:
  // the third corner is index 2, which becomes 9.
  First->SetTriangleVertices(0, {7, 7, 7}, {8, 8, 8}, {9, 9, 9});
  EXPECT_EQ(Object->PointList()[2].X, 9);
}

TEST(TFaceGroup, ArchivesTheLightMapOnlyWhenItHasOne)
{
  RegisterMeshClasses();
  // A light map index of -1 means none; 3 is a real one and needs the newer archive version.
  for (const Integer LightMap : {-1, 3}) {
    SCOPED_TRACE(LightMap);
    TFaceGroups Groups;
    auto* Group = new TFGVertexNormalTexIndexList(&Groups);
    Group->SetMaterialName("bark");
    Group->SetLightMapIndex(LightMap);
    Group->Add(1, 2, 3);
    Group->SetPrimitive(fgpTriangleFan);
    const String Saved = Groups.SaveToString();
    // After the list header and the class name comes the group's version.
    const String ClassName = "TFGVertexNormalTexIndexList";
    // At is the first byte after the class name; the version value lies one byte further.
    const size_t At = Saved.find(ClassName) + ClassName.size();
    EXPECT_EQ(Byte(Saved[At + 1]), LightMap < 0 ? 0 : 1);
    TFaceGroups Again;
    Again.LoadFromString(Saved);
    ASSERT_EQ(Again.Count(), 1);
    EXPECT_EQ(Again.GetFaceGroup(0)->LightMapIndex(), LightMap);
    EXPECT_EQ(Again.GetFaceGroup(0)->Owner(), &Again);
    // Saving the loaded copy must give the same bytes, which also covers the material name, the
    // primitive and the indices not compared one by one.
    EXPECT_EQ(Again.SaveToString(), Saved);
  }
}

TEST_F(TMeshGLFixture, LinksMaterialsByExactNameAndSortsOpaqueFirst)
{
  // The library does hold a material with an empty name, so the null link checked below comes from
  // the rule and not from a failed search.
  AddColour("", {1, 1, 1, 1});
  AddColour("a", {1, 0, 0, 1});
  AddColour("b", {0, 1, 0, 1});
  TQVRLibMaterial* Blended = AddColour("c", {0, 0, 1, 0.5f});
  Blended->Material()->SetBlendingMode(bmTransparency);
  Mesh->SetMaterialLibrary(Library.get());
  TMeshObject* Object = new TMeshObject(&Mesh->MeshObjects());
  Object->SetLayout(molFaceGroups);
  struct TGroup { const char* Name; Integer LightMap; };
  // The groups are added out of order, with both "a" groups in descending light map order, so that
  // the sort has to move them.
  for (const TGroup& G : {TGroup{"b", 0}, TGroup{"c", 0}, TGroup{"a", 2}, TGroup{"", 0}, TGroup{"A", 0}, TGroup{"a", 1}}) {
    auto* Group = new TFGVertexIndexList(&Object->GroupList());
    Group->SetMaterialName(G.Name);
    Group->SetLightMapIndex(G.LightMap);
  }
  Object->GroupList().SortByMaterial();
  std::vector<std::pair<String, Integer>> Order;
  for (Integer I = 0; I < Object->GroupList().Count(); ++I)
    Order.push_back({Object->GroupList().GetFaceGroup(I)->MaterialName(), Object->GroupList().GetFaceGroup(I)->LightMapIndex()});
  // Equal names are ordered by light map index, hence a/1 before a/2. Upper case sorts before
  // lower case, and the blended "c" comes last.
  const std::vector<std::pair<String, Integer>> Expected = {{"", 0}, {"A", 0}, {"a", 1}, {"a", 2}, {"b", 0}, {"c", 0}};
  EXPECT_EQ(Order, Expected);
  EXPECT_EQ(Object->GroupList().GetFaceGroup(0)->MaterialCache(), nullptr);   // an empty name never links
  EXPECT_EQ(Object->GroupList().GetFaceGroup(1)->MaterialCache(), nullptr);   // names compare exactly
  EXPECT_EQ(Object->GroupList().GetFaceGroup(5)->MaterialCache(), Blended);
  Object->GroupList().DropMaterialLinks();
  EXPECT_EQ(Object->GroupList().GetFaceGroup(5)->MaterialCache(), nullptr);
}

TEST(TFGVertexIndexList, FlattensTheChannelsOfOneVertexCount)
{
  TMeshObjectList List;
  TFGVertexIndexList* Group = MeshAddIndexedObject(List, 4, {0, 1, 2, 0, 2, 3});
  TMeshObject* Object = List.GetMeshObject(0);
  // Four coordinates match the four points, so this channel can be expanded along with them.
  for (Integer I = 0; I < 4; ++I)
    Object->CoordList().Add(Single(I) / 4, 0, 0);
  Object->NormalList().SetCount(3);
  // Each of the six indices gets a point of its own: old points 0 and 2 are copied twice, and the
  // last new point is old point 3. The indices then simply count from 0 to 5.
  Object->FlattenFaceGroups();
  EXPECT_EQ(Object->PointList().Count(), 6);
  EXPECT_EQ(Object->PointList()[5].X, 3);
  EXPECT_EQ(Object->CoordList().Count(), 6);
  EXPECT_EQ(Object->NormalList().Count(), 0);   // three normals for four points are lost
  for (Integer I = 0; I < 6; ++I)
    EXPECT_EQ(Group->VertexIndices()[I], I);
}

TEST(TFaceGroups, FlattenAllKeepsEveryGroupOnItsOwnData)
{
  TMeshObjectList List;
  auto* Cube = static_cast<TMorphableMeshObject*>(AddDemoCube(List, dckVertexNormalTex, ""));
  auto* Target = new TMeshMorphTarget(&Cube->TargetList());
  Target->SetPoints(Cube->PointList());
  // The shift makes the morph target differ from the base; its points must be expanded in step
  // with the base points.
  Target->PointList().Translate({0, 5, 0});
  auto* Second = new TFGVertexNormalTexIndexList(&Cube->GroupList());
  for (const Integer I : {7, 6, 5})
    Second->Add(I, 0, 1);
  // The triangles are recorded before flattening, since the shape and normals must come out the
  // same although all indices change.
  TAffineVectorList Before, After;
  Cube->GroupList().AppendAllTriangles(&Before, nullptr, nullptr);
  TAffineVectorList NormalsBefore, NormalsAfter;
  Cube->GroupList().AppendAllTriangles(nullptr, nullptr, &NormalsBefore);
  Cube->FlattenFaceGroups();
  // The cube's 12 triangles give 36 points and the second group adds 3, so 39; the second group's
  // data therefore starts at 36.
  EXPECT_EQ(Cube->PointList().Count(), 39);
  EXPECT_EQ(Cube->NormalList().Count(), 39);
  EXPECT_EQ(Target->PointList().Count(), 39);
  EXPECT_EQ(static_cast<TFGVertexIndexList*>(Cube->GroupList().GetFaceGroup(1))->VertexIndices()[0], 36);
  // After flattening one index serves every channel, so the separate normal indices are emptied.
  EXPECT_EQ(Second->NormalIndices().Count(), 0);
  Cube->GroupList().AppendAllTriangles(&After, nullptr, &NormalsAfter);
  ASSERT_EQ(After.Count(), Before.Count());
  ASSERT_EQ(NormalsAfter.Count(), NormalsBefore.Count());
  for (Integer I = 0; I < After.Count(); ++I) {
    EXPECT_TRUE(MeshNear(After[I], Before[I])) << I;
    EXPECT_TRUE(MeshNear(NormalsAfter[I], NormalsBefore[I])) << I;
  }
  Cube->Validate();
}
