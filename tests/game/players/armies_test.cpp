// Armies: clustering by distance, rectangles and directions, queries, deletion and the record.
#include <array>
#include <cmath>
#include <memory>

#include "game/objects/object_records.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "players_world.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/streams.h"

namespace {

// Sets up a red and a blue player and a clock that the tests move by hand. Centres and neighbour
// lists are cached for the current time, so after moving or adding groups a test calls NextTime
// before it computes armies again.
class TArmiesTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FServices.Time = 1;
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
    FBlue = AddPlayer("Blue");
  }
  // A group of one member at (AX, 0, AZ), facing +Z.
  TXGroup* Group(TXPlayer* APlayer, Single AX, Single AZ, const String& AName = String())
  {
    // The group is added before it is named, so GroupCount already includes it and the first
    // default name is G1.
    TXGroup* G = APlayer->AddGroup();
    G->Name = AName.empty() ? Format("G%d", APlayer->GroupCount()) : AName;
    G->AddGameObject(APlayer->CreateGameObject("Kingdom", "Pikeman", {AX, 0, AZ}));
    // With one column and one member the first row's centre is the member's own position, which
    // lets the tests work out rectangles from the coordinates they pass. Rebuild brings the grid
    // in line with the new member.
    G->GameObjectsGrid()->SetGridCols(1);
    G->GameObjectsGrid()->Rebuild();
    return G;
  }
  // The next frame: cached centres and neighbour lists are computed again.
  void NextTime() { FServices.Time += 1; }
  // Lists armies in index order as name and group count, for example "Army1:2 Army2:1", so one
  // string checks number, order, names and sizes together.
  static String Names(const TXArmies& A)
  {
    String S;
    for (Integer I = 0; I < A.GetArmyCount(); ++I)
      S += (I ? " " : "") + A.GetArmy(I)->Name + Format(":%d", A.GetArmy(I)->GetGroupCount());
    return S;
  }

  TXPlayer* FRed = nullptr;
  TXPlayer* FBlue = nullptr;
};

} // namespace

TEST_F(TArmiesTest, GroupsClusterByDistance)
{
  struct TCase { Single Gap; const char* Armies; Integer SecondIndex; };
  // Groups 5 apart share an army and groups 10 apart do not, so the limit lies somewhere from 5 to
  // 10.
  for (const TCase& C : {TCase{5, "Army1:2", 0}, {10, "Army1:1 Army2:1", 1}}) {
    SCOPED_TRACE(C.Gap);
    TXPlayer* P = AddPlayer("P");
    TXGroup* A = Group(P, 0, 0);
    TXGroup* B = Group(P, C.Gap, 0);
    // The two groups are new, so lists cached for the current time must not be used.
    NextTime();
    P->Armies()->CalcGroupsInArmiesByDistance();
    EXPECT_EQ(Names(*P->Armies()), C.Armies);
    EXPECT_EQ(A->ArmyIndex, 0);
    EXPECT_EQ(B->ArmyIndex, C.SecondIndex);
    // Every case gets a fresh player; otherwise the groups of the first case would join in the
    // second.
    FPlayers.DeletePlayer(P);
  }
}

TEST_F(TArmiesTest, ExcludedAndEmptyGroupsGetNoArmy)
{
  TXGroup* Kept = Group(FRed, 0, 0);
  TXGroup* Excluded = Group(FRed, 1, 0);
  // The group stands 1 away from Kept, well within joining distance, so only this tag keeps it
  // out.
  Excluded->TagControl = 8;
  TXGroup* Empty = FRed->AddGroup();
  // A stale index on a group without members, which the calculation must reset to -1.
  Empty->ArmyIndex = 5;
  FRed->Armies()->CalcGroupsInArmiesByDistance();
  EXPECT_EQ(Names(*FRed->Armies()), "Army1:1");
  EXPECT_EQ(Kept->ArmyIndex, 0);
  EXPECT_EQ(Excluded->ArmyIndex, -1);
  EXPECT_EQ(Empty->ArmyIndex, -1);
  // Only excluded groups: no army at all.
  Kept->TagControl = 8;
  // Moves the clock on so that nothing cached from the first calculation is used.
  NextTime();
  FRed->Armies()->CalcGroupsInArmiesByDistance();
  EXPECT_EQ(FRed->Armies()->GetArmyCount(), 0);
}

