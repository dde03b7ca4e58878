/*
 * Checks plane and heading geometry on figures small enough to work out by hand. Most cases lie in
 * the XZ ground plane and share one square of side 4, and many sit exactly on a boundary, because
 * whether touching counts differs from function to function. Later tests cover corner patterns,
 * atlas cells and words treated as four separate bytes. Several functions return their results
 * through reference arguments, so variables are preset to values that would reveal a missing
 * write.
 */
#include "qvrbase/core/game_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_lists.h"

namespace {
// Centre (2, 2), with sides at 0 and 4 on both axes; the distances and scaled corners expected
// below follow from these numbers.
const TQuadXZ Square = {{{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}};
}

TEST(GameGeometry, SegmentsMeetingAtAnEndCountUnlessEndsAreExcluded)
{
  Single X = -1, Z = -1;
  EXPECT_TRUE(SegmentIntersect2D(X, Z, 0, 0, 2, 2, 2, 2, 4, 0));
  EXPECT_FLOAT_EQ(X, 2);
  EXPECT_FLOAT_EQ(Z, 2);
  EXPECT_FALSE(SegmentIntersect2DEx(true, X, Z, 0, 0, 2, 2, 2, 2, 4, 0));
  // These two cross at (1, 1), inside both segments, so excluding the ends makes no difference.
  EXPECT_TRUE(SegmentIntersect2DEx(true, X, Z, 0, 0, 2, 2, 0, 2, 2, 0));
  EXPECT_FALSE(SegmentIntersect2D(X, Z, 0, 0, 1, 1, 3, 0, 4, -1));   // the lines cross outside
  EXPECT_FALSE(SegmentIntersect2D(X, Z, 0, 0, 1, 0, 0, 1, 1, 1));    // parallel
}

TEST(GameGeometry, LinesSharingAnEndPointReturnItEvenWhenParallel)
{
  Single X = 0, Z = 0;
  // The two lines lie along each other, yet the shared end (1, 0) is returned. The Eps variant
  // below reports no crossing for the same input.
  EXPECT_TRUE(LineIntersect2D(X, Z, 0, 0, 1, 0, 1, 0, 2, 0));
  EXPECT_EQ(X, 1);
  EXPECT_EQ(Z, 0);
  EXPECT_FALSE(LineIntersect2DEps(X, Z, 0, 0, 1, 0, 1, 0, 2, 0));
  // The lines z = x and z = 5 - x meet at (2.5, 2.5).
  EXPECT_TRUE(LineIntersect2D(X, Z, 0, 0, 1, 1, 5, 0, 6, -1));       // beyond both segments
  EXPECT_FLOAT_EQ(X, 2.5f);
  EXPECT_FLOAT_EQ(Z, 2.5f);
  EXPECT_TRUE(LineCrossingOutsideSegment2D(X, Z, 0, 0, 1, 1, 5, 0, 6, -1));
  // The crossing is (1, 1), the very end of the first segment, and an end still counts as on it.
  // Parallel lines, in the next check, count as crossing outside.
  EXPECT_FALSE(LineCrossingOutsideSegment2D(X, Z, 0, 0, 1, 1, 0, 2, 2, 0));
  EXPECT_TRUE(LineCrossingOutsideSegment2D(X, Z, 0, 0, 1, 0, 0, 1, 1, 1));
}

TEST(GameGeometry, CircleCentresThroughAndTouchingGroundPoints)
{
  Single X, Z;
  // For a right-angled triangle the centre is the middle of the long side, from (4, 0) to (0, 4).
  ASSERT_TRUE(TriangleCircumcentreXZ(X, Z, 0, 0, 4, 0, 0, 4));
  EXPECT_NEAR(X, 2, 1e-5f);
  EXPECT_NEAR(Z, 2, 1e-5f);
  ASSERT_TRUE(CornerArcCentreXZ(X, Z, 0, 2, 0, 0, 2, 0));   // touches both axes 2 from the corner
  EXPECT_NEAR(X, 2, 1e-5f);
  EXPECT_NEAR(Z, 2, 1e-5f);
}

TEST(GameGeometry, PointInQuadTellsCornerInsideAndOutside)
{
  // The result is a code, not a flag: 2 on a corner, 1 inside, 0 outside. Testing it merely for
  // non-zero would merge the first two.
  EXPECT_EQ(PointInQuadXZ(Square[0], Square[1], Square[2], Square[3], 0, 0), 2);
  EXPECT_EQ(PointInQuadXZ(Square[0], Square[1], Square[2], Square[3], 2, 2), 1);
  EXPECT_EQ(PointInQuadXZ(Square[0], Square[1], Square[2], Square[3], 20, 2), 0);
  // A crossed (bow-tie) corner order is put in convex order first.
  EXPECT_EQ(PointInQuadXZ(Square[0], Square[2], Square[1], Square[3], 2, 3), 1);
  EXPECT_FLOAT_EQ(QuadAreaXZ(Square[0], Square[2], Square[1], Square[3]), 16);
  EXPECT_TRUE(PointInConvexQuad2D(0, 0, 4, 0, 4, 4, 0, 4, 4, 2));   // on an edge
  EXPECT_FALSE(PointInConvexQuad2D(0, 0, 4, 0, 4, 4, 0, 4, 5, 2));
  // The rectangle runs from 3 to 9 on both axes, so its corner (3, 3) falls inside the square.
  // Starting from 5, no corner does.
  EXPECT_TRUE(QuadContainsRectCornerXZ(Square[0], Square[1], Square[2], Square[3], 3, 9, 3, 9));
  EXPECT_FALSE(QuadContainsRectCornerXZ(Square[0], Square[1], Square[2], Square[3], 5, 9, 5, 9));
  const TQuadXZ Inner = {{{1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 2}}};
  EXPECT_TRUE(QuadContainsPointsXZ(Inner, Square, Square));
  TQuadXZ Out = Inner;
  // One corner moved out to X = 7 is enough to make the answer false.
  Out[2].X = 7;
  EXPECT_FALSE(QuadContainsPointsXZ(Out, Square, Square));
}

TEST(GameGeometry, QuadDistancesAndTouching)
{
  const TQuadXZ Far = {{{10, 0, 0}, {12, 0, 0}, {12, 0, 2}, {10, 0, 2}}};
  const TQuadXZ Inside = {{{1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 2}}};
  // Shares part of the edge at X = 4 without overlapping the square, so touching must include a
  // common border.
  const TQuadXZ Adjacent = {{{4, 0, 0}, {6, 0, 0}, {6, 0, 2}, {4, 0, 2}}};
  EXPECT_FLOAT_EQ(QuadDistance(Square, Far), 6);
  EXPECT_EQ(QuadDistance(Square, Inside), 0);
  EXPECT_TRUE(QuadsTouch(Square, Adjacent));
  EXPECT_FALSE(QuadsTouch(Square, Far));
  EXPECT_FLOAT_EQ(PointQuadDistanceXZ(Square, 7, 2), 3);
  EXPECT_EQ(PointQuadDistanceXZ(Square, 1, 1), 0);
  // The nearest point is in the middle of the segment, 6 - 4 = 2 away. Measuring from its ends
  // alone would give about 5.39 and 2.24.
  EXPECT_FLOAT_EQ(SegmentQuadDistance(Square, {6, 0, -5}, {6, 0, 5}), 2);
}

TEST(GameGeometry, QuadScalingAndReordering)
{
  TQuadXZ Q = Square;
  // The 50 is a percentage to add: half the side grows from 2 to 3, which puts the corners at 2 -
  // 3 = -1 and 2 + 3 = 5.
  QuadScaleAboutCentreXZ(Q, 50);
  EXPECT_TRUE(Vec3Equal(Q[0], {-1, 0, -1}));
  EXPECT_TRUE(Vec3Equal(Q[2], {5, 0, 5}));
  TVector3f P1 = Square[0], P2 = Square[2], P3 = Square[1], P4 = Square[3];
  QuadMakeConvexOrderXZ(P1, P2, P3, P4);
  EXPECT_TRUE(Vec3Equal(P2, Square[1]));
  EXPECT_TRUE(Vec3Equal(P3, Square[2]));
  // Parallel opposite edges p1-p2 and p3-p4 with p3-p4 longer: reversed.
  TVector3f A = {0, 0, 0}, B = {1, 0, 0}, C = {3, 0, 2}, D = {-1, 0, 2};
  QuadReorderCornersXZ(A, B, C, D);
  EXPECT_TRUE(Vec3Equal(A, {-1, 0, 2}));
  EXPECT_TRUE(Vec3Equal(D, {0, 0, 0}));
  TQuadXZ Swapped = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 1, 2}}};
  Vec3x4SwapYZ(Swapped);
  EXPECT_TRUE(Vec3Equal(Swapped[1], {4, 6, 5}));
  TQuadXZ Flat;
  QuadFlattenXZ(Swapped, Flat);
  EXPECT_EQ(Flat[2].Y, 0);
  // Heights take part in the comparison: Swapped has non-zero Y values and Flat has 0.
  EXPECT_FALSE(QuadEqual(Flat, Swapped));
}

