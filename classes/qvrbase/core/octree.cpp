// octree.cpp - triangle octree and its geometric tests.
#include "qvrbase/core/octree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qvrbase/core/geometry.h"

namespace {

// Per child the lower and upper corner on each axis: 0 the parent's minimum, 1 the midpoint, 2 the maximum.
const Byte OctreeChildLower[8][3] = {{0, 1, 1}, {1, 1, 1}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 0}};
// Each entry is the matching OctreeChildLower entry plus 1 on every axis, so a child spans exactly
// half its parent per axis. Child 0, {0, 1, 1} to {1, 2, 2}, takes the lower half in X and the
// upper halves in Y and Z.
const Byte OctreeChildUpper[8][3] = {{1, 2, 2}, {2, 2, 2}, {1, 2, 1}, {2, 2, 1}, {1, 1, 2}, {2, 1, 2}, {1, 1, 1}, {2, 1, 1}};

// Box faces as quads of corners (0 the minimum, 2 the maximum per axis).
const Byte OctreeFaces[6][4][3] = {
  {{0, 2, 2}, {2, 2, 2}, {2, 0, 2}, {0, 0, 2}}, {{0, 2, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}},
  {{0, 2, 2}, {2, 2, 2}, {2, 2, 0}, {0, 2, 0}}, {{0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {0, 0, 0}},
  {{0, 2, 2}, {0, 0, 2}, {0, 0, 0}, {0, 2, 0}}, {{2, 0, 2}, {2, 2, 2}, {2, 2, 0}, {2, 0, 0}},
};

TVector3f OctreeXYZ(const TVector4f& AV) { return {AV.X, AV.Y, AV.Z}; }

// Depth-first walk that appends to AOut without clearing it. A rejected node drops its whole
// subtree, so ATouches must accept a parent whenever it would accept one of its descendants;
// otherwise leaves go missing.
template <class TTouches>
void OctreeCollectLeaves(TOctreeNode* ANode, const TTouches& ATouches, std::vector<TOctreeNode*>& AOut)
{
  if (!ATouches(*ANode))
    return;
  if (ANode->IsLeaf()) {
    AOut.push_back(ANode);
    return;
  }
  for (auto& C : ANode->Children)
    OctreeCollectLeaves(C.get(), ATouches, AOut);
}

// Möller's interval of one triangle on the intersection line: VV the projections, D the signed
// distances to the other plane. False when all three distances are 0 (coplanar).
bool OctreeInterval(Single VV0, Single VV1, Single VV2, Single D0, Single D1, Single D2, Single D0D1, Single D0D2,
                    Single& AIsect0, Single& AIsect1)
{
  // The first vertex passed must be the one separated from the other two; both edges leaving it
  // are cut where the distance falls to 0. With V0 = 0, V1 = 4, E0 = 1 and E1 = -3 the cut is 0 +
  // 4 * 1 / 4 = 1.
  auto Isect = [&](Single V0, Single V1, Single V2, Single E0, Single E1, Single E2) {
    AIsect0 = V0 + (V1 - V0) * E0 / (E0 - E1);
    AIsect1 = V0 + (V2 - V0) * E0 / (E0 - E2);
  };
  // Picks the separated vertex: if 0 and 1 share a side it is 2, if 0 and 2 share a side it is 1.
  // The later branches handle distances of 0 and choose a vertex with a nonzero distance, which
  // keeps both divisors in Isect away from 0. Callers have already rejected three distances of the
  // same sign.
  if (D0D1 > 0)
    Isect(VV2, VV0, VV1, D2, D0, D1);
  else if (D0D2 > 0)
    Isect(VV1, VV0, VV2, D1, D0, D2);
  else if (D1 * D2 > 0 || D0 != 0)
    Isect(VV0, VV1, VV2, D0, D1, D2);
  else if (D1 != 0)
    Isect(VV1, VV0, VV2, D1, D0, D2);
  else if (D2 != 0)
    Isect(VV2, VV0, VV1, D2, D0, D1);
  else
    return false;
  return true;
}

// Crosses the segment from V0 along (AX, AY) with U0-U1 in the plane of axes I0 and I1. D / F and
// E / F are the positions along the two segments. From (0, 0) along (2, 0) against (1, -1)-(1, 1),
// F = 4, D = 2 and E = 2, so both cross at 0.5.
bool OctreeEdgeEdge(Single AX, Single AY, const TVector3f& V0, const TVector3f& U0, const TVector3f& U1, int I0, int I1)
{
  const Single Bx = U0[I0] - U1[I0], By = U0[I1] - U1[I1];
  const Single Cx = V0[I0] - U0[I0], Cy = V0[I1] - U0[I1];
  const Single F = AY * Bx - AX * By, D = By * Cx - Bx * Cy;
  // Comparing D and E with F tests for 0..1 without dividing, which needs one case per sign of F.
  // Parallel segments give F = 0 and fall through to false, even when they overlap.
  if ((F > 0 && D >= 0 && D <= F) || (F < 0 && D <= 0 && D >= F)) {
    const Single E = AX * Cy - AY * Cx;
    if (F > 0)
      return E >= 0 && E <= F;
    return E <= 0 && E >= F;
  }
  return false;
}

bool OctreeEdgeAgainstTriangle(const TVector3f& V0, const TVector3f& V1, const TVector3f& U0, const TVector3f& U1,
                               const TVector3f& U2, int I0, int I1)
{
  const Single Ax = V1[I0] - V0[I0], Ay = V1[I1] - V0[I1];
  return OctreeEdgeEdge(Ax, Ay, V0, U0, U1, I0, I1) || OctreeEdgeEdge(Ax, Ay, V0, U1, U2, I0, I1) ||
         OctreeEdgeEdge(Ax, Ay, V0, U2, U0, I0, I1);
}

// Evaluates the line equation of each edge at V0 and asks for three results of the same sign, so
// either winding works. A point exactly on an edge line gives a 0 and counts as outside.
bool OctreePointInTriangle2D(const TVector3f& V0, const TVector3f& U0, const TVector3f& U1, const TVector3f& U2, int I0, int I1)
{
  auto Side = [&](const TVector3f& P, const TVector3f& Q) {
    const Single A = Q[I1] - P[I1], B = -(Q[I0] - P[I0]), C = -A * P[I0] - B * P[I1];
    return A * V0[I0] + B * V0[I1] + C;
  };
  const Single D0 = Side(U0, U1), D1 = Side(U1, U2), D2 = Side(U2, U0);
  return D0 * D1 > 0 && D0 * D2 > 0;
}

// Overlap test for two triangles in one plane, done in 2D. Either some pair of edges crosses, or
// one triangle lies wholly inside the other; in that case testing a single vertex each way is
// enough.
bool OctreeCoplanar(const TVector3f& N, const TVector3f& V0, const TVector3f& V1, const TVector3f& V2,
                    const TVector3f& U0, const TVector3f& U1, const TVector3f& U2)
{
  // Drops the axis where the normal is largest, so the projected triangles keep the most area and
  // do not collapse to a line. A normal of (0, 5, 0) drops Y and leaves I0 = 0, I1 = 2.
  const Single AX = std::fabs(N.X), AY = std::fabs(N.Y), AZ = std::fabs(N.Z);
  int I0, I1;
  if (AX > AY) {
    if (AX > AZ) {
      I0 = 1;
      I1 = 2;
    } else {
      I0 = 0;
      I1 = 1;
    }
  } else if (AY < AZ) {
    I0 = 0;
    I1 = 1;
  } else {
    I0 = 0;
    I1 = 2;
  }
  return OctreeEdgeAgainstTriangle(V0, V1, U0, U1, U2, I0, I1) || OctreeEdgeAgainstTriangle(V1, V2, U0, U1, U2, I0, I1) ||
         OctreeEdgeAgainstTriangle(V2, V0, U0, U1, U2, I0, I1) || OctreePointInTriangle2D(V0, U0, U1, U2, I0, I1) ||
         OctreePointInTriangle2D(U0, V0, V1, V2, I0, I1);
}

} // namespace

