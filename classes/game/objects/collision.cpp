// collision.cpp - masks, footprint walks, the cell and footprint tests, the line walks, and the
// interface's footprint writes and binary forms.
#include "game/objects/collision.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "game/objects/path.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Bounds the half sides of a footprint in cells, so that a huge scale factor cannot make the walk
// in BuildFootprint run over an enormous rectangle.
constexpr Integer cFootprintMaxReach = 1024;

// One counter serves all masks, so no two mask states share a version. A new mask at the address
// of a freed one is therefore still told apart by the footprint cache. It is atomic so that masks
// changed on different threads get different numbers.
std::atomic<Int64> CollisionNextVersion{1};

// Round to nearest, halves to even; NaN gives 0 and huge values are cut to the int range's safe part.
Integer CollisionRound(Double AValue)
{
  // Tested first because clamp lets NaN through and converting NaN to an integer is undefined.
  if (std::isnan(AValue))
    return 0;
  const Double Limit = 1e9;
  return Integer(std::nearbyint(std::clamp(AValue, -Limit, Limit)));
}

}  // namespace

// --- TXCollisionMask ---

TXCollisionMask::TXCollisionMask(Integer ARows, Integer AColumns) : FVersion(CollisionNextVersion++)
{
  SetSize(ARows, AColumns);
}

void TXCollisionMask::SetSize(Integer ARows, Integer AColumns)
{
  // Thrown before anything is touched, so a refused size leaves the mask as it was.
  if (ARows < 0 || AColumns < 0 || ARows > cCollisionMaskMaxSide || AColumns > cCollisionMaskMaxSide)
    throw ECollisionData(Format("Collision mask: size %d x %d (each side 0..%d expected)", ARows, AColumns,
                                cCollisionMaskMaxSide));
  if (ARows == FHeight && AColumns == FWidth)
    return;
  // Values are stored row by row, so a new width moves them. Going from 2 x 2 to 3 x 4, the value
  // at row 1, column 1 moves from index 3 to index 5. The common top left part is kept and new
  // cells are 0.
  std::vector<Byte> Values(size_t(ARows) * size_t(AColumns), 0);
  for (Integer R = 0; R < std::min(ARows, FHeight); ++R)
    for (Integer C = 0; C < std::min(AColumns, FWidth); ++C)
      Values[size_t(R) * size_t(AColumns) + size_t(C)] = FValues[size_t(R) * size_t(FWidth) + size_t(C)];
  FValues.swap(Values);
  FHeight = ARows;
  FWidth = AColumns;
  Changed();
}

Byte TXCollisionMask::GetValue(Integer ARow, Integer AColumn) const
{
  // Outside cells read as 0. BuildFootprint relies on this, since it may ask for the row or column
  // just past the end.
  if (ARow < 0 || AColumn < 0 || ARow >= FHeight || AColumn >= FWidth)
    return 0;
  return FValues[size_t(ARow) * size_t(FWidth) + size_t(AColumn)];
}

void TXCollisionMask::SetValue(Integer ARow, Integer AColumn, Byte AValue)
{
  if (ARow < 0 || AColumn < 0 || ARow >= FHeight || AColumn >= FWidth)
    return;
  Byte& Value = FValues[size_t(ARow) * size_t(FWidth) + size_t(AColumn)];
  // Writing the same value again keeps the version, so cached footprints stay valid and OnChange
  // does not run.
  if (Value == AValue)
    return;
  Value = AValue;
  Changed();
}

void TXCollisionMask::ClearValues()
{
  std::fill(FValues.begin(), FValues.end(), Byte(0));
  Changed();
}

void TXCollisionMask::Assign(const TXCollisionMask* ASource)
{
  if (!ASource)
    return;
  SetSize(ASource->FHeight, ASource->FWidth);
  // Goes through SetValue, so this mask's present OnChange runs for each value that differs,
  // before the source's handler replaces it below.
  for (Integer R = 0; R < FHeight; ++R)
    for (Integer C = 0; C < FWidth; ++C)
      SetValue(R, C, ASource->GetValue(R, C));
  OnChange = ASource->OnChange;
}

void TXCollisionMask::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The size is checked against the bytes left before memory is taken, so a damaged header cannot
  // cause a large allocation.
  const Int64 Left = AStream->BytesLeft();
  if (Left < 8)
    throw ECollisionData(Format("Collision mask: %d bytes left, 8 expected for the size", Integer(Left)));
  const Integer Rows = AStream->ReadInteger();
  const Integer Columns = AStream->ReadInteger();
  if (Rows < 0 || Columns < 0 || Rows > cCollisionMaskMaxSide || Columns > cCollisionMaskMaxSide)
    throw ECollisionData(Format("Collision mask: size %d x %d (each side 0..%d expected)", Rows, Columns,
                                cCollisionMaskMaxSide));
  const Int64 Need = Int64(Rows) * Int64(Columns);
  if (Need > Left - 8)
    throw ECollisionData(Format("Collision mask: %d x %d values need %s bytes, %s left", Rows, Columns,
                                std::to_string(Need).c_str(), std::to_string(Left - 8).c_str()));
  // Read into a buffer first: if the stream fails here, the mask still holds its old size and
  // values.
  std::vector<Byte> Values(size_t(Need), 0);
  AStream->ReadBuffer(Values.data(), Need);
  SetSize(Rows, Columns);
  for (Integer R = 0; R < Rows; ++R)
    for (Integer C = 0; C < Columns; ++C)
      SetValue(R, C, Values[size_t(R) * size_t(Columns) + size_t(C)]);
}

