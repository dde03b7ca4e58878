// The program's morph format: the round trip, frame steps, the writer's layout, frames added from
// a second file, malformed files refused.
#include "model_fixture.h"
#include "qvrbase/mesh/file_osm.h"

namespace {

// A morphable mesh object of APoints points in a row with one triangle list group over them
// (corner k at point k) and ATargets targets, colours when asked.
void OsmBuild(TQVRBaseMesh& AMesh, Integer APoints, Integer ATargets, bool AColors)
{
  auto* Object = new TMorphableMeshObject(&AMesh.MeshObjects());
  Object->SetLayout(molFaceGroups);
  auto* Group = new TFGIndexTexCoordList(&Object->GroupList());
  for (Integer I = 0; I + 2 < APoints; I += 3)
    for (Integer K = 0; K < 3; ++K)
      Group->Add(I + K, Single(K) / 2, Single(I) / Single(APoints));
  for (Integer T = 0; T < ATargets; ++T) {
    auto* Target = new TMeshMorphTarget(&Object->TargetList());
    for (Integer I = 0; I < APoints; ++I)
      Target->PointList().Add(Single(I), Single(T), Single(I % 3));
  }
  if (AColors)
    for (Integer I = 0; I < APoints; ++I)
      Object->ColorList().AddXYZW(Single(I) / Single(APoints), 0.5f, 0.25f, 1);
  Object->ShowTarget(0);
}

String OsmSave(TQVRBaseMesh& AMesh, Integer AStep = 1)
{
  TQVROSMVectorFile Writer(&AMesh);
  Writer.SetFrameStep(AStep);
  TStringStream Stream;
  Writer.SaveToStream(&Stream);
  return Stream.DataString();
}

}  // namespace

TEST_F(TModelFileTest, OSMSavedAfterLoadingGivesTheSameBytes)
{
  const String Bar = SampleMorphBarOSM();
  Load<TQVROSMVectorFile>(Bar);
  EXPECT_EQ(Morph().TargetList().Count(), 8);
  EXPECT_EQ(OsmSave(*Mesh), Bar);
  TQVRFreeForm Coloured(nullptr);
  OsmBuild(Coloured, 6, 3, true);
  const String WithColours = OsmSave(Coloured);
  Load<TQVROSMVectorFile>(WithColours);
  ASSERT_EQ(Morph().ColorList().Count(), 6);
  EXPECT_FLOAT_EQ(Morph().ColorList()[3].Y, 0.5f);
  EXPECT_EQ(OsmSave(*Mesh), WithColours);
}

TEST_F(TModelFileTest, OSMKeepsEveryFrameStepthFrame)
{
  TQVRFreeForm Source(nullptr);
  OsmBuild(Source, 3, 2, false);
  const String File = OsmSave(Source);
  Load<TQVROSMVectorFile>(File, 2);
  ASSERT_EQ(Morph().TargetList().Count(), 1);
  EXPECT_EQ(Morph().TargetList().GetTarget(0)->ObjectName(), "0");
  Load<TQVROSMVectorFile>(File, 0);
  EXPECT_EQ(Morph().TargetList().Count(), 2);
  // Saved with step 2, each target is written twice.
  EXPECT_EQ(Integer(OsmSave(Source, 2).size()), Integer(File.size()) + 2 * (16 + 3 * 16));
}

TEST_F(TModelFileTest, OSMWriterStoresCornersReversedNamesFramesAndNumbersVertices)
{
  TQVRFreeForm Source(nullptr);
  OsmBuild(Source, 3, 1, false);
  const String File = OsmSave(Source);
  // Header, one skin, three texture coordinates, one triangle, one frame; no colours.
  ASSERT_EQ(File.size(), 68u + 64 + 24 + 24 + 16 + 48);
  EXPECT_EQ(File.substr(68, 64), String(64, ':'));
  const size_t Tri = 68 + 64 + 24;
  String Reversed(24, '\0');
  for (const auto& [At, Value] : {std::pair{0, 2}, {4, 1}, {12, 2}, {16, 1}})
    Reversed = ModelPatch32(Reversed, size_t(At), Value);
  EXPECT_EQ(File.substr(Tri, 24), Reversed);
  const size_t Frame = Tri + 24;
  EXPECT_EQ(File.substr(Frame, 16), "FRAME 000.......");
  EXPECT_EQ(File.substr(Frame + 16 + 16 + 12, 4), ModelPatch32(String(4, '\0'), 0, 1));
  Load<TQVROSMVectorFile>(File);
  auto& Group = dynamic_cast<TFGIndexTexCoordList&>(*Morph().GroupList().GetFaceGroup(0));
  EXPECT_EQ(Group.VertexIndices()[0], 0);
  EXPECT_EQ(Group.VertexIndices()[2], 2);
  EXPECT_FLOAT_EQ(Group.TexCoords()[2].X, 1.0f);
  TQVRFreeForm Empty(nullptr);
  new TMeshObject(&Empty.MeshObjects());
  EXPECT_EQ(OsmSave(Empty), "");
}

