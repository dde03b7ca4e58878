// game_geometry.h - the game layer's ground-plane geometry: the world's ground is X-Z (Y is
// height), so most routines read the X and Z of points. Lines, segments, quadrilaterals,
// rectangles, circles, headings in degrees, byte flags and the terrain's corner codes.
// Stateless; searches that find nothing give 3.4e38.
#pragma once

#include <array>

#include "qvrbase/core/vector_types.h"

class TAffineVectorList;

using TQuadXZ = std::array<TVector3f, 4>;        // four consecutive corners
using TCornerRecord = std::array<Integer, 4>;    // one value per tile corner
// A corner flag word holds one byte per corner, corner 0 in the low byte.

struct TGameRect
{
  Single X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;        // min x, min y (or z), max x, max y (or z)
};

// Flags, integers and 2D vectors
bool IntBetween(Integer AValue, Integer AMin, Integer AMax);
bool FloatBetween(Single AValue, Single AMin, Single AMax);
Integer IntAbsMin(Integer A, Integer B);
void SwapValues32(Integer& A, Integer& B);
void SwapValues32(Single& A, Single& B);
bool ByteIsSet(Byte AValue);
bool ByteIsClear(Byte AValue);
bool FlagIsOne(Byte AValue);
Integer SignFromFlag(Byte AValue);               // 1 for 1, else -1
Single WeightedSquareSum(Integer A, Integer B, Single AWA, Single AWB);
void Vec2Copy(TVector2f& ADestination, const TVector2f& ASource);
void Vec2AddInPlace(TVector2f& A, const TVector2f& B);
void Vec2SubInPlace(TVector2f& A, const TVector2f& B);
void Vec2Add(const TVector2f& A, const TVector2f& B, TVector2f& AOut);
void Vec2Sub(const TVector2f& A, const TVector2f& B, TVector2f& AOut);
void Vec2ScaleInPlace(TVector2f& AV, Single AF);
void Vec2Scale(const TVector2f& AV, TVector2f& AOut, Single AF);
Single Vec2Dot(const TVector2f& A, const TVector2f& B);
Single Vec2NormSquared(const TVector2f& AV);
bool Vec3NearlyEqual(const TVector3f& A, const TVector3f& B);                 // within 1e-5 per component
bool Vec3NearlyEqualEps(const TVector3f& A, const TVector3f& B, Single AEps);
void Vec3x4SwapYZ(TQuadXZ& AQuad);

// Lines and segments in the plane: (x, z) pairs, the first line p1-p2, the second p3-p4.
Single Cross2D(Single A, Single B, Single C, Single D);                       // a*d - b*c
Extended Cross2DExt(Extended A, Extended B, Extended C, Extended D);
// Ends included.
bool SegmentIntersect2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                        Single X3, Single Z3, Single X4, Single Z4);
bool SegmentIntersect2DEx(bool AExcludeEnds, Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2,
                          Single Z2, Single X3, Single Z3, Single X4, Single Z4);
// Lines; an end point shared bit for bit is the answer even for parallel lines.
bool LineIntersect2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                     Single X3, Single Z3, Single X4, Single Z4);
bool LineIntersect2DEps(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                        Single X3, Single Z3, Single X4, Single Z4);
// True unless the lines cross strictly inside the segment p3-p4.
bool LineCrossingOutsideSegment2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                                  Single X3, Single Z3, Single X4, Single Z4);
void PointProjectOnUnitLine(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection, TVector3f& AOut);
bool TriangleCircumcentreXZ(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2, Single X3, Single Z3);
// The centre of the circle touching p2-p1 at p1 and p2-p3 at p3.
bool CornerArcCentreXZ(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2, Single X3, Single Z3);
bool PointInConvexQuad2D(Single X1, Single Y1, Single X2, Single Y2, Single X3, Single Y3, Single X4, Single Y4,
                         Single APX, Single APY);

// Quadrilaterals, tested in X-Z
// 2 on a corner, 1 inside, 0 outside.
Integer PointInQuadXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4, Single AX, Single AZ);
bool QuadContainsRectCornerXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4,
                              Single AX1, Single AX2, Single AZ1, Single AZ2);
