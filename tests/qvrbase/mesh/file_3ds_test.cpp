// 3D Studio files: normals by smoothing groups, objects skipped, materials mapped into the
// library, roots not accepted, malformed chunks refused.
#include "model_fixture.h"
#include "qvrbase/mesh/file_3ds.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"

namespace {

// A cube of 8 corners and 12 faces, all in smoothing group AGroup (none: no smoothing chunk).
T3DSMesh Cube8(Cardinal AGroup, bool ASmoothingChunk = true)
{
  T3DSMesh M;
  M.Name = "cube8";
  for (Integer I = 0; I < 8; ++I)
    M.Vertices.push_back({I & 1 ? 0.5f : -0.5f, I & 2 ? 0.5f : -0.5f, I & 4 ? 0.5f : -0.5f});
  const Integer Quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& Q : Quads) {
    M.Faces.push_back({Q[0], Q[1], Q[2], 0});
    M.Faces.push_back({Q[0], Q[2], Q[3], 0});
  }
  if (ASmoothingChunk)
    M.Smoothing.assign(M.Faces.size(), AGroup);
  return M;
}

// Two triangles sharing the edge (0, 1), in smoothing groups A and B.
T3DSMesh TwoFaces(Cardinal A, Cardinal B)
{
  T3DSMesh M;
  M.Name = "pair";
  M.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0.5f}};
  M.Faces = {{0, 1, 2, 0}, {1, 0, 3, 0}};
  M.Smoothing = {A, B};
  return M;
}

}  // namespace

TEST_F(TModelFileTest, ThreeDSSmoothingGroupsShareOrDuplicateVertices)
{
  const struct { const char* Name; T3DSMesh Mesh; Integer Points; } Cases[] = {
      {"group 0: every face flat", Cube8(0), 36},
      {"no smoothing chunk", Cube8(0, false), 36},
      {"all in group 1", Cube8(1), 8},
      {"groups 1 and 3 share the lowest bit", TwoFaces(1, 3), 4},
      {"groups 2 and 1 do not", TwoFaces(2, 1), 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Load<TQVR3DSVectorFile>(WriteSample3DS({}, {C.Mesh}));
    ASSERT_EQ(Mesh->MeshObjects().Count(), 1);
    EXPECT_EQ(Object().PointList().Count(), C.Points);
    EXPECT_EQ(Object().NormalList().Count(), C.Points);
    EXPECT_EQ(Object().ObjectName(), C.Mesh.Name);
    EXPECT_EQ(Object().TriangleCount(), Integer(C.Mesh.Faces.size()));
  }
  // A smooth cube's corner normal points out along the diagonal; inverted orientation flips it.
  Load<TQVR3DSVectorFile>(WriteSample3DS({}, {Cube8(1)}));
  const TVector3f N = Object().NormalList()[7];
  EXPECT_NEAR(N.X, 0.57735f, 1e-4f);
  EXPECT_NEAR(N.Z, 0.57735f, 1e-4f);
  Mesh->SetNormalsOrientation(mnoInvert);
  Load<TQVR3DSVectorFile>(WriteSample3DS({}, {Cube8(1)}));
  EXPECT_NEAR(Object().NormalList()[7].Y, -0.57735f, 1e-4f);
}

TEST_F(TModelFileTest, ThreeDSSkipsHiddenAndTooSmallObjects)
{
  T3DSMesh Hidden = Cube8(1);
  Hidden.Hidden = true;
  T3DSMesh Three = TwoFaces(1, 1);
  Three.Vertices.resize(3);
  Three.Faces.resize(1);
  Three.Smoothing.resize(1);
  Three.Name = "three";
  T3DSMesh Two = Three;
  Two.Vertices.resize(2);
  Two.Faces.clear();
  Two.Smoothing.clear();
  Load<TQVR3DSVectorFile>(WriteSample3DS({}, {Hidden, Three, Two}));
  ASSERT_EQ(Mesh->MeshObjects().Count(), 1);
  EXPECT_EQ(Object().ObjectName(), "three");
  // A root chunk of another kind gives nothing, and no error.
  Load<TQVR3DSVectorFile>(Sample3DSChunk(0x1234, String(10, '\0')));
  EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
}

TEST_F(TModelFileTest, ThreeDSMaterialsAreMappedIntoTheLibrary)
{
  T3DSMesh M = Cube8(1);
  M.MaterialGroups = {{"Shiny", {0, 1, 2}}, {"absent", {3}}};
  T3DSMaterial Shiny{"SHINY", {0.1f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.7f}, {1, 1, 1}, 0.5f, 0.25f, "  "};
  Load<TQVR3DSVectorFile>(WriteSample3DS({Shiny}, {M}));
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_EQ(Object().GroupList().GetFaceGroup(0)->MaterialName(), "Shiny");
  EXPECT_EQ(Object().GroupList().GetFaceGroup(0)->TriangleCount(), 3);
  EXPECT_EQ(Object().TriangleCount(), 4);
  TQVRLibMaterial* Entry = Material("Shiny");
  ASSERT_NE(Entry, nullptr);
  TQVRFaceProperties* Front = Entry->Material()->FrontProperties();
  EXPECT_EQ(Front->Shininess(), 96);
  EXPECT_NEAR(Front->Diffuse()->Color().Z, 0.7f, 1e-6f);
  EXPECT_NEAR(Front->Specular()->Color().W, 0.5f, 1e-6f);
  EXPECT_NEAR(Front->Ambient()->Color().X, 26.0f / 255, 1e-6f);
  EXPECT_TRUE(!Entry->Material()->HasOwnTexture() || Entry->Material()->GetTexture()->Disabled());
  // The material the file lacks gets the library's defaults.
  ASSERT_NE(Material("absent"), nullptr);
  // Loading again adds no second material; without a library the names stay empty.
  Load<TQVR3DSVectorFile>(WriteSample3DS({Shiny}, {M}));
  EXPECT_EQ(Library->Materials()->Count(), 2);
  Mesh->SetMaterialLibrary(nullptr);
  Load<TQVR3DSVectorFile>(WriteSample3DS({Shiny}, {M}));
  EXPECT_EQ(Object().GroupList().GetFaceGroup(0)->MaterialName(), "");
}

TEST_F(TModelFileTest, ThreeDSListsShorterThanTheirCountReadTheRestAsZero)
{
  // Four points claimed, three given; one face and a smoothing chunk without entries.
  String Points;
  SamplePutLE16(Points, 4);
  for (const Single C : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
    SamplePutLEFloat(Points, C);
  String Faces;
  for (const Word W : {1, 0, 1, 2, 0})
    SamplePutLE16(Faces, W);
  Faces += Sample3DSChunk(0x4150, String());
  const String File = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, String("short\0", 6) +
      Sample3DSChunk(0x4100, Sample3DSChunk(0x4110, Points) + Sample3DSChunk(0x4120, Faces)))));
  Load<TQVR3DSVectorFile>(File);
  ASSERT_EQ(Object().PointList().Count(), 4);
  EXPECT_EQ(Object().PointList()[2].Y, 1.0f);
  EXPECT_EQ(Object().PointList()[3].X, 0.0f);
  EXPECT_EQ(Object().TriangleCount(), 1);
}

