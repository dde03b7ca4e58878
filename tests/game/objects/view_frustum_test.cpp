// Ground footprints: the quad routines, the frustum's footprint of sample cameras and merged footprints.
#include <gtest/gtest.h>

#include <cmath>

#include "frustum_fixture.h"
#include "game/objects/view_frustum.h"

namespace {

// The corners run around the border, each next to the one before it, at height 0. Listing them
// crosswise would make the sides cut each other.
const TQuadXZ UnitSquare = {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}};

// Testing the four corners is enough: AQuad is convex, so if it holds them it holds everything
// between them. The border tolerance of PointInConvexQuad applies here too.
bool QuadHolds(const TQuadXZ& AQuad, const TQuadXZ& APoints)
{
  for (const TVector3f& P : APoints)
    if (!PointInConvexQuad(AQuad, P.X, P.Z))
      return false;
  return true;
}

}  // namespace

// The square's edge and corner count as inside. A point 0.0005 beyond the edge is still taken and
// one 0.01 beyond it is not, so the tolerance lies between the two.
TEST(TXFootprintGeometry, PointInConvexQuadTakesTheBorderWithinItsTolerance)
{
  struct TCase { Single X, Z; bool Inside; };
  const TCase Cases[] = {{0.5f, 0.5f, true}, {0.5f, 0, true}, {1, 1, true}, {0.5f, -0.0005f, true},
                         {0.5f, -0.01f, false}, {2, 0.5f, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Z);
    EXPECT_EQ(PointInConvexQuad(UnitSquare, C.X, C.Z), C.Inside);
  }
}

// Inside speaks of the rectangle lying wholly in the quad, not the reverse. A caller may skip
// finer checks on Inside, but Meets alone says no more than that they touch.
TEST(TXFootprintGeometry, QuadMeetsRectTellsContactFromContainment)
{
  const TQuadXZ Big = {{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}};
  struct TCase { TGameRect Rect; bool Meets, Inside; };
  const TCase Cases[] = {
      {{1, 1, 2, 2}, true, true},            // wholly inside
      {{5, 5, 20, 20}, true, false},         // a corner in
      {{-20, -20, 20, 20}, true, false},     // contains the whole quad: meets, not inside
      {{-20, -1, 20, 1}, true, false},       // sides cross, no corner inside either
      {{11, 11, 12, 12}, false, false},
  };
  for (const TCase& C : Cases) {
    const TXQuadRectContact R = QuadMeetsRect(Big, C.Rect);
    EXPECT_EQ(R.Meets, C.Meets);
    EXPECT_EQ(R.Inside, C.Inside);
  }
}

