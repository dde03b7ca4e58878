// vector_geometry.h - vector, matrix and quaternion routines on the records of vector_types.h.
// Plain re-entrant functions: no allocation, no exceptions; degenerate input gives infinities or
// not-a-numbers unless a routine says otherwise. Outputs may alias inputs in every routine here.
#pragma once

#include "qvrbase/core/vector_types.h"

// Arithmetic runs in double and is rounded to Single when stored. Why: a product of two Singles is
// exact in double and a sum of a few such products is rounded once at 53 bits, so the stored Singles
// are those of extended-precision arithmetic; plain Single arithmetic would round every product and
// lose the low bits of differences (cross products, determinants, transforms of large coordinates).
// Single additions, subtractions and scalings keep Single arithmetic: one correctly rounded
// operation gives the same Single either way. Scalar results are returned as Single: callers store
// them in the Single records and fields, where the wider value would be rounded the same way.
using TVectorWide = double;

inline TVectorWide VecWide(Single AF) { return TVectorWide(AF); }

// The hot routines are inline, so loops over arrays keep them in registers.
inline void Vec3Add(const TVector3f& A, const TVector3f& B, TVector3f& AOut) { AOut = {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
inline void Vec4Add(const TVector4f& A, const TVector4f& B, TVector4f& AOut) { AOut = {A.X + B.X, A.Y + B.Y, A.Z + B.Z, A.W + B.W}; }
inline void Vec3Sub(const TVector3f& A, const TVector3f& B, TVector3f& AOut) { AOut = {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
inline void Vec4Sub(const TVector4f& A, const TVector4f& B, TVector4f& AOut) { AOut = {A.X - B.X, A.Y - B.Y, A.Z - B.Z, A.W - B.W}; }

// A + B * F in wide arithmetic, rounded once.
inline Single VecAddScaled1(Single A, Single B, Single F) { return Single(VecWide(A) + VecWide(B) * F); }

inline void Vec3AddScaled(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AF)
{
  AOut = {VecAddScaled1(A.X, B.X, AF), VecAddScaled1(A.Y, B.Y, AF), VecAddScaled1(A.Z, B.Z, AF)};
}

inline void Vec4AddScaled(const TVector4f& A, const TVector4f& B, TVector4f& AOut, Single AF)
{
  AOut = {VecAddScaled1(A.X, B.X, AF), VecAddScaled1(A.Y, B.Y, AF), VecAddScaled1(A.Z, B.Z, AF),
          VecAddScaled1(A.W, B.W, AF)};
}

inline TVectorWide Vec3DotWide(const TVector3f& A, const TVector3f& B)
{
  return VecWide(A.X) * B.X + VecWide(A.Y) * B.Y + VecWide(A.Z) * B.Z;
}
inline Single Vec3Dot(const TVector3f& A, const TVector3f& B) { return Single(Vec3DotWide(A, B)); }
inline Single Vec4Dot(const TVector4f& A, const TVector4f& B)
{
  return Single(VecWide(A.X) * B.X + VecWide(A.Y) * B.Y + VecWide(A.Z) * B.Z + VecWide(A.W) * B.W);
}

inline void Vec3Cross(const TVector3f& A, const TVector3f& B, TVector3f& AOut)
{
  AOut = {Single(VecWide(A.Y) * B.Z - VecWide(A.Z) * B.Y), Single(VecWide(A.Z) * B.X - VecWide(A.X) * B.Z),
          Single(VecWide(A.X) * B.Y - VecWide(A.Y) * B.X)};
}

inline Single Vec3LengthSquared(const TVector3f& AV) { return Single(Vec3DotWide(AV, AV)); }

inline Single Vec3DistanceSquared(const TVector3f& A, const TVector3f& B)
{
  const TVectorWide DX = VecWide(A.X) - B.X, DY = VecWide(A.Y) - B.Y, DZ = VecWide(A.Z) - B.Z;
  return Single(DX * DX + DY * DY + DZ * DZ);
}

inline void Vec3Scale(const TVector3f& AV, TVector3f& AOut, Single AF) { AOut = {AV.X * AF, AV.Y * AF, AV.Z * AF}; }
inline void Vec4Scale(const TVector4f& AV, TVector4f& AOut, Single AF) { AOut = {AV.X * AF, AV.Y * AF, AV.Z * AF, AV.W * AF}; }

// A + (B - A) * T in wide arithmetic, rounded once.
inline Single VecLerp1(Single A, Single B, Single T) { return Single(VecWide(A) + (VecWide(B) - A) * T); }

inline void Vec3Lerp(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AT)
{
  AOut = {VecLerp1(A.X, B.X, AT), VecLerp1(A.Y, B.Y, AT), VecLerp1(A.Z, B.Z, AT)};
}

inline void Vec4Lerp(const TVector4f& A, const TVector4f& B, TVector4f& AOut, Single AT)
{
  AOut = {VecLerp1(A.X, B.X, AT), VecLerp1(A.Y, B.Y, AT), VecLerp1(A.Z, B.Z, AT), VecLerp1(A.W, B.W, AT)};
}

inline void Vec4Transform(const TVector4f& AV, const TMatrix4f& AM, TVector4f& AOut)
{
  const TVectorWide X = AV.X, Y = AV.Y, Z = AV.Z, W = AV.W;
  AOut = {Single(X * AM[0].X + Y * AM[1].X + Z * AM[2].X + W * AM[3].X),
          Single(X * AM[0].Y + Y * AM[1].Y + Z * AM[2].Y + W * AM[3].Y),
          Single(X * AM[0].Z + Y * AM[1].Z + Z * AM[2].Z + W * AM[3].Z),
          Single(X * AM[0].W + Y * AM[1].W + Z * AM[2].W + W * AM[3].W)};
}

inline void Vec3TransformPoint(const TVector3f& AV, const TMatrix4f& AM, TVector3f& AOut)
{
  const TVectorWide X = AV.X, Y = AV.Y, Z = AV.Z;
  AOut = {Single(X * AM[0].X + Y * AM[1].X + Z * AM[2].X + AM[3].X),
          Single(X * AM[0].Y + Y * AM[1].Y + Z * AM[2].Y + AM[3].Y),
          Single(X * AM[0].Z + Y * AM[1].Z + Z * AM[2].Z + AM[3].Z)};
}

inline void Vec3TransformDirection(const TVector3f& AV, const TMatrix4f& AM, TVector3f& AOut)
{
  const TVectorWide X = AV.X, Y = AV.Y, Z = AV.Z;
  AOut = {Single(X * AM[0].X + Y * AM[1].X + Z * AM[2].X),
          Single(X * AM[0].Y + Y * AM[1].Y + Z * AM[2].Y),
          Single(X * AM[0].Z + Y * AM[1].Z + Z * AM[2].Z)};
}

// ---- the rest

// Makers and copies
TVector2f Vec2Make(Single AX, Single AY);
TTexPoint TexPointMake(Single AS, Single AT);
TVector3f Vec3Make(Single AX, Single AY, Single AZ);
void Vec3Set(TVector3f& AV, Single AX, Single AY, Single AZ);
inline constexpr auto& Vec3Init = Vec3Set;
inline constexpr auto& Vec3SetXYZ = Vec3Set;
void Vec3Copy(const TVector4f& ASource, TVector3f& ADestination);
void Vec3Copy(const TVector3f& ASource, TVector3f& ADestination);
void Vec3Assign(TVector3f& ADestination, const TVector3f& ASource);
inline constexpr auto& Vec3AssignAlt = Vec3Assign;
TVector4f Vec4Make(Single AX, Single AY, Single AZ, Single AW);
inline constexpr auto& Vec4Set = Vec4Make;
TVector4f Vec4MakePoint(Single AX, Single AY, Single AZ);
void Vec4MakePointAlt(TVector4f& AV, Single AX, Single AY, Single AZ);
void Vec4FromVec3(const TVector3f& ASource, TVector4f& ADestination, Single AW);
void Vec4SetFromVec3(TVector4f& ADestination, const TVector3f& ASource, Single AW);
void Vec4PointFromVec3(const TVector3f& ASource, TVector4f& ADestination);
void Vec4SetPointFromVec3(TVector4f& ADestination, const TVector3f& ASource);
inline constexpr auto& Vec4SetPointFromVec3Alt = Vec4SetPointFromVec3;
void Vec4SetDirFromVec3(TVector4f& ADestination, const TVector3f& ASource);
inline constexpr auto& Vec4SetDirFromVec3Alt = Vec4SetDirFromVec3;
void Vec4Assign(TVector4f& ADestination, const TVector4f& ASource);
void Vec4Clear(TVector4f& AV);
void Vec4ToDouble(Double* ADestination, const TVector4f& ASource);  // four doubles
void Mat4ToDouble(TMatrix4d& ADestination, const TMatrix4f& ASource);
void Mat3FromMat4(TMatrix3f& ADestination, const TMatrix4f& ASource);

// Addition, subtraction, combination
inline constexpr auto& Vec3AddAlt = Vec3Add;
inline constexpr auto& Vec3AddAlt2 = Vec3Add;
void Vec3AddInPlace(TVector3f& A, const TVector3f& B);
inline constexpr auto& Vec3AddInPlaceAlt = Vec3AddInPlace;
void Vec4AddInPlace(TVector4f& A, const TVector4f& B);
void Vec3AddScalar(const TVector3f& AV, TVector3f& AOut, Single AF);
void Vec3AddScalarInPlace(TVector3f& AV, Single AF);
// ADest[i] := ASource[i] + ADelta for ACount items; ACount <= 0 writes nothing.
void Vec3ArrayAdd(const TVector3f* ASource, const TVector3f& ADelta, Integer ACount, TVector3f* ADest);
inline constexpr auto& Vec3SubAlt = Vec3Sub;
void Vec4SubXYZ(const TVector4f& A, const TVector4f& B, TVector4f& AOut);      // W := 0
void Vec4SubXYZKeepW(const TVector4f& A, const TVector4f& B, TVector4f& AOut); // W := A.W
inline constexpr auto& Vec4SubAlt = Vec4Sub;
void Vec3SubInPlace(TVector3f& A, const TVector3f& B);
void Vec4SubInPlace(TVector4f& A, const TVector4f& B);
void Vec3SubScalar(const TVector3f& AV, TVector3f& AOut, Single AF);
void Vec3AddScaledAlt(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AF);
void Vec3AddScaledInPlace(TVector3f& AV, const TVector3f& AW, const Single& AF);
inline constexpr auto& Vec3AddScaledInPlaceAlt = Vec3AddScaledInPlace;
inline constexpr auto& Vec3AddScaledInPlaceAlt2 = Vec3AddScaledInPlace;
void Vec4AddScaledInPlace(TVector4f& AV, const TVector4f& AW, const Single& AF);
void Vec3WeightedSum(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AFA, Single AFB);
void Vec4WeightedSum(const TVector4f& A, const TVector4f& B, TVector4f& AOut, Single AFA, Single AFB);
void Vec3AddTransformedDirInPlace(TVector3f& AV, const TVector3f& AW, const TMatrix4f& AM, Single AF);
void Vec3AddTransformedPointInPlace(TVector3f& AV, const TVector3f& AW, const TMatrix4f& AM, Single AF);

// Products, lengths, distances
inline constexpr auto& Vec3DotAlt = Vec3Dot;
// (A - B) . AN: the signed distance of A from the plane through B with unit normal AN.
Single Vec3DotDifference(const TVector3f& A, const TVector3f& B, const TVector3f& AN);
inline constexpr auto& Vec3DotDifferenceAlt = Vec3DotDifference;
inline constexpr auto& Vec3CrossAlt = Vec3Cross;
inline constexpr auto& Vec3CrossAlt2 = Vec3Cross;
void Vec4Cross(const TVector4f& A, const TVector4f& B, TVector4f& AOut);      // of XYZ, W := 0
inline constexpr auto& Vec4CrossAlt = Vec4Cross;
Single Vec2Length(Single AX, Single AY);
Single Vec2LengthSquared(Single AX, Single AY);
Single Vec3LengthXYZ(Single AX, Single AY, Single AZ);
Single Vec3Length(const TVector3f& AV);
Single Vec3Length(const TVector4f& AV);                                       // of XYZ
inline Single Vec3LengthAlt(const TVector3f& AV) { return Vec3Length(AV); }
Single Vec3LengthXZ(const TVector3f& AV);
inline constexpr auto& Vec3LengthSquaredAlt = Vec3LengthSquared;
Single Vec3AngleCosine(const TVector3f& A, const TVector3f& B);               // no zero test
Single Vec3Distance(const TVector3f& A, const TVector3f& B);
inline constexpr auto& Vec3DistanceAlt = Vec3Distance;
inline constexpr auto& Vec3DistanceSquaredAlt = Vec3DistanceSquared;
Single Vec3DistanceSquaredXZ(const TVector3f& A, const TVector3f& B);
Single Vec3ManhattanDistance(const TVector3f& A, const TVector3f& B);
Single Vec3MaxComponent(const TVector3f& AV);
inline constexpr auto& Vec3MaxComponentAlt = Vec3MaxComponent;

// Normalisation, negation, scaling, comparison (no zero tests)
void Vec3NormalizeInPlace(TVector3f& AV);
void Vec3Normalized(const TVector3f& ASource, TVector3f& ADestination);
void Vec3ArrayNormalize(TVector3f* AItems, Integer ACount);
void Vec4NormalizeInPlace(TVector4f& AV);                                     // XYZ, W := 0
void Vec4Normalized(const TVector4f& ASource, TVector4f& ADestination);       // XYZ, W := 0
void Vec4NormalizeFullInPlace(TVector4f& AV);                                 // all four, for planes
void Vec3Negate(const TVector3f& AV, TVector3f& AOut);
void Vec4Negate(const TVector4f& AV, TVector4f& AOut);
void Vec3NegateInPlace(TVector3f& AV);
void Vec4NegateInPlace(TVector4f& AV);
inline constexpr auto& Vec3ScaleAlt = Vec3Scale;
inline constexpr auto& Vec4ScaleAlt = Vec4Scale;
void Vec3ScaleInPlace(TVector3f& AV, Single AF);
void Vec4ScaleInPlace(TVector4f& AV, Single AF);
void Vec3Multiply(const TVector3f& A, const TVector3f& B, TVector3f& AOut);
void Vec3MultiplyInPlace(TVector3f& AV, const TVector3f& AW);
void Vec4MultiplyInPlace(TVector4f& AV, const TVector4f& AW);
void Vec4Abs(const TVector4f& ASource, TVector4f& ADestination);
void Vec4MaxInPlace(TVector4f& AV, const TVector4f& AW);
bool Vec3Equal(const TVector3f& A, const TVector3f& B);                       // bit-identical
inline constexpr auto& Vec3EqualAlt = Vec3Equal;
bool Vec4Equal(const TVector4f& A, const TVector4f& B);                       // bit-identical: 0 <> -0
bool Vec3IsNull(const TVector3f& AV);                                         // -0 counts as 0
bool Mat4Equal(const TMatrix4f& A, const TMatrix4f& B);                       // as floating values
void Vec3ProjectOnPlane(const TVector3f& AV, const TVector3f& AN, TVector3f& AOut);
void Vec3Reflect(const TVector3f& AV, const TVector3f& AN, TVector3f& AOut);

// Interpolation
inline constexpr auto& Vec3LerpFast = Vec3Lerp;
inline constexpr auto& Vec4LerpFast = Vec4Lerp;
void Vec3ArrayLerp(const TVector3f* A, const TVector3f* B, Integer ACount, TVector3f* AOut, Single AT);
void Vec4ArrayLerp(const TVector4f* A, const TVector4f* B, Integer ACount, TVector4f* AOut, Single AT);
void Mat4Lerp(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& AOut, Single AT);
// A and B hold rotation angles in radians about X, Y and Z.
void Vec3BlendAngles(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AT);

// Rotations of vectors (radians). The single-axis ones about X and Z turn the other way from the
// rotation matrices; about Y the same way.
void Vec3RotateAroundX(const TVector3f& AV, TVector3f& AOut, Single AAngle);
void Vec3RotateAroundY(const TVector3f& AV, TVector3f& AOut, Single AAngle);
inline constexpr auto& Vec3RotateAroundYAlt = Vec3RotateAroundY;
void Vec3RotateAroundYInPlace(TVector3f& AV, Single AAngle);
void Vec3RotateAroundZ(const TVector3f& AV, TVector3f& AOut, Single AAngle);
void Vec3RotateAroundAxis(const TVector3f& AV, const TVector3f& AAxis, TVector3f& AOut, Single AAngle);
void Vec3RotateAroundAxisInPlace(TVector3f& AV, const TVector3f& AAxis, Single AAngle);
void Vec4RotateAroundAxis(const TVector4f& AV, const TVector3f& AAxis, TVector4f& AOut, Single AAngle);
inline constexpr auto& Vec4RotateAroundAxisAlt = Vec4RotateAroundAxis;
void Vec4RotateAroundAxisInPlace(TVector4f& AV, const TVector3f& AAxis, Single AAngle);
inline constexpr auto& Vec4RotateAroundAxisInPlaceAlt = Vec4RotateAroundAxisInPlace;

// Matrix builders
void Mat4ScaleTranslation(const TVector3f& AScale, const TVector3f& AOffset, TMatrix4f& AOut);
TMatrix4f Mat4RotationXSinCos(Single ASine, Single ACosine);
TMatrix4f Mat4RotationYSinCos(Single ASine, Single ACosine);
TMatrix4f Mat4RotationZSinCos(Single ASine, Single ACosine);   // +X towards +Y for a positive angle
// Turns clockwise seen from the axis tip (+X towards -Y about +Z): the opposite of the SinCos builders.
void Mat4FromAxisAngle(const TVector3f& AAxis, TMatrix4f& AOut, Single AAngle);
inline constexpr auto& Mat4FromAxisAngleAlt = Mat4FromAxisAngle;

// Matrix operations
void Mat4Multiply(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& AOut);    // A first, then B
inline constexpr auto& Mat4MultiplyAlt = Mat4Multiply;
void Vec3TransformPointTo(TVector3f& AOut, const TVector3f& AV, const TMatrix4f& AM);
void Vec3TransformDirectionTo(TVector3f& AOut, const TVector3f& AV, const TMatrix4f& AM);
void Vec3TransformByMat3(const TVector3f& AV, const TMatrix3f& AM, TVector3f& AOut);
Single Determinant3x3(Single A1, Single A2, Single A3, Single B1, Single B2, Single B3,
                      Single C1, Single C2, Single C3);
Single Mat3Determinant(const TMatrix3f& AM);
Single Mat4Determinant(const TMatrix4f& AM);
void Mat4AdjointInPlace(TMatrix4f& AM);
// The identity when abs(determinant) < EpsilonTiny.
void Mat4InvertInPlace(TMatrix4f& AM);
// Exact for rotations with a uniform scale plus a translation; the identity for a zero row 0.
void Mat4InvertRigid(const TMatrix4f& AM, TMatrix4f& AOut);
void Mat4TransposeInPlace(TMatrix4f& AM);
// ADestination[j][i] := AF * ASource[i][j] for i, j < 3; the rest of ADestination is untouched.
void Mat4TransposeScaled3x3(const TMatrix4f& ASource, TMatrix4f& ADestination, const Single& AF);
void Mat4ScaleInPlace(TMatrix4f& AM, Single AF);
void Mat4TranslateInPlace(TMatrix4f& AM, const TVector3f& AV);
// Row 1 keeps its direction, row 0 is rebuilt; row 3 := (0, 0, 0, 1).
void Mat4NormalizeInPlace(TMatrix4f& AM);

// Scale X, Y, Z; shear XY, XZ, YZ; rotation X, Y, Z (radians); translation X, Y, Z; perspective X, Y, Z, W.
struct TMatrixDecomposition
{
  Single ScaleX = 0, ScaleY = 0, ScaleZ = 0;
  Single ShearXY = 0, ShearXZ = 0, ShearYZ = 0;
  Single RotateX = 0, RotateY = 0, RotateZ = 0;
  Single TranslateX = 0, TranslateY = 0, TranslateZ = 0;
  Single PerspectiveX = 0, PerspectiveY = 0, PerspectiveZ = 0, PerspectiveW = 0;
};
static_assert(sizeof(TMatrixDecomposition) == 64);
// False for a matrix with M[3][3] = 0 or a singular upper part.
bool Mat4Decompose(const TMatrix4f& AM, TMatrixDecomposition& AOut);

// Quaternions
Single QuatMagnitude(const TQuaternion& AQ);
// The identity when the magnitude is not above EpsilonFine.
void QuatNormalizeInPlace(TQuaternion& AQ);
void QuatMultiply(const TQuaternion& A, const TQuaternion& B, TQuaternion& AOut);  // Hamilton product
void QuatFromAxisAngleDeg(const TVector3f& AAxis, TQuaternion& AOut, Single AAngle);
// AOrder 0..5: XYZ, XZY, YXZ, YZX, ZXY, ZYX products of the three axis rotations (see the .cpp table).
void QuatFromEulerDeg(Integer AOrder, TQuaternion& AOut, Single AX, Single AY, Single AZ);
// The same, blending across the gimbal angle of the middle rotation.
void QuatFromEulerDegSafe(Integer AOrder, TQuaternion& AOut, Single AX, Single AY, Single AZ);
void QuatSlerp(const TQuaternion& A, const TQuaternion& B, TQuaternion& AOut, Single AT);
// A row vector times the result is rotated as q v q*.
void QuatToMatrix(const TQuaternion& AQ, TMatrix4f& AOut);
