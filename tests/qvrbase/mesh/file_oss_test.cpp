// The program's skinned format: weights sorted and normalised (zero sums bound to one bone),
// tracks kept by the frame step, quaternions and texture coordinates as stored, malformed files.
#include "model_fixture.h"
#include "qvrbase/mesh/file_oss.h"
#include "qvrbase/mesh/skinned_mesh.h"

namespace {

// Three vertices of one triangle, four bones, ten frames; vertex 0 weighs (3, 0.2), (1, 0.6),
// vertex 1 three bones, vertex 2 none.
TOSSSample OssTriangle()
{
  TOSSSample S;
  S.Frames = 10;
  S.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  S.VertexIndices = {0, 1, 2};
  S.TexCoords = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1}};
  // The texture indices run against the vertex indices, so a loader that reused the vertex indices
  // would give 0 instead of 2 at the first corner.
  S.TexIndices = {2, 1, 0};
  // Vertex 0 stores its lighter pair first and sums to 0.8, so sorting and normalising both show:
  // 0.6 / 0.8 = 0.75 and 0.2 / 0.8 = 0.25. Vertex 1 already sums to 1 in falling order and must
  // come back unchanged.
  S.Weights = {{{3, 0.2f}, {1, 0.6f}}, {{0, 0.5f}, {2, 0.3f}, {1, 0.2f}}, {}};
  S.Tracks.resize(4);
  // A key carries its bone in X and its frame in Y, so a loaded translation tells which track and
  // which source frame it was taken from.
  for (Integer B = 0; B < 4; ++B)
    for (Integer F = 0; F < S.Frames; ++F)
      S.Tracks[size_t(B)].push_back({TVector3f{Single(B), Single(F), 0}, TQuaternion{0.1f, 0.2f, 0.3f, 0.9f}});
  return S;
}

// Each slot of a vertex as "bone:weight".
String OssSlots(const TSkinnedMeshObject& AObject, Integer AVertex)
{
  String Out;
  for (Integer C = 0; C < AObject.WeightsPerVertex(); ++C)
    Out += Format("%s%d:%.3g", C ? " " : "", AObject.BoneWeight(AVertex, C).BoneNumber,
                  Double(AObject.BoneWeight(AVertex, C).Weight));
  return Out;
}

}  // namespace

TEST_F(TModelFileTest, OSSWeightsAreSortedNormalisedAndZeroSumsBoundToOneBone)
{
  TOSSSample S = OssTriangle();
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  auto& Skinned = dynamic_cast<TSkinnedMeshObject&>(Object());
  // The vertex with the most pairs sets the slot count for the whole object. Shorter vertices are
  // filled up with bone -1 at weight 0.
  ASSERT_EQ(Skinned.WeightsPerVertex(), 3);
  EXPECT_EQ(OssSlots(Skinned, 0), "1:0.75 3:0.25 -1:0");
  EXPECT_EQ(OssSlots(Skinned, 1), "0:0.5 2:0.3 1:0.2");
  EXPECT_EQ(OssSlots(Skinned, 2), "0:1 -1:0 -1:0");
  // Here pairs are named but their sum is 0, which cannot be divided by. The vertex goes with full
  // weight to bone 2, the first it names, and not to bone 0 as a vertex without pairs does.
  S.Weights[2] = {{2, 0}, {3, 0}};
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  EXPECT_EQ(OssSlots(dynamic_cast<TSkinnedMeshObject&>(Object()), 2), "2:1 -1:0 -1:0");
  // A bone may be listed more than once, so a vertex may name more pairs than the file has bones.
  S.Weights[2] = {{1, 0.1f}, {1, 0.1f}, {2, 0.1f}, {2, 0.1f}, {0, 0.6f}};
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  // The four equal weights come out as 1, 2, 2, 1, which is what exchanging the first and last
  // stored pair leaves. The sort does not keep the order of equals, and this string pins the order
  // it gives.
  EXPECT_EQ(OssSlots(dynamic_cast<TSkinnedMeshObject&>(Object()), 2), "0:0.6 1:0.1 2:0.1 2:0.1 1:0.1");
  // Every vertex without weights still follows bone 0.
  S.Weights = {{}, {}, {}};
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  EXPECT_EQ(OssSlots(dynamic_cast<TSkinnedMeshObject&>(Object()), 1), "0:1");
}

