#include <gtest/gtest.h>

#include "game/project/picked_objects.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"

namespace {

// Three unit cubes of a map at world X 0, 5 and 10 (Z 0), the first two named alike.
struct TPickFixture
{
  TQVRScene Scene{nullptr};
  TQVRDummyCube* Root = Scene.ObjectRoot()->AddNewChild<TQVRDummyCube>();
  TXScenePickSource Source{Root};
  TXPickedObjects Picked{nullptr, &Source};
  TQVRDummyCube* A = Add("tree", 0);
  TQVRDummyCube* B = Add("TREE", 5);
  TQVRDummyCube* C = Add("rock", 10);

  TQVRDummyCube* Add(const char* AName, Single AX)
  {
    auto* Cube = Root->AddNewChild<TQVRDummyCube>();
    Cube->SetName(AName);
    Cube->Position()->SetPoint(AX, 0, 0);
    return Cube;
  }
  std::vector<TQVRBaseSceneObject*> Items() const
  {
    std::vector<TQVRBaseSceneObject*> R;
    for (int I = 0; I < Picked.GetCount(); ++I)
      R.push_back(Picked.GetItem(I));
    return R;
  }
};

using TObjects = std::vector<TQVRBaseSceneObject*>;

} // namespace

TEST(TXPickedObjects, PickingSetsTheSelectedFlagOnceAndUnpickingClearsIt)
{
  TPickFixture F;
  F.Picked.Pick(F.B);
  F.Picked.Pick(F.A);
  F.Picked.Pick(F.B);
  EXPECT_EQ(F.Items(), (TObjects{F.B, F.A}));
  EXPECT_TRUE(F.Source.Selected(F.A));
  EXPECT_EQ(F.Picked.GetItem(2), nullptr);
  EXPECT_EQ(F.Picked.GetItem(-1), nullptr);
  F.Picked.Unpick(nullptr);
  F.Picked.Unpick(F.C);
  F.Picked.Unpick(F.B);
  EXPECT_FALSE(F.Source.Selected(F.B));
  EXPECT_EQ(F.Items(), (TObjects{F.A}));
  F.Picked.PickAll();
  EXPECT_EQ(F.Items(), (TObjects{F.C, F.B, F.A}));          // last child first
  F.Picked.Clear();
  EXPECT_EQ(F.Picked.GetCount(), 0);
  EXPECT_FALSE(F.Source.Selected(F.C));
}

TEST(TXPickedObjects, APointARectangleAndARayPickWhatTheyMeet)
{
  TPickFixture F;
  F.Picked.PickInRect(true, 5, 0, 5, 0);                      // a point
  EXPECT_EQ(F.Items(), (TObjects{F.B}));
  F.Picked.PickInRect(true, -1, -1, 6, 1);                   // a rectangle over A and B
  EXPECT_EQ(F.Items(), (TObjects{F.A, F.B}));
  F.Picked.PickInRect(false, 4, -1, 11, 1);                  // toggles B off and C on
  EXPECT_EQ(F.Items(), (TObjects{F.A, F.C}));
  F.Picked.PickInRect(true, 2, 3, 2, 3);                     // nothing there
  EXPECT_EQ(F.Picked.GetCount(), 0);
  F.Picked.PickOnRay(true, {-5, 0.1f, 0}, {7, 0.1f, 0});
  EXPECT_EQ(F.Items(), (TObjects{F.A, F.B}));
  F.Picked.PickOnRay(true, {10, 20, 0}, {10, -20, 0});       // straight down on C
  EXPECT_EQ(F.Items(), (TObjects{F.C}));
  F.Picked.PickOnRay(true, {0, 5, 0}, {10, 5, 0});           // above them all
  EXPECT_EQ(F.Picked.GetCount(), 0);
}

TEST(TXPickedObjects, TheSameBaseNameIgnoresCaseAndDestroyingFreesThePicked)
{
  TPickFixture F;
  F.Picked.Pick(F.C);
  F.Picked.Pick(F.A);
  F.Picked.PickSameBaseName();
  EXPECT_EQ(F.Items(), (TObjects{F.A, F.B}));
  EXPECT_FALSE(F.Source.Selected(F.C));
  F.Picked.DestroyPicked();
  EXPECT_EQ(F.Picked.GetCount(), 0);
  EXPECT_EQ(F.Root->Children(), (TObjects{F.C}));
}
