// vector_geometry.cpp - vector, matrix and quaternion routines.
#include "qvrbase/core/vector_geometry.h"

#include <cmath>
#include <cstring>

#include "qvrbase/core/geometry.h"

TVector2f Vec2Make(Single AX, Single AY) { return {AX, AY}; }
TTexPoint TexPointMake(Single AS, Single AT) { return {AS, AT}; }
TVector3f Vec3Make(Single AX, Single AY, Single AZ) { return {AX, AY, AZ}; }
void Vec3Set(TVector3f& AV, Single AX, Single AY, Single AZ) { AV = {AX, AY, AZ}; }
void Vec3Copy(const TVector4f& ASource, TVector3f& ADestination) { ADestination = {ASource.X, ASource.Y, ASource.Z}; }
void Vec3Copy(const TVector3f& ASource, TVector3f& ADestination) { ADestination = ASource; }
void Vec3Assign(TVector3f& ADestination, const TVector3f& ASource) { ADestination = ASource; }
TVector4f Vec4Make(Single AX, Single AY, Single AZ, Single AW) { return {AX, AY, AZ, AW}; }
TVector4f Vec4MakePoint(Single AX, Single AY, Single AZ) { return {AX, AY, AZ, 1}; }
void Vec4MakePointAlt(TVector4f& AV, Single AX, Single AY, Single AZ) { AV = {AX, AY, AZ, 1}; }
void Vec4FromVec3(const TVector3f& ASource, TVector4f& ADestination, Single AW) { ADestination = {ASource.X, ASource.Y, ASource.Z, AW}; }
void Vec4SetFromVec3(TVector4f& ADestination, const TVector3f& ASource, Single AW) { Vec4FromVec3(ASource, ADestination, AW); }
void Vec4PointFromVec3(const TVector3f& ASource, TVector4f& ADestination) { Vec4FromVec3(ASource, ADestination, 1); }
void Vec4SetPointFromVec3(TVector4f& ADestination, const TVector3f& ASource) { Vec4FromVec3(ASource, ADestination, 1); }
void Vec4SetDirFromVec3(TVector4f& ADestination, const TVector3f& ASource) { Vec4FromVec3(ASource, ADestination, 0); }
void Vec4Assign(TVector4f& ADestination, const TVector4f& ASource) { ADestination = ASource; }
void Vec4Clear(TVector4f& AV) { AV = {0, 0, 0, 0}; }

void Vec4ToDouble(Double* ADestination, const TVector4f& ASource)
{
  for (int I = 0; I < 4; ++I)
    ADestination[I] = ASource[I];
}

void Mat4ToDouble(TMatrix4d& ADestination, const TMatrix4f& ASource)
{
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      ADestination.V[I][J] = ASource[I][J];
}

void Mat3FromMat4(TMatrix3f& ADestination, const TMatrix4f& ASource)
{
  for (int I = 0; I < 3; ++I)
    ADestination[I] = {ASource[I].X, ASource[I].Y, ASource[I].Z};
}

// ---- addition, subtraction, combination

void Vec3AddInPlace(TVector3f& A, const TVector3f& B) { Vec3Add(A, B, A); }
void Vec4AddInPlace(TVector4f& A, const TVector4f& B) { Vec4Add(A, B, A); }
void Vec3AddScalar(const TVector3f& AV, TVector3f& AOut, Single AF) { AOut = {AV.X + AF, AV.Y + AF, AV.Z + AF}; }
void Vec3AddScalarInPlace(TVector3f& AV, Single AF) { Vec3AddScalar(AV, AV, AF); }

void Vec3ArrayAdd(const TVector3f* ASource, const TVector3f& ADelta, Integer ACount, TVector3f* ADest)
{
  const TVector3f D = ADelta;
  for (Integer I = 0; I < ACount; ++I)
    ADest[I] = {ASource[I].X + D.X, ASource[I].Y + D.Y, ASource[I].Z + D.Z};
}

void Vec4SubXYZ(const TVector4f& A, const TVector4f& B, TVector4f& AOut) { AOut = {A.X - B.X, A.Y - B.Y, A.Z - B.Z, 0}; }
void Vec4SubXYZKeepW(const TVector4f& A, const TVector4f& B, TVector4f& AOut) { AOut = {A.X - B.X, A.Y - B.Y, A.Z - B.Z, A.W}; }
void Vec3SubInPlace(TVector3f& A, const TVector3f& B) { Vec3Sub(A, B, A); }
void Vec4SubInPlace(TVector4f& A, const TVector4f& B) { Vec4Sub(A, B, A); }
void Vec3SubScalar(const TVector3f& AV, TVector3f& AOut, Single AF) { AOut = {AV.X - AF, AV.Y - AF, AV.Z - AF}; }


