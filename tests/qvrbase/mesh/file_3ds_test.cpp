// 3D Studio files: normals by smoothing groups, objects skipped, materials mapped into the
// library, roots not accepted, malformed chunks refused; the database's lists and their checks.
#include "model_fixture.h"
#include "qvrbase/mesh/file_3ds.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

// A cube of 8 corners and 12 faces, all in smoothing group AGroup (none: no smoothing chunk).
T3DSMesh Cube8(Cardinal AGroup, bool ASmoothingChunk = true)
{
  T3DSMesh M;
  M.Name = "cube8";
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: vertex 5 is (0.5, -0.5, 0.5) and
  // vertex 7 has all three positive.
  for (Integer I = 0; I < 8; ++I)
    M.Vertices.push_back({I & 1 ? 0.5f : -0.5f, I & 2 ? 0.5f : -0.5f, I & 4 ? 0.5f : -0.5f});
  // Each quad is wound so that its normal points out of the cube. Vertex 7 is the third corner of
  // all its quads, so the split below gives it two triangles from each of three sides, and its
  // smooth normal weighs the sides equally.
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
  // Vertex 3 is raised to z = 0.5, so the two faces lie in different planes and have different
  // normals.
  M.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0.5f}};
  // The second face runs along the shared edge from 1 to 0, against the first, which keeps both
  // windings consistent.
  M.Faces = {{0, 1, 2, 0}, {1, 0, 3, 0}};
  M.Smoothing = {A, B};
  return M;
}

TFile3DS Read3DS(const String& ABytes)
{
  // The stream ends with this function, while the callers go on reading the returned file's
  // database.
  TFile3DS File;
  TStringStream Stream(ABytes);
  File.LoadFromStream(&Stream);
  return File;
}

// The message of the E3DSError AAction raises; "none" when it raises nothing.
String Error3DS(const std::function<void()>& AAction)
{
  // Only E3DSError is turned into text; an exception of another type passes through and fails the
  // test.
  try {
    AAction();
  } catch (const E3DSError& E) {
    return E.Message();
  }
  return "none";
}

}  // namespace

TEST_F(TModelFileTest, ThreeDSSmoothingGroupsShareOrDuplicateVertices)
{
  // A flat cube needs 12 * 3 = 36 points, a smooth one only its 8 corners. Groups are bit masks: 1
  // and 3 have bit 0 in common, so the pair keeps 4 points, while 2 and 1 have no common bit and
  // the two corners of the shared edge are doubled, giving 6.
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
  // Vertex 7 is the corner (0.5, 0.5, 0.5), so each component of its unit normal is 1 / sqrt(3),
  // about 0.57735.
  const TVector3f N = Object().NormalList()[7];
  EXPECT_NEAR(N.X, 0.57735f, 1e-4f);
  EXPECT_NEAR(N.Z, 0.57735f, 1e-4f);
  // The orientation is set before loading again because it takes effect while the normals are
  // built.
  Mesh->SetNormalsOrientation(mnoInvert);
  Load<TQVR3DSVectorFile>(WriteSample3DS({}, {Cube8(1)}));
  EXPECT_NEAR(Object().NormalList()[7].Y, -0.57735f, 1e-4f);
}

