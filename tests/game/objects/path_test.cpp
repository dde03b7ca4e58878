// The path search: refusals, the goal-side flood, straightening, corner points, free cells and
// formation places, and the game object's path computation on the main thread.
#include <gtest/gtest.h>

#include <cstdlib>

#include "path_fixtures.h"

namespace {

// The world's own array prepared for the tester, so that a search starts at once.
void PathPrepare(TXWorld& AWorld, TXPath& APath)
{
  APath.PrepareCells(0, 0, AWorld.RowCount(), AWorld.ColumnCount());
  AWorld.SetDirty(false);
}

// Steps of one cell in any of eight directions over cells the tester can stand on.
void ExpectWalkablePath(const TXPath& APath, const TXCollisionTester& ATester)
{
  const std::vector<TXCellPoint>& P = APath.PathCells();
  // The assertion leaves only this helper, not the calling test. It keeps the index of the last
  // cell, count minus one, from going below zero.
  ASSERT_GE(APath.NumTrackPoints(), 2);
  EXPECT_EQ(P[0], APath.StartCell());
  EXPECT_EQ(P[size_t(APath.NumTrackPoints()) - 1], APath.GoalCell());
  for (Integer I = 0; I < APath.NumTrackPoints(); ++I) {
    EXPECT_TRUE(ATester.CanPlaceAt(P[size_t(I)].X, P[size_t(I)].Y)) << I;
    if (I > 0) {
      EXPECT_LE(std::abs(P[size_t(I)].X - P[size_t(I) - 1].X), 1) << I;
      EXPECT_LE(std::abs(P[size_t(I)].Y - P[size_t(I) - 1].Y), 1) << I;
      EXPECT_FALSE(P[size_t(I)] == P[size_t(I) - 1]) << I;
    }
  }
}

// A group of one column and one row standing at Position, facing along X with its depth along Z.
// Its overlap value is 1 and not 0, so the group count passed to a search decides whether it takes
// part.
struct TTestGroup : TXFormationGroup
{
  TVector3f Position;
  TVector3f FormationPosition() const override { return Position; }
  TVector3f FormationDirection() const override { return {1, 0, 0}; }
  TVector3f FormationDepthDirection() const override { return {0, 0, 1}; }
  Integer MemberColumns() const override { return 1; }
  Single ColumnSpacing() const override { return 0.4f; }
  Integer GetStretchRowCount() const override { return 1; }
  Single RowSpacing() const override { return 0.4f; }
  Single FormationScale() const override { return 1; }
  Single OverlapValue() const override { return 1; }
};

struct TTestGroups : TXFormationGroupList
{
  std::vector<const TXFormationGroup*> Groups;
  Integer GetCount() const override { return Integer(Groups.size()); }
  const TXFormationGroup* GetGroup(Integer AIndex) const override
  {
    return AIndex >= 0 && AIndex < GetCount() ? Groups[size_t(AIndex)] : nullptr;
  }
};

}  // namespace

// A refused search must leave no trace: the cost array and the path found before stay as they
// were. One search succeeds first, so that there is an old result to keep.
TEST(TXPath, RefusesTheSameCellAMissingWorldAndAGoalItsFootprintDoesNotFit)
{
  TXWorld World(32, 32);
  TTestInterface Unit(&World, 3, 3);
  TXPath& Path = *Unit.Interface.Path();
  Path.SetStartCell({4, 4});
  Path.SetGoalCell({4, 4});
  EXPECT_FALSE(Path.FindPath());
  Path.SetGoalCell({20, 20});
  ASSERT_TRUE(Path.FindPath());
  const Integer Found = Path.NumTrackPoints();

  World.SetCellTag(21, 21, 255);   // under the goal's footprint, not the goal cell
  // The snapshot follows the tag change, since setting a tag can itself alter the costs. The 3 x 3
  // footprint on goal (20, 20) covers columns and rows 19 to 21 and so includes the wall at (21,
  // 21).
  const std::vector<Integer> Before = AStarCosts(World);
  EXPECT_FALSE(Path.FindPath());
  EXPECT_EQ(AStarCosts(World), Before);
  EXPECT_EQ(Path.NumTrackPoints(), Found);

  TXCollisionInterface Homeless;
  Homeless.Path()->SetStartCell({1, 1});
  Homeless.Path()->SetGoalCell({2, 2});
  EXPECT_FALSE(Homeless.Path()->FindPath());
  Path.SetStartCell({-1, 3});
  EXPECT_FALSE(Path.FindPath());
}