// ---- geometric tests

bool RayBoxIntersect(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AOrigin,
                     const TVector3f& ADirection, TVector3f* AOutHit)
{
  // Per axis, only the face on the origin's side can be the entry face. An axis on which the
  // origin already lies between the faces has no candidate and is marked Middle.
  bool Inside = true;
  bool Middle[3];
  Single Candidate[3] = {0, 0, 0}, MaxT[3];
  for (int I = 0; I < 3; ++I) {
    Middle[I] = false;
    if (AOrigin[I] < ABoxMin[I]) {
      Candidate[I] = ABoxMin[I];
      Inside = false;
    } else if (AOrigin[I] > ABoxMax[I]) {
      Candidate[I] = ABoxMax[I];
      Inside = false;
    } else
      Middle[I] = true;
  }
  // An origin inside or on the box counts as a hit at the origin itself, whatever the direction.
  if (Inside) {
    if (AOutHit)
      *AOutHit = AOrigin;
    return true;
  }
  // -1 marks an axis without a usable candidate, including a direction component of 0, and avoids
  // dividing by it.
  for (int I = 0; I < 3; ++I)
    MaxT[I] = (!Middle[I] && ADirection[I] != 0) ? (Candidate[I] - AOrigin[I]) / ADirection[I] : -1;
  // The ray is inside only after passing every candidate plane, so the largest parameter is the
  // entry. For the box 0..1, origin (-1, 0.5, 0.5) and direction (1, 0, 0), MaxT is (1, -1, -1)
  // and the hit is (0, 0.5, 0.5).
  int Plane = 0;
  for (int I = 1; I < 3; ++I)
    if (MaxT[I] > MaxT[Plane])
      Plane = I;
  // A negative maximum means the candidate planes lie behind the origin or are never reached. The
  // negated comparison also rejects a not-a-number.
  if (!(MaxT[Plane] >= 0))
    return false;
  TVector3f Hit;
  for (int I = 0; I < 3; ++I) {
    if (I == Plane) {
      // The face coordinate is copied rather than computed, so rounding cannot push the hit off
      // the face.
      Hit[I] = Candidate[I];
      continue;
    }
    Hit[I] = AOrigin[I] + MaxT[Plane] * ADirection[I];
    if (Hit[I] < ABoxMin[I] || Hit[I] > ABoxMax[I])
      return false;
  }
  if (AOutHit)
    *AOutHit = Hit;
  return true;
}