void Vec3AddScaledAlt(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AF) { Vec3WeightedSum(A, B, AOut, 1, AF); }
void Vec3AddScaledInPlace(TVector3f& AV, const TVector3f& AW, const Single& AF) { Vec3AddScaled(AV, AW, AV, AF); }


void Vec4AddScaledInPlace(TVector4f& AV, const TVector4f& AW, const Single& AF) { Vec4AddScaled(AV, AW, AV, AF); }

namespace {

Single VectorGeometryWeighted(Single A, Single B, Single AFA, Single AFB)
{
  return Single(VecWide(A) * AFA + VecWide(B) * AFB);
}

// AV + (AW * AM) * AF, the translation row added when APoint.
void VectorGeometryAddTransformed(TVector3f& AV, const TVector3f& AW, const TMatrix4f& AM, Single AF, bool APoint)
{
  const TVectorWide X = AW.X, Y = AW.Y, Z = AW.Z, T = APoint ? 1 : 0;
  TVector3f R;
  for (int J = 0; J < 3; ++J)
    R[J] = Single(AV[J] + (X * AM[0][J] + Y * AM[1][J] + Z * AM[2][J] + T * AM[3][J]) * AF);
  AV = R;
}

} // namespace

void Vec3WeightedSum(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AFA, Single AFB)
{
  AOut = {VectorGeometryWeighted(A.X, B.X, AFA, AFB), VectorGeometryWeighted(A.Y, B.Y, AFA, AFB),
          VectorGeometryWeighted(A.Z, B.Z, AFA, AFB)};
}

void Vec4WeightedSum(const TVector4f& A, const TVector4f& B, TVector4f& AOut, Single AFA, Single AFB)
{
  AOut = {VectorGeometryWeighted(A.X, B.X, AFA, AFB), VectorGeometryWeighted(A.Y, B.Y, AFA, AFB),
          VectorGeometryWeighted(A.Z, B.Z, AFA, AFB), VectorGeometryWeighted(A.W, B.W, AFA, AFB)};
}

void Vec3AddTransformedDirInPlace(TVector3f& AV, const TVector3f& AW, const TMatrix4f& AM, Single AF)
{
  VectorGeometryAddTransformed(AV, AW, AM, AF, false);
}

void Vec3AddTransformedPointInPlace(TVector3f& AV, const TVector3f& AW, const TMatrix4f& AM, Single AF)
{
  VectorGeometryAddTransformed(AV, AW, AM, AF, true);
}

// ---- products, lengths, distances


Single Vec3DotDifference(const TVector3f& A, const TVector3f& B, const TVector3f& AN)
{
  return Single((VecWide(A.X) - B.X) * AN.X + (VecWide(A.Y) - B.Y) * AN.Y + (VecWide(A.Z) - B.Z) * AN.Z);
}


void Vec4Cross(const TVector4f& A, const TVector4f& B, TVector4f& AOut)
{
  AOut = {Single(VecWide(A.Y) * B.Z - VecWide(A.Z) * B.Y), Single(VecWide(A.Z) * B.X - VecWide(A.X) * B.Z),
          Single(VecWide(A.X) * B.Y - VecWide(A.Y) * B.X), 0};
}

namespace {

TVectorWide VectorGeometryLength(Single AX, Single AY, Single AZ)
{
  return std::sqrt(VecWide(AX) * AX + VecWide(AY) * AY + VecWide(AZ) * AZ);
}

} // namespace

Single Vec2Length(Single AX, Single AY) { return Single(std::sqrt(VecWide(AX) * AX + VecWide(AY) * AY)); }
Single Vec2LengthSquared(Single AX, Single AY) { return Single(VecWide(AX) * AX + VecWide(AY) * AY); }
Single Vec3LengthXYZ(Single AX, Single AY, Single AZ) { return Single(VectorGeometryLength(AX, AY, AZ)); }
Single Vec3Length(const TVector3f& AV) { return Vec3LengthXYZ(AV.X, AV.Y, AV.Z); }
Single Vec3Length(const TVector4f& AV) { return Vec3LengthXYZ(AV.X, AV.Y, AV.Z); }
Single Vec3LengthXZ(const TVector3f& AV) { return Single(std::sqrt(VecWide(AV.X) * AV.X + VecWide(AV.Z) * AV.Z)); }

Single Vec3AngleCosine(const TVector3f& A, const TVector3f& B)
{
  return Single(Vec3DotWide(A, B) / std::sqrt(Vec3DotWide(A, A) * Vec3DotWide(B, B)));
}