bool QuadContainsPointsXZ(const TQuadXZ& A, const TQuadXZ& B, const TQuadXZ& AQuad);
void QuadFlattenXZ(const TQuadXZ& AQuad, TQuadXZ& AOut);
bool QuadEqual(const TQuadXZ& A, const TQuadXZ& B);
void QuadScaleAboutCentreXZ(TQuadXZ& AQuad, Single APercent);
void QuadReorderCornersXZ(TVector3f& AP1, TVector3f& AP2, TVector3f& AP3, TVector3f& AP4);
// Puts the corners in an order whose diagonals cross, then zeroes their Y.
void QuadMakeConvexOrderXZ(TVector3f& AP1, TVector3f& AP2, TVector3f& AP3, TVector3f& AP4);
Single QuadAreaXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4);
Single QuadPointFanAreaXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4,
                          Single AX, Single AZ);
void QuadAlignToQuad(TQuadXZ& A, const TQuadXZ& B);
void QuadMatchCornerOrder(TQuadXZ& A, const TQuadXZ& B);
Single QuadDistance(const TQuadXZ& A, const TQuadXZ& B);
bool QuadsTouch(const TQuadXZ& A, const TQuadXZ& B);
Single PointQuadDistanceXZ(const TQuadXZ& AQuad, Single AX, Single AZ);
Single SegmentQuadDistance(const TQuadXZ& AQuad, const TVector3f& A, const TVector3f& B);

// Rectangles, circles, polygons
bool PointInRect(const TGameRect& ARect, Single AX, Single AY);
bool RectsOverlap(const TGameRect& A, const TGameRect& B);                    // touching overlaps
bool CircleTouchesRectXZ(const TGameRect& ARect, Single ACX, Single ACZ, Single ARadius);
bool CirclesOverlap(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2);
bool CirclesCross(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2);
bool CircleInsideCircle(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2);
bool PointInCircle(Single ACX, Single ACY, Single AR, Single APX, Single APY);
// Writes the two crossing points only when the circles cross; concentric circles write nothing.
void CircleCircleIntersections(Single& AX1, Single& AY1, Single& AX2, Single ACX1, Single ACY1, Single AR1,
                               Single ACX2, Single ACY2, Single AR2, Single& AY2);
// How many circles of AItemRadius fit round a circle of ACentreRadius.
Integer RingCapacity(Single ACentreRadius, Single AItemRadius);
bool PolygonListContainsPointXZ(const TAffineVectorList& APolygon, const TVector3f& APoint);

// Directions and headings (degrees unless named otherwise; no zero-length tests)
Single Vec3DistanceXZ(const TVector3f& A, const TVector3f& B);
void Vec3DirectionBetween(const TVector3f& A, const TVector3f& B, TVector3f& AOut);
void Vec4DirectionBetween(const TVector4f& A, const TVector4f& B, TVector4f& AOut);
void Vec3NormalizedDifference(const TVector3f& A, const TVector3f& B, TVector3f& AOut);
bool PointInConeDeg(const TVector3f& AOrigin, const TVector3f& ADirection, const TVector3f& APoint, Single AAngle);
void Vec3FromAngleDegXZ(TVector3f& AOut, Single AAngle);
void Vec3FromHeadingDeg(TVector3f& AOut, Single AHeading);
Single Vec3HeadingDeg(const TVector3f& ADirection);      // 0..360 from +Z; +X is 90
Single AngleFromSinCos(Single ASine, Single ACosine);    // radians
Single Vec3SignedAngleDeg(const TVector3f& A, const TVector3f& B);

// Terrain corner codes
// AKind 0: two full-mask variants; 1: terrain sets with variations. 0 for other kinds and masks.
Integer CornerMaskAtlasCell(Integer AMask, Byte AVariation, Integer AKind);
Integer CornerMaskAtlasCellMirrored(Integer AMask, Byte AVariation);
Integer CornerHighMask(const TCornerRecord& ARecord);
Integer CornerPairKind(Cardinal AFlags);                  // 0 when no pair is set
// The height pattern name of a pair of tiles ("HLAA" ...), empty when none matches.
void CornerPatternName(const TCornerRecord& A, const TCornerRecord& B, Cardinal AFlags, String& AOut);
void Int4FromBytes(Byte A, Byte B, Byte C, Byte D, TCornerRecord& AOut);
bool BytesMatchWhereSet(Cardinal A, Cardinal B);
Integer NonZeroByteCount(Cardinal AWord);
Cardinal MoreSetBytes(Cardinal A, Cardinal B);            // B on a tie
Cardinal FewerSetBytes(Cardinal A, Cardinal B);           // B on a tie
