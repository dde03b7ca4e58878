// group_grid.cpp - the member grid: fill orders, stable rebuilds, priority placement, nearest-member
// search, defragmentation, measures and the grid record.
#include "game/players/group_grid.h"

#include <algorithm>
#include <cstdlib>

#include "game/objects/game_object.h"
#include "game/players/group.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Its tag differs from -1, the tag of a member without a cell, and from the tag of a real cell,
// since both halves are negative. Build can therefore tell settled members from waiting ones by
// the tag alone.
const TXGridCell cPlacedCell{-2, -2};          // placed during the current build

// The members of one column or row side while the defragmentations move them: kept from call to
// call so that a route, which defragments every time, allocates nothing here (main thread only, and
// neither defragmentation calls the other).
std::vector<TXGameObject*> GGridLine, GGridOtherSide;

// The editor reports the grid's failed assertions; the game performs the same steps silently.
bool GridReports()
{
  return ProgramKind() == pkEditor;
}

// Reports without changing the control flow, so a caller still has to cope with the failed
// condition itself, as the balancing methods do by clamping.
void GridAssert(bool ACondition, const char* AMessage)
{
  if (GridReports())
    DebugAssert(ACondition, AMessage);
}

void ReportFormat(TXGridFormat AFormat)
{
  if (GridReports())
    DebugErrorLog(Format("Assertion failed: unknown grid format %d", Integer(AFormat)));
}

}  // namespace

// Packs the row into the high half and the column into the low half: column 3, row 2 gives
// 0x00020003. The cell (-1, -1) gives -1. Each half has 16 bits, so an index above 32767 would
// come back negative.
Integer GridCellToTag(const TXGridCell& ACell)
{
  return Integer((Cardinal(ACell.Row) << 16) | (Cardinal(ACell.Col) & 0xFFFFu));
}

TXGridCell GridTagToCell(Integer ATag)
{
  // The step through SmallInt extends the sign of each half, so the tag -1 unpacks to (-1, -1) and
  // not to (65535, 65535).
  return {Integer(SmallInt(Word(Cardinal(ATag) & 0xFFFFu))), Integer(SmallInt(Word(Cardinal(ATag) >> 16)))};
}

String GameObjectsGridText(const TXGameObjectsGrid& AGrid)
{
  String Text;
  for (Integer R = 0; R < AGrid.GridRows(); ++R) {
    for (Integer C = 0; C < AGrid.Width(); ++C) {
      const TXGameObject* O = AGrid.GetCell(R, C);
      Text += (C > 0 ? " " : "") + (O && AGrid.Group() ? IntToStr(AGrid.Group()->IndexOfGameObject(O)) : String("."));
    }
    Text += "\n";
  }
  return Text;
}

TXGameObjectsGrid::TXGameObjectsGrid(TXGroup* AGroup) : FGroup(AGroup)
{
  // Clear sets the width to 0, so the column count also starts at 0. Until SetGridCols gives it a
  // value, a rebuild makes a grid without columns and places nobody.
  Clear();
  FGridCols = FWidth;
}

TXGameObjectsGrid::~TXGameObjectsGrid()
{
  // The hooks run in the destructor's body, before the fields are destroyed, so a hook can still
  // read the grid.
  OnDestroy.RunAll();
}

Integer TXGameObjectsGrid::MemberCount() const
{
  return FGroup ? FGroup->GetCountGameObjects() : 0;
}

TXGameObject* TXGameObjectsGrid::Member(Integer AIndex) const
{
  return FGroup ? FGroup->GetGameObject(AIndex) : nullptr;
}

void TXGameObjectsGrid::Clear()
{
  // The members' tags are left as they are. A tag that outlives its cell does no harm to the
  // lookups, because they compare the cell's content with the member before they use it.
  FWorkList.clear();
  FGrid.clear();
  StaleCaches();
  FWidth = FRows = FBuildedCount = 0;
  FChanged = true;
  FGridAfterDefrag = false;
}

void TXGameObjectsGrid::SetGridCols(Integer AValue)
{
  AValue = std::max(AValue, 1);
  // Build writes the width it really used back into FGridCols. With 4 members a request for 10
  // columns ends as 4, so the same request made again counts as a change and causes another build.
  if (AValue != FGridCols) {
    FGridCols = AValue;
    FChanged = true;
  }
}

void TXGameObjectsGrid::SetGridFormat(TXGridFormat AValue)
{
  if (AValue != FGridFormat) {
    FGridFormat = AValue;
    FChanged = true;
  }
}

void TXGameObjectsGrid::SetUsePriorities(bool AValue)
{
  if (AValue != FUsePriorities) {
    FUsePriorities = AValue;
    FChanged = true;
  }
}

bool TXGameObjectsGrid::GridChanged() const
{
  // FBuildedCount counts the members found in the cells, not those in the group. A build that
  // could not place everybody therefore leaves the grid changed.
  return FChanged || MemberCount() != FBuildedCount;
}

Integer TXGameObjectsGrid::GetRowCountForCols(TXGridFormat AFormat, Integer AColumns) const
{
  const Integer M = MemberCount();
  const Integer A = AColumns;
  // Also keeps the divisions below from dividing by zero. A group without members gets one row
  // with no columns this way.
  if (A <= 0)
    return 1;
  switch (AFormat) {
  case gfWedge: {
    // C is the number of rows the triangle needs to reach the full width and D the number of
    // members in it. Five columns give C = 3 and D = 1 + 3 + 5 = 9; six give C = 4 and D = 1 + 3 +
    // 5 + 6 = 15.
    const Integer C = A % 2 != 0 ? (A + 1) / 2 : (A + 2) / 2;
    const Integer D = A % 2 != 0 ? C * C : C * C - 1;
    const Integer B = M - D;
    // Members beyond the triangle fill further full rows: 12 members in 5 columns leave B = 3 and
    // need 3 + 0 + 1 = 4 rows. With fewer members than the triangle holds B is negative; its
    // remainder then adds no row, and a large enough shortage takes rows away.
    return C + B / A + (B % A > 0 ? 1 : 0);
  }
  case gfChess:
    // Half of the cells stay empty, so the rows are counted for twice the members: 7 members in 4
    // columns need 14 cells, which makes 4 rows.
    return (2 * M) / A + ((2 * M) % A > 0 ? 1 : 0);
  case gfNone:
  case gfLine:
    return M / A + (M % A > 0 ? 1 : 0);
  }
  ReportFormat(AFormat);
  return 1;
}