void TXCollisionMask::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // Height comes before width, as ReadFromStream expects. An empty mask is stored as these two
  // integers alone.
  AStream->WriteInteger(FHeight);
  AStream->WriteInteger(FWidth);
  if (!FValues.empty())
    AStream->WriteBuffer(FValues.data(), Int64(FValues.size()));
}

void TXCollisionMask::Changed()
{
  // The new version is set before the handler runs, so a handler that asks for a footprint gets a
  // fresh one.
  FVersion = CollisionNextVersion++;
  if (OnChange)
    OnChange(this);
}

// --- footprint walk ---

TXFootprint BuildFootprint(const TXCollisionMask& AMask, Double AScale, Double AAngle)
{
  // Works from grid cells back to mask cells: it turns the mask's corners to find a rectangle of
  // cell offsets, then turns each offset back and looks up its mask value. Going this way round, a
  // turned mask leaves no holes between cells.
  TXFootprint F;
  const Integer W = AMask.Width(), H = AMask.Height();
  const Integer HW = W / 2, HH = H / 2;
  const Integer EW = std::clamp(CollisionRound(AScale * HW), -cFootprintMaxReach, cFootprintMaxReach);
  const Integer EH = std::clamp(CollisionRound(AScale * HH), -cFootprintMaxReach, cFootprintMaxReach);
  const Double Cos = std::cos(AAngle), Sin = std::sin(AAngle);
  Integer X0 = std::numeric_limits<Integer>::max(), X1 = std::numeric_limits<Integer>::min();
  Integer Z0 = X0, Z1 = X1;
  const Integer Corners[4][2] = {{-EW, -EH}, {EW, -EH}, {EW, EH}, {-EW, EH}};
  for (const auto& P : Corners) {
    const Integer X = CollisionRound(Cos * P[0] + Sin * P[1]);
    const Integer Z = CollisionRound(Cos * P[1] - Sin * P[0]);
    X0 = std::min(X0, X), X1 = std::max(X1, X), Z0 = std::min(Z0, Z), Z1 = std::max(Z1, Z);
  }
  // The square root of the mask's side is a margin for rounding. A 16 x 16 mask at scale 1 and 90
  // degrees has corners at -8 and 8, so with a margin of 4 the offsets run from -12 to 12. The
  // outer limit caps the rectangle at 4097 cells a side.
  F.ColumnMin = std::max(X0 - CollisionRound(std::sqrt(Double(W))), -2 * cFootprintMaxReach);
  F.RowMin = std::max(Z0 - CollisionRound(std::sqrt(Double(W))), -2 * cFootprintMaxReach);
  F.ColumnMax = std::min(X1 + CollisionRound(std::sqrt(Double(H))), 2 * cFootprintMaxReach);
  F.RowMax = std::min(Z1 + CollisionRound(std::sqrt(Double(H))), 2 * cFootprintMaxReach);
  const Double SHW = AScale * HW, SHH = AScale * HH;
  for (Integer DR = F.RowMin; DR <= F.RowMax; ++DR)
    for (Integer DC = F.ColumnMin; DC <= F.ColumnMax; ++DC) {
      // The offset turned back by -angle.
      const Double X = Cos * DC - Sin * DR;
      // The inverse of the corner rotation above. At 90 degrees the offset DC = 3, DR = 0 gives X
      // = 0 and Z = 3, which in a 16 x 16 mask at scale 1 is row 11, column 8.
      const Double Z = Cos * DR + Sin * DC;
      const Integer MR = CollisionRound(SHH + Z), MC = CollisionRound(SHW + X);
      // MR equal to H and MC equal to W are let through. They lie outside the mask and read as 0,
      // so they join Cells but never Solid.
      if (MR < 0 || MC < 0 || MR > H || MC > W)
        continue;
      const TXFootprintCell Cell{DC, DR, MR, MC, AMask.GetValue(MR, MC)};
      F.Cells.push_back(Cell);
      if (Cell.Value != 0)
        F.Solid.push_back(Cell);
    }
  return F;
}

// --- TXCollisionTester ---

TXCollisionTester::~TXCollisionTester() = default;