TEST_F(TModelFileTest, OSSTracksKeepEveryFrameStepthFrameWithQuaternionsAsStored)
{
  const String File = WriteOSSSample(OssTriangle());
  // The kept count is 10 divided by the step, rounded up: step 3 keeps frames 0, 3, 6 and 9. Step
  // 0 counts as step 1.
  const struct { Integer Step, Kept; } Steps[] = {{1, 10}, {2, 5}, {3, 4}, {0, 10}};
  for (const auto& C : Steps) {
    SCOPED_TRACE(C.Step);
    Load<TQVROSSVectorFile>(File, C.Step);
    auto& Skinned = dynamic_cast<TSkinnedMeshObject&>(Object());
    ASSERT_EQ(Skinned.BoneCount(), 4);
    EXPECT_EQ(Skinned.FrameCount(), C.Kept);
    EXPECT_EQ(Mesh->MeshObjects().CommonTargetCount(), C.Kept);
    // The bone tracks are indexed by bone, not by time: entry 3 is the whole track of bone 3, and
    // its translations run over the kept frames.
    const TSkeletonFrame& Track = *Skinned.BoneTracks().GetFrame(3);
    EXPECT_EQ(Track.RotationKind(), srkQuaternion);
    const Integer Step = std::max(C.Step, 1);
    // The last kept key must come from source frame (Kept - 1) * Step, for step 3 that is 3 * 3 =
    // 9.
    EXPECT_FLOAT_EQ(Track.Translations()[C.Kept - 1].Y, Single((C.Kept - 1) * Step));
    EXPECT_FLOAT_EQ(Track.Translations()[C.Kept - 1].X, 3.0f);
    const TQuaternion& Q = Track.RotationQuats()[0];
    // The sample's vector part comes back negated and W unchanged. The squares sum to 0.95, so a
    // loader that normalised the quaternion would fail on W.
    EXPECT_FLOAT_EQ(Q.X, -0.1f);
    EXPECT_FLOAT_EQ(Q.Y, -0.2f);
    EXPECT_FLOAT_EQ(Q.Z, -0.3f);
    EXPECT_FLOAT_EQ(Q.W, 0.9f);
  }
  auto& Group = dynamic_cast<TFGVertexNormalTexIndexList&>(*Object().GroupList().GetFaceGroup(0));
  EXPECT_EQ(Group.TexCoordIndices()[0], 2);
  EXPECT_EQ(Group.NormalIndices().Count(), 0);
  // The sample gives this vertex Y = 1, and it arrives as -1.
  EXPECT_FLOAT_EQ(Object().CoordList()[2].Y, -1.0f);
  EXPECT_EQ(Object().NormalList().Count(), 3);
}

TEST_F(TModelFileTest, OSSHeaderSecondFieldHasNoEffectAndTheSampleBarLoads)
{
  TOSSSample S = OssTriangle();
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  const String First = OssSlots(dynamic_cast<TSkinnedMeshObject&>(Object()), 0);
  S.Unused = 12345;
  Load<TQVROSSVectorFile>(WriteOSSSample(S));
  EXPECT_EQ(OssSlots(dynamic_cast<TSkinnedMeshObject&>(Object()), 0), First);
  Load<TQVROSSVectorFile>(WriteOSSSample(SampleSkinnedBar()));
  auto& Bar = dynamic_cast<TSkinnedMeshObject&>(Object());
  EXPECT_EQ(Bar.BoneCount(), 2);
  EXPECT_EQ(Bar.FrameCount(), 20);
  EXPECT_EQ(Bar.WeightsPerVertex(), 2);
  EXPECT_EQ(Bar.PointList().Count(), 36);
}

TEST_F(TModelFileTest, OSSMalformedFilesAreRefused)
{
  // Vertices at 24, vertex indices at 60, texture coordinates at 72, texture indices at 96,
  // weights at 108 (vertex 0), 128 (vertex 1), 156 (vertex 2), tracks at 160, end at 1280.
  const String Good = WriteOSSSample(OssTriangle());
  // The patches below write at fixed offsets, so the layout is checked first: the tracks take 4
  // bones * 10 frames * 28 bytes = 1120, after the 160 bytes before them.
  ASSERT_EQ(Good.size(), 1280u);
  // Messages are compared whole, so the order of the checks counts too. With 100 triangles the
  // size is refused before an index is read: 24 bytes a triangle make 2400, while 1280 - 24 = 1256
  // are left after the header.
  const TModelBadCase Cases[] = {
      {"cut header", Good.substr(0, 20), "OSS: the file ends inside the header (24 bytes needed, 20 left)"},
      {"cut vertices", Good.substr(0, 50), "OSS: vertices: 3 take 48 bytes, 26 are left"},
      {"cut texture coordinates", Good.substr(0, 80), "OSS: the file ends inside the texture coordinates (24 bytes needed, 8 left)"},
      {"cut texture indices", Good.substr(0, 100), "OSS: the file ends inside the texture-coordinate indices (12 bytes needed, 4 left)"},
      {"cut weights", Good.substr(0, 140), "OSS: the file ends inside the bone weights (24 bytes needed, 8 left)"},
      {"cut tracks", Good.substr(0, 1279), "OSS: the file ends inside the bone tracks (1120 bytes needed, 1119 left)"},
      {"negative bones", ModelPatch32(Good, 8, -1), "OSS: bones: count -1 is outside 0..4096"},
      {"huge vertex count", ModelPatch32(Good, 12, 1 << 30), "OSS: vertices: count 1073741824 is outside 0..16777216"},
      {"triangles past the end", ModelPatch32(Good, 16, 100), "OSS: triangles: 100 take 2400 bytes, 1256 are left"},
      {"vertex index past the list", ModelPatch32(Good, 64, 3), "OSS: vertex index 3 is outside 0..2"},
      {"texture index past the list", ModelPatch32(Good, 96, 7), "OSS: texture-coordinate index 7 is outside 0..2"},
      {"more weights than a vertex holds", ModelPatch32(Good, 108, 65), "OSS: vertex 0 names 65 bones (at most 64 per vertex)"},
      {"negative weight count", ModelPatch32(Good, 156, -1), "OSS: vertex 2 names -1 bones (at most 64 per vertex)"},
      {"bone index past the list", ModelPatch32(Good, 112, 4), "OSS: bone index 4 is outside 0..3"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ((LoadError<TQVROSSVectorFile, EInvalidVectorFile>(C.Bytes)), C.Message);
  }
}
