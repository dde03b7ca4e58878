// The partition's spatial queries: each object once, hidden ones left out, the filters, groups by
// rectangle and dragged quadrilateral, and the rays.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/objects/collision_property.h"
#include "qvrbase/scene/dummy_cube.h"
#include "partition_fixture.h"

namespace {

class TPartitionQueryTest : public TPartitionFixture
{
protected:
  static bool Has(const TXObjectList& AList, const TQVRBaseSceneObject* AObject)
  {
    return std::find(AList.begin(), AList.end(), AObject) != AList.end();
  }
};

} // namespace

TEST_F(TPartitionQueryTest, AreaQueriesReturnEachVisibleObjectOnce)
{
  AddType("Wall", 3);
  TXGameObject* Straddling = Make("Wall", 8, 4);   // x 5..11: two sectors
  TXGameObject* Hidden = Make("Wall", 2, 2);
  Hidden->SetVisible(false);
  TXGameObject* Away = Make("Wall", -40, -40);
  TXObjectList Found;
  FPartition.CollectObjectsInRect(&Found, 20, -20, 0, 20);   // corners in any order
  EXPECT_EQ(Found, TXObjectList{Straddling});
  FPartition.CollectObjectsInRect(&Found, 0, 0, 20, 20);     // appends, never twice
  EXPECT_EQ(Found.size(), 1u);
  FPartition.CollectObjectsInRect(nullptr, 0, 0, 20, 20);

  Found.clear();
  FPartition.CollectObjectsInRadius(&Found, -30, -40, 8);    // the box edge at -37 is 7 away
  EXPECT_EQ(Found, TXObjectList{Away});
  Found.clear();
  FPartition.CollectObjectsInRadius(&Found, -30, -40, 6);
  EXPECT_TRUE(Found.empty());

  Found.clear();
  FPartition.CollectObjectsAtPoint(&Found, 11, 7);           // on the border
  EXPECT_EQ(Found, TXObjectList{Straddling});
  Found.clear();
  FPartition.CollectObjectsAtPoint(&Found, 2, 2);            // only the hidden one there
  EXPECT_TRUE(Found.empty());

  std::vector<TXSpaceChild*> Near;
  FPartition.CollectObjectsNearPoint(&Near, 2, 2, 0);        // the hidden child stays in the list
  ASSERT_EQ(Near.size(), 1u);
  EXPECT_EQ(Near[0]->Object(), Hidden);

  Found.clear();
  FPartition.CollectObjectsForAIRegion(&Found, false, -50, -50, 50, 50, true, &FOther);
  EXPECT_TRUE(Found.empty());
  FPartition.CollectObjectsInCircle(&Found, false, 0, 0, 100, true, &FPlayer);
  EXPECT_EQ(Found.size(), 2u);
  EXPECT_TRUE(FPartition.IsChildInCircle(nullptr, "wall", -40, -40, 1));
  EXPECT_FALSE(FPartition.IsChildInCircle(&FOther, "", -40, -40, 1));
  EXPECT_FALSE(FPartition.IsChildInCircle(nullptr, "Tower", -40, -40, 1));

  TXObjectList Sorted{Away, Straddling};
  FPartition.SortByDistance(&Sorted, {10, 0, 0});
  EXPECT_EQ(Sorted, (TXObjectList{Straddling, Away}));
}