// The tester's own priority stands on the left: with priority 3, ctpoLess passes against 5 and
// fails against 2.
bool TXCollisionTester::PriorityPasses(Integer AValue) const
{
  const Integer P = FSettings.Priority;
  switch (FSettings.TestPriorityOption) {
  case ctpoLess: return P < AValue;
  case ctpoLequal: return P <= AValue;
  case ctpoEqual: return P == AValue;
  case ctpoGequal: return P >= AValue;
  case ctpoGreater: return P > AValue;
  case ctpoNotEqual: return P != AValue;
  // Neither option compares anything, so both end in true here. For the priority test type
  // CanPlaceAt has already answered them before a cell is looked at.
  case ctpoNever:
  case ctpoAlways: break;
  }
  return true;
}

// The cell must lie inside the grid and FCells must be set; callers check this first. The cell's
// tag is compared like a priority, then the priority of each entry in it.
bool TXCollisionTester::CellPasses(Integer AColumn, Integer ARow) const
{
  const TXCellBlock& Block = FCells->BlockOf(ARow, AColumn);
  const Integer Local = TXCellGrid::LocalCell(ARow, AColumn);
  const Integer Tag = Block.Tags[Local];
  // Tag 1 lets everything pass, whatever entries the cell holds. WriteToWorld relies on this when
  // it leaves the block flag alone for such cells.
  if (Tag == 1)
    return true;
  if (!PriorityPasses(Tag))
    return false;
  bool Pass = true;
  Block.ForEachEntry(Local, [&](const TXCellEntry& E) {
    // The tester's own entries are left out, or an object standing on the grid would block itself.
    // The visit cannot be cut short, so Pass also makes the remaining entries cheap to skip.
    if (Pass && E.Interface != FIdentity && !PriorityPasses(E.Priority))
      Pass = false;
  });
  return Pass;
}

bool TXCollisionTester::IsCellPassable(Integer AColumn, Integer ARow) const
{
  // Looks at the single cell only; the mask and the options that switch testing off play no part.
  return FCells && FCells->Contains(AColumn, ARow) && CellPasses(AColumn, ARow);
}

Double TXCollisionTester::FootprintScale() const
{
  return FSettings.TransformMaskOptions.Contains(tmoScale) ? Double(FSettings.ScaleFactor) : 1.0;
}

Double TXCollisionTester::FootprintAngle() const
{
  // Without tmoRotate the angle is 90 degrees and not 0. The offset then turns back to X = -DR and
  // Z = DC, so mask rows follow grid columns.
  const Double Degrees = FSettings.TransformMaskOptions.Contains(tmoRotate) ? Double(FSettings.Rotate) : 90.0;
  return Degrees * std::numbers::pi / 180.0;
}

// Rebuilds the footprint only when the mask, its version, the scale or the angle differs from the
// last call. It fills the cache although it is const, so one tester must not be used by two
// threads at once. The reference shows new content after the next rebuild; copy it to keep it.
const TXFootprint& TXCollisionTester::Footprint() const
{
  static const TXFootprint None;
  if (!FMask)
    return None;
  const Double Scale = FootprintScale(), Angle = FootprintAngle();
  if (FFootprintMask != FMask || FFootprintVersion != FMask->Version() || FFootprintScale != Scale ||
      FFootprintAngle != Angle) {
    FFootprint = BuildFootprint(*FMask, Scale, Angle);
    FFootprintMask = FMask;
    FFootprintVersion = FMask->Version();
    FFootprintScale = Scale;
    FFootprintAngle = Angle;
  }
  return FFootprint;
}

bool TXCollisionTester::CanPlaceAt(Integer AColumn, Integer ARow) const
{
  // With testing off every position is accepted, even one outside the grid, so this comes before
  // the grid check.
  if (!FSettings.Options.Contains(coTest) || FSettings.TestTypeOption == cttoNone)
    return true;
  if (!FCells || !FCells->Contains(AColumn, ARow))
    return false;
  if (FSettings.TestTypeOption == cttoPriority) {
    if (FSettings.TestPriorityOption == ctpoNever)
      return false;
    if (FSettings.TestPriorityOption == ctpoAlways)
      return true;
  }
  // Without a mask, or with one of at most a single cell, the position's own cell decides.
  if (!FMask || (FMask->Height() <= 1 && FMask->Width() <= 1))
    return CellPasses(AColumn, ARow);
  for (const TXFootprintCell& F : Footprint().Solid) {
    const Integer C = AColumn + F.DC, R = ARow + F.DR;
    // Only the centre has to be inside the grid. Solid cells beyond the edge are ignored, so a
    // footprint may hang over it.
    if (FCells->Contains(C, R) && !CellPasses(C, R))
      return false;
  }
  return true;
}