TEST_F(TModelFileTest, ThreeDSSkipsHiddenAndTooSmallObjects)
{
  T3DSMesh Hidden = Cube8(1);
  Hidden.Hidden = true;
  // Three vertices and one face are the smallest object that is kept; the copy below, with two
  // vertices and no face, is dropped.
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
  // The group is spelled "Shiny" and the file's material "SHINY": they match without regard to
  // case, and the library entry takes the group's spelling. No material in the file is called
  // "absent".
  M.MaterialGroups = {{"Shiny", {0, 1, 2}}, {"absent", {3}}};
  // The texture name is only blanks, which must count as no texture.
  T3DSMaterial Shiny{"SHINY", {0.1f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.7f}, {1, 1, 1}, 0.5f, 0.25f, "  "};
  Load<TQVR3DSVectorFile>(WriteSample3DS({Shiny}, {M}));
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_EQ(Object().GroupList().GetFaceGroup(0)->MaterialName(), "Shiny");
  EXPECT_EQ(Object().GroupList().GetFaceGroup(0)->TriangleCount(), 3);
  // With material groups present only the faces they name become triangles: 3 + 1 = 4 of the
  // cube's 12.
  EXPECT_EQ(Object().TriangleCount(), 4);
  TQVRLibMaterial* Entry = Material("Shiny");
  ASSERT_NE(Entry, nullptr);
  TQVRFaceProperties* Front = Entry->Material()->FrontProperties();
  // The expected 96 is 128 * (1 - 0.25).
  EXPECT_EQ(Front->Shininess(), 96);
  EXPECT_NEAR(Front->Diffuse()->Color().Z, 0.7f, 1e-6f);
  EXPECT_NEAR(Front->Specular()->Color().W, 0.5f, 1e-6f);
  // The ambient colour comes back in steps of 1/255: 0.1 * 255 = 25.5 is rounded to 26. The
  // diffuse blue above returns as 0.7 without such rounding.
  EXPECT_NEAR(Front->Ambient()->Color().X, 26.0f / 255, 1e-6f);
  EXPECT_TRUE(!Entry->Material()->HasOwnTexture() || Entry->Material()->GetTexture()->Disabled());
  // The material the file lacks gets the library's defaults.
  ASSERT_NE(Material("absent"), nullptr);
  // Loading again adds no second material; without a library the names stay empty.
  Load<TQVR3DSVectorFile>(WriteSample3DS({Shiny}, {M}));
  // The two entries are "Shiny" and "absent"; the second load finds both by name and reuses them.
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
  // Nine floats make three points, so the fourth has no bytes behind it.
  for (const Single C : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
    SamplePutLEFloat(Points, C);
  String Faces;
  // The words are the face count 1, the corners 0, 1 and 2, and a closing word that belongs to the
  // face.
  for (const Word W : {1, 0, 1, 2, 0})
    SamplePutLE16(Faces, W);
  Faces += Sample3DSChunk(0x4150, String());
  // Chunks nest from the inside out, as a header needs the size of its finished content. The
  // explicit length 6 keeps the zero byte that ends the name.
  const String File = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, String("short\0", 6) +
      Sample3DSChunk(0x4100, Sample3DSChunk(0x4110, Points) + Sample3DSChunk(0x4120, Faces)))));
  Load<TQVR3DSVectorFile>(File);
  // The named count decides the size of the list: the fourth point exists and is zero.
  ASSERT_EQ(Object().PointList().Count(), 4);
  EXPECT_EQ(Object().PointList()[2].Y, 1.0f);
  EXPECT_EQ(Object().PointList()[3].X, 0.0f);
  EXPECT_EQ(Object().TriangleCount(), 1);
}

