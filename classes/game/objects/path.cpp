// path.cpp - the search, the straightening passes, the free-cell and formation searches.
#include "game/objects/path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/objects/collision.h"
#include "game/objects/path_client.h"
#include "qvrbase/core/game_geometry.h"

namespace {

// Search neighbours: row step, column step, the code written to Direction.
constexpr Integer PathNeighbourRow[8] = {+1, -1, +1, -1, +1, -1, 0, 0};
constexpr Integer PathNeighbourColumn[8] = {+1, +1, -1, -1, 0, 0, +1, -1};
// These codes are numbered differently from those of CellDirection: the step of +1 row and +1
// column is 5 here and 3 there, so the two must not be compared.
constexpr Byte PathNeighbourCode[8] = {5, 4, 6, 7, 2, 0, 1, 3};
// The walk back over the costs: column step, row step.
constexpr Integer PathBackColumn[8] = {-1, +1, 0, 0, -1, +1, -1, +1};
// The straight steps stand before the diagonals. The walk back replaces its choice only for a
// strictly lower cost, so between equal costs the straight step wins.
constexpr Integer PathBackRow[8] = {0, 0, -1, +1, -1, -1, +1, +1};

Integer PathSign(Integer A)
{
  return A > 0 ? 1 : (A < 0 ? -1 : 0);
}

TXCellPoint PathStep(const std::vector<TXCellPoint>& P, Integer AI)
{
  // Reads the cell after AI, so AI may be at most the last index minus one; the callers keep to
  // that through ACount.
  return {P[size_t(AI) + 1].X - P[size_t(AI)].X, P[size_t(AI) + 1].Y - P[size_t(AI)].Y};
}

// The end of the run of steps equal to AStep from AI: the index of its last cell.
Integer PathRunEnd(const std::vector<TXCellPoint>& P, Integer AI, Integer ACount, const TXCellPoint& AStep)
{
  Integer J = AI;
  while (J < ACount - 1 && PathStep(P, J) == AStep)
    ++J;
  return J;
}

// The two runs of steps from a corner: run 1 in D1 up to index J, run 2 in D2 up to index K.
struct TPathCorner
{
  TXCellPoint D1, D2;
  Integer J = 0, K = 0;
};

// 1 when AI is a corner (the start, or a change of step) with both runs ending before ACount - 2;
// 0 when it is no corner; -1 when a run reaches ACount - 2, which ends the pass.
Integer PathCornerAt(const std::vector<TXCellPoint>& P, Integer AI, Integer ACount, TPathCorner& ACorner)
{
  if (AI > 0 && PathStep(P, AI) == PathStep(P, AI - 1))
    return 0;
  ACorner.D1 = PathStep(P, AI);
  ACorner.J = PathRunEnd(P, AI, ACount, ACorner.D1);
  // With 10 cells a run has to end at index 7 or lower. This also keeps the PathStep calls at J
  // and K, here and in the smoothing passes, inside the array.
  if (ACorner.J >= ACount - 2)
    return -1;
  ACorner.D2 = PathStep(P, ACorner.J);
  ACorner.K = PathRunEnd(P, ACorner.J, ACount, ACorner.D2);
  return ACorner.K >= ACount - 2 ? -1 : 1;
}

// Runs AAct(index, corner) at every corner of the first ACount cells until it reports a change
// (true); false when none did or a run reached ACount - 2.
template <class F> bool PathForEachCorner(const std::vector<TXCellPoint>& P, Integer ACount, F AAct)
{
  for (Integer I = 0; I <= ACount - 2; ++I) {
    TPathCorner Corner;
    const Integer At = PathCornerAt(P, I, ACount, Corner);
    if (At < 0)
      return false;
    // The walk stops at the first change, because AAct may have rewritten or erased cells and the
    // indexes in Corner no longer hold; the caller starts again from the first cell.
    if (At > 0 && AAct(I, Corner))
      return true;
  }
  return false;
}

struct TPathQuad
{
  Double X[4], Z[4];
};

}  // namespace

void TXCellRect::Extend(Integer AColumn, Integer ARow)
{
  // An empty rectangle has no edges to compare with, so the first cell sets all four.
  if (Empty()) {
    Left = Right = AColumn;
    Top = Bottom = ARow;
    return;
  }
  Left = std::min(Left, AColumn), Right = std::max(Right, AColumn);
  Top = std::min(Top, ARow), Bottom = std::max(Bottom, ARow);
}

// Adds the points and then thins the sink: from each point the next one is dropped as long as the
// line to the one after it is free. The thinning starts at index 0, so points that were in the
// sink before the call can go as well.
void AppendPointsToTrackPoint(TXTrackPointSink& ASink, const std::vector<TVector3f>& APoints,
                              const TXCollisionTester& ATester)
{
  for (const TVector3f& P : APoints)
    ASink.AddPoint(P);
  for (Integer I = 0; I < ASink.GetPointCount(); ++I) {
    TVector3f Stop;
    while (I + 2 < ASink.GetPointCount() &&
           ATester.CheckLine(ASink.GetPoint(I), ASink.GetPoint(I + 2), Stop) == cLineFree)
      ASink.DeletePoint(I + 1);
  }
}