Single Vec3Distance(const TVector3f& A, const TVector3f& B)
{
  const TVectorWide DX = VecWide(A.X) - B.X, DY = VecWide(A.Y) - B.Y, DZ = VecWide(A.Z) - B.Z;
  return Single(std::sqrt(DX * DX + DY * DY + DZ * DZ));
}

Single Vec3DistanceSquaredXZ(const TVector3f& A, const TVector3f& B)
{
  const TVectorWide DX = VecWide(A.X) - B.X, DZ = VecWide(A.Z) - B.Z;
  return Single(DX * DX + DZ * DZ);
}

Single Vec3ManhattanDistance(const TVector3f& A, const TVector3f& B)
{
  return Single(std::fabs(VecWide(A.X) - B.X) + std::fabs(VecWide(A.Y) - B.Y) + std::fabs(VecWide(A.Z) - B.Z));
}

Single Vec3MaxComponent(const TVector3f& AV)
{
  Single R = AV.X;
  if (AV.Y > R)
    R = AV.Y;
  if (AV.Z > R)
    R = AV.Z;
  return R;
}

// ---- normalisation, negation, scaling, comparison

void Vec3NormalizeInPlace(TVector3f& AV) { Vec3Normalized(AV, AV); }

void Vec3Normalized(const TVector3f& ASource, TVector3f& ADestination)
{
  const TVectorWide F = 1 / VectorGeometryLength(ASource.X, ASource.Y, ASource.Z);
  ADestination = {Single(ASource.X * F), Single(ASource.Y * F), Single(ASource.Z * F)};
}

void Vec3ArrayNormalize(TVector3f* AItems, Integer ACount)
{
  for (Integer I = 0; I < ACount; ++I)
    Vec3NormalizeInPlace(AItems[I]);
}

void Vec4NormalizeInPlace(TVector4f& AV) { Vec4Normalized(AV, AV); }

void Vec4Normalized(const TVector4f& ASource, TVector4f& ADestination)
{
  const TVectorWide F = 1 / VectorGeometryLength(ASource.X, ASource.Y, ASource.Z);
  ADestination = {Single(ASource.X * F), Single(ASource.Y * F), Single(ASource.Z * F), 0};
}

void Vec4NormalizeFullInPlace(TVector4f& AV)
{
  const TVectorWide F =
      1 / std::sqrt(VecWide(AV.X) * AV.X + VecWide(AV.Y) * AV.Y + VecWide(AV.Z) * AV.Z + VecWide(AV.W) * AV.W);
  AV = {Single(AV.X * F), Single(AV.Y * F), Single(AV.Z * F), Single(AV.W * F)};
}

void Vec3Negate(const TVector3f& AV, TVector3f& AOut) { AOut = {-AV.X, -AV.Y, -AV.Z}; }
void Vec4Negate(const TVector4f& AV, TVector4f& AOut) { AOut = {-AV.X, -AV.Y, -AV.Z, -AV.W}; }
void Vec3NegateInPlace(TVector3f& AV) { Vec3Negate(AV, AV); }
void Vec4NegateInPlace(TVector4f& AV) { Vec4Negate(AV, AV); }
void Vec3ScaleInPlace(TVector3f& AV, Single AF) { Vec3Scale(AV, AV, AF); }
void Vec4ScaleInPlace(TVector4f& AV, Single AF) { Vec4Scale(AV, AV, AF); }
void Vec3Multiply(const TVector3f& A, const TVector3f& B, TVector3f& AOut) { AOut = {A.X * B.X, A.Y * B.Y, A.Z * B.Z}; }
void Vec3MultiplyInPlace(TVector3f& AV, const TVector3f& AW) { Vec3Multiply(AV, AW, AV); }
void Vec4MultiplyInPlace(TVector4f& AV, const TVector4f& AW) { AV = {AV.X * AW.X, AV.Y * AW.Y, AV.Z * AW.Z, AV.W * AW.W}; }
void Vec4Abs(const TVector4f& ASource, TVector4f& ADestination)
{
  ADestination = {std::fabs(ASource.X), std::fabs(ASource.Y), std::fabs(ASource.Z), std::fabs(ASource.W)};
}

void Vec4MaxInPlace(TVector4f& AV, const TVector4f& AW)
{
  for (int I = 0; I < 4; ++I)
    if (AW[I] > AV[I])
      AV[I] = AW[I];
}

