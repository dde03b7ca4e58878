/*
 * Holds a map's ground as two grids: heights on (W + 1) x (H + 1) vertices and records on W x H
 * cells with four quarter levels, ramp flags, cliff set and water. Cell rows run against vertex
 * rows, so vertex (i, j) is the first corner of cell (i, H - j). Level, ramp and water edits
 * address quarters by half-tile points, two per cell, and store their records through SetCellInfo,
 * which keeps the water count, the cached 8 x 8 sector bounds and the change callback in step.
 * Bounds are recomputed when next asked for. Bulk loads and resizes rebuild the derived data
 * instead.
 */
#include "game/terrain/terrain_data.h"

#include <algorithm>
#include <cstring>

#include "game/terrain/cliff_block_set.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"

const TXMapSize TerrainMapSizes[13] = {
    {"1024", 1024}, {"768", 768}, {"512", 512}, {"384", 384}, {"320", 320}, {"256", 256}, {"224", 224},
    {"192", 192},   {"160", 160}, {"128", 128}, {"96", 96},   {"64", 64},   {"32", 32},
};

// One value shared by the whole program and handed out by reference: what one caller stores, the
// next one reads, whichever grid it works on. It starts at 0.
Single& TerrainPlateauHeight()
{
  static Single Height = 0;
  return Height;
}

// A side of 0 is accepted, so an empty grid is a valid size.
void CheckTerrainSize(const char* AWhat, Integer AWidth, Integer AHeight, Integer AMaxSide)
{
  if (AWidth < 0 || AHeight < 0 || AWidth > AMaxSide || AHeight > AMaxSide)
    throw ETerrainData(Format("%s: size %d x %d (each side 0..%d expected)", AWhat, AWidth, AHeight, AMaxSide));
}

// Reads the sizes and heights and leaves the stream at the first cell. The two sizes are set once
// the heights have been read; the height vector may already be resized when an error is thrown, so
// callers pass one they can discard.
void ReadTerrainBlockHeights(TStream* AStream, const char* ABlock, Integer AMaxSide, Int64 ACellBytes, Integer& AWidth,
                             Integer& AHeight, std::vector<Single>& AHeights)
{
  if (AStream->BytesLeft() < 8)
    throw ETerrainData(Format("%s: the stream ends before the sizes", ABlock));
  const Integer W = AStream->ReadInteger();
  const Integer H = AStream->ReadInteger();
  // Why the sizes and bytes are checked: a damaged block would allocate wildly or read past its end.
  CheckTerrainSize(ABlock, W, H, AMaxSide);
  // Counts the cells that follow as well as the heights, so a block cut off in its cells is
  // refused before anything is allocated. A 2 x 2 grid with 18-byte cells needs 9 * 4 + 4 * 18 =
  // 108 bytes. The sum is done in 64 bits.
  const Int64 Needed = (Int64(W) + 1) * (Int64(H) + 1) * 4 + Int64(W) * H * ACellBytes;
  const Int64 Left = AStream->BytesLeft();
  if (Left < Needed)
    throw ETerrainData(Format("%s: %d x %d needs %d bytes, only %d follow", ABlock, W, H, Needed, Left));
  AHeights.resize(size_t(W + 1) * size_t(H + 1));
  try {
    AStream->ReadBuffer(AHeights.data(), Int64(AHeights.size()) * 4);
  } catch (const EStreamError& E) {
    throw ETerrainData(Format("%s: %s", ABlock, E.Message()));
  }
  AWidth = W;
  AHeight = H;
}

void WriteTerrainBlockHeights(TStream* AStream, Integer AWidth, Integer AHeight, const std::vector<Single>& AHeights)
{
  AStream->WriteInteger(AWidth);
  AStream->WriteInteger(AHeight);
  AStream->WriteBuffer(AHeights.data(), Int64(AHeights.size()) * 4);
}

Integer CellMaxLevel(const TXCellInfo& AInfo)
{
  return std::max(std::max(AInfo.Levels[0], AInfo.Levels[1]), std::max(AInfo.Levels[2], AInfo.Levels[3]));
}

Integer CellMinLevel(const TXCellInfo& AInfo)
{
  return std::min(std::min(AInfo.Levels[0], AInfo.Levels[1]), std::min(AInfo.Levels[2], AInfo.Levels[3]));
}

// Levels stop at the ends of the range instead of wrapping: 127 + 1 stays 127 and does not become
// -128.
ShortInt SaturateLevel(Integer AValue) { return ShortInt(std::clamp(AValue, -128, 127)); }