void TXGameObjectsGrid::Resize(Integer ARows, Integer AColumns)
{
  // Cells inside both the old and the new size keep their members and new cells start empty.
  // Members in rows or columns that are cut off drop out of the grid without a change to their
  // tags.
  FRows = std::max(ARows, 0);
  FWidth = std::max(AColumns, 0);
  FGrid.resize(size_t(FRows));
  for (auto& Row : FGrid)
    Row.resize(size_t(FWidth), nullptr);
}

// The cell the member stood in before is not emptied. A caller that moves a member has to clear
// the old cell itself, or the member stands in the grid twice.
void TXGameObjectsGrid::Put(Integer ARow, Integer AColumn, TXGameObject* AObject)
{
  At(ARow, AColumn) = AObject;
  if (AObject)
    AObject->SetTagValue(GridCellToTag({AColumn, ARow}));
}

// Needed after steps that move members without Put, such as swapping whole rows or replacing the
// map.
void TXGameObjectsGrid::RefreshTags()
{
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FWidth; ++C)
      if (TXGameObject* O = At(R, C))
        O->SetTagValue(GridCellToTag({C, R}));
}

// A defragmented layout lasts until the next call: FGridAfterDefrag then forces an ordinary build
// even if nothing else has changed, and that build clears the flag.
void TXGameObjectsGrid::Rebuild()
{
  if (FGridAfterDefrag || GridChanged() || !DefragModes.Empty())
    Build(FGridFormat, FGridCols);
}

// ---- fill orders: members in the group's order until all are placed or the cells run out

void TXGameObjectsGrid::FillLine(Integer ACount)
{
  Integer Next = 0;
  for (Integer R = 0; R < FRows && Next < ACount; ++R)
    for (Integer K = 0; K < FWidth && Next < ACount; ++K) {
      // Works from the two edges toward the middle, right side first. Five columns are filled in
      // the order 4, 0, 3, 1, 2, so a last row that is not full has its gap in the middle.
      const Integer C = K % 2 == 0 ? FWidth - 1 - K / 2 : K / 2;
      Put(R, C, Member(Next++));
    }
}

void TXGameObjectsGrid::FillChess(Integer ACount)
{
  Integer Next = 0;
  // Starting at column R % 2 fills the cells whose row and column add up to an even number.
  // Defragment and DefragmentH rebuild the same pattern.
  for (Integer R = 0; R < FRows && Next < ACount; ++R)
    for (Integer C = R % 2; C < FWidth && Next < ACount; C += 2)
      Put(R, C, Member(Next++));
}

void TXGameObjectsGrid::FillWedge(Integer ACount)
{
  Integer Next = 0;
  const Integer H = FWidth / 2;
  for (Integer I = 0; I <= FRows - 2 && Next < ACount; ++I)
    for (Integer C = std::max(0, H - I); C <= std::min(FWidth - 1, H + I) && Next < ACount; ++C)
      Put(I, C, Member(Next++));
  if (FRows < 1)
    return;
  const Integer Last = FRows - 1;
  // Even steps come from the left edge, odd ones from the right: 12 members in 5 columns leave
  // three for the last row, which go to columns 0, 4 and 1.
  for (Integer K = 0; Next < ACount; ++K) {
    const Integer C = K % 2 == 0 ? K / 2 : FWidth - 1 - K / 2;
    if ((K % 2 == 0 && C > H) || (K % 2 != 0 && C < H))
      break;
    // With an even width both directions arrive at column H. Four columns give 0, 3, 1, 2 and then
    // 2 again, and without this test the second visit would overwrite the member there.
    if (!At(Last, C))
      Put(Last, C, Member(Next++));
    if (K % 2 == 0 && C == H)
      break;
  }
}

// ---- build