std::unique_ptr<TXCollisionTester> TXCollisionTester::Detach(const TXCellGrid* ACells) const
{
  // The copy owns its mask, so later changes to the original do not reach it. The grid is only
  // pointed to and must outlive the copy. The identity is kept so that entries of the original in
  // that grid are still ignored.
  auto Copy = std::make_unique<TXCollisionTester>();
  Copy->FSettings = FSettings;
  if (FMask) {
    Copy->FOwnedMask = std::make_unique<TXCollisionMask>();
    Copy->FOwnedMask->Assign(FMask);
    // Assign also took over the source's handler; a change to the copy must not call it.
    Copy->FOwnedMask->OnChange = nullptr;
    Copy->FMask = Copy->FOwnedMask.get();
  }
  Copy->FCells = ACells;
  Copy->FIdentity = FIdentity;
  return Copy;
}

// --- line walks ---

namespace {

// A point in world units in the ground plane, in double precision so that long walks lose little
// to rounding.
struct TCollisionWalkPoint
{
  Double X = 0, Z = 0;
};

Double CollisionSign(Double A)
{
  return A > 0 ? 1.0 : (A < 0 ? -1.0 : 0.0);
}

// Walks the line from the start along the unit direction (DX, DZ), crossing a whole 16 x 16 block at
// once where it holds no blocked cells. AVisit(column, row, entry, exit) runs for each cell reached
// inside the grid and answers a result to end with, or -1 to go on. AEnd(result, current point) ends
// the walk: cLineLeftWorld when it leaves the grid, cLineFree when no far edge is hit or the maximum
// length is reached.
template <class FVisit, class FEnd>
Byte CollisionWalk(const TXCellGrid& AGrid, TCollisionWalkPoint AStart, Double DX, Double DZ, Double AMaxLength,
                   FVisit AVisit, FEnd AEnd)
{
  if (!std::isfinite(DX) || !std::isfinite(DZ))
    return AEnd(cLineLeftWorld, AStart, false);
  const Double SX = CollisionSign(DX), SZ = CollisionSign(DZ);
  const Double StepX = DX * 0.05, StepZ = DZ * 0.05;
  const Double Max2 = AMaxLength * AMaxLength;
  TCollisionWalkPoint Cur = AStart;
  const Integer HalfC = AGrid.ColumnCount() / 2, HalfR = AGrid.RowCount() / 2;
  for (;;) {
    // The nudge below works on a copy, so the visitor still gets the exact entry point.
    TCollisionWalkPoint W = Cur;
    // Cells are 0.5 wide, so a whole 2 * X means the point is on a border. It is moved 0.05 the
    // way the walk goes: at X = 1.5 walking up, 1.55 picks the cell ahead and not the one behind.
    if (std::fabs(2 * W.X - std::nearbyint(2 * W.X)) < 1e-6)
      W.X += 0.05 * SX;
    if (std::fabs(2 * W.Z - std::nearbyint(2 * W.Z)) < 1e-6)
      W.Z += 0.05 * SZ;
    const TXCellPoint Cell = AGrid.WorldToCell({Single(W.X), 0, Single(W.Z)});
    if (!AGrid.Contains(Cell.X, Cell.Y))
      return AEnd(cLineLeftWorld, Cur, true);
    Double CX, CZ, Half;
    if (AGrid.BlockHasBlocked(Cell.Y / cWorldBlockSize, Cell.X / cWorldBlockSize)) {
      // Centre of a single cell in world units. With 256 columns, cell 130 has its centre at (130
      // - 128) * 0.5 + 0.25 = 1.25 and spans 1.0 to 1.5.
      CX = (Cell.X - HalfC) * 0.5 + 0.25;
      CZ = (Cell.Y - HalfR) * 0.5 + 0.25;
      Half = 0.25;
    } else {
      // Centre of the whole block. With 256 columns and blocks of 16, cell 130 is in the block
      // from 128 to 143, whose centre is 4.0 and which spans 0 to 8.
      CX = ((Cell.X / cWorldBlockSize) * cWorldBlockSize + cWorldBlockSize / 2 - HalfC) * 0.5;
      CZ = ((Cell.Y / cWorldBlockSize) * cWorldBlockSize + cWorldBlockSize / 2 - HalfR) * 0.5;
      Half = cWorldBlockSize / 4.0;
    }
    // T is the distance from the start to the nearer of the two far edges, as the direction has
    // length 1. From X = 1.1 straight along X in the cell from 1.0 to 1.5, T is 0.4. An axis
    // without movement is left out, which avoids a division by zero.
    Double T = std::numeric_limits<Double>::infinity();
    if (DX != 0)
      T = std::min(T, (CX + SX * Half - AStart.X) / DX);
    if (DZ != 0)
      T = std::min(T, (CZ + SZ * Half - AStart.Z) / DZ);
    if (!std::isfinite(T))
      return AEnd(cLineFree, Cur, false);
    // Measured from the start and not from the current point, so the small steps between cells do
    // not add up to an error.
    const TCollisionWalkPoint Exit{AStart.X + DX * T, AStart.Z + DZ * T};
    const Integer Result = AVisit(Cell.X, Cell.Y, Cur, Exit);
    if (Result >= 0)
      return Byte(Result);
    // Checked after the visit, so the cell in which the maximum length falls is still tested. The
    // exit may therefore lie beyond that length.
    const Double EX = Exit.X - AStart.X, EZ = Exit.Z - AStart.Z;
    if (EX * EX + EZ * EZ >= Max2)
      return AEnd(cLineFree, Exit, true);
    // Goes a little past the edge so that the next round finds the following cell.
    Cur = {Exit.X + StepX, Exit.Z + StepZ};
  }
}

TVector3f CollisionWalkVector(const TCollisionWalkPoint& AP, Single AY)
{
  return {Single(AP.X), AY, Single(AP.Z)};
}

// The unit direction in the x-z plane; false for a zero or non-finite one.
bool CollisionUnitDirection(Double AX, Double AZ, Double& DX, Double& DZ)
{
  const Double L = std::sqrt(AX * AX + AZ * AZ);
  // Written as a negated comparison so that NaN fails as well.
  if (!(L > 0) || !std::isfinite(L))
    return false;
  DX = AX / L;
  DZ = AZ / L;
  return true;
}

// Sets the unit direction of a walk from AStart along ADirection; false, with the walk's result in
// AResult, when it cannot start: no grid, or no direction, where the start cell alone decides.
bool CollisionWalkBegins(const TXCellGrid* AGrid, const TVector3f& AStart, const TVector3f& ADirection, Double& DX,
                         Double& DZ, Byte& AResult)
{
  if (!AGrid) {
    AResult = cLineLeftWorld;
    return false;
  }
  // Height is ignored: a direction that points straight up or down counts as none.
  if (CollisionUnitDirection(ADirection.X, ADirection.Z, DX, DZ))
    return true;
  const TXCellPoint Cell = AGrid->WorldToCell(AStart);
  AResult = AGrid->Contains(Cell.X, Cell.Y) ? cLineFree : cLineLeftWorld;
  return false;
}

}  // namespace