// --- open lists ---

void TXPath::TQueueList::PopFront()
{
  ++Head;
  // The used front is cut off in bulk, once it is at least 1024 cells and half of the array, so
  // that a pop does not move the remaining cells each time. With 2000 items this happens at the
  // 1024th pop.
  if (Head >= 1024 && Head * 2 >= Items.size()) {
    Items.erase(Items.begin(), Items.begin() + std::ptrdiff_t(Head));
    Head = 0;
  }
}

void TXPath::TSortedList::Remove(TXAStarCell* ACell)
{
  // Why a search: cells inserted while the current one was expanded may stand before it.
  for (size_t I = Items.size(); I-- > 0;)
    if (Items[I] == ACell) {
      Items.erase(Items.begin() + std::ptrdiff_t(I));
      return;
    }
}

// --- TXPath ---

TXPath::TXPath() = default;

TXPath::TXPath(const TXCollisionTester* ATester, TXAStarGrid* AAStar) : FTester(ATester), FAStar(AAStar) {}

TXPath::~TXPath() = default;

// A null world takes the grid away, after which FindPath and the free-cell and formation searches
// return without a result.
void TXPath::SetWorld(TXWorld* AWorld)
{
  FWorld = AWorld;
  FAStar = AWorld ? &AWorld->AStar() : nullptr;
}

// Replaces the tester along with the interface, so a tester given to the constructor is lost, and
// null clears both.
void TXPath::SetCollisionInterface(TXCollisionInterface* AInterface)
{
  FCollisionInterface = AInterface;
  FTester = AInterface;
}

const TXCellGrid* TXPath::Cells() const
{
  return FTester ? FTester->Cells() : nullptr;
}

// Takes over a path made elsewhere. Both cell arrays and FNumTrackPoints are set together because
// VisitCornerPoints reads directions from the one, positions from the other, and both up to that
// count.
void TXPath::SetFoundPath(const TXCellPoint& AStart, const TXCellPoint& AGoal, const std::vector<TXCellPoint>& ACells)
{
  FStart = AStart;
  FGoal = AGoal;
  FPathCells = ACells;
  FPathWorldCells = ACells;
  FNumTrackPoints = Integer(ACells.size());
}

// Asks the callback on every 256th poll only, as this runs once per cell in the inner loops.
// FCancelled is only ever set here, so after one cancel each further poll answers True at once.
bool TXPath::PollCancel()
{
  if (FCancelled)
    return true;
  if (FCancelCheck && (++FPollCount & 255) == 0 && FCancelCheck())
    FCancelled = true;
  return FCancelled;
}

bool TXPath::CanPlace(Integer AColumn, Integer ARow) const
{
  return FTester->CanPlaceAt(AColumn, ARow);
}

// Cannot be cancelled: FindFreeCell uses it to wipe its ring numbers, and stopping halfway would
// leave some of them in the grid as costs. The order is row, column for the low corner and then
// for the high one.
void TXPath::PrepareCells(Integer ARowMin, Integer AColumnMin, Integer ARowMax, Integer AColumnMax)
{
  PrepareRect(ARowMin, AColumnMin, ARowMax, AColumnMax, false);
}

void TXPath::PrepareRect(Integer ARowMin, Integer AColumnMin, Integer ARowMax, Integer AColumnMax, bool ACancellable)
{
  if (!FAStar || !FTester)
    return;
  TXAStarGrid& A = *FAStar;
  for (Integer R = std::max(ARowMin, 0); R <= std::min(ARowMax, A.Rows() - 1); ++R)
    for (Integer C = std::max(AColumnMin, 0); C <= std::min(AColumnMax, A.Columns() - 1); ++C) {
      if (ACancellable && PollCancel())
        return;
      A.Cell(R, C).Cost = CanPlace(C, R) ? cAStarFree : cAStarBlocked;
    }
}

// A cancelled preparation leaves the grid dirty, so the next call prepares it from the beginning
// instead of working on half-tested cells. FAStar must be set.
void TXPath::PrepareWhenDirty()
{
  if (!FAStar->Dirty())
    return;
  PrepareRect(0, 0, FAStar->Rows() - 1, FAStar->Columns() - 1, true);
  if (!FCancelled)
    FAStar->SetDirty(false);
}

