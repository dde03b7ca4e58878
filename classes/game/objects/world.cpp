// world.cpp - the cell grid with its shared blocks, the A* arrays and the world.
#include "game/objects/world.h"

#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/track_node_set.h"
#include "rtl/format.h"

namespace {

// Stores the map's cells in reference-counted blocks and keeps the A* costs in step with their
// tags. Cell writes go through MutableBlock, which first detaches a block that a view still holds
// and raises the generation. TXWorld sits on top: it checks bounds, which the grid's own writers
// do not, keeps the blocked flags current and logs what it did to its A* array. MakeView and
// TakeAStarEdits hand over a snapshot and that log, and ApplyAStarEdits replays the log on a
// second array against the snapshot's tags.
Integer WorldBlocksFor(Integer ACells)
{
  // Adding 15 rounds the division up: 16 cells give 31 / 16 = 1 block, 17 give 32 / 16 = 2, and 0
  // give none.
  return (ACells + cWorldBlockSize - 1) / cWorldBlockSize;
}

}  // namespace

// --- TXCellGrid ---

TXCellGrid::TXCellGrid(const TXCellGrid& AOther)
    : FColumns(AOther.FColumns), FRows(AOther.FRows), FBlockColumns(AOther.FBlockColumns),
      FBlockRows(AOther.FBlockRows), FBlocks(AOther.FBlocks), FGeneration(AOther.FGeneration)
{
  // Relaxed order is enough here: AOther holds a share of each block during the copy, so no count
  // can reach zero meanwhile.
  for (TXCellBlock* B : FBlocks)
    B->Shares.fetch_add(1, std::memory_order_relaxed);
}

TXCellGrid& TXCellGrid::operator=(const TXCellGrid& AOther)
{
  if (this != &AOther) {
    // The copy takes its shares before Release drops the old ones, so a block that both grids hold
    // never reaches zero in between.
    TXCellGrid Copy(AOther);
    Release();
    FColumns = Copy.FColumns, FRows = Copy.FRows, FBlockColumns = Copy.FBlockColumns, FBlockRows = Copy.FBlockRows;
    FBlocks.swap(Copy.FBlocks);
    FGeneration = Copy.FGeneration;
  }
  return *this;
}

TXCellGrid::~TXCellGrid()
{
  Release();
}

