// spline.cpp - natural cubic spline solved by a Cholesky factorisation of its tridiagonal system.
#include "qvrbase/core/spline.h"

#include <cmath>

TCubicSpline::TCubicSpline(const Single* AX, const Single* AY, const Single* AZ, const Single* AW, Integer ANodeCount)
  : FCoefficientsX(Build(AX, ANodeCount)), FCoefficientsY(Build(AY, ANodeCount)),
    FCoefficientsZ(Build(AZ, ANodeCount)), FCoefficientsW(Build(AW, ANodeCount)), FNodeCount(ANodeCount)
{
}

TCubicSpline::TSegments TCubicSpline::Build(const Single* AValues, Integer ACount)
{
  TSegments Table;
  if (!AValues || ACount < 1)
    return Table;
  const Single* Y = AValues;
  const std::size_t N = std::size_t(ACount);
  if (N == 1) {
    Table.push_back({0, 0, 0, Y[0]});
    return Table;
  }
  std::vector<Single> R(N), L(N), S(N), Z(N), D(N);
  R[0] = 3 * (Y[1] - Y[0]);
  R[N - 1] = 3 * (Y[N - 1] - Y[N - 2]);
  for (std::size_t I = 1; I + 1 < N; ++I)
    R[I] = 3 * (Y[I + 1] - Y[I - 1]);
  L[0] = std::sqrt(2.0f);
  S[0] = 1 / L[0];
  for (std::size_t I = 1; I + 1 < N; ++I) {
    L[I] = std::sqrt(4 - S[I - 1] * S[I - 1]);
    S[I] = 1 / L[I];
  }
  L[N - 1] = std::sqrt(2 - S[N - 2] * S[N - 2]);
  Z[0] = R[0] / L[0];
  for (std::size_t I = 1; I < N; ++I)
    Z[I] = (R[I] - Z[I - 1] * S[I - 1]) / L[I];
  D[N - 1] = Z[N - 1] / L[N - 1];
  for (std::size_t I = N - 1; I-- > 0;)
    D[I] = (Z[I] - S[I] * D[I + 1]) / L[I];

  Table.resize(N - 1);
  for (std::size_t J = 0; J + 1 < N; ++J) {
    const Single Dy = Y[J + 1] - Y[J], B = D[J], C = D[J + 1], Jf = Single(J);
    const Single Dd = 3 * Dy - 2 * B - C, E = C + B - 2 * Dy;
    Table[J] = {E, Dd - 3 * E * Jf, B + Jf * (3 * E * Jf - 2 * Dd), Y[J] + Jf * (Jf * (Dd - E * Jf) - B)};
  }
  return Table;
}

Single TCubicSpline::Evaluate(const TSegments& ATable, Single AT) const
{
  if (ATable.empty())
    return 0;
  const Integer Last = Integer(ATable.size()) - 1;
  Integer Seg;
  if (!(AT > 0))   // also a not-a-number parameter
    Seg = 0;
  else if (AT > Single(FNodeCount - 1))
    Seg = FNodeCount - 1;
  else
    Seg = Integer(AT);
  if (Seg > Last)
    Seg = Last;
  const std::array<Single, 4>& K = ATable[std::size_t(Seg)];
  return ((K[0] * AT + K[1]) * AT + K[2]) * AT + K[3];
}

void TCubicSpline::EvaluateXYZ(Single AT, Single& AX, Single& AY, Single& AZ) const
{
  AX = Evaluate(FCoefficientsX, AT);
  AY = Evaluate(FCoefficientsY, AT);
  AZ = Evaluate(FCoefficientsZ, AT);
}

void TCubicSpline::EvaluateVector(Single AT, TVector3f& AV) const { EvaluateXYZ(AT, AV.X, AV.Y, AV.Z); }
