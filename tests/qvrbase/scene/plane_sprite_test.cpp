// plane_sprite_test.cpp - the plane's texture ranges, tiles, ray test and outline, and the
// sprite's billboard, mirrored texture and alpha.
#include "qvrbase/scene/plane_sprite.h"

#include <gtest/gtest.h>

#include "feedback.h"
#include "objects_fixture.h"
#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/state_cache.h"

namespace {

// Gives the lowest and highest coordinate on one axis, 0 for S and 1 for T. An empty list gives
// the start values back, with low above high, so it cannot match an expected range.
std::pair<Single, Single> PlaneSpriteRange(const std::vector<std::array<Single, 2>>& ACoords, int AAxis)
{
  Single Low = 1e9f, High = -1e9f;
  for (const auto& C : ACoords) {
    Low = std::min(Low, C[size_t(AAxis)]);
    High = std::max(High, C[size_t(AAxis)]);
  }
  return {Low, High};
}

}  // namespace

TEST_F(TRenderRecordFixture, APlaneTilesItsTextureFromTheOffset)
{
  TQVRPlane Plane(nullptr);
  // A scope above 1 is held at 1.
  Plane.SetXScope(3);
  EXPECT_EQ(Plane.XScope(), 1);
  Plane.SetXTiles(4);
  Plane.SetXScope(0.5f);
  Plane.SetXOffset(0.25f);
  {
    TTexCoordRecorder Recorder;
    Plane.DrawGeometry(FRci);
    // The range starts at the offset and covers tiles times scope: 0.25 + 4 * 0.5 = 2.25.
    EXPECT_EQ(PlaneSpriteRange(Recorder.Coords(), 0), (std::pair<Single, Single>{0.25f, 2.25f}));
  }
  // Now each tile is a piece of geometry of its own. Two by two tiles make four quads, which come
  // back from feedback as eight triangles.
  Plane.SetStyle({psTileTexture});
  Plane.SetXTiles(2);
  Plane.SetYTiles(2);
  Plane.SetYOffset(0.1f);
  Plane.SetYScope(0.75f);
  TTexCoordRecorder Recorder;
  const std::vector<TFeedbackPrimitive> Drawn = CaptureFeedback([&] { Plane.DrawGeometry(FRci); });
  EXPECT_EQ(Recorder.Coords().size(), 12u);             // two strips of three vertex pairs
  EXPECT_EQ(Drawn.size(), 8u);
  const auto T = PlaneSpriteRange(Recorder.Coords(), 1);
  EXPECT_FLOAT_EQ(T.first, 0.1f);
  // The offset 0.1 plus two tiles of 0.75 each.
  EXPECT_FLOAT_EQ(T.second, 1.6f);

  Plane.SetXTiles(0);                                    // drawn as one tile
  // One tile across and still two down: two quads, so four triangles.
  EXPECT_EQ(CaptureFeedback([&] { Plane.DrawGeometry(FRci); }).size(), 4u);
}

// The plane is two by two around the origin, so it spans -1 to 1 at Z 0 and faces +Z.
TEST(TQVRPlane, ARayHitsTheFaceFromEitherSideOnlyWhenItCrossesTheRectangle)
{
  TQVRPlane Plane(nullptr);
  Plane.SetWidth(2);
  Plane.SetHeight(2);
  TVector4f Point{}, Normal{};
  ASSERT_TRUE(Plane.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_FLOAT_EQ(Point.Z, 0);
  EXPECT_FLOAT_EQ(Normal.Z, 1);
  // The plane lies behind the ray's start, and a hit has to be ahead of it.
  EXPECT_FALSE(Plane.IntersectRay({0, 0, -5, 1}, {0, 0, -1, 0}, &Point, &Normal));
  // From behind, the normal is turned to face the ray's start, hence -1. Either output may be null
  // when the caller does not need it.
  ASSERT_TRUE(Plane.IntersectRay({0.5f, 0, -5, 1}, {0, 0, 1, 0}, nullptr, &Normal));
  EXPECT_FLOAT_EQ(Normal.Z, -1);
  // X 1.5 meets the plane's surface beyond its half width of 1.
  EXPECT_FALSE(Plane.IntersectRay({1.5f, 0, 5, 1}, {0, 0, -1, 0}, nullptr, nullptr));

  const std::unique_ptr<TQVRSilhouette> Outline = Plane.BuildSilhouette(TQVRSilhouetteParams{{0, 0, 5}, {}, 0, true});
  EXPECT_EQ(Outline->Points().Count(), 4);
  // Two indices for each of the four edges, and below three for each of the two triangles that
  // fill the rectangle.
  EXPECT_EQ(Outline->EdgeIndices().Count(), 8);
  EXPECT_EQ(Outline->CapTriangles().Count(), 6);
}

TEST(TQVRPlane, NoZWriteSendsNoChangeReport)
{
  TQVRPlane Plane(nullptr);
  int Reports = 0;
  Plane.OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Reports; };
  Plane.SetNoZWrite(true);
  EXPECT_EQ(Reports, 0);
  // A change of width does report, which shows that the counter is connected and the zero above
  // means something.
  Plane.SetWidth(3);
  EXPECT_EQ(Reports, 1);
  // Dimensions are half extents: a width of 3 gives 1.5.
  EXPECT_EQ(Plane.GetUnscaledDimensions().X, 1.5f);
}

