// geometry.cpp - planes, rays, intersections, view volumes, angle and scalar helpers.
#include "qvrbase/core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Computes distances, projections, intersections, view volume tests, angles and scalar values in
// functions that keep no state between calls. A plane is a normal in X, Y, Z with an offset in W,
// and its value is positive on the side the normal points to. Larger tests build on smaller ones:
// a segment is tested as a sphere, the sphere test finds the corners of the volume by intersecting
// three planes, and the distance to its edges comes from the point-to-segment projection. Many
// four-component variants drop W through the helper here and call the three-component form.
TVector3f GeometryXYZ(const TVector4f& AV) { return {AV.X, AV.Y, AV.Z}; }

} // namespace

// ---- planes, lines and segments

void PlaneNormalFromPoints(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, TVector3f& AOut)
{
  // The order of the points sets the direction: (0,0,0), (1,0,0), (0,1,0) give +Z, and swapping
  // the last two flips it. Points on one line give a zero cross product, which has no direction.
  TVector3f A, B;
  Vec3Sub(AP2, AP1, A);
  Vec3Sub(AP3, AP1, B);
  Vec3Cross(A, B, AOut);
  Vec3NormalizeInPlace(AOut);
}

void PlaneNormalFromPoints4(const TVector4f& AP1, const TVector4f& AP2, const TVector4f& AP3, TVector3f& AOut)
{
  TVector4f A, B;
  Vec4Sub(AP2, AP1, A);
  Vec4Sub(AP3, AP1, B);
  Vec3Cross(GeometryXYZ(A), GeometryXYZ(B), AOut);
  Vec3NormalizeInPlace(AOut);
}

void PlaneFromPointNormal(const TVector3f& APoint, const TVector3f& ANormal, TVector4f& AOut)
{
  // The offset makes the plane's value 0 at APoint. A normal that is not of unit length is kept as
  // it is and scales the values.
  AOut = {ANormal.X, ANormal.Y, ANormal.Z, -Vec3Dot(APoint, ANormal)};
}

void PlaneFromPoints(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, TVector4f& AOut)
{
  TVector3f N;
  PlaneNormalFromPointsAlt(AP1, AP2, AP3, N);
  PlaneFromPointNormal(AP1, N, AOut);
}

Single PlaneEvaluate(const TVector4f& APlane, const TVector3f& AP)
{
  // This is a distance only when the normal has unit length; the sign holds for any length.
  return APlane.X * AP.X + APlane.Y * AP.Y + APlane.Z * AP.Z + APlane.W;
}

Single PlaneEvaluateVec4(const TVector4f& APlane, const TVector4f& AP) { return PlaneEvaluate(APlane, GeometryXYZ(AP)); }

Single PointPlaneDistance(const TVector4f& APlane, const TVector3f& AP)
{
  // Dividing by the length of the normal lets the plane come unnormalized: plane (0,0,2,-4) and
  // point (0,0,5) give 6 / 2 = 3.
  return PlaneEvaluate(APlane, AP) / Vec3Length(APlane);
}

Single PointPlaneDistanceAlt(const TVector4f& APlane, const TVector4f& AP) { return PointPlaneDistance(APlane, GeometryXYZ(AP)); }

bool PointInHalfSpace(const TVector3f& AP, const TVector3f& APlanePoint, const TVector3f& ANormal)
{
  // A point exactly on the plane is not inside.
  return Vec3DotDifference(AP, APlanePoint, ANormal) > 0;
}

Single PointHalfSpaceDistance(const TVector3f& AP, const TVector3f& APlanePoint, const TVector3f& ANormal)
{
  // Nothing is divided here, so ANormal must have unit length for a true distance.
  return Vec3DotDifference(AP, APlanePoint, ANormal);
}

void PointProjectOnLine(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection, TVector3f& AOut)
{
  TVector3f W;
  Vec3Sub(APoint, AOrigin, W);
  // T counts in lengths of ADirection, so the direction need not be a unit vector, but a zero one
  // divides 0 by 0.
  const double T = double(Vec3Dot(W, ADirection)) / double(Vec3Dot(ADirection, ADirection));
  Vec3AddScaled(AOrigin, ADirection, AOut, Single(T));
}

Single PointLineDistance(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection)
{
  TVector3f P;
  PointProjectOnLine(APoint, AOrigin, ADirection, P);
  return Vec3Distance(APoint, P);
}