namespace {

constexpr const char* cTerrainDataBlock = "Terrain data block";
// Records go to and from the stream as raw memory, so this must equal the size of TXCellRecord;
// another field or padding there would break reading and writing.
constexpr Int64 cTerrainCellBytes = 18;

// An odd A adds 2 and an odd B adds 1: point (5, 2) is quarter 2 of cell (2, 1). It follows that 3
// - Q is the diagonally opposite quarter and Q ^ 2 the neighbour along A.
Integer TerrainQuarter(Integer A, Integer B) { return (A & 1) * 2 + (B & 1); }

// The slot of a cell in a reference grid made on first use.
template <class T> T*& TerrainProxySlot(std::vector<T*>& AGrid, size_t ACells, size_t AIndex)
{
  // The caller must have checked the cell first; a grid without cells would stay empty and have no
  // slot to return.
  if (AGrid.empty())
    AGrid.assign(ACells, nullptr);
  return AGrid[AIndex];
}

Integer TerrainSign(Integer AValue) { return AValue > 0 ? 1 : AValue < 0 ? -1 : 0; }

}  // namespace

const TMetaClass& TXTerrainData::StaticClass()
{
  static const TMetaClass M("TXTerrainData", &TPersistent::StaticClass(), FactoryOf<TXTerrainData>());
  return M;
}

// A 0 x 0 grid still has one vertex and one sector, so the bounds queries work on it.
TXTerrainData::TXTerrainData() { Allocate(0, 0); }

// Listeners hear of the end while the heights and cells still exist.
TXTerrainData::~TXTerrainData()
{
  if (OnBeforeChange)
    OnBeforeChange(this);
}

void TXTerrainData::Allocate(Integer AWidth, Integer AHeight)
{
  ResizeGrid(AWidth, AHeight);
  const size_t Cells = size_t(AWidth) * size_t(AHeight);
  TXCellRecord Zero;
  // Fresh records carry water index 0, which counts as water, so the water count starts at the
  // full number of cells. ResetCellInfo later sets both to dry.
  Zero.Info.WaterIndex = 0;
  FCells.assign(Cells, Zero);
  FWaterCells = Int64(Cells);
  AllocateDerived();
}

void TXTerrainData::AllocateDerived()
{
  // A vertex row at a multiple of 8 needs one more sector: a width of 64 gives 9, the last holding
  // just vertex 64, and a width of 60 gives 8, the last covering 56 to 60.
  FSectors.assign(size_t(FWidth / 8 + 1) * size_t(FHeight / 8 + 1), TSector());
  // The references are made when the first object is set: a grid without cell objects holds none.
  FCliffProxies.clear();
  FCliffCount = 0;
  FWaterProxies.clear();
  FBoundsValid = false;
}

// The size is checked before listeners are told, so a refused size leaves the grid as it was and
// no one has let go of anything.
void TXTerrainData::SetSize(Integer AWidth, Integer AHeight)
{
  CheckTerrainSize("Terrain data", AWidth, AHeight, cTerrainMaxSide);
  if (OnBeforeChange)
    OnBeforeChange(this);
  Allocate(AWidth, AHeight);
  FillTiles(0);
  ResetCellInfo(0);
  FillHeights(0);
}

// Tiles do not affect the height bounds, so no sector is invalidated.
void TXTerrainData::TilesChanged(Integer AX, Integer AY)
{
  if (OnCellChanged)
    OnCellChanged(this, AX, AY);
}

// The cell passed on can lie one past the grid: with a height of 64, vertex row 0 reports cell row
// 64. Listeners have to allow for that.
void TXTerrainData::HeightChanged(Integer AI, Integer AJ)
{
  InvalidateVertexSectors(AI, AJ);
  if (OnCellChanged)
    OnCellChanged(this, AI, FHeight - AJ);
}

// The common way to store a changed record. Callers copy the record, edit the copy and pass it in,
// because the water count is corrected by comparing the new record with the stored one; editing
// the stored record directly would lose that difference.
void TXTerrainData::SetCellInfo(Integer AX, Integer AY, const TXCellInfo& AInfo)
{
  if (!ContainsCell(AX, AY))
    return;
  TXCellInfo& Info = InfoAt(AX, AY);
  FWaterCells += (AInfo.WaterIndex >= 0 ? 1 : 0) - (Info.WaterIndex >= 0 ? 1 : 0);
  Info = AInfo;
  // The cell's first quarter level lifts the ground of vertex (x, H - y).
  InvalidateVertexSectors(AX, FHeight - AY);
  if (OnCellChanged)
    OnCellChanged(this, AX, AY);
}

// Writes the flag straight into the records, which is possible because the water index stays the
// same and the count needs no correction.
void TXTerrainData::MarkAllCellsChanged()
{
  for (Integer X = 0; X < FWidth; ++X)
    for (Integer Y = 0; Y < FHeight; ++Y) {
      InfoAt(X, Y).Changed = 1;
      InvalidateVertexSectors(X, FHeight - Y);
      if (OnCellChanged)
        OnCellChanged(this, X, Y);
    }
}

TXTerrainData::TSector& TXTerrainData::Sector(Integer AS, Integer AT)
{
  return FSectors[size_t(AS) * size_t(SectorRows()) + size_t(AT)];
}