bool Vec3Equal(const TVector3f& A, const TVector3f& B) { return std::memcmp(&A, &B, sizeof(TVector3f)) == 0; }
bool Vec4Equal(const TVector4f& A, const TVector4f& B) { return std::memcmp(&A, &B, sizeof(TVector4f)) == 0; }
bool Vec3IsNull(const TVector3f& AV) { return AV.X == 0 && AV.Y == 0 && AV.Z == 0; }

bool Mat4Equal(const TMatrix4f& A, const TMatrix4f& B)
{
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      if (!(A[I][J] == B[I][J]))
        return false;
  return true;
}

void Vec3ProjectOnPlane(const TVector3f& AV, const TVector3f& AN, TVector3f& AOut)
{
  const TVectorWide D = Vec3Dot(AV, AN);                // rounded to Single first
  AOut = {Single(AV.X - D * AN.X), Single(AV.Y - D * AN.Y), Single(AV.Z - D * AN.Z)};
}

void Vec3Reflect(const TVector3f& AV, const TVector3f& AN, TVector3f& AOut)
{
  const TVectorWide D = 2 * Vec3DotWide(AV, AN);
  AOut = {Single(AV.X - D * AN.X), Single(AV.Y - D * AN.Y), Single(AV.Z - D * AN.Z)};
}

// ---- interpolation



void Vec3ArrayLerp(const TVector3f* A, const TVector3f* B, Integer ACount, TVector3f* AOut, Single AT)
{
  for (Integer I = 0; I < ACount; ++I)
    Vec3Lerp(A[I], B[I], AOut[I], AT);
}

void Vec4ArrayLerp(const TVector4f* A, const TVector4f* B, Integer ACount, TVector4f* AOut, Single AT)
{
  for (Integer I = 0; I < ACount; ++I)
    Vec4Lerp(A[I], B[I], AOut[I], AT);
}

void Mat4Lerp(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& AOut, Single AT)
{
  for (int I = 0; I < 4; ++I)
    Vec4Lerp(A[I], B[I], AOut[I], AT);
}

void Vec3BlendAngles(const TVector3f& A, const TVector3f& B, TVector3f& AOut, Single AT)
{
  if (Vec3Equal(A, B)) {
    AOut = A;
    return;
  }
  TQuaternion QA, QB, Q;
  QuatFromEulerDegSafe(5, QA, RadiansToDegrees(A.X), RadiansToDegrees(A.Y), RadiansToDegrees(A.Z));
  QuatFromEulerDegSafe(5, QB, RadiansToDegrees(B.X), RadiansToDegrees(B.Y), RadiansToDegrees(B.Z));
  QuatSlerp(QA, QB, Q, AT);
  TMatrix4f M;
  QuatToMatrix(Q, M);
  TMatrixDecomposition D;
  Mat4Decompose(M, D);
  AOut = {D.RotateX, D.RotateY, D.RotateZ};
}

// ---- rotations of vectors

void Vec3RotateAroundX(const TVector3f& AV, TVector3f& AOut, Single AAngle)
{
  const TVectorWide S = std::sin(VecWide(AAngle)), C = std::cos(VecWide(AAngle));
  AOut = {AV.X, Single(C * AV.Y + S * AV.Z), Single(C * AV.Z - S * AV.Y)};
}

void Vec3RotateAroundY(const TVector3f& AV, TVector3f& AOut, Single AAngle)
{
  const TVectorWide S = std::sin(VecWide(AAngle)), C = std::cos(VecWide(AAngle));
  AOut = {Single(C * AV.X + S * AV.Z), AV.Y, Single(C * AV.Z - S * AV.X)};
}

void Vec3RotateAroundYInPlace(TVector3f& AV, Single AAngle) { Vec3RotateAroundY(AV, AV, AAngle); }

void Vec3RotateAroundZ(const TVector3f& AV, TVector3f& AOut, Single AAngle)
{
  const TVectorWide S = std::sin(VecWide(AAngle)), C = std::cos(VecWide(AAngle));
  AOut = {Single(C * AV.X + S * AV.Y), Single(C * AV.Y - S * AV.X), AV.Z};
}

void Vec3RotateAroundAxis(const TVector3f& AV, const TVector3f& AAxis, TVector3f& AOut, Single AAngle)
{
  TMatrix4f M;
  Mat4FromAxisAngle(AAxis, M, AAngle);
  Vec3TransformPoint(AV, M, AOut);
}

void Vec3RotateAroundAxisInPlace(TVector3f& AV, const TVector3f& AAxis, Single AAngle) { Vec3RotateAroundAxis(AV, AAxis, AV, AAngle); }

void Vec4RotateAroundAxis(const TVector4f& AV, const TVector3f& AAxis, TVector4f& AOut, Single AAngle)
{
  TMatrix4f M;
  Mat4FromAxisAngle(AAxis, M, AAngle);
  Vec4Transform(AV, M, AOut);
}