void PointProjectOnSegment(const TVector3f& APoint, const TVector3f& A, const TVector3f& B, TVector3f& AOut)
{
  TVector3f D, W;
  Vec3Sub(B, A, D);
  Vec3Sub(APoint, A, W);
  // For A (0,0,0), B (10,0,0) and the point (15,3,0), T is 1.5 and is cut to 1, which gives B. The
  // negated test below also turns the NaN of a segment of zero length into 0, which gives A.
  double T = double(Vec3Dot(W, D)) / double(Vec3Dot(D, D));
  if (T > 1)
    T = 1;
  else if (!(T >= 0))
    T = 0;
  Vec3AddScaled(A, D, AOut, Single(T));
}

Single PointSegmentDistance(const TVector3f& APoint, const TVector3f& A, const TVector3f& B)
{
  TVector3f P;
  PointProjectOnSegment(APoint, A, B, P);
  return Vec3Distance(APoint, P);
}

void SegmentSegmentClosestPoints(const TVector3f& AS0Start, const TVector3f& AS0End, const TVector3f& AS1Start,
                                 const TVector3f& AS1End, TVector3f& AOut0, TVector3f& AOut1)
{
  const Single Small = 1e-9f;
  TVector3f U, V, W;
  Vec3Sub(AS0End, AS0Start, U);
  Vec3Sub(AS1End, AS1Start, V);
  Vec3Sub(AS0Start, AS1Start, W);
  // The routine minimizes the length of W + s U - t V with s and t both from 0 to 1. They are kept
  // as SN / SD and TN / TD, so that clamping needs no division.
  const Single A = Vec3Dot(U, U), B = Vec3Dot(U, V), C = Vec3Dot(V, V), D = Vec3Dot(U, W), E = Vec3Dot(V, W);
  const Single Den = A * C - B * B;
  Single SN, SD, TN, TD;
  // Den is near 0 when the segments are parallel or one has no length. The start of the first
  // segment is then taken and t follows as E / C.
  if (Den < Small) {
    SN = 0;
    SD = 1;
    TN = E;
    TD = C;
  } else {
    SD = Den;
    TD = Den;
    SN = B * E - C * D;
    TN = A * E - B * D;
    // When s leaves its range it is fixed at that end and t is solved again for it: E / C at s =
    // 0, (E + B) / C at s = 1.
    if (SN < 0) {
      SN = 0;
      TN = E;
      TD = C;
    } else if (SN > SD) {
      SN = SD;
      TN = E + B;
      TD = C;
    }
  }
  // When t leaves its range, s is solved again and clamped in turn. Segments (0,0,0)-(10,0,0) and
  // (5,5,0)-(5,1,0) first give t = 2000 / 1600; t becomes 1, s is 50 / 100, and the closest points
  // are (5,0,0) and (5,1,0).
  if (TN < 0) {
    TN = 0;
    if (-D < 0)
      SN = 0;
    else if (-D > A)
      SN = SD;
    else {
      SN = -D;
      SD = A;
    }
  } else if (TN > TD) {
    TN = TD;
    if (-D + B < 0)
      SN = 0;
    else if (-D + B > A)
      SN = SD;
    else {
      SN = -D + B;
      SD = A;
    }
  }
  // A numerator near 0 gives 0 without dividing, which also covers the 0 / 0 of a segment of zero
  // length.
  const Single SC = std::fabs(SN) < Small ? 0 : SN / SD;
  const Single TC = std::fabs(TN) < Small ? 0 : TN / TD;
  // The starts are copied because an output may be the same variable as an input; writing AOut0
  // could otherwise change the start of the second segment.
  const TVector3f S0 = AS0Start, S1 = AS1Start;
  Vec3AddScaled(S0, U, AOut0, SC);
  Vec3AddScaled(S1, V, AOut1, TC);
}

Single SegmentSegmentDistance(const TVector3f& AS0Start, const TVector3f& AS0End, const TVector3f& AS1Start,
                              const TVector3f& AS1End)
{
  TVector3f P0, P1;
  SegmentSegmentClosestPoints(AS0Start, AS0End, AS1Start, AS1End, P0, P1);
  return Vec3Distance(P0, P1);
}

Single TriangleArea(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3)
{
  TVector3f A, B, C;
  Vec3Sub(AP2, AP1, A);
  Vec3Sub(AP3, AP1, B);
  Vec3Cross(A, B, C);
  return Vec3Length(C) * 0.5f;
}