void TXTerrainData::InvalidateAllSectors()
{
  for (TSector& S : FSectors)
    S.Valid = false;
  FBoundsValid = false;
}

// Vertex (16, 5) touches sectors 1 and 2 along the first axis and sector 0 along the second. On
// the outer edge at 0 there is no sector before it.
void TXTerrainData::InvalidateVertexSectors(Integer AI, Integer AJ)
{
  if (AI < 0 || AI > FWidth || AJ < 0 || AJ > FHeight)
    return;
  // A vertex on a sector edge belongs to the sectors on both sides.
  const Integer S = AI / 8, T = AJ / 8;
  const Integer S0 = AI % 8 == 0 && AI > 0 ? S - 1 : S;
  const Integer T0 = AJ % 8 == 0 && AJ > 0 ? T - 1 : T;
  for (Integer SS = S0; SS <= S; ++SS)
    for (Integer TT = T0; TT <= T; ++TT)
      Sector(SS, TT).Valid = false;
  FBoundsValid = false;
}

void TXTerrainData::UpdateSector(Integer AS, Integer AT)
{
  TSector& S = Sector(AS, AT);
  // The starting values lie beyond normal heights, so the first vertex replaces both.
  S.Min = 3.4e38f;
  S.Max = -3.4e38f;
  // Only the vertices of the grid count: an edge sector's bounds are those of its ground.
  for (Integer I = 8 * AS; I <= std::min(8 * AS + 8, FWidth); ++I)
    for (Integer J = 8 * AT; J <= std::min(8 * AT + 8, FHeight); ++J) {
      // On the last column and on vertex row 0 the matching cell lies outside the grid and adds
      // level 0.
      const Single G = GetVertexHeight(I, J) + GetCellInfo(I, FHeight - J).Levels[0];
      S.Min = std::min(S.Min, G);
      S.Max = std::max(S.Max, G);
    }
  S.Valid = true;
}

// Recomputes a stale sector on demand, so a brush that touches a sector many times costs one
// update at the next query. Outside the grid it returns null, which the two getters turn into 0.
const TXTerrainData::TSector* TXTerrainData::FreshSector(Integer AS, Integer AT)
{
  if (AS < 0 || AS > FWidth / 8 || AT < 0 || AT > FHeight / 8)
    return nullptr;
  if (!Sector(AS, AT).Valid)
    UpdateSector(AS, AT);
  return &Sector(AS, AT);
}

Single TXTerrainData::GetSectorMinHeight(Integer AS, Integer AT)
{
  const TSector* S = FreshSector(AS, AT);
  return S ? S->Min : 0;
}

Single TXTerrainData::GetSectorMaxHeight(Integer AS, Integer AT)
{
  const TSector* S = FreshSector(AS, AT);
  return S ? S->Max : 0;
}

// One pass fills both the lowest and the highest height, since a single flag says whether the pair
// is current.
Single TXTerrainData::GetMinHeight()
{
  if (!FBoundsValid) {
    FMinHeight = 3.4e38f;
    FMaxHeight = -3.4e38f;
    for (Integer S = 0; S <= FWidth / 8; ++S)
      for (Integer T = 0; T <= FHeight / 8; ++T) {
        FMinHeight = std::min(FMinHeight, GetSectorMinHeight(S, T));
        FMaxHeight = std::max(FMaxHeight, GetSectorMaxHeight(S, T));
      }
    FBoundsValid = true;
  }
  return FMinHeight;
}

TXCliffProxy* TXTerrainData::GetCliffProxy(Integer AX, Integer AY) const
{
  return ContainsCell(AX, AY) && !FCliffProxies.empty() ? FCliffProxies[CellIndex(AX, AY)] : nullptr;
}

// Passing null clears the cell. The count follows each change from empty to filled or back, which
// lets GetCliffSetAtPoint return at once on a map without cliffs.
void TXTerrainData::SetCliffProxy(Integer AX, Integer AY, TXCliffProxy* AProxy)
{
  if (!ContainsCell(AX, AY))
    return;
  TXCliffProxy*& Slot = TerrainProxySlot(FCliffProxies, size_t(FWidth) * size_t(FHeight), CellIndex(AX, AY));
  FCliffCount += (AProxy ? 1 : 0) - (Slot ? 1 : 0);
  Slot = AProxy;
}

TXWaterProxy* TXTerrainData::GetWaterProxy(Integer AX, Integer AY) const
{
  return ContainsCell(AX, AY) && !FWaterProxies.empty() ? FWaterProxies[CellIndex(AX, AY)] : nullptr;
}

void TXTerrainData::SetWaterProxy(Integer AX, Integer AY, TXWaterProxy* AProxy)
{
  if (ContainsCell(AX, AY))
    TerrainProxySlot(FWaterProxies, size_t(FWidth) * size_t(FHeight), CellIndex(AX, AY)) = AProxy;
}

