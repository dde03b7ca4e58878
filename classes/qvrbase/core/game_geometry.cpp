// game_geometry.cpp - ground-plane geometry of the game layer.
#include "qvrbase/core/game_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_lists.h"

namespace {

// Answers ground-plane questions on X and Z, from crossings, quad containment and distances to
// circles, headings and terrain corner codes. The anonymous helpers wrap the shared vector
// routines, and most results rest on two solvers: one for segments, with range checks, and one for
// infinite lines. Quad tests flatten the corners, put them into an order whose diagonals cross,
// then compare areas, and the distance routines ask those tests first. The terrain functions turn
// corner values and flag words into masks that index the constant tables here. No state is kept
// between calls, so results depend on the arguments and these tables alone.
const Single GameFar = 3.4e38f;

// Atlas and corner tables.
const Byte GameRotatedMask[14] = {4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11};
const Byte GameFullMaskTwo[2] = {0, 15};
const Byte GameFullMaskVariations[18] = {0, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const Byte GameMirroredMask[32] = {0, 16, 2, 18, 1, 17, 3, 19, 8, 24, 10, 26, 9, 25, 11, 27,
                                   4, 20, 6, 22, 5, 21, 7, 23, 12, 28, 14, 30, 13, 29, 15, 31};

// Per pair kind the four (mask, name) rows: first a = value with b = 0, then a = 0 with b = value,
// alternating as in the pattern table.
struct TGamePatternRow { Integer Value; bool OnA; const char* Name; };
// The outer index is the result of CornerPairKind, so the order of the four groups must follow its
// values 0 to 3.
const TGamePatternRow GamePatterns[4][4] = {
  {{8, true, "HLAA"}, {4, false, "LHAA"}, {10, true, "HLBA"}, {5, false, "LHAB"}},
  {{2, true, "AAHL"}, {1, false, "AALH"}, {10, true, "BAHL"}, {5, false, "ABLH"}},
  {{8, true, "HALA"}, {2, false, "LAHA"}, {12, true, "HBLA"}, {3, false, "LAHB"}},
  {{4, true, "AHAL"}, {1, false, "ALAH"}, {12, true, "BHAL"}, {3, false, "ALBH"}},
};

TVector3f GameFlat(const TVector3f& AV) { return {AV.X, 0, AV.Z}; }
TVector3f GameScaled(const TVector3f& AV, Single AF) { return {AV.X * AF, AV.Y * AF, AV.Z * AF}; }

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and points that differ only
// by rounding do not match.
bool GameSameXZ(const TVector3f& A, const TVector3f& B)
{
  return std::bit_cast<Cardinal>(A.X) == std::bit_cast<Cardinal>(B.X) &&
         std::bit_cast<Cardinal>(A.Z) == std::bit_cast<Cardinal>(B.Z);
}

// The crossing point is computed and dropped; only the yes or no matters here. Segments that
// merely touch at an end count as crossing.
bool GameSegmentsCross(const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D)
{
  Single X, Z;
  return SegmentIntersect2D(X, Z, A.X, A.Z, B.X, B.Z, C.X, C.Z, D.X, D.Z);
}

bool GameLinesCross(Single& AX, Single& AZ, const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D)
{
  return LineIntersect2D(AX, AZ, A.X, A.Z, B.X, B.Z, C.X, C.Z, D.X, D.Z);
}

// Cosine of the angle between two vectors, in double precision for the near-parallel thresholds.
double GameCosine(const TVector3f& A, const TVector3f& B)
{
  // Widening before multiplying matters: QuadMatchCornerOrder compares against 0.9999999999, which
  // Single cannot tell from 1. A zero vector gives 0 / 0, not a number, and then every threshold
  // comparison is false.
  const double Dot = double(A.X) * B.X + double(A.Y) * B.Y + double(A.Z) * B.Z;
  const double LA = double(A.X) * A.X + double(A.Y) * A.Y + double(A.Z) * A.Z;
  const double LB = double(B.X) * B.X + double(B.Y) * B.Y + double(B.Z) * B.Z;
  return Dot / std::sqrt(LA * LB);
}

TVector3f GameSub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }

TVector3f GameCross(const TVector3f& A, const TVector3f& B)
{
  TVector3f R;
  Vec3Cross(A, B, R);
  return R;
}

// Corners p1 p2 p3 p4 become p2 p3 p4 p1, so the winding stays and only the starting corner moves.
void GameRotateOne(TQuadXZ& AQuad) { std::rotate(AQuad.begin(), AQuad.begin() + 1, AQuad.end()); }
void GameRotateTwo(TQuadXZ& AQuad) { std::rotate(AQuad.begin(), AQuad.begin() + 2, AQuad.end()); }
// Swapping the second and fourth corners reverses the winding while the first corner stays in
// place and neighbours remain neighbours.
void GameReverseKeepFirst(TQuadXZ& AQuad) { std::swap(AQuad[1], AQuad[3]); }

// Byte 0 is the low one: for 0x00010200, index 1 gives 2. The cast drops the higher bytes left
// after the shift.
Byte GameByte(Cardinal AWord, int AIndex) { return Byte(AWord >> (8 * AIndex)); }

} // namespace

// ---- flags, integers and 2D vectors

bool IntBetween(Integer AValue, Integer AMin, Integer AMax) { return AMin <= AValue && AValue <= AMax; }
bool FloatBetween(Single AValue, Single AMin, Single AMax) { return AMin <= AValue && AValue <= AMax; }
// Widening to Int64 keeps the absolute value of the lowest Integer representable. The signed
// original is returned, and a tie gives B: -3 and 3 give 3.
Integer IntAbsMin(Integer A, Integer B) { return std::abs(Int64(A)) < std::abs(Int64(B)) ? A : B; }
void SwapValues32(Integer& A, Integer& B) { std::swap(A, B); }
void SwapValues32(Single& A, Single& B) { std::swap(A, B); }
bool ByteIsSet(Byte AValue) { return AValue != 0; }
bool ByteIsClear(Byte AValue) { return AValue == 0; }
// Stricter than ByteIsSet: a byte of 2 is set but is not one, and SignFromFlag likewise gives -1
// for it.
bool FlagIsOne(Byte AValue) { return AValue == 1; }
Integer SignFromFlag(Byte AValue) { return AValue == 1 ? 1 : -1; }

