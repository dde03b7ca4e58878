// evade_portal_scan.cpp - the open-area labelling and the corner search of the evade-portal scan.
#include "game/scripting/evade_portal_scan.h"

#include <algorithm>
#include <iterator>

#include "game/objects/collision.h"
#include "game/objects/world.h"

// The order is that of the cells XFindCornerCells returns: index 2, for example, is the last row
// and first column.
const char* const EvadeCornerNames[4] = {"Left.Top", "Right.Top", "Left.Bottom", "Right.Bottom"};

Integer TXScanLabels::Largest() const
{
  Integer Best = 0;
  // Starts at 1 because slot 0 is no area. On a tie the later label wins: counts {0, 5, 9, 9} give
  // 3. Without any area the answer is 0, for which XFindCornerCells finds nothing.
  for (Integer L = 1; L < Integer(Counts.size()); ++L)
    if (Best == 0 || Counts[L] >= Counts[Best])
      Best = L;
  return Best;
}

namespace {

// Whether world cells pass the interface's placement test. With a footprint of one cell the test of a
// cell that no interface stands on depends on its tag alone, so each tag is tested once.
class TEpPlacement
{
public:
  explicit TEpPlacement(const TXCollisionInterface& AInterface) : FInterface(AInterface)
  {
    const TXCollisionMask* M = AInterface.Mask();
    // A missing mask counts as a footprint of one cell. A larger one also covers neighbouring
    // cells, so the tag of a single cell could not decide the test.
    FSingleCell = AInterface.Cells() && (!M || (M->Width() <= 1 && M->Height() <= 1));
  }
  bool Passes(Integer AColumn, Integer ARow)
  {
    if (!FSingleCell)
      return FInterface.CanPlaceAt(AColumn, ARow);
    const TXCellBlock& B = FInterface.Cells()->BlockOf(ARow, AColumn);
    const Integer Local = TXCellGrid::LocalCell(ARow, AColumn);
    const Integer Tag = B.Tags[Local];
    // Occupied cells and tags outside the table take the full test, and their answers are not
    // stored, so they cannot spoil the answer kept for a tag.
    if (B.EntryCounts[Local] != 0 || Tag < 0 || Tag >= Integer(std::size(FByTag)))
      return FInterface.CanPlaceAt(AColumn, ARow);
    Byte& Known = FByTag[Tag];
    if (Known == 0)
      Known = FInterface.CanPlaceAt(AColumn, ARow) ? 2 : 1;
    return Known == 2;
  }

private:
  const TXCollisionInterface& FInterface;
  bool FSingleCell = false;
  Byte FByTag[256] = {};                       // 0 not known yet, 1 fails, 2 passes
};

} // namespace

std::vector<Byte> XEvadePortalOpenCells(const TXWorld& AWorld, Integer& ARows, Integer& AColumns)
{
  // One scan cell covers two by two world cells and is open only if all four pass. An odd last row
  // or column is left out: 7 world rows give 3 scan rows, covering world rows 0 to 5.
  ARows = AWorld.RowCount() / 2;
  AColumns = AWorld.ColumnCount() / 2;
  std::vector<Byte> Open(size_t(ARows) * size_t(AColumns), 0);
  const TXCollisionInterface* I = AWorld.CollisionInterface();
  if (!I)
    return Open;
  TEpPlacement P(*I);
  for (Integer R = 0; R < ARows; ++R)
    for (Integer C = 0; C < AColumns; ++C)
      Open[size_t(R) * AColumns + C] = P.Passes(2 * C, 2 * R) && P.Passes(2 * C + 1, 2 * R) && P.Passes(2 * C, 2 * R + 1) &&
                                       P.Passes(2 * C + 1, 2 * R + 1);
  return Open;
}

