// terrain_grid.h - what the map's terrain grid and the border regions' lighter grids share: the tile
// records and vertex heights with their coordinates, the height brushes with their shapes and
// profiles, the random relief, the half-tile blocks and brush areas of tile painting, and the stored
// blocks' sizes and heights. Main thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/persistent.h"
#include "rtl/random.h"
#include "rtl/types.h"

class TStream;

// A stored terrain block or a requested size that cannot be taken; the message names the block.
class ETerrainData : public Exception { public: using Exception::Exception; };

// The tiles of a cell: the tile index of each quarter (0 low-low, 1 low-high, 2 high-low, 3 high-high
// in the two axes) and a random variant drawn anew whenever a tile is set. 5 bytes in files.
struct TXTileRecord
{
  Byte Tiles[4] = {0, 0, 0, 0};
  Byte Variant = 0;
};
static_assert(sizeof(TXTileRecord) == 5);

// The arguments of a level operation at level point (A, B).
struct TXLevelOperation
{
  Integer A = 0, B = 0;
  Byte Size = 0;          // brush radius in cells
  Byte Round = 0;         // 1: disc, 0: square
  ShortInt CliffSet = -1;
  Byte Selector = 2;      // the level change 0..4: -2, -1, 0, +1, +2
  Byte Mode = 0;          // 0 tiles, 1 levels, 2 water, 3 ramp
  ShortInt Target = 0;    // tile, level or water index by mode
  ShortInt Level = 0;     // for water: the level painted under it
};

enum TXLevelMode : Byte { lmTiles = 0, lmLevels = 1, lmWater = 2, lmRamp = 3 };

// The height PlateauHeights picks and applies, one for the map and its border regions alike.
Single& TerrainPlateauHeight();

// Raises ETerrainData when a grid of AWidth x AHeight may not be made.
void CheckTerrainSize(const char* AWhat, Integer AWidth, Integer AHeight, Integer AMaxSide);

// The half-tile indices of the 2 x 2 block of level point A on one axis with reach 0 or 1: with reach 0
// the two half-tiles on both sides of the nearest cell border.
struct TXLevelSpan
{
  Integer Low = 0, High = 0;
};
inline TXLevelSpan TerrainLevelBlock(Integer A, Integer AReach)
{
  const Integer V = 2 * ((AReach + 1) / 2) + 1;
  const Integer Base = A + (A & 1);
  return {Base - V, Base + V - 1};
}

// Every level point of the blocks of (A, B) with reach AReach, first index outer.
template <class F> void TerrainForBlock(Integer A, Integer B, Integer AReach, F AVisit)
{
  const TXLevelSpan X = TerrainLevelBlock(A, AReach), Y = TerrainLevelBlock(B, AReach);
  for (Integer I = X.Low; I <= X.High; ++I)
    for (Integer J = Y.Low; J <= Y.High; ++J)
      AVisit(I, J);
}

// The level points of a painting brush of ASize cells around (A, B), one a cell; ARound keeps a disc.
template <class F> void TerrainForBrushArea(Integer A, Integer B, Integer ASize, bool ARound, F AVisit)
{
  for (Integer I = -ASize; I <= ASize; ++I)
    for (Integer J = -ASize; J <= ASize; ++J)
      if (!ARound || I * I + J * J <= ASize * ASize)
        AVisit(A + 2 * I, B + 2 * J);
}

// The vertices of a height brush in centred coordinates, first index outer: the square of radius AR,
// or with ADisc only those within AR (plus a little) of the centre.
template <class G, class F> void TerrainForBrushVertices(const G& AGrid, Integer A, Integer B, Integer AR, bool ADisc, F AVisit)
{
  const Integer HalfW = AGrid.Width() / 2, HalfH = AGrid.Height() / 2;
  const double Limit = double(AR) * double(AR) + 0.001;
  for (Integer X = A - AR; X <= A + AR; ++X)
    for (Integer Y = B - AR; Y <= B + AR; ++Y) {
      if (!AGrid.ContainsVertex(X, Y))
        continue;
      if (ADisc && double(A - X) * double(A - X) + double(B - Y) * double(B - Y) > Limit)
        continue;
      AVisit(X + HalfW, Y + HalfH, Integer((A - X) * (A - X) + (B - Y) * (B - Y)));
    }
}

