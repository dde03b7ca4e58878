// world.h - the map's collision grid: cells of half a world unit, each with a collision tag and the
// footprints of the collision interfaces standing on it; the A* working arrays of the path search;
// and the world that owns the grid, its own collision interface, the path request thread and the
// track-node set.
//
// Threads: the world and its grid belong to the main thread. The cells are kept in 16 x 16 blocks that
// are shared, not copied, by a copy of the grid (a view) and copied by the main thread before it
// writes a shared one, so the path request thread reads a view that no later write can tear. A view
// may be read and dropped on any thread. Each A* array belongs to one thread: the world's own to the
// main thread, the path request thread keeps another.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "qvrbase/core/vector_lists.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/exceptions.h"
#include "rtl/types.h"

class TXCollisionInterface;
class TXCollisionMask;
class TXWorldTerrainSource;
class TXTrackNodeSet;
class TPathDataThread;

// A size the world cannot take, or bytes of a collision mask or interface that cannot be read.
class ECollisionData : public Exception { public: using Exception::Exception; };

inline constexpr Integer cWorldBlockSize = 16;
inline constexpr Integer cWorldBlockCells = cWorldBlockSize * cWorldBlockSize;
// The largest side: A* records keep their indices in 16 bits, and one spare row and column.
inline constexpr Integer cWorldMaxSide = 32766;
// A* costs: free and not yet visited; blocked for the current search. Search working memory only.
// Why not 0x7FFF: long paths reach that step count.
inline constexpr Integer cAStarFree = 0x7FFFFFFE;
inline constexpr Integer cAStarBlocked = -2;
inline constexpr Byte cAStarNoDirection = 8;
// The bound of the search's step counters; nothing changes it.
inline constexpr Integer cWorldSearchBudget = 0x7FFFFFFF;

// A cell or an A* cell: column, row.
struct TXCellPoint
{
  Integer X = 0;   // column
  Integer Y = 0;   // row
  bool operator==(const TXCellPoint&) const = default;
};

// A collision interface standing on a cell, with its priority as the cell tests it.
struct TXCellEntry
{
  TXCollisionInterface* Interface = nullptr;   // not owned; identity only, never followed by the tests
  Integer Priority = 0;
  Word Cell = 0;                               // row * 16 + column within the block
};

// 16 x 16 cells: their tags, the interfaces standing on them and the blocked-cells flag.
struct TXCellBlock
{
  Integer Tags[cWorldBlockCells] = {};
  Word EntryCounts[cWorldBlockCells] = {};     // entries per cell
  std::vector<TXCellEntry> Entries;            // in the order added
  bool HasBlocked = false;
  std::atomic<Integer> Shares{1};              // grids holding the block

  // The entries of one cell, last added first.
  template <class F> void ForEachEntry(Integer ACell, F AVisit) const
  {
    if (EntryCounts[ACell] == 0)
      return;
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It)
      if (It->Cell == ACell)
        AVisit(*It);
  }
};

// The cells of a world. Copying gives a view that shares every block; the original copies a shared
// block before it changes it. Writers: the main thread, on the world's own grid only.
class TXCellGrid
{
public:
  TXCellGrid() = default;
  TXCellGrid(const TXCellGrid& AOther);
  TXCellGrid& operator=(const TXCellGrid& AOther);
  ~TXCellGrid();