void TXGameObjectsGrid::Build(TXGridFormat AFormat, Integer AColumns)
{
  // A refusal returns before anything is touched. Pending defragmentation requests and the changed
  // flag stay set, so a later Rebuild tries again.
  if (FGroup && !FGroup->RecordManagerAllows(grhGrid))
    return;
  // Pending requests replace the ordinary build: both arguments are ignored, no new member is
  // placed, and FChanged, FBuildedCount and OnRebuild are left alone. Balancing takes precedence
  // over closing holes in the same direction, since it packs the members without gaps anyway.
  if (!DefragModes.Empty()) {
    if (DefragModes.Has(gdmBalanceVertical))
      BalanceVertical();
    else if (DefragModes.Has(gdmHoleVertical))
      CloseHolesVertical();
    if (DefragModes.Has(gdmBalanceHorizontal))
      BalanceHorizontal();
    else if (DefragModes.Has(gdmHoleHorizontal))
      CloseHolesHorizontal();
    DefragModes = {};
    FGridAfterDefrag = true;
    TrimToUsed();
    return;
  }

  FGridAfterDefrag = false;
  // The old cells are kept for the stability pass, which writes through their pointers. An object
  // must therefore be taken out with RemoveGameObject before it is destroyed. FGrid itself must be
  // empty here, because Resize keeps the cells it finds.
  const TXGridGameObjectMap Old = std::move(FGrid);
  FGrid.clear();
  FBuiltFormat = AFormat;
  const Integer Count = MemberCount();
  // There are never more columns than members: 3 members with 10 columns requested get 3. The
  // clamped value also becomes FGridCols below.
  const Integer A = std::max(0, std::min(AColumns, Count));
  Resize(GetRowCountForCols(AFormat, A), A);
  FGridCols = FWidth;
  FGridFormat = AFormat;
  UsedLeftColIndex = 0;
  UsedRightColIndex = FWidth - 1;
  UsedTopRowIndex = 0;
  UsedBottomRowIndex = FRows - 1;
  StaleCaches();
  // With no columns there is nothing to place, so the build ends here without clearing FChanged
  // and without calling OnRebuild.
  if (FWidth == 0) {
    FBuildedCount = 0;
    return;
  }

  switch (AFormat) {
  case gfNone:
  case gfLine: FillLine(Count); break;
  case gfChess: FillChess(Count); break;
  case gfWedge: FillWedge(Count); break;
  default: ReportFormat(AFormat); break;
  }

  FWorkList.clear();
  for (Integer I = 0; I < Count; ++I) {
    TXGameObject* O = Member(I);
    // A newcomer, absent from the old grid, keeps this -1. It matches no wanted place below, since
    // those have a row and column of 0 or more.
    O->SetTagValue(-1);
    if (O->GetPriority() > 0)
      FWorkList.push_back(O);
  }

  // Stability: each member of the old grid carries its compacted old place (j-th occupied cell of
  // the r-th occupied row); the new grid hands the same compacted places back to the same members.
  Integer OldRow = 0;
  for (const auto& Row : Old) {
    Integer J = 0;
    for (TXGameObject* O : Row)
      if (O)
        O->SetTagValue(GridCellToTag({J++, OldRow}));
    if (J > 0)
      ++OldRow;
  }
  const Integer Placed = GridCellToTag(cPlacedCell);
  Integer NewRow = 0;
  // Restores the old order by swaps. If the old row was "b c a" and the new fill gives "a b c",
  // the first cell wants b and swaps to "b a c", then the second wants c and swaps to "b c a".
  // Where the wanted member is gone, the one filled in stays.
  for (Integer R = 0; R < FRows; ++R) {
    Integer J = 0;
    for (Integer C = 0; C < FWidth; ++C) {
      TXGameObject* O = At(R, C);
      if (!O)
        continue;
      const Integer Want = GridCellToTag({J++, NewRow});
      if (O->TagValue() != Placed && O->TagValue() != Want) {
        for (Integer RR = 0; RR < FRows; ++RR)
          for (Integer CC = 0; CC < FWidth; ++CC)
            if (TXGameObject* Other = At(RR, CC); Other && Other != O && Other->TagValue() == Want) {
              At(RR, CC) = O;
              At(R, C) = Other;
              // The break leaves the inner loop alone; this ends the outer one as well.
              RR = FRows;
              break;
            }
      }
      // Reads the cell again instead of using O, because the swap may have put another member
      // there.
      At(R, C)->SetTagValue(Placed);
    }
    if (J > 0)
      ++NewRow;
  }

  if (FUsePriorities && !FWorkList.empty()) {
    // The highest priority chooses first. The stable sort keeps members of equal priority in the
    // group's order, the order in which the list was filled.
    std::stable_sort(FWorkList.begin(), FWorkList.end(),
                     [](const TXGameObject* A, const TXGameObject* B) { return A->GetPriority() > B->GetPriority(); });
    // The stability pass has tagged these members Placed, and PlaceByPriority returns at once for
    // such a tag.
    for (TXGameObject* O : FWorkList)
      O->SetTagValue(-1);
    // Both cursors are passed by reference and carry over from one member to the next. Priorities
    // from 500 up search from the middle row backward, the others from the front row.
    Integer Front = 0, Middle = FRows / 2;
    for (TXGameObject* O : FWorkList) {
      const bool Leader = O->GetPriority() >= 500;
      PlaceByPriority(O, Leader ? Middle : Front, Leader);
    }
  }

  // Clears the marks of the build first, so that a member without a cell ends with -1 and not with
  // a leftover mark. The walk below then gives the placed ones their real cells.
  for (Integer I = 0; I < Count; ++I)
    Member(I)->SetTagValue(-1);
  FBuildedCount = 0;
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FWidth; ++C)
      if (TXGameObject* O = At(R, C)) {
        O->SetTagValue(GridCellToTag({C, R}));
        ++FBuildedCount;
      }
  // Cleared before the callback, so that a change the callback makes to the settings is not lost.
  FChanged = false;
  if (OnRebuild)
    OnRebuild();
  FWorkList.clear();
}

// Walks the rows from the cursor and trades places with the first member of lower priority. The
// cursor leaves a row once it holds nobody to displace; as callers come in falling priority, later
// members could not displace anyone there either.
void TXGameObjectsGrid::PlaceByPriority(TXGameObject* AObject, Integer& ACursor, bool AMiddle)
{
  const Integer Placed = GridCellToTag(cPlacedCell);
  if (AObject->TagValue() == Placed)
    return;
  AObject->SetTagValue(Placed);
  // Searches the cells directly, because the tags hold build marks at this point.
  // GetGameObjectPosition would also write a cell over the mark just set.
  const TXGridCell Own = FindGameObjectPosition(AObject);
  if (Own.Row < 0)
    return;                                    // a member the cells could not hold stays out
  const Integer P = AObject->GetPriority();
  for (; ACursor < FRows; ++ACursor) {
    const bool CentreFirst = AMiddle || ACursor == 0;
    for (Integer K = 0; K <= FWidth / 2; ++K) {
      // Both orders visit cells in mirrored pairs. With five columns, centre first gives 2, then 1
      // and 3, then 0 and 4; edge first gives 0 and 4, then 1 and 3, then 2. An even width visits
      // its middle pair twice, which changes nothing.
      const Integer I = CentreFirst ? FWidth / 2 - K : K;
      const Integer Pair[2] = {I, FWidth - 1 - I};
      for (Integer E = 0; E < (Pair[0] == Pair[1] ? 1 : 2); ++E) {
        const Integer C = Pair[E];
        if (C < 0 || C >= FWidth)
          continue;
        TXGameObject* O = At(ACursor, C);
        if (!O)
          continue;
        if (O == AObject)
          return;
        // In a front row "a b c d e" where a alone has a priority, a takes the centre cell and c
        // moves to a's old one: "c b a d e". The tag -1 keeps the displaced member open for its
        // own turn.
        if (O->GetPriority() < P) {
          At(Own.Row, Own.Col) = O;
          O->SetTagValue(-1);
          At(ACursor, C) = AObject;
          return;
        }
        // An equal already stands in a cell as good as the one wanted. The mark makes its own
        // later call return at once, so it stays there.
        if (O->GetPriority() == P)
          O->SetTagValue(Placed);
      }
    }
  }
}