TEST_F(TModelFileTest, ThreeDSMalformedFilesAreRefused)
{
  const String Good = WriteSample3DS({}, {TwoFaces(1, 1)});
  T3DSMesh BadCorner = TwoFaces(1, 1);
  // Four vertices allow the indices 0 to 3, so 4 is the first one out of range; likewise face 2 of
  // two faces below.
  BadCorner.Faces[1].C = 4;
  T3DSMesh BadGroup = TwoFaces(1, 1);
  BadGroup.MaterialGroups = {{"m", {2}}};
  const String UnknownMaterialChunk =
      Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0xAFFF, Sample3DSChunk(0xA001, "x"))));
  // This header has the identifier 0x4000 and a length of 0. A length counts the 6 bytes of the
  // header itself, so anything smaller could not move the reader past the chunk.
  const String ZeroLength = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, String("\x00\x40\x00\x00\x00\x00", 6)));
  // Without an explicit length the string carries no closing zero, so the name runs into the end
  // of its chunk.
  const String Unterminated = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, "name")));
  // The list names 5 faces, which take 8 bytes each, but only 8 bytes follow instead of 40.
  String CutFaces = Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, String("o\0", 2) +
      Sample3DSChunk(0x4100, Sample3DSChunk(0x4120, String("\x05\x00", 2) + String(8, '\0'))))));
  // Two objects of 65,535 points each, none given: a few bytes must not make a giant mesh.
  const String NoPoints = Sample3DSChunk(0x4000, String("e\0", 2) + Sample3DSChunk(0x4100, Sample3DSChunk(0x4110, "\xFF\xFF")));
  // The allowance for missing points is counted over the whole file: one such object lacks 65535,
  // which is still permitted, and only the two together reach 131070. The patched root length
  // replaces the four bytes after the two-byte identifier. The light gives 8 bytes where three
  // floats need 12.
  const TModelBadCase Cases[] = {
      {"zero chunk length", ZeroLength, E3DSInvalidChunk},
      {"points named but not given", Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, NoPoints + NoPoints)),
       "3DS: the lists name 131070 more entries than their chunks hold (at most 65535 may be missing)"},
      {"root length below 6", ModelPatch32(Good, 2, 5), E3DSInvalidChunk},
      {"unknown material chunk", UnknownMaterialChunk, E3DSInvalidChunk},
      {"name without its end", Unterminated, E3DSInvalidChunk},
      {"face list past its chunk", CutFaces, E3DSInvalidChunk},
      {"light shorter than its position", Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D,
           Sample3DSChunk(0x4000, String("l\0", 2) + Sample3DSChunk(0x4600, String(8, '\0'))))), E3DSInvalidChunk},
      {"track keys past their chunk", Sample3DSChunk(0x4D4D, Sample3DSChunk(0xB000, Sample3DSChunk(0xB002,
           Sample3DSChunk(0xB020, String(10, '\0') + String("\x05\0\0\0", 4) + String(6 + 12, '\0'))))),
       E3DSInvalidChunk},
      {"corner past the vertices", WriteSample3DS({}, {BadCorner}), "3DS: object \"pair\": a face names vertex 4 of 4"},
      {"group face past the faces", WriteSample3DS({}, {BadGroup}),
       "3DS: object \"pair\": material group \"m\" names face 2 of 2"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((LoadError<TQVR3DSVectorFile, E3DSError>(C.Bytes)), C.Message);
  }
  // A child running past its parent is dropped: the parent ends there.
  EXPECT_EQ((LoadError<TQVR3DSVectorFile, E3DSError>(Good.substr(0, Good.size() - 4))), "loaded");
  // The headers still count the four bytes cut off. The dropped part contains the only mesh, so
  // the load ends empty instead of failing.
  EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
}

