#include <gtest/gtest.h>

#include <cmath>

#include "game/project/area_pick.h"

namespace {

struct TAreaCase
{
  TVector3f A, B;                              // the corners as the terrain gives them (map z)
  TXAreaPickWorldRect World;
  TVector3f Centre;
  Single Radius;
};

const TAreaCase AreaCases[] = {
  // Corners on the map's z = 0: the world z is +0, not -0.
  {{0, 5, 0}, {10, 5, 0}, {0, 0, 10, 0}, {5, 5, 0}, 5},
  // A drag from the lower right to the upper left keeps the drag order; z turns round.
  {{8, 0, 6}, {2, 0, 2}, {8, -6, 2, -2}, {5, 0, -4}, std::sqrt(13.0f)},
  // The height counts in the radius.
  {{0, 0, 0}, {0, 6, -8}, {0, 0, 0, 8}, {0, 3, 4}, 5},
};

}  // namespace

TEST(TXAreaPick, TheWorldRectangleAndTheSphereTurnTheMapZRound)
{
  for (const TAreaCase& C : AreaCases) {
    SCOPED_TRACE(testing::Message() << "from (" << C.A.X << ", " << C.A.Y << ", " << C.A.Z << ")");
    const TXAreaPickRect Rect{C.A, C.B};
    const TXAreaPickWorldRect W = XAreaPickWorldRect(Rect);
    EXPECT_FLOAT_EQ(W.X1, C.World.X1);
    EXPECT_FLOAT_EQ(W.Z1, C.World.Z1);
    EXPECT_FLOAT_EQ(W.X2, C.World.X2);
    EXPECT_FLOAT_EQ(W.Z2, C.World.Z2);
    const TXAreaPickSphere S = XAreaPickSphere(Rect);
    EXPECT_FLOAT_EQ(S.Centre.X, C.Centre.X);
    EXPECT_FLOAT_EQ(S.Centre.Y, C.Centre.Y);
    EXPECT_FLOAT_EQ(S.Centre.Z, C.Centre.Z);
    EXPECT_FLOAT_EQ(S.Radius, C.Radius);
  }
  const TXAreaPickRect OnZero{{0, 5, 0}, {10, 5, 0}};
  EXPECT_FALSE(std::signbit(XAreaPickSphere(OnZero).Centre.Z));
  EXPECT_FALSE(std::signbit(XAreaPickWorldRect(OnZero).Z1));
  EXPECT_FALSE(TXAreaPickRect::FromEditManager(nullptr));
}