// H is the larger of the column and row distances, the fewest eight-way steps to the target, which
// fits a search where a diagonal costs 1 like a straight step. A cell of cost 5 that is 3 columns
// and 1 row away gets {8, 3, 4}.
TXPath::TNodeKey TXPath::NodeKey(const TXAStarCell* ACell) const
{
  const Integer DC = std::abs(ACell->Col - FTargetColumn), DR = std::abs(ACell->Row - FTargetRow);
  const Integer H = std::max(DC, DR);
  return {Int64(ACell->Cost) + H, H, DC + DR};
}

// Finds the place by halving steps instead of a scan. The key is read from the cell's Cost, so
// FindPath sets the cost before it calls this.
void TXPath::InsertSorted(TXAStarCell* ACell)
{
  TSortedList& L = FStartList;
  const Integer Count = Integer(L.Count());
  if (Count == 0) {
    L.Insert(0, ACell);
    return;
  }
  // The new cell's key once; the listed cells' keys as they are now (their costs may have fallen).
  const TNodeKey Key = NodeKey(ACell);
  auto Before = [&](Integer AIndex) { return Key < NodeKey(L.At(size_t(AIndex))); };
  Integer D = Count / 2;
  Integer E = Count - Count / 2;
  // For 5 listed cells and a key that belongs at index 2, E starts at 3 with D 2, goes to 1, then
  // with D 1 to 2, where the loop ends.
  while (D > 0) {
    E = Before(std::clamp(E, 0, Count - 1)) ? E - D : E + D;
    E = std::clamp(E, 0, Count - 1);
    D = D == 1 ? 0 : D - D / 2;
  }
  E = std::clamp(E, 0, Count - 1);
  Integer Place = E + 1;
  // The halving can stop one place off, so the cell at E and the one before it are compared once
  // more before the insertion.
  if (Before(E)) {
    Place = E;
    if (E > 0 && Before(E - 1))
      Place = E - 1;
  }
  L.Insert(size_t(Place), ACell);
}

