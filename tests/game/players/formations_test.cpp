// The stretch rows, the drag line and the formations on the ground of stretch_world.h.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/point_formations.h"
#include "game/players/stretch_logic.h"
#include "game/players/stretch_rows.h"
#include "stretch_world.h"

using group_math::DistXZ;

namespace {

class TFormationsTest : public TStretchWorld
{
protected:
  // The drag line on the rows.
  bool Drag(Single AX0, Single AZ0, Single AX1, Single AZ1)
  {
    return ProcessStretchLogicLines(FLogics->Lines(), FRows, AX0, AZ0, AX1, AZ1);
  }
  bool Formation(TXFormationKind AKind, Single AX, Single AZ, bool AUseDirection = true, Single ADX = 0, Single ADZ = 1)
  {
    return ProcessFormation(FLogics->Get(AKind), FRows, AX, AZ, AUseDirection, ADX, ADZ);
  }
  static TVector3f P(const TXGroup* G) { return G->StretchBrushTrgPos; }
};

// ---- the rows

TEST_F(TFormationsTest, RowsKeepTheirLineCountInRangeAndClampToTheMapOrTheRestriction)
{
  struct TCase { Integer Set, Got; };
  for (const TCase& C : {TCase{0, 1}, {-5, 1}, {40, 32}, {7, 7}}) {
    FRows->SetRowsCount(C.Set);
    EXPECT_EQ(FRows->GetRowsCount(), C.Got) << C.Set;
  }
  FRows->SetRowPriority(7, 3);                  // outside 0..6: ignored
  FRows->SetRowPriority(6, 3);
  EXPECT_EQ(FRows->RowPriorities[6], 3);
  EXPECT_FLOAT_EQ(FRows->ClampX(-1000), -16);   // a 32-unit map: -(32 div 2)
  FRows->RestrictMode = true;
  FRows->RestrictLTPoint = {-3, 0, -2};
  FRows->RestrictRBPoint = {4, 0, 5};
  EXPECT_FLOAT_EQ(FRows->ClampX(-1000), -3);
  EXPECT_FLOAT_EQ(FRows->ClampY(1000), 5);

  EXPECT_EQ(FRows->AppendGroup(nullptr), -1);
  TXGroup* A = Group(4, 2, {0, 0, 0});
  TXGroup* B = Group(4, 2, {3, 0, 0});
  FRows->Completed = true;
  FRows->Swap(0, 5);                            // out of range: nothing
  EXPECT_TRUE(FRows->Completed);
  FRows->Swap(0, 1);
  EXPECT_FALSE(FRows->Completed);
  EXPECT_EQ(FRows->IndexOfGroup(A), 1);
  // A group that goes leaves the rows.
  FRed->DeleteGroup(B);
  EXPECT_EQ(FRows->GetCount(), 1);
  EXPECT_EQ(FRows->GetGroup(0), A);
}

// ---- the drag line

TEST_F(TFormationsTest, ADragOfNoLengthLaysOneLineAlongPlusZ)
{
  TXGroup* G = Group(4, 2, {0, 0, -5});
  ASSERT_TRUE(Drag(2, 2, 2, 2));
  EXPECT_NEAR(G->StretchBrushHDir.Z, 1, 1e-5);
  EXPECT_NEAR(P(G).X, 2, 1e-4);
  EXPECT_GT(P(G).Z, 2);                        // the line runs from the point along +Z
  EXPECT_EQ(FLogics->Lines()->Line()->LineLength, 1);
}

TEST_F(TFormationsTest, TwoGroupsWidenWhileTheyFitThenShareTheRestAsEqualGaps)
{
  TXGroup* A = Group(8, 1, {-2, 0, -5});
  TXGroup* B = Group(8, 1, {2, 0, -5});
  A->GameObjectsGrid()->MinCols = B->GameObjectsGrid()->MinCols = 1;
  ASSERT_TRUE(Drag(-6, 0, 6, 0));
  // 16 places of 0.5 would need 8 units and a gap: both reach all eight columns.
  EXPECT_EQ(A->StretchBrushCols, 8);
  EXPECT_EQ(B->StretchBrushCols, 8);
  // The first starts at the line's start, the second ends at its end: the rest is one gap.
  EXPECT_NEAR(P(A).X - 2, -6, 1e-3);
  EXPECT_NEAR(P(B).X + 2, 6, 1e-3);
  EXPECT_NEAR(P(A).Z, 0, 1e-4);
  EXPECT_EQ(A->StretchBrushTrgAngle, B->StretchBrushTrgAngle);
}

TEST_F(TFormationsTest, AGroupPushedBeyondTheTransferDistanceStartsASecondLine)
{
  TXGroup* Groups[3] = {Group(4, 4, {-8, 0, -6}), Group(4, 4, {-5, 0, -6}), Group(4, 4, {-2, 0, -6})};
  FLogics->Lines()->SetTransferDist(8);
  Block(-8, -1, 5, 1);                          // a wall across the line, 13 long, after the first
  ASSERT_TRUE(Drag(-9, 0, 9, 0));
  EXPECT_NEAR(P(Groups[0]).Z, 0, 1e-4);         // the first stands before the wall
  // The second would slide past the wall, more than 8: it starts a line behind the first.
  const Single Back = FLogics->Lines()->Line()->BackDir.Z;
  EXPECT_NE(Back, 0);
  EXPECT_GT(P(Groups[1]).Z * Back, 0.9f);
  EXPECT_GT(P(Groups[2]).Z * Back, 0.9f);
}

TEST_F(TFormationsTest, APackedRowGoesPastAWallLongerThanTheDragLine)
{
  TXGroup* Groups[3] = {Group(9, 4, {-5, 0, -10}), Group(9, 4, {-2, 0, -10}), Group(9, 4, {1, 0, -10})};
  Block(-2, -0.5f, 14.5f, 1);                   // a wall along the line, longer than the line
  ASSERT_TRUE(Drag(-6, 0, 6, 0));
  EXPECT_LE(P(Groups[1]).X + GroupStretchWidth(Groups[1]) / 2, -2 + 1e-4f);
  EXPECT_GE(P(Groups[2]).X - GroupStretchWidth(Groups[2]) / 2, 14.5f - 1e-4f) << "the first free place past the wall";
}

TEST_F(TFormationsTest, TheDragLineRefusesWhatIsNotFiniteAndAnEmptyRowsSetStaysIncomplete)
{
  EXPECT_FALSE(Drag(0, 0, 5, 0));               // no rows
  EXPECT_FALSE(FRows->Completed);
  TXGroup* G = Group(4, 2, {0, 0, -5});
  G->StretchBrushTrgPos = {1, 0, 1};
  const Single Nan = std::numeric_limits<Single>::quiet_NaN(), Inf = std::numeric_limits<Single>::infinity();
  for (const auto& [X0, Z0, X1, Z1] : {std::array<Single, 4>{Nan, 0, 1, 1}, {0, Inf, 1, 1}, {0, 0, -Inf, 1}, {0, 0, 1, Nan}}) {
    FRows->Completed = true;
    EXPECT_FALSE(Drag(X0, Z0, X1, Z1));
    EXPECT_FALSE(FRows->Completed);
    EXPECT_FLOAT_EQ(P(G).X, 1);                 // nothing was walked or written
  }
  // A line on a map blocked everywhere ends at the border: its walks are bounded.
  Block(-16, -16, 16, 16);
  Drag(15, 15, 400, 400);
  EXPECT_LE(P(G).X, 16 - 0.25f);
  EXPECT_LE(P(G).Z, 16 - 0.25f);
}

TEST_F(TFormationsTest, LinesDealTheRowsOutAndImitateAFormationsOrder)
{
  TXGroup* A = Group(4, 2, {-6, 0, -8}, 0);
  TXGroup* B = Group(4, 2, {-2, 0, -8}, 2);
  TXGroup* C = Group(4, 2, {2, 0, -8}, 1);
  FRows->SetRowsCount(2);
  ASSERT_TRUE(Drag(-8, 0, 8, 0));
  EXPECT_EQ(A->StretchBrushTag, 0);             // three rows on two lines: 2 and 1
  EXPECT_EQ(B->StretchBrushTag, 0);
  EXPECT_EQ(C->StretchBrushTag, 1);
  // DeepAttack: class 1 in front, class 0 second, class 2 third.
  FLogics->Lines()->SetFormation(FLogics->Get(fkDeepAttack));
  ASSERT_TRUE(Drag(-8, 0, 8, 0));
  EXPECT_EQ(FRows->GetRowsCount(), 4);
  EXPECT_EQ(C->StretchBrushTag, 0);
  EXPECT_EQ(A->StretchBrushTag, 1);
  EXPECT_EQ(B->StretchBrushTag, 2);
  const Single Back = FLogics->Lines()->Line()->BackDir.Z;
  EXPECT_LT(P(C).Z * Back, P(A).Z * Back);
  EXPECT_LT(P(A).Z * Back, P(B).Z * Back);
  FLogics->Lines()->SetFormation(nullptr);
}

// A straight wall along +X at z = 3 of 12 positions by 2 places.
class TTestWall : public TXStretchWall, public TXStretchWallSource
{
public:
  struct TCell : TXWallCellLink
  {
    TXGameObject* Object = nullptr;
    TVector3f Position;
    TXGameObject* GetObject() const override { return Object; }
    void SetObject(TXGameObject* AObject) override { Object = AObject; }
    TVector3f GetCellPosition() const override { return Position; }
  };
  TTestWall()
  {
    for (Integer I = 0; I < 12; ++I)
      for (Integer J = 0; J < 2; ++J)
        Cells[I][J].Position = {Single(I) * 0.5f - 3, 0, 3 + Single(J) * 0.5f};
  }
  Integer GetRowCount() const override { return 12; }
  Integer GetColCount() const override { return 2; }
  TXWallCellLink* GetCell(Integer ARow, Integer ACol) const override { return const_cast<TCell*>(&Cells[ARow][ACol]); }
  Integer GetRowAt(const TVector3f& AP) const override { return std::clamp(Integer(std::lround((AP.X + 3) / 0.5f)), 0, 11); }
  TVector3f GetLine() const override { return {1, 0, 0}; }
  TVector3f GetDirection() const override { return {0, 0, 1}; }
  std::vector<TBlock> MainWallBlocks() override { return {{{0, 0, 3}, {1, 0, 0}, false, this}}; }
  TXStretchWall* WallOfObject(const TXGameObject*) override { return this; }
  TXStretchWall* WallOf(const void*) override { return this; }
  bool SegmentCrossesWalls(const TVector3f&, const TVector3f&) override { return false; }
  TCell Cells[12][2];
};

TEST_F(TFormationsTest, WallModeFillsTheDraggedCellsFirstAndSkipsAStrangersCell)
{
  TTestWall Wall;
  TXGroup* Stranger = Group(1, 1, {5, 0, 5}, 0, false);
  Wall.Cells[1][0].Object = Stranger->GetGameObject(0);   // held by a group outside the rows
  TXGroup* A = Group(3, 3, {-2, 0, -5});
  TXGroup* B = Group(2, 2, {2, 0, -5});
  TXStretchLogicLinesCollection* L = FLogics->Lines();
  L->Walls = &Wall;
  L->WallMode = true;
  // The wall block's object faces along the wall, as the drag must run (the cosine test).
  L->From = {-3, 0, 3};
  L->To = {-1.5f, 0, 3};
  L->Process(FRows);
  L->WallMode = false;
  L->Walls = nullptr;
  ASSERT_TRUE(FRows->Completed);
  // Positions 0..3, place 0 first: 0, (1 skipped), 2, 3; then place 1: 0, 1.
  const TXWallCellLink* Expected[5] = {&Wall.Cells[0][0], &Wall.Cells[2][0], &Wall.Cells[3][0], &Wall.Cells[0][1], &Wall.Cells[1][1]};
  const TXGroup* Owners[5] = {A, A, A, B, B};
  for (Integer K = 0; K < 5; ++K) {
    const TXGroup* G = Owners[K];
    const Integer M = K < 3 ? K : K - 3;
    EXPECT_EQ(G->GetGameObject(M)->GetOwnTrackPoint()->FormationWallCell(), Expected[K]) << K;
  }
  EXPECT_TRUE(A->StretchWallMode);
  EXPECT_NEAR(P(A).X, -2.25f, 1e-4);            // centre of the box of its cells: -3 to -1.5
  EXPECT_NEAR(A->StretchBrushTrgAngle, 0 - 180, 1e-3);
}

TEST_F(TFormationsTest, ScriptNumbersNameTheFormationsAndAnyOtherIsThePoint)
{
  struct TCase { Integer Number; TXFormationKind Kind; Integer Back; };
  for (const TCase& C : {TCase{1, fkRightFlankDefence, 1}, {3, fkClassicDefence, 3}, {8, fkDeepAttack, 8},
                         {9, fkLine, 9}, {10, fkPointDot, 10}, {0, fkPoint, 0}, {11, fkPoint, 0}, {-4, fkPoint, 0}}) {
    TXFormationLogicBase* L = FLogics->ByNumber(C.Number);
    EXPECT_EQ(L, FLogics->Get(C.Kind)) << C.Number;
    EXPECT_EQ(TXFormationLogics::NumberOf(L), C.Back) << C.Number;
  }
  EXPECT_EQ(TXFormationLogics::NumberOf(FLogics->Get(fkAntiCover)), 0);
}

// ---- the formation base

TEST_F(TFormationsTest, PreparationRewritesBadPrioritiesAndClampsTheTarget)
{
  TXGroup* A = Group(4, 2, {0, 0, -5}, 4);
  TXGroup* B = Group(4, 2, {2, 0, -5}, -1);
  TXFormationLogicBase* L = FLogics->Get(fkClassicDefence);
  EXPECT_EQ(L->MaxWidth, 0);
  ASSERT_TRUE(Formation(fkClassicDefence, 3, 3));
  EXPECT_EQ(A->Priority, 0);
  EXPECT_EQ(B->Priority, 0);
  EXPECT_EQ(L->MainWidth, 0);
  EXPECT_EQ(L->FlankWidth, 0);
  // Unlimited: both in one line across the target.
  EXPECT_NEAR(P(A).Z, P(B).Z, 1e-4);
  // A target outside the map: half a cell inside the border (the script clamps first, so the
  // logic is run directly).
  L->TargetPoint = {100, 0, -100};
  L->UseDirection = true;
  L->Process(FRows);
  EXPECT_FLOAT_EQ(L->TargetPoint.X, 16 - 0.25f);
  EXPECT_FLOAT_EQ(L->TargetPoint.Z, -16 + 0.25f);
  L->UseDirection = false;
  // No rows: nothing is arranged.
  FRows->ClearGroups();
  EXPECT_FALSE(Formation(fkClassicDefence, 0, 0));
}

TEST_F(TFormationsTest, TheScriptEntryRefusesWhatIsNotFiniteAndTakesAZeroDirectionAsPlusZ)
{
  TXGroup* G = Group(4, 2, {0, 0, -5});
  const Single Nan = std::numeric_limits<Single>::quiet_NaN();
  G->StretchBrushTrgPos = {7, 0, 7};
  EXPECT_FALSE(Formation(fkLine, Nan, 0));
  EXPECT_FALSE(Formation(fkLine, 0, 0, true, Nan, 1));
  EXPECT_FLOAT_EQ(P(G).X, 7);
  ASSERT_TRUE(Formation(fkClassicDefence, 2, 2, true, 0, 0));
  EXPECT_NEAR(FLogics->Get(fkClassicDefence)->Direction.Z, 1, 1e-6);
  // A single group of a class stands exactly on a free origin.
  EXPECT_NEAR(P(G).X, 2, 1e-5);
  EXPECT_NEAR(P(G).Z, 2, 1e-5);
  EXPECT_NEAR(G->StretchBrushTrgAngle, 0 - 180, 1e-3);
}

// ---- the formations

// The offset of a point along the formation's lateral and its depth behind the target.
struct TFrame
{
  TVector3f T, Dir, Lat;
  Single Across(const TVector3f& AP) const { return (AP.X - T.X) * Lat.X + (AP.Z - T.Z) * Lat.Z; }
  Single Behind(const TVector3f& AP) const { return -((AP.X - T.X) * Dir.X + (AP.Z - T.Z) * Dir.Z); }
};

TEST_F(TFormationsTest, ClassicLayoutsPutTheFrontClassAtTheTargetAndClassOneOnTheFlanks)
{
  // Facing +Z, the lateral (+Z turned by -90 degrees) is -X.
  const TFrame F{{0, 0, 4}, {0, 0, 1}, {-1, 0, 0}};
  TXGroup* Front[2] = {Group(4, 4, {-3, 0, -6}, 0), Group(4, 4, {3, 0, -6}, 0)};
  ASSERT_TRUE(Formation(fkClassicDefence, 0, 4));
  // Only class 0: it forms the front line at the target (the empty class-2 line adds no depth).
  for (TXGroup* G : Front)
    EXPECT_NEAR(F.Behind(P(G)), 0, 1e-4);
  EXPECT_NEAR(F.Across(P(Front[0])) + F.Across(P(Front[1])), 0, 1e-3);   // centred

  // ClassicAttack with class 1: class 0 in front, class 1 split to both ends within FlankWidth / 2.
  TXGroup* Flank[2] = {Group(4, 4, {-6, 0, -6}, 1), Group(4, 4, {6, 0, -6}, 1)};
  FLogics->SetMaxWidth(20);
  ASSERT_TRUE(Formation(fkClassicAttack, 0, 4));
  TXFormationLogicBase* L = FLogics->Get(fkClassicAttack);
  EXPECT_NEAR(L->MainWidth + L->FlankWidth, 20, 1e-3);
  Single Lo = 1e9, Hi = -1e9;
  for (TXGroup* G : Front) {
    EXPECT_NEAR(F.Behind(P(G)), 0, 1e-4);
    Lo = std::min(Lo, F.Across(P(G)) - 1);
    Hi = std::max(Hi, F.Across(P(G)) + 1);
  }
  const Single A0 = F.Across(P(Flank[0])), A1 = F.Across(P(Flank[1]));
  EXPECT_TRUE((A0 < Lo && A1 > Hi) || (A1 < Lo && A0 > Hi)) << A0 << " " << A1;
  for (TXGroup* G : Flank) {
    const Single Out = F.Across(P(G)) < 0 ? Lo - F.Across(P(G)) : F.Across(P(G)) - Hi;
    EXPECT_LE(Out, L->FlankWidth / 2 + 1e-3);
  }
  // RightFlankDefence: class 1 only beyond the minus end; LeftFlankDefence only beyond the plus end.
  ASSERT_TRUE(Formation(fkRightFlankDefence, 0, 4));
  for (TXGroup* G : Flank)
    EXPECT_LT(F.Across(P(G)), Lo);
  ASSERT_TRUE(Formation(fkLeftFlankDefence, 0, 4));
  for (TXGroup* G : Flank)
    EXPECT_GT(F.Across(P(G)), Hi);
  FLogics->SetMaxWidth(0);
}

TEST_F(TFormationsTest, DeepAttackStacksClassesOneZeroAndThreeEachBehindTheDeepestOfTheLineBefore)
{
  const TFrame F{{0, 0, 4}, {0, 0, 1}, {-1, 0, 0}};
  TXGroup* One = Group(8, 4, {-4, 0, -6}, 1);    // two rows: 1.0 deep
  TXGroup* Zero = Group(4, 4, {0, 0, -6}, 0);    // one row: 0.5 deep
  TXGroup* Three = Group(4, 4, {4, 0, -6}, 3);
  ASSERT_TRUE(Formation(fkDeepAttack, 0, 4));
  const Single S = FLogics->Get(fkDeepAttack)->GroupSpacing;
  EXPECT_NEAR(F.Behind(P(One)), 0, 1e-4);
  EXPECT_NEAR(F.Behind(P(Zero)), 1.0f + S, 1e-3);
  EXPECT_NEAR(F.Behind(P(Three)), 1.0f + S + 0.5f + S, 1e-3);
  for (TXGroup* G : {One, Zero, Three})
    EXPECT_NEAR(G->StretchBrushHDir.X, 1, 1e-5);    // the front: +Z turned by +90 degrees
}

TEST_F(TFormationsTest, TheLineFormationLaysEveryGroupInOneCentredLine)
{
  const TFrame F{{0, 0, 4}, {0, 0, 1}, {-1, 0, 0}};
  TXGroup* Lone = Group(4, 4, {0, 0, -6}, 0);
  ASSERT_TRUE(Formation(fkLine, 0, 4));
  // One row stands half its width and half the spacing to the +L side.
  EXPECT_NEAR(F.Across(P(Lone)), 1 + 0.25f, 1e-4);
  TXGroup* More[2] = {Group(4, 4, {-4, 0, -6}, 2), Group(4, 4, {4, 0, -6}, 3)};
  ASSERT_TRUE(Formation(fkLine, 0, 4));
  std::vector<Single> Across;
  for (TXGroup* G : {Lone, More[0], More[1]}) {
    EXPECT_NEAR(F.Behind(P(G)), 0, 1e-4);
    Across.push_back(F.Across(P(G)));
  }
  std::sort(Across.begin(), Across.end());
  EXPECT_NEAR(Across[1] - Across[0], 2.5f, 1e-3);   // side by side: width 2 and the spacing
  EXPECT_NEAR(Across[2] - Across[1], 2.5f, 1e-3);
}

TEST_F(TFormationsTest, AntiCoverSettlesALoneGroupAtItsStartPoint)
{
  TXGroup* G = Group(4, 2, {3, 0, -2});
  ASSERT_TRUE(ProcessFormation(FLogics->Get(fkAntiCover), FRows, 0, 0, false, 0, 0));
  const TVector3f Start = G->GetStartPoint(false);
  EXPECT_NEAR(P(G).X, Start.X, 1e-4);
  EXPECT_NEAR(P(G).Z, Start.Z, 1e-4);
  EXPECT_FALSE(G->PositionChanged);
}

TEST_F(TFormationsTest, AntiCoverRefreshesTheNearestFriendAndLeavesTheAdditiveFlagAlone)
{
  TXGroup* G = Group(4, 2, {3, 0, -2});
  TXGroup* Far = Group(4, 2, {-12, 0, 10}, 0, false);
  TXGroup* Near = Group(4, 2, {8, 0, -2}, 0, false);
  FRows->AdditiveMode = true;
  G->StretchBrushAdditive = false;
  ASSERT_EQ(G->GetNearestFriendGroup(), nullptr);
  ASSERT_TRUE(ProcessFormation(FLogics->Get(fkAntiCover), FRows, 0, 0, false, 0, 0));
  EXPECT_EQ(G->GetFriendGroupCount(), 2);
  EXPECT_EQ(G->GetNearestFriendGroup(), Near);
  EXPECT_NE(G->GetNearestFriendGroup(), Far);
  EXPECT_FALSE(G->StretchBrushAdditive);
}

TEST_F(TFormationsTest, AntiCoverMovesAnOverlappingGroupBesideTheFirst)
{
  TXGroup* A = Group(4, 2, {0, 0, 0});
  TXGroup* B = Group(4, 2, {0.2f, 0, 0});
  ASSERT_TRUE(ProcessFormation(FLogics->Get(fkAntiCover), FRows, 0, 0, false, 0, 0));
  EXPECT_GT(DistXZ(P(A), P(B)), 1.0f);
  EXPECT_TRUE(A->PositionChanged != B->PositionChanged);
  // A crowd on one spot: the resolution goes no deeper than its limit and the run ends.
  for (Integer I = 0; I < 14; ++I)
    Group(4, 2, {0.1f * Single(I), 0, 0});
  EXPECT_TRUE(ProcessFormation(FLogics->Get(fkAntiCover), FRows, 0, 0, false, 0, 0));
}

TEST_F(TFormationsTest, ALineFormationOnABlockedMapEndsItsSlidesAtTheBorder)
{
  for (Integer I = 0; I < 3; ++I)
    Group(4, 4, {Single(I) * 3 - 3, 0, -6});
  Block(-16, -16, 16, 16);
  const TXCellPoint C = FWorld.WorldToCell({0.1f, 0, 0.1f});
  FWorld.SetCellTag(C.Y, C.X, 0);               // only the target's cell is free
  FWorld.SetDirty(true);
  Formation(fkClassicDefence, 0.1f, 0.1f);
  for (const TXStretchGroupInfo& R : FRows->Rows)
    EXPECT_TRUE(std::fabs(P(R.Group).X) <= 16 && std::fabs(P(R.Group).Z) <= 16);
}

TEST_F(TFormationsTest, ARunWhoseFirstRowFindsNothingAndCannotMoveBehindTheOthersStops)
{
  // The target lies by the map's rear edge behind a blocked front line: the run's origin cannot move
  // behind the rows, and the run does not wrap into the free strip behind the block either.
  TXGroup* A = Group(4, 4, {-3, 0, -6});
  TXGroup* B = Group(4, 4, {3, 0, -6});
  Block(-16, -15.5f, 16, -15);
  const TXCellPoint C = FWorld.WorldToCell({0.1f, 0, -15.2f});
  FWorld.SetCellTag(C.Y, C.X, 0);
  FWorld.SetDirty(true);
  EXPECT_FALSE(Formation(fkLine, 0.1f, -15.2f));
  EXPECT_FALSE(FRows->Completed);
  for (const TXGroup* G : {A, B})
    EXPECT_FALSE(P(G).Z < -15.5f) << "no row stands in a wrapped line behind the block";
}

TEST_F(TFormationsTest, PointMovesTheBlockOrHandsSpreadGroupsToClassicAttack)
{
  TXFormationLogicPoint* Point = FLogics->Point();
  TXGroup* A = Group(4, 4, {0, 0, -6});
  // One group: never spread, offset 0 to the target.
  ASSERT_TRUE(Formation(fkPoint, 3, 5, false));
  EXPECT_FALSE(Point->IsSpread());
  EXPECT_NEAR(P(A).X, 3, 1e-4);
  EXPECT_NEAR(P(A).Z, 5, 1e-4);
  // Already there: completed and nothing changes.
  A->StretchBrushTrgPos = {9, 0, 9};
  const TVector3f Here = A->GetStartPoint(false);
  ASSERT_TRUE(Formation(fkPoint, Here.X, Here.Z, false));
  EXPECT_EQ(P(A).X, 9);

  // Two groups facing 30 degrees apart with MaxAngle 10: spread, laid out as ClassicAttack does.
  TXGroup* B = Group(4, 4, {6, 0, -6});
  B->TargetDirection = {std::sin(0.5236f), 0, std::cos(0.5236f)};
  Point->UseDirection = false;
  Point->TargetPoint = {0, 0, 6};
  Point->Process(FRows);
  EXPECT_TRUE(Point->IsSpread());
  ASSERT_TRUE(FRows->Completed);
  const TVector3f ByPoint[2] = {P(A), P(B)};
  ASSERT_TRUE(Formation(fkClassicAttack, 0, 6, false));
  EXPECT_NEAR(DistXZ(ByPoint[0], P(A)), 0, 1e-4);
  EXPECT_NEAR(DistXZ(ByPoint[1], P(B)), 0, 1e-4);

  // Co-facing, footprints 5.0 apart against MaxDistance 3.0: spread.
  B->TargetDirection = A->TargetDirection;
  B->TargetPosition = {A->TargetPosition.X + 6.5f, 0, A->TargetPosition.Z};   // 1.5 wide: 5 between
  EXPECT_NEAR(TXGroup::GetTargetFootprintDistance(A, B), 5, 1e-4);
  EXPECT_TRUE(Point->IsSpread());
  B->TargetPosition = {A->TargetPosition.X + 3, 0, A->TargetPosition.Z};
  EXPECT_FALSE(Point->IsSpread());
}

TEST_F(TFormationsTest, PointDotSendsEveryGroupToTheTargetFacingItsWay)
{
  TXGroup* G[3] = {Group(4, 2, {-6, 0, 0}), Group(4, 2, {6, 0, 0}), Group(4, 2, {0, 0, -6})};
  ASSERT_TRUE(ProcessFormation(FLogics->Get(fkPointDot), FRows, 1, 1, false, 0, 0));
  for (TXGroup* X : G) {
    EXPECT_NEAR(DistXZ(P(X), {1, 0, 1}), 0, 1e-6);
    const TVector3f Way{1 - X->CentralPosition.X, 0, 1 - X->CentralPosition.Z};
    const Single Expected = std::fmod(Vec3HeadingDeg(Way) + 180, 360.0f);
    EXPECT_NEAR(std::fmod(X->StretchBrushTrgAngle, 360.0f), Expected, 1e-2);
  }
}

}  // namespace
