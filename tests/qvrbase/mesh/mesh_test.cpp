// The plain mesh: its vertex records, their growth, its modes and its interleaved drawing.
#include "mesh_fixture.h"

#include "qvrbase/mesh/mesh.h"

namespace {

// A quad of 8 x 8 about the origin in the given colour, drawn as a fan.
void MeshQuad(TQVRMesh& AMesh, const TVector4f& AColour)
{
  AMesh.VertexRecords()->Clear();
  for (const TVector3f& P : {TVector3f{-4, -4, 0}, TVector3f{4, -4, 0}, TVector3f{4, 4, 0}, TVector3f{-4, 4, 0}})
    AMesh.VertexRecords()->AppendRecord(P, {0, 0, 1}, AColour, {P.X > 0 ? 1.0f : 0.0f, P.Y > 0 ? 1.0f : 0.0f});
  AMesh.SetMode(mmTriangleFan);
}

std::array<Byte, 4> MeshCentre(TViewedScene& AView)
{
  AView.Viewer.Render();
  TQVRContext* Context = AView.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  const auto P = ReadPixel(32, 32);
  Context->Leave();
  return P;
}

}  // namespace

TEST(TVertexList, GrowsBy256RecordsAndReportsEachAppend)
{
  TVertexList List(nullptr);
  Integer Reports = 0;
  List.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  for (Integer I = 0; I < 256; ++I)
    List.AppendRecord({Single(I), 0, 0}, {}, {}, {});
  EXPECT_EQ(List.Capacity(), 256);
  List.AppendRecord({}, {}, {}, {});
  EXPECT_EQ(List.Capacity(), 512);
  EXPECT_EQ(List.Count(), 257);
  EXPECT_EQ(Reports, 0);   // no owner: nothing to report to
  TVertexList Copy(nullptr);
  Copy.Assign(&List);
  EXPECT_EQ(Copy.Capacity(), 257);
  EXPECT_EQ(Copy.Vertex(255).Coord.X, 255);
}

TEST(TQVRMesh, StartsWithOneTriangleAndMarksOnlyRealChanges)
{
  TQVRMesh Mesh(nullptr);
  ASSERT_EQ(Mesh.VertexRecords()->Count(), 3);
  EXPECT_EQ(Mesh.VertexRecords()->Vertex(1).Coord.Y, 1);
  EXPECT_EQ(Mesh.VertexRecords()->Vertex(2).Normal.Z, 1);
  EXPECT_EQ(Mesh.VertexRecords()->Vertex(0).Color.W, 0);
  EXPECT_EQ(Mesh.Mode(), mmTriangleStrip);
  EXPECT_EQ(Mesh.VertexMode(), vmVNCT);
  Integer Changes = 0;
  Mesh.OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Changes; };
  Mesh.SetMode(mmTriangleStrip);
  Mesh.SetVertexMode(vmVNCT);
  EXPECT_EQ(Changes, 0);
  Mesh.SetMode(mmQuads);
  Mesh.VertexRecords()->AppendRecord({}, {}, {}, {});
  EXPECT_EQ(Changes, 2);
  Mesh.SetVisible(false);
  Mesh.SetHint("quad");
  TQVRMesh Copy(nullptr);
  Copy.Assign(&Mesh);
  EXPECT_EQ(Copy.VertexRecords()->Count(), 4);
  EXPECT_EQ(Copy.Mode(), mmQuads);
  EXPECT_TRUE(Copy.Visible());
  EXPECT_EQ(Copy.Hint(), "");
}

TEST(TQVRMesh, DrawsEveryVertexModeFromTheRecords)
{
  RegisterMeshClasses();
  TViewedScene V;
  V.Viewer.Buffer()->SetLighting(false);
  auto* Mesh = V.Scene.ObjectRoot()->AddNewChild<TQVRMesh>();
  MeshQuad(*Mesh, {0, 1, 0, 1});
  struct TCase { TVertexMode Mode; bool Green; };
  // The colours drive the picture only in the modes that send them; vmVT reads its positions
  // from offset 36 of each record.
  for (const TCase& C : {TCase{vmV, false}, TCase{vmVN, false}, TCase{vmVNC, true}, TCase{vmVNCT, true},
                         TCase{vmVNT, true}, TCase{vmVT, false}}) {
    SCOPED_TRACE(VertexModeNames[C.Mode]);
    Mesh->SetVertexMode(C.Mode);
    const auto P = MeshCentre(V);
    EXPECT_EQ(P[0] < 50 && P[1] > 200, C.Green);
    EXPECT_GT(int(P[0]) + P[1] + P[2], 0) << "the quad covers the centre";
  }
  V.Viewer.SetCamera(nullptr);
}