// A move through the position's setter (as scripts and the editor move objects) files the object in
// its new sectors: the queries find it there and no longer where it was.
TEST_F(TPartitionQueryTest, AnObjectMovedByItsPositionIsFoundWhereItNowStands)
{
  AddType("Wall", 3);
  TXGameObject* Wall = Make("Wall", -40, -40);
  Wall->Position()->SetPoint(8, 0, 4);
  TXObjectList Found;
  FPartition.CollectObjectsInRect(&Found, 0, 0, 20, 20);
  EXPECT_EQ(Found, TXObjectList{Wall});
  Found.clear();
  FPartition.CollectObjectsInRect(&Found, -50, -50, -30, -30);
  EXPECT_TRUE(Found.empty());
  // Any scene child is filed anew when it moves; so is an object whose custom box files it.
  auto* Marker = new TQVRDummyCube(nullptr);
  Marker->Position()->SetPoint(-40, 0, -40);
  FPartition.AppendChild(Marker);
  Marker->Position()->SetPoint(30, 0, 30);
  EXPECT_EQ(FPartition.GetSectorAt(30, 30)->Children, (std::vector<TXSpaceChild*>{FPartition.SpaceChildOf(Marker)}));
  EXPECT_TRUE(FPartition.GetSectorAt(-40, -40)->Children.empty());
  TXSpaceChild* W = Wall->SpaceChild();
  W->SetCollisionCustomBox({10, 0, 10}, {12, 1, 12});
  W->SetCollisionUseCustAABBinSP(true);
  Found.clear();
  FPartition.CollectObjectsInRect(&Found, 17, 13, 21, 17);   // the custom box at 18..20, 14..16
  EXPECT_EQ(Found, TXObjectList{Wall});

  // Freeing the children starts the ids and their counter again.
  Make("Wall", 40, 40);
  EXPECT_GT(FPartition.UniqIdCount(), 2);
  FPartition.UniqNullIndex = 2;
  FPartition.FreeChildren();
  EXPECT_EQ(FPartition.UniqIdCount(), 1);
  EXPECT_EQ(FPartition.UniqIdCounter, 0);
  EXPECT_EQ(FPartition.UniqNullIndex, 0);
}

