/*
 * Pins down the conventions of the vector, matrix and quaternion routines: which way rotations
 * turn, in what order products apply, and what degenerate input gives. Vectors are rows multiplied
 * from the left, so a matrix holds its translation in row 3 and a product applies its left factor
 * first. Most expected values are worked out by hand or rebuilt by a second route through other
 * routines. The tests share only the helpers below and keep no state between them.
 */
#include "qvrbase/core/vector_geometry.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "qvrbase/core/geometry.h"

namespace {

void ExpectNear3(const TVector3f& A, const TVector3f& B, float AEps = 1e-5f)
{
  EXPECT_NEAR(A.X, B.X, AEps);
  EXPECT_NEAR(A.Y, B.Y, AEps);
  EXPECT_NEAR(A.Z, B.Z, AEps);
}

// Compares component by component, so a quaternion and its negation fail here although they
// describe the same rotation. Tests that use it therefore fix the sign as well.
void ExpectNearQ(const TQuaternion& A, const TQuaternion& B, float AEps = 1e-5f)
{
  for (int I = 0; I < 4; ++I)
    EXPECT_NEAR(A[I], B[I], AEps) << "component " << I;
}

// Builds a matrix with rotation, translation and projection together, so that a routine which
// assumes the last column is 0, 0, 0, 1 gives visibly wrong results.
TMatrix4f SampleMatrix()
{
  TMatrix4f M;
  Mat4FromAxisAngle({1, 2, 3}, M, 0.7f);
  Mat4ScaleInPlace(M, 1);
  M[3] = {4, -5, 6, 1};
  // With this entry, x adds a quarter of itself to the transformed W; an x of 0.5 adds 0.125.
  M[0].W = 0.25f;   // a projective column too
  return M;
}

} // namespace

TEST(VectorGeometry, AxisAngleMatrixTurnsTheOtherWayFromTheSinCosBuilders)
{
  TMatrix4f M;
  // A quarter turn about Z by axis and angle sends +X to -Y, while the builder given sine 1 and
  // cosine 0 sends +X to +Y. Code that swaps one for the other must negate the angle.
  Mat4FromAxisAngle({0, 0, 1}, M, cPiDiv2);
  TVector3f V;
  Vec3TransformPoint({1, 0, 0}, M, V);
  ExpectNear3(V, {0, -1, 0});
  Vec3TransformPoint({1, 0, 0}, Mat4RotationZSinCos(1, 0), V);
  ExpectNear3(V, {0, 1, 0});
  // The single-axis vector rotation about Y agrees with the Y matrix; about X and Z it is reversed.
  TVector3f R;
  const Single A = 0.3f;
  Vec3RotateAroundY({1, 2, 3}, R, A);
  Vec3TransformPoint({1, 2, 3}, Mat4RotationYSinCos(std::sin(A), std::cos(A)), V);
  ExpectNear3(R, V);
  Vec3RotateAroundZ({1, 2, 3}, R, A);
  // Negating the angle before taking sine and cosine reverses the turn, which is what makes the
  // matrix match the vector routine here and for X below.
  Vec3TransformPoint({1, 2, 3}, Mat4RotationZSinCos(std::sin(-A), std::cos(-A)), V);
  ExpectNear3(R, V);
  Vec3RotateAroundX({1, 2, 3}, R, A);
  Vec3TransformPoint({1, 2, 3}, Mat4RotationXSinCos(std::sin(-A), std::cos(-A)), V);
  ExpectNear3(R, V);
}

TEST(VectorGeometry, ProductOfMatricesTransformsByTheFirstThenTheSecond)
{
  const TMatrix4f A = SampleMatrix();
  TMatrix4f B;
  Mat4FromAxisAngle({-1, 0.5f, 2}, B, -1.1f);
  B[3] = {1, 2, 3, 1};
  TMatrix4f AB;
  Mat4Multiply(A, B, AB);
  const TVector4f V = {0.5f, -2, 3, 1};
  TVector4f Direct, Step, Stepped;
  // One pass through AB must equal a pass through A and then B. All four components are compared,
  // because the projective entry in A makes the intermediate W differ from 1.
  Vec4Transform(V, AB, Direct);
  Vec4Transform(V, A, Step);
  Vec4Transform(Step, B, Stepped);
  for (int I = 0; I < 4; ++I)
    EXPECT_NEAR(Direct[I], Stepped[I], 1e-4f);
  // Output may be one of the inputs.
  TMatrix4f InPlace = A;
  Mat4Multiply(InPlace, B, InPlace);
  EXPECT_TRUE(Mat4Equal(InPlace, AB));
}

