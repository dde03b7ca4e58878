/*
 * Checks scalar, angle, power, intersection, distance and view volume helpers on small literal
 * inputs whose results can be worked out by hand. Results arrive through return values and output
 * parameters; some outputs are preset to odd values or passed as null to pin down what a failed or
 * output-free call does. The tests share no state, and SampleFrustum builds a fresh view volume
 * from a projection matrix.
 */
#include "qvrbase/core/geometry.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// W tells points from directions: 1 lets a matrix move the value, 0 does not. The expected hits
// and normals below are built with the same pair.
TVector4f Pt(Single AX, Single AY, Single AZ) { return {AX, AY, AZ, 1}; }
TVector4f Dir(Single AX, Single AY, Single AZ) { return {AX, AY, AZ, 0}; }

// A symmetric perspective view volume: near 1, far 100, 90 degrees, looking down -Z.
TFrustum SampleFrustum()
{
  // Points are row vectors here, so clip W is -Z. With near 1 and far 100, Z = -1 gives (101 -
  // 200) / 99 = -1 over W 1, and Z = -100 gives 9900 / 99 = 100 over W 100, the depth limits -1
  // and 1.
  TMatrix4f P = ZeroMatrix4f;
  P[0].X = 1;
  P[1].Y = 1;
  P[2].Z = -101.0f / 99;
  P[2].W = -1;
  P[3].Z = -200.0f / 99;
  TFrustum F;
  FrustumFromMatrix(P, F);
  return F;
}

} // namespace