Byte TXCollisionTester::CheckLine(const TVector3f& AFrom, const TVector3f& ATo, TVector3f& AStop) const
{
  AStop = AFrom;
  if (!FCells)
    return cLineLeftWorld;
  const Double VX = Double(ATo.X) - AFrom.X, VZ = Double(ATo.Z) - AFrom.Z;
  const Double Length = std::sqrt(VX * VX + VZ * VZ);
  Double DX = 0, DZ = 0;
  // A line shorter than 1e-6 has no usable direction, so the starting cell alone decides. The
  // negated test also catches a NaN length.
  if (!(Length >= 1e-6) || !CollisionUnitDirection(VX, VZ, DX, DZ)) {
    const TXCellPoint Cell = FCells->WorldToCell(AFrom);
    if (!FCells->Contains(Cell.X, Cell.Y))
      return cLineLeftWorld;
    return CanPlaceAt(Cell.X, Cell.Y) ? cLineFree : cLineBlocked;
  }
  // Begins at the start point, so a line blocked in its very first cell stops where it began.
  TCollisionWalkPoint LastExit{AFrom.X, AFrom.Z};
  return CollisionWalk(
      *FCells, {AFrom.X, AFrom.Z}, DX, DZ, Length,
      [&](Integer C, Integer R, const TCollisionWalkPoint&, const TCollisionWalkPoint& AExit) -> Integer {
        if (!CanPlaceAt(C, R)) {
          AStop = CollisionWalkVector(LastExit, AFrom.Y);
          return cLineBlocked;
        }
        LastExit = AExit;
        return -1;
      },
      [&](Byte AResult, const TCollisionWalkPoint& ACur, bool AEdge) -> Byte {
        // Leaving the grid stops at the last exit inside it. When the length is reached the stop
        // is ATo itself, because the exit may lie past it: a line from 0.1 to 1.2 can leave its
        // last cell at 1.5.
        if (AResult == cLineLeftWorld)
          AStop = CollisionWalkVector(LastExit, AFrom.Y);
        else
          AStop = AEdge ? ATo : CollisionWalkVector(ACur, AFrom.Y);
        return AResult;
      });
}

