// path.h - the path search of one collision tester over a grid of cells: an A* from the start with a
// breadth-first flood from the goal in alternation, the two straightening passes, the corner points;
// the nearest free cell and the nearest place where a group's formation fits.
// A path finder owned by a collision interface searches the world's cells in the world's A* array on
// the main thread; the path request thread keeps one of its own over a view and its own array.
#pragma once

#include <functional>
#include <vector>

#include "game/objects/world.h"

class TXCollisionInterface;
class TXCollisionTester;
class TXTrackPointSink;

// A rectangle of cells, bounds included; empty while Left > Right.
struct TXCellRect
{
  Integer Left = 0, Top = 0, Right = -1, Bottom = -1;   // columns Left..Right, rows Top..Bottom
  bool Empty() const { return Left > Right || Top > Bottom; }
  void Extend(Integer AColumn, Integer ARow);
};

// What the formation test reads of a group.
class TXFormationGroup
{
public:
  virtual ~TXFormationGroup() = default;
  virtual TVector3f FormationPosition() const = 0;
  virtual TVector3f FormationDirection() const = 0;        // unit, along the front
  virtual TVector3f FormationDepthDirection() const = 0;   // unit, towards the rear rows
  virtual Integer MemberColumns() const = 0;
  virtual Single ColumnSpacing() const = 0;
  virtual Integer GetStretchRowCount() const = 0;
  virtual Single RowSpacing() const = 0;
  virtual Single FormationScale() const = 0;                // the formation rectangle's scale value
  virtual Single OverlapValue() const = 0;                  // 0: always takes part in overlap tests
};

// What the formation test reads of a player's stretch rows: the group of each row.
class TXFormationGroupList
{
public:
  virtual ~TXFormationGroupList() = default;
  virtual Integer GetCount() const = 0;
  virtual const TXFormationGroup* GetGroup(Integer AIndex) const = 0;   // nullptr outside the list
};

// Appends the points to the sink, then thins the whole point list from its first point: a point goes
// while the line from the one before it to the one after it is free for ATester.
void AppendPointsToTrackPoint(TXTrackPointSink& ASink, const std::vector<TVector3f>& APoints,
                              const TXCollisionTester& ATester);

class TXPath
{
public:
  TXPath();
  // A path finder of its own: tests with ATester on its cells, searches in AAStar (both not owned).
  TXPath(const TXCollisionTester* ATester, TXAStarGrid* AAStar);
  ~TXPath();
  TXPath(const TXPath&) = delete;
  TXPath& operator=(const TXPath&) = delete;

  TXWorld* World() const { return FWorld; }
  // Searches the world's A* array from now on.
  void SetWorld(TXWorld* AWorld);
  TXCollisionInterface* CollisionInterface() const { return FCollisionInterface; }
  void SetCollisionInterface(TXCollisionInterface* AInterface);
  const TXCollisionTester* Tester() const { return FTester; }

  Integer NumTrackPoints() const { return FNumTrackPoints; }
  TXCellPoint StartCell() const { return FStart; }
  TXCellPoint GoalCell() const { return FGoal; }
  void SetStartCell(const TXCellPoint& ACell) { FStart = ACell; }
  void SetGoalCell(const TXCellPoint& ACell) { FGoal = ACell; }
  // The first NumTrackPoints entries: the last path found, start first (A* indices, and world cells).
  const std::vector<TXCellPoint>& PathCells() const { return FPathCells; }
  const std::vector<TXCellPoint>& PathWorldCells() const { return FPathWorldCells; }
  // Takes a path found elsewhere (the path request thread's) as the last one found.
  void SetFoundPath(const TXCellPoint& AStart, const TXCellPoint& AGoal, const std::vector<TXCellPoint>& ACells);

  // The search from the start cell to the goal cell; false when refused, cut short or exhausted.
  bool FindPath();
  // Every A* cell of the inclusive rectangle inside the array: free where the tester can stand, else
  // blocked.
  void PrepareCells(Integer ARowMin, Integer AColumnMin, Integer ARowMax, Integer AColumnMax);
  // The two straightening passes over the first ACount path cells until neither changes them.
  void SmoothPath(Integer& ACount);
  // The nearest free A* cell in steps through blocked ones, within ARadius; false and -1 in both when
  // none.
  bool FindFreeCell(Integer ARow, Integer AColumn, Integer& AFreeColumn, Integer& AFreeRow, Integer ARadius);
  // Ring by ring from the start cell (ARing is read and advanced), the first free cell where the
  // tester can stand and the group's formation overlaps none of the list's: its column and row (-1
  // when none). ATouched: the cells whose A* values the caller restores (PrepareCells).
  void FindFormationPlace(Integer ARow, Integer AColumn, const TXFormationGroupList* AList,
                          const TXFormationGroup* AGroup, Integer ACount, Integer AMaxIdle, Integer AMaxRing,
                          Integer& ARing, Integer& APlaceColumn, Integer& APlaceRow, TXCellRect& ATouched);
  // Whether the group's formation laid at the cell overlaps a group of the list (those below ACount,
  // and those of overlap value 0).
  bool TestFormationPlace(const TXFormationGroupList* AList, const TXFormationGroup* AGroup, Integer ACount,
                          Integer AColumn, Integer ARow) const;
  // Free A* cells whose corners lie inside the quadrilateral (x, z of four world points) get -1.
  void GetFreeBounds(const TVector3f ACorners[4], TXCellRect& ARect);