TEST_F(TArmiesTest, RectanglesOfOneTwoAndMoreGroups)
{
  TXArmies& A = *FRed->Armies();
  TXGroup* G1 = Group(FRed, 0, 0);
  // The heading has length 2, so a result of 1 shows that the direction is normalised.
  G1->TargetDirection = {0, 0, 2};
  // One group: a point rectangle, the group's heading as a unit direction.
  A.AddArmy()->AddGroup(G1);
  const TXArmy* One = A.CalcRectangleInArmy(0, false);
  EXPECT_EQ(One->Rectangle[0].X, One->Rectangle[2].X);
  EXPECT_NEAR(One->Direction.Z, 1, 1e-6);
  EXPECT_NEAR(One->Direction.X, 0, 1e-6);

  // Two groups on the X axis facing +Z: two corners at each, the direction across their line.
  TXGroup* G2 = Group(FRed, 6, 0);
  G2->TargetDirection = {0, 0, 1};
  A.GetArmy(0)->AddGroup(G2);
  const TXArmy* Two = A.CalcRectangleInArmy(0, false);
  // A line along X has two normals, +Z and -Z, and the groups' headings decide between them.
  EXPECT_NEAR(std::fabs(Two->Direction.Z), 1, 1e-5);
  EXPECT_GT(Two->Direction.Z, 0) << "the normal nearer the groups' heading";
  // Corners 0 and 3 lie at one group and 1 and 2 at the other, so side 0-1 spans the whole 6
  // units.
  EXPECT_NEAR(std::fabs(Two->Rectangle[0].X - Two->Rectangle[1].X), 6, 1e-4);
  EXPECT_EQ(Two->Rectangle[0].X, Two->Rectangle[3].X);

  // Three on a line: a rectangle of no width.
  Group(FRed, 3, 0)->TargetDirection = {0, 0, 1};
  A.GetArmy(0)->AddGroup(FRed->GetGroup(2));
  const TXArmy* Line = A.CalcRectangleInArmy(0, false);
  // Gives the length between two corners of Line in the XZ plane.
  const auto Side = [&](Integer I, Integer J) {
    return std::hypot(Line->Rectangle[size_t(I)].X - Line->Rectangle[size_t(J)].X,
                      Line->Rectangle[size_t(I)].Z - Line->Rectangle[size_t(J)].Z);
  };
  // Either pair of sides may be the one without width. The product shows that one of them is 0,
  // and the maximum shows that the other is the full 6.
  EXPECT_NEAR(Side(0, 1) * Side(1, 2), 0, 1e-4);
  EXPECT_NEAR(std::max(Side(0, 1), Side(1, 2)), 6, 1e-4);

  // A triangle: the smallest rectangle holds every group's first-row centre.
  Group(FRed, 3, 4)->TargetDirection = {0, 0, 1};
  A.GetArmy(0)->AddGroup(FRed->GetGroup(3));
  // The groups stand at (0, 0), (6, 0), (3, 0) and (3, 4). Both settings must enclose all four and
  // face +Z.
  for (bool Aligned : {false, true}) {
    SCOPED_TRACE(Aligned);
    const TXArmy* Tri = A.CalcRectangleInArmy(0, Aligned);
    for (Integer I = 0; I < 4; ++I) {
      const TVector3f F = FRed->GetGroup(I)->GetFirstRowCenter();
      // The distance is 0 for a point inside or on the edge, so this tests that the rectangle
      // holds the group; the margin absorbs rounding.
      EXPECT_LT(A.GetDistanceToPoint(0, F.X, F.Z), 1e-3) << I;
    }
    EXPECT_GT(Tri->Direction.Z, 0.5f);
    // The front edge runs between corners 0 and 1, and FrontCentre is its midpoint.
    EXPECT_NEAR(Tri->FrontCentre.X, (Tri->Rectangle[0].X + Tri->Rectangle[1].X) / 2, 1e-5);
  }
  // There is one army, so index 3 is out of range: the distance is -1 and the rectangle null.
  EXPECT_EQ(A.GetDistanceToPoint(3, 0, 0), -1);
  EXPECT_EQ(A.CalcRectangleInArmy(3, false), nullptr);
}