TEST(VectorGeometry, InverseTimesMatrixIsTheIdentityAndASingularMatrixInvertsToTheIdentity)
{
  const TMatrix4f M = SampleMatrix();
  // Inv starts as a copy because the inversion overwrites its argument, and M is still needed for
  // the product.
  TMatrix4f Inv = M, P;
  Mat4InvertInPlace(Inv);
  Mat4Multiply(M, Inv, P);
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      EXPECT_NEAR(P[I][J], I == J ? 1 : 0, 1e-5f);

  TMatrix4f Singular = M;
  // Two equal rows make the determinant exactly zero, so the comparison needs no tolerance. The
  // inversion reports nothing to its caller; an identity result is the only sign that there was no
  // inverse.
  Singular[2] = Singular[1];
  EXPECT_EQ(Mat4Determinant(Singular), 0);
  Mat4InvertInPlace(Singular);
  EXPECT_TRUE(Mat4Equal(Singular, IdentityMatrix4f));

  TMatrix4f Tiny = IdentityMatrix4f;
  // The value is a subnormal Single, so the determinant is positive but tiny. Its reciprocal,
  // about 1e41, would not fit in a Single, and the matrix is handled like a singular one.
  Tiny[0].X = 1e-41f;   // determinant below EpsilonTiny
  EXPECT_GT(Mat4Determinant(Tiny), 0);
  Mat4InvertInPlace(Tiny);
  EXPECT_TRUE(Mat4Equal(Tiny, IdentityMatrix4f));
}

TEST(VectorGeometry, RigidInverseUndoesRotationWithUniformScaleAndIsTheIdentityForAZeroRow)
{
  TMatrix4f M;
  Mat4FromAxisAngle({1, 1, 0}, M, 0.9f);
  // Transposing a rotation scaled by 2 and multiplying it back gives 4 times the identity, so the
  // inverse has to divide by the squared scale and not merely transpose. The translation row is
  // set afterwards, so it stays 3, 4, 5.
  Mat4ScaleInPlace(M, 2);
  M[3] = {3, 4, 5, 1};
  TMatrix4f Inv;
  Mat4InvertRigid(M, Inv);
  TVector3f P, Back;
  Vec3TransformPoint({1, -2, 0.5f}, M, P);
  Vec3TransformPoint(P, Inv, Back);
  ExpectNear3(Back, {1, -2, 0.5f}, 1e-4f);
  TMatrix4f Zero = IdentityMatrix4f;
  // A zero row has no length to divide by. The whole result becomes the identity, not just the
  // affected row.
  Zero[0] = {0, 0, 0, 0};
  Mat4InvertRigid(Zero, Inv);
  EXPECT_TRUE(Mat4Equal(Inv, IdentityMatrix4f));
}

TEST(VectorGeometry, ComparisonsTellNegativeZeroApartOnlyWhenBitIdentityIsAsked)
{
  // The vector comparisons see 0 and -0 as different, while Vec3IsNull and Mat4Equal treat them as
  // the same number. Swapping one kind of test for the other changes results for negative zero.
  EXPECT_FALSE(Vec4Equal({0, 0, 0, 0}, {-0.0f, 0, 0, 0}));
  EXPECT_FALSE(Vec3Equal({0, 0, 0}, {0, -0.0f, 0}));
  EXPECT_TRUE(Vec3IsNull({-0.0f, 0, -0.0f}));
  TMatrix4f A = ZeroMatrix4f, B = ZeroMatrix4f;
  B[2].Y = -0.0f;
  EXPECT_TRUE(Mat4Equal(A, B));
}

TEST(VectorGeometry, SubtractionsOfFourComponentVectorsSetOrKeepW)
{
  TVector4f R;
  // The second vector's W of 9 must not reach the result in either call: the first keeps the 3 of
  // the left operand, the second writes 0.
  Vec4SubXYZKeepW({5, 6, 7, 3}, {1, 1, 1, 9}, R);
  EXPECT_TRUE(Vec4Equal(R, {4, 5, 6, 3}));
  Vec4SubXYZ({5, 6, 7, 3}, {1, 1, 1, 9}, R);
  EXPECT_TRUE(Vec4Equal(R, {4, 5, 6, 0}));
}