// Searches from both ends in turns, one cell a turn. The start side spreads costs through the
// sorted list and alone yields the path; the goal side merely floods outward without costs, so
// that a goal shut in a small pocket ends the search early. On success the costs are walked back
// from the goal and the cells smoothed.
bool TXPath::FindPath()
{
  if (!FTester || !FAStar || !Cells())
    return false;
  TXAStarGrid& A = *FAStar;
  PrepareWhenDirty();
  if (FCancelled)
    return false;
  FStartList.Clear();
  FGoalList.Clear();
  const TXCellPoint S = FStart, G = FGoal;
  // The goal must be placeable, but the start is not tested, so an object can leave a cell where
  // it could not be placed. Contains takes the column first, while Cell and MarkChanged take the
  // row first.
  if (!A.Contains(S.X, S.Y) || S == G || !A.Contains(G.X, G.Y) || !CanPlace(G.X, G.Y))
    return false;

  FNumTrackPoints = 0;
  TXAStarCell& Start = A.Cell(S.Y, S.X);
  TXAStarCell* Goal = &A.Cell(G.Y, G.X);
  FTargetColumn = G.X;
  FTargetRow = G.Y;
  Start.Cost = 0;
  Start.Flags |= cAStarInStartList;
  A.MarkChanged(S.Y, S.X);
  FStartList.Insert(0, &Start);
  Goal->Flags |= cAStarInGoalList;
  A.MarkChanged(G.Y, G.X);
  FGoalList.Items.push_back(Goal);

  // Whether the tester can stand on a neighbour, tested once a search.
  auto Passable = [&](TXAStarCell& N, Integer AColumn, Integer ARow) {
    if ((N.Flags & cAStarTested) == 0) {
      // The answer is kept in the flags because both sides ask about the same cells. Marking the
      // cell here also covers the list flags that the loop sets on it later without a mark of
      // their own.
      N.Flags |= Byte(cAStarTested | (CanPlace(AColumn, ARow) ? cAStarPassable : 0));
      A.MarkChanged(ARow, AColumn);
    }
    return (N.Flags & cAStarPassable) != 0;
  };

  const Int64 Budget = cWorldSearchBudget;
  std::ptrdiff_t Offsets[8];
  // Relies on the cells lying row by row in one array. With 100 columns the step of +1 row and -1
  // column is an offset of 99.
  for (Integer K = 0; K < 8; ++K)
    Offsets[K] = std::ptrdiff_t(PathNeighbourRow[K]) * A.Columns() + PathNeighbourColumn[K];
  Int64 Counter[2] = {0, 0};
  Integer Side = 0;
  for (;;) {
    TXAStarCell* Cur = Side == 0 ? FStartList.At(0) : FGoalList.At(0);
    Counter[Side] = Cur->Cost;
    const Integer R = Cur->Row, C = Cur->Col;
    // Why the edge test: neighbours beyond the array's edges are left out, those inside are one offset away.
    const bool Inner = R > 0 && C > 0 && R < A.Rows() - 1 && C < A.Columns() - 1;
    for (Integer K = 0; K < 8; ++K) {
      const Integer NR = R + PathNeighbourRow[K], NC = C + PathNeighbourColumn[K];
      if (!Inner && !A.Contains(NC, NR))
        continue;
      TXAStarCell& N = Cur[Offsets[K]];
      if (Side == 0) {
        // A cost no higher than the current one cannot be improved by a step from here. This also
        // passes over cells that GetFreeBounds marked -1.
        if (N.Cost <= Cur->Cost || !Passable(N, NC, NR))
          continue;
        const Int64 New = Counter[0] + 1;
        if (New < N.Cost) {
          N.Cost = Integer(New);
          N.Direction = PathNeighbourCode[K];
          A.MarkChanged(NR, NC);
        }
        // A listed or closed cell can still have its cost lowered above, but it is neither moved
        // in the list nor listed again.
        if ((N.Closed & 1) == 0 && (N.Flags & cAStarInStartList) == 0) {
          N.Flags |= cAStarInStartList;
          InsertSorted(&N);
        }
      } else {
        if ((N.Closed & 2) != 0 || (N.Flags & cAStarInGoalList) != 0 || !Passable(N, NC, NR))
          continue;
        N.Flags |= cAStarInGoalList;
        FGoalList.Items.push_back(&N);
      }
    }
    // Bit 1 is for the start side and bit 2 for the goal side, so a cell can be expanded once by
    // each.
    Cur->Closed |= Byte(Side + 1);
    Cur->Flags &= Byte(~(Side == 0 ? cAStarInStartList : cAStarInGoalList));
    A.MarkChanged(R, C);
    if (Side == 0)
      FStartList.Remove(Cur);
    else
      FGoalList.PopFront();
    ++Counter[Side];
    Side ^= 1;
    const size_t Next = Side == 0 ? FStartList.Count() : FGoalList.Count();
    // Counter[0] is now one above the cost of the last cell expanded from the start, so equality
    // means the goal is one step from it. If the goal's pocket has 10 cells and the start is
    // outside, the goal list is empty after 10 turns and the search ends after the start side's
    // 11th.
    if (PollCancel() || Goal->Cost == Counter[0] || Counter[Side] > Budget || Next == 0)
      break;
  }

  bool Found = !FCancelled && Goal->Cost == Counter[0];
  if (Found) {
    const Integer N = Goal->Cost + 1;
    FPathCells.assign(size_t(N), TXCellPoint());
    FPathCells[size_t(N) - 1] = G;
    Integer I = N - 1;
    Integer T = Goal->Cost;
    while (T > 0 && Found) {
      const TXCellPoint P = FPathCells[size_t(I)];
      bool Any = false;
      TXCellPoint Best;
      for (Integer K = 0; K < 8; ++K) {
        const Integer NC = P.X + PathBackColumn[K], NR = P.Y + PathBackRow[K];
        if (!A.Contains(NC, NR))
          continue;
        const Integer Cost = A.Cell(NR, NC).Cost;
        if (Cost >= 0 && Cost < T) {
          T = Cost;
          Best = {NC, NR};
          Any = true;
        }
      }
      // Why the guard: costs that do not fall back to the start (an array left unprepared) end the walk.
      Found = Any && I > 0;
      if (Found)
        FPathCells[size_t(--I)] = Best;
    }
    if (Found) {
      FPathCells.erase(FPathCells.begin(), FPathCells.begin() + I);
      Integer Count = Integer(FPathCells.size());
      SmoothPath(Count);
      FPathCells.resize(size_t(Count));
      FPathWorldCells = FPathCells;
      FNumTrackPoints = Count;
      Found = !FCancelled;
    }
  }
  if (!Found)
    FNumTrackPoints = 0;
  // The walk back reads the costs, so the changed blocks are reset after it, whether or not a path
  // was found. The early returns above come before the first mark.
  A.ResetChangedBlocks();
  return Found;
}

// Asks the tester and not the grid, whose costs are step counts during the smoothing. Negative
// cells are refused before the tester is asked.
bool TXPath::CellPasses(const TXCellPoint& ACell) const
{
  return ACell.X >= 0 && ACell.Y >= 0 && CanPlace(ACell.X, ACell.Y);
}