TEST_F(TPartitionQueryTest, TheRadiusFilterTestsRaceAndRelationsOnlyWithASourcePlayer)
{
  AddType("Knight");
  TXGameObject* Mine = Make("Knight", 0, 0, &FPlayer);
  TXGameObject* Theirs = Make("Knight", 1, 0, &FOther);
  FPlayer.AddEnemyPlayer(&FOther);
  struct TCase
  {
    const char* Name;
    TXRadiusFilter Filter;
    std::vector<TXGameObject*> Want;
  };
  TXRadiusFilter EnemyOnlyNoSource;
  EnemyOnlyNoSource.JustEnemy = true;
  TXRadiusFilter Enemies = EnemyOnlyNoSource;
  Enemies.JustSrcPlayer = &FPlayer;
  TXRadiusFilter NotEnemies;
  NotEnemies.JustNotEnemy = true;
  NotEnemies.JustSrcPlayer = &FPlayer;
  TXRadiusFilter OtherRace;
  OtherRace.JustRaceTag = 8;
  TXRadiusFilter OwnRace;
  OwnRace.JustRaceTag = 7;
  TXRadiusFilter OfPlayer;
  OfPlayer.JustPlayer = &FOther;
  const TCase Cases[] = {
      {"relations ignored without a source", EnemyOnlyNoSource, {Mine, Theirs}},
      {"enemies of Red", Enemies, {Theirs}},
      {"not enemies of Red", NotEnemies, {Mine}},
      {"another race tag", OtherRace, {}},
      {"the race's tag", OwnRace, {Mine, Theirs}},
      {"one player's", OfPlayer, {Theirs}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXObjectList Found;
    FPartition.CollectObjectsInRadiusFiltered(&Found, C.Filter, 0, 0, 5);
    ASSERT_EQ(Found.size(), C.Want.size());
    for (TXGameObject* G : C.Want)
      EXPECT_TRUE(Has(Found, G));
  }
}

TEST_F(TPartitionQueryTest, GroupsAreFoundByRectangleAndByADraggedQuadrilateral)
{
  AddType("Knight");
  TXGroup* Blue = FPlayer.AddGroup();
  TXGroup* Gold = FPlayer.AddGroup();
  Blue->AddGameObject(Make("Knight", 2, 2));
  Blue->AddGameObject(Make("Knight", 3, 3));
  Gold->AddGameObject(Make("Knight", 30, 30));
  std::vector<TXGroup*> Groups;
  FPartition.CollectGroupsInRect(&Groups, nullptr, -5, -5, 5, 5);
  EXPECT_EQ(Groups, std::vector<TXGroup*>{Blue});
  FPartition.CollectGroupsInRect(&Groups, &FOther, -50, -50, 50, 50);
  EXPECT_EQ(Groups.size(), 1u);
  Groups.clear();
  // A diamond that reaches the far knight but only part of its sector.
  FPartition.CollectObjectsInBox({{{30, 0, 20}, {20, 0, 30}, {30, 0, 40}, {40, 0, 30}}}, &Groups, nullptr);
  EXPECT_EQ(Groups, std::vector<TXGroup*>{Gold});
  Groups.clear();
  FPartition.CollectObjectsInBox({{{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}}, &Groups, nullptr);
  EXPECT_TRUE(Groups.empty());
}

TEST_F(TPartitionQueryTest, RaysFindTheNearestHitAndAVerticalRayLooksOnlyBelowItsStart)
{
  AddType("Tower", 1);
  TXGameObject* Near = Make("Tower", 10, 0);
  TXGameObject* Far = Make("Tower", 30, 0);
  TXGameObject* Below = Make("Tower", 0, 0);
  Make("Tower", 0, 20);                          // off the ray
  EXPECT_EQ(FPartition.NearestOnRay({-20, 0, 0}, {60, 0, 0}), Below);
  EXPECT_EQ(FPartition.NearestOnRay({60, 0, 0}, {5, 0, 0}), Far);
  TXObjectList Found;
  FPartition.RayCastObjects(&Found, {-20, 0, 0}, {60, 0, 0});
  EXPECT_EQ(Found.size(), 3u);
  EXPECT_TRUE(Has(Found, Near));
  Found.clear();
  FPartition.RayCastObjects(&Found, {0, 10, 0}, {0, -10, 0});
  EXPECT_EQ(Found, TXObjectList{Below});
  Found.clear();
  FPartition.RayCastObjects(&Found, {200, 10, 0}, {300, -10, 0});   // starts beyond the grid
  EXPECT_TRUE(Found.empty());
}

TEST_F(TPartitionQueryTest, OnTheRayAGroupOfThreeHitByItsBoxesStaysAndALoneOneGoes)
{
  AddType("Cart", 1.5f);
  TXGroup* Convoy = FPlayer.AddGroup();
  // Close to the start their bounding radius shrinks, so the box hits fail the last filter.
  for (Single X : {2.0f, 3.0f, 4.0f}) {
    TXGameObject* G = Make("Cart", X, 1.4f);
    Convoy->AddGameObject(G);
  }
  TXGameObject* Lone = Make("Cart", 5, 1.4f);
  TXObjectList Found;
  FPartition.CollectObjectsOnRay(&Found, {0, 0, 0}, {60, 0, 0});
  EXPECT_EQ(Found.size(), 3u);
  EXPECT_FALSE(Has(Found, Lone));
  // Far along the ray the whole radius counts again.
  TXGameObject* Distant = Make("Cart", 40, 0.5f);
  Found.clear();
  FPartition.CollectObjectsOnRay(&Found, {0, 0, 0}, {60, 0, 0});
  EXPECT_TRUE(Has(Found, Distant));
  Distant->Properties()->MainProperty()->PlayableObject = false;
  Found.clear();
  FPartition.CollectObjectsOnRay(&Found, {0, 0, 0}, {60, 0, 0});
  EXPECT_FALSE(Has(Found, Distant));
}

// The grid's geometry, the ground axes a child is filed by, and the children's largest half height.
TEST(TXSpacePartitionGrid, CentresAxesAndTheTallestChildInsideTheGrid)
{
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(10, 10, 4, 4);
  ASSERT_EQ(Partition.WidthSectorArray(), 3);
  EXPECT_EQ(Partition.GetSectorCenterX(0), -4);
  EXPECT_EQ(Partition.GetSectorCenterX(1), 0);
  EXPECT_EQ(Partition.GetSectorCenterY(3), 8) << "an index past the grid still has its centre";
  const TGameRect Bounds = Partition.GetBounds();
  EXPECT_EQ(Bounds.X1, -4);
  EXPECT_EQ(Bounds.X2, 8);

  auto* Tall = new TQVRDummyCube(nullptr);
  Tall->Position()->SetPoint(-3, 3, 5);
  Tall->Scale()->SetVector(1, 6, 1);
  Partition.AppendChild(Tall);
  auto* Outside = new TQVRDummyCube(nullptr);
  Outside->Position()->SetPoint(50, 0, 0);
  Outside->Scale()->SetVector(1, 40, 1);
  Partition.AppendChild(Outside);
  const TXSpaceChild* C = Partition.SpaceChildOf(Tall);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(Partition.AxisX(), 0);
  EXPECT_EQ(Partition.AxisZ(), 2);
  EXPECT_EQ(C->MinIndexX, 0) << "filed by x";
  EXPECT_EQ(C->MinIndexY, 2) << "and by z";

  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 0);
  Partition.PrepareSpaceChildren();
  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 3) << "half of the scaled unit cube; the one outside is left out";

  // The first ground axis along world y: the box's y 0 .. 6 spans columns 1 and 2.
  Partition.SetDirAxis(spaY);
  EXPECT_EQ(Partition.AxisX(), 1);
  EXPECT_EQ(C->MinIndexX, 1);
  EXPECT_EQ(C->MaxIndexX, 2);
  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 3) << "the grid stays; the height waits for the next update";
  Partition.UpdateMaxSpaceChildHeight();
  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 0.5f) << "the height is now the x extent";
  Partition.SetUpAxis(spaX);
  EXPECT_EQ(Partition.AxisZ(), 0);
  EXPECT_EQ(C->MinIndexY, 0) << "x -3.5 .. -2.5 lies in row 0";
  Partition.SetGrid(10, 10, 4, 4);
  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 0) << "a grid build starts it again";

  // The defaults: no child, one unit sector, the ground axes x and z and the modes of a new partition.
  Partition.PrepareSpaceChildren();
  Partition.RenderMode = sprmNoVisibilityCulling;
  Partition.ProgressMode = sppmFullList;
  Partition.ResetDefaults();
  EXPECT_EQ(Partition.Count(), 0);
  EXPECT_EQ(Partition.WidthSectorArray(), 1);
  EXPECT_EQ(Partition.AxisX(), 0);
  EXPECT_EQ(Partition.AxisZ(), 2);
  EXPECT_EQ(Partition.RenderMode, sprmVisibilityCulling);
  EXPECT_EQ(Partition.ProgressMode, sppmVisibledList);
  EXPECT_EQ(Partition.MaxSpaceChildHeight(), 0);
}

