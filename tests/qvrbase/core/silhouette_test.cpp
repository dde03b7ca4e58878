/*
 * Checks how triangle connectivity is built and how silhouettes are drawn from it. AddCube and
 * TQuadMesh supply geometry with known counts; TConnectivity turns faces into shared points and
 * edges with up to two faces each. MakeSilhouette then marks the faces in front of the viewpoint
 * and collects the edges between front and back, plus caps on request. The mesh-based variants
 * read their faces from index lists, so they are rebuilt after the indices or the mode change.
 */
#include "qvrbase/core/silhouette.h"

#include <algorithm>
#include <set>
#include <utility>

#include <gtest/gtest.h>


namespace {

// A unit cube centred on the origin from six quads wound so their normals point outward.
void AddCube(TConnectivity& AC)
{
  const Single H = 0.5f;
  const TVector3f P[8] = {{-H, -H, -H}, {H, -H, -H}, {H, H, -H}, {-H, H, -H},
                          {-H, -H, H},  {H, -H, H},  {H, H, H},  {-H, H, H}};
  // The +X quad comes first, which makes its normal entry 0. Its corners 1, 2, 6 give (0,1,0) x
  // (0,1,1) = (1,0,0), pointing outward.
  const int Quads[6][4] = {{1, 2, 6, 5}, {0, 4, 7, 3}, {3, 7, 6, 2}, {0, 1, 5, 4}, {4, 5, 6, 7}, {0, 3, 2, 1}};
  for (const auto& Q : Quads)
    AC.AddQuad(P[Q[0]], P[Q[1]], P[Q[2]], P[Q[3]]);
}

// The silhouette's edges as sets of point pairs in world coordinates.
std::set<std::pair<std::tuple<Single, Single, Single>, std::tuple<Single, Single, Single>>> EdgeSet(TQVRSilhouette& S)
{
  std::set<std::pair<std::tuple<Single, Single, Single>, std::tuple<Single, Single, Single>>> R;
  for (Integer I = 0; I + 1 < S.EdgeIndices().Count(); I += 2) {
    const TVector4f A = S.Points()[S.EdgeIndices()[I]], B = S.Points()[S.EdgeIndices()[I + 1]];
    auto TA = std::make_tuple(A.X, A.Y, A.Z), TB = std::make_tuple(B.X, B.Y, B.Z);
    // Ordering the two ends drops the direction, so an edge found both ways counts once.
    R.insert(std::minmax(TA, TB));
  }
  return R;
}

// Plays both the mesh object and the base mesh. It reports two mesh objects and returns itself for
// each, so a base mesh connectivity sees the same faces twice.
struct TQuadMesh : TConnectivityMeshObject, TConnectivityBaseMesh
{
  TAffineVectorList Vertices;
  TIntegerList Indices;
  Byte Mode = cfgTriangles;
  bool Animated = false;

  TAffineVectorList* ConnectivityVertices() override { return &Vertices; }
  Integer ConnectivityFaceGroupCount() const override { return 1; }
  Byte ConnectivityFaceGroupMode(Integer) const override { return Mode; }
  const TIntegerList* ConnectivityFaceGroupIndices(Integer) const override { return &Indices; }
  Integer ConnectivityFaceGroupTriangleCount(Integer) const override { return Indices.Count() / 3; }
  Integer ConnectivityMeshObjectCount() const override { return 2; }
  TConnectivityMeshObject* ConnectivityMeshObject(Integer) override { return this; }
  bool ConnectivityIsAnimated() const override { return Animated; }
};

} // namespace

TEST(TConnectivity, ACubeOfSixQuadsHasEightVerticesTwelveFacesAndEighteenEdges)
{
  TConnectivity C(true);
  AddCube(C);
  // The 24 corners passed in merge into 8 points. Each quad becomes two triangles, and its
  // diagonal joins the cube's own edges: 12 + 6 = 18.
  EXPECT_EQ(C.Points()->Count(), 8);
  EXPECT_EQ(C.FaceTotal(), 12);
  EXPECT_EQ(C.EdgeTotal(), 18);
  for (Integer E = 0; E < C.EdgeTotal(); ++E)
    EXPECT_GE(C.EdgeSides()[2 * E + 1], 0) << "closed mesh: every edge has two faces";
  EXPECT_NEAR(C.FaceNormals()[0].X, 1, 1e-6f);   // the +X quad faces outward
}