// Handles runs in the steps D1, D2, D1: the first two are swapped, so that both D1 runs join and a
// corner goes. Cells (0,0), (1,0), (2,0), (3,1) followed by more steps of (1,0) become (0,0),
// (1,1), (2,1), (3,1). The number of cells and the cell at K stay the same.
bool TXPath::SmoothPassA(Integer ACount)
{
  std::vector<TXCellPoint>& P = FPathCells;
  return PathForEachCorner(P, ACount, [&](Integer I, const TPathCorner& AC) {
    const TXCellPoint D1 = AC.D1, D2 = AC.D2;
    const Integer J = AC.J, K = AC.K;
    if (!(PathStep(P, K) == D1) || PathRunEnd(P, K, ACount, D1) >= ACount - 2)
      return false;
    bool Pass = true;
    TXCellPoint Cell = P[size_t(I)];
    for (Integer L = 1; L <= K - J && Pass; ++L)
      Pass = CellPasses({Cell.X + L * D2.X, Cell.Y + L * D2.Y});
    // Cell moves on to the new corner, from which the D1 run is tested here and written below.
    Cell = {Cell.X + (K - J) * D2.X, Cell.Y + (K - J) * D2.Y};
    for (Integer L = 1; L <= J - I && Pass; ++L)
      Pass = CellPasses({Cell.X + L * D1.X, Cell.Y + L * D1.Y});
    if (!Pass)
      return false;
    const TXCellPoint Base = P[size_t(I)];
    for (Integer L = 1; L <= K - J; ++L)
      P[size_t(I + L)] = {Base.X + L * D2.X, Base.Y + L * D2.Y};
    for (Integer L = 1; L <= J - I; ++L)
      P[size_t(I + (K - J) + L)] = {Cell.X + L * D1.X, Cell.Y + L * D1.Y};
    return true;
  });
}

// Cuts a corner with a straight run between the cells N before and N after it, trying the longest
// cut first. ACount has to shrink with the erased cells, as SmoothPath goes on with it.
bool TXPath::SmoothPassB(Integer& ACount)
{
  std::vector<TXCellPoint>& P = FPathCells;
  return PathForEachCorner(P, ACount, [&](Integer I, const TPathCorner& AC) {
    const TXCellPoint D1 = AC.D1, D2 = AC.D2;
    const Integer J = AC.J, K = AC.K;
    // A sum of 2 fits a right angle between straight steps, as (1,0) and (0,1), which gives the
    // diagonal (1,1), and one between diagonals, as (1,1) and (1,-1), which gives (1,0).
    if (std::abs(D2.X - D1.X) + std::abs(D2.Y - D1.Y) != 2)
      return false;
    const TXCellPoint Diagonal{PathSign(D1.X + D2.X), PathSign(D1.Y + D2.Y)};
    for (Integer N = std::min(K - J, J - I); N >= 1; --N) {
      const TXCellPoint A = P[size_t(J - N)], B = P[size_t(J + N)];
      const Integer L = std::max(std::abs(B.X - A.X), std::abs(B.Y - A.Y));
      bool Pass = true;
      for (Integer W = 0; W <= L && Pass; ++W)
        Pass = CellPasses({A.X + W * Diagonal.X, A.Y + W * Diagonal.Y});
      if (!Pass)
        continue;
      for (Integer W = 0; W <= L; ++W)
        P[size_t(J - N + W)] = {A.X + W * Diagonal.X, A.Y + W * Diagonal.Y};
      // For a right angle of straight steps with N = 2 the cut takes 2 steps instead of 4, so 2
      // cells go. Between two diagonals L equals 2 * N and the cells are just rewritten.
      if (L < 2 * N) {
        P.erase(P.begin() + (J - N + L + 1), P.begin() + (J + N + 1));
        ACount -= 2 * N - L;
      }
      return true;
    }
    return false;
  });
}

void TXPath::SmoothPath(Integer& ACount)
{
  ACount = std::min(ACount, Integer(FPathCells.size()));
  // Why a bound: each change shortens the path or joins two runs, so this many rounds always suffice.
  Integer Rounds = 8 * ACount + 64;
  for (;;) {
    // The swaps run until none is left, then a single corner is cut, which may allow new swaps.
    // Stopping at the bound or on a cancel leaves a connected path with the same ends, since each
    // change is complete in itself.
    while (SmoothPassA(ACount))
      if (--Rounds <= 0 || PollCancel())
        return;
    if (!SmoothPassB(ACount) || --Rounds <= 0 || PollCancel())
      return;
  }
}