void Vec4RotateAroundAxisInPlace(TVector4f& AV, const TVector3f& AAxis, Single AAngle) { Vec4RotateAroundAxis(AV, AAxis, AV, AAngle); }

// ---- matrix builders

void Mat4ScaleTranslation(const TVector3f& AScale, const TVector3f& AOffset, TMatrix4f& AOut)
{
  AOut = IdentityMatrix4f;
  AOut[0].X = AScale.X;
  AOut[1].Y = AScale.Y;
  AOut[2].Z = AScale.Z;
  AOut[3] = {AOffset.X, AOffset.Y, AOffset.Z, 1};
}

TMatrix4f Mat4RotationXSinCos(Single ASine, Single ACosine)
{
  TMatrix4f M = IdentityMatrix4f;
  M[1].Y = ACosine;
  M[1].Z = ASine;
  M[2].Y = -ASine;
  M[2].Z = ACosine;
  return M;
}

TMatrix4f Mat4RotationYSinCos(Single ASine, Single ACosine)
{
  TMatrix4f M = IdentityMatrix4f;
  M[0].X = ACosine;
  M[0].Z = -ASine;
  M[2].X = ASine;
  M[2].Z = ACosine;
  return M;
}

TMatrix4f Mat4RotationZSinCos(Single ASine, Single ACosine)
{
  TMatrix4f M = IdentityMatrix4f;
  M[0].X = ACosine;
  M[0].Y = ASine;
  M[1].X = -ASine;
  M[1].Y = ACosine;
  return M;
}

void Mat4FromAxisAngle(const TVector3f& AAxis, TMatrix4f& AOut, Single AAngle)
{
  TVector3f N;
  Vec3Normalized(AAxis, N);
  const TVectorWide S = std::sin(VecWide(AAngle)), Co = std::cos(VecWide(AAngle)), K = 1 - Co;
  const TVectorWide A = N.X, B = N.Y, C = N.Z;
  AOut[0] = {Single(K * A * A + Co), Single(K * A * B - C * S), Single(K * C * A + B * S), 0};
  AOut[1] = {Single(K * A * B + C * S), Single(K * B * B + Co), Single(K * B * C - A * S), 0};
  AOut[2] = {Single(K * C * A - B * S), Single(K * B * C + A * S), Single(K * C * C + Co), 0};
  AOut[3] = {0, 0, 0, 1};
}

// ---- matrix operations

void Mat4Multiply(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& AOut)
{
  TMatrix4f R;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      R[I][J] = Single(VecWide(A[I].X) * B[0][J] + VecWide(A[I].Y) * B[1][J] + VecWide(A[I].Z) * B[2][J] +
                       VecWide(A[I].W) * B[3][J]);
  AOut = R;
}



void Vec3TransformPointTo(TVector3f& AOut, const TVector3f& AV, const TMatrix4f& AM) { Vec3TransformPoint(AV, AM, AOut); }


void Vec3TransformDirectionTo(TVector3f& AOut, const TVector3f& AV, const TMatrix4f& AM) { Vec3TransformDirection(AV, AM, AOut); }

void Vec3TransformByMat3(const TVector3f& AV, const TMatrix3f& AM, TVector3f& AOut)
{
  const TVector3f V = AV;
  for (int J = 0; J < 3; ++J)
    AOut[J] = Single(VecWide(V.X) * AM[0][J] + VecWide(V.Y) * AM[1][J] + VecWide(V.Z) * AM[2][J]);
}

Single Determinant3x3(Single A1, Single A2, Single A3, Single B1, Single B2, Single B3,
                      Single C1, Single C2, Single C3)
{
  const TVectorWide A = A1, B = B1, C = C1;
  return Single(A * (VecWide(B2) * C3 - VecWide(B3) * C2) - B * (VecWide(A2) * C3 - VecWide(A3) * C2) +
                C * (VecWide(A2) * B3 - VecWide(A3) * B2));
}

Single Mat3Determinant(const TMatrix3f& AM)
{
  return Determinant3x3(AM[0].X, AM[0].Y, AM[0].Z, AM[1].X, AM[1].Y, AM[1].Z, AM[2].X, AM[2].Y, AM[2].Z);
}

namespace {

// The determinant of AM without row ARow and column ACol.
Single VectorGeometryMinor(const TMatrix4f& AM, int ARow, int ACol)
{
  Single E[9];
  int K = 0;
  for (int I = 0; I < 4; ++I) {
    if (I == ARow)
      continue;
    for (int J = 0; J < 4; ++J)
      if (J != ACol)
        E[K++] = AM[I][J];
  }
  return Determinant3x3(E[0], E[1], E[2], E[3], E[4], E[5], E[6], E[7], E[8]);
}

} // namespace

