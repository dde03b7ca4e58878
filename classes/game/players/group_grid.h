// group_grid.h - the member grid of a group: rows of cells (row 0 the front, columns left to right),
// each holding one member or nothing. It fills the members in by format (line, chess, wedge), keeps
// their relative places across rebuilds, moves members with a priority to the front or the middle,
// closes holes and balances rows, and measures what is left. Every member's TagValue caches its cell
// (column in the low 16 bits, row in the high 16 bits). The group owns the grid; cells do not own
// their members. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "rtl/destroy_hooks.h"
#include "rtl/types.h"

class TStream;
class TXGameObject;
class TXGroup;

enum TXGridDefragMode : Byte { gdmHoleVertical, gdmBalanceVertical, gdmHoleHorizontal, gdmBalanceHorizontal };

// A set of TXGridDefragMode.
struct TXGridDefragModes
{
  Byte Bits = 0;
  bool Has(TXGridDefragMode AMode) const { return (Bits >> AMode) & 1; }
  void Include(TXGridDefragMode AMode) { Bits = Byte(Bits | (1 << AMode)); }
  bool Empty() const { return Bits == 0; }
};

// A cell as the members' tags hold it.
struct TXGridCell
{
  Integer Col = -1;
  Integer Row = -1;
  bool operator==(const TXGridCell&) const = default;
};
Integer GridCellToTag(const TXGridCell& ACell);
TXGridCell GridTagToCell(Integer ATag);

class TXGameObjectsGrid;
// The grid as text, front row first: each cell the member's index in the group or ".", cells
// separated by blanks, one line a row.
String GameObjectsGridText(const TXGameObjectsGrid& AGrid);

using TXGridGameObjectMap = std::vector<std::vector<TXGameObject*>>;

class TXGameObjectsGrid
{
public:
  explicit TXGameObjectsGrid(TXGroup* AGroup);   // AGroup owns the grid
  ~TXGameObjectsGrid();
  TXGameObjectsGrid(const TXGameObjectsGrid&) = delete;
  TXGameObjectsGrid& operator=(const TXGameObjectsGrid&) = delete;

  TXGroup* Group() const { return FGroup; }
  // Empties the grid: no rows, no members, the changed flag set.
  void Clear();

  Integer GridCols() const { return FGridCols; }
  void SetGridCols(Integer AValue);            // below 1 becomes 1
  TXGridFormat GridFormat() const { return FGridFormat; }
  void SetGridFormat(TXGridFormat AValue);
  bool UsePriorities() const { return FUsePriorities; }
  void SetUsePriorities(bool AValue);
  Integer MinCols = 1, MaxCols = 100;          // stored for the group
  bool NeedDefragmentation = true;             // stored for the group
  bool Static = false;                         // stored for the group
  TXGridDefragModes DefragModes;               // pending requests, run by the next build
  std::function<void()> OnRebuild;             // after each ordinary build
  TDestroyHooks OnDestroy;                     // run first when the grid (its group) goes

  // The grid as built.
  Integer Width() const { return FWidth; }
  Integer GridRows() const { return FRows; }
  TXGridFormat BuiltFormat() const { return FBuiltFormat; }
  bool GridAfterDefrag() const { return FGridAfterDefrag; }
  // The rebuild flag as a record carries it.
  void SetGridAfterDefrag(bool AValue) { FGridAfterDefrag = AValue; }
  Integer BuildedGameObjectsCount() const { return FBuildedCount; }
  // The changed flag, or the group's member count differs from the members the last build placed.
  bool GridChanged() const;
  Integer UsedLeftColIndex = 0, UsedRightColIndex = 0, UsedBottomRowIndex = 0, UsedTopRowIndex = 0;

  // Rows a format needs for AColumns columns of the group's members (integer divisions toward zero).
  Integer GetRowCountForCols(TXGridFormat AFormat, Integer AColumns) const;
  Integer GetRowCountForCols(Integer AColumns) const { return GetRowCountForCols(FGridFormat, AColumns); }
  // Builds when the grid changed, the last build defragmented, or defragmentation is pending.
  void Rebuild();
  // Runs the pending defragmentation, or lays the members out anew; nothing when the record manager
  // refuses the build.
  void Build(TXGridFormat AFormat, Integer AColumns);

  TXGameObject* GetCell(Integer ARow, Integer AColumn) const;   // nil outside the grid
  // The member at the cell, or the nearest one along its column and/or its row (see the searches).
  TXGameObject* GetCellNearest(Integer ARow, Integer AColumn, bool ASearchRow, bool ASearchCol) const;
  // The member's cell, through its tag while that is valid; (-1, -1) for a stranger.
  TXGridCell GetGameObjectPosition(TXGameObject* AObject) const;
  TXGridCell FindGameObjectPosition(const TXGameObject* AObject) const;
  bool IsGameObjectInRow(TXGameObject* AObject, Integer ARow) const;
  bool IsGameObjectInCol(TXGameObject* AObject, Integer AColumn) const;
  // Empties the member's cell; nothing for a member the grid does not hold.
  void RemoveGameObject(TXGameObject* AObject);
  void MirrorColumns();
  void MirrorRows();                           // then Defragment, unless the built format is the wedge

  bool IsDefragmentationNeeded() const;        // vertical holes
  bool IsDefragmentationNeededH() const;       // horizontal holes
  void Defragment();
  void DefragmentH();
  void CloseHolesVertical();
  void CloseHolesHorizontal();
  void BalanceVertical();
  void BalanceHorizontal();
  void TrimToUsed();

  Integer MaxHoleVertical();
  Integer MaxHoleHorizontal();
  Integer MaxUnbalanceVertical();
  Integer MaxUnbalanceHorizontal();

  // The grid record (inside the group record). Reading raises EReadError, the grid as it was, for
  // negative sizes or cells past the bytes left; stored indices past the group's members leave their
  // cells empty and mark the grid changed.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);

private:
  Integer MemberCount() const;
  TXGameObject* Member(Integer AIndex) const;
  TXGameObject*& At(Integer ARow, Integer AColumn) { return FGrid[size_t(ARow)][size_t(AColumn)]; }
  void Resize(Integer ARows, Integer AColumns);
  void StaleCaches() { FHoleV = FHoleH = FUnbalanceV = FUnbalanceH = -1; }
  // Puts the member into the cell and its tag to the cell.
  void Put(Integer ARow, Integer AColumn, TXGameObject* AObject);
  void RefreshTags();
  void FillLine(Integer ACount);
  void FillChess(Integer ACount);
  void FillWedge(Integer ACount);
  void PlaceByPriority(TXGameObject* AObject, Integer& ACursor, bool AMiddle);
  void MeasureHorizontal();
  void MeasureVertical();

  TXGroup* FGroup;                             // not owned
  TXGridGameObjectMap FGrid;
  bool FChanged = true;
  bool FGridAfterDefrag = false;
  Integer FBuildedCount = 0;
  Integer FGridCols = 0;
  Integer FWidth = 0, FRows = 0;
  TXGridFormat FGridFormat = gfLine, FBuiltFormat = gfLine;
  bool FUsePriorities = true;
  Integer FHoleV = -1, FHoleH = -1, FUnbalanceV = -1, FUnbalanceH = -1;
  std::vector<TXGameObject*> FWorkList;        // not owned
};