bool PolygonContainsPoint(std::span<const Single> AXs, std::span<const Single> AYs, Single AX, Single AY)
{
  // Lists of different length or without points count as containing nothing, and the size must not
  // be 0 for J below.
  if (AXs.size() != AYs.size() || AXs.empty())
    return false;
  bool Inside = false;
  std::size_t J = AXs.size() - 1;
  for (std::size_t I = 0; I < AXs.size(); J = I++) {
    // Counts the edges crossed to the right of the point; an odd number means inside. The
    // half-open Y range counts a vertex shared by two edges once and skips horizontal edges, so
    // the divisor is never 0. In the square from 0 to 4, the point (1, 1) crosses only the edge at
    // X = 4.
    if (((AYs[I] <= AY && AY < AYs[J]) || (AYs[J] <= AY && AY < AYs[I])) &&
        AX < AXs[I] + (AXs[J] - AXs[I]) * (AY - AYs[I]) / (AYs[J] - AYs[I]))
      Inside = !Inside;
  }
  return Inside;
}

void Mat4ReflectionFromPlane(const TVector3f& APoint, const TVector3f& ANormal, TMatrix4f& AOut)
{
  const TVector3f N = ANormal;
  // ANormal must have unit length. The matrix is laid out for row vectors, with the shift in the
  // last row. For the plane Z = 1 with normal +Z, A is 1 and a point at Z = 3 goes to 3 - 6 + 2 =
  // -1.
  const Single A = Vec3Dot(APoint, N);
  for (int I = 0; I < 3; ++I) {
    for (int J = 0; J < 3; ++J)
      AOut[I][J] = (I == J ? 1.0f : 0.0f) - 2 * N[I] * N[J];
    AOut[I].W = 0;
  }
  AOut[3] = {2 * A * N.X, 2 * A * N.Y, 2 * A * N.Z, 1};
}

Single SphereApparentRadius(Single ADistance, Single ARadius)
{
  const Single D2 = ADistance * ADistance, R2 = ARadius * ARadius;
  // IR is the length of the tangent from the eye to the sphere, so ADistance must be greater than
  // ARadius: equal values divide by 0 and a smaller distance gives NaN. Distance 5 and radius 3
  // give IR 4, TR 2.25 and the result 3.75, the radius of the tangent cone at the centre of the
  // sphere.
  const Single IR = std::sqrt(D2 - R2);
  const Single TR = (D2 + R2 - IR * IR) / (2 * IR);
  return std::sqrt(R2 + TR * TR);
}

// ---- intersections

Integer LinePlaneIntersect4(const TVector4f& AStart, const TVector4f& ADirection, const TVector4f& APlane, TVector4f* AOut)
{
  // The W of ADirection takes part in this product, so it should be 0 for a direction.
  const Single D = Vec4Dot(APlane, ADirection);
  const Single A = PlaneEvaluateVec4(APlane, AStart);
  // Tells a line lying in the plane (-1) from one beside it (0). AOut is left unwritten in both
  // cases.
  if (D == 0)
    return A == 0 ? -1 : 0;
  // The parameter may be negative, since this is a line and not a ray. A start at height 5 going
  // down at 1 towards the plane Z = 0 gives A 5, D -1 and the parameter 5.
  if (AOut)
    Vec4AddScaled(AStart, ADirection, *AOut, -A / D);
  return 1;
}

Integer LinePlaneIntersect3(const TVector3f& AStart, const TVector3f& ADirection, const TVector4f& APlane, TVector3f* AOut)
{
  // Unlike the four-component form, this leaves the plane's W out of the product with the
  // direction.
  const Single D = Vec3Dot(GeometryXYZ(APlane), ADirection);
  const Single A = PlaneEvaluate(APlane, AStart);
  if (D == 0)
    return A == 0 ? -1 : 0;
  if (AOut)
    Vec3AddScaled(AStart, ADirection, *AOut, -A / D);
  return 1;
}

bool RayPlaneIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& APlanePoint,
                       const TVector4f& APlaneNormal, TVector4f* AOut)
{
  const Single D = Vec4Dot(ARayVector, APlaneNormal);
  const bool NotParallel = D > EpsilonFine || D < -EpsilonFine;
  // Without AOut the answer says only that the ray is not parallel to the plane, even for a plane
  // behind the start; with AOut the hit must also lie ahead.
  if (!NotParallel || !AOut)
    return NotParallel;
  TVector4f W;
  Vec4Sub(APlanePoint, ARayStart, W);
  const Single T = Vec4Dot(W, APlaneNormal) / D;
  if (T > 0) {
    Vec4AddScaled(ARayStart, ARayVector, *AOut, T);
    return true;
  }
  return false;
}