// The walls leave a room of 3 x 3 cells round the goal, rows and columns 201 to 203. The flood
// from the goal side runs out after these nine cells, so the search can end long before its 256th
// round and without exploring the large area outside.
TEST(TXPath, AnEnclosedGoalEndsTheSearchWithinAFewRoundsWithoutFloodingTheMap)
{
  TXWorld World(256, 256);
  DrawTags(World, {"#####", "#...#", "#...#", "#...#", "#####"}, 200, 200);
  TTestInterface Unit(&World);
  TXPath& Path = *Unit.Interface.Path();
  PathPrepare(World, Path);
  const std::vector<Integer> Before = AStarCosts(World);
  // The check is polled once every 256 rounds.
  Integer Polls = 0;
  // The comma expression counts the poll and returns false, so the check never cancels. The zero
  // expected below shows that the search ended before the first poll.
  Path.SetCancelCheck([&] { return ++Polls, false; });
  Path.SetStartCell({10, 10});
  Path.SetGoalCell({202, 202});
  EXPECT_FALSE(Path.FindPath());
  EXPECT_EQ(Polls, 0);
  EXPECT_EQ(Path.NumTrackPoints(), 0);
  EXPECT_EQ(AStarCosts(World), Before);

  // SetCellTag takes the row first, while a cell point holds the column first: this opens the
  // middle of the bottom wall.
  World.SetCellTag(204, 202, 1);   // a door, free at once in the prepared array
  const std::vector<Integer> WithDoor = AStarCosts(World);
  EXPECT_TRUE(Path.FindPath());
  ExpectWalkablePath(Path, Unit.Interface);
  EXPECT_EQ(AStarCosts(World), WithDoor);
}

TEST(TXPath, FindsAWalkablePathRoundWallsAndThinsItsCornersForTheTrackPoints)
{
  auto World = MakeWorld({
      "................................",
      "................................",
      "..........#.....................",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      "..........#..........#..........",
      ".....................#..........",
      ".....................#..........",
      "................................",
      "................................",
      "................................",
  });
  TTestClient Client(World.get());
  TXPath& Path = *Client.Interface().Path();
  Path.SetStartCell({4, 6});
  Path.SetGoalCell({28, 6});
  ASSERT_TRUE(Path.FindPath());
  ExpectWalkablePath(Path, Client.Interface());

  Path.AppendToTrackPoint();
  const std::vector<TVector3f>& P = Client.Points;
  ASSERT_GE(P.size(), 3u);
  EXPECT_LT(P.size(), size_t(Path.NumTrackPoints()));
  EXPECT_FLOAT_EQ(P.front().X, World->CellToWorld(6, 4).X);
  EXPECT_FLOAT_EQ(P.back().X, World->CellToWorld(6, 28).X);
  TVector3f Stop;
  // Thinning may drop a point only where the straight leg left over is free for the tester, so
  // each leg is tested anew.
  for (size_t I = 1; I < P.size(); ++I)
    EXPECT_EQ(Client.Interface().CheckLine(P[I - 1], P[I], Stop), cLineFree) << I;

  TAffineVectorList Points;
  Path.GetPathPoints(&Points);
  EXPECT_EQ(Points.Count(), Integer(Path.CornerPoints().size()));
}

// The free part of row 10 is one cell high, so the path is forced. From column 3 to 28, both ends
// counted, it has 28 - 3 + 1 = 26 cells, and only its two ends remain as track points.
TEST(TXPath, AStraightCorridorGivesTwoPointsToTheTrackPoints)
{
  std::vector<std::string> Rows(24, std::string(32, '#'));
  Rows[10] = "##............................##";
  auto World = MakeWorld(Rows);
  TTestClient Client(World.get());
  TXPath& Path = *Client.Interface().Path();
  Path.SetStartCell({3, 10});
  Path.SetGoalCell({28, 10});
  ASSERT_TRUE(Path.FindPath());
  EXPECT_EQ(Path.NumTrackPoints(), 26);
  Path.AppendToTrackPoint();
  EXPECT_EQ(Client.Points.size(), 2u);
}