  // Direction code 0..7 between path cells AI and AJ, clockwise from "row - 1"; 8 when not neighbours.
  Integer CellDirection(Integer AI, Integer AJ) const;
  // The start, the corner cells and the goal as world points.
  std::vector<TVector3f> CornerPoints() const;
  // Each of CornerPoints in order to AVisit (defined in path.cpp, used there only).
  template <class TVisit>
  void VisitCornerPoints(TVisit&& AVisit) const;
  // The corner points into the owner's track points, thinned.
  void AppendToTrackPoint();
  // The corner points into the list; nothing without a list or an interface.
  void GetPathPoints(TAffineVectorList* AList) const;

  // Polled during searches; true cuts the search short (it then fails, as every later one does).
  void SetCancelCheck(std::function<bool()> ACheck) { FCancelCheck = std::move(ACheck); }
  bool Cancelled() const { return FCancelled; }

private:
  // The start side's list, best first. Why kept back to front: new cells mostly go near the best end,
  // so insertion moves few items.
  struct TSortedList
  {
    std::vector<TXAStarCell*> Items;   // the best last
    size_t Count() const { return Items.size(); }
    TXAStarCell* At(size_t AIndex) const { return Items[Items.size() - 1 - AIndex]; }
    void Clear() { Items.clear(); }
    void Insert(size_t AIndex, TXAStarCell* ACell) { Items.insert(Items.end() - std::ptrdiff_t(AIndex), ACell); }
    void Remove(TXAStarCell* ACell);
  };
  // The goal side's list, first in first out.
  struct TQueueList
  {
    std::vector<TXAStarCell*> Items;
    size_t Head = 0;
    size_t Count() const { return Items.size() - Head; }
    TXAStarCell* At(size_t AIndex) const { return Items[Head + AIndex]; }
    void Clear() { Items.clear(); Head = 0; }
    void PopFront();
  };

  TXAStarGrid* AStar() const { return FAStar; }
  const TXCellGrid* Cells() const;
  bool PollCancel();
  bool CanPlace(Integer AColumn, Integer ARow) const;
  // PrepareCells; ACancellable lets a cut stop it part-way.
  void PrepareRect(Integer ARowMin, Integer AColumnMin, Integer ARowMax, Integer AColumnMax, bool ACancellable);
  // Prepares the whole array once the world became dirty (a cut leaves it dirty).
  void PrepareWhenDirty();
  // The open list's order: f = cost + Chebyshev distance to the goal, then that distance, then the
  // Manhattan distance; lower goes first.
  struct TNodeKey
  {
    Int64 F;
    Integer H, M;
    bool operator<(const TNodeKey& AOther) const
    {
      return F != AOther.F ? F < AOther.F : (H != AOther.H ? H < AOther.H : M < AOther.M);
    }
  };
  TNodeKey NodeKey(const TXAStarCell* ACell) const;
  void InsertSorted(TXAStarCell* ACell);
  bool SmoothPassA(Integer ACount);
  bool SmoothPassB(Integer& ACount);
  bool CellPasses(const TXCellPoint& ACell) const;

  TXWorld* FWorld = nullptr;                         // not owned
  TXCollisionInterface* FCollisionInterface = nullptr;   // the owner
  const TXCollisionTester* FTester = nullptr;        // not owned
  TXAStarGrid* FAStar = nullptr;                     // not owned
  Integer FNumTrackPoints = 0;
  TXCellPoint FStart, FGoal;
  std::vector<TXCellPoint> FPathCells;
  std::vector<TXCellPoint> FPathWorldCells;
  TSortedList FStartList;
  TQueueList FGoalList;
  Integer FTargetColumn = 0, FTargetRow = 0;
  std::function<bool()> FCancelCheck;
  bool FCancelled = false;
  Integer FPollCount = 0;
};