// Adds ADelta at the centre, fading to half at distance AR and to nothing at the square's corners.
// ASquare takes the whole square.
template <class G> void TerrainChangeHeights(G& AGrid, Integer A, Integer B, Single ADelta, Integer AR, bool ASquare)
{
  if (AR == 0) {
    if (AGrid.ContainsVertex(A, B)) {
      const Integer I = A + AGrid.Width() / 2, J = B + AGrid.Height() / 2;
      AGrid.SetVertexHeight(I, J, AGrid.GetVertexHeight(I, J) + ADelta);
    }
  } else {
    const Single TwoR2 = Single(2 * AR * AR);
    TerrainForBrushVertices(AGrid, A, B, AR, !ASquare, [&](Integer I, Integer J, Integer D2) {
      AGrid.SetVertexHeight(I, J, AGrid.GetVertexHeight(I, J) + ADelta * (1 - Single(D2) / TwoR2));
    });
  }
  AGrid.AfterBrush(A, B, AR);
}

// AApply false picks the height at the centre; true sets every brushed vertex to the picked height.
template <class G> void TerrainPlateauHeights(G& AGrid, Integer A, Integer B, bool AApply, Integer AR, bool ADisc)
{
  if (!AApply)
    TerrainPlateauHeight() = AGrid.GetVertexHeight(A + AGrid.Width() / 2, B + AGrid.Height() / 2);
  else
    TerrainForBrushVertices(AGrid, A, B, AR, ADisc,
                            [&](Integer I, Integer J, Integer) { AGrid.SetVertexHeight(I, J, TerrainPlateauHeight()); });
  AGrid.AfterBrush(A, B, AR);
}

// Moves every brushed vertex half-way toward the mean ground height of its four neighbours, in the
// visiting order (later vertices see the earlier results).
template <class G> void TerrainSmoothHeights(G& AGrid, Integer A, Integer B, Integer AR, bool ADisc)
{
  TerrainForBrushVertices(AGrid, A, B, AR, ADisc, [&](Integer I, Integer J, Integer) {
    const Single G0 = AGrid.BrushGroundHeight(I, J);
    const Single Mean = ((AGrid.BrushGroundHeight(I - 1, J) + AGrid.BrushGroundHeight(I + 1, J)) / 2 +
                         (AGrid.BrushGroundHeight(I, J - 1) + AGrid.BrushGroundHeight(I, J + 1)) / 2) /
                        2;
    AGrid.SetVertexHeight(I, J, AGrid.GetVertexHeight(I, J) + (Mean - G0) / 2);
  });
  AGrid.AfterBrush(A, B, AR);
}

// Random heights within AAmplitude / 2 of 0, smoothed the more the larger the amplitude.
template <class G> void TerrainRandomHeights(G& AGrid, Integer A, Integer B, Single AAmplitude, Integer AR, bool ADisc)
{
  Randomize();
  TerrainForBrushVertices(AGrid, A, B, AR, ADisc, [&](Integer I, Integer J, Integer) {
    AGrid.SetVertexHeight(I, J, AAmplitude * Single(Random() - 0.5));
  });
  const Int64 Passes = 2 * (Int64(std::trunc(AAmplitude * 0.25f)) + 1);
  for (Int64 P = 0; P < Passes; ++P)
    TerrainSmoothHeights(AGrid, A, B, AR, ADisc);
  AGrid.AfterBrush(A, B, AR);
}

// Smooths the whole grid in overlapping squares of radius 4.
template <class G> void TerrainSmoothAll(G& AGrid)
{
  const Integer SX = AGrid.Width() / 8, SY = AGrid.Height() / 8;
  for (Integer X = -SX; X <= SX; ++X)
    for (Integer Y = -SY; Y <= SY; ++Y)
      TerrainSmoothHeights(AGrid, 4 * X, 4 * Y, 4, false);
}