// Floods from the given cell, clamped into the grid, through blocked cells over the four straight
// neighbours, until it meets a free one. The ring number is written into Cost, so the grid is
// altered until the end of the call. Without a result both outputs are -1; note that the column
// comes out first although the row goes in first.
bool TXPath::FindFreeCell(Integer ARow, Integer AColumn, Integer& AFreeColumn, Integer& AFreeRow, Integer ARadius)
{
  AFreeColumn = AFreeRow = -1;
  if (!FAStar || !FTester || FAStar->Rows() == 0 || FAStar->Columns() == 0)
    return false;
  PrepareWhenDirty();
  TXAStarGrid& A = *FAStar;
  const Integer Row = std::clamp(ARow, 0, A.Rows() - 1), Column = std::clamp(AColumn, 0, A.Columns() - 1);
  if (A.Cell(Row, Column).Cost == cAStarFree) {
    AFreeColumn = Column;
    AFreeRow = Row;
    return true;
  }
  TXCellRect Touched;
  Touched.Extend(Column, Row);
  A.Cell(Row, Column).Cost = 1;
  constexpr Integer Steps[4][2] = {{+1, 0}, {-1, 0}, {0, -1}, {0, +1}};   // row, column
  bool Found = false;
  for (Integer I = 1; I <= ARadius - 1 && !Found && !PollCancel(); ++I)
    for (Integer R = std::max(Row - ARadius, 0); R <= std::min(Row + ARadius, A.Rows() - 1) && !Found; ++R)
      for (Integer C = std::max(Column - ARadius, 0); C <= std::min(Column + ARadius, A.Columns() - 1) && !Found; ++C) {
        if (A.Cell(R, C).Cost != I)
          continue;
        for (const auto& S : Steps) {
          const Integer NR = R + S[0], NC = C + S[1];
          if (!A.Contains(NC, NR))
            continue;
          TXAStarCell& N = A.Cell(NR, NC);
          if (N.Cost == cAStarFree) {
            AFreeColumn = NC;
            AFreeRow = NR;
            Found = true;
            break;
          }
          if (N.Cost == cAStarBlocked) {
            N.Cost = I + 1;
            Touched.Extend(NC, NR);
          }
        }
      }
  // A later search would take the ring numbers for costs, so the touched box is prepared again,
  // after a cancel too.
  PrepareCells(Touched.Top, Touched.Left, Touched.Bottom, Touched.Right);
  return Found;
}

void TXPath::FindFormationPlace(Integer ARow, Integer AColumn, const TXFormationGroupList* AList,
                                const TXFormationGroup* AGroup, Integer ACount, Integer AMaxIdle, Integer AMaxRing,
                                Integer& ARing, Integer& APlaceColumn, Integer& APlaceRow, TXCellRect& ATouched)
{
  // The start cell gets 1 and the loop expands cells whose Cost equals ARing, so the flood begins
  // at this cell when ARing comes in as 1. The ring numbers stay in the grid on return; ATouched
  // bounds those written by this call, for PrepareCells.
  APlaceColumn = APlaceRow = -1;
  ATouched = TXCellRect();
  if (!FAStar || !FTester)
    return;
  PrepareWhenDirty();
  TXAStarGrid& A = *FAStar;
  if (!A.Contains(AColumn, ARow))
    return;
  A.Cell(ARow, AColumn).Cost = 1;
  ATouched.Extend(AColumn, ARow);
  constexpr Integer Steps[4][2] = {{0, -1}, {0, +1}, {-1, 0}, {+1, 0}};   // row, column
  Integer Idle = 0;
  bool Found = false;
  while (ARing <= AMaxRing && !PollCancel()) {
    bool Progress = false;
    const Integer Reach = ARing + 1;
    for (Integer R = std::max(ARow - Reach, 0); R <= std::min(ARow + Reach, A.Rows() - 1); ++R)
      for (Integer C = std::max(AColumn - Reach, 0); C <= std::min(AColumn + Reach, A.Columns() - 1); ++C) {
        if (A.Cell(R, C).Cost != ARing)
          continue;
        for (const auto& S : Steps) {
          const Integer NR = R + S[0], NC = C + S[1];
          if (!A.Contains(NC, NR))
            continue;
          TXAStarCell& N = A.Cell(NR, NC);
          if (N.Cost != cAStarFree && N.Cost != -1)
            continue;
          // Cells marked -1 by GetFreeBounds are flooded through but not offered as a place; only
          // those that were still free are.
          const bool WasFree = N.Cost == cAStarFree;
          N.Cost = ARing + 1;
          ATouched.Extend(NC, NR);
          Progress = true;
          if (WasFree && !Found && CanPlace(NC, NR) && !TestFormationPlace(AList, AGroup, ACount, NC, NR)) {
            APlaceColumn = NC;
            APlaceRow = NR;
            Found = true;
          }
        }
      }
    // The ring is finished even after a place was found, so ARing comes back as the next ring to
    // expand.
    ++ARing;
    if (Found)
      break;
    if (Progress)
      Idle = 0;
    else if (++Idle >= AMaxIdle)
      break;
  }
}