// Möller's interval test: each triangle is first checked against the plane of the other, then the
// stretches they cut from the common line of both planes are compared. Coplanar pairs go to
// OctreeCoplanar.
bool TriTriIntersect(const TVector3f& A0, const TVector3f& A1, const TVector3f& A2, const TVector3f& B0,
                     const TVector3f& B1, const TVector3f& B2)
{
  const Single Eps = 1e-6f;
  // Distances near 0 become exactly 0, so a vertex almost on the plane is treated as on it and the
  // sign tests stay stable. The normals are not normalised, so the tolerance is relative to
  // triangle size, not a fixed length.
  auto Snap = [Eps](Single D) { return std::fabs(D) < Eps ? 0.0f : D; };
  TVector3f E1, E2, N1, N2;
  Vec3Sub(A1, A0, E1);
  Vec3Sub(A2, A0, E2);
  Vec3Cross(E1, E2, N1);
  const Single D1 = -Vec3Dot(N1, A0);
  const Single Du0 = Snap(Vec3Dot(N1, B0) + D1), Du1 = Snap(Vec3Dot(N1, B1) + D1), Du2 = Snap(Vec3Dot(N1, B2) + D1);
  const Single Du0Du1 = Du0 * Du1, Du0Du2 = Du0 * Du2;
  // Both products positive means all three vertices of B lie strictly on one side of A's plane. A
  // vertex on the plane gives a 0 and keeps the test going.
  if (Du0Du1 > 0 && Du0Du2 > 0)
    return false;

  Vec3Sub(B1, B0, E1);
  Vec3Sub(B2, B0, E2);
  Vec3Cross(E1, E2, N2);
  const Single D2 = -Vec3Dot(N2, B0);
  const Single Dv0 = Snap(Vec3Dot(N2, A0) + D2), Dv1 = Snap(Vec3Dot(N2, A1) + D2), Dv2 = Snap(Vec3Dot(N2, A2) + D2);
  const Single Dv0Dv1 = Dv0 * Dv1, Dv0Dv2 = Dv0 * Dv2;
  if (Dv0Dv1 > 0 && Dv0Dv2 > 0)
    return false;

  // D runs along the common line. Only the order of points on that line matters, so the coordinate
  // with the largest component of D stands in for a full projection.
  TVector3f D;
  Vec3Cross(N1, N2, D);
  int Index = 0;
  Single Max = std::fabs(D.X);
  if (std::fabs(D.Y) > Max) {
    Max = std::fabs(D.Y);
    Index = 1;
  }
  if (std::fabs(D.Z) > Max)
    Index = 2;

  Single IsectA[2], IsectB[2];
  if (!OctreeInterval(A0[Index], A1[Index], A2[Index], Dv0, Dv1, Dv2, Dv0Dv1, Dv0Dv2, IsectA[0], IsectA[1]))
    return OctreeCoplanar(N1, A0, A1, A2, B0, B1, B2);
  if (!OctreeInterval(B0[Index], B1[Index], B2[Index], Du0, Du1, Du2, Du0Du1, Du0Du2, IsectB[0], IsectB[1]))
    return OctreeCoplanar(N1, A0, A1, A2, B0, B1, B2);
  // Isect returns its two ends in no particular order; the overlap test below needs them
  // ascending.
  if (IsectA[0] > IsectA[1])
    std::swap(IsectA[0], IsectA[1]);
  if (IsectB[0] > IsectB[1])
    std::swap(IsectB[0], IsectB[1]);
  // Intervals that merely touch count as intersecting: 1..3 and 3..5 give true.
  return !(IsectA[1] < IsectB[0] || IsectB[1] < IsectA[0]);
}