struct TRoundCase { Single X; Integer Round, Floor, Ceil, Trunc; };
// Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. INT32_MIN is both the true result
// for -2147483648 and the mark of a value that does not fit, so a caller cannot tell them apart.
const TRoundCase RoundCases[] = {
  {2.5f, 2, 2, 3, 2},   {3.5f, 4, 3, 4, 3},  {-2.5f, -2, -3, -2, -2}, {-1.5f, -2, -2, -1, -1},
  {2.0f, 2, 2, 2, 2},   {1.5f, 2, 1, 2, 1},  {-0.25f, 0, -1, 0, 0},   {0.0f, 0, 0, 0, 0},
  {-2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
  // Out of range every conversion gives the integer indefinite, floor and ceil included.
  {-3e9f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},  {3e9f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
  {std::numeric_limits<Single>::quiet_NaN(), INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
};

TEST(Geometry, RoundingHelpersRoundTiesToEvenAndFloorAndCeilTowardsTheirSides)
{
  for (const TRoundCase& C : RoundCases) {
    SCOPED_TRACE(C.X);
    EXPECT_EQ(FloatRound(C.X), C.Round);
    EXPECT_EQ(FloatFloor(C.X), C.Floor);
    EXPECT_EQ(FloatCeil(C.X), C.Ceil);
    EXPECT_EQ(FloatTrunc(C.X), C.Trunc);
  }
  EXPECT_EQ(FloatRoundValue(2.5f), 2.0f);
  EXPECT_EQ(FloatRound(std::numeric_limits<Single>::quiet_NaN()), std::numeric_limits<Integer>::min());
  EXPECT_EQ(FloatTrunc(3e9f), std::numeric_limits<Integer>::min());
  EXPECT_NEAR(double(FloatFrac(-2.75L)), -0.75, 1e-12);
}

TEST(Geometry, AnglesWrapIntoTheirRangeWithTheUpperBoundKept)
{
  EXPECT_FLOAT_EQ(AngleNormalizeDeg(540), 180);
  EXPECT_FLOAT_EQ(AngleNormalizeDeg(-190), 170);
  EXPECT_FLOAT_EQ(AngleNormalizeDeg(270), -90);
  EXPECT_NEAR(AngleNormalizeRad(3 * cPi + 0.5f), -cPi + 0.5f, 1e-5f);
  // The blend takes the short way round: the two angles lie 0.2 apart across zero and meet at 0,
  // where a plain average would give pi.
  EXPECT_NEAR(BlendAngle(0.1f, c2Pi - 0.1f, 0.5f), 0, 1e-6f);
  EXPECT_NEAR(BlendAngle(0.1f, 0.5f, 0.5f), 0.3f, 1e-6f);
}

TEST(Geometry, PowersHandleZeroNegativeAndFractionalExponents)
{
  EXPECT_EQ(FloatIntPower(2, 10), 1024);
  EXPECT_EQ(FloatIntPower(2, -2), 0.25f);
  EXPECT_EQ(FloatIntPower(5, 0), 1);
  EXPECT_EQ(FloatPower(0, 2.5f), 0);
  EXPECT_EQ(FloatPower(0, 0), 1);
  EXPECT_EQ(FloatPower(-2, 3), -8);
  EXPECT_NEAR(FloatPower(9, 0.5f), 3, 1e-5f);
}

TEST(Geometry, ScalarHelpersFollowTheirBounds)
{
  // The two bounds may come in either order, and both count as inside.
  EXPECT_TRUE(FloatInRange(2, 3, 1));
  EXPECT_TRUE(FloatInRange(3, 1, 3));
  EXPECT_FALSE(FloatInRange(3.5f, 1, 3));
  EXPECT_EQ(IntClamp(-5, 0, 10), 0);
  EXPECT_EQ(IntClamp(50, 0, 10), 10);
  EXPECT_EQ(FloatClamp(0.5f, 0, 1), 0.5f);
  EXPECT_EQ(FloatSign(-0.0f), 0);
  EXPECT_EQ(FloatSign(-3), -1);
  EXPECT_EQ(FloatMax3(1, 5, 5), 5);
  Word Q, R;
  // The dividend is wider than a Word: 100003 must not be cut to 34467 before the division.
  DivModWord(100003, 10, Q, R);
  EXPECT_EQ(Q, 10000);
  EXPECT_EQ(R, 3);
  DivModWord(12345, 0, Q, R);   // no division fault
  EXPECT_EQ(Q, 0);
  EXPECT_EQ(R, 0);
  Single Values[5] = {1, 2, 3, 4, 5};
  FloatArrayScale(Values, 5, 2);
  EXPECT_EQ(Values[4], 10);
  EXPECT_NEAR(ArcTan2Approx(1, 1), cPiDiv4, 0.07f);
  EXPECT_NEAR(ArcTan2Approx(-1, -2), std::atan2(-1.0f, -2.0f), 0.07f);
}

TEST(Geometry, RayTriangleHitsCountOnEdgesButNotAtTheRayStart)
{
  const TVector3f P1 = {0, 0, 0}, P2 = {1, 0, 0}, P3 = {0, 1, 0};
  TVector4f Hit, Normal;
  // u = 0 edge (P1-P3) and u + v = 1 edge (P2-P3).
  EXPECT_TRUE(RayTriangleIntersect(Pt(0, 0.5f, 1), Dir(0, 0, -1), P1, P2, P3, &Hit, &Normal));
  EXPECT_TRUE(RayTriangleIntersect(Pt(0.5f, 0.5f, 1), Dir(0, 0, -1), P1, P2, P3, &Hit, &Normal));
  EXPECT_TRUE(Vec4Equal(Hit, Pt(0.5f, 0.5f, 0)));
  EXPECT_TRUE(Vec4Equal(Normal, Dir(0, 0, 1)));
  // A start exactly on the plane, at distance 0, is no hit, so a ray sent off from a surface point
  // does not strike that same point.
  EXPECT_FALSE(RayTriangleIntersect(Pt(0.25f, 0.25f, 0), Dir(0, 0, -1), P1, P2, P3, nullptr, nullptr));
  EXPECT_FALSE(RayTriangleIntersect(Pt(0.25f, 0.25f, 1), Dir(0, 0, 1), P1, P2, P3, nullptr, nullptr));
  EXPECT_FALSE(RayTriangleIntersect(Pt(0.6f, 0.6f, 1), Dir(0, 0, -1), P1, P2, P3, nullptr, nullptr));
  EXPECT_FALSE(RayTriangleIntersect(Pt(0.2f, 0.2f, 1), Dir(1, 0, 0), P1, P2, P3, nullptr, nullptr));
}

TEST(Geometry, RaySphereCountsCrossingsAheadOfTheStart)
{
  TVector4f A{9, 9, 9, 9}, B{9, 9, 9, 9};
  EXPECT_EQ(RaySphereIntersect(Pt(0, 0, -5), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B), 2);
  EXPECT_NEAR(A.Z, -1, 1e-6f);
  EXPECT_NEAR(B.Z, 1, 1e-6f);
  // From the centre only the exit lies ahead, and it goes into A, not B.
  EXPECT_EQ(RaySphereIntersect(Pt(0, 0, 0), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B), 1);
  EXPECT_NEAR(A.Z, 1, 1e-6f);
  EXPECT_EQ(RaySphereIntersect(Pt(0, 0, 5), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B), 0);
  EXPECT_EQ(RaySphereIntersect(Pt(1, 0, -5), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B), 1);  // tangent
  EXPECT_TRUE(Vec4Equal(A, Pt(1, 0, 0)));
  // This variant treats the ray as a full line: both crossings lie behind the start, yet they are
  // returned in order along the direction, so Z = -1 comes first.
  EXPECT_TRUE(RaySphereIntersectBoth(Pt(0, 0, 5), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B));
  EXPECT_NEAR(A.Z, -1, 1e-6f);
  EXPECT_FALSE(RaySphereIntersectBoth(Pt(3, 0, 5), Dir(0, 0, 1), Pt(0, 0, 0), 1, A, B));
}

TEST(Geometry, LineAndRayPlaneIntersectionsTellParallelAndInPlaneLines)
{
  const TVector4f Plane = {0, 1, 0, -2};   // y = 2
  TVector4f Out = {7, 7, 7, 7};
  // Three results are told apart: -1 for a line within the plane, 0 for one parallel to it and 1
  // for a hit. At -1 Out keeps its old value.
  EXPECT_EQ(LinePlaneIntersect4(Pt(0, 2, 0), Dir(1, 0, 0), Plane, &Out), -1);
  EXPECT_TRUE(Vec4Equal(Out, {7, 7, 7, 7}));
  EXPECT_EQ(LinePlaneIntersect4(Pt(0, 0, 0), Dir(1, 0, 0), Plane, &Out), 0);
  EXPECT_EQ(LinePlaneIntersect4(Pt(1, 5, 1), Dir(0, 1, 0), Plane, &Out), 1);   // behind counts
  EXPECT_TRUE(Vec4Equal(Out, Pt(1, 2, 1)));
  TVector3f Out3;
  EXPECT_EQ(LinePlaneIntersect3({1, 5, 1}, {0, 1, 0}, Plane, &Out3), 1);
  EXPECT_EQ(Out3.Y, 2);
  EXPECT_TRUE(RayPlaneIntersect(Pt(0, 0, 0), Dir(0, 1, 0), Pt(0, 2, 0), Dir(0, 1, 0), &Out));
  EXPECT_TRUE(Vec4Equal(Out, Pt(0, 2, 0)));
  EXPECT_FALSE(RayPlaneIntersect(Pt(0, 3, 0), Dir(0, 1, 0), Pt(0, 2, 0), Dir(0, 1, 0), &Out));
  EXPECT_FALSE(RayPlaneIntersect(Pt(0, 3, 0), Dir(1, 0, 0), Pt(0, 2, 0), Dir(0, 1, 0), nullptr));
}

TEST(Geometry, ThreePlanesMeetInOnePointUnlessTwoAreParallel)
{
  TVector3f P;
  EXPECT_EQ(IntersectThreePlanes({1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, P), 1);
  EXPECT_TRUE(Vec3Equal(P, {1, 2, 3}));
  EXPECT_EQ(IntersectThreePlanes({1, 0, 0, -1}, {1, 0, 0, -2}, {0, 0, 1, -3}, P), 0);
  EXPECT_TRUE(Vec3Equal(P, {0, 0, 0}));
  TVector4f P4;
  EXPECT_EQ(IntersectThreePlanes4({1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, P4), 1);
  // The four-component form leaves W at 0, so a caller that needs a point for a matrix has to set
  // W to 1.
  EXPECT_TRUE(Vec4Equal(P4, {1, 2, 3, 0}));
}

TEST(Geometry, ClosestPointsOfSegmentsCoverCrossingParallelAndEndCases)
{
  TVector3f A, B;
  SegmentSegmentClosestPoints({-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, A, B);
  EXPECT_TRUE(Vec3Equal(A, {0, 0, 0}));
  EXPECT_TRUE(Vec3Equal(B, {0, 0, 1}));
  EXPECT_FLOAT_EQ(SegmentSegmentDistance({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}), 2);   // parallel
  EXPECT_FLOAT_EQ(SegmentSegmentDistance({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {3, 5, 0}), 2);   // ends
  // Past the end, the segment distance is measured to (2, 0, 0), giving sqrt(9 + 1), while the
  // endless line below gives 1.
  EXPECT_FLOAT_EQ(PointSegmentDistance({5, 1, 0}, {0, 0, 0}, {2, 0, 0}), std::sqrt(10.0f));
  EXPECT_FLOAT_EQ(PointLineDistance({5, 1, 0}, {0, 0, 0}, {2, 0, 0}), 1);
  EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3);
}

TEST(Geometry, PolygonCrossingTestNeedsEqualNonEmptyArrays)
{
  const std::vector<Single> Xs = {0, 4, 4, 0}, Ys = {0, 0, 4, 4}, Short = {0, 4, 4};
  EXPECT_TRUE(PolygonContainsPoint(Xs, Ys, 2, 2));
  EXPECT_FALSE(PolygonContainsPoint(Xs, Ys, 5, 2));
  EXPECT_FALSE(PolygonContainsPoint(Short, Ys, 2, 2));
  EXPECT_FALSE(PolygonContainsPoint({}, {}, 0, 0));
}

TEST(Geometry, ReflectionMatrixMirrorsPointsThroughThePlane)
{
  TMatrix4f M;
  Mat4ReflectionFromPlane({0, 2, 0}, {0, 1, 0}, M);
  TVector3f P;
  Vec3TransformPoint({1, 5, 1}, M, P);
  // Mirroring at y = 2 turns y into 4 - y: 5 becomes -1.
  EXPECT_TRUE(Vec3Equal(P, {1, -1, 1}));
}

TEST(Geometry, ViewVolumeTestsPointsSpheresAndSegments)
{
  const TFrustum F = SampleFrustum();
  EXPECT_TRUE(FrustumContainsPoint({0, 0, -10}, F));
  EXPECT_FALSE(FrustumContainsPoint({0, 0, 10}, F));
  EXPECT_FALSE(FrustumContainsPoint({20, 0, -10}, F));
  EXPECT_TRUE(FrustumContainsPoint4(Pt(0, 0, -10), F));
  EXPECT_TRUE(FrustumTouchesSphere({11, 0, -10}, F, 1));
  EXPECT_TRUE(SphereInClippingVolume({0, 0, -10}, F, 1));
  EXPECT_FALSE(SphereInClippingVolume({0, 0, 10}, F, 1));
  // Near a corner outside two planes: the plane test alone would accept it, the edge test does not.
  EXPECT_TRUE(FrustumTouchesSphere({12, 12, -10}, F, 1.5f));
  // At depth 10 the volume reaches 10 to each side, so the centre is 2 / sqrt(2) = 1.41 from both
  // planes, within the radius 1.5. The edge where they meet runs through the origin and (1, 1, -1)
  // and passes the centre at about 1.63, so the sphere misses.
  EXPECT_FALSE(SphereInClippingVolume({12, 12, -10}, F, 1.5f));
  EXPECT_TRUE(SphereInClippingVolume({10.5f, 10.5f, -10}, F, 1.5f));
  // Both ends lie outside, at 50 against a half width of 10; the crossing in the middle must still
  // be found.
  EXPECT_TRUE(SegmentInClippingVolume({-50, 0, -10}, {50, 0, -10}, F));
}

TEST(Geometry, SinCosTableRunsFromStartToStop)
{
  Single S[20], C[20];
  // Both ends are included, so 20 entries make 19 steps, and entry 5 stands at 5 * 360 / 19
  // degrees.
  SinCosTable(S, C, 0, 360);
  EXPECT_EQ(S[0], 0);
  EXPECT_EQ(C[0], 1);
  EXPECT_NEAR(S[19], 0, 1e-4f);
  EXPECT_NEAR(C[19], 1, 1e-4f);
  EXPECT_NEAR(S[5], std::sin(5 * c2Pi / 19), 1e-4f);
  std::vector<Single> BS(1500), BC(1500);   // the direct branch
  SinCosTable(BS, BC, 0, 90);
  EXPECT_NEAR(BS.back(), 1, 1e-5f);
  SinCosTable({}, {}, 0, 90);
}

TEST(Geometry, ApparentRadiusAndPlaneDistances)
{
  // Distance 2 and radius 1 give d * r / sqrt(d^2 - r^2) = 2 / sqrt(3), the radius of the tangent
  // cone in the plane of the centre.
  EXPECT_NEAR(SphereApparentRadius(2, 1), 2 / std::sqrt(3.0f), 1e-6f);
  TVector4f Plane;
  PlaneFromPoints({0, 1, 0}, {0, 1, 1}, {1, 1, 0}, Plane);
  EXPECT_TRUE(Vec4Equal(Plane, {0, 1, 0, -1}));
  EXPECT_FLOAT_EQ(PointPlaneDistance({0, 2, 0, -2}, {5, 4, 5}), 3);   // (8 - 2) / 2
  EXPECT_TRUE(PointInHalfSpace({0, 3, 0}, {0, 1, 0}, {0, 1, 0}));
  // A point on the plane itself does not count as inside.
  EXPECT_FALSE(PointInHalfSpace({0, 1, 5}, {0, 1, 0}, {0, 1, 0}));
}