bool RayTriangleIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector3f& AP1,
                          const TVector3f& AP2, const TVector3f& AP3, TVector4f* AOutPoint, TVector4f* AOutNormal)
{
  TVector3f E1, E2, PVec, QVec, TVec;
  const TVector3f Dir = GeometryXYZ(ARayVector);
  Vec3Sub(AP2, AP1, E1);
  Vec3Sub(AP3, AP1, E2);
  // The hit is solved in terms of the two edges from AP1: U and V are its shares along E1 and E2,
  // T its position along the ray.
  Vec3Cross(Dir, E2, PVec);
  const Single Det = Vec3Dot(E1, PVec);
  // A determinant near 0 means the ray runs along the triangle's plane or the triangle has no
  // area. Both signs pass, so front and back faces are hit alike.
  if (Det > -EpsilonFine && Det < EpsilonFine)
    return false;
  const Single Inv = 1 / Det;
  Vec3Sub(GeometryXYZ(ARayStart), AP1, TVec);
  const Single U = Vec3Dot(TVec, PVec) * Inv;
  // The range tests are written as negations so that a NaN is rejected too.
  if (!(U >= 0 && U <= 1))
    return false;
  Vec3Cross(TVec, E1, QVec);
  const Single V = Vec3Dot(Dir, QVec) * Inv;
  if (!(V >= 0 && U + V <= 1))
    return false;
  const Single T = Vec3Dot(E2, QVec) * Inv;
  if (!(T > 0))
    return false;
  if (AOutPoint)
    Vec4AddScaled(ARayStart, ARayVector, *AOutPoint, T);
  if (AOutNormal) {
    TVector3f N;
    // The normal is not normalized: its length is twice the area of the triangle, and its
    // direction follows the order of the points.
    Vec3Cross(E1, E2, N);
    Vec4FromVec3(N, *AOutNormal, 0);
  }
  return true;
}

namespace {

// proj and h of the ray-sphere test: the ray parameter nearest the centre and radius^2 - distance^2 there.
void GeometryRaySphere(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& ACentre,
                       Single ARadius, Single& AProj, Single& AH, TVector4f& AQ)
{
  TVector3f W;
  Vec3Sub(GeometryXYZ(ACentre), GeometryXYZ(ARayStart), W);
  // The product is used as a ray parameter without division, so ARayVector must have unit length.
  AProj = Vec3Dot(W, GeometryXYZ(ARayVector));
  Vec4AddScaled(ARayStart, ARayVector, AQ, AProj);
  AH = ARadius * ARadius - Vec3DistanceSquared(GeometryXYZ(ACentre), GeometryXYZ(AQ));
}

} // namespace

Integer RaySphereIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& ACentre,
                           Single ARadius, TVector4f& AOut1, TVector4f& AOut2)
{
  Single Proj, H;
  TVector4f Q;
  GeometryRaySphere(ARayStart, ARayVector, ACentre, ARadius, Proj, H, Q);
  // A negative H means that the line passes outside the sphere.
  if (std::signbit(H))
    return 0;
  // The line just touches the sphere: one point, counted only when it lies ahead of the start.
  if (H == 0) {
    if (Proj > 0) {
      AOut1 = Q;
      return 1;
    }
    return 0;
  }
  const Single S = std::sqrt(H);
  // Both points lie at or ahead of the start, the nearer one first: centre 10 ahead with radius 3
  // gives 7 and 13.
  if (Proj >= S) {
    // Copies keep the second point right when AOut1 is the same variable as ARayStart or
    // ARayVector.
    const TVector4f Start = ARayStart, Dir = ARayVector;
    Vec4AddScaled(Start, Dir, AOut1, Proj - S);
    Vec4AddScaled(Start, Dir, AOut2, Proj + S);
    return 2;
  }
  // The start is inside the sphere, so only the exit counts: centre 1 ahead with radius 3 gives
  // the point at 4. AOut2 is not written.
  if (Proj + S >= 0) {
    Vec4AddScaled(ARayStart, ARayVector, AOut1, Proj + S);
    return 1;
  }
  return 0;
}