TEST_F(TModelFileTest, ThreeDSDatabaseHoldsLightsCamerasAndTheKeyFramer)
{
  const String Scene = WriteSample3DSScene({Cube8(1)});
  const TFile3DS File = Read3DS(Scene);
  ASSERT_NE(File.Database(), nullptr);
  EXPECT_EQ(File.Database()->Kind(), dbMeshFile);
  const TObjectList& Objects = File.Objects();
  ASSERT_EQ(Objects.MeshCount(), 1);
  // A lookup by name gives the address of the entry in the list, not of a copy.
  EXPECT_EQ(Objects.MeshByName("cube8"), &Objects.Mesh(0));
  ASSERT_EQ(Objects.LightCount(), 2);
  // The first light is switched off but still listed: the database keeps such objects and leaves
  // it to its users to pass over them.
  const T3DSLight& Omni = Objects.Light(0);
  EXPECT_EQ(Omni.Name, "Omni01");
  EXPECT_TRUE(Omni.Off);
  EXPECT_FALSE(Omni.Spot);
  EXPECT_EQ(Omni.Position.Z, 3.0f);
  EXPECT_EQ(Omni.Color.X, 1.0f);
  const T3DSLight* Spot = Objects.LightByName("Spot01");
  ASSERT_NE(Spot, nullptr);
  EXPECT_TRUE(Spot->Spot);
  EXPECT_FALSE(Spot->Off);
  EXPECT_EQ(Spot->Hotspot, 30.0f);
  EXPECT_EQ(Spot->Falloff, 45.0f);
  EXPECT_EQ(Spot->Multiplier, 2.0f);
  ASSERT_EQ(Objects.CameraCount(), 1);
  const T3DSCamera& Camera = Objects.Camera(0);
  EXPECT_TRUE(Camera.Hidden);
  EXPECT_EQ(Camera.Position.Y, -10.0f);
  EXPECT_EQ(Camera.Lens, 35.0f);
  EXPECT_EQ(Camera.FarRange, 100.0f);

  const TKeyFramer& Keys = File.KeyFramer();
  EXPECT_EQ(Keys.Settings().FileName, "scene");
  EXPECT_EQ(Keys.Settings().AnimLength, 100u);
  EXPECT_EQ(Keys.Settings().SegmentTo, 90u);
  EXPECT_EQ(Keys.Settings().CurrentFrame, 20u);
  // The nodes are the cube's instance, the camera, the camera's target and the omni light; a
  // camera and its target are separate nodes.
  ASSERT_EQ(Keys.MotionCount(), 4);
  // The instance node is named after its object and its instance.
  const T3DSMotion* Box = Keys.MeshMotionByName("cube8.a");
  ASSERT_NE(Box, nullptr);
  // A parent of -1 marks a node at the top of the hierarchy.
  EXPECT_EQ(Box->Parent, -1);
  EXPECT_EQ(Box->Pivot.X, 0.5f);
  ASSERT_EQ(Box->Position.Keys.size(), 2u);
  EXPECT_EQ(Box->Position.Keys[0].Tension, 0.5f);
  EXPECT_EQ(Box->Position.Keys[1].Frame, 50u);
  EXPECT_EQ(Box->Position.Keys[1].Value[2], 3.0f);
  // The tracks are read with at(0), which throws on an empty track, so a lost key fails the test
  // instead of reading outside the vector.
  EXPECT_EQ(Box->Rotation.Keys.at(0).Value[0], 1.5f);
  EXPECT_EQ(Box->Scale.Keys.at(0).Value[2], 2.0f);
  EXPECT_EQ(Box->Morph.Keys.at(0).Text, "target");
  EXPECT_EQ(Box->Hide.Keys.at(0).Frame, 30u);
  const T3DSMotion* CameraNode = Keys.CameraMotionByName("Camera01");
  ASSERT_NE(CameraNode, nullptr);
  EXPECT_EQ(CameraNode->Kind, nkCamera);
  EXPECT_EQ(CameraNode->Parent, 0);
  EXPECT_EQ(CameraNode->FieldOfView.Keys.at(0).Value[0], 45.0f);
  EXPECT_EQ(Keys.Motion(2).Kind, nkCameraTarget);
  EXPECT_EQ(Keys.LightMotionByName("Omni01")->Color.Keys.at(0).Value[1], 1.0f);

  // The loader makes mesh objects of the meshes alone.
  Load<TQVR3DSVectorFile>(Scene);
  ASSERT_EQ(Mesh->MeshObjects().Count(), 1);
  EXPECT_EQ(Object().ObjectName(), "cube8");
}

