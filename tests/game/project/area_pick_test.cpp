#include <gtest/gtest.h>

#include <cmath>

#include "game/project/area_pick.h"
#include "game/project/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "project_fixture.h"
#include "qvrbase/scene/scene_buffer.h"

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

class TAreaPickTest : public TProjectTest
{
};

TEST_F(TAreaPickTest, ARectangleDraggedOverTheViewGivesItsWorldCornersToTheCallback)
{
  std::unique_ptr<TXProject> Project = Start();
  Project->NewMap(32, 32, 0);
  TXViewer* Viewer = Project->Viewer();
  Viewer->SetWidth(200);
  Viewer->SetHeight(200);
  if (!Viewer->Buffer())
    GTEST_SKIP() << "no memory viewer here";
  Project->SetMode(pmEdit);
  TXCamera* Camera = Project->Camera();
  Camera->Position()->SetPoint(0, 6, 6);
  Camera->Direction()->SetVector(0, -1, -1);
  Camera->Up()->SetVector(0, 1, 0);
  Viewer->Render();
  const auto PixelOf = [&](const TVector3f& AP) {
    const TVector3f P = Viewer->Buffer()->ProjectPoint(AP);
    return TPoint{Integer(std::lround(P.X)), Integer(std::lround(Viewer->Height() - P.Y))};
  };

  TXEditManager* Manager = Project->EditManager();
  std::optional<TXAreaPickRect> Picked;
  Manager->StartAreaPick([&](TXEditManager* AManager) { Picked = TXAreaPickRect::FromEditManager(AManager); });
  const TPoint From = PixelOf({0, 0, 0}), To = PixelOf({2, 0, 2});
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), From.X, From.Y);
  Manager->Advance(0.02, 0);
  Project->MouseMove(nullptr, TShiftState({ssLeft}), To.X, To.Y);
  Manager->Advance(0.02, 0);
  Project->MouseUp(nullptr, mbLeft, TShiftState(), To.X, To.Y);
  Manager->Advance(0.02, 0);
  Manager->Advance(0.02, 0);
  ASSERT_TRUE(Picked);
  EXPECT_FALSE(Manager->AreaPickRunning());

  // A pixel spans about a tenth of a unit here; a wrong sign of z would be off by 2.
  const TXAreaPickWorldRect W = XAreaPickWorldRect(*Picked);
  EXPECT_NEAR(W.X1, 0, 0.15);
  EXPECT_NEAR(W.Z1, 0, 0.15);
  EXPECT_NEAR(W.X2, 2, 0.15);
  EXPECT_NEAR(W.Z2, 2, 0.15);
  const TXAreaPickSphere S = XAreaPickSphere(*Picked);
  EXPECT_NEAR(S.Centre.X, 1, 0.15);
  EXPECT_NEAR(S.Centre.Z, 1, 0.15);
  EXPECT_NEAR(S.Radius, std::sqrt(2.0f), 0.15);
}