// The squares are formed in double, so large integers cannot overflow. For 3 and 4 with weights 1
// and 0.5 the sum is 9 + 8 = 17.
Single WeightedSquareSum(Integer A, Integer B, Single AWA, Single AWB)
{
  return Single(double(A) * A * AWA + double(B) * B * AWB);
}

void Vec2Copy(TVector2f& ADestination, const TVector2f& ASource) { ADestination = ASource; }
void Vec2AddInPlace(TVector2f& A, const TVector2f& B) { A = {A.X + B.X, A.Y + B.Y}; }
void Vec2SubInPlace(TVector2f& A, const TVector2f& B) { A = {A.X - B.X, A.Y - B.Y}; }
// The right side is built in full before it is assigned, so AOut may be the same object as A or B.
void Vec2Add(const TVector2f& A, const TVector2f& B, TVector2f& AOut) { AOut = {A.X + B.X, A.Y + B.Y}; }
void Vec2Sub(const TVector2f& A, const TVector2f& B, TVector2f& AOut) { AOut = {A.X - B.X, A.Y - B.Y}; }
void Vec2ScaleInPlace(TVector2f& AV, Single AF) { AV = {AV.X * AF, AV.Y * AF}; }
void Vec2Scale(const TVector2f& AV, TVector2f& AOut, Single AF) { AOut = {AV.X * AF, AV.Y * AF}; }
Single Vec2Dot(const TVector2f& A, const TVector2f& B) { return A.X * B.X + A.Y * B.Y; }
Single Vec2NormSquared(const TVector2f& AV) { return AV.X * AV.X + AV.Y * AV.Y; }
bool Vec3NearlyEqual(const TVector3f& A, const TVector3f& B) { return Vec3NearlyEqualEps(A, B, 1e-5f); }

// Tests each component separately, not the distance, and strictly: a difference of exactly AEps is
// not near.
bool Vec3NearlyEqualEps(const TVector3f& A, const TVector3f& B, Single AEps)
{
  return std::fabs(A.X - B.X) < AEps && std::fabs(A.Y - B.Y) < AEps && std::fabs(A.Z - B.Z) < AEps;
}

void Vec3x4SwapYZ(TQuadXZ& AQuad)
{
  for (TVector3f& P : AQuad)
    std::swap(P.Y, P.Z);
}

// ---- lines and segments

Single Cross2D(Single A, Single B, Single C, Single D) { return A * D - B * C; }
Extended Cross2DExt(Extended A, Extended B, Extended C, Extended D) { return A * D - B * C; }

// Solves p1 + R(p2 - p1) = p3 + T(p4 - p3) by Cramer's rule. For (0,0)-(2,2) and (0,2)-(2,0), D is
// 8 and both R and T are 0.5, which gives (1,1). The outputs are written only on success.
bool SegmentIntersect2DEx(bool AExcludeEnds, Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2,
                          Single Z2, Single X3, Single Z3, Single X4, Single Z4)
{
  const Single D = (X2 - X1) * (Z3 - Z4) - (Z2 - Z1) * (X3 - X4);
  // The negated comparison also rejects a D that is not a number. Parallel segments end here,
  // including collinear ones that overlap.
  if (!(std::fabs(D) > 1e-10f))
    return false;
  const Single R = ((X3 - X1) * (Z3 - Z4) - (Z3 - Z1) * (X3 - X4)) / D;
  const Single T = ((X2 - X1) * (Z3 - Z1) - (Z2 - Z1) * (X3 - X1)) / D;
  const bool Inside = AExcludeEnds ? (R > 0 && R < 1 && T > 0 && T < 1) : (R >= 0 && R <= 1 && T >= 0 && T <= 1);
  if (!Inside)
    return false;
  AOutX = X1 + (X2 - X1) * R;
  AOutZ = Z1 + (Z2 - Z1) * R;
  return true;
}

bool SegmentIntersect2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                        Single X3, Single Z3, Single X4, Single Z4)
{
  return SegmentIntersect2DEx(false, AOutX, AOutZ, X1, Z1, X2, Z2, X3, Z3, X4, Z4);
}

namespace {

// Treats both pairs as infinite lines: U is the position along p3-p4 and is not range checked. D
// grows with the lengths of both pieces, so AThreshold limits length as well as angle.
bool GameLineCrossing(Single AThreshold, Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                      Single X3, Single Z3, Single X4, Single Z4)
{
  const Single D = (X2 - X1) * (Z3 - Z4) - (Z2 - Z1) * (X3 - X4);
  if (!(std::fabs(D) > AThreshold))
    return false;
  const Single U = ((X2 - X1) * (Z3 - Z1) - (Z2 - Z1) * (X3 - X1)) / D;
  AOutX = X3 + (X4 - X3) * U;
  AOutZ = Z3 + (Z4 - Z3) * U;
  return true;
}

} // namespace