TEST(TConnectivity, SilhouetteFromPlusXHoldsTheFourEdgesOfThatFaceAndTenCaps)
{
  for (bool Precompute : {true, false}) {
    SCOPED_TRACE(Precompute);
    TConnectivity C(Precompute);
    AddCube(C);
    TQVRSilhouetteParams P;
    P.ViewPoint = {5, 0, 0};
    P.Capping = true;
    std::unique_ptr<TQVRSilhouette> S;
    C.MakeSilhouette(P, S, false);
    ASSERT_TRUE(S);
    // Two indices per edge make 8 for the four sides of the +X face; its diagonal lies between two
    // front faces and is left out. The 10 caps are the 12 triangles less the 2 in front, 30
    // indices.
    EXPECT_EQ(S->EdgeIndices().Count(), 8);
    const auto Edges = EdgeSet(*S);
    EXPECT_EQ(Edges.size(), 4u);
    for (const auto& E : Edges) {
      EXPECT_EQ(std::get<0>(E.first), 0.5f);
      EXPECT_EQ(std::get<0>(E.second), 0.5f);
    }
    EXPECT_EQ(S->CapTriangles().Count(), 30);
    EXPECT_EQ(S->Points().Count(), 8);
    EXPECT_EQ(S->Points()[0].W, 1);
    Integer Front = 0;
    for (Integer F = 0; F < C.FaceTotal(); ++F)
      Front += C.FaceFront()[F];
    EXPECT_EQ(Front, 2);
  }
}

TEST(TConnectivity, EdgesFollowTheFaceThatTurnsAwayAndAViewpointInAFacePlaneSeesIt)
{
  TConnectivity C(true);
  AddCube(C);
  TQVRSilhouetteParams P;
  P.ViewPoint = {0.5f, 3, 0};   // in the +X face's plane: +X and +Y faces visible
  std::unique_ptr<TQVRSilhouette> S;
  C.MakeSilhouette(P, S, false);
  Integer Front = 0;
  for (Integer F = 0; F < C.FaceTotal(); ++F)
    Front += C.FaceFront()[F];
  // Distance 0 from the plane counts as in front, so two quads or 4 triangles face the viewer.
  // Their outline has 4 + 4 - 2 = 6 edges, as the shared one drops out.
  EXPECT_EQ(Front, 4);
  EXPECT_EQ(EdgeSet(*S).size(), 6u);
  // Each edge runs the way the turned-away face winds it: the +Z face turns away and winds its
  // top edge from (0.5, 0.5, 0.5) to (-0.5, 0.5, 0.5).
  bool Found = false;
  for (Integer I = 0; I < S->EdgeIndices().Count(); I += 2) {
    const TVector4f A = S->Points()[S->EdgeIndices()[I]], B = S->Points()[S->EdgeIndices()[I + 1]];
    if (A.Y == 0.5f && B.Y == 0.5f && A.Z == 0.5f && B.Z == 0.5f) {
      Found = true;
      EXPECT_EQ(A.X, 0.5f);
      EXPECT_EQ(B.X, -0.5f);
    }
  }
  EXPECT_TRUE(Found);
}

TEST(TConnectivity, SilhouettesAddedToOneAnotherShareVerticesWithinOneCallOnly)
{
  TConnectivity C(true);
  AddCube(C);
  TQVRSilhouetteParams P;
  P.ViewPoint = {5, 0, 0};
  std::unique_ptr<TQVRSilhouette> S;
  C.MakeSilhouette(P, S, false);
  const Integer Points = S->Points().Count();
  EXPECT_EQ(Points, 4);
  // With true the new edges are appended and their points added again, although the positions are
  // the same: 4 + 4 points and 8 + 8 indices. With false the existing object starts over.
  C.MakeSilhouette(P, S, true);
  EXPECT_EQ(S->Points().Count(), 2 * Points);
  EXPECT_EQ(S->EdgeIndices().Count(), 16);
  EXPECT_GE(S->EdgeIndices()[8], Points);
  C.MakeSilhouette(P, S, false);
  EXPECT_EQ(S->Points().Count(), Points);
}