Byte TXCollisionTester::TestLineDistance(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AFarPoint,
                                         TVector3f& ANearPoint, Single AMaxDistance) const
{
  AFarPoint = ANearPoint = AStart;
  Double DX = 0, DZ = 0;
  Byte Early = cLineFree;
  if (!CollisionWalkBegins(FCells, AStart, ADirection, DX, DZ, Early))
    return Early;
  // The walk has two phases: free cells up to the first obstacle, then that obstacle's blocked
  // cells until a free one follows. Result becoming cLineBlocked marks the second phase.
  Byte Result = cLineFree;
  Integer Passed = 0;
  TCollisionWalkPoint LastEntry{AStart.X, AStart.Z};
  // The near point is where the last free cell before the obstacle was entered, if at least two
  // visits were free; otherwise it is the start. After two free cells it is the entry of the
  // second.
  auto SetNear = [&] { ANearPoint = Passed >= 2 ? CollisionWalkVector(LastEntry, AStart.Y) : AStart; };
  return CollisionWalk(
      *FCells, {AStart.X, AStart.Z}, DX, DZ, AMaxDistance,
      [&](Integer C, Integer R, const TCollisionWalkPoint& AEntry, const TCollisionWalkPoint& AExit) -> Integer {
        if (CanPlaceAt(C, R)) {
          // The first free cell behind the obstacle ends the walk; AFarPoint already holds the
          // exit of the last blocked cell.
          if (Result == cLineBlocked)
            return cLineBlocked;
          ++Passed;
          LastEntry = AEntry;
        } else {
          // The near point is fixed at the first blocked cell only, while the far point moves on
          // with each further one.
          if (Result != cLineBlocked)
            SetNear();
          Result = cLineBlocked;
          AFarPoint = CollisionWalkVector(AExit, AStart.Y);
        }
        return -1;
      },
      [&](Byte AEnd, const TCollisionWalkPoint& ACur, bool) -> Byte {
        // The walk ended inside the obstacle, so both points keep the values set by the visits.
        if (Result == cLineBlocked)
          return AEnd == cLineLeftWorld ? cLineLeftWorld : cLineBlocked;
        // Free to the end: the free run ends where the walk does (the walk crosses free blocks
        // whole, so the last cell entered may lie a block behind).
        ANearPoint = AFarPoint = CollisionWalkVector(ACur, AStart.Y);
        return AEnd;
      });
}

Byte TXCollisionTester::TestFormationLine(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AFarPoint,
                                          TVector3f& ANearPoint, Single AMaxDistance) const
{
  AFarPoint = ANearPoint = AStart;
  Double DX = 0, DZ = 0;
  Byte Early = cLineFree;
  if (!CollisionWalkBegins(FCells, AStart, ADirection, DX, DZ, Early))
    return Early;
  TCollisionWalkPoint LastExit{AStart.X, AStart.Z};
  return CollisionWalk(
      *FCells, {AStart.X, AStart.Z}, DX, DZ, AMaxDistance,
      [&](Integer C, Integer R, const TCollisionWalkPoint&, const TCollisionWalkPoint& AExit) -> Integer {
        // A blocked cell still passes if it has a passable neighbour along the row and another
        // along the column. A lone blocked cell or the corner of an obstacle is thus passed, while
        // a cell whose left and right neighbours are both blocked stops the line. The mask is not
        // used.
        const bool Pass = IsCellPassable(C, R) ||
                          ((IsCellPassable(C - 1, R) || IsCellPassable(C + 1, R)) &&
                           (IsCellPassable(C, R - 1) || IsCellPassable(C, R + 1)));
        if (!Pass) {
          ANearPoint = CollisionWalkVector(LastExit, AStart.Y);
          AFarPoint = CollisionWalkVector(AExit, AStart.Y);
          return cLineBlocked;
        }
        LastExit = AExit;
        return -1;
      },
      [&](Byte AEnd, const TCollisionWalkPoint& ACur, bool) -> Byte {
        // At the maximum length both points are the same exit. When the line leaves the grid, the
        // far point lies one small step beyond the near one.
        ANearPoint = CollisionWalkVector(LastExit, AStart.Y);
        AFarPoint = CollisionWalkVector(ACur, AStart.Y);
        return AEnd;
      });
}

// --- TXCollisionInterface ---

TXCollisionInterface::TXCollisionInterface() : FPath(std::make_unique<TXPath>())
{
  // Grid entries are written under this pointer, so the tester must carry the same identity to
  // recognise its own.
  FIdentity = this;
  FPath->SetCollisionInterface(this);
  Reset();
}

TXCollisionInterface::~TXCollisionInterface()
{
  // The path was given a pointer to this interface, so it goes while the interface is still whole.
  FPath.reset();
  // Entries left in the grid would go on naming a destroyed object.
  RemoveFromWorld();
}

void TXCollisionInterface::SetWorld(TXWorld* AWorld)
{
  if (AWorld == FWorld)
    return;
  // Must run while FWorld is still the old world, as that is the grid holding the footprint.
  RemoveFromWorld();
  FWorld = AWorld;
  FCells = AWorld ? &AWorld->Cells() : nullptr;
  FPath->SetWorld(AWorld);
}

void TXCollisionInterface::SetMask(TXCollisionMask* AMask)
{
  // The mask is not owned and must outlive its use here. A footprint already standing keeps its
  // cells until the next write.
  FMutableMask = AMask;
  FMask = AMask;
  // Replaces any handler the mask had. Footprint notices changes through the mask's version and
  // needs no call.
  if (AMask)
    AMask->OnChange = [](TXCollisionMask*) {};
}