bool LineIntersect2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                     Single X3, Single Z3, Single X4, Single Z4)
{
  const TVector3f P1 = {X1, 0, Z1}, P2 = {X2, 0, Z2}, P3 = {X3, 0, Z3}, P4 = {X4, 0, Z4};
  const TVector3f* Shared = nullptr;
  if (GameSameXZ(P1, P3))
    Shared = &P1;
  if (GameSameXZ(P1, P4))
    Shared = &P1;
  // The tests run on without stopping and a later match replaces an earlier one, so a match on p2
  // wins over a match on p1.
  if (GameSameXZ(P2, P3))
    Shared = &P2;
  if (GameSameXZ(P2, P4))
    Shared = &P2;
  // Returning the stored end point avoids both rounding and the parallel test, so callers get
  // exactly the shared coordinates.
  if (Shared) {
    AOutX = Shared->X;
    AOutZ = Shared->Z;
    return true;
  }
  return GameLineCrossing(1e-5f, AOutX, AOutZ, X1, Z1, X2, Z2, X3, Z3, X4, Z4);
}

// Differs from LineIntersect2D in having no shared-end shortcut and a much lower threshold. Two
// perpendicular pieces 0.001 long give a D of 1e-6: a crossing here, but parallel under the 1e-5
// limit.
bool LineIntersect2DEps(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                        Single X3, Single Z3, Single X4, Single Z4)
{
  return GameLineCrossing(1e-10f, AOutX, AOutZ, X1, Z1, X2, Z2, X3, Z3, X4, Z4);
}

bool LineCrossingOutsideSegment2D(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2,
                                  Single X3, Single Z3, Single X4, Single Z4)
{
  // Parallel lines count as crossing outside, and the outputs then keep whatever the caller had in
  // them, so a true result does not mean that they hold a point.
  if (!LineIntersect2D(AOutX, AOutZ, X1, Z1, X2, Z2, X3, Z3, X4, Z4))
    return true;
  const TVector3f I = {AOutX, 0, AOutZ};
  const TVector3f A = GameSub(I, {X3, 0, Z3}), B = GameSub(I, {X4, 0, Z4});
  // A crossing within 1e-5 of either end counts as outside. This also keeps near-zero vectors out
  // of the cosine below.
  if (Vec3NearlyEqual(A, NullVector3f) || Vec3NearlyEqual(B, NullVector3f))
    return true;
  // The vectors run from the two ends to the crossing. Between the ends they oppose each other:
  // for ends at x 0 and 4 and a crossing at x 1 they are 1 and -3, cosine -1, so the result is
  // false. Beyond an end they agree and the cosine is 1.
  return Vec3AngleCosine(A, B) > 1e-4f;
}

// ADirection must have length 1, because the dot product is used directly as the distance along
// the line. A direction of length 2 would move the point four times too far.
void PointProjectOnUnitLine(const TVector3f& APoint, const TVector3f& AOrigin, const TVector3f& ADirection, TVector3f& AOut)
{
  const Single T = Vec3Dot(GameSub(APoint, AOrigin), ADirection);
  Vec3AddScaled(AOrigin, ADirection, AOut, T);
}

// Crosses the perpendicular bisectors of p1-p2 and p1-p3. For (0,0), (4,0), (0,2) they are x = 2
// and z = 1, so the centre is (2,1). Collinear points give parallel bisectors and false.
bool TriangleCircumcentreXZ(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2, Single X3, Single Z3)
{
  // Zeroed first because the line routine leaves its outputs alone on failure; the caller then
  // reads 0, 0.
  AOutX = 0;
  AOutZ = 0;
  const TVector3f P1 = {X1, 0, Z1}, P2 = {X2, 0, Z2}, P3 = {X3, 0, Z3};
  TVector3f M1, M2, E1, E2;
  Vec3Lerp(P1, P2, M1, 0.5f);
  Vec3Lerp(P1, P3, M2, 0.5f);
  Vec3Normalized(GameSub(P2, P1), E1);
  Vec3Normalized(GameSub(P3, P1), E2);
  Vec3RotateAroundYInPlace(E1, cPiDiv2);
  Vec3RotateAroundYInPlace(E2, cPiDiv2);
  TVector3f M1E, M2E;
  Vec3Add(M1, E1, M1E);
  Vec3Add(M2, E2, M2E);
  return GameLinesCross(AOutX, AOutZ, M1, M1E, M2, M2E);
}

// Crosses the line through p1 at right angles to p1-p2 with the one through p3 at right angles to
// p3-p2. With p2 at (0,0), p1 at (2,0) and p3 at (0,2) the centre is (2,2). It is equally far from
// p1 and p3 only when both lie at the same distance from p2.
bool CornerArcCentreXZ(Single& AOutX, Single& AOutZ, Single X1, Single Z1, Single X2, Single Z2, Single X3, Single Z3)
{
  AOutX = 0;
  AOutZ = 0;
  const TVector3f P1 = {X1, 0, Z1}, P2 = {X2, 0, Z2}, P3 = {X3, 0, Z3};
  TVector3f E1, E2;
  Vec3Normalized(GameSub(P1, P2), E1);
  Vec3Normalized(GameSub(P3, P2), E2);
  Vec3RotateAroundYInPlace(E1, cPiDiv2);
  Vec3RotateAroundYInPlace(E2, cPiDiv2);
  TVector3f P1E, P3E;
  Vec3Add(P1, E1, P1E);
  Vec3Add(P3, E2, P3E);
  return GameLinesCross(AOutX, AOutZ, P1, P1E, P3, P3E);
}

bool PointInConvexQuad2D(Single X1, Single Y1, Single X2, Single Y2, Single X3, Single Y3, Single X4, Single Y4,
                         Single APX, Single APY)
{
  // Moving the tested point to the origin makes each edge's cross product tell on which side of
  // that edge the point lies.
  const Single X[4] = {X1 - APX, X2 - APX, X3 - APX, X4 - APX};
  const Single Y[4] = {Y1 - APY, Y2 - APY, Y3 - APY, Y4 - APY};
  Integer Sign = 0;
  for (int I = 0; I < 4; ++I) {
    const int J = (I + 1) % 4;
    const Integer S = FloatSign(X[I] * Y[J] - Y[I] * X[J]);
    // A zero means the point is on the edge's line and gives no side, so points on the border
    // count as inside. Comparing with the first non-zero sign lets either winding work, but the
    // corners must be consecutive and convex.
    if (S == 0)
      continue;
    if (Sign == 0)
      Sign = S;
    else if (S != Sign)
      return false;
  }
  return true;
}