// Splits each face into the triangles 0-1-2 and 2-3-0. Only the surface is tested, so a triangle
// wholly inside the box gives false; PlaceTriangles covers that case with its vertex tests.
bool TriangleIntersectsBoxFaces(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AT0,
                                const TVector3f& AT1, const TVector3f& AT2)
{
  for (const auto& Face : OctreeFaces) {
    TVector3f C[4];
    for (int K = 0; K < 4; ++K)
      for (int Axis = 0; Axis < 3; ++Axis)
        C[K][Axis] = Face[K][Axis] == 0 ? ABoxMin[Axis] : ABoxMax[Axis];
    if (TriTriIntersect(AT0, AT1, AT2, C[0], C[1], C[2]) || TriTriIntersect(AT0, AT1, AT2, C[2], C[3], C[0]))
      return true;
  }
  return false;
}

// Seen from a point inside the triangle, the three corners span angles adding up to a full turn;
// from outside, or off the plane, the sum is smaller. Points on an edge count as inside, since
// that edge alone spans half a turn. The tolerance of 0.005 radians also accepts points slightly
// outside.
bool PointInTriangleByAngles(const TVector3f& AP, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  TVector3f VA, VB, VC;
  Vec3Sub(A, AP, VA);
  Vec3Sub(B, AP, VB);
  Vec3Sub(C, AP, VC);
  Vec3NormalizeInPlace(VA);
  Vec3NormalizeInPlace(VB);
  Vec3NormalizeInPlace(VC);
  // Rounding can take the dot product of two unit vectors just past 1, where acos would return
  // not-a-number.
  auto Angle = [](const TVector3f& U, const TVector3f& V) { return std::acos(std::clamp(Vec3Dot(U, V), -1.0f, 1.0f)); };
  const Single Sum = Angle(VA, VB) + Angle(VB, VC) + Angle(VC, VA);
  return std::fabs(Sum - c2Pi) <= 0.005f;
}

void ClosestPointOnSegment(const TVector3f& A, const TVector3f& B, const TVector3f& AP, TVector3f& AOut)
{
  TVector3f D;
  Vec3Sub(B, A, D);
  const Single Length = Vec3Length(D);
  // With coinciding ends there is no direction to normalise, so A is the answer and the division
  // by Length is avoided.
  if (!(Length > 0)) {
    AOut = A;
    return;
  }
  Vec3ScaleInPlace(D, 1 / Length);
  TVector3f W;
  Vec3Sub(AP, A, W);
  // D has unit length by now, so T is a distance from A and is compared with Length, not with 1.
  // For A = (0, 0, 0), B = (4, 0, 0) and AP = (6, 1, 0), T = 6 and the result is B.
  const Single T = Vec3Dot(W, D);
  if (T < 0)
    AOut = A;
  else if (T > Length)
    AOut = B;
  else
    Vec3AddScaled(A, D, AOut, T);
}

