// MD2 models: corners reversed, texture coordinates by the skin size, frames unpacked, every frame
// a morph target; malformed files refused.
#include "model_fixture.h"
#include "qvrbase/mesh/file_md2.h"

namespace {

// One triangle (0, 1, 2) with texture indices (3, 4, 5) over a 256 x 256 skin, AFrames frames.
TMD2Sample Md2Triangle(Integer AFrames = 1)
{
  TMD2Sample S;
  S.SkinWidth = S.SkinHeight = 256;
  S.TexCoords = {{0, 0}, {0, 0}, {0, 0}, {128, 64}, {64, 128}, {32, 16}};
  S.Triangles = {{0, 1, 2, 3, 4, 5}};
  for (Integer F = 0; F < AFrames; ++F) {
    TMD2SampleFrame Frame;
    Frame.Scale = {0.5f, 1, 2};
    Frame.Translate = {-10, Single(F), 0};
    Frame.Vertices = {{255, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    S.Frames.push_back(Frame);
  }
  return S;
}

}  // namespace

TEST_F(TModelFileTest, MD2CornersAreReversedWithTheirTextureCoordinatesAndFramesUnpacked)
{
  Load<TQVRMD2VectorFile>(WriteMD2Sample(Md2Triangle(2)));
  ASSERT_EQ(Mesh->MeshObjects().Count(), 1);
  auto& Group = dynamic_cast<TFGIndexTexCoordList&>(*Morph().GroupList().GetFaceGroup(0));
  EXPECT_EQ(Group.MaterialName(), "");
  ASSERT_EQ(Group.VertexIndices().Count(), 3);
  EXPECT_EQ(Group.VertexIndices()[0], 2);
  EXPECT_EQ(Group.VertexIndices()[1], 1);
  EXPECT_EQ(Group.VertexIndices()[2], 0);
  // Entries 5, 4, 3 with s / 256 and t / 256 stored negated.
  EXPECT_FLOAT_EQ(Group.TexCoords()[0].X, 0.125f);
  EXPECT_FLOAT_EQ(Group.TexCoords()[0].Y, -0.0625f);
  EXPECT_FLOAT_EQ(Group.TexCoords()[2].X, 0.5f);
  EXPECT_FLOAT_EQ(Group.TexCoords()[2].Y, -0.25f);
  ASSERT_EQ(Morph().TargetList().Count(), 2);
  EXPECT_EQ(Morph().TargetList().GetTarget(1)->ObjectName(), "1");
  // byte 255 x 0.5 - 10 = 117.5; target 0 is shown.
  EXPECT_FLOAT_EQ(Morph().PointList()[0].X, 117.5f);
  EXPECT_FLOAT_EQ(Morph().TargetList().GetTarget(1)->PointList()[1].Y, 2.0f);
  EXPECT_EQ(Morph().TargetList().GetTarget(0)->NormalList().Count(), 3);
}

TEST_F(TModelFileTest, MD2KeepsEveryFrameWhateverTheFrameStep)
{
  Load<TQVRMD2VectorFile>(WriteMD2Sample(Md2Triangle(198)), 5);
  ASSERT_EQ(Morph().TargetList().Count(), 198);
  EXPECT_EQ(Morph().TargetList().GetTarget(197)->ObjectName(), "197");
  Load<TQVRMD2VectorFile>(WriteMD2Sample(SampleMorphBarMD2()));
  EXPECT_EQ(Morph().TargetList().Count(), 8);
  EXPECT_EQ(Mesh->MeshObjects().TriangleCount(), 52);
}

TEST_F(TModelFileTest, MD2MalformedFilesAreRefused)
{
  const String Good = WriteMD2Sample(Md2Triangle(2));
  // Header words: 2, 3 skin size, 4 frame size, 5 skins, 6 vertices, 7 texture coordinates,
  // 8 triangles, 10 frames. Body: skins at 68, texture coordinates at 132, triangles at 156.
  const TModelBadCase Cases[] = {
      {"cut header", Good.substr(0, 40), "MD2: the file ends inside the header (68 bytes needed, 40 left)"},
      {"cut skins", Good.substr(0, 100), "MD2: skins: 1 take 64 bytes, 32 are left"},
      {"cut texture coordinates", Good.substr(0, 140), "MD2: texture coordinates: 6 take 24 bytes, 8 are left"},
      {"cut triangles", Good.substr(0, 160), "MD2: triangles: 1 take 12 bytes, 4 are left"},
      {"cut frames", Good.substr(0, Good.size() - 10), "MD2: frames: 2 take 104 bytes, 94 are left"},
      {"zero skin width", ModelPatch32(Good, 8, 0), "MD2: skin size 0 x 256 is not positive"},
      {"small frame size", ModelPatch32(Good, 16, 51), "MD2: frame size 51 is below the 52 bytes a frame of 3 vertices takes"},
      {"negative skins", ModelPatch32(Good, 20, -1), "MD2: skins: count -1 is outside 0..16777216"},
      {"huge vertex count", ModelPatch32(Good, 24, 0x7FFFFFFF), "MD2: vertices: count 2147483647 is outside 0..16777216"},
      {"triangles past the end", ModelPatch32(Good, 32, 1000000), "MD2: triangles: 1000000 take 12000000 bytes, 116 are left"},
      {"vertex index past the list", ModelPatch32(Good, 156, 3), "MD2: vertex index 3 is outside 0..2"},
      {"texture index past the list", ModelPatch32(Good, 162, 6 | 5 << 16), "MD2: texture-coordinate index 6 is outside 0..5"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ((LoadError<TQVRMD2VectorFile, EInvalidVectorFile>(C.Bytes)), C.Message);
  }
}