bool RaySphereIntersectBoth(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& ACentre,
                            Single ARadius, TVector4f& AOut1, TVector4f& AOut2)
{
  Single Proj, H;
  TVector4f Q;
  GeometryRaySphere(ARayStart, ARayVector, ACentre, ARadius, Proj, H, Q);
  if (std::signbit(H))
    return false;
  // The ray is treated as a whole line here, so either point may lie behind the start.
  const Single S = std::sqrt(H);
  const TVector4f Start = ARayStart, Dir = ARayVector;
  Vec4AddScaled(Start, Dir, AOut1, Proj - S);
  Vec4AddScaled(Start, Dir, AOut2, Proj + S);
  return true;
}

Integer IntersectThreePlanes(const TVector4f& APlaneA, const TVector4f& APlaneB, const TVector4f& APlaneC, TVector3f& AOut)
{
  // The zero point is what a caller gets when the planes have no single common point.
  AOut = {0, 0, 0};
  const TMatrix3f M = {{GeometryXYZ(APlaneA), GeometryXYZ(APlaneB), GeometryXYZ(APlaneC)}};
  const Single Det = Mat3Determinant(M);
  if (Det == 0)
    return 0;
  // Each plane asks that normal · p = -W. Cramer's rule solves the three equations: a column of
  // the normals is replaced by these right sides, and the two determinants are divided.
  const TVector3f R = {-APlaneA.W, -APlaneB.W, -APlaneC.W};
  for (int Col = 0; Col < 3; ++Col) {
    TMatrix3f K = M;
    for (int Row = 0; Row < 3; ++Row)
      K[Row][Col] = R[Row];
    AOut[Col] = Mat3Determinant(K) / Det;
  }
  return 1;
}

Integer IntersectThreePlanes4(const TVector4f& APlaneA, const TVector4f& APlaneB, const TVector4f& APlaneC, TVector4f& AOut)
{
  TVector3f P;
  const Integer R = IntersectThreePlanes(APlaneA, APlaneB, APlaneC, P);
  // W is 0 although the result is a point; a caller that needs a homogeneous point has to set it
  // to 1.
  AOut = {P.X, P.Y, P.Z, 0};
  return R;
}

// ---- view volume

void FrustumFromMatrix(const TMatrix4f& AM, TFrustum& AOut)
{
  // With row vectors, the clip coordinates are products with the columns of AM. Inside means -w <
  // x, y, z < w, so each plane is the w column plus or minus another and its normal points inward.
  for (int I = 0; I < 4; ++I) {
    AOut.Left[I] = AM[I][3] + AM[I][0];
    AOut.Top[I] = AM[I][3] - AM[I][1];
    AOut.Right[I] = AM[I][3] - AM[I][0];
    AOut.Bottom[I] = AM[I][3] + AM[I][1];
    AOut.Near[I] = AM[I][3] + AM[I][2];
    AOut.Far[I] = AM[I][3] - AM[I][2];
  }
  // Scaling does not move a plane, and the tests below divide by the length of the normal again,
  // so they hold for a frustum at any scale.
  for (int P = 0; P < 6; ++P)
    Vec4NormalizeFullInPlace(AOut[P]);
}

bool FrustumContainsPoint(const TVector3f& AP, const TFrustum& APlanes)
{
  for (int P = 0; P < 6; ++P)
    if (!(PointPlaneDistance(APlanes[P], AP) > 0))
      return false;
  return true;
}

bool FrustumContainsPoint4(const TVector4f& AP, const TFrustum& APlanes) { return FrustumContainsPoint(GeometryXYZ(AP), APlanes); }

bool FrustumTouchesSphere(const TVector3f& ACentre, const TFrustum& APlanes, Single ARadius)
{
  for (int P = 0; P < 6; ++P)
    if (!(PointPlaneDistance(APlanes[P], ACentre) + ARadius > 0))
      return false;
  return true;
}

bool SphereInClippingVolume(const TVector3f& ACentre, const TFrustum& APlanes, Single ARadius)
{
  // Counts the planes that have the centre behind them.
  int Negative = 0;
  for (int P = 0; P < 6; ++P) {
    const Single D = PointPlaneDistance(APlanes[P], ACentre);
    if (!(D > -ARadius))
      return false;
    if (D < 0)
      ++Negative;
  }
  // Behind two or more planes the centre lies off an edge or corner, where the distances to planes
  // no longer decide; the nearest edge of the volume does.
  if (Negative <= 1)
    return true;
  TVector3f Near[4], Far[4];
  const TVector4f* Sides[4][2] = {{&APlanes.Bottom, &APlanes.Left}, {&APlanes.Top, &APlanes.Left},
                                  {&APlanes.Top, &APlanes.Right}, {&APlanes.Bottom, &APlanes.Right}};
  for (int I = 0; I < 4; ++I) {
    IntersectThreePlanes(APlanes.Near, *Sides[I][0], *Sides[I][1], Near[I]);
    IntersectThreePlanes(APlanes.Far, *Sides[I][0], *Sides[I][1], Far[I]);
  }
  return ARadius >= ClippingVolumeEdgeDistance(ACentre, Near, Far);
}