// ---- cells and positions

TXGameObject* TXGameObjectsGrid::GetCell(Integer ARow, Integer AColumn) const
{
  // The bounds are checked here and not in At, so code that may step outside the grid has to read
  // through this method.
  if (ARow < 0 || AColumn < 0 || ARow >= FRows || AColumn >= FWidth)
    return nullptr;
  return FGrid[size_t(ARow)][size_t(AColumn)];
}

TXGameObject* TXGameObjectsGrid::GetCellNearest(Integer ARow, Integer AColumn, bool ASearchRow, bool ASearchCol) const
{
  if (FRows <= 0 || FWidth <= 0)
    return nullptr;
  // An outside row can be corrected only by moving along the column, hence the test of ASearchCol;
  // for an outside column it is ASearchRow. Distances are then counted from the clamped cell.
  if (ARow < 0 || ARow >= FRows) {
    if (!ASearchCol)
      return nullptr;
    ARow = std::clamp(ARow, 0, FRows - 1);
  }
  if (AColumn < 0 || AColumn >= FWidth) {
    if (!ASearchRow)
      return nullptr;
    AColumn = std::clamp(AColumn, 0, FWidth - 1);
  }
  if (TXGameObject* O = GetCell(ARow, AColumn))
    return O;
  TXGameObject* ColumnHit = nullptr;
  Integer ColumnDistance = 0;
  if (ASearchCol) {
    Integer Up = -1, Down = -1;
    for (Integer R = ARow; R >= 0 && Up < 0; --R)
      if (GetCell(R, AColumn))
        Up = R;
    for (Integer R = ARow; R < FRows && Down < 0; ++R)
      if (GetCell(R, AColumn))
        Down = R;
    // The nearer hit wins, and at equal distance the one closer to the front. If neither direction
    // found a member, this yields -1.
    const Integer Row = Up < 0 ? Down : Down < 0 ? Up : (ARow - Up <= Down - ARow ? Up : Down);
    if (Row >= 0) {
      ColumnHit = GetCell(Row, AColumn);
      ColumnDistance = std::abs(Row - ARow);
    }
  }
  TXGameObject* RowHit = nullptr;
  Integer RowDistance = 0;
  if (ASearchRow) {
    Integer Left = -1, Right = -1;
    for (Integer C = AColumn; C >= 0 && Left < 0; --C)
      if (GetCell(ARow, C))
        Left = C;
    for (Integer C = AColumn; C < FWidth && Right < 0; ++C)
      if (GetCell(ARow, C))
        Right = C;
    const Integer Col = Left < 0 ? Right : Right < 0 ? Left : (AColumn - Left <= Right - AColumn ? Left : Right);
    if (Col >= 0) {
      RowHit = GetCell(ARow, Col);
      RowDistance = std::abs(Col - AColumn);
    }
  }
  // At equal distance the member in the same row wins. Only the cell's own row and column are
  // searched, so the result can be null in a grid that has members elsewhere.
  if (RowHit && ColumnHit)
    return RowDistance <= ColumnDistance ? RowHit : ColumnHit;
  return RowHit ? RowHit : ColumnHit;
}

// Reads the cells and ignores the tags, so it also works during a build. The cost is a walk over
// the grid.
TXGridCell TXGameObjectsGrid::FindGameObjectPosition(const TXGameObject* AObject) const
{
  if (AObject)
    for (Integer R = FRows - 1; R >= 0; --R)
      for (Integer C = FWidth - 1; C >= 0; --C)
        if (FGrid[size_t(R)][size_t(C)] == AObject)
          return {C, R};
  return {};
}

TXGridCell TXGameObjectsGrid::GetGameObjectPosition(TXGameObject* AObject) const
{
  if (!AObject)
    return {};
  const Cardinal Tag = Cardinal(AObject->TagValue());
  const TXGridCell Cell = GridTagToCell(AObject->TagValue());
  // Bit 0x8000 is the sign of the column half and marks tags that name no cell. Any other tag
  // counts only if its cell really holds this member, since moves and removals can leave it out of
  // date.
  if ((Tag & 0x8000u) == 0 && GetCell(Cell.Row, Cell.Col) == AObject)
    return Cell;
  const TXGridCell Found = FindGameObjectPosition(AObject);
  // Stores the result for the next call, so this const method still writes to the member. A
  // stranger gets the tag -1.
  AObject->SetTagValue(GridCellToTag(Found));
  return Found;
}

bool TXGameObjectsGrid::IsGameObjectInRow(TXGameObject* AObject, Integer ARow) const
{
  // Empty cells and cells outside the grid also read as null, so a null object would otherwise be
  // found in them.
  if (!AObject)
    return false;
  const TXGridCell Cell = GridTagToCell(AObject->TagValue());
  if ((Cardinal(AObject->TagValue()) & 0x8000u) == 0 && GetCell(Cell.Row, Cell.Col) == AObject)
    return Cell.Row == ARow;
  // Without a usable tag just this one row is searched. A miss leaves the tag alone, because the
  // member may stand in another row.
  for (Integer C = 0; C < FWidth; ++C)
    if (GetCell(ARow, C) == AObject) {
      AObject->SetTagValue(GridCellToTag({C, ARow}));
      return true;
    }
  return false;
}

