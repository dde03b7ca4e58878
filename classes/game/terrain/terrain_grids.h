// terrain_grids.h - what the map's terrain grid and the border regions' lighter grids share: the
// shapes and profiles of the height brushes, the random relief, the half-tile blocks and brush areas
// of tile painting, and the size checks of their stored blocks. A grid type G offers Width(), Height(),
// ContainsVertex, GetVertexHeight, SetVertexHeight, BrushGroundHeight (the height smoothing sees) and
// AfterBrush (what a stroke does to the cells it covered). Main thread.
#pragma once

#include <cmath>

#include "rtl/random.h"
#include "rtl/types.h"

class TStream;

// The height PlateauHeights picks and applies, one for the map and its border regions alike.
Single& TerrainPlateauHeight();

// Raises ETerrainData naming ABlock when a side lies outside 0..AMaxSide or the stream holds fewer
// than the heights and ACellBytes per cell that the sizes need.
void CheckTerrainBlock(const char* ABlock, Integer AWidth, Integer AHeight, Integer AMaxSide, Int64 ACellBytes,
                       TStream* AStream);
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
    TerrainChangeHeights(AGrid, X - W / 2, Y - H / 2, Amount, Radius, Square);
  }
  TerrainSmoothAll(AGrid);
}