bool SegmentInClippingVolume(const TVector3f& A, const TVector3f& B, const TFrustum& APlanes)
{
  TVector3f C;
  // The segment is replaced by the sphere around it: (0,0,0)-(10,0,0) becomes centre (5,0,0) with
  // radius 5. The answer can therefore be true for a segment that itself passes beside the volume.
  Vec3Lerp(A, B, C, 0.5f);
  return SphereInClippingVolume(C, APlanes, Vec3Distance(A, B) * 0.5f);
}

Single ClippingVolumeEdgeDistance(const TVector3f& APoint, const TVector3f (&ANear)[4], const TVector3f (&AFar)[4])
{
  // Starts near the largest Single so that a real distance replaces it.
  Single Best = 3.4e38f;
  for (int I = 0; I < 4; ++I) {
    // Each round takes one near edge, one far edge and the edge joining them, twelve in the end;
    // the modulo closes both rings.
    const int N = (I + 1) % 4;
    Best = FloatMin(Best, PointSegmentDistance(APoint, ANear[I], ANear[N]));
    Best = FloatMin(Best, PointSegmentDistance(APoint, AFar[I], AFar[N]));
    Best = FloatMin(Best, PointSegmentDistance(APoint, ANear[I], AFar[I]));
  }
  return Best;
}

// ---- angles and trigonometry

Extended DegreesToRadiansExt(Extended ADegrees) { return ADegrees * (3.14159265358979323846264338327950288L / 180); }
Single DegreesToRadians(Single ADegrees) { return Single(DegreesToRadiansExt(ADegrees)); }
Extended RadiansToDegreesExt(Extended ARadians) { return ARadians * (180 / 3.14159265358979323846264338327950288L); }
Single RadiansToDegrees(Single ARadians) { return Single(RadiansToDegreesExt(ARadians)); }

Single AngleNormalizeRad(Single AAngle)
{
  const Extended TwoPi = 2 * 3.14159265358979323846264338327950288L;
  // Truncation drops whole turns and keeps the sign, leaving less than one turn either way; one
  // more turn added or taken then brings the angle within half a turn.
  Extended R = AAngle - FloatIntPart(AAngle / TwoPi) * TwoPi;
  if (R > TwoPi / 2)
    R -= TwoPi;
  else if (R < -TwoPi / 2)
    R += TwoPi;
  return Single(R);
}

Single AngleNormalizeDeg(Single AAngle)
{
  // 270 becomes -90, and 540 becomes 180. Both 180 and -180 stay as they are.
  Extended R = AAngle - FloatIntPart(AAngle / 360.0L) * 360;
  if (R > 180)
    R -= 360;
  else if (R < -180)
    R += 360;
  return Single(R);
}

void FloatSinCosExt(Extended AAngle, Extended& ASine, Extended& ACosine)
{
  ASine = std::sin(AAngle);
  ACosine = std::cos(AAngle);
}

void FloatSinCos(Single AAngle, Single& ASine, Single& ACosine)
{
  const double A = AAngle;
  ASine = Single(std::sin(A));
  ACosine = Single(std::cos(A));
}

void FloatSinCosScaled(Single AAngle, Single ARadius, Single& ASine, Single& ACosine)
{
  const double A = AAngle;
  // The radius is applied in double, so the result is rounded to Single once.
  ASine = Single(std::sin(A) * ARadius);
  ACosine = Single(std::cos(A) * ARadius);
}