bool TXGameObjectsGrid::IsGameObjectInCol(TXGameObject* AObject, Integer AColumn) const
{
  if (!AObject)
    return false;
  const TXGridCell Cell = GridTagToCell(AObject->TagValue());
  if ((Cardinal(AObject->TagValue()) & 0x8000u) == 0 && GetCell(Cell.Row, Cell.Col) == AObject)
    return Cell.Col == AColumn;
  // The same limited search as for a row, here along one column.
  for (Integer R = 0; R < FRows; ++R)
    if (GetCell(R, AColumn) == AObject) {
      AObject->SetTagValue(GridCellToTag({AColumn, R}));
      return true;
    }
  return false;
}

// Changes the grid and not the group's list. The member keeps its old tag, which the lookups
// reject because the cell no longer holds it.
void TXGameObjectsGrid::RemoveGameObject(TXGameObject* AObject)
{
  const TXGridCell Cell = GetGameObjectPosition(AObject);
  if (Cell.Row < 0)
    return;
  At(Cell.Row, Cell.Col) = nullptr;
  --FBuildedCount;
  FChanged = true;
  StaleCaches();
}

void TXGameObjectsGrid::MirrorColumns()
{
  // The test C < FWidth - 1 - C swaps each pair once and leaves the centre column of an odd width
  // in place.
  for (auto& Row : FGrid)
    for (Integer C = FWidth / 2; C >= 0; --C)
      if (C < FWidth - 1 - C)
        std::swap(Row[size_t(C)], Row[size_t(FWidth - 1 - C)]);
  RefreshTags();
}

void TXGameObjectsGrid::MirrorRows()
{
  // Whole rows change places, so the last, possibly incomplete row comes to the front. With 5
  // members in 3 columns its middle cell is empty, and Defragment then pulls the member behind it
  // forward.
  for (Integer R = FRows / 2; R >= 0; --R)
    if (R < FRows - 1 - R)
      std::swap(FGrid[size_t(R)], FGrid[size_t(FRows - 1 - R)]);
  RefreshTags();
  if (FBuiltFormat != gfWedge)
    Defragment();
}

// ---- defragmentation

bool TXGameObjectsGrid::IsDefragmentationNeeded() const
{
  switch (FBuiltFormat) {
  case gfNone:
  case gfLine:
    if (FRows >= 2)
      for (Integer C = 0; C < FWidth; ++C)
        if (!GetCell(0, C) && GetCell(1, C))
          return true;
    return false;
  case gfChess:
    // Row 2 is the next row in which a chess column can have a member, so an ordinary chess gap is
    // not reported as a hole.
    if (FRows > 2)
      for (Integer C = 0; C < FWidth; ++C)
        if (!GetCell(0, C) && GetCell(2, C))
          return true;
    return false;
  case gfWedge:
    for (Integer C = 0; C < FWidth; ++C) {
      // K is the row where the wedge begins in this column: with five columns, row 0 in column 2
      // and row 2 in columns 0 and 4. Empty cells in front of it belong to the shape.
      const Integer K = std::abs(FWidth / 2 - C);
      if (K + 1 < FRows && !GetCell(K, C) && GetCell(K + 1, C))
        return true;
    }
    return false;
  }
  return false;
}

bool TXGameObjectsGrid::IsDefragmentationNeededH() const
{
  const Integer H = UsedRightColIndex / 2;
  // The chess pattern leaves every second cell empty: its tests stop one column short of each edge.
  const Integer Margin = FBuiltFormat == gfChess ? 2 : 1;
  for (Integer R = 0; R <= UsedBottomRowIndex && R < FRows; ++R) {
    for (Integer C = H; C >= Margin; --C)
      if (!GetCell(R, C) && GetCell(R, C - 1))
        return true;
    for (Integer C = H; C <= UsedRightColIndex - Margin; ++C)
      if (!GetCell(R, C) && GetCell(R, C + 1))
        return true;
  }
  return false;
}

// Moves members forward within their own columns and keeps their order from front to back. A wedge
// is left alone, because packing its columns would destroy the shape.
void TXGameObjectsGrid::Defragment()
{
  if (FBuiltFormat != gfLine && FBuiltFormat != gfChess)
    return;
  StaleCaches();
  const Integer LastCol = std::min(UsedRightColIndex, FWidth - 1);
  const Integer LastRow = std::min(UsedBottomRowIndex, FRows - 1);
  std::vector<TXGameObject*>& Column = GGridLine;
  if (FBuiltFormat == gfLine) {
    for (Integer C = 0; C <= LastCol; ++C) {
      Column.clear();
      for (Integer R = 0; R <= LastRow; ++R)
        if (TXGameObject* O = At(R, C))
          Column.push_back(O);
      // Writes the whole used column, with null after the last member, and so empties the cells
      // the members came from.
      for (Integer R = 0; R <= LastRow; ++R)
        Put(R, C, R < Integer(Column.size()) ? Column[size_t(R)] : nullptr);
    }
    return;
  }
  // Looks for a column holding half of the rows, rounded up. Columns at an even distance from it
  // start on row 0, those at an odd distance on row 1.
  Integer Reference = -1;
  for (Integer C = 0; C <= LastCol && Reference < 0; ++C) {
    Integer N = 0;
    for (Integer R = 0; R < FRows; ++R)
      N += At(R, C) ? 1 : 0;
    if (N == (FRows + 1) / 2)
      Reference = C;
  }
  for (Integer C = 0; C <= LastCol; ++C) {
    Column.clear();
    for (Integer R = 0; R <= LastRow; ++R)
      if (TXGameObject* O = At(R, C))
        Column.push_back(O);
    // With reference column 2, column 5 is 3 away and starts on row 1. Without a reference the
    // parity of the column decides, as in FillChess.
    Integer Start = Reference >= 0 ? (std::abs(C - Reference) % 2 == 0 ? 0 : 1) : C % 2;
    // Why the fall-back: a column with more members than its rows of that parity packs from row 0.
    Integer Step = 2;
    // With last row 3, three members starting on row 0 would need rows 0, 2 and 4, so they go to
    // rows 0, 1 and 2 instead.
    if (Start + 2 * (Integer(Column.size()) - 1) > LastRow) {
      Start = 0;
      Step = 1;
    }
    for (Integer R = 0; R <= LastRow; ++R)
      At(R, C) = nullptr;
    for (size_t K = 0; K < Column.size(); ++K)
      Put(Start + Step * Integer(K), C, Column[K]);
  }
}