TEST_F(TArmiesTest, DistanceAndDirectionBetweenArmies)
{
  // Makes blue an enemy of red, which the enemy army calculation further down depends on.
  FRed->AddEnemyPlayer(FBlue);
  TXGroup* R1 = Group(FRed, 0, 0);
  TXGroup* R2 = Group(FRed, 4, 0);
  TXGroup* B1 = Group(FBlue, 0, 20);
  TXGroup* B2 = Group(FBlue, 4, 20);
  FRed->Armies()->AddArmy()->SetGroups({R1, R2});
  FBlue->Armies()->AddArmy()->SetGroups({B1, B2});
  TVector3f Dir{};
  // Starts at a value no distance can have, so a call that leaves it untouched is noticed.
  Single Dist = -5;
  FRed->Armies()->GetArmyDistAndDirToArmy(0, FBlue, Dir, Dist, 0);
  EXPECT_NEAR(Dist, 20, 0.6);
  EXPECT_GT(Dir.Z, 0.9f);
  EXPECT_NEAR(FRed->Armies()->GetArmyDistance(0, FBlue, 0), 20, 1e-3);
  // A missing army and a null player both give -1, which cannot be taken for a real distance.
  EXPECT_EQ(FRed->Armies()->GetArmyDistance(0, FBlue, 1), -1);
  EXPECT_EQ(FRed->Armies()->GetArmyDistance(0, nullptr, 0), -1);
  EXPECT_EQ(FRed->Armies()->GetArmyRelativeQuarter(FBlue, 0, 45, 0), rqFront);
  // Blue has a single army, so 7 lies past it, and the answer is still rqFront.
  EXPECT_EQ(FRed->Armies()->GetArmyRelativeQuarter(FBlue, 0, 45, 7), rqFront);
  EXPECT_EQ(FRed->Armies()->GetArmyRelativeQuarterToEnemyArmy(0, 0, 45), rqBack) << "no enemy armies built";
  // The enemy armies of the red player: the blue groups its first group sees.
  NextTime();
  FRed->EnemyArmies()->CalcGroupsInArmies();
  EXPECT_EQ(Names(*FRed->EnemyArmies()), "Army1:2");
  // B1 now stands in an army of blue's list and in one of red's enemy list, yet its ArmyIndex is
  // still -1.
  EXPECT_EQ(B1->ArmyIndex, -1) << "enemy groups keep their own index";
  // From a front centre inside the target: 0 and +X.
  FRed->Armies()->GetArmy(0)->StretchPosition = {2, 0, 20};
  // The groups at (0, 20), (4, 20) and (2, 24) enclose the stretch position (2, 20), which lies on
  // the edge between the first two.
  FBlue->Armies()->GetArmy(0)->SetGroups({B1, B2, Group(FBlue, 2, 24)});
  FRed->Armies()->GetArmyStretchPosDistAndDirToArmy(0, FBlue, Dir, Dist, 0);
  EXPECT_EQ(Dist, 0);
  EXPECT_EQ(Dir.X, 1);
}

TEST_F(TArmiesTest, DistanceAndDirectionAimAtTheTargetsMeanFrontCentreNotItsRectanglesMiddle)
{
  FRed->Armies()->AddArmy()->SetGroups({Group(FRed, -2, 0), Group(FRed, 2, 0)});
  FBlue->Armies()->AddArmy()->SetGroups({Group(FBlue, 0, 20), Group(FBlue, 10, 20), Group(FBlue, 0, 30)});
  TVector3f Dir{};
  Single Dist = -5;
  FRed->Armies()->GetArmyDistAndDirToArmy(0, FBlue, Dir, Dist, 0);
  // The mean of (0, 20), (10, 20) and (0, 30) is (10/3, 70/3). Red's centre is the origin, so this
  // is the length of the line between them, about 23.57. The middle of the rectangle would be (5,
  // 25), a different direction.
  const Single Len = std::hypot(10.f / 3, 70.f / 3);
  EXPECT_NEAR(Dir.X, 10.f / 3 / Len, 1e-4);
  EXPECT_NEAR(Dir.Z, 70.f / 3 / Len, 1e-4);
  // The line crosses the near edge, z = 20, at x = 20 / 7, about 2.857, and the root of 20² +
  // 2.857² is about 20.2.
  EXPECT_NEAR(Dist, 20.2, 0.05) << "the segment to the centre (10/3, 70/3) meets the near edge";
}

