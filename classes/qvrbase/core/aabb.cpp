// aabb.cpp - axis-aligned boxes.
#include "qvrbase/core/aabb.h"

#include "qvrbase/core/geometry.h"

namespace {

// Four corner indices and the axis they share, per face of the homogeneous box.
struct TAABBFace { int Corners[4]; int Axis; };
// Builds, moves and tests axis-aligned boxes, held as a Min/Max pair or as eight homogeneous
// corners. The corner form is written face by face through this table: even faces take the upper
// value of an axis and odd ones the lower, which puts corner 0 at the maximum and corner 6 at the
// minimum. Transforms rebuild a Min/Max box by growing it over its moved corners, and the sphere
// tests reduce to box or closest-point tests.
const TAABBFace AABBFaces[6] = {
  {{0, 1, 2, 3}, 0}, {{4, 5, 6, 7}, 0}, {{0, 4, 7, 3}, 1},
  {{1, 5, 6, 2}, 1}, {{0, 1, 5, 4}, 2}, {{2, 3, 7, 6}, 2},
};

// Feeds AAABB's eight corners, Min first and Max last, through ATransform into a new box.
template <typename TTransform>
void AABBTransformCorners(TAABB& AAABB, const TTransform& ATransform)
{
  const TVector3f Mn = AAABB.Min, Mx = AAABB.Max;
  const TVector3f Corners[7] = {
    {Mn.X, Mn.Y, Mx.Z}, {Mn.X, Mx.Y, Mn.Z}, {Mn.X, Mx.Y, Mx.Z}, {Mx.X, Mn.Y, Mn.Z},
    {Mx.X, Mn.Y, Mx.Z}, {Mx.X, Mx.Y, Mn.Z}, Mx,
  };
  TVector3f P;
  ATransform(Mn, P);
  // Seeding from a real corner rather than from zero keeps the origin out: a box moved to 10..11
  // must not become 0..11.
  AAABB.Min = AAABB.Max = P;
  for (const TVector3f& C : Corners) {
    ATransform(C, P);
    AABBGrowToPoint(AAABB, P);
  }
}

} // namespace

void HmgBoxSetFace(THmgBox& ABox, Integer AFace, Single AValue)
{
  if (AFace < 0 || AFace > 5)
    return;
  const TAABBFace& F = AABBFaces[AFace];
  for (int C : F.Corners) {
    // A corner lies on three faces, so its position is complete once one face per axis has been
    // set.
    ABox[C][F.Axis] = AValue;
    ABox[C].W = 1;
  }
}

void HmgBoxFromExtents(THmgBox& ABox, const TVector3f& AHalfSize)
{
  for (int Axis = 0; Axis < 3; ++Axis) {
    HmgBoxSetFace(ABox, 2 * Axis, AHalfSize[Axis]);
    HmgBoxSetFace(ABox, 2 * Axis + 1, -AHalfSize[Axis]);
  }
}

void HmgBoxFromAABB(const TAABB& AAABB, THmgBox& ABox)
{
  const TAABB B = AAABB;
  for (int Axis = 0; Axis < 3; ++Axis) {
    HmgBoxSetFace(ABox, 2 * Axis, B.Max[Axis]);
    HmgBoxSetFace(ABox, 2 * Axis + 1, B.Min[Axis]);
  }
}

// W is ignored, not divided by, so the corners are expected to have W 1.
void AABBFromHmgBox(const THmgBox& ABox, TAABB& AOut)
{
  TAABB R;
  R.Min = R.Max = {ABox[0].X, ABox[0].Y, ABox[0].Z};
  for (int I = 1; I < 8; ++I)
    AABBGrowToPoint(R, {ABox[I].X, ABox[I].Y, ABox[I].Z});
  AOut = R;
}

void AABBFromExtents(TAABB& AOut, const TVector3f& AHalfSize)
{
  for (int I = 0; I < 3; ++I) {
    // The sign is dropped so that Min does not exceed Max: a half-size of -2 gives -2..2.
    const Single H = AHalfSize[I] < 0 ? -AHalfSize[I] : AHalfSize[I];
    AOut.Max[I] = H;
    AOut.Min[I] = -H;
  }
}

void AABBFromSphere(const TVector4f& ASphere, TAABB& AOut)
{
  const TVector4f S = ASphere;
  AOut.Min = {S.X - S.W, S.Y - S.W, S.Z - S.W};
  AOut.Max = {S.X + S.W, S.Y + S.W, S.Z + S.W};
}

void AABBCornerPoints(const TAABB& AAABB, TVector3f (&AOut)[8])
{
  const TAABB B = AAABB;
  // Index 5 is binary 101 and gives Max.X, Min.Y, Max.Z. This order differs from the corner
  // numbering of THmgBox.
  for (int I = 0; I < 8; ++I)
    AOut[I] = {(I & 4) ? B.Max.X : B.Min.X, (I & 2) ? B.Max.Y : B.Min.Y, (I & 1) ? B.Max.Z : B.Min.Z};
}

void AABBGrowToPoint(TAABB& AAABB, const TVector3f& APoint)
{
  for (int I = 0; I < 3; ++I) {
    if (APoint[I] < AAABB.Min[I])
      AAABB.Min[I] = APoint[I];
    if (APoint[I] > AAABB.Max[I])
      AAABB.Max[I] = APoint[I];
  }
}