// The extent setters rebuild only for a new value above 0; a sector knows its partition, its place,
// its centre and its bounds, widened over the terrain borders in the outer ring; a copied partition
// files its own children in the copied grid.
TEST(TXSpacePartitionGrid, ExtentSettersSectorPlacesAndACopiedGrid)
{
  TXSpacePartition Partition(nullptr);
  Partition.SetWidth(10);
  Partition.SetHeight(10);
  Partition.SetStepX(4);
  Partition.SetStepY(4);
  ASSERT_EQ(Partition.WidthSectorArray(), 3);
  const TXSpaceSector* First = Partition.GetSector(0, 0);
  for (const Single Ignored : {0.0f, -1.0f, 10.0f})
    Partition.SetWidth(Ignored);
  EXPECT_EQ(Partition.Width(), 10);
  EXPECT_EQ(Partition.GetSector(0, 0), First) << "no rebuild for a value not above 0 or the same one";
  EXPECT_FALSE(Partition.IsColumnValid(3));
  EXPECT_TRUE(Partition.IsRowValid(2));

  const TXSpaceSector* S = Partition.GetSector(0, 1);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->SpacePartition(), &Partition);
  EXPECT_EQ(S->IndexXSectorArray(), 0);
  EXPECT_EQ(S->IndexYSectorArray(), 1);
  EXPECT_EQ(S->PositionX(), -4);
  EXPECT_EQ(S->PositionY(), 0);
  EXPECT_EQ(S->MinX(), -6);
  EXPECT_EQ(S->MaxX(), -2);
  Partition.BorderWidth = 3;
  EXPECT_EQ(S->GetExtendedBounds().X1, -9) << "the first column reaches over the border";
  EXPECT_EQ(S->GetExtendedBounds().Y1, -2) << "an inner row does not";
  EXPECT_EQ(S->GetBounds().X1, -6);

  auto* Box = new TQVRDummyCube(nullptr);
  Box->Position()->SetPoint(-5, 0, 0.5f);
  Partition.AppendChild(Box);
  EXPECT_EQ(S->GetChild(0), Partition.SpaceChildOf(Box));
  EXPECT_EQ(S->GetChild(1), nullptr);
  EXPECT_FALSE(S->CollisionDetection());

  TXSpacePartition Copy(nullptr);
  auto* Other = new TQVRDummyCube(nullptr);
  Other->Position()->SetPoint(7, 0, 7);
  Copy.AppendChild(Other);
  Partition.ProgressMode = sppmFullList;
  Partition.VisibleDebug = true;
  Partition.SetDirAxis(spaX);
  Copy.Assign(&Partition);
  EXPECT_EQ(Copy.WidthSectorArray(), 3);
  EXPECT_EQ(Copy.StepY(), 4);
  EXPECT_EQ(Copy.ProgressMode, sppmFullList);
  EXPECT_TRUE(Copy.VisibleDebug);
  EXPECT_EQ(Copy.Count(), 1) << "the children stay its own";
  EXPECT_EQ(Copy.SpaceChildOf(Other)->MinIndexX, 2) << "and are filed in the new grid";

  Partition.SetGrid(1, 1, 2, 2);
  EXPECT_EQ(Partition.WidthSectorArray(), 1) << "the ceiling of 0.5, never 0";
}