TEST(TXFootprintGeometry, OrderQuadPutsCrossedPointsInConvexOrderAndRefusesOtherCounts)
{
  // In this order the first side already runs along the diagonal from (0, 0) to (1, 1), so the
  // points do not form a simple outline as given.
  const TVector3f Crossed[] = {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  const TQuadXZ Q = OrderQuad(Crossed);
  EXPECT_FALSE(QuadIsEmpty(Q));
  Single X, Z;
  // The diagonals from corner 0 to 2 and from 1 to 3 cross only if the corners run around the
  // outline. The check therefore holds whichever corner comes first or which way round they go.
  EXPECT_TRUE(SegmentIntersect2DEx(true, X, Z, Q[0].X, Q[0].Z, Q[2].X, Q[2].Z, Q[1].X, Q[1].Z, Q[3].X, Q[3].Z));
  const TVector3f Three[] = {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  EXPECT_TRUE(QuadIsEmpty(OrderQuad(Three)));
}

TEST(TXFootprintGeometry, SegmentCrossesPlaneOnlyBetweenItsEnds)
{
  // The plane is a normal and a distance: here Y = 0.
  const TVector4f Ground = {0, 1, 0, 0};
  TVector3f P;
  ASSERT_TRUE(SegmentCrossesPlane({1, 5, 2}, {1, -5, 2}, Ground, P));
  EXPECT_FLOAT_EQ(P.Y, 0);
  EXPECT_FLOAT_EQ(P.X, 1);
  // The line through these points would reach the plane, but the segment stops at Y 1 above it, so
  // it must not count.
  EXPECT_FALSE(SegmentCrossesPlane({1, 5, 2}, {1, 1, 2}, Ground, P));
  EXPECT_FALSE(SegmentCrossesPlane({0, 1, 0}, {5, 1, 0}, Ground, P));   // parallel
}

// A quad merged with itself or with an empty one comes back unchanged, which lets a caller start
// from an empty quad and merge into it.
TEST(TXFootprintGeometry, MergeQuadsCoversBothInputs)
{
  EXPECT_TRUE(QuadEqual(MergeQuads(UnitSquare, UnitSquare), UnitSquare));
  EXPECT_TRUE(QuadEqual(MergeQuads(TQuadXZ{}, UnitSquare), UnitSquare));
  EXPECT_TRUE(QuadEqual(MergeQuads(UnitSquare, TQuadXZ{}), UnitSquare));
  // Two axis-parallel rectangles: their bounding rectangle.
  const TQuadXZ Other = {{{2, 0, 3}, {2, 0, 4}, {5, 0, 4}, {5, 0, 3}}};
  const TQuadXZ R = MergeQuads(UnitSquare, Other);
  // X runs from 0 to 5 and Z from 0 to 4, so the gap between the two rectangles is covered too.
  const TQuadXZ Want = {{{0, 0, 0}, {0, 0, 4}, {5, 0, 4}, {5, 0, 0}}};
  EXPECT_TRUE(QuadEqual(R, Want));
  // Two trapezoids of a tilted camera at two heights: the merge holds both.
  const TQuadXZ Near = {{{-2, 0, 2}, {-6, 0, 12}, {6, 0, 12}, {2, 0, 2}}};
  const TQuadXZ Far = {{{-3, 0, 4}, {-8, 0, 16}, {8, 0, 16}, {3, 0, 4}}};
  const TQuadXZ M = MergeQuads(Near, Far);
  EXPECT_TRUE(QuadHolds(M, Near));
  EXPECT_TRUE(QuadHolds(M, Far));
}

// The two squares span X 0 to 4 and Z 0 to 1 together, so the smallest rectangle around them has
// area 4 and its centre at (2, 0.5).
TEST(TXFootprintGeometry, MinAreaRectAndTheLightRectContainTheCorners)
{
  const TQuadXZ Shifted = {{{3, 0, 0}, {3, 0, 1}, {4, 0, 1}, {4, 0, 0}}};
  const TQuadXZ R = MinAreaRect(UnitSquare, Shifted);
  // The signed area depends on the direction of the corners, which is not fixed here, hence the
  // absolute value.
  EXPECT_NEAR(std::fabs(QuadAreaXZ(R[0], R[1], R[2], R[3])), 4.0f, 1e-3f);
  const TXLightRect L = FitLightRect({0, -1, 0}, UnitSquare, Shifted, 100, {});
  // The extents are halves, so their product times 4 is the full area.
  EXPECT_NEAR(L.HalfExtent1 * L.HalfExtent2 * 4, 4.0f, 1e-3f);
  EXPECT_NEAR(L.Centre.X, 2.0f, 1e-4f);
  EXPECT_NEAR(L.Centre.Z, 0.5f, 1e-4f);
  // The eye is half the depth of 100 away from the centre along the given vector (0, -1, 0).
  EXPECT_NEAR(L.Eye.Y, L.Centre.Y - 50, 1e-3f);
}

TEST(TXViewFrustum, ACameraLookingDownSeesTheRectangleBelowIt)
{
  TXViewFrustum F;
  // The up vector is -Z because Y would be parallel to the view. At 90 degrees the half width
  // equals the distance, so from height 10 the footprint reaches 10 to each side.
  F.ExtractFromMatrix(TestPerspective(90, 1, 1, 100), TestLookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1}));
  const TQuadXZ Q = F.UpdateGroundFootprint();
  ASSERT_FALSE(QuadIsEmpty(Q));
  EXPECT_TRUE(IsAxisParallelQuad(Q));
  const TXFootprintBox B = BoundingBoxOfPoints(Q);
  EXPECT_NEAR(B.Min.X, -10, 1e-3f);
  EXPECT_NEAR(B.Max.X, 10, 1e-3f);
  EXPECT_NEAR(B.Min.Z, -10, 1e-3f);
  EXPECT_NEAR(B.Max.Z, 10, 1e-3f);
  EXPECT_TRUE(PointInConvexQuad(Q, 0, 0));
}