Single TXTerrainData::GetGroundHeight(Integer AI, Integer AJ) const
{
  // Vertex (i, j) is the first corner of cell (i, H - j); outside the grid that cell is the default
  // record (level 0, no ramp).
  const Integer Y = FHeight - AJ;
  if (!ContainsCell(AI, Y))
    return GetVertexHeight(AI, AJ);
  const TXCellInfo& Info = InfoAt(AI, Y);
  Single G = FHeights[VertexIndex(AI, AJ)] + Info.Levels[0];
  // A flagged corner at the foot of a ramp stands half a level up. It must be at the lowest level
  // around it, and one of the four cells that share the vertex must reach exactly one level
  // higher: at level 2 beside a cell with a 3, the ground is the height plus 2.5. The lift is
  // added once, however many cells qualify.
  if (Info.Ramps[0] == 1 && AJ < FHeight) {
    const Integer M = GetMinLevelAround(2 * AI, 2 * FHeight - 2 * AJ);
    if (M == Info.Levels[0])
      for (const auto& [DX, DY] : {std::pair{0, 0}, {-1, 0}, {0, -1}, {-1, -1}})
        if (CellMaxLevel(GetCellInfo(AI + DX, Y + DY)) == M + 1) {
          G += 0.5f;
          break;
        }
  }
  return G;
}

// Writes the records directly, so the water count and the sectors are put right together after the
// loop.
void TXTerrainData::ResetCellInfo(ShortInt ALevel)
{
  for (Integer X = 0; X < FWidth; ++X)
    for (Integer Y = 0; Y < FHeight; ++Y) {
      TXCellInfo& I = InfoAt(X, Y);
      std::fill(std::begin(I.Levels), std::end(I.Levels), ALevel);
      I.CliffSet = ALevel;
      I.CliffVariant = 0;
      I.WaterIndex = -1;
      I.WaterLevel = -1;
      I.Changed = 0;
      if (OnCellChanged)
        OnCellChanged(this, X, Y);
    }
  FWaterCells = 0;
  InvalidateAllSectors();
}

void TXTerrainData::FillHeights(Single AHeight)
{
  for (Integer I = 0; I <= FWidth; ++I)
    for (Integer J = 0; J <= FHeight; ++J)
      SetVertexHeight(I, J, AHeight);
  InvalidateAllSectors();
}

// (A, B) are vertex coordinates centred on the map, and AR is the brush radius. The area reaches
// one further because a moved vertex is also a corner of the cells beside it: on a 64 x 64 map,
// radius 2 at (0, 0) checks cells 29 to 35 both ways. Cells beyond the grid are ignored by
// LiftDryCorners.
void TXTerrainData::AfterBrush(Integer A, Integer B, Integer AR)
{
  if (FWaterCells == 0)
    return;
  for (Integer X = A - AR - 1; X <= A + AR + 1; ++X)
    for (Integer Y = B - AR - 1; Y <= B + AR + 1; ++Y)
      LiftDryCorners(X + FWidth / 2, FHeight / 2 - Y);
}

// In a cell with water, a corner whose level is above the water may not dip below its level, so a
// negative height there is raised to 0. The cell is marked changed as soon as one corner stands
// above the water, even when no height had to move.
void TXTerrainData::LiftDryCorners(Integer AX, Integer AY)
{
  if (!ContainsCell(AX, AY))
    return;
  TXCellInfo Info = InfoAt(AX, AY);
  if (Info.WaterIndex < 0)
    return;
  bool Dry = false;
  for (Integer QI = 0; QI <= 1; ++QI)
    for (Integer QJ = 0; QJ <= 1; ++QJ)
      if (Info.Levels[QI * 2 + QJ] > Info.WaterLevel) {
        const Integer I = AX + QI, J = FHeight - AY - QJ;
        if (GetVertexHeight(I, J) < 0)
          SetVertexHeight(I, J, 0);
        Dry = true;
      }
  if (Dry) {
    Info.Changed = 1;
    SetCellInfo(AX, AY, Info);
  }
}

// Water goes once the whole cell stands above it: water at 2 is removed from levels 3, 3, 3, 3 but
// stays with 2, 3, 3, 3.
void TXTerrainData::DropSubmergedWater(Integer AX, Integer AY)
{
  if (!ContainsCell(AX, AY))
    return;
  TXCellInfo Info = InfoAt(AX, AY);
  if (Info.WaterIndex < 0 || Info.WaterLevel >= CellMinLevel(Info))
    return;
  Info.WaterIndex = -1;
  Info.Changed = 1;
  SetCellInfo(AX, AY, Info);
}

