// geometry.h - planes, rays, intersections, view volumes, angle and scalar helpers.
// Stateless and re-entrant; degenerate input is reported through results only. A plane is a
// TVector4f (a, b, c, d) holding the points with a*x + b*y + c*z + d = 0.
#pragma once

#include <cmath>
#include <limits>
#include <span>

#include "qvrbase/core/vector_geometry.h"

// Six planes, normals pointing inwards, each scaled so its four components have length 1.
struct TFrustum
{
  TVector4f Left, Top, Right, Bottom, Near, Far;
  TVector4f& operator[](int I) { return this->*Planes[I]; }
  const TVector4f& operator[](int I) const { return this->*Planes[I]; }
  static constexpr TVector4f TFrustum::*Planes[6] = {&TFrustum::Left,  &TFrustum::Top,  &TFrustum::Right,
                                                     &TFrustum::Bottom, &TFrustum::Near, &TFrustum::Far};
};
static_assert(sizeof(TFrustum) == 96);

// Planes, lines and segments
void PlaneNormalFromPoints(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, TVector3f& AOut);
inline constexpr auto& PlaneNormalFromPointsAlt = PlaneNormalFromPoints;
void PlaneNormalFromPoints4(const TVector4f& AP1, const TVector4f& AP2, const TVector4f& AP3, TVector3f& AOut);
void PlaneFromPointNormal(const TVector3f& APoint, const TVector3f& ANormal, TVector4f& AOut);
inline constexpr auto& PlaneFromPointNormalAlt = PlaneFromPointNormal;
void PlaneFromPoints(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, TVector4f& AOut);
Single PlaneEvaluate(const TVector4f& APlane, const TVector3f& AP);
Single PlaneEvaluateVec4(const TVector4f& APlane, const TVector4f& AP);
Single PointPlaneDistance(const TVector4f& APlane, const TVector3f& AP);
Single PointPlaneDistanceAlt(const TVector4f& APlane, const TVector4f& AP);
bool PointInHalfSpace(const TVector3f& AP, const TVector3f& APlanePoint, const TVector3f& ANormal);
Single PointHalfSpaceDistance(const TVector3f& AP, const TVector3f& APlanePoint, const TVector3f& ANormal);
void PointProjectOnLine(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection, TVector3f& AOut);
Single PointLineDistance(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection);
void PointProjectOnSegment(const TVector3f& APoint, const TVector3f& A, const TVector3f& B, TVector3f& AOut);
Single PointSegmentDistance(const TVector3f& APoint, const TVector3f& A, const TVector3f& B);
void SegmentSegmentClosestPoints(const TVector3f& AS0Start, const TVector3f& AS0End, const TVector3f& AS1Start,
                                 const TVector3f& AS1End, TVector3f& AOut0, TVector3f& AOut1);
Single SegmentSegmentDistance(const TVector3f& AS0Start, const TVector3f& AS0End, const TVector3f& AS1Start,
                              const TVector3f& AS1End);
Single TriangleArea(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3);
// Crossing test; false when the arrays differ in length or are empty.
bool PolygonContainsPoint(std::span<const Single> AXs, std::span<const Single> AYs, Single AX, Single AY);
void Mat4ReflectionFromPlane(const TVector3f& APoint, const TVector3f& ANormal, TMatrix4f& AOut);
Single SphereApparentRadius(Single ADistance, Single ARadius);

// Intersections. Outputs passed as nullptr are not written.
// 1: the line meets the plane (any parameter); 0: parallel; -1: the line lies in the plane.
Integer LinePlaneIntersect4(const TVector4f& AStart, const TVector4f& ADirection, const TVector4f& APlane, TVector4f* AOut);
Integer LinePlaneIntersect3(const TVector3f& AStart, const TVector3f& ADirection, const TVector4f& APlane, TVector3f* AOut);
bool RayPlaneIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& APlanePoint,
                       const TVector4f& APlaneNormal, TVector4f* AOut);
// Hits on an edge count; a hit at the ray's start does not. AOutNormal is e1 x e2, not normalised.
bool RayTriangleIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector3f& AP1,
                          const TVector3f& AP2, const TVector3f& AP3, TVector4f* AOutPoint, TVector4f* AOutNormal);
// ARayVector of unit length. 0, 1 (the exit point from inside, or a tangent) or 2 crossings ahead.
Integer RaySphereIntersect(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& ACentre,
                           Single ARadius, TVector4f& AOut1, TVector4f& AOut2);
bool RaySphereIntersectBoth(const TVector4f& ARayStart, const TVector4f& ARayVector, const TVector4f& ACentre,
                            Single ARadius, TVector4f& AOut1, TVector4f& AOut2);
// 0 and AOut (0, 0, 0) when the normals are linearly dependent.
Integer IntersectThreePlanes(const TVector4f& APlaneA, const TVector4f& APlaneB, const TVector4f& APlaneC, TVector3f& AOut);
Integer IntersectThreePlanes4(const TVector4f& APlaneA, const TVector4f& APlaneB, const TVector4f& APlaneC, TVector4f& AOut);

