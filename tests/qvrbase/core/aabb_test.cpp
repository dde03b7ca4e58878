/*
 * Checks axis-aligned boxes, given either by their Min and Max corners or as eight homogeneous
 * corner points, and the conversions between the two forms. Containment, transformation, growth,
 * closest point and ray tests use small boxes whose results can be worked out by hand. Several
 * cases pin down what happens when shapes merely touch.
 */
#include "qvrbase/core/aabb.h"

#include <gtest/gtest.h>

#include "qvrbase/core/vector_geometry.h"

namespace {
const TAABB UnitCube = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
}

// Expected is 0 when the boxes are apart, 1 when B lies inside A and 2 for other overlaps. The
// order of A and B matters: a B that surrounds A gives 2, not 1.
struct TContainmentCase { const char* Name; TAABB A, B; Integer Expected; };
const TContainmentCase ContainmentCases[] = {
  {"shared face only", {{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}, 0},
  {"far apart", {{0, 0, 0}, {1, 1, 1}}, {{5, 5, 5}, {6, 6, 6}}, 0},
  {"itself", {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}, 1},
  {"inside", {{0, 0, 0}, {4, 4, 4}}, {{1, 1, 1}, {2, 2, 2}}, 1},
  {"partly", {{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}, 2},
  {"around", {{1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {4, 4, 4}}, 2},
};

TEST(AABB, ContainmentCodesTellApartInsideAndPartly)
{
  for (const TContainmentCase& C : ContainmentCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(AABBContainment(C.A, C.B), C.Expected);
  }
  // Touching boxes overlap although their containment code says apart.
  EXPECT_TRUE(AABBOverlap(ContainmentCases[0].A, ContainmentCases[0].B));
  EXPECT_FALSE(AABBOverlap(ContainmentCases[1].A, ContainmentCases[1].B));
  // A sphere is passed as its centre in X, Y, Z and its radius in W; this one spans 1 to 3 on each
  // axis.
  EXPECT_EQ(AABBSphereContainment({{0, 0, 0}, {4, 4, 4}}, {2, 2, 2, 1}), 1);
}

TEST(AABB, SphereContainmentCountsTheCornersInsideTheSphere)
{
  // The cube's corners are sqrt(0.75), about 0.866, from its centre. Radius 0.9 takes in all of
  // them; radius 0.6 passes through the faces at 0.5 but reaches no corner, and must still count
  // as partly inside.
  EXPECT_EQ(SphereAABBContainment({0, 0, 0, 0.9f}, UnitCube), 1);
  EXPECT_EQ(SphereAABBContainment({0, 0, 0, 0.6f}, UnitCube), 2);
  EXPECT_EQ(SphereAABBContainment({10, 0, 0, 1}, UnitCube), 0);
  EXPECT_EQ(SphereAABBContainment({1.5f, 0, 0, 1}, UnitCube), 0);   // touching counts as apart
}

TEST(AABB, ExtentsAndHomogeneousCornersFollowTheCornerTable)
{
  TAABB B;
  // Extents are half sizes measured from the origin.
  AABBFromExtents(B, {-1, 2, -3});
  EXPECT_TRUE(Vec3Equal(B.Min, {-1, -2, -3}));
  EXPECT_TRUE(Vec3Equal(B.Max, {1, 2, 3}));
  THmgBox H;
  HmgBoxFromExtents(H, {1, 2, 3});
  EXPECT_TRUE(Vec4Equal(H[2], {1, -2, -3, 1}));
  EXPECT_TRUE(Vec4Equal(H[7], {-1, 2, -3, 1}));
  EXPECT_TRUE(Vec4Equal(H[0], {1, 2, 3, 1}));
  TAABB Back;
  AABBFromHmgBox(H, Back);
  EXPECT_TRUE(Vec3Equal(Back.Min, {-1, -2, -3}));
  THmgBox H2;
  HmgBoxFromAABB(Back, H2);
  for (int I = 0; I < 8; ++I)
    EXPECT_TRUE(Vec4Equal(H[I], H2[I])) << I;
  TVector3f Corners[8];
  AABBCornerPoints(B, Corners);
  EXPECT_TRUE(Vec3Equal(Corners[0], B.Min));
  EXPECT_TRUE(Vec3Equal(Corners[7], B.Max));
  EXPECT_TRUE(Vec3Equal(Corners[4], {1, -2, -3}));   // bit 2 chooses Max X
  EXPECT_TRUE(Vec3Equal(Corners[1], {-1, -2, 3}));   // bit 0 chooses Max Z
}

TEST(AABB, TransformBoxesTheTransformedCorners)
{
  TAABB B = {{0, 0, 0}, {2, 1, 1}};
  TMatrix4f M = Mat4RotationZSinCos(1, 0);   // +X to +Y
  // Row 3 of the matrix holds the translation.
  M[3] = {10, 0, 0, 1};
  TAABB T = B;
  AABBTransform(T, M);
  // The quarter turn sends (x, y) to (-y, x), so X becomes -1 to 0 and Y 0 to 2; the shift by 10
  // then gives X 9 to 10.
  EXPECT_TRUE(Vec3Equal(T.Min, {9, 0, 0}));
  EXPECT_TRUE(Vec3Equal(T.Max, {10, 2, 1}));
  T = B;
  AABBTransformNoTranslation(T, M);
  EXPECT_TRUE(Vec3Equal(T.Min, {-1, 0, 0}));
  AABBGrowToPoint(T, {5, -5, 0.5f});
  EXPECT_TRUE(Vec3Equal(T.Min, {-1, -5, 0}));
  EXPECT_TRUE(Vec3Equal(T.Max, {5, 2, 1}));
  TVector3f Q;
  // Each component is clamped to the box by itself: 3 becomes 2, 0.5 stays and -4 becomes 0.
  AABBClosestPoint({3, 0.5f, -4}, B, Q);
  EXPECT_TRUE(Vec3Equal(Q, {2, 0.5f, 0}));
}

TEST(AABB, HomogeneousBoxRayHitsAheadOnly)
{
  THmgBox H;
  HmgBoxFromExtents(H, {1, 1, 1});
  EXPECT_TRUE(HmgBoxRayIntersect(H, {0, 0, 0, 1}, {0.3f, 0.2f, 1, 1}));    // from inside
  // The last argument is a second point on the ray, not a direction: this ray runs from X = -5
  // towards X = 0 and meets the box.
  EXPECT_TRUE(HmgBoxRayIntersect(H, {-5, 0.1f, 0.2f, 1}, {0, 0.1f, 0.2f, 1}));
  EXPECT_FALSE(HmgBoxRayIntersect(H, {5, 0, 0, 1}, {6, 0, 0, 1}));          // box behind
  EXPECT_FALSE(HmgBoxRayIntersect(H, {-5, 3, 0, 1}, {0, 3, 0, 1}));
}