void SinCosTable(std::span<Single> ASines, std::span<Single> ACosines, Single AStart, Single AStop)
{
  // The shorter span sets the number of entries; the rest of the longer one is left unwritten.
  const std::size_t N = std::min(ASines.size(), ACosines.size());
  if (N == 0)
    return;
  const Extended Start = DegreesToRadiansExt(AStart);
  // Both ends are part of the table, so N entries make N - 1 steps: 5 entries from 0 to 360 are
  // about 90 degrees apart. A single entry has no step and avoids the division by 0.
  const Extended D = N <= 1 ? 0 : DegreesToRadiansExt(Extended(AStop) + 1e-5L - AStart) / Extended(N - 1);
  ASines[0] = Single(std::sin(Start));
  ACosines[0] = Single(std::cos(Start));
  // Short tables turn the previous pair by D with the angle sum formulas, needing no further sine
  // or cosine calls. Rounding errors add up along the way, so from 1000 steps on each angle is
  // computed on its own.
  if (N - 1 < 1000) {
    const Extended HalfSin = std::sin(D / 2);
    const Extended Alpha = 2 * HalfSin * HalfSin, Beta = std::sin(D);
    Extended S = ASines[0], C = ACosines[0];
    for (std::size_t I = 1; I < N; ++I) {
      // Both new values need the old sine and cosine, so neither may be stored before the other is
      // computed.
      const Extended NC = C - Alpha * C - Beta * S;
      const Extended NS = S - Alpha * S + Beta * C;
      C = NC;
      S = NS;
      ASines[I] = Single(S);
      ACosines[I] = Single(C);
    }
  } else
    for (std::size_t I = 1; I < N; ++I) {
      const Extended A = Start + Extended(I) * D;
      ASines[I] = Single(std::sin(A));
      ACosines[I] = Single(std::cos(A));
    }
}

// Gives 0 to pi; an argument beyond -1 to 1 puts a negative number under the root and gives NaN.
Extended ArcCosExt(Extended AX) { return std::atan2(std::sqrt(1 - AX * AX), AX); }
Single FloatArcCos(Single AX) { return Single(ArcCosExt(AX)); }
// Gives -pi/2 to pi/2, and NaN for an argument beyond -1 to 1.
Extended ArcSinExt(Extended AX) { return std::atan2(AX, std::sqrt(1 - AX * AX)); }
Single FloatArcSin(Single AX) { return Single(ArcSinExt(AX)); }
Extended ArcTan2Ext(Extended AY, Extended AX) { return std::atan2(AY, AX); }
Single FloatArcTan2(Single AY, Single AX) { return Single(std::atan2(double(AY), double(AX))); }

Single ArcTan2Approx(Single AY, Single AX)
{
  // The small addend keeps the divisors from being 0 when both arguments are 0.
  const Single Ay = std::fabs(AY) + 1e-10f;
  // Each quadrant is linear in a ratio of the sides, exact at multiples of 45 degrees and up to
  // about 4 degrees off between them. AX 0 and AY 1 give pi/4 + pi/4 = pi/2.
  if (AY >= 0) {
    if (AX >= 0)
      return cPiDiv4 - cPiDiv4 * (AX - Ay) / (AX + Ay);
    return c3PiDiv4 - cPiDiv4 * (AX + Ay) / (Ay - AX);
  }
  if (AX >= 0)
    return cPiDiv4 * (AX - Ay) / (AX + Ay) - cPiDiv4;
  return cPiDiv4 * (AX + Ay) / (Ay - AX) - c3PiDiv4;
}

Extended FloatTan(Extended AAngle) { return std::tan(AAngle); }
Single FloatTanSingle(Single AAngle) { return Single(std::tan(double(AAngle))); }

Single BlendAngle(Single AStart, Single AStop, Single AT)
{
  Single D = AStop - AStart;
  // Takes the shorter way round: from 3 to -3 the difference -6 becomes about 0.283, so halfway is
  // about 3.14. One turn at most is corrected, so both angles should already be normalized; the
  // result may pass pi and is not folded back.
  if (D > cPi)
    D -= c2Pi;
  else if (D < -cPi)
    D += c2Pi;
  return AStart + D * AT;
}

// ---- scalar helpers

Single FloatLerp(Single AStart, Single AStop, Single AT) { return AStart + (AStop - AStart) * AT; }

Extended ExtIntPower(Extended ABase, Integer AN)
{
  // The wider type lets the smallest Integer be negated without overflow.
  Int64 N = AN;
  const bool Negative = N < 0;
  if (Negative)
    N = -N;
  Extended R = 1, B = ABase;
  // Squares the base once for each bit of N and multiplies in the set bits: 13 is 8 + 4 + 1, so
  // the factors are B^8, B^4 and B. An exponent of 0 gives 1 for every base.
  while (N > 0) {
    if (N & 1)
      R *= B;
    B *= B;
    N >>= 1;
  }
  return Negative ? 1 / R : R;
}

