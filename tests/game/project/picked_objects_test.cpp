#include <gtest/gtest.h>

#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/project/picked_objects.h"
#include "game/terrain/decals.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"

namespace {

// A map's objects: game objects at world X 0, 5 and 10 (Z 0), the first two of types whose base
// names differ only in case, a decal at X 15 and a plain cube at X 20.
struct TPickFixture
{
  TXPlayer Owner;                              // outlives its objects, which the scene frees
  TQVRScene Scene{nullptr};
  TQVRDummyCube* Root = Scene.ObjectRoot()->AddNewChild<TQVRDummyCube>();
  TXScenePickSource Source{Root};
  TXPickedObjects Picked{nullptr, &Source};
  TXProperties Tree, Tree2, Rock;
  TXGameObject* A = Add(Tree, "tree", 0);
  TXGameObject* B = Add(Tree2, "TREE", 5);
  TXGameObject* C = Add(Rock, "rock", 10);
  TXDecal* Decal = Place(Root->AddNewChild<TXDecal>(), 15);
  TQVRDummyCube* Cube = Place(Root->AddNewChild<TQVRDummyCube>(), 20);

  template <class T>
  T* Place(T* AObject, Single AX)
  {
    AObject->Position()->SetPoint(AX, 0, 0);
    return AObject;
  }
  TXGameObject* Add(TXProperties& AType, const char* ABaseName, Single AX)
  {
    AType.MainProperty()->Enabled = true;
    AType.MainProperty()->BaseName = ABaseName;
    auto* O = Place(Root->AddNewChild<TXGameObject>(), AX);
    O->SetPlayer(&Owner);
    O->SetProperties(&AType);
    return O;
  }
  std::vector<TPersistent*> Items() const
  {
    std::vector<TPersistent*> R;
    for (int I = 0; I < Picked.GetCount(); ++I)
      R.push_back(Picked.GetEntry(I));
    return R;
  }
};

using TEntries = std::vector<TPersistent*>;

} // namespace

TEST(TXPickedObjects, PickingSetsTheSelectedFlagOnceAndUnpickingClearsIt)
{
  TPickFixture F;
  F.Picked.Pick(F.B);
  F.Picked.Pick(F.A);
  F.Picked.Pick(F.B);
  EXPECT_EQ(F.Items(), (TEntries{F.B, F.A}));
  EXPECT_TRUE(F.Source.Selected(F.A));
  EXPECT_EQ(F.Picked.GetItem(2), nullptr);
  EXPECT_EQ(F.Picked.GetItem(-1), nullptr);
  F.Picked.Unpick(nullptr);
  F.Picked.Unpick(F.C);
  F.Picked.Unpick(F.B);
  EXPECT_FALSE(F.Source.Selected(F.B));
  EXPECT_EQ(F.Items(), (TEntries{F.A}));
  // Only the game objects, the last child first.
  F.Picked.PickAll();
  EXPECT_EQ(F.Items(), (TEntries{F.C, F.B, F.A}));
  F.Picked.Clear();
  EXPECT_EQ(F.Picked.GetCount(), 0);
  EXPECT_FALSE(F.Source.Selected(F.C));
}

// A group is listed as an entry of its own (not a scene object) with its Picked set through its
// setter, which marks its members; Clear takes the group's and the decal's marks off.
TEST(TXPickedObjects, AGroupAndADecalAreMarkedWhilePickedAndClearTakesBothMarksOff)
{
  TPickFixture F;
  TXGroup* Squad = F.Owner.AddGroup();
  Squad->AddGameObject(F.A);
  TXPartitionPickSource Partition(nullptr);
  TXPickedObjects Picked(nullptr, &Partition);
  Picked.Pick(Squad);
  Picked.Pick(F.Decal);
  Picked.Pick(Squad);
  ASSERT_EQ(Picked.GetCount(), 2);
  EXPECT_EQ(Picked.GetEntry(0), Squad);
  EXPECT_EQ(Picked.GetItem(0), nullptr);
  EXPECT_EQ(Picked.GetItem(1), F.Decal);
  EXPECT_TRUE(Squad->Picked());
  EXPECT_TRUE(F.A->Picked);
  EXPECT_TRUE(F.Decal->Selected);
  Picked.Clear();
  EXPECT_EQ(Picked.GetCount(), 0);
  EXPECT_FALSE(Squad->Picked());
  EXPECT_FALSE(F.A->Picked);
  EXPECT_FALSE(F.Decal->Selected);
}

TEST(TXPickedObjects, APointARectangleAndARayPickWhatTheyMeet)
{
  TPickFixture F;
  F.Picked.PickInRect(true, 5, 0, 5, 0);                      // a point
  EXPECT_EQ(F.Items(), (TEntries{F.B}));
  F.Picked.PickInRect(true, -1, -1, 6, 1);                   // a rectangle over A and B
  EXPECT_EQ(F.Items(), (TEntries{F.A, F.B}));
  F.Picked.PickInRect(false, 4, -1, 11, 1);                  // toggles B off and C on
  EXPECT_EQ(F.Items(), (TEntries{F.A, F.C}));
  F.Picked.PickInRect(true, 2, 3, 2, 3);                     // nothing there
  EXPECT_EQ(F.Picked.GetCount(), 0);
  F.Picked.PickOnRay(true, {-5, 0.1f, 0}, {7, 0.1f, 0});
  EXPECT_EQ(F.Items(), (TEntries{F.A, F.B}));
  F.Picked.PickOnRay(true, {10, 20, 0}, {10, -20, 0});       // straight down on C
  EXPECT_EQ(F.Items(), (TEntries{F.C}));
  F.Picked.PickOnRay(true, {0, 5, 0}, {10, 5, 0});           // above them all
  EXPECT_EQ(F.Picked.GetCount(), 0);
}

// The same base name: only after a game object, only game objects. Destroying frees the picked game
// objects and decals; the cube stays, picked.
TEST(TXPickedObjects, TheSameBaseNameIgnoresCaseAndDestroyingFreesThePickedGameObjectsAndDecals)
{
  TPickFixture F;
  F.Picked.Pick(F.C);
  F.Picked.Pick(F.Cube);
  F.Picked.PickSameBaseName();
  EXPECT_EQ(F.Items(), (TEntries{F.C, F.Cube}));
  F.Picked.Pick(F.A);
  F.Picked.PickSameBaseName();
  EXPECT_EQ(F.Items(), (TEntries{F.A, F.B}));
  EXPECT_FALSE(F.Source.Selected(F.C));
  F.Picked.Pick(F.Decal);
  F.Picked.Pick(F.Cube);
  F.Picked.DestroyPicked();
  EXPECT_EQ(F.Items(), (TEntries{F.Cube}));
  EXPECT_EQ(F.Root->Children(), (std::vector<TQVRBaseSceneObject*>{F.C, F.Cube}));
}