void TXCellGrid::Release()
{
  // Why acquire-release: the holder that frees a block, or a writer that sees itself alone with it,
  // must see every read of the holders that let it go.
  for (TXCellBlock* B : FBlocks)
    if (B->Shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete B;
  // An empty list makes a second Release harmless, as when the destructor follows one.
  FBlocks.clear();
}

// Drops only this grid's shares, so a view taken earlier keeps the old blocks and the old size.
void TXCellGrid::Resize(Integer ARows, Integer AColumns)
{
  Release();
  FRows = ARows;
  FColumns = AColumns;
  FBlockRows = WorldBlocksFor(ARows);
  FBlockColumns = WorldBlocksFor(AColumns);
  FBlocks.resize(size_t(FBlockRows) * size_t(FBlockColumns));
  for (TXCellBlock*& B : FBlocks)
    B = new TXCellBlock;
  ++FGeneration;
}

// The reference is good for writing only until the grid is next copied: after that the block is
// shared again and must be fetched anew.
TXCellBlock& TXCellGrid::MutableBlock(Integer ABlockRow, Integer ABlockColumn)
{
  TXCellBlock*& Slot = FBlocks[size_t(ABlockRow) * size_t(FBlockColumns) + size_t(ABlockColumn)];
  if (Slot->Shares.load(std::memory_order_acquire) > 1) {
    // The block is copied member by member because its atomic count cannot be copied; the new
    // block starts with a count of 1, for this grid.
    TXCellBlock* Copy = new TXCellBlock;
    std::copy(std::begin(Slot->Tags), std::end(Slot->Tags), std::begin(Copy->Tags));
    std::copy(std::begin(Slot->EntryCounts), std::end(Slot->EntryCounts), std::begin(Copy->EntryCounts));
    Copy->Entries = Slot->Entries;
    Copy->HasBlocked = Slot->HasBlocked;
    // The other holders may have let go since the count was read, so this can be the last share
    // after all, and then the old block is freed here.
    if (Slot->Shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete Slot;
    Slot = Copy;
  }
  // Raised even when the caller then writes an equal value, which is why the setters compare
  // before they come here.
  ++FGeneration;
  return *Slot;
}

// Works from tags and entry counts, not from the stored flag. A tag of 2 blocks by itself; a tag
// of 0 blocks only under an interface; a tag of 1 does not block even then.
bool TXCellGrid::ComputeBlockHasBlocked(Integer ABlockRow, Integer ABlockColumn) const
{
  const TXCellBlock& B = *FBlocks[size_t(ABlockRow) * size_t(FBlockColumns) + size_t(ABlockColumn)];
  for (Integer I = 0; I < cWorldBlockCells; ++I)
    if (B.Tags[I] > 1 || (B.EntryCounts[I] > 0 && B.Tags[I] != 1))
      return true;
  return false;
}

TXCellPoint TXCellGrid::WorldToCell(const TVector3f& APosition) const
{
  // With 10 columns, x = -0.3 gives floor(-0.6) + 5 = 4. Floor matters left of the centre, where
  // truncation would give 5.
  const Double X = std::floor(2.0 * Double(APosition.X)) + FColumns / 2;
  const Double Z = std::floor(2.0 * Double(APosition.Z)) + FRows / 2;
  // Also false for NaN.
  if (!(std::fabs(X) < 1e9) || !(std::fabs(Z) < 1e9))
    return {-1, -1};
  // The range test above must come first, since converting a double beyond Integer is undefined.
  // The result may still lie outside the grid.
  return {Integer(X), Integer(Z)};
}

TVector3f TXCellGrid::CellToWorld(Integer ARow, Integer AColumn) const
{
  // The 0.25 is half a cell. Column 4 of 10 gives (4 - 5) * 0.5 + 0.25 = -0.25, which WorldToCell
  // turns back into column 4.
  return {Single((AColumn - FColumns / 2) * 0.5 + 0.25), 0, Single((ARow - FRows / 2) * 0.5 + 0.25)};
}

void TXCellGrid::SetTag(Integer ARow, Integer AColumn, Integer ATag)
{
  // An equal tag leaves early, so no shared block is copied and views do not look outdated. The
  // blocked flag is left to the caller.
  if (Tag(ARow, AColumn) == ATag)
    return;
  MutableBlock(ARow / cWorldBlockSize, AColumn / cWorldBlockSize).Tags[LocalCell(ARow, AColumn)] = ATag;
}

void TXCellGrid::SetBlockHasBlocked(Integer ABlockRow, Integer ABlockColumn, bool AValue)
{
  if (BlockHasBlocked(ABlockRow, ABlockColumn) != AValue)
    MutableBlock(ABlockRow, ABlockColumn).HasBlocked = AValue;
}

// Does not look for an earlier entry of the same interface: adding twice gives two entries, and
// RemoveEntries takes both. The blocked flag stays as it was.
void TXCellGrid::AddEntry(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface, Integer APriority)
{
  TXCellBlock& B = MutableBlock(ARow / cWorldBlockSize, AColumn / cWorldBlockSize);
  const Integer Local = LocalCell(ARow, AColumn);
  B.Entries.push_back({AInterface, APriority, Word(Local)});
  ++B.EntryCounts[Local];
}

bool TXCellGrid::RemoveEntries(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface)
{
  const Integer Local = LocalCell(ARow, AColumn);
  const TXCellBlock& Shared = BlockOf(ARow, AColumn);
  bool Any = false;
  // Searching the block read-only first means that a miss copies nothing and leaves the generation
  // alone.
  Shared.ForEachEntry(Local, [&](const TXCellEntry& E) { Any = Any || E.Interface == AInterface; });
  if (!Any)
    return false;
  // This call may replace and even free the block behind Shared, so only B is used from here on.
  TXCellBlock& B = MutableBlock(ARow / cWorldBlockSize, AColumn / cWorldBlockSize);
  std::erase_if(B.Entries, [&](const TXCellEntry& E) {
    if (E.Cell != Local || E.Interface != AInterface)
      return false;
    // ForEachEntry skips a cell whose count is 0, so the count must fall with each entry erased.
    --B.EntryCounts[Local];
    return true;
  });
  return true;
}

void TXCellGrid::SetEntryPriority(Integer ARow, Integer AColumn, TXCollisionInterface* AInterface, Integer APriority)
{
  const Integer Local = LocalCell(ARow, AColumn);
  bool Any = false;
  BlockOf(ARow, AColumn).ForEachEntry(Local, [&](const TXCellEntry& E) { Any = Any || E.Interface == AInterface; });
  if (!Any)
    return;
  for (TXCellEntry& E : MutableBlock(ARow / cWorldBlockSize, AColumn / cWorldBlockSize).Entries)
    if (E.Cell == Local && E.Interface == AInterface)
      E.Priority = APriority;
}

// The flags are cleared whatever ATag is and whether or not entries stay, so a caller that keeps
// entries must recompute them.
void TXCellGrid::Fill(Integer ATag, bool AClearEntries)
{
  for (Integer BR = 0; BR < FBlockRows; ++BR)
    for (Integer BC = 0; BC < FBlockColumns; ++BC) {
      TXCellBlock& B = MutableBlock(BR, BC);
      std::fill(std::begin(B.Tags), std::end(B.Tags), ATag);
      if (AClearEntries) {
        B.Entries.clear();
        std::fill(std::begin(B.EntryCounts), std::end(B.EntryCounts), Word(0));
      }
      B.HasBlocked = false;
    }
}

// --- TXAStarGrid ---

void TXAStarGrid::SetSize(Integer ARows, Integer AColumns)
{
  // The spare row and column come on top: 16 x 16 cells give 17 x 17 records and so 2 x 2 changed
  // flags, where the cell grid has a single block.
  FRows = ARows + 1;
  FColumns = AColumns + 1;
  FBlockRows = WorldBlocksFor(FRows);
  FBlockColumns = WorldBlocksFor(FColumns);
  FCells.assign(size_t(FRows) * size_t(FColumns), TXAStarCell());
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FColumns; ++C) {
      TXAStarCell& Cell = this->Cell(R, C);
      Cell.Row = SmallInt(R);
      Cell.Col = SmallInt(C);
    }
  FChanged.assign(size_t(FBlockRows) * size_t(FBlockColumns), 0);
}

void TXAStarGrid::ResetChangedBlocks()
{
  for (Integer BR = 0; BR < FBlockRows; ++BR)
    for (Integer BC = 0; BC < FBlockColumns; ++BC) {
      Byte& Changed = FChanged[size_t(BR) * size_t(FBlockColumns) + size_t(BC)];
      if (!Changed)
        continue;
      Changed = 0;
      // The last block may be cut short: with 21 columns, block 1 covers columns 16 to 20 only.
      for (Integer R = BR * cWorldBlockSize; R < std::min((BR + 1) * cWorldBlockSize, FRows); ++R)
        for (Integer C = BC * cWorldBlockSize; C < std::min((BC + 1) * cWorldBlockSize, FColumns); ++C) {
          TXAStarCell& Cell = this->Cell(R, C);
          // Cleared before the blocked test, so a blocked record loses its flags too but keeps its
          // cost, Closed and Direction.
          Cell.Flags = 0;
          if (Cell.Cost == cAStarBlocked)
            continue;
          Cell.Cost = cAStarFree;
          Cell.Closed = 0;
          Cell.Direction = cAStarNoDirection;
        }
    }
}

void PrepareAStarTags(TXAStarGrid& AGrid, const TXCellGrid& ACells, Integer AColumnMin, Integer AColumnMax,
                      Integer ARowMin, Integer ARowMax)
{
  // The limits keep Tag inside the cell grid; a rectangle wholly outside leaves the loops empty.
  for (Integer R = std::max(ARowMin, 0); R <= std::min(ARowMax, ACells.RowCount() - 1); ++R)
    for (Integer C = std::max(AColumnMin, 0); C <= std::min(AColumnMax, ACells.ColumnCount() - 1); ++C)
      if (AGrid.Contains(C, R))
        AGrid.Cell(R, C).Cost = ACells.Tag(R, C) < 2 ? cAStarFree : cAStarBlocked;
}

// The edits must run in the order logged, because a later one may overwrite the cost set by an
// earlier one. Prepared rectangles take the tags of the view, not those at the time of logging.
void ApplyAStarEdits(TXAStarGrid& AGrid, const TXCellGrid& AView, const std::vector<TXAStarEdit>& AEdits)
{
  for (const TXAStarEdit& E : AEdits)
    switch (E.Kind) {
    case TXAStarEdit::aeDirty:
      AGrid.SetDirty(true);
      break;
    case TXAStarEdit::aeFree:
      if (AGrid.Contains(E.ColumnMin, E.RowMin))
        AGrid.Cell(E.RowMin, E.ColumnMin).Cost = cAStarFree;
      break;
    case TXAStarEdit::aePrepare:
      PrepareAStarTags(AGrid, AView, E.ColumnMin, E.ColumnMax, E.RowMin, E.RowMax);
      break;
    }
}

// --- TXWorld ---

TXWorld::TXWorld(Integer ARows, Integer AColumns)
{
  CheckSize(ARows, AColumns);
  FOwnMask = std::make_unique<TXCollisionMask>(1, 1);
  FOwnMask->SetValue(0, 0, 1);
  FCollisionInterface = std::make_unique<TXCollisionInterface>();
  // The interface gets a bare pointer; FOwnMask is declared before it and is therefore destroyed
  // after it.
  FCollisionInterface->SetMask(FOwnMask.get());
  FCollisionInterface->SetOptions({coTest});
  FCollisionInterface->SetTestTypeOption(cttoPriority);
  FCollisionInterface->SetTestPriorityOption(ctpoGreater);
  FCollisionInterface->SetPriority(90);
  FCollisionInterface->SetWorld(this);
  // Must exist before SetSize, which empties its lists.
  FTrackNodeSet = std::make_unique<TXTrackNodeSet>();
  FTrackNodeSet->AddList();
  SetSize(ARows, AColumns);
  FBusy = false;
  // Comes last, when the cells, the A* array and the interface are ready for the thread that
  // receives this world.
  FPathDataThread = std::make_unique<TPathDataThread>(this);
}

TXWorld::~TXWorld()
{
  if (FPathDataThread)
    FPathDataThread->Stop();
  FPathDataThread.reset();
}

void TXWorld::CheckSize(Integer ARows, Integer AColumns) const
{
  if (ARows < 0 || AColumns < 0 || ARows > cWorldMaxSide || AColumns > cWorldMaxSide)
    throw ECollisionData(
        Format("World grid: size %d x %d cells (each side 0..%d expected)", ARows, AColumns, cWorldMaxSide));
}

void TXWorld::SetSize(Integer ARows, Integer AColumns)
{
  // Checked before anything changes, so a refused size leaves the world as it was.
  CheckSize(ARows, AColumns);
  for (Integer I = 0; I < FTrackNodeSet->ListCount(); ++I)
    FTrackNodeSet->GetList(I)->Clear();
  FCells.Resize(ARows, AColumns);
  FAStar.SetSize(ARows, AColumns);
  Reset();
  // Why: the new A* records hold no prepared values, and a search over them finds nothing.
  SetDirty(true);
}

void TXWorld::Reset()
{
  FCells.Fill(0, true);
  FAStar.ClearChangedFlags();
}

void TXWorld::ClearTags()
{
  FCells.Fill(0, false);
  // Fill cleared the flags but kept the entries, and an interface on a cell of tag 0 blocks it.
  UpdateBlockFlags();
}

void TXWorld::AddAStarEdit(const TXAStarEdit& AEdit)
{
  // Dirty has every cell prepared anew, so the older edits no longer matter. After a resize this
  // also drops rectangles that belong to the old size.
  if (AEdit.Kind == TXAStarEdit::aeDirty)
    FAStarEdits.clear();
  FAStarEdits.push_back(AEdit);
}

void TXWorld::SetDirty(bool AValue)
{
  FAStar.SetDirty(AValue);
  // Only true is passed on: clearing the main array's flag says nothing about the other array, and
  // an aeDirty already logged stays.
  if (AValue)
    AddAStarEdit({TXAStarEdit::aeDirty});
}

void TXWorld::SetCellTag(Integer ARow, Integer AColumn, Integer ATag)
{
  if (!FCells.Contains(AColumn, ARow))
    return;
  FCells.SetTag(ARow, AColumn, ATag);
  const Integer BR = ARow / cWorldBlockSize, BC = AColumn / cWorldBlockSize;
  // Tag 1 may lift the block's last obstacle, so the flag is recomputed. A tag of 2 or more sets
  // it without a scan. Only tag 1 touches the A* record; after other tags the cost stays until the
  // cell is prepared.
  if (ATag == 1) {
    FAStar.Cell(ARow, AColumn).Cost = cAStarFree;
    AddAStarEdit({TXAStarEdit::aeFree, AColumn, AColumn, ARow, ARow});
    FCells.SetBlockHasBlocked(BR, BC, FCells.ComputeBlockHasBlocked(BR, BC));
  } else if (ATag >= 2)
    FCells.SetBlockHasBlocked(BR, BC, true);
  else if (FCells.BlockHasBlocked(BR, BC))
    FCells.SetBlockHasBlocked(BR, BC, FCells.ComputeBlockHasBlocked(BR, BC));
}

Integer TXWorld::GetCellTag(Integer ARow, Integer AColumn) const
{
  return FCells.Contains(AColumn, ARow) ? FCells.Tag(ARow, AColumn) : 0;
}

std::vector<TXCollisionInterface*> TXWorld::CellInterfaces(Integer ARow, Integer AColumn) const
{
  std::vector<TXCollisionInterface*> List;
  if (FCells.Contains(AColumn, ARow))
    FCells.BlockOf(ARow, AColumn).ForEachEntry(TXCellGrid::LocalCell(ARow, AColumn),
                                               [&](const TXCellEntry& E) { List.push_back(E.Interface); });
  return List;
}

// Takes block indices and scans the cells now, while GetBlockHasBlocked takes cell indices and
// returns the stored flag.
bool TXWorld::BlockHasBlockedCells(Integer ABlockRow, Integer ABlockColumn) const
{
  if (ABlockRow < 0 || ABlockColumn < 0 || ABlockRow >= FCells.BlockRows() || ABlockColumn >= FCells.BlockColumns())
    return false;
  return FCells.ComputeBlockHasBlocked(ABlockRow, ABlockColumn);
}

void TXWorld::UpdateBlockFlags()
{
  for (Integer BR = 0; BR < FCells.BlockRows(); ++BR)
    for (Integer BC = 0; BC < FCells.BlockColumns(); ++BC)
      FCells.SetBlockHasBlocked(BR, BC, FCells.ComputeBlockHasBlocked(BR, BC));
}

void TXWorld::UpdateBlockFlagsInRect(Integer AColumnMin, Integer AColumnMax, Integer ARowMin, Integer ARowMax)
{
  const Integer C0 = std::max(AColumnMin, 0), C1 = std::min(AColumnMax, ColumnCount() - 1);
  const Integer R0 = std::max(ARowMin, 0), R1 = std::min(ARowMax, RowCount() - 1);
  // Needed for an empty grid: R1 would be -1, and -1 / 16 is 0, so the loop would read a block
  // that does not exist.
  if (C0 > C1 || R0 > R1)
    return;
  for (Integer BR = R0 / cWorldBlockSize; BR <= R1 / cWorldBlockSize; ++BR)
    for (Integer BC = C0 / cWorldBlockSize; BC <= C1 / cWorldBlockSize; ++BC)
      FCells.SetBlockHasBlocked(BR, BC, FCells.ComputeBlockHasBlocked(BR, BC));
}

bool TXWorld::GetBlockHasBlocked(Integer ARow, Integer AColumn) const
{
  return FCells.Contains(AColumn, ARow) &&
         FCells.BlockHasBlocked(ARow / cWorldBlockSize, AColumn / cWorldBlockSize);
}

void TXWorld::PrepareAStarRect(Integer AColumnMin, Integer AColumnMax, Integer ARowMin, Integer ARowMax)
{
  PrepareAStarTags(FAStar, FCells, AColumnMin, AColumnMax, ARowMin, ARowMax);
  // Logs the rectangle, not the costs, so the replay can derive them from its own view.
  AddAStarEdit({TXAStarEdit::aePrepare, AColumnMin, AColumnMax, ARowMin, ARowMax});
}

void TXWorld::DrawMask(const TXCollisionMask* AMask, Integer AColumn, Integer ARow, Single AAngle, Integer ATag)
{
  if (!AMask)
    return;
  // Going through SetCellTag drops the cells that fall outside the grid and keeps flags and edits
  // in step.
  for (const TXFootprintCell& F : BuildFootprint(*AMask, 1.0, AAngle).Solid)
    SetCellTag(ARow + F.DR, AColumn + F.DC, ATag);
}

std::shared_ptr<const TXCellGrid> TXWorld::MakeView()
{
  // ViewChanged compares against this number but also looks at the edit log, so it stays true
  // until TakeAStarEdits has emptied that as well.
  FViewGeneration = FCells.Generation();
  return std::make_shared<const TXCellGrid>(FCells);
}

std::vector<TXAStarEdit> TXWorld::TakeAStarEdits()
{
  std::vector<TXAStarEdit> Edits;
  Edits.swap(FAStarEdits);
  return Edits;
}