TEST_F(TModelFileTest, ThreeDSDatabaseChecksItsAccess)
{
  // This file has never been read, so it has no database at all, which is a different error from a
  // database of the wrong kind.
  const TFile3DS Unread;
  const TFile3DS Scene = Read3DS(WriteSample3DSScene({Cube8(1)}));
  T3DSMaterial Stone{"stone", {}, {0.5f, 0.5f, 0.5f}, {}, 0, 0, ""};
  String Library = WriteSample3DS({Stone}, {});
  // Only the root identifier is exchanged, stored low byte first as AA 3D, which turns the mesh
  // file into a material library with the same content.
  Library.replace(0, 2, "\xAA\x3D", 2);
  const TFile3DS Materials = Read3DS(Library);
  const String WrongObject = E3DSWrongObject;
  // Each action runs only when Error3DS calls it, and it refers to the files above by reference.
  // The indices tested lie just outside the lists: one mesh makes 1 invalid, and four nodes make 4
  // invalid.
  const struct { const char* Name; std::function<void()> Action; String Message; } Cases[] = {
      {"objects of no database", [&] { Unread.Objects().MeshCount(); }, E3DSNoDatabase},
      {"materials of no database", [&] { Unread.Materials().MaterialByName("x"); }, E3DSNoDatabase},
      {"keyframer of no database", [&] { Unread.KeyFramer().Settings(); }, E3DSNoDatabase},
      {"objects of a material library", [&] { Materials.Objects().MeshCount(); }, E3DSWrongDatabase},
      {"keyframer of a material library", [&] { Materials.KeyFramer().MotionCount(); }, E3DSWrongDatabase},
      {"a mesh asked as a camera", [&] { Scene.Objects().CameraByName("cube8"); }, WrongObject},
      {"a camera asked as a mesh", [&] { Scene.Objects().MeshByName("Camera01"); }, WrongObject},
      {"an empty object asked as a light", [&] { Scene.Objects().LightByName("Empty"); }, WrongObject},
      {"a camera node asked as a mesh", [&] { Scene.KeyFramer().MeshMotionByName("Camera01"); }, WrongObject},
      {"mesh past the list", [&] { Scene.Objects().Mesh(1); }, "Invalid index 1."},
      {"material before the list", [&] { Materials.Materials().Material(-1); }, "Invalid index -1."},
      {"node past the list", [&] { Scene.KeyFramer().Motion(4); }, "Invalid index 4."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Error3DS(C.Action), C.Message);
  }
  // Names absent from the file are no error; a material library gives its materials.
  EXPECT_EQ(Scene.Objects().LightByName("absent"), nullptr);
  // A name that exists but belongs to another kind of object raises an error, as in the cases
  // above; a name found nowhere gives a null pointer.
  EXPECT_EQ(Scene.KeyFramer().LightMotionByName("absent"), nullptr);
  EXPECT_EQ(Materials.Database()->Kind(), dbMaterialFile);
  ASSERT_EQ(Materials.Materials().Count(), 1);
  // The material is stored as "stone", so this lookup also shows that case is ignored.
  EXPECT_EQ(Materials.Materials().MaterialByName("STONE"), &Materials.Materials().Material(0));
  // An unknown root gives an empty database; a failed read leaves none.
  const TFile3DS Unknown = Read3DS(Sample3DSChunk(0x1234, String(10, '\0')));
  EXPECT_EQ(Unknown.Database()->Kind(), dbUnknown);
  EXPECT_EQ(Unknown.Objects().MeshCount(), 0);
  // The file is first read successfully, so the null database below shows that a failed read also
  // discards the earlier result.
  TFile3DS Failed = Read3DS(WriteSample3DSScene({}));
  TStringStream Bad(Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Sample3DSChunk(0x4000, "name"))));
  EXPECT_EQ(Error3DS([&] { Failed.LoadFromStream(&Bad); }), E3DSInvalidChunk);
  EXPECT_EQ(Failed.Database(), nullptr);
  // After the failure the file answers like one that was never read.
  EXPECT_EQ(Error3DS([&] { Failed.Objects().LightCount(); }), E3DSNoDatabase);
  // The loader reads a material library without error and makes nothing of it.
  Load<TQVR3DSVectorFile>(Library);
  EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
}