Single Mat4Determinant(const TMatrix4f& AM)
{
  return Single(VecWide(AM[0].X) * VectorGeometryMinor(AM, 0, 0) - VecWide(AM[0].Y) * VectorGeometryMinor(AM, 0, 1) +
                VecWide(AM[0].Z) * VectorGeometryMinor(AM, 0, 2) - VecWide(AM[0].W) * VectorGeometryMinor(AM, 0, 3));
}

void Mat4AdjointInPlace(TMatrix4f& AM)
{
  TMatrix4f R;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J) {
      const Single M = VectorGeometryMinor(AM, J, I);
      R[I][J] = ((I + J) & 1) ? -M : M;
    }
  AM = R;
}

void Mat4InvertInPlace(TMatrix4f& AM)
{
  const Single Det = Mat4Determinant(AM);
  if (std::fabs(Det) < EpsilonTiny) {
    AM = IdentityMatrix4f;
    return;
  }
  Mat4AdjointInPlace(AM);
  const TVectorWide F = 1 / VecWide(Det);
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      AM[I][J] = Single(AM[I][J] * F);
}

void Mat4InvertRigid(const TMatrix4f& AM, TMatrix4f& AOut)
{
  const Single S = Single(VecWide(AM[0].X) * AM[0].X + VecWide(AM[0].Y) * AM[0].Y + VecWide(AM[0].Z) * AM[0].Z);
  if (!(std::fabs(S) >= EpsilonTiny)) {
    AOut = IdentityMatrix4f;
    return;
  }
  const TVectorWide F = 1 / VecWide(S);
  TMatrix4f R;
  for (int I = 0; I < 3; ++I) {
    for (int J = 0; J < 3; ++J)
      R[I][J] = Single(AM[J][I] * F);
    R[I].W = 0;
  }
  for (int I = 0; I < 3; ++I)
    R[3][I] = Single(-(VecWide(R[0][I]) * AM[3].X + VecWide(R[1][I]) * AM[3].Y + VecWide(R[2][I]) * AM[3].Z));
  R[3].W = 1;
  AOut = R;
}

void Mat4TransposeInPlace(TMatrix4f& AM)
{
  for (int I = 0; I < 4; ++I)
    for (int J = I + 1; J < 4; ++J) {
      const Single T = AM[I][J];
      AM[I][J] = AM[J][I];
      AM[J][I] = T;
    }
}

void Mat4TransposeScaled3x3(const TMatrix4f& ASource, TMatrix4f& ADestination, const Single& AF)
{
  const TMatrix4f S = ASource;
  const Single F = AF;
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      ADestination[J][I] = F * S[I][J];
}

void Mat4ScaleInPlace(TMatrix4f& AM, Single AF)
{
  for (int I = 0; I < 4; ++I)
    Vec4ScaleInPlace(AM[I], AF);
}

void Mat4TranslateInPlace(TMatrix4f& AM, const TVector3f& AV)
{
  AM[3].X += AV.X;
  AM[3].Y += AV.Y;
  AM[3].Z += AV.Z;
}

void Mat4NormalizeInPlace(TMatrix4f& AM)
{
  AM[0].W = 0;
  Vec4NormalizeInPlace(AM[0]);
  AM[1].W = 0;
  Vec4NormalizeInPlace(AM[1]);
  Vec4Cross(AM[0], AM[1], AM[2]);
  Vec4Cross(AM[1], AM[2], AM[0]);
  AM[3] = {0, 0, 0, 1};
}