  Integer ColumnCount() const { return FColumns; }
  Integer RowCount() const { return FRows; }
  // Blocks along each side, rounded up: a grid of any size has a block for every cell.
  Integer BlockColumns() const { return FBlockColumns; }
  Integer BlockRows() const { return FBlockRows; }
  bool Contains(Integer AColumn, Integer ARow) const
  {
    return AColumn >= 0 && ARow >= 0 && AColumn < FColumns && ARow < FRows;
  }
  const TXCellBlock& BlockOf(Integer ARow, Integer AColumn) const
  {
    return *FBlocks[size_t(ARow / cWorldBlockSize) * size_t(FBlockColumns) + size_t(AColumn / cWorldBlockSize)];
  }
  static Integer LocalCell(Integer ARow, Integer AColumn)
  {
    return (ARow % cWorldBlockSize) * cWorldBlockSize + AColumn % cWorldBlockSize;
  }
  // Cells inside the grid only.
  Integer Tag(Integer ARow, Integer AColumn) const { return BlockOf(ARow, AColumn).Tags[LocalCell(ARow, AColumn)]; }
  // A block inside the block grid only.
  bool BlockHasBlocked(Integer ABlockRow, Integer ABlockColumn) const
  {
    return FBlocks[size_t(ABlockRow) * size_t(FBlockColumns) + size_t(ABlockColumn)]->HasBlocked;
  }
  // A cell has interfaces and a tag other than 1, or a tag above 1.
  bool ComputeBlockHasBlocked(Integer ABlockRow, Integer ABlockColumn) const;

  // (column, row) of a world position: floor(2 x) + ColumnCount div 2, floor(2 z) + RowCount div 2.
  // A position that is not finite, or far outside, gives (-1, -1).
  TXCellPoint WorldToCell(const TVector3f& APosition) const;
  // The centre of a cell, y = 0.
  TVector3f CellToWorld(Integer ARow, Integer AColumn) const;

  // Changes, main thread, on the world's grid: a new grid of zero tags without entries.
  void Resize(Integer ARows, Integer AColumns);
  void SetTag(Integer ARow, Integer AColumn, Integer ATag);
  void SetBlockHasBlocked(Integer ABlockRow, Integer ABlockColumn, bool AValue);
  void AddEntry(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface, Integer APriority);
  // Takes every entry of AInterface out of the cell; false when it had none.
  bool RemoveEntries(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface);
  // The priority of every entry of AInterface in the cell.
  void SetEntryPriority(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface, Integer APriority);
  // Every tag := ATag (and every entry gone when AClearEntries), every blocked flag cleared.
  void Fill(Integer ATag, bool AClearEntries);
  // Counts every change, so that a view can tell it is behind.
  Int64 Generation() const { return FGeneration; }

private:
  TXCellBlock& MutableBlock(Integer ABlockRow, Integer ABlockColumn);
  void Release();

  Integer FColumns = 0, FRows = 0, FBlockColumns = 0, FBlockRows = 0;
  std::vector<TXCellBlock*> FBlocks;           // shared with views; freed by the last holder
  Int64 FGeneration = 0;
};

// One A* cell of the path search (12 bytes).
struct TXAStarCell
{
  SmallInt Row = 0;
  SmallInt Col = 0;
  Integer Cost = 0;                   // cAStarFree, cAStarBlocked, a step count or a wave value
  Byte Closed = 0;                    // +1 expanded by the start side, +2 by the goal side
  Byte Direction = cAStarNoDirection; // code of the step that last lowered Cost
  Byte Flags = 0;                     // search bookkeeping, cleared with the block (below)
  Byte Spare = 0;
};
static_assert(sizeof(TXAStarCell) == 12);

// TXAStarCell::Flags.
inline constexpr Byte cAStarInStartList = 1, cAStarInGoalList = 2, cAStarTested = 4, cAStarPassable = 8;