void TXCollisionInterface::SetPriority(Integer AValue)
{
  if (AValue == FSettings.Priority)
    return;
  FSettings.Priority = AValue;
  if (!FIsStanding || !FWorld)
    return;
  TXCellGrid& Cells = FWorld->MutableCells();
  // Uses the footprint as it was written, not the present mask, so the entries are found even if
  // the mask has changed since.
  ForFootprintCells(FStandingFootprint, FStandingCell.X, FStandingCell.Y,
                    [&](Integer R, Integer C, const TXFootprintCell&) { Cells.SetEntryPriority(R, C, this, AValue); });
}

void TXCollisionInterface::Reset()
{
  // The priority through its setter: a standing footprint's cells take it too.
  const Integer Priority = FSettings.Priority;
  FSettings = TXCollisionSettings();
  // The old value is put back because SetPriority returns early when nothing differs. With the
  // default already in place, the entries in the grid would keep the old priority.
  FSettings.Priority = Priority;
  SetPriority(TXCollisionSettings().Priority);
  // The mask is shared and not owned, so anyone else using it sees it reset too.
  if (FMutableMask)
    FMutableMask->Reset();
}

void TXCollisionInterface::Assign(const TXCollisionInterface* ASource)
{
  if (!ASource)
    return;
  SetWorld(ASource->FWorld);
  // Both interfaces share one mask afterwards. No footprint is written for this one; that takes a
  // call to WriteToWorld or MoveTo.
  SetMask(ASource->FMutableMask);
  const Integer Priority = ASource->FSettings.Priority;
  const Integer Old = FSettings.Priority;
  FSettings = ASource->FSettings;
  // As in Reset, the old priority stays until SetPriority can see the difference and update a
  // standing footprint.
  FSettings.Priority = Old;
  SetPriority(Priority);
  OnFailed = ASource->OnFailed;
}

template <class F>
void TXCollisionInterface::ForFootprintCells(const TXFootprint& AFootprint, Integer AColumn, Integer ARow, F AVisit) const
{
  // FWorld must be set. Cells outside the grid are left out, and the visitor takes the row before
  // the column.
  const TXCellGrid& Cells = FWorld->Cells();
  for (const TXFootprintCell& Cell : AFootprint.Cells) {
    const Integer C = AColumn + Cell.DC, R = ARow + Cell.DR;
    if (Cells.Contains(C, R))
      AVisit(R, C, Cell);
  }
}

void TXCollisionInterface::MoveTo(Integer AColumn, Integer ARow)
{
  // Needed although WriteToWorld removes too: that method returns early when writing is off or
  // there is no mask, and the old footprint would then stay behind.
  RemoveFromWorld();
  WriteToWorld(AColumn, ARow);
}

void TXCollisionInterface::WriteToWorld(Integer AColumn, Integer ARow)
{
  if (!FSettings.Options.Contains(coWrite) || !FWorld || !FMask)
    return;
  // Why removal first: a second write without one would leave the first footprint behind.
  RemoveFromWorld();
  // Position, settings and footprint are kept as written, so that removal clears the right cells
  // even after the mask, the scale or the angle has changed. The footprint is a copy because the
  // cached one may be rebuilt.
  FStandingCell = {AColumn, ARow};
  FStanding = FSettings;
  FStandingFootprint = Footprint();
  TXCellGrid& Cells = FWorld->MutableCells();
  const Integer Null = FSettings.NullPriority;
  ForFootprintCells(FStandingFootprint, AColumn, ARow, [&](Integer R, Integer C, const TXFootprintCell& F) {
    const Integer Tag = Cells.Tag(R, C);
    if (F.Value != 0) {
      Cells.AddEntry(R, C, this, FSettings.Priority);
      // A cell with tag 1 passes despite its entries, so it does not force line walks to go
      // through the block cell by cell.
      if (Tag != 1)
        Cells.SetBlockHasBlocked(R / cWorldBlockSize, C / cWorldBlockSize, true);
    } else if (Null > 0 && Tag == 0) {
      // Empty mask cells take the null priority as their tag, but only where the tag was 0; other
      // tags are left as they are.
      Cells.SetTag(R, C, Null);
      Cells.SetBlockHasBlocked(R / cWorldBlockSize, C / cWorldBlockSize, true);
    }
  });
  FIsStanding = true;
}