// Always yields a point on the outline, even when AP lies inside the triangle, so SweepSphere asks
// PointInTriangleByAngles first. On equal distances the earlier edge wins.
void NearestEdgePointOfTriangle(const TVector3f& A, const TVector3f& B, const TVector3f& C, TVector3f& AOut,
                                const TVector3f& AP)
{
  TVector3f P[3];
  ClosestPointOnSegment(A, B, AP, P[0]);
  ClosestPointOnSegment(B, C, AP, P[1]);
  ClosestPointOnSegment(C, A, AP, P[2]);
  int Best = 0;
  Single BestD = Vec3DistanceSquared(P[0], AP);
  for (int I = 1; I < 3; ++I) {
    const Single D = Vec3DistanceSquared(P[I], AP);
    if (D < BestD) {
      BestD = D;
      Best = I;
    }
  }
  AOut = P[Best];
}

// Because the bounds are included, a point on a face shared by several leaves belongs to each of
// them.
bool PointInBoxInclusive(const TVector3f& ABoxMin, const TVector3f& ABoxMax, const TVector3f& AP)
{
  return AP.X >= ABoxMin.X && AP.X <= ABoxMax.X && AP.Y >= ABoxMin.Y && AP.Y <= ABoxMax.Y && AP.Z >= ABoxMin.Z &&
         AP.Z <= ABoxMax.Z;
}

// Adds up the squared gap between centre and box per axis, 0 where the centre is within the range.
// For the box 0..1, centre (2, 2, 0.5) and radius 1.5 the sum is 1 + 1 + 0 = 2, below 2.25, so
// they touch.
bool SphereTouchesBox(const TVector3f& ABoxMin, const TVector3f& ABoxMax, Single ARadius, const TVector3f& ACentre)
{
  Single Sum = 0;
  for (int I = 0; I < 3; ++I) {
    Single D = 0;
    if (ACentre[I] < ABoxMin[I])
      D = ABoxMin[I] - ACentre[I];
    else if (ACentre[I] > ABoxMax[I])
      D = ACentre[I] - ABoxMax[I];
    Sum += D * D;
  }
  return Sum <= ARadius * ARadius;
}

// ---- TOctree

TOctree::~TOctree() { Clear(); }

// Afterwards RayCast and SweepSphere find no root and return false until the next Build.
void TOctree::Clear()
{
  FRoot.reset();
  FVertices.reset();
  FNodesMade = FTriangleCount = FPlacedCount = 0;
}

// Replaces any earlier tree. The order matters: Refine needs the clamped FMaxDepth, and
// PlaceTriangles needs both the finished leaves and the vertex list.
void TOctree::Build(const TVector3f& AWorldMin, const TVector3f& AWorldMax, const TAffineVectorList& ATriangles, Integer ADepth)
{
  FBoundsMin = AWorldMin;
  FBoundsMax = AWorldMax;
  if (!FVertices)
    FVertices = std::make_unique<TAffineVectorList>();
  FVertices->Assign(&ATriangles);
  FRoot = std::make_unique<TOctreeNode>();
  FRoot->BoxMin = AWorldMin;
  FRoot->BoxMax = AWorldMax;
  // Counts the nodes made by Refine, without the root: depth 2 gives 8 + 64 = 72.
  FNodesMade = 0;
  FPlacedCount = 0;
  FMaxDepth = std::clamp(ADepth, 0, cMaxDepth);
  Refine(*FRoot, 0);
  PlaceTriangles();
}