TEST(VectorGeometry, ArrayRoutinesWithACountOfZeroWriteNothing)
{
  // The nines are markers: a routine that handled even one item despite the zero count would
  // overwrite them.
  TVector3f Src[2] = {{1, 2, 3}, {4, 5, 6}}, Dst[2] = {{9, 9, 9}, {9, 9, 9}};
  Vec3ArrayAdd(Src, {1, 1, 1}, 0, Dst);
  Vec3ArrayLerp(Src, Src, 0, Dst, 0.5f);
  TVector4f S4[1] = {{1, 2, 3, 4}}, D4[1] = {{9, 9, 9, 9}};
  Vec4ArrayLerp(S4, S4, 0, D4, 0.5f);
  EXPECT_TRUE(Vec3Equal(Dst[0], {9, 9, 9}));
  EXPECT_TRUE(Vec4Equal(D4[0], {9, 9, 9, 9}));
  // The same call with a count of 2 does write, which shows that the zero count was what held it
  // back: 4, 5, 6 plus 1 gives 5, 6, 7.
  Vec3ArrayAdd(Src, {1, 1, 1}, 2, Dst);
  EXPECT_TRUE(Vec3Equal(Dst[1], {5, 6, 7}));
}

TEST(VectorGeometry, MaxComponentTiesKeepTheEarlierAndCrossFollowsTheRightHandRule)
{
  EXPECT_EQ(Vec3MaxComponent({1, 3, 2}), 3);
  TVector3f C;
  Vec3Cross(XAxis3f, YAxis3f, C);
  EXPECT_TRUE(Vec3Equal(C, ZAxis3f));
  // The sum of absolute differences: 1 + 2 + 4 = 7.
  EXPECT_FLOAT_EQ(Vec3ManhattanDistance({1, 2, 3}, {0, 4, -1}), 7);
  TVector3f P;
  // Removes the part along the normal: (1, 2, 3) less 2 times (0, 1, 0) leaves (1, 0, 3).
  Vec3ProjectOnPlane({1, 2, 3}, {0, 1, 0}, P);
  EXPECT_TRUE(Vec3Equal(P, {1, 0, 3}));
  // Takes away twice the part along the normal: y is -2, so -2 + 4 = 2, and x and z stay.
  Vec3Reflect({1, -2, 3}, {0, 1, 0}, P);
  EXPECT_TRUE(Vec3Equal(P, {1, 2, 3}));
}

TEST(VectorGeometry, OrthonormalisationKeepsRowOneAndRebuildsRowZero)
{
  // The rows are deliberately skewed and the last column is filled with 7, so the test also sees
  // that W entries and the translation row are reset. Row 1 is only scaled, from (0, 3, 0) to (0,
  // 1, 0), and the other two are made perpendicular to it.
  TMatrix4f M = {{{2, 0.1f, 0, 7}, {0, 3, 0, 7}, {5, 5, 5, 7}, {1, 2, 3, 4}}};
  Mat4NormalizeInPlace(M);
  EXPECT_TRUE(Vec4Equal(M[1], {0, 1, 0, 0}));
  EXPECT_NEAR(Vec4Dot(M[0], M[1]), 0, 1e-6f);
  EXPECT_NEAR(Vec4Dot(M[0], M[2]), 0, 1e-6f);
  EXPECT_NEAR(Vec4Dot(M[1], M[2]), 0, 1e-6f);
  EXPECT_GT(M[0].X, 0);   // row 0 keeps its side
  EXPECT_GT(M[2].Z, 0);   // row 2 = row 0 x row 1
  EXPECT_EQ(M[0].W, 0);
  EXPECT_TRUE(Vec4Equal(M[3], {0, 0, 0, 1}));
}

TEST(VectorGeometry, QuaternionNormalisationOfZeroGivesTheIdentity)
{
  TQuaternion Q = {0, 0, 0, 0};
  QuatNormalizeInPlace(Q);
  EXPECT_EQ(std::memcmp(&Q, &IdentityQuaternion, sizeof Q), 0);
  TMatrix4f M;
  // A quaternion this short must still give the exact identity, with no infinity or NaN from
  // dividing by its tiny norm.
  QuatToMatrix({0, 0, 0, 1e-31f}, M);
  EXPECT_TRUE(Mat4Equal(M, IdentityMatrix4f));
}