// Flat ground with random hills and hollows, then smoothed. Draws from the shared generator without
// seeding it, so a seeded generator gives the same relief again.
template <class G> void TerrainRegenerateHeights(G& AGrid)
{
  AGrid.FillHeights(0);
  const Integer W = AGrid.Width(), H = AGrid.Height();
  const Int64 Hills = Int64(W) * H / 100 + 1 + Int64(W) * H / 1000 + 1;
  for (Int64 N = 0; N < Hills; ++N) {
    const Integer X = Random(W + 1);
    const Integer Y = Random(H + 1);
    const bool Square = Random(2) == 1;
    const Integer Radius = Random(20);
    const Single Sign = Random(2) == 1 ? 1.0f : -1.0f;
    const Single Amount = Single(Random()) * Sign;
    AGrid.ChangeHeights(X - W / 2, Y - H / 2, Amount, Radius, Square);
  }
  TerrainSmoothAll(AGrid);
}

// The sizes and heights that begin a stored block: reads and checks the sizes (each 0..AMaxSide)
// and the bytes they need with ACellBytes a cell after the heights, then reads the heights. Raises
// ETerrainData naming ABlock; changes nothing but the stream's position.
void ReadTerrainBlockHeights(TStream* AStream, const char* ABlock, Integer AMaxSide, Int64 ACellBytes, Integer& AWidth,
                             Integer& AHeight, std::vector<Single>& AHeights);
void WriteTerrainBlockHeights(TStream* AStream, Integer AWidth, Integer AHeight, const std::vector<Single>& AHeights);