void AABBUnion(TAABB& AAABB, const TAABB& AOther)
{
  for (int I = 0; I < 3; ++I) {
    if (AOther.Min[I] < AAABB.Min[I])
      AAABB.Min[I] = AOther.Min[I];
    if (AOther.Max[I] > AAABB.Max[I])
      AAABB.Max[I] = AOther.Max[I];
  }
}

void AABBTranslate(TAABB& AAABB, const TVector3f& AV)
{
  Vec3AddInPlace(AAABB.Min, AV);
  Vec3AddInPlace(AAABB.Max, AV);
}

void AABBScaleBy(TAABB& AAABB, const TVector3f& AV)
{
  Vec3MultiplyInPlace(AAABB.Min, AV);
  Vec3MultiplyInPlace(AAABB.Max, AV);
}

// The result encloses the turned box, so it can grow: a square of half-size 1 turned by 45 degrees
// gets half-size 1.414, and turning it back does not shrink it.
void AABBTransform(TAABB& AAABB, const TMatrix4f& AM)
{
  AABBTransformCorners(AAABB, [&AM](const TVector3f& V, TVector3f& Out) { Vec3TransformPoint(V, AM, Out); });
}

void AABBTransformNoTranslation(TAABB& AAABB, const TMatrix4f& AM)
{
  AABBTransformCorners(AAABB, [&AM](const TVector3f& V, TVector3f& Out) { Vec3TransformDirection(V, AM, Out); });
}

void AABBClosestPoint(const TVector3f& APoint, const TAABB& AAABB, TVector3f& AOut)
{
  const TVector3f P = APoint;
  for (int I = 0; I < 3; ++I)
    AOut[I] = P[I] < AAABB.Min[I] ? AAABB.Min[I] : (P[I] > AAABB.Max[I] ? AAABB.Max[I] : P[I]);
}

bool AABBOverlap(const TAABB& A, const TAABB& B)
{
  for (int I = 0; I < 3; ++I)
    if (A.Min[I] > B.Max[I] || B.Min[I] > A.Max[I])
      return false;
  return true;
}

// Not symmetric: A 0..4 with B 1..2 on the three axes gives 1, while the swapped call gives 2.
Integer AABBContainment(const TAABB& A, const TAABB& B)
{
  for (int I = 0; I < 3; ++I)
    if (A.Min[I] >= B.Max[I])
      return 0;
  for (int I = 0; I < 3; ++I)
    if (B.Min[I] >= A.Max[I])
      return 0;
  for (int I = 0; I < 3; ++I)
    if (!(A.Min[I] <= B.Min[I] && B.Max[I] <= A.Max[I]))
      return 2;
  return 1;
}

// The sphere's bounding box stands in for the sphere, so near a box corner the answer can be 2
// although the sphere itself stays clear.
Integer AABBSphereContainment(const TAABB& AAABB, const TVector4f& ASphere)
{
  TAABB S;
  AABBFromSphere(ASphere, S);
  return AABBContainment(AAABB, S);
}

Integer SphereAABBContainment(const TVector4f& ASphere, const TAABB& AAABB)
{
  const TVector3f C = {ASphere.X, ASphere.Y, ASphere.Z};
  const Single R2 = ASphere.W * ASphere.W;
  TVector3f Q;
  AABBClosestPoint(C, AAABB, Q);
  if (Vec3DistanceSquared(C, Q) >= R2)
    return 0;
  TVector3f Corners[8];
  AABBCornerPoints(AAABB, Corners);
  int Inside = 0;
  for (const TVector3f& P : Corners)
    if (Vec3DistanceSquared(C, P) < R2)
      ++Inside;
  // A sphere is convex, so eight corners inside mean the whole box is inside. No corner inside
  // still gives 2, as when a small sphere sits within a large box, because the closest point has
  // already proved contact.
  return Inside == 8 ? 1 : 2;
}

bool HmgBoxRayIntersect(const THmgBox& ABox, const TVector4f& AStart, const TVector4f& AThrough)
{
  TVector4f Dir;
  Vec4Sub(AThrough, AStart, Dir);
  Vec4NormalizeInPlace(Dir);
  TVector3f C[8];
  for (int I = 0; I < 8; ++I)
    C[I] = {ABox[I].X, ABox[I].Y, ABox[I].Z};
  const TVector3f* A = C;      // face A: corners 0..3
  const TVector3f* B = C + 4;  // face B: corners 4..7
  auto Hit = [&](const TVector3f& P1, const TVector3f& P2, const TVector3f& P3) {
    return RayTriangleIntersect(AStart, Dir, P1, P2, P3, nullptr, nullptr);
  };
  if (Hit(A[0], A[1], A[2]) || Hit(A[0], A[2], A[3]) || Hit(B[0], B[1], B[2]) || Hit(B[0], B[2], B[3]))
    return true;
  for (int I = 0; I < 4; ++I) {
    // The remainder closes the ring: side 3 joins corners 3 and 0 of both faces.
    const int N = (I + 1) % 4;
    if (Hit(A[I], A[N], B[N]) || Hit(A[I], B[N], B[I]))
      return true;
  }
  return false;
}