// Flood fill over the four direct neighbours, so areas that touch only diagonally get different
// labels. Labels count up from 1 in the order the row-by-row walk meets the areas.
TXScanLabels XLabelOpenAreas(const std::vector<Byte>& AOpen, Integer ARows, Integer AColumns)
{
  TXScanLabels S;
  S.Rows = ARows;
  S.Columns = AColumns;
  S.Labels.assign(AOpen.size(), 0);
  S.Counts.assign(1, 0);
  // An explicit stack instead of recursion keeps a large area from exhausting the call stack.
  std::vector<Integer> Stack;
  const auto Visit = [&](Integer AIndex, Integer ALabel) {
    if (AOpen[AIndex] && S.Labels[AIndex] == 0) {
      // Labelled when pushed, not when popped, so a cell enters the stack and the count only once.
      S.Labels[AIndex] = ALabel;
      ++S.Counts[ALabel];
      Stack.push_back(AIndex);
    }
  };
  for (Integer Start = 0; Start < Integer(AOpen.size()); ++Start) {
    if (!AOpen[Start] || S.Labels[Start] != 0)
      continue;
    const Integer Label = Integer(S.Counts.size());
    S.Counts.push_back(0);
    Visit(Start, Label);
    while (!Stack.empty()) {
      const Integer At = Stack.back();
      Stack.pop_back();
      // With 10 columns, index 23 is row 2, column 3. The column checks below stop a step sideways
      // from wrapping into the neighbouring row.
      const Integer R = At / AColumns, C = At % AColumns;
      if (R > 0)
        Visit(At - AColumns, Label);
      if (R + 1 < ARows)
        Visit(At + AColumns, Label);
      if (C > 0)
        Visit(At - 1, Label);
      if (C + 1 < AColumns)
        Visit(At + 1, Label);
    }
  }
  return S;
}

std::array<TXEvadeCell, 4> XFindCornerCells(const TXScanLabels& ALabels, Integer ALabel, Integer ARange)
{
  std::array<TXEvadeCell, 4> Cells{};
  if (ALabel <= 0 || ALabels.Rows <= 0 || ALabels.Columns <= 0)
    return Cells;
  const Integer LastRow = ALabels.Rows - 1, LastColumn = ALabels.Columns - 1;
  // Limiting the range to both grid sides keeps every offset below inside Labels; a range of 0 or
  // less finds nothing.
  const Integer Range = std::min({ARange, ALabels.Rows, ALabels.Columns});
  const Integer Rows[4] = {0, 0, LastRow, LastRow}, Columns[4] = {0, LastColumn, 0, LastColumn};
  for (Integer K = 0; K < 4; ++K) {
    // The steps lead from the corner into the grid: +1 from the first row or column, -1 from the
    // last.
    const Integer DR = Rows[K] == 0 ? 1 : -1, DC = Columns[K] == 0 ? 1 : -1;
    const auto Holds = [&](Integer AIn, Integer AAcross) {
      const Integer R = Rows[K] + DR * AIn, C = Columns[K] + DC * AAcross;
      if (ALabels.Labels[size_t(R) * ALabels.Columns + C] != ALabel)
        return false;
      Cells[K] = {true, R, C};
      return true;
    };
    bool Found = false;
    // A is the smaller of the two offsets, so the search follows both edges first, (0,0), (0,1),
    // (1,0), (0,2), and moves on to (1,1) only when they hold no cell of the area. A cell far
    // along an edge therefore beats a nearer one further in.
    for (Integer A = 0; A < Range && !Found; ++A)
      for (Integer B = A; B < Range && !Found; ++B)
        Found = Holds(A, B) || Holds(B, A);
  }
  return Cells;
}

std::array<TXEvadeCell, 4> XEvadePortalScan(const TXWorld& AWorld)
{
  Integer Rows = 0, Columns = 0;
  const std::vector<Byte> Open = XEvadePortalOpenCells(AWorld, Rows, Columns);
  const TXScanLabels Labels = XLabelOpenAreas(Open, Rows, Columns);
  // The scan grid has half the world's cells per side, so a quarter of the shorter world side is
  // half the shorter scan side. A world of 64 by 48 scans as 32 by 24 with range 12, and the four
  // searched squares do not overlap.
  return XFindCornerCells(Labels, Labels.Largest(), std::min(AWorld.ColumnCount(), AWorld.RowCount()) / 4);
}