// ---- quadrilaterals

void QuadMakeConvexOrderXZ(TVector3f& AP1, TVector3f& AP2, TVector3f& AP3, TVector3f& AP4)
{
  // Enlarging by 10000 multiplies the solver's determinant by 1e8, so small quads clear its 1e-10
  // parallel limit. Only the copies are enlarged; the caller's X and Z keep their values.
  const Single K = 10000;
  const TVector3f S1 = GameScaled(AP1, K), S2 = GameScaled(AP2, K), S3 = GameScaled(AP3, K), S4 = GameScaled(AP4, K);
  // In a proper order the diagonals p1-p3 and p2-p4 cross. If another pair crosses instead, that
  // pair holds the real diagonals, and the swap moves its points to opposite places. When no pair
  // crosses, as with a concave outline, the order stays.
  if (!GameSegmentsCross(S1, S3, S2, S4)) {
    if (GameSegmentsCross(S1, S2, S3, S4))
      std::swap(AP2, AP3);    // p1, p3, p2, p4
    else if (GameSegmentsCross(S1, S4, S2, S3))
      std::swap(AP3, AP4);    // p1, p2, p4, p3
  }
  AP1.Y = AP2.Y = AP3.Y = AP4.Y = 0;
}

// Splits the quad along p1-p3 and adds two triangles. Ordering comes first because the split is
// valid only for consecutive corners; it works on flattened copies, so the arguments keep their
// order and height.
Single QuadAreaXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4)
{
  TVector3f P1 = GameFlat(AP1), P2 = GameFlat(AP2), P3 = GameFlat(AP3), P4 = GameFlat(AP4);
  QuadMakeConvexOrderXZ(P1, P2, P3, P4);
  return TriangleArea(P1, P2, P3) + TriangleArea(P1, P3, P4);
}

// Adds the triangles from the point to each edge. For a convex quad with consecutive corners the
// sum equals the area when the point is inside or on the border and exceeds it outside.
Single QuadPointFanAreaXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4,
                          Single AX, Single AZ)
{
  const TVector3f P = {AX, 0, AZ};
  const TVector3f C[4] = {GameFlat(AP1), GameFlat(AP2), GameFlat(AP3), GameFlat(AP4)};
  Single Sum = 0;
  for (int I = 0; I < 4; ++I)
    Sum += TriangleArea(P, C[I], C[(I + 1) % 4]);
  return Sum;
}

Integer PointInQuadXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4, Single AX, Single AZ)
{
  TVector3f P1 = GameFlat(AP1), P2 = GameFlat(AP2), P3 = GameFlat(AP3), P4 = GameFlat(AP4);
  const TVector3f P = {AX, 0, AZ};
  if (Vec3Equal(P, P1) || Vec3Equal(P, P2) || Vec3Equal(P, P3) || Vec3Equal(P, P4))
    return 2;
  QuadMakeConvexOrderXZ(P1, P2, P3, P4);
  const Single A = QuadAreaXZ(P1, P2, P3, P4);
  const Single F = QuadPointFanAreaXZ(P1, P2, P3, P4, AX, AZ);
  // The tolerance is relative to the area, so it adapts to quad size. For the square (0,0)-(2,2),
  // the point (4,1) has a fan of 8 against an area of 4, ratio 1, hence 0. A quad without area
  // also gives 0, as the quotient is infinite or not a number.
  return std::fabs(A - F) / A < 1e-4f ? 1 : 0;
}

// Tests only the rectangle's corners against the quad, so a quad lying wholly inside the rectangle
// gives false. The quad's corners must be convex and consecutive.
bool QuadContainsRectCornerXZ(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AP3, const TVector3f& AP4,
                              Single AX1, Single AX2, Single AZ1, Single AZ2)
{
  const Single Corners[4][2] = {{AX1, AZ1}, {AX1, AZ2}, {AX2, AZ1}, {AX2, AZ2}};
  for (const auto& C : Corners)
    if (PointInConvexQuad2D(AP1.X, AP1.Z, AP2.X, AP2.Z, AP3.X, AP3.Z, AP4.X, AP4.Z, C[0], C[1]))
      return true;
  return false;
}

bool QuadContainsPointsXZ(const TQuadXZ& A, const TQuadXZ& B, const TQuadXZ& AQuad)
{
  for (const TQuadXZ* Points : {&A, &B})
    for (const TVector3f& P : *Points) {
      if (PointInQuadXZ(AQuad[0], AQuad[1], AQuad[2], AQuad[3], P.X, P.Z) != 0)
        continue;
      // The area comparison can miss a point a hair outside a corner, so a point within 1e-5 of
      // one in both X and Z is still accepted.
      const bool NearCorner = std::any_of(AQuad.begin(), AQuad.end(), [&P](const TVector3f& C) {
        return std::fabs(C.X - P.X) < 1e-5f && std::fabs(C.Z - P.Z) < 1e-5f;
      });
      if (!NearCorner)
        return false;
    }
  return true;
}

void QuadFlattenXZ(const TQuadXZ& AQuad, TQuadXZ& AOut)
{
  for (int I = 0; I < 4; ++I)
    AOut[I] = GameFlat(AQuad[I]);
}

// Compares corner by corner at equal indexes: the same outline started from another corner is not
// equal.
bool QuadEqual(const TQuadXZ& A, const TQuadXZ& B)
{
  for (int I = 0; I < 4; ++I)
    if (!Vec3Equal(A[I], B[I]))
      return false;
  return true;
}