TEST_F(TModelFileTest, OSMWriterHasNoVertexLimit)
{
  TQVRFreeForm Source(nullptr);
  OsmBuild(Source, 20001, 2, false);
  Load<TQVROSMVectorFile>(OsmSave(Source));
  EXPECT_EQ(Morph().PointList().Count(), 20001);
  EXPECT_FLOAT_EQ(Morph().TargetList().GetTarget(1)->PointList()[20000].X, 20000.0f);
}

TEST_F(TModelFileTest, OSMAddsFramesOfASecondFileOfTheSameVertexCountOnly)
{
  Load<TQVROSMVectorFile>(SampleMorphBarOSM(1, 2));
  {
    TQVROSMVectorFile Loader(Mesh.get());
    TStringStream More(SampleMorphBarOSM(1, 3));
    Loader.AddMorphTargets(&More);
  }
  ASSERT_EQ(Morph().TargetList().Count(), 5);
  EXPECT_EQ(Morph().TargetList().GetTarget(4)->ObjectName(), "2");
  EXPECT_EQ(Morph().TargetList().GetTarget(4)->NormalList().Count(), 8);
  Mesh->MeshObjects().Validate();
  TQVROSMVectorFile Loader(Mesh.get());
  TStringStream Other(SampleMorphBarOSM(2, 2));
  try {
    Loader.AddMorphTargets(&Other);
    ADD_FAILURE() << "added";
  } catch (const EInvalidVectorFile& E) {
    EXPECT_EQ(E.Message(), "OSM: the frames hold 12 vertices where mesh object \"\" has 8");
  }
  EXPECT_EQ(Morph().TargetList().Count(), 5);
}

TEST_F(TModelFileTest, OSMMalformedFilesAreRefused)
{
  // 8 vertices, 36 texture coordinates, 12 triangles, 2 frames of 144 bytes: skins at 68,
  // texture coordinates at 132, triangles at 420, frames at 708, end at 996.
  const String Good = SampleMorphBarOSM(1, 2);
  ASSERT_EQ(Good.size(), 996u);
  const TModelBadCase Cases[] = {
      {"cut header", Good.substr(0, 67), "OSM: the file ends inside the header (68 bytes needed, 67 left)"},
      {"cut skins", Good.substr(0, 131), "OSM: skins: 1 take 64 bytes, 63 are left"},
      {"cut texture coordinates", Good.substr(0, 400), "OSM: texture coordinates: 36 take 288 bytes, 268 are left"},
      {"cut triangles", Good.substr(0, 700), "OSM: triangles: 12 take 288 bytes, 280 are left"},
      {"cut frames", Good.substr(0, 995), "OSM: frames: 2 take 288 bytes, 287 are left"},
      {"short colour block", Good + String(127, '\0'),
       "OSM: the colour block holds 127 bytes where 8 vertices take 128"},
      {"small frame size", ModelPatch32(Good, 16, 143), "OSM: frame size 143 is below the 144 bytes a frame of 8 vertices takes"},
      {"negative triangles", ModelPatch32(Good, 32, -5), "OSM: triangles: count -5 is outside 0..16777216"},
      {"huge frame count", ModelPatch32(Good, 40, 0x40000000), "OSM: frames: count 1073741824 is outside 0..16777216"},
      {"vertex index past the list", ModelPatch32(Good, 420, 8), "OSM: vertex index 8 is outside 0..7"},
      {"negative texture index", ModelPatch32(Good, 432, -1), "OSM: texture-coordinate index -1 is outside 0..35"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ((LoadError<TQVROSMVectorFile, EInvalidVectorFile>(C.Bytes)), C.Message);
    // The frames go into the model as they are read: a file refused after them leaves none of it.
    EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
  }
}