TEST_F(TArmiesTest, CalcNeededAfterSavedRectangles)
{
  TXGroup* A = Group(FRed, 0, 0);
  Group(FRed, 4, 0);
  TXGroup* C = Group(FRed, 2, 3);
  TXGroup* Far = Group(FRed, 100, 100);
  TXArmies& Armies = *FRed->Armies();
  // The first three groups lie close together, and Far at (100, 100) forms an army alone.
  Armies.CalcGroupsInArmiesByDistance();
  ASSERT_EQ(Names(Armies), "Army1:3 Army2:1");
  Armies.CalcRectanglesInArmies(false);
  // The saved rectangles are the baseline that later ones are compared with, so directly after
  // saving nothing has grown.
  Armies.SaveCurrentRectangles();
  EXPECT_FALSE(Armies.GetCalcNeeded());
  // Twice as long: grown.
  C->GetGameObject(0)->SetPositionNoRayCast({2, 0, 6});
  NextTime();
  // Only the rectangles are computed again, not the clusters, so the armies keep their groups.
  Armies.CalcRectanglesInArmies(false);
  EXPECT_TRUE(Armies.AreArmiesGrown());
  // Makes the larger rectangle the new baseline, which ends the growth.
  Armies.SaveCurrentRectangles();
  EXPECT_FALSE(Armies.GetCalcNeeded());
  // The far army comes within InitialArmyDist.
  Far->GetGameObject(0)->SetPositionNoRayCast({2, 0, 10});
  NextTime();
  Armies.CalcRectanglesInArmies(false);
  // Saving once more rules out growth as the reason, so closeness alone must call for a new
  // calculation.
  Armies.SaveCurrentRectangles();
  EXPECT_TRUE(Armies.AreArmiesTooClose());
  EXPECT_TRUE(Armies.GetCalcNeeded());
  (void)A;
}

TEST_F(TArmiesTest, DeletingAnArmyRenumbersTheRestAndReleasesItsGroups)
{
  TXGroup* G[3];
  for (Integer I = 0; I < 3; ++I)
    G[I] = Group(FRed, Single(I) * 50, 0);
  TXArmies& A = *FRed->Armies();
  A.CalcGroupsInArmiesByDistance();
  ASSERT_EQ(Names(A), "Army1:1 Army2:1 Army3:1");
  // The remaining armies keep their names but move down one index, and their groups' ArmyIndex has
  // to follow.
  A.DeleteArmy(0);
  EXPECT_EQ(Names(A), "Army2:1 Army3:1");
  EXPECT_EQ(G[0]->ArmyIndex, -1);
  EXPECT_EQ(G[1]->ArmyIndex, 0);
  EXPECT_EQ(G[2]->ArmyIndex, 1);
  // An index past the end is ignored.
  A.DeleteArmy(9);
  EXPECT_EQ(A.GetArmyCount(), 2);
  EXPECT_EQ(A.IndexOfArmyName("ARMY3"), 1);
  // A freed group drops out of its army.
  FRed->DeleteGroup(G[1]);
  // The army stays in the list with no groups; freeing a group does not delete its army.
  EXPECT_EQ(A.GetGroupCountInArmy(0), 0);
  EXPECT_EQ(A.GetGroupInArmy(0, 0), nullptr);
  // Moving an army to another list renumbers both.
  TXArmy* Moved = A.GetArmy(0);
  // Takes the empty Army2 out of red's list, so Army3 moves from index 1 to 0 and its group's
  // ArmyIndex with it.
  Moved->SetArmies(FBlue->Armies());
  EXPECT_EQ(Names(A), "Army3:1");
  EXPECT_EQ(G[2]->ArmyIndex, 0);
  EXPECT_EQ(FBlue->Armies()->GetArmy(0), Moved);
}