// Draws the members of each row toward the middle column. The two sides are collected separately
// from the middle outward, so nobody changes sides and the order within a side is kept.
void TXGameObjectsGrid::DefragmentH()
{
  if (FBuiltFormat != gfLine && FBuiltFormat != gfChess)
    return;
  StaleCaches();
  const Integer Right = std::min(UsedRightColIndex, FWidth - 1);
  const Integer H = UsedRightColIndex / 2;
  const Integer LastRow = std::min(UsedBottomRowIndex, FRows - 1);
  std::vector<TXGameObject*>& LeftSide = GGridLine;
  std::vector<TXGameObject*>& RightSide = GGridOtherSide;
  for (Integer R = 0; R <= LastRow; ++R) {
    LeftSide.clear();
    RightSide.clear();
    for (Integer C = std::min(H, Right); C >= 0; --C)
      if (TXGameObject* O = At(R, C))
        LeftSide.push_back(O);
    for (Integer C = H + 1; C <= Right; ++C)
      if (TXGameObject* O = At(R, C))
        RightSide.push_back(O);
    // In the line format the left side ends at H and the right side starts at H + 1. With H = 2
    // the row "x . . . y" becomes ". . x y .".
    Integer S = H, T = H + 1, Step = 1;
    if (FBuiltFormat == gfChess) {
      // Keeps row plus column even: with H = 2, row 1 uses columns 1 and 3 next to the middle, and
      // row 0 uses columns 2 and 4.
      const bool Odd = (H + R) % 2 != 0;
      S = Odd ? H - 1 : H;
      T = Odd ? H + 1 : H + 2;
      Step = 2;
    }
    // The outermost cell each side would need. In chess with H = 2, three members on the left of
    // row 0 would reach 2 - 4 = -2, so that row is skipped before any of its cells is cleared.
    const Integer LeftEnd = S - Step * (Integer(LeftSide.size()) - 1);
    const Integer RightEnd = T + Step * (Integer(RightSide.size()) - 1);
    if ((!LeftSide.empty() && (LeftEnd < 0 || S > Right)) || (!RightSide.empty() && RightEnd > Right))
      continue;                                // a row that does not fit the pattern stays
    for (Integer C = 0; C <= Right; ++C)
      At(R, C) = nullptr;
    for (size_t K = 0; K < LeftSide.size(); ++K)
      Put(R, S - Step * Integer(K), LeftSide[K]);
    for (size_t K = 0; K < RightSide.size(); ++K)
      Put(R, T + Step * Integer(K), RightSide[K]);
  }
}

// Packs each column around the middle row, first from the front half and then from behind. With
// five rows, members in rows 0 and 4 end in rows 2 and 3: the first is pulled into the middle, the
// second into the row after it.
void TXGameObjectsGrid::CloseHolesVertical()
{
  StaleCaches();
  if (FRows <= 0)
    return;
  const Integer M = FRows / 2;
  UsedTopRowIndex = UsedBottomRowIndex = M;
  for (Integer C = FWidth - 1; C >= 0; --C) {
    for (Integer R = M; R >= 1; --R) {
      if (At(R, C)) {
        UsedTopRowIndex = std::min(UsedTopRowIndex, R);
        continue;
      }
      for (Integer Q = R - 1; Q >= 0; --Q)
        if (TXGameObject* O = At(Q, C)) {
          At(Q, C) = nullptr;
          Put(R, C, O);
          UsedTopRowIndex = std::min(UsedTopRowIndex, Q);
          break;
        }
    }
    // The loop above stops at row 1, since nothing stands in front of row 0 to be pulled back. A
    // member in row 0 is therefore counted here.
    if (At(0, C))
      UsedTopRowIndex = 0;
    for (Integer R = M; R < FRows; ++R) {
      if (At(R, C)) {
        UsedBottomRowIndex = std::max(UsedBottomRowIndex, R);
        continue;
      }
      for (Integer Q = R + 1; Q < FRows; ++Q)
        if (TXGameObject* O = At(Q, C)) {
          At(Q, C) = nullptr;
          Put(R, C, O);
          UsedBottomRowIndex = std::max(UsedBottomRowIndex, Q);
          break;
        }
    }
    if (At(FRows - 1, C))
      UsedBottomRowIndex = FRows - 1;
  }
}

// The same packing along the rows, around the middle column: "a . . b ." becomes ". . a b .".
// Members keep their row.
void TXGameObjectsGrid::CloseHolesHorizontal()
{
  StaleCaches();
  if (FWidth <= 0)
    return;
  const Integer M = FWidth / 2;
  UsedLeftColIndex = UsedRightColIndex = M;
  for (Integer R = FRows - 1; R >= 0; --R) {
    for (Integer C = M; C >= 1; --C) {
      if (At(R, C)) {
        UsedLeftColIndex = std::min(UsedLeftColIndex, C);
        continue;
      }
      for (Integer Q = C - 1; Q >= 0; --Q)
        if (TXGameObject* O = At(R, Q)) {
          At(R, Q) = nullptr;
          Put(R, C, O);
          UsedLeftColIndex = std::min(UsedLeftColIndex, Q);
          break;
        }
    }
    if (At(R, 0))
      UsedLeftColIndex = 0;
    for (Integer C = M; C < FWidth; ++C) {
      if (At(R, C)) {
        UsedRightColIndex = std::max(UsedRightColIndex, C);
        continue;
      }
      for (Integer Q = C + 1; Q < FWidth; ++Q)
        if (TXGameObject* O = At(R, Q)) {
          At(R, Q) = nullptr;
          Put(R, C, O);
          UsedRightColIndex = std::max(UsedRightColIndex, Q);
          break;
        }
    }
    if (At(R, FWidth - 1))
      UsedRightColIndex = FWidth - 1;
  }
}