void QuadScaleAboutCentreXZ(TQuadXZ& AQuad, Single APercent)
{
  TVector3f C = {0, 0, 0};
  Single X, Z;
  if (SegmentIntersect2DEx(false, X, Z, AQuad[0].X, AQuad[0].Z, AQuad[2].X, AQuad[2].Z, AQuad[1].X, AQuad[1].Z,
                           AQuad[3].X, AQuad[3].Z)) {
    C.X = X;
    C.Z = Z;
  }
  // The percentage is a change, not a size: 10 gives 1.1 and -50 gives 0.5. The centre's Y is 0,
  // so heights are multiplied by the same factor.
  const Single F = 1 + APercent / 100;
  for (TVector3f& P : AQuad)
    Vec3AddScaled(C, GameSub(P, C), P, F);
}

// Chooses a pair of opposite edges and makes the longer one the new p1-p2. The pair is p1-p2 and
// p3-p4 if their lines are parallel or meet 1000 or more away in X or Z, otherwise p2-p3 and
// p1-p4.
void QuadReorderCornersXZ(TVector3f& AP1, TVector3f& AP2, TVector3f& AP3, TVector3f& AP4)
{
  Single X, Z;
  const bool Crossing = GameLinesCross(X, Z, AP1, AP2, AP3, AP4);
  // The parameters are references that are overwritten below, so the old corners must be copied
  // first.
  const TVector3f P1 = AP1, P2 = AP2, P3 = AP3, P4 = AP4;
  // Crossing has to be tested first: without a crossing X and Z were not set.
  if (!Crossing || std::fabs(X) >= 1000 || std::fabs(Z) >= 1000) {
    if (Vec3Distance(P3, P4) > Vec3Distance(P1, P2)) {
      AP1 = P4;
      AP2 = P3;
      AP3 = P2;
      AP4 = P1;
    }
  } else if (Vec3Distance(P2, P3) > Vec3Distance(P1, P4)) {
    AP1 = P2;
    AP2 = P3;
    AP3 = P4;
    AP4 = P1;
  } else {
    AP2 = P4;
    AP4 = P2;
  }
}

void QuadAlignToQuad(TQuadXZ& A, const TQuadXZ& B)
{
  // S is an enlarged copy used for the direction tests. It is turned together with A so that the
  // next test sees the order A has by then.
  TQuadXZ S;
  for (int I = 0; I < 4; ++I)
    S[I] = GameScaled(A[I], 10000);
  const TVector3f NA = GameCross(GameSub(S[0], S[1]), GameSub(S[0], S[2]));
  const TVector3f NB = GameCross(GameSub(B[0], B[1]), GameSub(B[0], B[2]));
  // Normals that oppose each other mean the two quads wind in opposite senses, so A is reversed
  // before edges are compared.
  if (Vec3AngleCosine(NB, NA) < 0) {
    GameReverseKeepFirst(A);
    GameReverseKeepFirst(S);
  }
  if (std::fabs(Vec3AngleCosine(GameSub(S[0], S[1]), GameSub(B[0], B[1])) - 1) > 0.01f) {
    GameRotateOne(A);
    GameRotateOne(S);
  }
  TVector3f PA, PB;
  PointProjectOnLine(S[2], S[0], GameSub(S[1], S[0]), PA);
  PointProjectOnLine(B[2], B[0], GameSub(B[1], B[0]), PB);
  // The vector from the foot on the first edge to the third corner shows on which side of that
  // edge the quad lies. Opposite sides make A start from its other end.
  if (Vec3AngleCosine(GameSub(B[2], PB), GameSub(S[2], PA)) < 0)
    GameRotateTwo(A);
}

// Tries the four starting corners of A and stops at the first that suits B. FA is turned in step
// with A. If no round stops, the fourth turn brings A back to its original order.
void QuadMatchCornerOrder(TQuadXZ& A, const TQuadXZ& B)
{
  TQuadXZ FA, FB;
  QuadFlattenXZ(A, FA);
  QuadFlattenXZ(B, FB);
  const TVector3f B12 = GameSub(FB[0], FB[1]), B34 = GameSub(FB[2], FB[3]);
  for (int Round = 0; Round < 4; ++Round) {
    const TVector3f A12 = GameSub(FA[0], FA[1]), A34 = GameSub(FA[2], FA[3]);
    // A round counts only if B's edges p1-p2 and p3-p4 are parallel, A's are opposed, and A's
    // first edge runs within about 8 degrees of B's, in either sense.
    if (std::fabs(GameCosine(B12, B34)) > 0.9999999999 && GameCosine(A12, A34) < -0.9999999999 &&
        std::fabs(GameCosine(A12, B12)) > 0.99) {
      const TVector3f D21 = GameSub(FB[1], FB[0]), D43 = GameSub(FB[3], FB[2]);
      const TVector3f S1 = GameScaled(GameCross(GameSub(FA[0], FB[0]), D21), 1000);
      const TVector3f S2 = GameScaled(GameCross(GameSub(FA[2], FB[0]), D21), 1000);
      const TVector3f S3 = GameScaled(GameCross(GameSub(FA[0], FB[2]), D43), 1000);
      const TVector3f S4 = GameScaled(GameCross(GameSub(FA[2], FB[2]), D43), 1000);
      const Single E = PointLineDistance(FA[0], FB[0], D21), F = PointLineDistance(FA[2], FB[0], D21);
      const Single G = PointLineDistance(FA[0], FB[2], D43), H = PointLineDistance(FA[2], FB[2], D43);
      // On flat points these cross products have only a Y part, so the cosine is 1 when A's first
      // and third corners are on the same side of B's line and -1 when they straddle it. L is for
      // the line p1-p2, M for p3-p4.
      const double L = GameCosine(S1, S2), M = GameCosine(S3, S4);
      bool Stop;
      // With both lines straddled, A's first corner must be nearer to B's p1-p2 than to p3-p4.
      // With only p3-p4 straddled it must be nearer to p1-p2 than A's third corner is; with only
      // p1-p2 straddled it must be farther from p3-p4.
      if (L <= 0 || M <= 0)
        Stop = (L >= 0 || M <= 0) ? ((L <= 0 || M >= 0) ? G > E : E < F) : G > H;
      else
        Stop = GameCosine(S1, S3) >= 0 ? (E < F && G > H) : ((G < E && G < H) || (G > E && E > F));
      if (Stop)
        return;
    }
    GameRotateOne(A);
    GameRotateOne(FA);
  }
}