// Splits down to FMaxDepth regardless of where the triangles are, so each extra level multiplies
// the number of leaves by 8. A node gets either all eight children or none.
void TOctree::Refine(TOctreeNode& ANode, Integer ALevel)
{
  if (ALevel >= FMaxDepth)
    return;
  // Halving before adding keeps the midpoint from overflowing with very large bounds. Siblings
  // take their corners from the same three values, so no gap opens between them.
  const TVector3f Levels[3] = {ANode.BoxMin,
                               {ANode.BoxMin.X / 2 + ANode.BoxMax.X / 2, ANode.BoxMin.Y / 2 + ANode.BoxMax.Y / 2,
                                ANode.BoxMin.Z / 2 + ANode.BoxMax.Z / 2},
                               ANode.BoxMax};
  for (int C = 0; C < 8; ++C) {
    auto Child = std::make_unique<TOctreeNode>();
    for (int Axis = 0; Axis < 3; ++Axis) {
      Child->BoxMin[Axis] = Levels[OctreeChildLower[C][Axis]][Axis];
      Child->BoxMax[Axis] = Levels[OctreeChildUpper[C][Axis]][Axis];
    }
    ++FNodesMade;
    Refine(*Child, ALevel + 1);
    ANode.Children[C] = std::move(Child);
  }
}

void TOctree::PlaceTriangles()
{
  FTriangleCount = FVertices->Count() / 3;
  const TVector3f* V = FVertices->List();
  std::vector<TOctreeNode*> Found;
  // Three consecutive vertices form a triangle; one or two left over at the end are ignored.
  for (Integer K = 0; K + 2 < FVertices->Count(); K += 3) {
    Found.clear();
    const TVector3f &T0 = V[K], &T1 = V[K + 1], &T2 = V[K + 2];
    OctreeCollectLeaves(FRoot.get(), [&](const TOctreeNode& N) {
      return PointInBoxInclusive(N.BoxMin, N.BoxMax, T0) || PointInBoxInclusive(N.BoxMin, N.BoxMax, T1) ||
             PointInBoxInclusive(N.BoxMin, N.BoxMax, T2) || TriangleIntersectsBoxFaces(N.BoxMin, N.BoxMax, T0, T1, T2);
    }, Found);
    // A triangle that touches no leaf lies outside the world box and is left out, so FPlacedCount
    // can be lower than FTriangleCount and no query will find it.
    if (Found.empty())
      continue;
    // Leaves store the index of the triangle's first vertex, not a triangle number. A triangle
    // spanning several leaves is listed in each.
    for (TOctreeNode* Leaf : Found)
      Leaf->Triangles.push_back(K);
    ++FPlacedCount;
  }
}

// Returns the hit nearest to the ray's start. The outputs are written only on success, and each
// may be nullptr.
bool TOctree::RayCast(const TVector4f& ARayStart, const TVector4f& ARayVector, TVector4f* AOutPoint,
                      TVector4f* AOutNormal, TOctreeTriangleInfo* AOutTriangle) const
{
  if (!FRoot)
    return false;
  const TVector3f Origin = OctreeXYZ(ARayStart), Direction = OctreeXYZ(ARayVector);
  std::vector<TOctreeNode*> Leaves;
  OctreeCollectLeaves(FRoot.get(), [&](const TOctreeNode& N) {
    return RayBoxIntersect(N.BoxMin, N.BoxMax, Origin, Direction, nullptr);
  }, Leaves);
  const TVector3f* V = FVertices->List();
  Single Best = std::numeric_limits<Single>::infinity();
  Integer BestIndex = -1;
  TVector4f BestPoint, BestNormal;
  // The leaves come in tree order, not by distance, so all of them are searched. A triangle met
  // again in another leaf does no harm, as it is not strictly nearer than itself.
  for (const TOctreeNode* Leaf : Leaves)
    for (Integer K : Leaf->Triangles) {
      TVector4f P, N;
      if (!RayTriangleIntersect(ARayStart, ARayVector, V[K], V[K + 1], V[K + 2], &P, &N))
        continue;
      const Single D = Vec3DistanceSquared(OctreeXYZ(P), Origin);
      if (D < Best) {
        Best = D;
        BestIndex = K;
        BestPoint = P;
        BestNormal = N;
      }
    }
  if (BestIndex < 0)
    return false;
  if (AOutPoint)
    *AOutPoint = BestPoint;
  if (AOutNormal)
    *AOutNormal = BestNormal;
  if (AOutTriangle) {
    AOutTriangle->Index = BestIndex;
    for (int I = 0; I < 3; ++I)
      AOutTriangle->Vertex[I] = V[BestIndex + I];
  }
  return true;
}