// Centres each column's members between the first and last occupied row and closes the gaps
// between them. They are collected from back to front and put back the same way, which keeps their
// order.
void TXGameObjectsGrid::BalanceVertical()
{
  Integer T = -1, B = -1;
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FWidth; ++C)
      if (At(R, C)) {
        T = T < 0 ? R : T;
        B = R;
      }
  // Without members the range becomes row 0 alone, so TrimToUsed still gets valid indices.
  if (T < 0)
    T = B = 0;
  UsedTopRowIndex = T;
  UsedBottomRowIndex = B;
  std::vector<TXGameObject*> Column;
  bool Any = false;
  for (Integer C = 0; C < FWidth; ++C) {
    Column.clear();
    for (Integer R = FRows - 1; R >= 0; --R)
      if (TXGameObject* O = At(R, C)) {
        Column.push_back(O);
        At(R, C) = nullptr;
      }
    Any = Any || !Column.empty();
    // The row of the rearmost member. With T = 0, B = 4 and three members it is 8 / 2 - 1 = 3, so
    // they take rows 3, 2 and 1. A column has at most B - T + 1 members, which keeps them between
    // T and B.
    Integer Row = (T + B + Integer(Column.size()) + 1) / 2 - 1;
    for (TXGameObject* O : Column) {
      GridAssert(Row >= 0 && Row < FRows, "BalanceVertical: row outside the grid");
      Put(std::clamp(Row, 0, FRows - 1), C, O);
      --Row;
    }
  }
  // The vertical measures are set to 0 without measuring. Members have changed rows, so the
  // horizontal ones must be measured again, unless the grid is empty.
  FHoleV = FUnbalanceV = 0;
  FHoleH = FUnbalanceH = Any ? -1 : 0;
}

void TXGameObjectsGrid::BalanceHorizontal()
{
  Integer L = -1, R = -1;
  for (Integer C = 0; C < FWidth; ++C)
    for (Integer Row = 0; Row < FRows; ++Row)
      if (At(Row, C)) {
        L = L < 0 ? C : L;
        R = C;
      }
  if (L < 0)
    L = R = 0;
  UsedLeftColIndex = L;
  UsedRightColIndex = R;
  std::vector<TXGameObject*> Line;
  bool Any = false;
  for (Integer Row = 0; Row < FRows; ++Row) {
    Line.clear();
    for (Integer C = FWidth - 1; C >= 0; --C)
      if (TXGameObject* O = At(Row, C)) {
        Line.push_back(O);
        At(Row, C) = nullptr;
      }
    Any = Any || !Line.empty();
    // The column of the rightmost member: with L = 0, R = 5 and three members it is 9 / 2 - 1 = 3,
    // so they take columns 3, 2 and 1.
    Integer C = (L + R + Integer(Line.size()) + 1) / 2 - 1;
    for (TXGameObject* O : Line) {
      GridAssert(C >= 0 && C < FWidth, "BalanceHorizontal: column outside the grid");
      Put(Row, std::clamp(C, 0, FWidth - 1), O);
      --C;
    }
  }
  FHoleH = FUnbalanceH = 0;
  FHoleV = FUnbalanceV = Any ? -1 : 0;
}

// Shifts the used range to the top left corner and cuts off the rest. The Used indices must
// enclose all members beforehand, as one outside them is dropped. With used rows 1 to 3 and
// columns 2 to 4, cell (1, 2) becomes (0, 0) and a 3 x 3 grid remains.
void TXGameObjectsGrid::TrimToUsed()
{
  if (UsedLeftColIndex != 0 || UsedTopRowIndex != 0) {
    const Integer DC = UsedLeftColIndex, DR = UsedTopRowIndex;
    TXGridGameObjectMap Moved(size_t(FRows), std::vector<TXGameObject*>(size_t(FWidth), nullptr));
    for (Integer R = 0; R < FRows; ++R)
      for (Integer C = 0; C < FWidth; ++C)
        if (TXGameObject* O = At(R, C); O && R - DR >= 0 && C - DC >= 0)
          Moved[size_t(R - DR)][size_t(C - DC)] = O;
    FGrid = std::move(Moved);
    UsedLeftColIndex -= DC;
    UsedRightColIndex -= DC;
    UsedTopRowIndex -= DR;
    UsedBottomRowIndex -= DR;
  }
  Resize(UsedBottomRowIndex + 1, UsedRightColIndex + 1);
  RefreshTags();
  StaleCaches();
}

// ---- measures

void TXGameObjectsGrid::MeasureHorizontal()
{
  FHoleH = FUnbalanceH = 0;
  // The first column of the right half. For "x . . x x" with used columns 0 to 4 it is 2: one
  // member left and two right make an unbalance of 1, and the largest hole is 2. Empty cells
  // outside the outermost members do not count as holes.
  const Integer Centre = (UsedLeftColIndex + UsedRightColIndex + 1) / 2;
  for (Integer R = std::max(0, UsedTopRowIndex); R <= UsedBottomRowIndex && R < FRows; ++R) {
    Integer Last = -1, Left = 0, Right = 0;
    for (Integer C = 0; C < FWidth; ++C) {
      if (!At(R, C))
        continue;
      if (Last >= 0)
        FHoleH = std::max(FHoleH, C - Last - 1);
      Last = C;
      (C < Centre ? Left : Right) += 1;
    }
    FUnbalanceH = std::max(FUnbalanceH, std::abs(Right - Left));
  }
}