// One corner of each quad is enough for the containment test: if no edges cross, a quad is wholly
// inside or wholly outside the other, and crossing edges give distance 0 below. The edge distances
// receive the corners with their Y.
Single QuadDistance(const TQuadXZ& A, const TQuadXZ& B)
{
  if (PointInQuadXZ(B[0], B[1], B[2], B[3], A[0].X, A[0].Z) == 1 || PointInQuadXZ(A[0], A[1], A[2], A[3], B[0].X, B[0].Z) == 1)
    return 0;
  Single Best = GameFar;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      Best = std::min(Best, SegmentSegmentDistance(A[I], A[(I + 1) % 4], B[J], B[(J + 1) % 4]));
  return Best;
}

// Takes the same steps as QuadDistance but returns at the first pair of edges closer than 1e-5.
bool QuadsTouch(const TQuadXZ& A, const TQuadXZ& B)
{
  if (PointInQuadXZ(B[0], B[1], B[2], B[3], A[0].X, A[0].Z) == 1 || PointInQuadXZ(A[0], A[1], A[2], A[3], B[0].X, B[0].Z) == 1)
    return true;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      if (SegmentSegmentDistance(A[I], A[(I + 1) % 4], B[J], B[(J + 1) % 4]) < 1e-5f)
        return true;
  return false;
}

// Flattens the corners before measuring, so height does not count. A point on a corner gives 0 at
// once, like one inside.
Single PointQuadDistanceXZ(const TQuadXZ& AQuad, Single AX, Single AZ)
{
  if (PointInQuadXZ(AQuad[0], AQuad[1], AQuad[2], AQuad[3], AX, AZ) != 0)
    return 0;
  const TVector3f P = {AX, 0, AZ};
  Single Best = GameFar;
  for (int I = 0; I < 4; ++I)
    Best = std::min(Best, PointSegmentDistance(P, GameFlat(AQuad[I]), GameFlat(AQuad[(I + 1) % 4])));
  return Best;
}

// Checking both ends covers a segment wholly inside the quad, which would otherwise report its
// distance to the nearest edge.
Single SegmentQuadDistance(const TQuadXZ& AQuad, const TVector3f& A, const TVector3f& B)
{
  if (PointInQuadXZ(AQuad[0], AQuad[1], AQuad[2], AQuad[3], A.X, A.Z) == 1 ||
      PointInQuadXZ(AQuad[0], AQuad[1], AQuad[2], AQuad[3], B.X, B.Z) == 1)
    return 0;
  Single Best = GameFar;
  for (int I = 0; I < 4; ++I)
    Best = std::min(Best, SegmentSegmentDistance(A, B, AQuad[I], AQuad[(I + 1) % 4]));
  return Best;
}

// ---- rectangles, circles, polygons

bool PointInRect(const TGameRect& ARect, Single AX, Single AY)
{
  return ARect.X1 <= AX && AX <= ARect.X2 && ARect.Y1 <= AY && AY <= ARect.Y2;
}

bool RectsOverlap(const TGameRect& A, const TGameRect& B)
{
  return !(A.X2 < B.X1 || B.X2 < A.X1 || A.Y2 < B.Y1 || B.Y2 < A.Y1);
}

// A centre exactly on a corner gives 2, not 1, and is caught by the edge loop at distance 0. That
// comparison is strict, so a circle outside that just reaches an edge does not touch.
bool CircleTouchesRectXZ(const TGameRect& ARect, Single ACX, Single ACZ, Single ARadius)
{
  const TVector3f C[4] = {{ARect.X1, 0, ARect.Y1}, {ARect.X2, 0, ARect.Y1}, {ARect.X2, 0, ARect.Y2}, {ARect.X1, 0, ARect.Y2}};
  if (PointInQuadXZ(C[0], C[1], C[2], C[3], ACX, ACZ) == 1)
    return true;
  const TVector3f P = {ACX, 0, ACZ};
  for (int I = 0; I < 4; ++I)
    if (PointSegmentDistance(P, C[I], C[(I + 1) % 4]) < ARadius)
      return true;
  return false;
}

// Compares squares, which avoids a root; circles that just touch overlap.
bool CirclesOverlap(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2)
{
  const Single DX = X1 - X2, DY = Y1 - Y2;
  return DX * DX + DY * DY <= (R1 + R2) * (R1 + R2);
}

// True only for two separate crossing points: circles that touch from outside or inside, or share
// a centre, give false.
bool CirclesCross(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2)
{
  const Single D = Vec2Length(X1 - X2, Y1 - Y2);
  return R1 + R2 > D && D > std::fabs(R1 - R2);
}

bool CircleInsideCircle(Single X1, Single Y1, Single R1, Single X2, Single Y2, Single R2)
{
  return Vec2Length(X1 - X2, Y1 - Y2) + R2 < R1;
}

bool PointInCircle(Single ACX, Single ACY, Single AR, Single APX, Single APY)
{
  return Vec2Length(APX - ACX, APY - ACY) < AR;
}