// The whole block is read into local buffers first, so an error leaves the present grid untouched
// and listeners uninformed.
void TXTerrainData::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Integer W = 0, H = 0;
  std::vector<Single> Heights;
  ReadTerrainBlockHeights(AStream, cTerrainDataBlock, cTerrainMaxSide, cTerrainCellBytes, W, H, Heights);
  // The records are kept as the block holds them; they pass through a small buffer that gets the
  // changed flags, so that the new grid is written once.
  std::vector<TXCellRecord> Cells;
  Cells.reserve(size_t(W) * size_t(H));
  Int64 Water = 0;
  try {
    TXCellRecord Chunk[2048];
    for (size_t Left = size_t(W) * size_t(H); Left > 0;) {
      const size_t N = std::min(Left, std::size(Chunk));
      AStream->ReadBuffer(Chunk, Int64(N) * cTerrainCellBytes);
      for (size_t I = 0; I < N; ++I) {
        Chunk[I].Info.Changed = 1;
        Water += Chunk[I].Info.WaterIndex >= 0 ? 1 : 0;
      }
      Cells.insert(Cells.end(), Chunk, Chunk + N);
      Left -= N;
    }
  } catch (const EStreamError& E) {
    throw ETerrainData(Format("%s: %s", cTerrainDataBlock, E.Message()));
  }
  // Listeners are told while the old grid is still in place. The sizes must be set before
  // AllocateDerived, which measures the sectors by them.
  if (OnBeforeChange)
    OnBeforeChange(this);
  FWidth = W;
  FHeight = H;
  FHeights.swap(Heights);
  FCells.swap(Cells);
  FWaterCells = Water;
  AllocateDerived();
}

// Clears the changed flags in the live grid too, not just in the stream; reading sets them to 1
// again.
void TXTerrainData::WriteToStream(TStream* AStream)
{
  if (!AStream)
    return;
  WriteTerrainBlockHeights(AStream, FWidth, FHeight, FHeights);
  for (TXCellRecord& C : FCells)
    C.Info.Changed = 0;
  AStream->WriteBuffer(FCells.data(), Int64(FCells.size()) * cTerrainCellBytes);
}

// ---- Level painting

Integer TXTerrainData::GetLevelAt(Integer A, Integer B) const
{
  // The range test comes first because dividing by 2 rounds towards zero, which would put point -1
  // into cell 0. Points outside read as level 0.
  return ContainsLevelPoint(A, B) ? InfoAt(A / 2, B / 2).Levels[TerrainQuarter(A, B)] : 0;
}

Byte TXTerrainData::GetRampFlagAt(Integer A, Integer B) const
{
  return ContainsLevelPoint(A, B) ? InfoAt(A / 2, B / 2).Ramps[TerrainQuarter(A, B)] : 0;
}

void TXTerrainData::SetRampFlagAt(Integer A, Integer B, bool AFlag)
{
  if (!ContainsLevelPoint(A, B))
    return;
  TXCellInfo Info = InfoAt(A / 2, B / 2);
  // An equal flag ends here, so the cell is not marked changed or reported for nothing.
  if ((Info.Ramps[TerrainQuarter(A, B)] != 0) == AFlag)
    return;
  Info.Ramps[TerrainQuarter(A, B)] = AFlag ? 1 : 0;
  Info.Changed = 1;
  SetCellInfo(A / 2, B / 2, Info);
}

// Compares whole cells, not just the quarters at the block's points. If the block lies wholly
// outside the grid the result stays 127.
Integer TXTerrainData::GetMinLevelAround(Integer A, Integer B) const
{
  Integer Result = 127;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (ContainsLevelPoint(I, J))
      Result = std::min(Result, CellMinLevel(InfoAt(I / 2, J / 2)));
  });
  return Result;
}

// The first cell of the block that has a cliff with a master object decides. With none found,
// ACliffSet keeps the caller's value, so it must be set beforehand.
void TXTerrainData::GetCliffSetAtPoint(Integer A, Integer B, Integer& ACliffSet) const
{
  if (FCliffCount == 0)
    return;
  bool Found = false;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (Found || !ContainsLevelPoint(I, J))
      return;
    const TXCliffProxy* Proxy = GetCliffProxy(I / 2, J / 2);
    if (Proxy && Proxy->MasterObject()) {
      ACliffSet = GetCellCliffSet(I / 2, J / 2);
      Found = true;
    }
  });
}

// A cell without a set of its own borrows from the first cell around it that has one, going
// through x and then y; -1 means there is none.
Integer TXTerrainData::GetCellCliffSet(Integer AX, Integer AY) const
{
  if (!ContainsCell(AX, AY))
    return -1;
  if (InfoAt(AX, AY).CliffSet >= 0)
    return InfoAt(AX, AY).CliffSet;
  for (Integer X = AX - 1; X <= AX + 1; ++X)
    for (Integer Y = AY - 1; Y <= AY + 1; ++Y)
      if (ContainsCell(X, Y) && InfoAt(X, Y).CliffSet >= 0)
        return InfoAt(X, Y).CliffSet;
  return -1;
}