void TXGameObjectsGrid::MeasureVertical()
{
  FHoleV = FUnbalanceV = 0;
  // Used rows 0 to 3 give 2, so rows 0 and 1 count as above. Members in rows 0 and 3 then make a
  // hole of 2 and no unbalance.
  const Integer Middle = (UsedTopRowIndex + UsedBottomRowIndex + 1) / 2;
  for (Integer C = std::max(0, UsedLeftColIndex); C <= UsedRightColIndex && C < FWidth; ++C) {
    Integer Last = -1, Above = 0, Below = 0;
    for (Integer R = 0; R < FRows; ++R) {
      if (!At(R, C))
        continue;
      if (Last >= 0)
        FHoleV = std::max(FHoleV, R - Last - 1);
      Last = R;
      (R < Middle ? Above : Below) += 1;
    }
    FUnbalanceV = std::max(FUnbalanceV, std::abs(Below - Above));
  }
}

Integer TXGameObjectsGrid::MaxHoleVertical()
{
  // A negative value means stale. One measuring walk fills both the hole and the unbalance of its
  // direction, so asking for the second costs nothing more. Code that moves members has to call
  // StaleCaches.
  if (FHoleV < 0)
    MeasureVertical();
  return FHoleV;
}

Integer TXGameObjectsGrid::MaxUnbalanceVertical()
{
  if (FUnbalanceV < 0)
    MeasureVertical();
  return FUnbalanceV;
}

Integer TXGameObjectsGrid::MaxHoleHorizontal()
{
  if (FHoleH < 0)
    MeasureHorizontal();
  return FHoleH;
}

Integer TXGameObjectsGrid::MaxUnbalanceHorizontal()
{
  if (FUnbalanceH < 0)
    MeasureHorizontal();
  return FUnbalanceH;
}

// ---- the grid record

void TXGameObjectsGrid::WriteToStream(TStream* AStream) const
{
  // The order and widths of these fields must match ReadFromStream. DefragModes, Static and
  // FGridAfterDefrag are not part of this record.
  AStream->WriteInteger(FWidth);
  AStream->WriteInteger(FRows);
  AStream->WriteByte(FBuiltFormat);
  AStream->WriteBoolean(FChanged);
  AStream->WriteInteger(FBuildedCount);
  AStream->WriteInteger(FGridCols);
  AStream->WriteByte(FGridFormat);
  AStream->WriteInteger(MinCols);
  AStream->WriteInteger(MaxCols);
  AStream->WriteBoolean(NeedDefragmentation);
  AStream->WriteBoolean(FUsePriorities);
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FWidth; ++C) {
      const TXGameObject* O = FGrid[size_t(R)][size_t(C)];
      // Members are stored by their index in the group, so the group's list must be restored, in
      // the same order, before the grid is read.
      AStream->WriteInteger(O && FGroup ? FGroup->IndexOfGameObject(O) : -1);
    }
}

void TXGameObjectsGrid::ReadFromStream(TStream* AStream)
{
  // Everything is read into locals first. The grid is not touched until the Clear below, after the
  // last read and both size checks.
  const Int64 Start = AStream->Position();
  Integer Width = AStream->ReadInteger();
  Integer Rows = AStream->ReadInteger();
  const Byte Built = AStream->ReadByte();
  const bool Changed = AStream->ReadBoolean();
  const Integer Builded = AStream->ReadInteger();
  const Integer Cols = AStream->ReadInteger();
  const Byte Format = AStream->ReadByte();
  const Integer Min = AStream->ReadInteger();
  const Integer Max = AStream->ReadInteger();
  const bool NeedDefrag = AStream->ReadBoolean();
  const bool Priorities = AStream->ReadBoolean();
  if (Width < 0 || Rows < 0)
    throw EReadError(::Format("member grid at %d: negative size %d x %d", Integer(Start), Rows, Width));
  // Why: a grid without columns has no cells to store, so only the one row a build gives it is kept,
  // and a grid without rows keeps no columns (a width alone would only make every walk over the
  // columns long).
  if (Width == 0)
    Rows = std::min(Rows, 1);
  if (Rows == 0)
    Width = 0;
  // The product is taken in 64 bits, so two large sizes cannot wrap to a small count. Each cell
  // takes 4 bytes: 3 rows of 5 columns need 60. Checking before the vector is made keeps a damaged
  // size from causing a huge allocation.
  const Int64 Cells = Int64(Width) * Int64(Rows);
  if (Cells > (AStream->Size() - AStream->Position()) / 4)
    throw EReadError(::Format("member grid at %d: %d x %d cells past the end of the record", Integer(Start),
                              Rows, Width));
  std::vector<Integer> Indices(static_cast<size_t>(Cells));
  for (Integer& I : Indices)
    I = AStream->ReadInteger();

  // Clear sets the changed flag and empties the cells, so it has to come before the stored values
  // are assigned.
  Clear();
  FBuiltFormat = TXGridFormat(Built);
  FChanged = Changed;
  // Why: a build places at most one member a cell, and a removal takes one from the count; a count
  // outside the cells comes from no build and would run past the integer range as members leave.
  FBuildedCount = Integer(std::clamp<Int64>(Builded, 0, Cells));
  FGridCols = Cols;
  FGridFormat = TXGridFormat(Format);
  MinCols = Min;
  MaxCols = Max;
  NeedDefragmentation = NeedDefrag;
  FUsePriorities = Priorities;
  Resize(Rows, Width);
  UsedLeftColIndex = 0;
  UsedRightColIndex = FWidth - 1;
  UsedTopRowIndex = 0;
  UsedBottomRowIndex = FRows - 1;
  StaleCaches();
  const Integer Count = MemberCount();
  std::vector<bool> Taken(size_t(Count), false);
  size_t K = 0;
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FWidth; ++C) {
      // K follows the row by row order of the writer and also advances over cells that stay empty.
      const Integer I = Indices[K++];
      if (I < 0)
        continue;
      // A member that no longer resolves, or one named twice, leaves its cell empty: rebuild.
      if (I >= Count || Taken[size_t(I)]) {
        FChanged = true;
        continue;
      }
      Taken[size_t(I)] = true;
      Put(R, C, Member(I));
    }
}