// Subtracting the two circle equations leaves the line through both crossings, which is then put
// into the first circle. Note the parameter order: AY2 comes last. The outputs stay untouched when
// the circles do not cross.
void CircleCircleIntersections(Single& AX1, Single& AY1, Single& AX2, Single ACX1, Single ACY1, Single AR1,
                               Single ACX2, Single ACY2, Single AR2, Single& AY2)
{
  if (!CirclesCross(ACX1, ACY1, AR1, ACX2, ACY2, AR2))
    return;
  // Here the line is x = M + V * y, giving a quadratic in y with factors B and W. Circles of
  // radius 5 at (0,0) and (6,0) give M = 3, W = 0, S = 8, so the points are (3,4) and (3,-4).
  if (std::fabs(ACX1 - ACX2) > 1e-5f) {
    const Single V = -(ACY1 - ACY2) / (ACX1 - ACX2);
    const Single M = (ACX1 * ACX1 - ACX2 * ACX2 + ACY1 * ACY1 - ACY2 * ACY2 + AR2 * AR2 - AR1 * AR1) / (2 * (ACX1 - ACX2));
    const Single W = 2 * V * (M - ACX1) - 2 * ACY1;
    const Single B = V * V + 1;
    const Single S = std::sqrt(W * W - 4 * B * ((M - ACX1) * (M - ACX1) + ACY1 * ACY1 - AR1 * AR1));
    AY1 = (S - W) / (2 * B);
    AX1 = M + V * AY1;
    AY2 = (-W - S) / (2 * B);
    AX2 = M + V * AY2;
  } else if (std::fabs(ACY1 - ACY2) > 1e-5f) {
    // With equal X the branch above would divide by nearly zero. The line is horizontal here, so
    // both points share Y and lie H to either side of the centre.
    const Single Y = (ACY1 * ACY1 - ACY2 * ACY2 + AR2 * AR2 - AR1 * AR1) / (2 * (ACY1 - ACY2));
    const Single H = std::sqrt(AR1 * AR1 - (Y - ACY1) * (Y - ACY1));
    AY1 = AY2 = Y;
    AX1 = ACX1 + H;
    AX2 = ACX1 - H;
  }
}

// C is the sine of half the angle that one item takes up seen from the centre, and acos(1 - 2C²)
// is the whole angle. Radii 2 and 1 give C = 1/3, about 38.9 degrees, so 9 items fit. The item
// radius must be above 0.
Integer RingCapacity(Single ACentreRadius, Single AItemRadius)
{
  const Single C = AItemRadius / (AItemRadius + ACentreRadius);
  return FloatFloor(c2Pi / std::acos(1 - 2 * C * C));
}

// Counts the edges crossed by a ray towards +X; an odd number means inside. The last point joins
// the first, and an empty list gives false because the loop does not run.
bool PolygonListContainsPointXZ(const TAffineVectorList& APolygon, const TVector3f& APoint)
{
  const Integer N = APolygon.Count();
  bool Inside = false;
  for (Integer I = N - 1; I >= 0; --I) {
    const TVector3f& P = APolygon[I];
    const TVector3f& Q = APolygon[(I + 1) % N];
    // Each edge includes its lower Z and excludes its upper one, so a ray through a shared corner
    // is not counted twice. Level edges fail both tests, which keeps the division below from
    // dividing by zero.
    if (((P.Z <= APoint.Z && APoint.Z < Q.Z) || (Q.Z <= APoint.Z && APoint.Z < P.Z)) &&
        P.X + (Q.X - P.X) * (APoint.Z - P.Z) / (Q.Z - P.Z) > APoint.X)
      Inside = !Inside;
  }
  return Inside;
}

// ---- directions and headings

Single Vec3DistanceXZ(const TVector3f& A, const TVector3f& B) { return std::sqrt(Vec3DistanceSquaredXZ(A, B)); }

void Vec3DirectionBetween(const TVector3f& A, const TVector3f& B, TVector3f& AOut)
{
  const TVector3f D = GameSub(B, A);
  Vec3Scale(D, AOut, FloatInvSqrt(Vec3LengthSquared(D)));
}

void Vec4DirectionBetween(const TVector4f& A, const TVector4f& B, TVector4f& AOut)
{
  TVector3f D;
  Vec3DirectionBetween({A.X, A.Y, A.Z}, {B.X, B.Y, B.Z}, D);
  AOut = {D.X, D.Y, D.Z, 0};
}

// Points from B to A, the reverse of Vec3DirectionBetween with the same arguments.
void Vec3NormalizedDifference(const TVector3f& A, const TVector3f& B, TVector3f& AOut)
{
  const TVector3f D = GameSub(A, B);
  Vec3Scale(D, AOut, FloatInvSqrt(Vec3LengthSquared(D)));
}

// AAngle is measured from the axis, so 30 describes a cone 60 degrees wide. Its surface belongs to
// it.
bool PointInConeDeg(const TVector3f& AOrigin, const TVector3f& ADirection, const TVector3f& APoint, Single AAngle)
{
  return Vec3AngleCosine(ADirection, GameSub(APoint, AOrigin)) >= std::cos(DegreesToRadians(AAngle));
}

// Gives the opposite of Vec3FromHeadingDeg: 0 is -Z and 90 is -X, whereas a heading of 0 is +Z and
// 90 is +X.
void Vec3FromAngleDegXZ(TVector3f& AOut, Single AAngle)
{
  Single S, C;
  FloatSinCos(DegreesToRadians(AAngle + 90), S, C);
  AOut = {C, 0, -S};
}

void Vec3FromHeadingDeg(TVector3f& AOut, Single AHeading)
{
  Single S, C;
  FloatSinCos(DegreesToRadians(AHeading), S, C);
  AOut = {S, 0, C};
}