// The progress pass by mode: the full list (or any mode while culling is off) advances every child,
// decals and other scene objects too, then the partition's own progress event; the visible list
// advances the children of visible sectors and of those no render pass has judged (here: all) and
// fires the event too; no progress with culling on advances nothing.
TEST(TXSpacePartitionGrid, TheProgressPassByModeAdvancesEveryKindOfChildAndFiresTheEvent)
{
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(10, 10, 5, 5);
  auto* Cube = new TQVRDummyCube(nullptr);
  Partition.AppendChild(Cube);
  Integer CubeSteps = 0, PartitionSteps = 0;
  Cube->OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++CubeSteps; };
  Partition.OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++PartitionSteps; };
  const TQVRProgressTimes Times{0.01, 1};
  struct TCase
  {
    TXSpacePartitionProgressMode Progress;
    TXSpacePartitionRenderMode Render;
    Integer Cube, Partition;
  };
  for (const TCase& C : {TCase{sppmFullList, sprmVisibilityCulling, 1, 1}, TCase{sppmNone, sprmNoVisibilityCulling, 1, 1},
                         TCase{sppmVisibledList, sprmVisibilityCulling, 1, 1}, TCase{sppmNone, sprmVisibilityCulling, 0, 0}}) {
    CubeSteps = PartitionSteps = 0;
    Partition.ProgressMode = C.Progress;
    Partition.RenderMode = C.Render;
    Partition.Advance(Times);
    EXPECT_EQ(CubeSteps, C.Cube) << int(C.Progress) << " " << int(C.Render);
    EXPECT_EQ(PartitionSteps, C.Partition) << int(C.Progress) << " " << int(C.Render);
  }
}