TEST(GameGeometry, QuadAlignmentTurnsCornerOrderToMatchAnotherQuad)
{
  // The opposite winding is reversed keeping the first corner; an edge turned away rotates by one.
  TQuadXZ Reversed = {{Square[0], Square[3], Square[2], Square[1]}};
  QuadAlignToQuad(Reversed, Square);
  EXPECT_TRUE(QuadEqual(Reversed, Square));
  TQuadXZ Turned = {{Square[3], Square[0], Square[1], Square[2]}};
  QuadAlignToQuad(Turned, Square);
  EXPECT_TRUE(QuadEqual(Turned, Square));

  // A larger square around the reference: matched when its first edge runs along the reference's
  // first edge on the same side; listed from the opposite corner it turns round to that order.
  const TQuadXZ Big = {{{-1, 0, -1}, {5, 0, -1}, {5, 0, 5}, {-1, 0, 5}}};
  TQuadXZ M = Big;
  QuadMatchCornerOrder(M, Square);
  EXPECT_TRUE(QuadEqual(M, Big));
  // Starts two places further on, at the opposite corner, so the match has to turn the list by
  // two.
  M = {{Big[2], Big[3], Big[0], Big[1]}};
  QuadMatchCornerOrder(M, Square);
  EXPECT_TRUE(QuadEqual(M, Big));
}