// The A* cells of a grid of R x C cells: (R + 1) x (C + 1), with the changed flag of every 16 x 16
// block (counts rounded up) and the dirty flag.
class TXAStarGrid
{
public:
  void SetSize(Integer ARows, Integer AColumns);   // cell counts; every record zeroed
  Integer Rows() const { return FRows; }           // A* rows, the spare one included
  Integer Columns() const { return FColumns; }
  bool Contains(Integer AColumn, Integer ARow) const
  {
    return AColumn >= 0 && ARow >= 0 && AColumn < FColumns && ARow < FRows;
  }
  TXAStarCell& Cell(Integer ARow, Integer AColumn) { return FCells[size_t(ARow) * size_t(FColumns) + size_t(AColumn)]; }
  const TXAStarCell& Cell(Integer ARow, Integer AColumn) const
  {
    return FCells[size_t(ARow) * size_t(FColumns) + size_t(AColumn)];
  }
  void MarkChanged(Integer ARow, Integer AColumn)
  {
    FChanged[size_t(ARow / cWorldBlockSize) * size_t(FBlockColumns) + size_t(AColumn / cWorldBlockSize)] = 1;
  }
  bool BlockChanged(Integer ABlockRow, Integer ABlockColumn) const
  {
    return FChanged[size_t(ABlockRow) * size_t(FBlockColumns) + size_t(ABlockColumn)] != 0;
  }
  // Every cell of a changed block that is not cAStarBlocked: free, not closed, no direction; then the
  // flags cleared.
  void ResetChangedBlocks();
  // Every block's changed flag cleared; the cells stay as they are.
  void ClearChangedFlags() { std::fill(FChanged.begin(), FChanged.end(), Byte(0)); }
  bool Dirty() const { return FDirty; }
  void SetDirty(bool AValue) { FDirty = AValue; }

private:
  Integer FRows = 0, FColumns = 0, FBlockColumns = 0, FBlockRows = 0;
  std::vector<TXAStarCell> FCells;
  std::vector<Byte> FChanged;
  bool FDirty = true;
};

// What the world did to its A* array since the path request thread last looked, for the thread's own.
struct TXAStarEdit
{
  enum TKind : Byte { aeDirty, aeFree, aePrepare };
  TKind Kind = aeDirty;
  Integer ColumnMin = 0, ColumnMax = 0, RowMin = 0, RowMax = 0;   // aeFree: the cell in the minima
};

// Applies the edits to an A* array for a grid of the view's size, with the view's tags.
void ApplyAStarEdits(TXAStarGrid& AGrid, const TXCellGrid& AView, const std::vector<TXAStarEdit>& AEdits);
// For each cell of the rectangle inside the array: cAStarFree when its tag is below 2 (cells of the
// spare row and column count as tag 0), else cAStarBlocked.
void PrepareAStarTags(TXAStarGrid& AGrid, const TXCellGrid& ACells, Integer AColumnMin, Integer AColumnMax,
                      Integer ARowMin, Integer ARowMax);

class TXWorld
{
public:
  // Raises ECollisionData for a side outside 0..cWorldMaxSide. Starts the path request thread.
  TXWorld(Integer ARows, Integer AColumns);
  ~TXWorld();   // stops the path request thread first
  TXWorld(const TXWorld&) = delete;
  TXWorld& operator=(const TXWorld&) = delete;

  Integer ColumnCount() const { return FCells.ColumnCount(); }
  Integer RowCount() const { return FCells.RowCount(); }
  Word Resolution() const { return 1; }
  Integer SearchBudget() const { return cWorldSearchBudget; }
  Integer BlockSize() const { return cWorldBlockSize; }
  Integer GetColumnCount() const { return ColumnCount() / Resolution(); }
  Integer GetRowCount() const { return RowCount() / Resolution(); }

  // Empties the track-node lists, makes new cells of tag 0 and new A* records, and marks the world
  // dirty. Raises ECollisionData, changing nothing, for a side outside 0..cWorldMaxSide.
  void SetSize(Integer ARows, Integer AColumns);
  // Every cell empty with tag 0, every block flag cleared.
  void Reset();
  void ClearTags();
  // Outside the grid nothing happens. Tag 1 also frees the cell's A* record.
  void SetCellTag(Integer ARow, Integer AColumn, Integer ATag);
  Integer GetCellTag(Integer ARow, Integer AColumn) const;   // 0 outside
  // The interfaces standing on a cell, last added first; none outside.
  std::vector<TXCollisionInterface*> CellInterfaces(Integer ARow, Integer AColumn) const;
  bool BlockHasBlockedCells(Integer ABlockRow, Integer ABlockColumn) const;
  void UpdateBlockFlags();
  // The blocks covering the cell rectangle (clamped to the grid).
  void UpdateBlockFlagsInRect(Integer AColumnMin, Integer AColumnMax, Integer ARowMin, Integer ARowMax);
  bool GetBlockHasBlocked(Integer ARow, Integer AColumn) const;   // false outside
  // On the main thread's A* array.
  void ResetChangedBlocks() { FAStar.ResetChangedBlocks(); }
  void PrepareAStarRect(Integer AColumnMin, Integer AColumnMax, Integer ARowMin, Integer ARowMax);
  // Writes ATag into every cell that the mask covers laid at the centre cell and turned by AAngle
  // (radians); nothing without a mask.
  void DrawMask(const TXCollisionMask* AMask, Integer AColumn, Integer ARow, Single AAngle, Integer ATag);