// Changes each quarter of the half-tile block at (A, B). The record is fetched anew for each
// point, because two points may share a cell and the second must see what the first stored.
void TXTerrainData::ChangeLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet, bool AAdd)
{
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!ContainsLevelPoint(I, J))
      return;
    TXCellInfo Info = InfoAt(I / 2, J / 2);
    ShortInt& Level = Info.Levels[TerrainQuarter(I, J)];
    Level = SaturateLevel(AAdd ? Level + AValue : AValue);
    Info.CliffSet = ACliffSet;
    Info.CliffVariant = Byte(Random(256));
    Info.Changed = 1;
    SetCellInfo(I / 2, J / 2, Info);
    // Must follow SetCellInfo, since it judges the stored levels.
    DropSubmergedWater(I / 2, J / 2);
  });
}

void TXTerrainData::SetLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet)
{
  ChangeLevelAt(A, B, AValue, ACliffSet, false);
}

void TXTerrainData::AddLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet)
{
  ChangeLevelAt(A, B, AValue, ACliffSet, true);
}

void TXTerrainData::SetWaterAt(Integer A, Integer B, ShortInt ALevel, ShortInt AWater)
{
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!ContainsLevelPoint(I, J))
      return;
    TXCellInfo Info = InfoAt(I / 2, J / 2);
    // Existing water keeps its kind and level. This also means that a second point in the same
    // cell does nothing.
    if (Info.WaterIndex >= 0)
      return;
    Info.WaterIndex = AWater;
    Info.WaterLevel = ALevel;
    Info.Changed = 1;
    SetCellInfo(I / 2, J / 2, Info);
  });
}

// The span is taken within a cell: quarters at 0 and 2 pass, at 0 and 3 fail. The area is cut to
// the grid.
bool TXTerrainData::CellsAroundSpanBelowThree(Integer AX, Integer AY, Integer AReach) const
{
  for (Integer X = std::max(0, AX - AReach); X <= std::min(FWidth - 1, AX + AReach); ++X)
    for (Integer Y = std::max(0, AY - AReach); Y <= std::min(FHeight - 1, AY + AReach); ++Y) {
      const TXCellInfo& Info = InfoAt(X, Y);
      if (CellMaxLevel(Info) - CellMinLevel(Info) >= 3)
        return false;
    }
  return true;
}

// Moves a point to the target one level at a time and mends the slopes around it after each step,
// so no step has to close more than a small gap. It returns the number of rings the last step
// needed, 0 if none.
Integer TXTerrainData::MoveLevelTo(const TXLevelOperation& AOp)
{
  if (AOp.Mode != lmLevels || AOp.CliffSet < 0 || !ContainsLevelPoint(AOp.A, AOp.B))
    return 0;
  const Integer Step = TerrainSign(AOp.Target - GetLevelAt(AOp.A, AOp.B));
  if (Step == 0)
    return 0;
  Integer Radius = 0;
  while (GetLevelAt(AOp.A, AOp.B) != AOp.Target) {
    SetLevelAt(AOp.A, AOp.B, GetLevelAt(AOp.A, AOp.B) + Step, AOp.CliffSet);
    // Ring M is mended while a cell within M + 1 of the centre still spans three levels. Raising a
    // point to 3 on flat ground at 0 makes such a span, and ring 1 then goes from 0 to 1.
    Integer M = 1;
    while (!CellsAroundSpanBelowThree(AOp.A / 2, AOp.B / 2, M + 1)) {
      // Why the edge test: a cell that spans three levels from a file or a stamp may lie where no
      // ring mends it; the rings stop once they lie wholly beyond the grid.
      if (!SpreadRing(AOp, M, Step))
        break;
      ++M;
    }
    Radius = M - 1;
  }
  return Radius;
}

// Visits the square ring AM cells from the centre and compares each point with the one a cell
// nearer. Rings therefore have to run outwards, each relying on the one inside it. The result says
// whether part of the ring lay on the grid, not whether a level changed.
bool TXTerrainData::SpreadRing(const TXLevelOperation& AOp, Integer AM, Integer AStep)
{
  bool Touched = false;
  for (Integer I = -AM; I <= AM; ++I)
    for (Integer J = -AM; J <= AM; ++J) {
      if (std::max(std::abs(I), std::abs(J)) != AM)
        continue;
      // A point exactly one half tile off the grid is moved onto the edge, so that the outermost
      // quarters are mended too: from centre point 1, ring 1 reaches -1, which becomes 0.
      Integer PA = AOp.A + 2 * I, PB = AOp.B + 2 * J;
      if (PA == -1)
        PA = 0;
      else if (PA == 2 * FWidth)
        PA = 2 * FWidth - 1;
      if (PB == -1)
        PB = 0;
      else if (PB == 2 * FHeight)
        PB = 2 * FHeight - 1;
      if (!ContainsLevelPoint(PA, PB))
        continue;
      Touched = true;
      const Integer QA = PA + 2 * TerrainSign(AOp.A - PA), QB = PB + 2 * TerrainSign(AOp.B - PB);
      if (std::abs(GetLevelAt(PA, PB) - GetLevelAt(QA, QB)) >= 3)
        AddLevelAt(PA, PB, AStep, AOp.CliffSet);
    }
  return Touched;
}