namespace {

// The formation rectangle of a group laid at (APX, APZ) along the unit vectors U and V, scaled about
// the middle of Q1 and Q3.
TPathQuad PathFormationQuad(Double APX, Double APZ, Double UX, Double UZ, Double VX, Double VZ, Double AWidth,
                            Double ADepth, Double AScale)
{
  TPathQuad Q;
  // For a point (0,0), U (1,0), V (0,1), width 4 and depth 2 the corners are (2,0), (-2,0), (-2,2)
  // and (2,2). A scale of 0.5 about the middle (0,1) makes them (1,0.5), (-1,0.5), (-1,1.5) and
  // (1,1.5).
  Q.X[0] = APX + UX * AWidth / 2, Q.Z[0] = APZ + UZ * AWidth / 2;
  Q.X[1] = APX - UX * AWidth / 2, Q.Z[1] = APZ - UZ * AWidth / 2;
  Q.X[2] = Q.X[1] + VX * ADepth, Q.Z[2] = Q.Z[1] + VZ * ADepth;
  Q.X[3] = Q.X[2] + UX * AWidth, Q.Z[3] = Q.Z[2] + UZ * AWidth;
  const Double MX = (Q.X[0] + Q.X[2]) / 2, MZ = (Q.Z[0] + Q.Z[2]) / 2;
  for (int I = 0; I < 4; ++I) {
    Q.X[I] = MX + (Q.X[I] - MX) * AScale;
    Q.Z[I] = MZ + (Q.Z[I] - MZ) * AScale;
  }
  return Q;
}

// The ends may come in either order, and touching counts as meeting: 1 to 2 meets 2 to 3.
bool PathIntervalsMeet(Double A1, Double A2, Double B1, Double B2)
{
  const Double ALo = std::min(A1, A2), AHi = std::max(A1, A2), BLo = std::min(B1, B2), BHi = std::max(B1, B2);
  return (ALo >= BLo && ALo <= BHi) || (AHi >= BLo && AHi <= BHi) || (BLo >= ALo && BLo <= AHi) ||
         (BHi >= ALo && BHi <= AHi);
}

}  // namespace

// True means the place is taken: the group's rectangle there would meet that of another group.
// Without a list, a group or a cell grid nothing can be in the way and the answer is False.
bool TXPath::TestFormationPlace(const TXFormationGroupList* AList, const TXFormationGroup* AGroup, Integer ACount,
                                Integer AColumn, Integer ARow) const
{
  const TXCellGrid* G = Cells();
  if (!AList || !AGroup || !G)
    return false;
  const TVector3f U = AGroup->FormationDirection(), V = AGroup->FormationDepthDirection();
  // The middle of the half-unit cell: in a grid of 20 columns, column 10 gives 0.25.
  const Double PX = (AColumn - G->ColumnCount() / 2) * 0.5 + 0.25, PZ = (ARow - G->RowCount() / 2) * 0.5 + 0.25;
  const TPathQuad Cand = PathFormationQuad(
      PX, PZ, U.X, U.Z, V.X, V.Z, Double(AGroup->MemberColumns()) * AGroup->ColumnSpacing(),
      Double(AGroup->GetStretchRowCount()) * AGroup->RowSpacing(), AGroup->FormationScale());
  for (Integer I = 0; I < AList->GetCount(); ++I) {
    const TXFormationGroup* Other = AList->GetGroup(I);
    // The first ACount groups count in any case, later ones only with an overlap value of 0.
    if (!Other || !(I < ACount || Other->OverlapValue() == 0))
      continue;
    const TVector3f P = Other->FormationPosition();
    // The other group is laid along U and V of AGroup, not along its own directions. Both
    // rectangles then share their axes, which is why two interval tests are enough below.
    const TPathQuad Q = PathFormationQuad(
        P.X, P.Z, U.X, U.Z, V.X, V.Z, Double(Other->MemberColumns()) * Other->ColumnSpacing(),
        Double(Other->GetStretchRowCount()) * Other->RowSpacing(), Other->FormationScale());
    const Double AX = Q.X[1] - Q.X[0], AZ = Q.Z[1] - Q.Z[0];
    const Double BX = Q.X[2] - Q.X[1], BZ = Q.Z[2] - Q.Z[1];
    auto Along = [](const TPathQuad& AQ, int AI, Double DX, Double DZ) { return AQ.X[AI] * DX + AQ.Z[AI] * DZ; };
    if (PathIntervalsMeet(Along(Cand, 0, AX, AZ), Along(Cand, 1, AX, AZ), Along(Q, 0, AX, AZ), Along(Q, 1, AX, AZ)) &&
        PathIntervalsMeet(Along(Cand, 1, BX, BZ), Along(Cand, 2, BX, BZ), Along(Q, 1, BX, BZ), Along(Q, 2, BX, BZ)))
      return true;
  }
  return false;
}