// Moves a sphere from AStart along ADirection by the distance AVelocity and reports the earliest
// contact. A velocity or direction of 0 gives false even if the sphere already overlaps a
// triangle.
bool TOctree::SweepSphere(const TVector4f& AStart, const TVector4f& ADirection, Single AVelocity, Single ARadius,
                          TVector4f* AOutPoint, TVector4f* AOutNormal) const
{
  const TVector3f Dir3 = OctreeXYZ(ADirection);
  if (AVelocity == 0 || Vec3Length(Dir3) == 0 || !FRoot)
    return false;
  const Single E = 0.05f;
  const TVector3f Start3 = OctreeXYZ(AStart);
  // Reach bounds everything the moving sphere can touch, with E as margin. Limit is squared
  // because D is a squared distance: velocity 2 and radius 1 give Reach 3.05 and Limit 2.05 * 2.05
  // = 4.2025.
  const Single Reach = AVelocity + ARadius + E, R2 = ARadius * ARadius, Limit = (AVelocity + E) * (AVelocity + E);
  std::vector<TOctreeNode*> Leaves;
  OctreeCollectLeaves(FRoot.get(), [&](const TOctreeNode& N) {
    return SphereTouchesBox(N.BoxMin, N.BoxMax, Reach, Start3);
  }, Leaves);
  // RaySphereIntersect requires a unit vector, and ADirection may have any length.
  TVector4f Back;
  Vec4Negate(ADirection, Back);
  Vec4NormalizeInPlace(Back);
  const TVector3f* V = FVertices->List();
  bool Contact = false;
  Single Best = std::numeric_limits<Single>::infinity();
  for (const TOctreeNode* Leaf : Leaves)
    for (Integer K : Leaf->Triangles) {
      const TVector3f &A = V[K], &B = V[K + 1], &C = V[K + 2];
      TVector3f Normal;
      PlaneNormalFromPoints(A, B, C, Normal);
      // Skips triangles whose normal points along the motion; those parallel to it stay in.
      if (Vec3Dot(Normal, Dir3) > 0)
        continue;
      const TVector4f N = {Normal.X * ARadius, Normal.Y * ARadius, Normal.Z * ARadius, 0};
      TVector4f MinusN, OnPlane;
      Vec4Negate(N, MinusN);
      if (!RayPlaneIntersect(AStart, MinusN, {A.X, A.Y, A.Z, 1}, {Normal.X, Normal.Y, Normal.Z, 0}, &OnPlane))
        continue;
      const TVector3f C3 = OctreeXYZ(OnPlane);
      TVector4f G;
      Single D = 0;
      bool Found = false;
      // With the plane further away than the radius, H is the point of the sphere that faces the
      // plane. If its path hits the triangle, the distance from H to that hit is the travel.
      if (Vec3DistanceSquared(Start3, C3) > R2) {
        TVector4f H;
        Vec4Sub(AStart, N, H);
        if (RayTriangleIntersect(H, ADirection, A, B, C, &G, nullptr)) {
          D = Vec3DistanceSquared(OctreeXYZ(H), OctreeXYZ(G));
          Found = true;
        }
      }
      if (!Found) {
        TVector3f G3 = C3;
        if (!PointInTriangleByAngles(C3, A, B, C))
          NearestEdgePointOfTriangle(A, B, C, G3, C3);
        G = {G3.X, G3.Y, G3.Z, 1};
        if (Vec3DistanceSquared(G3, Start3) > R2) {
          // Traces from G against the motion to the sphere's surface: the point found there is the
          // one that would arrive at G, so its distance is the travel. No crossing means the
          // sphere passes G by.
          TVector4f I1, I2;
          if (RaySphereIntersect(G, Back, AStart, ARadius, I1, I2) == 0)
            continue;
          D = Vec3DistanceSquared(G3, OctreeXYZ(I1));
        } else
          D = 0;
      }
      if (D > Limit)
        continue;
      Contact = true;
      if (D < Best) {
        Best = D;
        if (AOutPoint)
          *AOutPoint = G;
        if (AOutNormal)
          *AOutNormal = N;
      }
      // No contact can come earlier than one at the start, and the outputs are already set, so the
      // search ends here.
      if (D == 0)
        return true;
    }
  return Contact;
}