bool Mat4Decompose(const TMatrix4f& AM, TMatrixDecomposition& AOut)
{
  TMatrix4f L = AM;
  if (L[3].W == 0)
    return false;
  const Single W = L[3].W;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      L[I][J] /= W;
  TMatrix4f P = L;
  P[0].W = P[1].W = P[2].W = 0;
  P[3].W = 1;
  if (Mat4Determinant(P) == 0)
    return false;
  if (L[0].W != 0 || L[1].W != 0 || L[2].W != 0) {
    const TVector4f R = {L[0].W, L[1].W, L[2].W, L[3].W};
    Mat4InvertInPlace(P);
    Mat4TransposeInPlace(P);
    TVector4f Persp;
    Vec4Transform(R, P, Persp);
    AOut.PerspectiveX = Persp.X;
    AOut.PerspectiveY = Persp.Y;
    AOut.PerspectiveZ = Persp.Z;
    AOut.PerspectiveW = Persp.W;
    L[0].W = L[1].W = L[2].W = 0;
    L[3].W = 1;
  } else
    AOut.PerspectiveX = AOut.PerspectiveY = AOut.PerspectiveZ = AOut.PerspectiveW = 0;

  AOut.TranslateX = L[3].X;
  AOut.TranslateY = L[3].Y;
  AOut.TranslateZ = L[3].Z;
  L[3].X = L[3].Y = L[3].Z = 0;

  TVector3f R0 = {L[0].X, L[0].Y, L[0].Z}, R1 = {L[1].X, L[1].Y, L[1].Z}, R2 = {L[2].X, L[2].Y, L[2].Z};
  const auto Divide = [](TVector3f& AR, Single AF) { AR = {AR.X / AF, AR.Y / AF, AR.Z / AF}; };
  AOut.ScaleX = Vec3Length(R0);
  Divide(R0, AOut.ScaleX);
  AOut.ShearXY = Vec3Dot(R0, R1);
  Vec3AddScaled(R1, R0, R1, -AOut.ShearXY);
  AOut.ScaleY = Vec3Length(R1);
  Divide(R1, AOut.ScaleY);
  AOut.ShearXY /= AOut.ScaleY;
  AOut.ShearXZ = Vec3Dot(R0, R2);
  Vec3AddScaled(R2, R0, R2, -AOut.ShearXZ);
  AOut.ShearYZ = Vec3Dot(R1, R2);
  Vec3AddScaled(R2, R1, R2, -AOut.ShearYZ);
  AOut.ScaleZ = Vec3Length(R2);
  Divide(R2, AOut.ScaleZ);
  AOut.ShearXZ /= AOut.ScaleZ;
  AOut.ShearYZ /= AOut.ScaleZ;

  TVector3f C;
  Vec3Cross(R1, R2, C);
  if (Vec3DotWide(R0, C) < 0) {
    AOut.ScaleX = -AOut.ScaleX;
    AOut.ScaleY = -AOut.ScaleY;
    AOut.ScaleZ = -AOut.ScaleZ;
    Vec3NegateInPlace(R0);
    Vec3NegateInPlace(R1);
    Vec3NegateInPlace(R2);
  }

  AOut.RotateY = FloatArcSin(-R0.Z);
  if (std::cos(AOut.RotateY) != 0) {
    AOut.RotateX = FloatArcTan2(R1.Z, R2.Z);
    AOut.RotateZ = FloatArcTan2(R0.Y, R0.X);
  } else {
    AOut.RotateX = FloatArcTan2(R1.X, R1.Y);
    AOut.RotateZ = 0;
  }
  return true;
}

// ---- quaternions

Single QuatMagnitude(const TQuaternion& AQ)
{
  return Single(std::sqrt(VecWide(AQ.X) * AQ.X + VecWide(AQ.Y) * AQ.Y + VecWide(AQ.Z) * AQ.Z + VecWide(AQ.W) * AQ.W));
}

void QuatNormalizeInPlace(TQuaternion& AQ)
{
  const Single M = QuatMagnitude(AQ);
  if (M > EpsilonFine)
    AQ = {AQ.X / M, AQ.Y / M, AQ.Z / M, AQ.W / M};
  else
    AQ = IdentityQuaternion;
}

void QuatMultiply(const TQuaternion& A, const TQuaternion& B, TQuaternion& AOut)
{
  const TVectorWide AX = A.X, AY = A.Y, AZ = A.Z, AW = A.W;
  const TQuaternion R = {Single(AW * B.X + AX * B.W + AY * B.Z - AZ * B.Y),
                         Single(AW * B.Y + AY * B.W + AZ * B.X - AX * B.Z),
                         Single(AW * B.Z + AZ * B.W + AX * B.Y - AY * B.X),
                         Single(AW * B.W - AX * B.X - AY * B.Y - AZ * B.Z)};
  AOut = R;
}

void QuatFromAxisAngleDeg(const TVector3f& AAxis, TQuaternion& AOut, Single AAngle)
{
  const TVectorWide Half = VecWide(AAngle) * (3.14159265358979323846 / 360);
  const TVectorWide F = std::sin(Half) / VectorGeometryLength(AAxis.X, AAxis.Y, AAxis.Z);
  AOut = {Single(AAxis.X * F), Single(AAxis.Y * F), Single(AAxis.Z * F), Single(std::cos(Half))};
}