Single Vec3HeadingDeg(const TVector3f& ADirection)
{
  // Why: a cosine that rounds past ±1 would make the heading not a number.
  const Single A = RadiansToDegrees(FloatArcCos(std::clamp(Vec3AngleCosine(ZAxis3f, ADirection), -1.0f, 1.0f)));
  // The arc cosine covers only 0 to 180, so directions with negative X are mirrored: -X measures
  // 90 and becomes 270. The angle is taken in space, so a direction with height gives a different
  // value from its flat one.
  return GameCross(ADirection, ZAxis3f).Y > 0 ? 360 - A : A;
}

// The cosine sets the size of the angle and only the sign of ASine is used, to choose the half
// turn.
Single AngleFromSinCos(Single ASine, Single ACosine)
{
  Single A = FloatArcCos(FloatClamp(ACosine, -1, 1));
  if (ASine < 0)
    A = -A;
  return AngleNormalizeRad(A);
}

Single Vec3SignedAngleDeg(const TVector3f& A, const TVector3f& B)
{
  TVector3f NA, NB;
  Vec3Normalized(A, NA);
  Vec3Normalized(B, NB);
  const TVector3f K = GameCross(NA, NB);
  const Single Angle = RadiansToDegrees(AngleFromSinCos(Vec3Length(K), Vec3Dot(NA, NB)));
  // The length passed as the sine has no sign, so the side comes from K.Y. Turning from +Z to +X
  // gives -90, opposite to the sense in which headings grow.
  return K.Y > 0 ? -Angle : Angle;
}

// ---- terrain corner codes

Integer CornerMaskAtlasCell(Integer AMask, Byte AVariation, Integer AKind)
{
  if ((AKind != 0 && AKind != 1) || AMask < 1 || AMask > 15)
    return 0;
  // Masks start at 1 and the table at 0: mask 6 reads entry 5 and gives 9. The variation matters
  // only for the full mask 15.
  if (AMask < 15)
    return GameRotatedMask[AMask - 1];
  if (AKind == 0)
    return GameFullMaskTwo[AVariation & 1];
  // The 256 variations are shared unevenly: 136 go to the first six entries, 68 to the next four,
  // 34 to the next four and 18 to the last four, so later cells turn up less often.
  if (AVariation < 136)
    return GameFullMaskVariations[AVariation % 6];
  if (AVariation < 204)
    return GameFullMaskVariations[6 + (AVariation & 3)];
  if (AVariation < 238)
    return GameFullMaskVariations[10 + (AVariation & 3)];
  return GameFullMaskVariations[14 + (AVariation & 3)];
}

Integer CornerMaskAtlasCellMirrored(Integer AMask, Byte AVariation)
{
  // Why: a mask outside 0..15 would read past the 32-entry table.
  if (AMask < 0 || AMask > 15)
    return 0;
  // Each mask owns two neighbouring entries and the variation's low bit picks one: mask 3 gives 3
  // for an even variation and 19 for an odd one.
  return GameMirroredMask[2 * AMask + (AVariation & 1)];
}

// Only a value of exactly 1 sets a bit. Corners 1 and 2 carry 2 and 4, so the bits do not follow
// corner order: {1, 0, 1, 0} gives 8 + 4 = 12.
Integer CornerHighMask(const TCornerRecord& ARecord)
{
  return (ARecord[0] == 1 ? 8 : 0) | (ARecord[1] == 1 ? 2 : 0) | (ARecord[2] == 1 ? 4 : 0) | (ARecord[3] == 1 ? 1 : 0);
}

// Later tests override earlier ones, so a word with all four bytes set gives 3. Any non-zero byte
// counts as set: 0x0101 sets corners 0 and 1 and gives 2.
Integer CornerPairKind(Cardinal AFlags)
{
  const bool F0 = GameByte(AFlags, 0), F1 = GameByte(AFlags, 1), F2 = GameByte(AFlags, 2), F3 = GameByte(AFlags, 3);
  Integer Kind = 0;
  if (F1 && F3)
    Kind = 1;
  if (F0 && F1)
    Kind = 2;
  if (F2 && F3)
    Kind = 3;
  return Kind;
}

void CornerPatternName(const TCornerRecord& A, const TCornerRecord& B, Cardinal AFlags, String& AOut)
{
  AOut.clear();
  const Integer MA = CornerHighMask(A), MB = CornerHighMask(B);
  for (const TGamePatternRow& Row : GamePatterns[CornerPairKind(AFlags)]) {
    // One record must match while the other has no corner at 1. With no flags, {1, 0, 0, 0}
    // against all zeros gives mask 8 and "HLAA".
    const bool Match = Row.OnA ? (MA == Row.Value && MB == 0) : (MA == 0 && MB == Row.Value);
    if (Match) {
      AOut = Row.Name;
      return;
    }
  }
}

void Int4FromBytes(Byte A, Byte B, Byte C, Byte D, TCornerRecord& AOut) { AOut = {A, B, C, D}; }

// Zero bytes in A match anything, so the order of the arguments matters: 0x0201 matches
// 0x05000201, but not the other way round.
bool BytesMatchWhereSet(Cardinal A, Cardinal B)
{
  for (int I = 0; I < 4; ++I)
    if (GameByte(A, I) != 0 && GameByte(A, I) != GameByte(B, I))
      return false;
  return true;
}

Integer NonZeroByteCount(Cardinal AWord)
{
  Integer N = 0;
  for (int I = 0; I < 4; ++I)
    N += GameByte(AWord, I) != 0;
  return N;
}

// Compares how many bytes are non-zero, not the values: 0x0101 wins over 0xFF.
Cardinal MoreSetBytes(Cardinal A, Cardinal B) { return NonZeroByteCount(A) > NonZeroByteCount(B) ? A : B; }
Cardinal FewerSetBytes(Cardinal A, Cardinal B) { return NonZeroByteCount(A) < NonZeroByteCount(B) ? A : B; }