TEST(TFaceGroupConnectivity, ReadsStripsFansAndListsAndSkipsIndicesOutsideTheVertices)
{
  TQuadMesh Mesh;
  Mesh.Vertices.AddXYZ(0, 0, 0);
  Mesh.Vertices.AddXYZ(1, 0, 0);
  Mesh.Vertices.AddXYZ(1, 1, 0);
  Mesh.Vertices.AddXYZ(0, 1, 0);
  Mesh.Indices.AddTriple(0, 1, 2);
  Mesh.Indices.AddTriple(2, 3, 0);
  Mesh.Indices.AddTriple(0, 3, 99);   // broken: skipped
  TFaceGroupConnectivity G(&Mesh, true);
  EXPECT_EQ(G.FaceTotal(), 2);
  EXPECT_EQ(G.EdgeTotal(), 5);
  EXPECT_EQ(G.Points(), &Mesh.Vertices);
  EXPECT_FALSE(G.OwnsPoints());

  Mesh.Indices.Clear();
  // The indices are now 0 1 3 2 -5. A strip or a fan forms three triangles from them, and the last
  // one contains -5.
  Mesh.Indices.AddPair(0, 1);
  Mesh.Indices.AddPair(3, 2);
  Mesh.Indices.Add(-5);               // broken: skipped
  Mesh.Mode = cfgStrip;               // (0 1 3), then the odd one reversed: (2 3 1)
  G.RebuildFromFaceGroups();
  ASSERT_EQ(G.FaceTotal(), 2);
  EXPECT_EQ(G.FaceCorners()[3], 2);
  EXPECT_EQ(G.FaceCorners()[5], 1);
  Mesh.Mode = cfgFan;                 // (0 1 3), (0 3 2)
  G.RebuildFromFaceGroups();
  ASSERT_EQ(G.FaceTotal(), 2);
  EXPECT_EQ(G.FaceCorners()[3], 0);
  EXPECT_EQ(G.FaceCorners()[5], 2);
  Mesh.Mode = 7;
  G.RebuildFromFaceGroups();
  EXPECT_EQ(G.FaceTotal(), 0);
  EXPECT_EQ(Mesh.Vertices.Count(), 4) << "the borrowed vertex list is left alone";

  Mesh.Mode = cfgTriangles;
  Mesh.Indices.Clear();
  Mesh.Indices.AddTriple(0, 1, 2);
  Mesh.Indices.AddTriple(2, 3, 0);
  // The cast picks the base mesh side of an object that has two interfaces.
  TQVRBaseMeshConnectivity B(static_cast<TConnectivityBaseMesh*>(&Mesh));
  EXPECT_TRUE(B.StoreFaceNormals());
  EXPECT_EQ(B.GroupCount(), 2);
  EXPECT_EQ(B.FaceTotal(), 4);
  TQVRSilhouetteParams P;
  // Both faces point to +Z and turn away from this viewpoint, so the diagonal between them is
  // dropped and 4 open edges remain, with 2 indices each in 2 groups.
  P.ViewPoint = {0.5f, 0.5f, -1};     // behind both faces: the open edges of the quad
  std::unique_ptr<TQVRSilhouette> S;
  B.MakeSilhouette(P, S, false);
  EXPECT_EQ(S->EdgeIndices().Count(), 2 * 4 * 2);
  B.ReleaseGroups(false);
  EXPECT_EQ(B.GroupCount(), 0);
  Mesh.Animated = true;
  B.AttachBaseMesh(&Mesh);
  EXPECT_FALSE(B.StoreFaceNormals());
}