TEST(TXViewFrustum, ATiltedCameraSeesATrapezoidWiderAway)
{
  TXViewFrustum F;
  // The view drops by about 26.6 degrees and opens 30 to each side of its axis, so its upper edge
  // rises about 3.4 degrees above the horizon. The far edge of the footprint therefore comes from
  // the far plane.
  F.ExtractFromMatrix(TestPerspective(60, 1, 1, 200), TestLookAt({0, 20, 20}, {0, 0, -20}, {0, 1, 0}));
  const TQuadXZ Q = F.UpdateGroundFootprint();
  ASSERT_FALSE(QuadIsEmpty(Q));
  EXPECT_TRUE(PointInConvexQuad(Q, 0, -20));
  // Z 40 lies behind the camera, which stands at Z 20 and looks toward smaller Z.
  EXPECT_FALSE(PointInConvexQuad(Q, 0, 40));
  const TXFootprintBox B = BoundingBoxOfPoints(Q);
  // The far edge is wider than the near one.
  Single NearWidth = 0, FarWidth = 0;
  // Larger Z is nearer to this camera. Corners are sorted by the middle of the box, so the test
  // does not depend on their order in the quad.
  for (const TVector3f& P : Q)
    (P.Z > (B.Min.Z + B.Max.Z) / 2 ? NearWidth : FarWidth) += std::fabs(P.X);
  EXPECT_GT(FarWidth, NearWidth);
}

TEST(TXViewFrustum, ACameraAtTheHorizonGivesTheNearPartOrNothing)
{
  TXViewFrustum F;
  // Looking level: the top half of the volume never meets the ground; the crossings are the lower
  // edges and the far bottom edge, five points or more, so there is no footprint quad.
  F.ExtractFromMatrix(TestPerspective(60, 1, 1, 100), TestLookAt({0, 5, 0}, {0, 5, -10}, {0, 1, 0}));
  // Both an empty quad and a partial one are accepted. What must not happen is a corner behind the
  // camera, that is at Z above 0.
  const TQuadXZ Q = F.UpdateGroundFootprint();
  if (!QuadIsEmpty(Q)) {
    for (const TVector3f& P : Q)
      EXPECT_LE(P.Z, 0.0f);
  }
  // Looking up: no crossing at all.
  F.ExtractFromMatrix(TestPerspective(60, 1, 1, 100), TestLookAt({0, 5, 0}, {0, 50, -10}, {0, 1, 0}));
  // The same frustum is used again, so this also shows that the former footprint does not linger.
  EXPECT_TRUE(QuadIsEmpty(F.UpdateGroundFootprint()));
}

TEST(TXViewFrustum, FootprintBetweenCoversBothHeightsAndEqualHeightsGiveOne)
{
  TXViewFrustum F;
  F.ExtractFromMatrix(TestPerspective(60, 1, 1, 200), TestLookAt({0, 30, 30}, {0, 0, -10}, {0, 1, 0}));
  F.GroundHeight = 0;
  const TQuadXZ At0 = F.UpdateGroundFootprint();
  F.GroundHeight = 5;
  // The footprint is taken at the GroundHeight of the moment, so the height has to be set before
  // each update.
  const TQuadXZ At5 = F.UpdateGroundFootprint();
  const TQuadXZ M = F.FootprintBetween(0, 5);
  // FootprintBetween works at other heights but must leave the frustum's own one at 5.
  EXPECT_FLOAT_EQ(F.GroundHeight, 5);
  TQuadXZ Grown = M;
  // Corners of the two footprints may lie right on the border of the merge; growing it a little
  // keeps rounding from pushing them out.
  QuadScaleAboutCentreXZ(Grown, 0.1f);
  EXPECT_TRUE(QuadHolds(Grown, At0));
  EXPECT_TRUE(QuadHolds(Grown, At5));
  const TQuadXZ Same = F.FootprintBetween(0, 0);
  for (const TVector3f& P : At0)
    EXPECT_TRUE(PointInConvexQuad(Same, P.X, P.Z));
  EXPECT_NEAR(std::fabs(QuadAreaXZ(Same[0], Same[1], Same[2], Same[3])),
              std::fabs(QuadAreaXZ(At0[0], At0[1], At0[2], At0[3])), 1e-2f);
}