  TXCellPoint WorldToCell(const TVector3f& APosition) const { return FCells.WorldToCell(APosition); }
  TVector3f CellToWorld(Integer ARow, Integer AColumn) const { return FCells.CellToWorld(ARow, AColumn); }
  TVector3f CellPointToWorld(const TXCellPoint& ACell) const { return FCells.CellToWorld(ACell.Y, ACell.X); }

  // The tags from the terrain's slopes and tiles, then SmoothTerrainTags and the block flags. Nothing
  // without a terrain.
  void UpdateTerrainData(const TXWorldTerrainSource* ATerrain);
  void SmoothTerrainTags(const TXWorldTerrainSource* ATerrain);

  // The next search on the main thread, and the next on the path request thread, first prepare every
  // A* cell with its tester's footprint.
  bool Dirty() const { return FAStar.Dirty(); }
  void SetDirty(bool AValue);
  // A request is in work on the path request thread. Any thread.
  bool Busy() const { return FBusy.load(); }
  void SetBusy(bool AValue) { FBusy = AValue; }

  TXCollisionInterface* CollisionInterface() const { return FCollisionInterface.get(); }
  TPathDataThread* PathDataThread() const { return FPathDataThread.get(); }
  TXTrackNodeSet* TrackNodeSet() const { return FTrackNodeSet.get(); }
  // The points the script host asks for (GetPathPoints); the other lists serve drawing.
  TAffineVectorList* PathPoints() { return &FVectorLists[0]; }
  TAffineVectorList* VectorList(Integer AIndex) { return &FVectorLists[AIndex]; }   // 0..8
  TSingleList* SingleList() { return &FSingleList; }
  TIntegerList* IntegerList() { return &FIntegerList; }

  // The cells, for the tests and the footprints of collision interfaces.
  const TXCellGrid& Cells() const { return FCells; }
  TXCellGrid& MutableCells() { return FCells; }
  // The main thread's A* array.
  TXAStarGrid& AStar() { return FAStar; }

  // For the path request thread, on the main thread: whether the cells or the A* array changed since
  // the last view; a view of the cells now; the A* edits since the last call (then forgotten).
  bool ViewChanged() const { return FCells.Generation() != FViewGeneration || !FAStarEdits.empty(); }
  std::shared_ptr<const TXCellGrid> MakeView();
  std::vector<TXAStarEdit> TakeAStarEdits();

private:
  void CheckSize(Integer ARows, Integer AColumns) const;
  void AddAStarEdit(const TXAStarEdit& AEdit);

  TXCellGrid FCells;
  TXAStarGrid FAStar;
  std::vector<TXAStarEdit> FAStarEdits;
  Int64 FViewGeneration = -1;
  std::atomic<bool> FBusy{false};
  TAffineVectorList FVectorLists[9];
  TSingleList FSingleList;
  TIntegerList FIntegerList;
  std::unique_ptr<TXCollisionMask> FOwnMask;
  std::unique_ptr<TXCollisionInterface> FCollisionInterface;
  std::unique_ptr<TXTrackNodeSet> FTrackNodeSet;
  std::unique_ptr<TPathDataThread> FPathDataThread;
};