TEST(GameGeometry, CirclesTouchingOverlapButDoNotCross)
{
  // The centres are 2 apart, which equals the sum of the radii. Overlapping includes that limit
  // and crossing excludes it.
  EXPECT_TRUE(CirclesOverlap(0, 0, 1, 2, 0, 1));
  EXPECT_FALSE(CirclesCross(0, 0, 1, 2, 0, 1));
  EXPECT_TRUE(CirclesCross(0, 0, 1, 1.5f, 0, 1));
  EXPECT_TRUE(CircleInsideCircle(0, 0, 5, 1, 0, 1));
  // Distance 4 plus radius 1 reaches exactly 5, so a circle touching the outer one from within is
  // not inside it. A point on the rim is likewise outside.
  EXPECT_FALSE(CircleInsideCircle(0, 0, 5, 4, 0, 1));
  EXPECT_TRUE(PointInCircle(0, 0, 1, 0.5f, 0.5f));
  EXPECT_FALSE(PointInCircle(0, 0, 1, 1, 0));
  Single X1 = 9, Y1 = 9, X2 = 9, Y2 = 9;
  CircleCircleIntersections(X1, Y1, X2, 0, 0, 2, 2, 0, 2, Y2);
  EXPECT_NEAR(X1, 1, 1e-5f);
  // Both points have X = 1 and Y is plus or minus the root of 3. The absolute value leaves open
  // which is returned first. Note that Y2 is the last argument, after the inputs.
  EXPECT_NEAR(std::fabs(Y1), std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(Y1, -Y2, 1e-5f);
  X1 = Y1 = X2 = Y2 = 9;
  CircleCircleIntersections(X1, Y1, X2, 0, 0, 2, 0, 2, 2, Y2);   // centres on a vertical line
  EXPECT_NEAR(Y1, 1, 1e-5f);
  EXPECT_NEAR(std::fabs(X1), std::sqrt(3.0f), 1e-5f);
  X1 = 9;
  CircleCircleIntersections(X1, Y1, X2, 0, 0, 2, 0, 0, 1, Y2);   // concentric: nothing written
  EXPECT_EQ(X1, 9);
  EXPECT_EQ(RingCapacity(2, 1), 9);
  // The centre is 1 away from the edge at X = 4, so radius 1.5 reaches it, while radius 1 merely
  // meets it and does not count. Rectangles are treated the other way: sharing a corner is an
  // overlap.
  EXPECT_TRUE(CircleTouchesRectXZ({0, 0, 4, 4}, 5, 2, 1.5f));
  EXPECT_FALSE(CircleTouchesRectXZ({0, 0, 4, 4}, 5, 2, 1));
  EXPECT_TRUE(CircleTouchesRectXZ({0, 0, 4, 4}, 2, 2, 0.1f));
  EXPECT_TRUE(RectsOverlap({0, 0, 1, 1}, {1, 1, 2, 2}));
  EXPECT_FALSE(RectsOverlap({0, 0, 1, 1}, {1.5f, 0, 2, 1}));
  EXPECT_TRUE(PointInRect({0, 0, 1, 1}, 1, 0));
}

TEST(GameGeometry, PolygonListCrossingTestInXZ)
{
  TAffineVectorList P;
  // The polygon lies at height 5 and the points at 0, which shows that Y is ignored.
  P.AddXYZ(0, 5, 0);
  P.AddXYZ(4, 5, 0);
  P.AddXYZ(4, 5, 4);
  P.AddXYZ(0, 5, 4);
  EXPECT_TRUE(PolygonListContainsPointXZ(P, {2, 0, 2}));
  EXPECT_FALSE(PolygonListContainsPointXZ(P, {5, 0, 2}));
  TAffineVectorList Empty;
  EXPECT_FALSE(PolygonListContainsPointXZ(Empty, {0, 0, 0}));
}

TEST(GameGeometry, HeadingsRunFromPlusZTowardsPlusX)
{
  EXPECT_NEAR(Vec3HeadingDeg({1, 0, 0}), 90, 1e-4f);
  // The heading is 270 rather than -90, unlike AngleFromSinCos below, which gives a negative
  // angle.
  EXPECT_NEAR(Vec3HeadingDeg({-1, 0, 0}), 270, 1e-4f);
  EXPECT_NEAR(Vec3HeadingDeg({0, 0, 1}), 0, 1e-4f);
  TVector3f V;
  Vec3FromHeadingDeg(V, 90);
  EXPECT_NEAR(V.X, 1, 1e-6f);
  EXPECT_NEAR(V.Z, 0, 1e-6f);
  // This function takes its zero along minus Z, whereas the heading functions take theirs along
  // plus Z.
  Vec3FromAngleDegXZ(V, 0);
  EXPECT_NEAR(V.X, 0, 1e-6f);
  EXPECT_NEAR(V.Z, -1, 1e-6f);
  EXPECT_NEAR(Vec3SignedAngleDeg({1, 0, 0}, {0, 0, 1}), 90, 1e-3f);   // k = (0, -1, 0)
  EXPECT_NEAR(Vec3SignedAngleDeg({0, 0, 1}, {1, 0, 0}), -90, 1e-3f);
  EXPECT_NEAR(AngleFromSinCos(-1, 0), -cPiDiv2, 1e-6f);
  // The point is about 5.7 degrees off the axis, within the 10 allowed; the next one is 45 degrees
  // off.
  EXPECT_TRUE(PointInConeDeg({0, 0, 0}, {0, 0, 1}, {0.1f, 0, 1}, 10));
  EXPECT_FALSE(PointInConeDeg({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, 10));
  Vec3DirectionBetween({1, 1, 1}, {1, 1, 5}, V);
  EXPECT_TRUE(Vec3Equal(V, {0, 0, 1}));
  TVector4f V4;
  Vec4DirectionBetween({0, 0, 0, 1}, {0, 3, 0, 1}, V4);
  // The result has length 1 and W = 0, although both points have W = 1.
  EXPECT_TRUE(Vec4Equal(V4, {0, 1, 0, 0}));
  EXPECT_FLOAT_EQ(Vec3DistanceXZ({0, 100, 0}, {3, -5, 4}), 5);
}

// The masks a and b in the notes below weigh corners 0 to 3 as 8, 2, 4 and 1, so {1, 1, 0, 0}
// gives 10 and {0, 1, 0, 1} gives 3. In Flags, f0 is the lowest byte.
struct TPatternCase { TCornerRecord A, B; Cardinal Flags; const char* Name; };
const TPatternCase PatternCases[] = {
  {{1, 0, 0, 0}, {0, 0, 0, 0}, 0x00010001, "HLAA"},   // kind 0 (f0, f2), a = 8
  {{1, 0, 0, 0}, {0, 0, 1, 0}, 0x00010001, ""},       // a = 8 and b = 4: none
  {{0, 0, 0, 0}, {0, 0, 1, 0}, 0x00010001, "LHAA"},
  {{1, 1, 0, 0}, {0, 0, 0, 0}, 0x00010001, "HLBA"},   // a = 10
  {{0, 0, 0, 0}, {0, 0, 0, 1}, 0x01000100, "AALH"},   // kind 1 (f1, f3), b = 1
  {{1, 0, 1, 0}, {0, 0, 0, 0}, 0x00000101, "HBLA"},   // kind 2 (f0, f1), a = 12
  {{0, 0, 0, 0}, {0, 1, 0, 1}, 0x01010000, "ALBH"},   // kind 3 (f2, f3), b = 3
};

TEST(GameGeometry, CornerPatternNamesFollowThePairKindTable)
{
  for (const TPatternCase& C : PatternCases) {
    SCOPED_TRACE(C.Name);
    // Filled beforehand so that the case without a pattern must clear the name, not just leave it
    // alone.
    String Name = "stale";
    CornerPatternName(C.A, C.B, C.Flags, Name);
    EXPECT_EQ(Name, C.Name);
  }
  EXPECT_EQ(CornerPairKind(0x01010101), 3);   // the last matching rule wins
  // With no flag set the answer is also 0, so kind 0 does not prove that f0 and f2 are set.
  EXPECT_EQ(CornerPairKind(0), 0);
  EXPECT_EQ(CornerHighMask({1, 1, 1, 1}), 15);
  // A corner counts when its value is exactly 1: the 2 adds nothing, leaving 8 + 1 = 9.
  EXPECT_EQ(CornerHighMask({1, 2, 0, 1}), 9);
}

TEST(GameGeometry, AtlasCellsAndByteWords)
{
  // For masks 1 to 14 the low and high pairs of bits change places: 1 becomes 4, and 6 becomes 9.
  for (Integer M = 1; M <= 14; ++M)
    EXPECT_EQ(CornerMaskAtlasCell(M, 0, 0), ((M & 3) << 2) | (M >> 2)) << M;
  EXPECT_EQ(CornerMaskAtlasCell(15, 1, 0), 15);
  EXPECT_EQ(CornerMaskAtlasCell(15, 2, 0), 0);
  EXPECT_EQ(CornerMaskAtlasCell(15, 7, 1), 15);      // entry 7 mod 6 = 1
  EXPECT_EQ(CornerMaskAtlasCell(15, 137, 1), 21);    // entry 6 + 1
  EXPECT_EQ(CornerMaskAtlasCell(15, 205, 1), 25);    // entry 10 + 1
  EXPECT_EQ(CornerMaskAtlasCell(15, 255, 1), 31);    // entry 14 + 3
  EXPECT_EQ(CornerMaskAtlasCell(15, 0, 2), 0);
  EXPECT_EQ(CornerMaskAtlasCell(16, 0, 0), 0);
  EXPECT_EQ(CornerMaskAtlasCellMirrored(1, 0), 2);
  EXPECT_EQ(CornerMaskAtlasCellMirrored(1, 3), 18);
  EXPECT_EQ(CornerMaskAtlasCellMirrored(99, 0), 0);
  // Zero bytes of the first word match anything. Here 05 and 03 must agree, while 07 and 01 are
  // ignored; with 04 in place of 05 the match fails.
  EXPECT_TRUE(BytesMatchWhereSet(0x00050003, 0x07050103));
  EXPECT_FALSE(BytesMatchWhereSet(0x00050003, 0x07040103));
  EXPECT_EQ(NonZeroByteCount(0x01000300), 2);
  EXPECT_EQ(MoreSetBytes(0x01010101, 0x01), 0x01010101u);
  EXPECT_EQ(MoreSetBytes(0x0100, 0x01), 0x01u);       // tie: the second
  EXPECT_EQ(FewerSetBytes(0x0101, 0x01), 0x01u);
  TCornerRecord R;
  Int4FromBytes(1, 2, 3, 4, R);
  EXPECT_EQ(R[3], 4);
  EXPECT_EQ(IntAbsMin(-3, 2), 2);
  EXPECT_EQ(SignFromFlag(2), -1);
  // Worked out as 0.5 * 4 + 2 * 9 = 20, the weights following the values in the same order.
  EXPECT_FLOAT_EQ(WeightedSquareSum(2, 3, 0.5f, 2), 20);
  // A value equal to a bound counts as between.
  EXPECT_TRUE(IntBetween(3, 3, 4));
}