// With selectors 0 and 1, points next to water standing at or above the target are passed over;
// other selectors move the ground regardless of water.
void TXTerrainData::PaintLevels(const TXLevelOperation& AOp)
{
  if (AOp.Mode != lmLevels || AOp.CliffSet < 0 || !ContainsLevelPoint(AOp.A, AOp.B))
    return;
  const bool Lowering = AOp.Selector <= 1;
  TerrainForBrushArea(AOp.A, AOp.B, AOp.Size, AOp.Round != 0, [&](Integer PA, Integer PB) {
    bool Wet = false;
    if (Lowering)
      TerrainForBlock(PA, PB, 0, [&](Integer I, Integer J) {
        if (ContainsLevelPoint(I, J)) {
          const TXCellInfo& Info = InfoAt(I / 2, J / 2);
          Wet = Wet || (Info.WaterIndex >= 0 && Info.WaterLevel >= AOp.Target);
        }
      });
    if (Wet)
      return;
    // Each point of the brush gets its own copy, because MoveLevelTo takes its centre from A and
    // B.
    TXLevelOperation Op = AOp;
    Op.A = PA;
    Op.B = PB;
    MoveLevelTo(Op);
  });
}

void TXTerrainData::PaintWater(const TXLevelOperation& AOp)
{
  if (AOp.Selector > 1 || AOp.CliffSet < 0 || AOp.Target < 0 || !ContainsLevelPoint(AOp.A, AOp.B))
    return;
  // Selector 0 puts the water one level above the ground and selector 1 level with it: for level 0
  // that is water at 1 or at 0.
  const ShortInt WaterLevel = SaturateLevel(AOp.Level + (AOp.Selector == 0 ? 1 : 0));
  TerrainForBrushArea(AOp.A, AOp.B, AOp.Size, AOp.Round != 0, [&](Integer PA, Integer PB) {
    TXLevelOperation Op = AOp;
    Op.A = PA;
    Op.B = PB;
    Op.Mode = lmLevels;
    Op.Target = AOp.Level;
    // The ground moves before the water is set. In the other order, lowering ground from 3 to 0
    // under water at 1 would pass through level 2, where DropSubmergedWater takes the water away.
    MoveLevelTo(Op);
    SetWaterAt(PA, PB, WaterLevel, AOp.Target);
  });
}

// Lifts the point to one above the highest water in its block where dry ground would lie at or
// below that water, or where watered cells differ in level. With water at 1, a dry quarter at 1
// brings the point to 2.
void TXTerrainData::RaiseShore(Integer A, Integer B, ShortInt ACliffSet)
{
  if (!ContainsLevelPoint(A, B))
    return;
  // Lies below the range of a level, so it can stand for no water found.
  Integer Water = -1000;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (ContainsLevelPoint(I, J) && InfoAt(I / 2, J / 2).WaterIndex >= 0)
      Water = std::max<Integer>(Water, InfoAt(I / 2, J / 2).WaterLevel);
  });
  if (Water == -1000)
    return;
  bool Raise = false;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!ContainsLevelPoint(I, J))
      return;
    const TXCellInfo& Info = InfoAt(I / 2, J / 2);
    if (Info.WaterIndex < 0 ? GetLevelAt(I, J) <= Water : Info.WaterLevel != Water)
      Raise = true;
  });
  if (Raise) {
    TXLevelOperation Op;
    Op.A = A;
    Op.B = B;
    Op.Size = 0;
    Op.Selector = 3;
    Op.Mode = lmLevels;
    Op.Target = SaturateLevel(Water + 1);
    Op.CliffSet = ACliffSet;
    MoveLevelTo(Op);
  }
  // Runs even when nothing was raised, as dry corners may still have negative heights.
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (ContainsLevelPoint(I, J))
      LiftDryCorners(I / 2, J / 2);
  });
}

void TXTerrainData::FlagRampPoint(Integer A, Integer B, ShortInt ACliffSet)
{
  if (!ContainsLevelPoint(A, B))
    return;
  TXCellInfo Info = InfoAt(A / 2, B / 2);
  Byte& Flag = Info.Ramps[TerrainQuarter(A, B)];
  if (Flag == 0) {
    Flag = 1;
    Info.Changed = 1;
  }
  // The cliff set is stored even if the flag was already there, so placing a ramp again can change
  // its set.
  Info.CliffSet = ACliffSet;
  SetCellInfo(A / 2, B / 2, Info);
}