TEST(TXPath, CutsARightAngleCornerOnlyThroughDiagonalCellsThatPass)
{
  TXWorld World(16, 16);
  TTestInterface Unit(&World);
  TXPath& Path = *Unit.Interface.Path();
  const std::vector<TXCellPoint> L = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1},
                                      {4, 2}, {4, 3}, {4, 4}, {5, 4}, {6, 4}};
  Path.SetFoundPath({0, 0}, {6, 4}, L);
  Integer Count = Integer(L.size());
  Path.SmoothPath(Count);
  // Four steps right and four down become four diagonal steps, so 11 cells shrink to 7. SmoothPath
  // lowers Count to match, and only that many cells are compared.
  const std::vector<TXCellPoint> Cut = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}};
  EXPECT_EQ(std::vector<TXCellPoint>(Path.PathCells().begin(), Path.PathCells().begin() + Count), Cut);

  World.SetCellTag(2, 2, 255);
  Path.SetFoundPath({0, 0}, {6, 4}, L);
  Count = Integer(L.size());
  Path.SmoothPath(Count);
  // With (2, 2) blocked the diagonal starts one cell later, at (1, 0), and passes beside the wall
  // to (4, 3). Three diagonal steps save three cells: 11 - 3 = 8.
  const std::vector<TXCellPoint> Around = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {4, 4}, {5, 4}, {6, 4}};
  EXPECT_EQ(std::vector<TXCellPoint>(Path.PathCells().begin(), Path.PathCells().begin() + Count), Around);
}

// The limit counts the start cell as the first: 1 is enough for a free start. From the centre of
// the blocked square, (10, 10), the free row 7 is three steps away, so 3 fails and 4 succeeds.
TEST(TXPath, FindFreeCellStepsThroughBlockedCellsAndRestoresWhatItTouched)
{
  TXWorld World(32, 32);
  DrawTags(World, {"#####", "#####", "#####", "#####", "#####"}, 8, 8);
  TTestInterface Unit(&World);
  TXPath& Path = *Unit.Interface.Path();
  PathPrepare(World, Path);
  const std::vector<Integer> Before = AStarCosts(World);
  Integer Column = 0, Row = 0;
  EXPECT_FALSE(Path.FindFreeCell(10, 10, Column, Row, 3));
  EXPECT_EQ(Column, -1);
  EXPECT_EQ(Row, -1);
  EXPECT_EQ(AStarCosts(World), Before);
  EXPECT_TRUE(Path.FindFreeCell(10, 10, Column, Row, 4));
  EXPECT_EQ(Column, 10);
  EXPECT_EQ(Row, 7);
  EXPECT_EQ(AStarCosts(World), Before);
  // A free cell is its own answer; a cell outside is first moved inside.
  EXPECT_TRUE(Path.FindFreeCell(2, 3, Column, Row, 1));
  EXPECT_EQ(Column, 3);
  // The row comes first: row -5 is moved to 0 and column 99 to the spare column 32, from where one
  // step left reaches the free column 31.
  EXPECT_TRUE(Path.FindFreeCell(-5, 99, Column, Row, 2));   // the spare column is blocked
  EXPECT_EQ(Row, 0);
  EXPECT_EQ(Column, 31);
}

// The search starts at (16, 16) and tries column 15 first. Standing is there, so it goes on to
// column 17 and raises Ring from 1 to 2.
TEST(TXPath, FindFormationPlaceSkipsPlacesWhereAnotherFormationStands)
{
  TXWorld World(32, 32);
  TTestInterface Unit(&World);
  TXPath& Path = *Unit.Interface.Path();
  PathPrepare(World, Path);
  const std::vector<Integer> Before = AStarCosts(World);
  TTestGroup Moving, Standing;
  Standing.Position = World.CellToWorld(16, 15);   // on the first candidate, left of the start
  TTestGroups Groups;
  Groups.Groups = {&Standing, &Moving};
  Integer Ring = 1, Column = 0, Row = 0;
  TXCellRect Touched;
  Path.FindFormationPlace(16, 16, &Groups, &Moving, 1, 3, 10, Ring, Column, Row, Touched);
  EXPECT_EQ(Column, 17);
  EXPECT_EQ(Row, 16);
  EXPECT_EQ(Ring, 2);
  EXPECT_EQ(Touched.Left, 15);
  EXPECT_EQ(Touched.Right, 17);
  // Unlike FindFreeCell, this search leaves its marks in the array; the caller clears them by
  // preparing the touched rectangle again.
  EXPECT_NE(AStarCosts(World), Before);
  Path.PrepareCells(Touched.Top, Touched.Left, Touched.Bottom, Touched.Right);
  EXPECT_EQ(AStarCosts(World), Before);
  // Groups at or beyond the count take no part unless their overlap value is 0.
  Ring = 1;
  // With a count of 0, Standing at index 0 is beyond the count and its overlap value is 1, so
  // column 15 counts as free.
  Path.FindFormationPlace(16, 16, &Groups, &Moving, 0, 3, 10, Ring, Column, Row, Touched);
  EXPECT_EQ(Column, 15);
  Path.PrepareCells(Touched.Top, Touched.Left, Touched.Bottom, Touched.Right);
  // True means that another group holds the place; without a list no group can.
  EXPECT_FALSE(Path.TestFormationPlace(nullptr, &Moving, 1, 15, 16));
  EXPECT_TRUE(Path.TestFormationPlace(&Groups, &Moving, 1, 15, 16));
}

