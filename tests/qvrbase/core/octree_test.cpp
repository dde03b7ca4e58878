/*
 * Builds octrees over a handful of triangles in a box from -10 to 10 and checks how they are split
 * up, then casts rays and sweeps spheres through them. The remaining tests take the triangle, box,
 * segment and sphere helpers on their own, without a tree. A triangle goes by the index of its
 * first vertex in the list, so the sample set has the indexes 0, 3, 6, 9 and 12.
 */
#include "qvrbase/core/octree.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "qvrbase/core/vector_geometry.h"

namespace {

// Two big quads facing each other across the box at z = -5 and z = +5, and a small triangle
// near the corner (3, 3, 3).
void AddSampleTriangles(TAffineVectorList& T)
{
  for (Single Z : {-5.0f, 5.0f}) {
    T.AddThree({-8, -8, Z}, {8, -8, Z}, {8, 8, Z});
    T.AddThree({-8, -8, Z}, {8, 8, Z}, {-8, 8, Z});
  }
  T.AddThree({3, 3, 3}, {3.5f, 3, 3}, {3, 3.5f, 3});
}

// Counts leaves, not entries: a triangle that crosses a boundary may sit in several leaves. Inner
// nodes must have all their children set, since each is dereferenced.
int CountLeavesHolding(const TOctreeNode& ANode, Integer ATriangle)
{
  if (ANode.IsLeaf())
    return std::count(ANode.Triangles.begin(), ANode.Triangles.end(), ATriangle) > 0 ? 1 : 0;
  int N = 0;
  for (const auto& C : ANode.Children)
    N += CountLeavesHolding(*C, ATriangle);
  return N;
}

} // namespace

TEST(TOctree, DepthZeroKeepsEveryTriangleInTheRootAndDepthTwoMakesSeventyTwoNodes)
{
  TAffineVectorList T;
  AddSampleTriangles(T);
  TOctree Zero;
  Zero.Build({-10, -10, -10}, {10, 10, 10}, T, 0);
  EXPECT_TRUE(Zero.Root()->IsLeaf());
  EXPECT_EQ(Zero.Root()->Triangles.size(), 5u);
  EXPECT_EQ(Zero.NodesMade(), 0);
  EXPECT_EQ(Zero.TriangleCount(), 5);
  EXPECT_EQ(Zero.PlacedCount(), 5);

  TOctree Two;
  Two.Build({-10, -10, -10}, {10, 10, 10}, T, 2);
  // The root is not counted: 8 children and 64 grandchildren make 72.
  EXPECT_EQ(Two.NodesMade(), 72);
  EXPECT_EQ(Two.PlacedCount(), 5);
  // The small triangle crosses no face of its leaf (corner 0..5 on each axis): the vertex test places it.
  EXPECT_EQ(CountLeavesHolding(*Two.Root(), 12), 1);
  // Child 6 is the lower octant, child 1 the upper one.
  EXPECT_TRUE(Vec3Equal(Two.Root()->Children[6]->BoxMax, {0, 0, 0}));
  EXPECT_TRUE(Vec3Equal(Two.Root()->Children[1]->BoxMin, {0, 0, 0}));
  EXPECT_TRUE(Vec3Equal(Two.Root()->Children[0]->BoxMin, {-10, 0, 0}));
}

TEST(TOctree, RayCastFromInsideFindsTheNearestTriangleAhead)
{
  TAffineVectorList T;
  AddSampleTriangles(T);
  TOctree O;
  O.Build({-10, -10, -10}, {10, 10, 10}, T, 3);
  TVector4f P, N;
  TOctreeTriangleInfo Info;
  ASSERT_TRUE(O.RayCast({1, 1, 0, 1}, {0, 0, 1, 0}, &P, &N, &Info));
  EXPECT_TRUE(Vec4Equal(P, {1, 1, 5, 1}));
  // (1, 1) lies on the diagonal shared by the two triangles of the far quad, so either may be
  // reported, with index 6 or 9.
  EXPECT_GE(Info.Index, 6);
  EXPECT_LE(Info.Index, 9);
  EXPECT_EQ(Info.Vertex[0].Z, 5);
  ASSERT_TRUE(O.RayCast({3.1f, 3.1f, 0, 1}, {0, 0, 1, 0}, &P, nullptr, &Info));
  EXPECT_EQ(Info.Index, 12);   // the small triangle lies before the far quad
  EXPECT_FALSE(O.RayCast({1, 1, 0, 1}, {1, 0, 0, 0}, nullptr, nullptr, nullptr));
}