// The tiles and vertex heights of a grid of W x H cells, with the tile painting and the height
// brushes. G derives from it, keeps the tile record of cell index x * H + y at TileAt, and hears of
// every change inside the grid through TilesChanged (a cell) and HeightChanged (a vertex); it gives
// the brushes BrushGroundHeight, AfterBrush and FillHeights. Outside the grid reads give zeros and
// writes do nothing. A persistent object without published properties of its own: objects publish
// the grids they hold.
template <class G> class TXTerrainGrid : public TPersistent
{
public:
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }

  TXTileRecord GetCellTiles(Integer AX, Integer AY) const
  {
    return ContainsCell(AX, AY) ? Self().TileAt(CellIndex(AX, AY)) : TXTileRecord();
  }
  void SetCellTiles(Integer AX, Integer AY, const TXTileRecord& ARecord)
  {
    if (!ContainsCell(AX, AY))
      return;
    Self().TileAt(CellIndex(AX, AY)) = ARecord;
    Self().TilesChanged(AX, AY);
  }
  // Passes every cell's tile record to AEdit(AX, AY, ARecord&) to change in place, telling no one of
  // each cell: the owner's refresh follows (TXTerrain::TilesChanged).
  template <class F> void EditCellTiles(F AEdit)
  {
    for (Integer X = 0; X < FWidth; ++X)
      for (Integer Y = 0; Y < FHeight; ++Y)
        AEdit(X, Y, Self().TileAt(CellIndex(X, Y)));
  }
  // Vertices 0..Width, 0..Height.
  Single GetVertexHeight(Integer AI, Integer AJ) const
  {
    return ContainsVertexIndex(AI, AJ) ? FHeights[VertexIndex(AI, AJ)] : 0.0f;
  }
  void SetVertexHeight(Integer AI, Integer AJ, Single AHeight)
  {
    if (!ContainsVertexIndex(AI, AJ))
      return;
    FHeights[VertexIndex(AI, AJ)] = AHeight;
    Self().HeightChanged(AI, AJ);
  }

  // The heights of every vertex, vertex (i, j) at i * (Height + 1) + j, for edits of the whole grid
  // that tell no one of each vertex: G's HeightsReplaced follows them.
  std::span<Single> VertexHeights() { return FHeights; }
  std::span<const Single> VertexHeights() const { return FHeights; }

  // A, B centred vertex coordinates: vertex (A + Width div 2, B + Height div 2).
  bool ContainsVertex(Integer A, Integer B) const
  {
    return A >= -(FWidth / 2) && A <= FWidth / 2 && B >= -(FHeight / 2) && B <= FHeight / 2;
  }
  // Level points (half-tiles) 0..2 Width - 1, 0..2 Height - 1: cell (A div 2, B div 2), quarter
  // (A and 1) * 2 + (B and 1).
  bool ContainsLevelPoint(Integer A, Integer B) const
  {
    return A >= 0 && A <= 2 * FWidth - 1 && B >= 0 && B <= 2 * FHeight - 1;
  }

  // Every quarter of every cell := ATile with a new variant. Seeds the shared random generator from
  // the clock (or the pinned seed).
  void FillTiles(Byte ATile)
  {
    Randomize();
    for (Integer X = 0; X < FWidth; ++X)
      for (Integer Y = 0; Y < FHeight; ++Y) {
        TXTileRecord R;
        std::fill(std::begin(R.Tiles), std::end(R.Tiles), ATile);
        R.Variant = Byte(Random(256));
        SetCellTiles(X, Y, R);
      }
  }
  // The quarters of the block of (A, B) := ATile, each cell with a new variant.
  void SetTileAt(Integer A, Integer B, Byte ATile)
  {
    TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
      if (!ContainsLevelPoint(I, J))
        return;
      TXTileRecord R = Self().TileAt(CellIndex(I / 2, J / 2));
      R.Tiles[(I & 1) * 2 + (J & 1)] = ATile;
      R.Variant = Byte(Random(256));
      SetCellTiles(I / 2, J / 2, R);
    });
  }
  // Tiles over the brush area of a tile operation whose point is inside.
  void PaintTiles(const TXLevelOperation& AOp)
  {
    if (AOp.Mode != lmTiles || AOp.Target < 0 || !ContainsLevelPoint(AOp.A, AOp.B))
      return;
    TerrainForBrushArea(AOp.A, AOp.B, AOp.Size, AOp.Round != 0, [&](Integer I, Integer J) { SetTileAt(I, J, Byte(AOp.Target)); });
  }

  // The height brushes at centred vertex (A, B) with radius AR. Raise and lower take the square with
  // AFlag set and the disc without; plateau, smooth and random the disc with AFlag set.
  void RaiseHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag) { ChangeHeights(A, B, ADelta, AR, AFlag); }
  void LowerHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag) { ChangeHeights(A, B, -ADelta, AR, AFlag); }
  // ADelta at the centre, half at distance AR, nothing at the square's corners; ASquare takes the
  // whole square, else the disc.
  void ChangeHeights(Integer A, Integer B, Single ADelta, Integer AR, bool ASquare)
  {
    TerrainChangeHeights(Self(), A, B, ADelta, AR, ASquare);
  }
  // AApply false picks the height at the centre (one height for the map and its border regions),
  // true flattens to it.
  void PlateauHeights(Integer A, Integer B, bool AApply, Byte AR, bool AFlag) { TerrainPlateauHeights(Self(), A, B, AApply, AR, AFlag); }
  void SmoothHeights(Integer A, Integer B, Byte AR, bool AFlag) { TerrainSmoothHeights(Self(), A, B, AR, AFlag); }
  // Seeds the shared random generator from the clock (or the pinned seed).
  void RandomHeights(Integer A, Integer B, Single AAmplitude, Byte AR, bool AFlag)
  {
    TerrainRandomHeights(Self(), A, B, AAmplitude, AR, AFlag);
  }
  void SmoothAll() { TerrainSmoothAll(Self()); }
  // Random hills from the shared generator, not seeded here: a seeded generator repeats the relief.
  void RegenerateHeights() { TerrainRegenerateHeights(Self()); }

protected:
  bool ContainsCell(Integer AX, Integer AY) const { return AX >= 0 && AX < FWidth && AY >= 0 && AY < FHeight; }
  bool ContainsVertexIndex(Integer AI, Integer AJ) const { return AI >= 0 && AI <= FWidth && AJ >= 0 && AJ <= FHeight; }
  size_t CellIndex(Integer AX, Integer AY) const { return size_t(AX) * size_t(FHeight) + size_t(AY); }
  size_t VertexIndex(Integer AI, Integer AJ) const { return size_t(AI) * size_t(FHeight + 1) + size_t(AJ); }
  // The size and zeroed heights of a grid of AWidth x AHeight cells; G sizes its cell records.
  void ResizeGrid(Integer AWidth, Integer AHeight)
  {
    FWidth = AWidth;
    FHeight = AHeight;
    FHeights.assign(size_t(AWidth + 1) * size_t(AHeight + 1), 0.0f);
  }

  Integer FWidth = 0;
  Integer FHeight = 0;
  std::vector<Single> FHeights = std::vector<Single>(1, 0.0f);

private:
  G& Self() { return static_cast<G&>(*this); }
  const G& Self() const { return static_cast<const G&>(*this); }
};
