/*
 * Checks a cubic spline whose parameter is the node index, with separate coordinate arrays of
 * which any may be null in these calls.
 */
#include "qvrbase/core/spline.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(TCubicSpline, TwoNodesGiveAStraightLineThatExtrapolates)
{
  const Single X[] = {0, 2};
  const TCubicSpline S(X, nullptr, X, nullptr, 2);
  Single Xv, Yv, Zv;
  for (auto [T, Expected] : {std::pair{0.5f, 1.0f}, {2.0f, 4.0f}, {-1.0f, -2.0f}, {1.0f, 2.0f}}) {
    S.EvaluateXYZ(T, Xv, Yv, Zv);
    EXPECT_NEAR(Xv, Expected, 1e-5f) << T;
    EXPECT_EQ(Yv, 0) << "no Y array";
  }
}

TEST(TCubicSpline, PassesThroughItsNodesWithNaturalEnds)
{
  const Single Y[] = {0, 3, -1, 4, 2};
  const TCubicSpline S(nullptr, Y, nullptr, nullptr, 5);
  TVector3f V;
  for (int I = 0; I < 5; ++I) {
    S.EvaluateVector(Single(I), V);
    EXPECT_NEAR(V.Y, Y[I], 1e-4f) << I;
  }
  // Second derivative 0 at both ends: the end segments are straight at their outer node.
  auto At = [&](Single T) { TVector3f R; S.EvaluateVector(T, R); return R.Y; };
  const Single H = 1e-2f;
  // For a cubic the central difference equals the second derivative. Dividing by H * H = 0.0001
  // magnifies rounding, an error of 0.000001 becoming 0.01, hence the wide tolerance.
  EXPECT_NEAR((At(H) - 2 * At(0) + At(-H)) / (H * H), 0, 0.5f);
  EXPECT_NEAR((At(4 + H) - 2 * At(4) + At(4 - H)) / (H * H), 0, 0.5f);
  // Beyond the ends the end polynomials continue.
  EXPECT_TRUE(std::isfinite(At(-1)) && std::isfinite(At(6)));
}

TEST(TCubicSpline, SingleNodeIsConstantAndNoNodesGiveZero)
{
  const Single X[] = {7};
  const TCubicSpline One(X, nullptr, nullptr, nullptr, 1);
  TVector3f V;
  One.EvaluateVector(3, V);
  EXPECT_EQ(V.X, 7);
  // The count decides, not the arrays. V.X still holds 7 from above, so the 0 shows that the call
  // wrote it.
  const TCubicSpline None(X, X, X, X, 0);
  None.EvaluateVector(0.5f, V);
  EXPECT_EQ(V.X, 0);
}