void TXCollisionInterface::RemoveFromWorld()
{
  if (!FIsStanding)
    return;
  // Cleared first, so a footprint is removed at most once, even if the world is gone.
  FIsStanding = false;
  if (!FWorld)
    return;
  TXCellGrid& Cells = FWorld->MutableCells();
  // Taken from the settings at the time of writing, since the present value may differ from the
  // one in the tags.
  const Integer Null = FStanding.NullPriority;
  const TXFootprint& F = FStandingFootprint;
  const Integer C0 = FStandingCell.X + F.ColumnMin, C1 = FStandingCell.X + F.ColumnMax;
  const Integer R0 = FStandingCell.Y + F.RowMin, R1 = FStandingCell.Y + F.RowMax;
  // Every entry of this interface within the rectangle goes, whatever the mask holds now.
  for (Integer R = std::max(R0, 0); R <= std::min(R1, Cells.RowCount() - 1); ++R)
    for (Integer C = std::max(C0, 0); C <= std::min(C1, Cells.ColumnCount() - 1); ++C)
      if (Cells.BlockOf(R, C).EntryCounts[TXCellGrid::LocalCell(R, C)] > 0)
        Cells.RemoveEntries(R, C, this);
  // Only tags that still hold that value go back to 0; cells with another tag are left alone.
  if (Null >= 1)
    ForFootprintCells(F, FStandingCell.X, FStandingCell.Y, [&](Integer R, Integer C, const TXFootprintCell&) {
      if (Cells.Tag(R, C) == Null)
        Cells.SetTag(R, C, 0);
    });
  // Comes last, when entries and tags are gone. Writing only ever sets the block flags, so without
  // this step line walks would keep crossing empty blocks cell by cell.
  FWorld->UpdateBlockFlagsInRect(C0, C1, R0, R1);
}

void TXCollisionInterface::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The layout is rotation at 0, scale at 4, priority at 8, three transform flags at 12, three
  // layer flags at 15, test and write at 18 and 19, and three option bytes from 20: 23 in all.
  Byte Bytes[23];
  const Int64 Left = AStream->BytesLeft();
  if (Left < 23)
    throw ECollisionData(Format("Collision interface: %d bytes left, 23 expected", Integer(Left)));
  AStream->ReadBuffer(Bytes, 23);
  // Checked before the bytes are turned into enum values and before any setting changes, so bad
  // data leaves the interface as it was.
  if (Bytes[20] > cttoBaseNameUnit || Bytes[21] > ctpoNotEqual || Bytes[22] > ctuoNeverWithList)
    throw ECollisionData(Format("Collision interface: test options %d, %d, %d (at most %d, %d, %d expected)",
                                Bytes[20], Bytes[21], Bytes[22], Integer(cttoBaseNameUnit), Integer(ctpoNotEqual),
                                Integer(ctuoNeverWithList)));
  // Starts from the present settings because the stream does not hold all of them; NullPriority,
  // for one, keeps its value.
  TXCollisionSettings S = FSettings;
  std::memcpy(&S.Rotate, Bytes, 4);
  std::memcpy(&S.ScaleFactor, Bytes + 4, 4);
  Integer Priority;
  std::memcpy(&Priority, Bytes + 8, 4);
  S.TransformMaskOptions = {};
  S.LayerOptions = {};
  S.Options = {};
  const TXCollisionTransformMaskOption Transforms[3] = {tmoScale, tmoRotate, tmoIntervalRotate};
  const TXCollisionLayerOption Layers[3] = {cloTerrain, cloWater, cloSky};
  for (int I = 0; I < 3; ++I) {
    // Any byte other than 0 counts as set.
    if (Bytes[12 + I])
      S.TransformMaskOptions.Include(Transforms[I]);
    if (Bytes[15 + I])
      S.LayerOptions.Include(Layers[I]);
  }
  if (Bytes[18])
    S.Options.Include(coTest);
  if (Bytes[19])
    S.Options.Include(coWrite);
  S.TestTypeOption = TXCollisionTestTypeOption(Bytes[20]);
  S.TestPriorityOption = TXCollisionTestPriorityOption(Bytes[21]);
  S.TestUnitOption = TXCollisionTestUnitOption(Bytes[22]);
  // The old priority is kept for the moment so that SetPriority below sees the change and passes
  // it on to a standing footprint.
  S.Priority = FSettings.Priority;
  FSettings = S;
  SetPriority(Priority);
}

void TXCollisionInterface::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The order and sizes must match the byte offsets in ReadFromStream: three values of 4 bytes,
  // eight flags, then three option bytes.
  AStream->WriteInteger(FSettings.Rotate);
  AStream->WriteSingle(FSettings.ScaleFactor);
  AStream->WriteInteger(FSettings.Priority);
  const Byte Flags[8] = {
      FSettings.TransformMaskOptions.Contains(tmoScale), FSettings.TransformMaskOptions.Contains(tmoRotate),
      FSettings.TransformMaskOptions.Contains(tmoIntervalRotate), FSettings.LayerOptions.Contains(cloTerrain),
      FSettings.LayerOptions.Contains(cloWater), FSettings.LayerOptions.Contains(cloSky),
      FSettings.Options.Contains(coTest), FSettings.Options.Contains(coWrite)};
  AStream->WriteBuffer(Flags, 8);
  AStream->WriteByte(FSettings.TestTypeOption);
  AStream->WriteByte(FSettings.TestPriorityOption);
  AStream->WriteByte(FSettings.TestUnitOption);
}