// Marks the free cells inside the four corners with -1 and returns their bounding box in ARect,
// empty when there are none. The marks stay until the cells are prepared again.
void TXPath::GetFreeBounds(const TVector3f ACorners[4], TXCellRect& ARect)
{
  ARect = TXCellRect();
  const TXCellGrid* G = Cells();
  if (!FAStar || !G)
    return;
  TXAStarGrid& A = *FAStar;
  Single X0 = ACorners[0].X, X1 = X0, Z0 = ACorners[0].Z, Z1 = Z0;
  for (int I = 1; I < 4; ++I) {
    X0 = std::min(X0, ACorners[I].X), X1 = std::max(X1, ACorners[I].X);
    Z0 = std::min(Z0, ACorners[I].Z), Z1 = std::max(Z1, ACorners[I].Z);
  }
  // A corner that is not finite has no cell, and converting it to Integer would be undefined.
  if (!std::isfinite(X0) || !std::isfinite(X1) || !std::isfinite(Z0) || !std::isfinite(Z1) || A.Rows() == 0 ||
      A.Columns() == 0)
    return;
  const Integer HalfC = G->ColumnCount() / 2, HalfR = G->RowCount() / 2;
  // A cell counts by its low corner, ((column - ColumnCount div 2) / 2, (row - RowCount div 2) / 2).
  auto ToCell = [](Single AV, Integer AHalf, Integer ACount) {
    // Clamped while still a Double, so that a far corner cannot overflow Integer. With 100
    // columns, 3.2 becomes 6 + 50 = 56, whose low corner is at 3.0.
    return Integer(std::clamp(std::floor(2.0 * AV) + AHalf, -1.0, Double(ACount)));
  };
  const Integer C0 = std::max(ToCell(X0, HalfC, A.Columns()), 0), C1 = std::min(ToCell(X1, HalfC, A.Columns()) + 1, A.Columns() - 1);
  const Integer R0 = std::max(ToCell(Z0, HalfR, A.Rows()), 0), R1 = std::min(ToCell(Z1, HalfR, A.Rows()) + 1, A.Rows() - 1);
  for (Integer R = R0; R <= R1; ++R)
    for (Integer C = C0; C <= C1; ++C) {
      TXAStarCell& Cell = A.Cell(R, C);
      if (Cell.Cost != cAStarFree)
        continue;
      const Single X = Single((C - HalfC) * 0.5), Z = Single((R - HalfR) * 0.5);
      if (PointInQuadXZ(ACorners[0], ACorners[1], ACorners[2], ACorners[3], X, Z) != 0) {
        Cell.Cost = -1;
        ARect.Extend(C, R);
      }
    }
}

// Gives 8 for the same cell and for cells that are not neighbours. Two such steps in a row compare
// equal, so VisitCornerPoints sees no corner between them.
Integer TXPath::CellDirection(Integer AI, Integer AJ) const
{
  const TXCellPoint A = FPathCells[size_t(AI)], B = FPathCells[size_t(AJ)];
  const Integer DX = B.X - A.X, DY = B.Y - A.Y;
  static constexpr Integer Codes[3][3] = {{7, 0, 1}, {6, 8, 2}, {5, 4, 3}};   // [dy + 1][dx + 1]
  if (DX < -1 || DX > 1 || DY < -1 || DY > 1)
    return 8;
  return Codes[DY + 1][DX + 1];
}

// Visits the start, each cell where the direction changes, and the goal. Cells (0,0), (1,0),
// (2,0), (2,1) give (0,0), (2,0) and (2,1). With two track points or fewer, as after a search that
// found nothing, just the start and the goal are visited.
template <class TVisit>
void TXPath::VisitCornerPoints(TVisit&& AVisit) const
{
  const TXCellGrid* G = Cells();
  if (!G)
    return;
  AVisit(G->CellToWorld(FStart.Y, FStart.X));
  if (FNumTrackPoints > 2) {
    Integer Previous = CellDirection(0, 1);
    for (Integer K = 2; K <= FNumTrackPoints - 1; ++K) {
      const Integer D = CellDirection(K - 1, K);
      if (D != Previous) {
        const TXCellPoint P = FPathWorldCells[size_t(K) - 1];
        AVisit(G->CellToWorld(P.Y, P.X));
        Previous = D;
      }
    }
  }
  AVisit(G->CellToWorld(FGoal.Y, FGoal.X));
}

std::vector<TVector3f> TXPath::CornerPoints() const
{
  std::vector<TVector3f> Points;
  VisitCornerPoints([&](const TVector3f& AP) { Points.push_back(AP); });
  return Points;
}

void TXPath::AppendToTrackPoint()
{
  if (!FCollisionInterface || !FCollisionInterface->GameObject())
    return;
  TXTrackPointSink* Sink = FCollisionInterface->GameObject()->PathTrackPoint();
  // FTester can be used untested, because SetCollisionInterface sets it to the same object as
  // FCollisionInterface.
  if (Sink)
    AppendPointsToTrackPoint(*Sink, CornerPoints(), *FTester);
}

void TXPath::GetPathPoints(TAffineVectorList* AList) const
{
  if (!AList || !FTester)
    return;
  // Emptied before the visit, so a tester without a cell grid leaves an empty list and not the
  // points of an earlier call.
  AList->Clear();
  // Straight into the list, which keeps its room from call to call.
  VisitCornerPoints([AList](const TVector3f& AP) { AList->Add(AP); });
}