TEST(TXViewFrustum, ShadowCornersArePulledTowardTheNearQuad)
{
  TXViewFrustum F;
  // The factor is set before the matrices are taken and the corners computed, since the shadow
  // corners depend on it.
  F.DepthFactor = 0.5f;
  F.ExtractFromMatrix(TestPerspective(90, 1, 1, 101), TestLookAt({0, 60, 0}, {0, 0, 0}, {0, 0, -1}));
  F.ComputeCorners();
  // Near corners lie at Y 59 and far ones at Y -41, so with factor 0.5 the pulled-in far corner is
  // at their middle, Y 9. The full volume does pass Y 0 and keeps its ground footprint.
  EXPECT_NEAR(F.ShadowCorners()[4].Y, (F.Corners()[TXViewFrustum::fcBottomNearLeft].Y +
                                       F.Corners()[TXViewFrustum::fcBottomFarLeft].Y) / 2, 1e-2f);
  // The pulled-in volume ends at y 9, so it never reaches the ground.
  EXPECT_TRUE(QuadIsEmpty(F.UpdateShadowFootprint()));
  EXPECT_FALSE(QuadIsEmpty(F.UpdateGroundFootprint()));
}

// The light box holds the view's eight corners across the light and along it (a depth that reaches
// them), for lights from above, low from the side and straight down; on a small map its sides stop
// at the map's size.
TEST(TXViewFrustum, TheLightViewBoxHoldsTheEightCorners)
{
  struct TCase
  {
    const char* Name;
    TVector3f Eye, Target, Light;
  };
  const TCase Cases[] = {
    {"oblique sun", {0, 12, 20}, {0, 0, 0}, {-30, 25, 5}},
    {"low sun from the side", {5, 30, 30}, {0, 0, -10}, {40, 8, -3}},
    {"sun overhead", {-10, 25, -10}, {10, 0, 10}, {0, 1, 0}},
  };
  for (const TCase& C : Cases) {
    TXViewFrustum F;
    F.ExtractFromMatrix(TestPerspective(50, 4.0f / 3, 0.5f, 60), TestLookAt(C.Eye, C.Target, {0, 1, 0}));
    const auto& S = F.ShadowCorners();
    // Shadow corners 0 to 3 are the near quad and 4 to 7 the far one.
    const TQuadXZ Near = {S[0], S[1], S[2], S[3]}, Far = {S[4], S[5], S[6], S[7]};
    const Single Depth = 400;
    const TXLightView Box = F.FitLightView(C.Light, Near, Far, Depth);
    // The box brings its own up vector. With the sun overhead a fixed Y axis would be parallel to
    // the view and give no usable matrix.
    const TMatrix4f View = TestLookAt(Box.Eye, Box.Target, Box.Up);
    for (const TVector3f& P : S) {
      // Points are multiplied as rows, so the translation stands in row 3 of the matrix.
      const Single X = View[0][0] * P.X + View[1][0] * P.Y + View[2][0] * P.Z + View[3][0];
      const Single Y = View[0][1] * P.X + View[1][1] * P.Y + View[2][1] * P.Z + View[3][1];
      const Single Z = View[0][2] * P.X + View[1][2] * P.Y + View[2][2] * P.Z + View[3][2];
      EXPECT_LE(std::fabs(X), Box.HalfWidth * 1.001f) << C.Name;
      EXPECT_LE(std::fabs(Y), Box.HalfHeight * 1.001f) << C.Name;
      // The view looks along -Z, so -Z is the distance in front of the eye and must lie between 0
      // and Depth.
      EXPECT_GE(-Z, 0.0f) << C.Name;
      EXPECT_LE(-Z, Depth) << C.Name;
    }
    F.SetMaxWidth(8);
    F.SetMaxHeight(6);
    const TXLightView Small = F.FitLightView(C.Light, Near, Far, Depth);
    // The limits apply to the half extents, not to the full width and height.
    EXPECT_LE(Small.HalfWidth, 8.0f) << C.Name;
    EXPECT_LE(Small.HalfHeight, 6.0f) << C.Name;
    // Staying below the limits would also hold for a box that was small anyway; the smaller area
    // shows that they really cut it.
    EXPECT_LT(Small.HalfWidth * Small.HalfHeight, Box.HalfWidth * Box.HalfHeight) << C.Name;
  }
}