// View volume
void FrustumFromMatrix(const TMatrix4f& AM, TFrustum& AOut);
bool FrustumContainsPoint(const TVector3f& AP, const TFrustum& APlanes);
bool FrustumContainsPoint4(const TVector4f& AP, const TFrustum& APlanes);
bool FrustumTouchesSphere(const TVector3f& ACentre, const TFrustum& APlanes, Single ARadius);
bool SphereInClippingVolume(const TVector3f& ACentre, const TFrustum& APlanes, Single ARadius);
bool SegmentInClippingVolume(const TVector3f& A, const TVector3f& B, const TFrustum& APlanes);
Single ClippingVolumeEdgeDistance(const TVector3f& APoint, const TVector3f (&ANear)[4], const TVector3f (&AFar)[4]);

// Angles and trigonometry
Extended DegreesToRadiansExt(Extended ADegrees);
Single DegreesToRadians(Single ADegrees);
Extended RadiansToDegreesExt(Extended ARadians);
Single RadiansToDegrees(Single ARadians);
Single AngleNormalizeRad(Single AAngle);   // into -pi..pi
Single AngleNormalizeDeg(Single AAngle);   // into -180..180
void FloatSinCosExt(Extended AAngle, Extended& ASine, Extended& ACosine);
void FloatSinCos(Single AAngle, Single& ASine, Single& ACosine);
void FloatSinCosScaled(Single AAngle, Single ARadius, Single& ASine, Single& ACosine);
// Fills min(sizes) entries from AStart to AStop degrees.
void SinCosTable(std::span<Single> ASines, std::span<Single> ACosines, Single AStart, Single AStop);
Extended ArcCosExt(Extended AX);           // no clamping: not-a-number outside -1..1
Single FloatArcCos(Single AX);
Extended ArcSinExt(Extended AX);
Single FloatArcSin(Single AX);
Extended ArcTan2Ext(Extended AY, Extended AX);
Single FloatArcTan2(Single AY, Single AX);
Single ArcTan2Approx(Single AY, Single AX); // within about 0.07 radians
Extended FloatTan(Extended AAngle);
Single FloatTanSingle(Single AAngle);
Single BlendAngle(Single AStart, Single AStop, Single AT);  // radians, the shorter way round

// Scalar helpers
Single FloatLerp(Single AStart, Single AStop, Single AT);
Extended ExtIntPower(Extended ABase, Integer AN);
Single FloatIntPower(Single ABase, Integer AN);
Single FloatPower(Single ABase, Single AExponent);
Single FloatInvSqrt(Single AX);
Single Vec2InvLength(Single AX, Single AY);
// The integer conversions give -2147483648 for not-a-numbers and values outside the Integer range.
// The three that vertex loops call are inline; FloatWholeToInteger converts an already whole value,
// the processor's "integer indefinite" when out of range.
inline Integer FloatWholeToInteger(double AWhole)
{
  if (!(AWhole >= -2147483648.0 && AWhole <= 2147483647.0))
    return std::numeric_limits<Integer>::min();
  return static_cast<Integer>(AWhole);
}
inline Integer FloatTrunc(Single AX) { return FloatWholeToInteger(std::trunc(double(AX))); }
Extended FloatIntPart(Extended AX);
Extended FloatFrac(Extended AX);
Single FloatFracSingle(Single AX);
Single FloatRoundValue(Single AX);         // ties to even
// Ties to even: 2.5 gives 2.
inline Integer FloatRound(Single AX) { return FloatWholeToInteger(std::nearbyint(double(AX))); }
// Out of range the truncation is already the integer indefinite; no step is taken past it (a step
// below it would overflow, one above it would look like a real result).
inline Integer FloatFloor(Single AX)
{
  const Integer T = FloatTrunc(AX);
  if (T == std::numeric_limits<Integer>::min())
    return T;
  return (double(AX) - T < 0) ? T - 1 : T;
}
Integer FloatCeil(Single AX);
Integer FloatSign(Single AX);
bool FloatInRange(Single AX, Single A, Single B);  // bounds in either order, included
Single FloatMin(Single A, Single B);
Single FloatMax(Single A, Single B);
inline constexpr auto& FloatMaxAlt = FloatMax;
Extended FloatMinExt(Extended A, Extended B);
Extended FloatMaxExt(Extended A, Extended B);
Single FloatMax3(Single A, Single B, Single C);
Extended FloatMax3Ext(Extended A, Extended B, Extended C);
Integer IntMin(Integer A, Integer B);
Integer IntMax(Integer A, Integer B);
Integer IntClamp(Integer AValue, Integer AMin, Integer AMax);
Single FloatClamp(Single AValue, Single AMin, Single AMax);
// The quotient keeps its low 16 bits; a divisor of 0 gives quotient and remainder 0.
void DivModWord(Cardinal ADividend, Word ADivisor, Word& AQuotient, Word& ARemainder);
void FloatArrayScale(Single* AValues, Integer ACount, const Single& AFactor);
