// spline.h - natural cubic spline through up to four coordinate arrays given at the parameters
// 0, 1, ..., n-1. Immutable after construction.
#pragma once

#include <array>
#include <vector>

#include "qvrbase/core/vector_types.h"

class TCubicSpline
{
public:
  // Each array may be nullptr (its coordinate is then 0 everywhere), else it holds ANodeCount values.
  // A single node gives a constant curve.
  TCubicSpline(const Single* AX, const Single* AY, const Single* AZ, const Single* AW, Integer ANodeCount);

  // Parameters outside 0..n-1 extrapolate the end segments.
  void EvaluateXYZ(Single AT, Single& AX, Single& AY, Single& AZ) const;
  void EvaluateVector(Single AT, TVector3f& AV) const;
  Integer NodeCount() const { return FNodeCount; }

private:
  // Per segment j the coefficients (A, B, C, D) of ((A x + B) x + C) x + D in the global parameter x.
  using TSegments = std::vector<std::array<Single, 4>>;
  static TSegments Build(const Single* AValues, Integer ACount);
  Single Evaluate(const TSegments& ATable, Single AT) const;

  TSegments FCoefficientsX, FCoefficientsY, FCoefficientsZ, FCoefficientsW;
  Integer FNodeCount;
};