TEST(TOctree, SweptSphereTouchesTheFloorAndZeroVelocityIsNoSweep)
{
  TAffineVectorList Floor;
  Floor.AddThree({-8, -8, -5}, {8, -8, -5}, {8, 8, -5});   // normal +Z
  TOctree O;
  O.Build({-10, -10, -10}, {10, 10, 10}, Floor, 2);
  TVector4f P, N;
  EXPECT_FALSE(O.SweepSphere({0, -1, 0, 1}, {0, 0, -1, 0}, 0, 1, &P, &N));
  // The sphere's lowest point starts at -2 - 1 = -3 and may travel 3, so it reaches the floor at
  // -5. From Z = 0 with a travel of 2 it gets no lower than -3.
  ASSERT_TRUE(O.SweepSphere({2, -1, -2, 1}, {0, 0, -1, 0}, 3, 1, &P, &N));
  EXPECT_NEAR(P.Z, -5, 1e-5f);
  EXPECT_NEAR(N.Z, 1, 1e-5f);
  EXPECT_FALSE(O.SweepSphere({2, -1, 0, 1}, {0, 0, -1, 0}, 2, 1, &P, &N));   // stops short
  EXPECT_FALSE(O.SweepSphere({2, -1, -2, 1}, {0, 0, 1, 0}, 3, 1, &P, &N));   // moving away
}

TEST(OctreeGeometry, TriangleOverlapCoversCrossingCoplanarAndDisjointCases)
{
  EXPECT_TRUE(TriTriIntersect({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {1.5f, 0.5f, 0}));
  EXPECT_FALSE(TriTriIntersect({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, -1}, {5, 5, 1}, {6, 5, 0}));
  EXPECT_TRUE(TriTriIntersect({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, 0.5f, 0}, {3, 0.5f, 0}, {0.5f, 3, 0}));
  // The second triangle lies wholly inside the first in the same plane: no edges cross, so only a
  // point-in-triangle check can find the overlap.
  EXPECT_TRUE(TriTriIntersect({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0.5f, 0.5f, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}));
  EXPECT_FALSE(TriTriIntersect({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {3, 3, 0}, {4, 3, 0}, {3, 4, 0}));
  EXPECT_FALSE(TriTriIntersect({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}));
}

TEST(OctreeGeometry, RayBoxFromInsideReturnsTheOriginAndOutsideTheEntryPoint)
{
  TVector3f Hit;
  EXPECT_TRUE(RayBoxIntersect({0, 0, 0}, {1, 1, 1}, {0.5f, 0.2f, 0.3f}, {1, 0, 0}, &Hit));
  EXPECT_TRUE(Vec3Equal(Hit, {0.5f, 0.2f, 0.3f}));
  EXPECT_TRUE(RayBoxIntersect({0, 0, 0}, {1, 1, 1}, {-2, 0.5f, 0.5f}, {1, 0, 0}, &Hit));
  EXPECT_TRUE(Vec3Equal(Hit, {0, 0.5f, 0.5f}));
  EXPECT_FALSE(RayBoxIntersect({0, 0, 0}, {1, 1, 1}, {-2, 0.5f, 0.5f}, {-1, 0, 0}, &Hit));
  EXPECT_FALSE(RayBoxIntersect({0, 0, 0}, {1, 1, 1}, {-2, 3, 0.5f}, {1, 0, 0}, &Hit));
}

TEST(OctreeGeometry, PointAndSegmentHelpers)
{
  EXPECT_TRUE(PointInTriangleByAngles({0.2f, 0.2f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_FALSE(PointInTriangleByAngles({2, 2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  TVector3f Out;
  ClosestPointOnSegment({0, 0, 0}, {2, 0, 0}, {5, 1, 0}, Out);
  EXPECT_TRUE(Vec3Equal(Out, {2, 0, 0}));
  ClosestPointOnSegment({0, 0, 0}, {2, 0, 0}, {-5, 1, 0}, Out);
  EXPECT_TRUE(Vec3Equal(Out, {0, 0, 0}));
  // Start and end coincide, so the squared length that a projection divides by is 0; the answer is
  // the point itself.
  ClosestPointOnSegment({1, 1, 1}, {1, 1, 1}, {5, 1, 0}, Out);   // a zero-length segment
  EXPECT_TRUE(Vec3Equal(Out, {1, 1, 1}));
  // The output comes before the point being asked about, unlike in the calls above.
  NearestEdgePointOfTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, Out, {1, -3, 0});
  EXPECT_TRUE(Vec3Equal(Out, {1, 0, 0}));
  EXPECT_TRUE(PointInBoxInclusive({0, 0, 0}, {1, 1, 1}, {1, 0, 1}));
  // The nearest box point is (1, 1, 1). At distance 1 the sphere just touches, which counts; from
  // (2, 2, 1) it is sqrt(2) away.
  EXPECT_TRUE(SphereTouchesBox({0, 0, 0}, {1, 1, 1}, 1, {2, 1, 1}));
  EXPECT_FALSE(SphereTouchesBox({0, 0, 0}, {1, 1, 1}, 1, {2, 2, 1}));
}