TEST(VectorGeometry, SlerpBetweenAQuaternionAndItsNegationGivesTheQuaternion)
{
  TQuaternion Q;
  QuatFromAxisAngleDeg({1, 2, 3}, Q, 40);
  // Negating all four components gives the same rotation with a dot product of -1. Slerp has to
  // take the short way round, so even at T = 1 the result carries the sign of Q and not that of N.
  const TQuaternion N = {-Q.X, -Q.Y, -Q.Z, -Q.W};
  for (Single T : {0.0f, 0.25f, 0.5f, 1.0f}) {
    TQuaternion R;
    QuatSlerp(Q, N, R, T);
    ExpectNearQ(R, Q, 1e-6f);
  }
  TQuaternion A, B, Half, Expected;
  QuatFromAxisAngleDeg({0, 0, 1}, A, 0);
  QuatFromAxisAngleDeg({0, 0, 1}, B, 90);
  // Halfway from 0 to 90 degrees about one axis has to be 45 degrees; blending components without
  // following the arc would be off at other fractions.
  QuatSlerp(A, B, Half, 0.5f);
  QuatFromAxisAngleDeg({0, 0, 1}, Expected, 45);
  ExpectNearQ(Half, Expected);
}

TEST(VectorGeometry, QuaternionMatrixRotatesRowVectorsAsQVQConjugate)
{
  TQuaternion Q;
  // In contrast to the axis-angle matrix, a quarter turn about Z through a quaternion sends +X to
  // +Y.
  QuatFromAxisAngleDeg({0, 0, 1}, Q, 90);
  TMatrix4f M;
  QuatToMatrix(Q, M);
  TVector3f V;
  Vec3TransformPoint({1, 0, 0}, M, V);
  ExpectNear3(V, {0, 1, 0});
}

TEST(VectorGeometry, EulerQuaternionMultipliesTheAxisRotationsInTheOrdersTable)
{
  TQuaternion QX, QY, QZ, T, Expected, R;
  QuatFromAxisAngleDeg(XAxis3f, QX, 10);
  QuatFromAxisAngleDeg(YAxis3f, QY, 20);
  QuatFromAxisAngleDeg(ZAxis3f, QZ, 30);
  // The row index is the order number passed to QuatFromEulerDeg. The products are written left to
  // right, so order 0 stands for QX * (QY * QZ); renumbering the orders breaks this table.
  const TQuaternion* Orders[6][3] = {{&QX, &QY, &QZ}, {&QX, &QZ, &QY}, {&QY, &QX, &QZ},
                                     {&QY, &QZ, &QX}, {&QZ, &QX, &QY}, {&QZ, &QY, &QX}};
  for (int O = 0; O < 6; ++O) {
    SCOPED_TRACE(O);
    QuatMultiply(*Orders[O][1], *Orders[O][2], T);
    QuatMultiply(*Orders[O][0], T, Expected);
    QuatFromEulerDeg(O, R, 10, 20, 30);
    ExpectNearQ(R, Expected, 1e-6f);
  }
}

TEST(VectorGeometry, SafeEulerQuaternionBlendsAcrossTheGimbalAngleAfterWrapping)
{
  TQuaternion Low, High, Blend, Safe;
  // At a Y angle of 90 the safe variant is expected to return the midpoint of the rotations 0.001
  // degrees to either side.
  QuatFromEulerDeg(0, Low, 10, 89.999f, 30);
  QuatFromEulerDeg(0, High, 10, 90.001f, 30);
  QuatSlerp(Low, High, Blend, 0.5f);
  QuatFromEulerDegSafe(0, Safe, 10, 90, 30);
  ExpectNearQ(Safe, Blend, 1e-6f);

  // 270 degrees wraps to -90 first, so the neighbours to blend are -90.001 and -89.999. Without
  // the wrap the angle would not be recognised as a gimbal angle.
  QuatFromEulerDeg(0, Low, 10, -90.001f, 30);
  QuatFromEulerDeg(0, High, 10, -89.999f, 30);
  QuatSlerp(Low, High, Blend, 0.5f);
  QuatFromEulerDegSafe(0, Safe, 10, 270, 30);
  ExpectNearQ(Safe, Blend, 1e-5f);
}