TEST_F(TRenderRecordFixture, ASpriteFacesTheViewHoweverItsParentTurns)
{
  TQVRSprite Sprite(nullptr);
  Sprite.SetWidth(1);
  Sprite.SetHeight(0.5f);
  const std::vector<TFeedbackPrimitive> Drawn = CaptureFeedback([&] {
    // The turns stand in for a rotated parent. They are made inside the capture so that they act
    // on the matrix the sprite is drawn with.
    glRotatef(70, 0, 1, 0);
    glRotatef(30, 1, 0, 0);
    Sprite.DrawGeometry(FRci);
  });
  ASSERT_FALSE(Drawn.empty());
  for (const TFeedbackPrimitive& P : Drawn)
    for (const TFeedbackVertex& V : P.Vertices) {
      EXPECT_NEAR(V.Z, 0, 1e-4);                         // all in the view plane
      // Half of the width 1, and below half of the height 0.5. Any turn left in the matrix would
      // shorten these or move the corners off Z 0.
      EXPECT_NEAR(std::fabs(V.X), 0.5, 0.02);
      EXPECT_NEAR(std::fabs(V.Y), 0.25, 0.02);
    }
}

TEST_F(TRenderRecordFixture, ASpriteMirrorsItsTextureAndTurnsAboutTheViewAxis)
{
  TQVRSprite Sprite(nullptr);
  {
    TTexCoordRecorder Recorder;
    Sprite.DrawGeometry(FRci);
    ASSERT_EQ(Recorder.Coords().size(), 4u);
    EXPECT_EQ(Recorder.Coords()[0], (std::array<Single, 2>{1, 1}));   // the upper right corner
  }
  // Mirroring swaps the U ends only, so the first corner goes from (1, 1) to (0, 1). The rotation
  // moves the corners and leaves the texture coordinates alone.
  Sprite.SetMirrorU(true);
  Sprite.SetRotation(90);
  TTexCoordRecorder Recorder;
  const std::vector<TFeedbackPrimitive> Drawn = CaptureFeedback([&] { Sprite.DrawGeometry(FRci); });
  EXPECT_EQ(Recorder.Coords()[0], (std::array<Single, 2>{0, 1}));
  // Turned by a right angle the first corner moves from the upper right to the upper left.
  ASSERT_FALSE(Drawn.empty());
  EXPECT_NEAR(Drawn[0].Vertices[0].X, -0.5, 0.02);
  EXPECT_NEAR(Drawn[0].Vertices[0].Y, 0.5, 0.02);
}

TEST(TQVRPlane, AScopeAboveOneOnAPlaneAtOneIsADifferentValue)
{
  TQVRPlane Plane(nullptr);
  int Marks = 0;
  Plane.OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Marks; };
  // The new value is compared with the stored one before it is limited. Setting 1 on 1 is silent,
  // but 3 differs from 1 and reports once, although the scope ends at 1 again. Limiting first
  // would lose that report.
  for (const auto Set : {&TQVRPlane::SetXScope, &TQVRPlane::SetYScope}) {
    Marks = 0;
    (Plane.*Set)(1);
    EXPECT_EQ(Marks, 0);
    (Plane.*Set)(3);
    EXPECT_EQ(Marks, 1);
  }
  EXPECT_EQ(Plane.XScope(), 1);
  EXPECT_EQ(Plane.YScope(), 1);
}

TEST(TQVRSprite, AnAlphaAboveOneOnASpriteAtOneIsReported)
{
  struct TCountingSprite : TQVRSprite
  {
    using TQVRSprite::TQVRSprite;
    // Counts the call and passes it on, so the sprite still behaves as usual.
    void ReportChange(TPersistent* ASender) override
    {
      ++Reports;
      TQVRSprite::ReportChange(ASender);
    }
    int Reports = 0;
  } Sprite(nullptr);
  Sprite.SetAlphaChannel(1);
  EXPECT_EQ(Sprite.Reports, 0);
  // The same order as with the plane's scopes: 1.5 differs from the stored 1 and is reported, then
  // it is held to 1.
  Sprite.SetAlphaChannel(1.5f);
  EXPECT_EQ(Sprite.Reports, 1);
  EXPECT_EQ(Sprite.AlphaChannel(), 1);
}

TEST_F(TRenderRecordFixture, ASpriteSetsTheMaterialAlphaOnlyBelowOne)
{
  TQVRSprite Sprite(nullptr);
  Sprite.SetAlphaChannel(1.5f);
  EXPECT_EQ(Sprite.AlphaChannel(), 1);
  // An alpha of 0.7 is neither the sprite's 1 nor its later 0.4, so reading it back shows who
  // wrote the material last.
  const GLfloat Mine[4] = {1, 1, 1, 0.7f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, Mine);
  Sprite.DrawGeometry(FRci);
  GLfloat Diffuse[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, Diffuse);
  // At full alpha the sprite leaves the current material alone. Below 1 it writes its own alpha,
  // and the value is still set after the drawing, as the last check shows.
  EXPECT_FLOAT_EQ(Diffuse[3], 0.7f);
  Sprite.SetAlphaChannel(0.4f);
  Sprite.DrawGeometry(FRci);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, Diffuse);
  EXPECT_FLOAT_EQ(Diffuse[3], 0.4f);
}