void QuatFromEulerDeg(Integer AOrder, TQuaternion& AOut, Single AX, Single AY, Single AZ)
{
  TQuaternion QX, QY, QZ;
  QuatFromAxisAngleDeg(XAxis3f, QX, AX);
  QuatFromAxisAngleDeg(YAxis3f, QY, AY);
  QuatFromAxisAngleDeg(ZAxis3f, QZ, AZ);
  // First, second and third slot per order code; the result is first * (second * third).
  const TQuaternion* Slots[6][3] = {
    {&QX, &QY, &QZ}, {&QX, &QZ, &QY}, {&QY, &QX, &QZ},
    {&QY, &QZ, &QX}, {&QZ, &QX, &QY}, {&QZ, &QY, &QX},
  };
  if (AOrder < 0 || AOrder > 5) {
    AOut = IdentityQuaternion;
    return;
  }
  TQuaternion T;
  QuatMultiply(*Slots[AOrder][1], *Slots[AOrder][2], T);
  QuatMultiply(*Slots[AOrder][0], T, AOut);
}

void QuatFromEulerDegSafe(Integer AOrder, TQuaternion& AOut, Single AX, Single AY, Single AZ)
{
  Single Angles[3] = {AngleNormalizeDeg(AX), AngleNormalizeDeg(AY), AngleNormalizeDeg(AZ)};
  // Index of the middle rotation's angle per order code.
  static const int MiddleAxis[6] = {1, 2, 0, 2, 0, 1};
  if (AOrder >= 0 && AOrder <= 5) {
    const int M = MiddleAxis[AOrder];
    if (std::fabs(std::fabs(Angles[M]) - 90) <= EpsilonFine) {
      Single Low[3] = {Angles[0], Angles[1], Angles[2]}, High[3] = {Angles[0], Angles[1], Angles[2]};
      Low[M] -= 0.001f;
      High[M] += 0.001f;
      TQuaternion QL, QH;
      QuatFromEulerDeg(AOrder, QL, Low[0], Low[1], Low[2]);
      QuatFromEulerDeg(AOrder, QH, High[0], High[1], High[2]);
      QuatSlerp(QL, QH, AOut, 0.5f);
      return;
    }
  }
  QuatFromEulerDeg(AOrder, AOut, Angles[0], Angles[1], Angles[2]);
}

void QuatSlerp(const TQuaternion& A, const TQuaternion& B, TQuaternion& AOut, Single AT)
{
  TQuaternion QB = B;
  TVectorWide CosOm = VecWide(A.X) * QB.X + VecWide(A.Y) * QB.Y + VecWide(A.Z) * QB.Z + VecWide(A.W) * QB.W;
  if (CosOm < 0) {
    QB = {-QB.X, -QB.Y, -QB.Z, -QB.W};
    CosOm = -CosOm;
  }
  TVectorWide S0, S1;
  if (1 - CosOm > EpsilonFine) {
    const TVectorWide Omega = std::acos(CosOm), SinOm = std::sin(Omega);
    S0 = std::sin((1 - VecWide(AT)) * Omega) / SinOm;
    S1 = std::sin(AT * Omega) / SinOm;
  } else {
    S0 = 1 - VecWide(AT);
    S1 = AT;
  }
  TQuaternion R = {Single(S0 * A.X + S1 * QB.X), Single(S0 * A.Y + S1 * QB.Y), Single(S0 * A.Z + S1 * QB.Z),
                   Single(S0 * A.W + S1 * QB.W)};
  QuatNormalizeInPlace(R);
  AOut = R;
}

void QuatToMatrix(const TQuaternion& AQ, TMatrix4f& AOut)
{
  TQuaternion Q = AQ;
  QuatNormalizeInPlace(Q);
  const Single X = Q.X, Y = Q.Y, Z = Q.Z, W = Q.W;
  // Every product is rounded to Single; the sums run wide.
  const TVectorWide XX = Single(X * X), YY = Single(Y * Y), ZZ = Single(Z * Z);
  const TVectorWide XY = Single(X * Y), XZ = Single(X * Z), YZ = Single(Y * Z);
  const TVectorWide XW = Single(X * W), YW = Single(Y * W), ZW = Single(Z * W);
  AOut[0] = {Single(1 - 2 * (YY + ZZ)), Single(2 * (XY + ZW)), Single(2 * (XZ - YW)), 0};
  AOut[1] = {Single(2 * (XY - ZW)), Single(1 - 2 * (ZZ + XX)), Single(2 * (YZ + XW)), 0};
  AOut[2] = {Single(2 * (XZ + YW)), Single(2 * (YZ - XW)), Single(1 - 2 * (YY + XX)), 0};
  AOut[3] = {0, 0, 0, 1};
}