TEST(VectorGeometry, DecompositionRecoversScaleRotationAndTranslation)
{
  TMatrix4f RX = Mat4RotationXSinCos(std::sin(0.3f), std::cos(0.3f));
  TMatrix4f RY = Mat4RotationYSinCos(std::sin(-0.2f), std::cos(-0.2f));
  TMatrix4f RZ = Mat4RotationZSinCos(std::sin(0.5f), std::cos(0.5f));
  TMatrix4f S, M, T;
  // Scale comes first and the rotations follow in the order X, Y, Z. With another order the
  // decomposition would report different factors or a shear.
  Mat4ScaleTranslation({2, 3, 4}, {0, 0, 0}, S);
  Mat4Multiply(S, RX, T);
  Mat4Multiply(T, RY, M);
  Mat4Multiply(M, RZ, T);
  // Translation is written last, so the scale and rotations do not change it and it can be read
  // back directly.
  T[3] = {7, 8, 9, 1};
  TMatrixDecomposition D;
  ASSERT_TRUE(Mat4Decompose(T, D));
  EXPECT_NEAR(D.ScaleX, 2, 1e-5f);
  EXPECT_NEAR(D.ScaleY, 3, 1e-5f);
  EXPECT_NEAR(D.ScaleZ, 4, 1e-5f);
  EXPECT_NEAR(D.TranslateY, 8, 1e-6f);
  EXPECT_NEAR(D.ShearXY, 0, 1e-5f);
  // The angles read back rebuild the same rotation.
  TMatrix4f Back, RB;
  Mat4Multiply(Mat4RotationXSinCos(std::sin(D.RotateX), std::cos(D.RotateX)),
               Mat4RotationYSinCos(std::sin(D.RotateY), std::cos(D.RotateY)), RB);
  Mat4Multiply(RB, Mat4RotationZSinCos(std::sin(D.RotateZ), std::cos(D.RotateZ)), Back);
  TMatrix4f Expected;
  Mat4Multiply(RX, RY, RB);
  Mat4Multiply(RB, RZ, Expected);
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      EXPECT_NEAR(Back[I][J], Expected[I][J], 1e-5f);

  TMatrix4f Zero = IdentityMatrix4f;
  // A homogeneous W of 0 cannot be divided out, so the decomposition returns false; a zero row
  // below fails as well because the matrix is singular.
  Zero[3].W = 0;
  EXPECT_FALSE(Mat4Decompose(Zero, D));
  TMatrix4f Flat = IdentityMatrix4f;
  Flat[1] = {0, 0, 0, 0};
  EXPECT_FALSE(Mat4Decompose(Flat, D));
}

TEST(VectorGeometry, BlendAnglesReturnsEqualInputsUnchangedAndInterpolatesOthers)
{
  const TVector3f A = {0.1f, 0.2f, 0.3f};
  TVector3f R;
  Vec3BlendAngles(A, A, R, 0.5f);
  EXPECT_TRUE(Vec3Equal(R, A));
  // Only one angle differs, so the expected half is plain: 0.8 * 0.5 = 0.4.
  Vec3BlendAngles({0, 0, 0}, {0, 0, 0.8f}, R, 0.5f);
  ExpectNear3(R, {0, 0, 0.4f});
}

// (1 + 2^-12)^2 - (1 + 2^-11) = 2^-24: a Single product rounds the 2^-24 away, wide arithmetic keeps it.
TEST(VectorGeometry, ProductsCombineBeforeTheyAreRoundedToSingle)
{
  const Single P = 1 + std::ldexp(1.0f, -12), Q = 1 + std::ldexp(1.0f, -11), Tiny = std::ldexp(1.0f, -24);
  // P * P - Q is the expression from the comment above. The cross product, both determinants and
  // the point transform below are arranged to reduce to the same difference, so each must return
  // exactly 2^-24 and not 0.
  EXPECT_EQ(Vec3Dot({P, Q, 0}, {P, -1, 0}), Tiny);
  TVector3f C;
  Vec3Cross({0, P, Q}, {0, 1, P}, C);
  EXPECT_EQ(C.X, Tiny);
  EXPECT_EQ(Determinant3x3(P, Q, 0, 1, P, 0, 0, 0, 1), Tiny);
  TMatrix4f M = IdentityMatrix4f;
  M[0] = {P, Q, 0, 0};
  M[1] = {1, P, 0, 0};
  EXPECT_EQ(Mat4Determinant(M), Tiny);
  // A point far from the origin moved back by the same translation keeps its small offset.
  TMatrix4f T = IdentityMatrix4f;
  // The transformed x is P * P - Q, a scaled coordinate and a translation that almost cancel.
  T[0].X = P;
  T[3].X = -Q;
  TVector3f V;
  Vec3TransformPoint({P, 0, 0}, T, V);
  EXPECT_EQ(V.X, Tiny);
}