TEST_F(TArmiesTest, TheRecordKeepsArmiesAndSkipsMissingGroups)
{
  TXGroup* A = Group(FRed, 0, 0, "Left");
  TXGroup* B = Group(FRed, 3, 0, "Right");
  TXArmy* Army = FRed->Armies()->AddArmy();
  Army->Name = "Vanguard";
  Army->SetGroups({A, B});
  Army->SetRectangle({TVector3f{0, 0, 0}, {3, 0, 0}, {3, 0, 1}, {0, 0, 1}});
  Army->SetDirection({0, 0, -1});
  Army->Variables()->SetValue("goal", "hill");
  TMemoryStream S;
  FRed->Armies()->SaveToStream(&S);
  // The record refers to groups by name, so after the renaming "Right" can no longer be found.
  B->Name = "Gone";
  // Cleared so that the 0 checked below can only come from loading.
  A->ArmyIndex = -1;
  S.SetPosition(0);
  FRed->Armies()->LoadFromStream(&S);
  // The reader must use up the whole record even when it skips a group, or whatever follows in the
  // stream would be read from the wrong place.
  EXPECT_EQ(S.Position(), S.Size());
  ASSERT_EQ(FRed->Armies()->GetArmyCount(), 1);
  const TXArmy* Read = FRed->Armies()->GetArmy(0);
  EXPECT_EQ(Read->Name, "Vanguard");
  EXPECT_EQ(Read->GetGroupCount(), 1);
  EXPECT_EQ(Read->GetGroup(0), A);
  EXPECT_EQ(A->ArmyIndex, 0);
  EXPECT_EQ(Read->Rectangle[2].Z, 1);
  EXPECT_EQ(Read->Direction.Z, -1);
  EXPECT_EQ(Read->Variables()->GetValue("goal"), "hill");
  // A count past the bytes left fails with its offset, before anything is made.
  TMemoryStream Bad;
  // The stream holds nothing but this count of a million armies. It takes 4 bytes, which is why
  // the message names offset 4.
  Bad.WriteInteger(1000000);
  Bad.SetPosition(0);
  try {
    FRed->Armies()->LoadFromStream(&Bad);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_NE(E.Message().find("offset 4: army count"), String::npos) << E.Message();
  }
}

// The armies viewer seen from above, headless: a computer player's own armies outlined in red and
// its enemies' in blue; a human player's armies, and a viewer without players, draw nothing.
TEST_F(TArmiesTest, TheViewerOutlinesAComputerPlayersArmiesInRedAndItsEnemiesInBlue)
{
  FRed->SetControlMode(cmPC);
  FBlue->SetControlMode(cmPlayer);
  // Adds an army whose rectangle is a 2 by 2 square centred on (AX, 0). No groups are needed, as
  // the rectangle is set directly.
  const auto Square = [](TXArmies* AArmies, Single AX) {
    AArmies->AddArmy()->SetRectangle({TVector3f{AX - 1, 0, -1}, {AX + 1, 0, -1}, {AX + 1, 0, 1}, {AX - 1, 0, 1}});
  };
  Square(FRed->Armies(), -4);
  Square(FRed->EnemyArmies(), 4);
  // The human player's square lies in the middle, between the other two, so it would show up in
  // the columns that Count checks for any colour.
  Square(FBlue->Armies(), 0);
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(128);
  Viewer.SetHeight(128);
  // On black, pixels above the colour limits can only come from the outlines.
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  auto* Armies = Scene.ObjectRoot()->AddNewChild<TXArmiesViewer>();
  auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  // The small z offset keeps the view from pointing exactly along the vertical axis, where a
  // camera aimed at a target has no defined up direction.
  Camera->Position()->SetPoint(0, 30, 0.01f);
  Camera->SetFocalLength(50);
  Camera->SetDepthOfView(100);
  Camera->SetTargetObject(Target);
  Viewer.SetCamera(Camera);
  // Red, blue and any colour in the middle columns, where the human player's army lies.
  const auto Count = [&]() {
    // Each call renders a new frame, so the same lambda serves before and after the players are
    // set.
    Viewer.Render();
    const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
    std::array<Integer, 3> N{};
    // If no frame was captured the loop does not run and all three counts stay 0, which the later
    // checks for more than 20 pixels would catch.
    for (Integer Y = 0; Frame && Y < Frame->Height(); ++Y)
      for (Integer X = 0; X < Frame->Width(); ++X) {
        const Byte* P = Frame->ScanLine(Y) + X * 4;
        // Pixels take 4 bytes with red first and blue third. Each comparison yields 0 or 1, which
        // is added to its count.
        N[0] += P[0] > 150 && P[1] < 60 && P[2] < 60;
        N[1] += P[2] > 150 && P[0] < 60 && P[1] < 60;
        // At a width of 128 this covers columns 55 to 73.
        N[2] += std::abs(X - Frame->Width() / 2) < 10 && P[0] + P[1] + P[2] > 60;
      }
    return N;
  };
  // The viewer has no players yet, so even red's squares must not appear.
  EXPECT_EQ(Count(), (std::array<Integer, 3>{0, 0, 0}));
  Armies->SetPlayers(FRed->Players());
  const std::array<Integer, 3> Drawn = Count();
  EXPECT_GT(Drawn[0], 20);
  EXPECT_GT(Drawn[1], 20);
  EXPECT_EQ(Drawn[2], 0);
}