TEST_F(TModelFileTest, ThreeDSMalformedFilesAreRefused)
{
  const String Good = WriteSample3DS({}, {TwoFaces(1, 1)});
  T3DSMesh BadCorner = TwoFaces(1, 1);
  BadCorner.Faces[1].C = 4;
  T3DSMesh BadGroup = TwoFaces(1, 1);
  BadGroup.MaterialGroups = {{"m", {2}}};
  const String UnknownMaterialChunk =
      Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0xAFFF, Sample3DSChunk(0xA001, "x"))));
  const String ZeroLength = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, String("\x00\x40\x00\x00\x00\x00", 6)));
  const String Unterminated = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, "name")));
  String CutFaces = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, String("o\0", 2) +
      Sample3DSChunk(0x4100, Sample3DSChunk(0x4120, String("\x05\x00", 2) + String(8, '\0'))))));
  // Two objects of 65,535 points each, none given: a few bytes must not make a giant mesh.
  const String NoPoints = Sample3DSChunk(0x4000, String("e\0", 2) + Sample3DSChunk(0x4100, Sample3DSChunk(0x4110, "\xFF\xFF")));
  const TModelBadCase Cases[] = {
      {"zero chunk length", ZeroLength, E3DSInvalidChunk},
      {"points named but not given", Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, NoPoints + NoPoints)),
       "3DS: the lists name 131070 more entries than their chunks hold (at most 65535 may be missing)"},
      {"root length below 6", ModelPatch32(Good, 2, 5), E3DSInvalidChunk},
      {"unknown material chunk", UnknownMaterialChunk, E3DSInvalidChunk},
      {"name without its end", Unterminated, E3DSInvalidChunk},
      {"face list past its chunk", CutFaces, E3DSInvalidChunk},
      {"corner past the vertices", WriteSample3DS({}, {BadCorner}), "3DS: object \"pair\": a face names vertex 4 of 4"},
      {"group face past the faces", WriteSample3DS({}, {BadGroup}),
       "3DS: object \"pair\": material group \"m\" names face 2 of 2"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ((LoadError<TQVR3DSVectorFile, E3DSError>(C.Bytes)), C.Message);
  }
  // A child running past its parent is dropped: the parent ends there.
  EXPECT_EQ((LoadError<TQVR3DSVectorFile, E3DSError>(Good.substr(0, Good.size() - 4))), "loaded");
  EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
}