Single FloatIntPower(Single ABase, Integer AN) { return Single(ExtIntPower(ABase, AN)); }

Single FloatPower(Single ABase, Single AExponent)
{
  if (AExponent == 0)
    return 1;
  if (ABase == 0 && AExponent > 0)
    return 0;
  // Whole exponents go through the integer power, so a negative base works: -2 to the 3 is -8. The
  // bound keeps the conversion to Integer in range. With a fractional exponent, a negative base
  // gives NaN from the logarithm.
  const Single Rounded = FloatRoundValue(AExponent);
  if (Rounded == AExponent && std::fabs(Rounded) < 2147483648.0f)
    return FloatIntPower(ABase, Integer(Rounded));
  return Single(std::exp2(Extended(AExponent) * std::log2(Extended(ABase))));
}

Single FloatInvSqrt(Single AX) { return 1 / std::sqrt(AX); }
Single Vec2InvLength(Single AX, Single AY) { return 1 / std::sqrt(AX * AX + AY * AY); }
Extended FloatIntPart(Extended AX) { return std::trunc(AX); }
// The fraction keeps the sign of the value: -1.25 gives -0.25.
Extended FloatFrac(Extended AX) { return AX - std::trunc(AX); }
Single FloatFracSingle(Single AX) { return Single(FloatFrac(AX)); }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
Single FloatRoundValue(Single AX) { return std::nearbyint(AX); }

Integer FloatCeil(Single AX)
{
  const Integer T = FloatTrunc(AX);
  if (T == std::numeric_limits<Integer>::min())
    return T;
  // Truncation already rounds negative values up, so only a positive fraction adds one: 2.1 gives
  // 3, -2.1 gives -2.
  return (double(AX) - T > 0) ? T + 1 : T;
}

Integer FloatSign(Single AX) { return AX > 0 ? 1 : (AX < 0 ? -1 : 0); }
// The bounds may come in either order and both belong to the range.
bool FloatInRange(Single AX, Single A, Single B) { return (A <= AX && AX <= B) || (B <= AX && AX <= A); }
// A NaN on either side makes the comparison false, so B is returned.
Single FloatMin(Single A, Single B) { return A < B ? A : B; }
Single FloatMax(Single A, Single B) { return A > B ? A : B; }
Extended FloatMinExt(Extended A, Extended B) { return A < B ? A : B; }
Extended FloatMaxExt(Extended A, Extended B) { return A > B ? A : B; }

Single FloatMax3(Single A, Single B, Single C)
{
  // A NaN in B or C is passed over, but one in A stays to the end.
  Single R = A;
  if (B > R)
    R = B;
  if (C > R)
    R = C;
  return R;
}

Extended FloatMax3Ext(Extended A, Extended B, Extended C)
{
  Extended R = A;
  if (B > R)
    R = B;
  if (C > R)
    R = C;
  return R;
}

Integer IntMin(Integer A, Integer B) { return A < B ? A : B; }
Integer IntMax(Integer A, Integer B) { return A > B ? A : B; }
// If the bounds are crossed, a value below AMin gives AMin and any other gives AMax.
Integer IntClamp(Integer AValue, Integer AMin, Integer AMax) { return AValue < AMin ? AMin : (AValue > AMax ? AMax : AValue); }
Single FloatClamp(Single AValue, Single AMin, Single AMax) { return AValue < AMin ? AMin : (AValue > AMax ? AMax : AValue); }

void DivModWord(Cardinal ADividend, Word ADivisor, Word& AQuotient, Word& ARemainder)
{
  // Why: an integer division by 0 traps (integer faults are not masked like floating ones).
  if (ADivisor == 0) {
    AQuotient = 0;
    ARemainder = 0;
    return;
  }
  // The quotient is cut to 16 bits: 200000 / 2 gives 34464, not 100000. The remainder is smaller
  // than the divisor and always fits.
  AQuotient = Word(ADividend / ADivisor);
  ARemainder = Word(ADividend % ADivisor);
}

void FloatArrayScale(Single* AValues, Integer ACount, const Single& AFactor)
{
  // AFactor may refer to an element of AValues, so it is copied first: scaling {2, 3} by its own
  // first element gives {4, 6}, where reading the reference again would give {4, 12}.
  const Single F = AFactor;
  for (Integer I = 0; I < ACount; ++I)
    AValues[I] *= F;
}