// Only free cells inside are marked, with cost -1. The blocked cell in row 16, column 17 keeps its
// blocked cost though it lies within the bounds, and row 15 outside stays free.
TEST(TXPath, GetFreeBoundsMarksTheFreeCellsInsideAQuadrilateral)
{
  TXWorld World(32, 32);
  World.SetCellTag(16, 17, 255);
  TTestInterface Unit(&World);
  TXPath& Path = *Unit.Interface.Path();
  PathPrepare(World, Path);
  const TVector3f Quad[4] = {{-0.1f, 0, -0.1f}, {1.1f, 0, -0.1f}, {1.1f, 0, 1.1f}, {-0.1f, 0, 1.1f}};
  TXCellRect Rect;
  Path.GetFreeBounds(Quad, Rect);
  EXPECT_EQ(Rect.Left, 16);
  EXPECT_EQ(Rect.Right, 18);
  EXPECT_EQ(Rect.Top, 16);
  EXPECT_EQ(Rect.Bottom, 18);
  EXPECT_EQ(World.AStar().Cell(16, 16).Cost, -1);
  EXPECT_EQ(World.AStar().Cell(16, 17).Cost, cAStarBlocked);
  EXPECT_EQ(World.AStar().Cell(15, 16).Cost, cAStarFree);
}

TEST(TXPathClient, CalcPathGivesItsResultCodesAndChangesTrackPointsOnlyWhenFound)
{
  auto World = MakeWorld({
      "................................",
      "................................",
      "....#...........................",
      "...................#####........",
      "...................#...#........",
      "...................#...#........",
      "...................#...#........",
      "...................#####........",
      "................................",
      "..........##....................",
      "..........##....................",
      "................................",
  });
  TTestClient Client(World.get());
  auto At = [&](Integer AColumn, Integer ARow) { return World->CellToWorld(ARow, AColumn); };
  // One old point tells the two modes apart: appending gives 1 + 2 = 3 points, replacing gives 2.
  Client.Points = {{9, 9, 9}};

  // A clear line: exactly the two points, after the old ones unless replaced.
  EXPECT_EQ(Client.CalcPath(At(1, 1), At(8, 1), 0, 0, 0, false), cPathFound);
  EXPECT_EQ(Client.Points.size(), 3u);
  EXPECT_EQ(Client.CalcPath(At(1, 1), At(8, 1), 0, 4, 5, true), cPathFound);
  EXPECT_EQ(Client.Points.size(), 2u);
  EXPECT_EQ(Client.PathStartIndex, 4);
  EXPECT_EQ(Client.CurrentIndex, 5);

  const std::vector<TVector3f> Kept = Client.Points;
  // Cell (4, 2) is blocked and the free radius is 0, so it is refused first as goal, then as
  // start. Cell (21, 5) is free itself but walled in, which gives no path rather than a blocked
  // goal. The three calls ask for replacement, yet the old points stay.
  EXPECT_EQ(Client.CalcPath(At(1, 2), At(4, 2), 0, 0, 0, true), cPathGoalBlocked);
  EXPECT_EQ(Client.CalcPath(At(4, 2), At(1, 2), 0, 0, 0, true), cPathStartBlocked);
  EXPECT_EQ(Client.CalcPath(At(1, 5), At(21, 5), 0, 0, 0, true), cPathNone);
  EXPECT_EQ(Client.Points.size(), Kept.size());

  // The free radius moves a blocked goal to the nearest free cell; the path goes round the obstacle.
  EXPECT_EQ(Client.CalcPath(At(8, 10), At(11, 10), 2, 0, 0, true), cPathFound);
  EXPECT_GE(Client.Points.size(), 2u);
  const TXCellPoint Goal = World->WorldToCell(Client.Points.back());
  EXPECT_EQ(World->GetCellTag(Goal.Y, Goal.X), 0);
  EXPECT_LE(std::abs(Goal.X - 11) + std::abs(Goal.Y - 10), 2);
}