// Starts from a quarter one level above the cell's lowest and chooses the shape by K, the number
// of quarters at that upper level. K is 1 to 3, since the point itself counts and the lowest
// quarter does not. Only flags and cliff sets are written, so the levels in the copied cell stay
// true throughout.
void TXTerrainData::PlaceRamp(const TXLevelOperation& AOp)
{
  const Integer A = AOp.A, B = AOp.B;
  if (!ContainsLevelPoint(A, B))
    return;
  const TXCellInfo Cell = InfoAt(A / 2, B / 2);
  const Integer M = CellMinLevel(Cell);
  if (GetLevelAt(A, B) != M + 1)
    return;
  const Integer K = Integer(std::count(std::begin(Cell.Levels), std::end(Cell.Levels), M + 1));
  const auto Flag = [&](Integer I, Integer J) { FlagRampPoint(I, J, AOp.CliffSet); };
  if (K == 1) {
    // The half-tile block reaching two cells further on the side away from the cell border.
    const auto Stretch = [](Integer AP) {
      TXLevelSpan S = TerrainLevelBlock(AP, 0);
      if (S.Low == AP)
        S.Low = AP - 4;
      if (S.High == AP)
        S.High = AP + 4;
      return S;
    };
    const TXLevelSpan X = Stretch(A), Y = Stretch(B);
    for (Integer I = X.Low; I <= X.High; ++I)
      for (Integer J = Y.Low; J <= Y.High; ++J)
        Flag(I, J);
  } else if (K == 2) {
    const Integer Q = TerrainQuarter(A, B);
    // Two upper quarters on a diagonal give no side for the ramp to run down.
    if (Cell.Levels[3 - Q] == Cell.Levels[Q])
      return;
    TerrainForBlock(A, B, 0, Flag);
    // The ramp runs towards the lower neighbour in three blocks, two half tiles apart. From point
    // (5, 2) with the lower quarter on its low A side, they are at A = 5, 3 and 1.
    Integer DA = 0, DB = 0;
    if (Cell.Levels[Q ^ 2] != Cell.Levels[Q])
      DA = (A & 1) ? -1 : 1;
    else
      DB = (B & 1) ? -1 : 1;
    for (Integer I = 0; I <= 2; ++I)
      TerrainForBlock(A + 2 * I * DA, B + 2 * I * DB, 0, Flag);
  } else if (K == 3) {
    // With one lower quarter, the flags are centred on the upper quarter diagonally opposite it,
    // whichever quarter was clicked.
    for (Integer QI = 0; QI <= 1; ++QI)
      for (Integer QJ = 0; QJ <= 1; ++QJ) {
        const Integer Q = QI * 2 + QJ;
        if (Cell.Levels[Q] == M + 1 && Cell.Levels[3 - Q] == M) {
          TerrainForBlock((A & ~1) + QI, (B & ~1) + QJ, 1, Flag);
          return;
        }
      }
  }
}

// Looks for the neighbour that forms a ramp together with this cell, one further along x or y, so
// a pair is found from its lower-numbered cell. The partner outputs are written only on success.
bool TXTerrainData::FindRampPair(Integer AX, Integer AY, Integer& APartnerX, Integer& APartnerY) const
{
  if (!ContainsCell(AX, AY))
    return false;
  const TXCellInfo& Cell = InfoAt(AX, AY);
  const auto CountFlags = [](const TXCellInfo& AInfo) {
    return Integer(std::count_if(std::begin(AInfo.Ramps), std::end(AInfo.Ramps), [](Byte F) { return F != 0; }));
  };
  if (CountFlags(Cell) < 2)
    return false;
  // The break leaves just the inner loop, so a flag at DD = 1 replaces one found at DD = 0.
  Integer D = -1, C = -1;
  for (Integer DD = 0; DD <= 1; ++DD)
    for (Integer CC = 0; CC <= 1; ++CC)
      if (Cell.Ramps[DD * 2 + CC]) {
        D = DD;
        C = CC;
        break;
      }
  // Refuses flags that sit on the diagonal, and a cell with all four set.
  if (Cell.Ramps[(1 - D) * 2 + (1 - C)])
    return false;
  // Flags on quarters 0 and 1 lead to the cell at y + 1, flags on 0 and 2 to the one at x + 1.
  const Integer PX = Cell.Ramps[D * 2 + (1 - C)] ? AX : AX + 1;
  const Integer PY = Cell.Ramps[D * 2 + (1 - C)] ? AY + 1 : AY;
  if (!ContainsCell(PX, PY))
    return false;
  const TXCellInfo& Partner = InfoAt(PX, PY);
  const Integer CountA = CountFlags(Cell), CountB = CountFlags(Partner);
  // With unequal counts, the flags of the cell that has fewer must all be present in the other.
  // Equal counts are accepted without comparing quarters.
  if (CountA != CountB) {
    const TXCellInfo& Fewer = CountA < CountB ? Cell : Partner;
    const TXCellInfo& More = CountA < CountB ? Partner : Cell;
    for (Integer Q = 0; Q < 4; ++Q)
      if (Fewer.Ramps[Q] && !More.Ramps[Q])
        return false;
  }
  APartnerX = PX;
  APartnerY = PY;
  return true;
}
