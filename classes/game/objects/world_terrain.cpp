// world_terrain.cpp - the tags from the terrain's slopes and tiles, and the smoothing that tidies them.
#include "game/objects/world_terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/objects/world.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/tile_block.h"

// --- TXTerrainDataWorldSource ---

TXTerrainDataWorldSource::TXTerrainDataWorldSource(const TXTerrainData* AData, const TXTileBlockLibrary* ABlocks,
                                                   const TXAngleCollisionTagCollection* AAngleTags,
                                                   const TXTileCollisionTagCollection* ATileTags)
    : FData(AData), FBlocks(ABlocks), FAngleTags(AAngleTags), FTileTags(ATileTags)
{
}

// Without data both sides are 0, so the loops of the rebuild do not run.
Integer TXTerrainDataWorldSource::TerrainRows() const
{
  return FData ? FData->Height() : 0;
}

Integer TXTerrainDataWorldSource::TerrainColumns() const
{
  return FData ? FData->Width() : 0;
}

Single TXTerrainDataWorldSource::Height(Integer AP, Integer AQ) const
{
  // AP and AQ count from the terrain's centre. With a height of 8 the rebuild asks for AP from -4
  // to 4, which become 0 to 8, one more than there are cells because corners are read.
  return FData ? FData->GetGroundHeight(AQ + FData->Width() / 2, AP + FData->Height() / 2) : 0;
}

TXTileRecord TXTerrainDataWorldSource::CellTiles(Integer ARow, Integer AColumn) const
{
  return FData ? FData->GetCellTiles(AColumn, ARow) : TXTileRecord();
}

String TXTerrainDataWorldSource::TileBlockName(Integer AIndex) const
{
  return FBlocks ? FBlocks->GetBlock(AIndex)->TileBlockName : String();
}

// --- the rebuild ---

namespace {

struct TTerrainVector
{
  Double X, Y, Z;
};

TTerrainVector TerrainNormalize(const TTerrainVector& V)
{
  const Double L = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
  // A vector of length zero comes back unchanged instead of being divided by zero.
  return L > 0 ? TTerrainVector{V.X / L, V.Y / L, V.Z / L} : V;
}

// The order of the operands sets the direction of the normal: swapped, a slope of 30 degrees would
// read as 150.
TTerrainVector TerrainCross(const TTerrainVector& A, const TTerrainVector& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

// The slope in degrees of the triangle spanned by U and V.
Single TerrainSlope(const TTerrainVector& U, const TTerrainVector& V)
{
  const TTerrainVector N = TerrainNormalize(TerrainCross(TerrainNormalize(U), TerrainNormalize(V)));
  // Flat ground has N.Y = 1 and gives 0 degrees; a rise of 1 over one cell along a single axis
  // gives N.Y = 0.707 and 45 degrees. The clamp stops rounding just past 1 from making acos return
  // NaN.
  return Single(std::acos(std::clamp(N.Y, -1.0, 1.0)) * 180.0 / std::numbers::pi);
}

}  // namespace

// Each terrain cell covers 2 x 2 world cells. Slopes are written first, tiles fill only what is
// still 0, and smoothing then sees both. Tags are written straight to the grid, so the A* records
// are not updated here.
void TXWorld::UpdateTerrainData(const TXWorldTerrainSource* ATerrain)
{
  if (!ATerrain)
    return;
  const TXAngleCollisionTagCollection* Angles = ATerrain->AngleTags();
  const TXTileCollisionTagCollection* Tiles = ATerrain->TileTags();
  const Integer TR = ATerrain->TerrainRows(), TC = ATerrain->TerrainColumns();
  auto AngleTag = [&](Single AAngle) { return Angles ? Angles->TagForAngle(AAngle) : 0; };
  // Cells beyond the world's grid (a world of another resolution) are left out.
  auto PutSlope = [&](Integer R, Integer C, Integer ATag) {
    if (!FCells.Contains(C, R))
      return;
    // Only an empty cell or a tag known to the angle collection is replaced. A new slope can thus
    // overwrite that of an earlier rebuild, even with 0, while other tags stay.
    const Integer Old = FCells.Tag(R, C);
    if (Old == 0 || (Angles && Angles->HasTag(Old)))
      FCells.SetTag(R, C, ATag);
  };
  for (Integer I = 0; I < TR; ++I)
    for (Integer J = 0; J < TC; ++J) {
      // Rows run against P: with 8 rows, I = 0 reads P = 3 and I = 7 reads P = -4.
      const Integer P = TR / 2 - I - 1, Q = J - TC / 2;
      const Double A = ATerrain->Height(P, Q), B = ATerrain->Height(P + 1, Q);
      const Double C = ATerrain->Height(P, Q + 1), D = ATerrain->Height(P + 1, Q + 1);
      // The square is split along the diagonal from B to C, one triangle with its right angle at
      // A, the other at D. The cells at A and D take their own triangle's slope; the diagonal
      // crosses the other two, which take the steeper.
      const Single First = TerrainSlope({0, A - B, 1}, {1, A - C, 0});
      const Single Second = TerrainSlope({0, D - C, -1}, {-1, D - B, 0});
      PutSlope(2 * I + 1, 2 * J, AngleTag(First));
      PutSlope(2 * I, 2 * J + 1, AngleTag(Second));
      const Integer Steeper = AngleTag(std::max(First, Second));
      PutSlope(2 * I, 2 * J, Steeper);
      PutSlope(2 * I + 1, 2 * J + 1, Steeper);
    }
  if (Tiles)
    for (Integer I = 0; I < TR; ++I)
      for (Integer J = 0; J < TC; ++J) {
        const TXTileRecord Record = ATerrain->CellTiles(I, J);
        // The order must match Record.Tiles: index 1 is the next row, index 2 the next column.
        const Integer Cells[4][2] = {{2 * I, 2 * J}, {2 * I + 1, 2 * J}, {2 * I, 2 * J + 1}, {2 * I + 1, 2 * J + 1}};
        for (int K = 0; K < 4; ++K) {
          const Integer R = Cells[K][0], C = Cells[K][1];
          if (FCells.Contains(C, R) && FCells.Tag(R, C) == 0)
            FCells.SetTag(R, C, Tiles->TagForTileBlock(ATerrain->TileBlockName(Record.Tiles[K])));
        }
      }
  SmoothTerrainTags(ATerrain);
  // Comes after the smoothing, because neither step keeps the blocked flags up to date.
  UpdateBlockFlags();
}

// A single pass that rewrites the tags in place, so each cell sees what the rules did to earlier
// ones, and the scan order affects the result.
void TXWorld::SmoothTerrainTags(const TXWorldTerrainSource* ATerrain)
{
  if (!ATerrain)
    return;
  const Integer R = std::min(2 * ATerrain->TerrainRows(), RowCount());
  const Integer C = std::min(2 * ATerrain->TerrainColumns(), ColumnCount());
  auto Tag = [&](Integer AR, Integer AC) { return FCells.Tag(AR, AC); };
  auto Set = [&](Integer AR, Integer AC, Integer ATag) { FCells.SetTag(AR, AC, ATag); };
  // A tag of 1 is neither Blocked nor Open. None of the rules overwrites it, and it stops those
  // that ask for open neighbours.
  auto Blocked = [&](Integer AR, Integer AC) { return Tag(AR, AC) >= 2; };
  auto Open = [&](Integer AR, Integer AC) { return Tag(AR, AC) <= 0; };
  // Orthogonal neighbours in the order (i+1, j), (i-1, j), (i, j+1), (i, j-1); then the diagonals.
  static constexpr Integer Orth[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static constexpr Integer Diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  // Does no bounds check, so the cell must have neighbours on all sides.
  auto CountBlocked = [&](Integer AR, Integer AC, const Integer (*ASteps)[2]) {
    Integer N = 0;
    for (int K = 0; K < 4; ++K)
      N += Blocked(AR + ASteps[K][0], AC + ASteps[K][1]) ? 1 : 0;
    return N;
  };
  // Inner leaves room for one neighbour on each side; Narrow leaves two, for the rules that look
  // two cells away.
  auto Inner = [&](Integer AR, Integer AC) { return AR >= 1 && AR <= R - 2 && AC >= 1 && AC <= C - 2; };
  auto Narrow = [&](Integer AR, Integer AC) { return AR >= 2 && AR <= R - 3 && AC >= 2 && AC <= C - 3; };

  for (Integer I = 1; I <= R - 2; ++I)
    for (Integer J = 1; J <= C - 2; ++J) {
      // 1. An isolated blocked cell goes.
      if (Blocked(I, J) && Open(I + 1, J) && Open(I - 1, J) && Open(I, J + 1) && Open(I, J - 1) &&
          Open(I + 1, J + 1) && Open(I + 1, J - 1) && Open(I - 1, J + 1) && Open(I - 1, J - 1))
        Set(I, J, 0);
      // 2. Diagonal gaps close.
      if (Blocked(I, J) && Blocked(I + 1, J + 1) && Open(I + 1, J) && Open(I, J + 1)) {
        Set(I + 1, J, Tag(I, J));
        Set(I, J + 1, Tag(I, J));
      }
      if (Blocked(I, J + 1) && Blocked(I + 1, J) && Open(I, J) && Open(I + 1, J + 1)) {
        const Integer T = Tag(I, J + 1);
        Set(I, J, T);
        Set(I + 1, J + 1, T);
      }
      // 3. Dead ends fill up to their mouth.
      if (Open(I, J) && CountBlocked(I, J, Orth) == 3) {
        // The last blocked neighbour in Orth order gives the tag: with 2 below, 3 above and 4 to
        // the left, the cell becomes 4.
        Integer T = 0;
        for (const auto& S : Orth)
          if (Blocked(I + S[0], J + S[1]))
            T = Tag(I + S[0], J + S[1]);
        Set(I, J, T);
        Integer CR = I, CC = J;
        // Walks out through the one neighbour that is not blocked. The cell just filled counts as
        // a wall of the next, so a corridor closes cell by cell until one has fewer than three.
        // Each step blocks an open cell, so the walk ends.
        for (;;) {
          Integer NR = CR, NC = CC;
          for (const auto& S : Orth)
            if (!Blocked(CR + S[0], CC + S[1])) {
              NR = CR + S[0], NC = CC + S[1];
              break;
            }
          if ((NR == CR && NC == CC) || !Inner(NR, NC) || !Open(NR, NC) || CountBlocked(NR, NC, Orth) != 3)
            break;
          Set(NR, NC, T);
          CR = NR, CC = NC;
        }
      }
      if (!Narrow(I, J))
        continue;
      // 4. A one-cell gap between a stub and the wall beside it closes.
      Integer Count = CountBlocked(I, J, Orth);
      if (Count == 1 && CountBlocked(I, J, Diag) == 0) {
        // Becomes the step towards the single blocked neighbour, the direction in which the walk
        // below follows the stub.
        Integer DR = 0, DC = 0;
        for (const auto& S : Orth)
          if (Blocked(I + S[0], J + S[1]))
            DR = S[0], DC = S[1];
        const Integer F = Tag(I + DR, J + DC);
        // Across d, the negative side first.
        const Integer Sides[2][2] = {{DR != 0 ? 0 : -1, DR != 0 ? -1 : 0}, {DR != 0 ? 0 : 1, DR != 0 ? 1 : 0}};
        Integer SR = 0, SC = 0;
        bool Taken = false;
        // A side qualifies when the cell next to (I, J) is open and the one behind it is blocked;
        // the first that fits is kept.
        for (const auto& S : Sides)
          if (!Taken && Open(I + S[0], J + S[1]) && Blocked(I + 2 * S[0], J + 2 * S[1])) {
            SR = S[0], SC = S[1];
            Taken = true;
          }
        if (Taken) {
          const Integer R0 = I + DR, C0 = J + DC;
          Integer Steps = 0;
          for (;;) {
            const Integer NR = R0 + (Steps + 1) * DR, NC = C0 + (Steps + 1) * DC;
            if (!Narrow(NR, NC))
              break;
            Count = CountBlocked(NR, NC, Orth);
            // Counted before the test, so the cell at which the stub changes shape is still
            // included, whereas one outside Narrow is not.
            ++Steps;
            if (Count != 2 || CountBlocked(NR, NC, Diag) != 0 || !Open(NR + SR, NC + SC) ||
                !Blocked(NR + 2 * SR, NC + 2 * SC))
              break;
          }
          // Fills the gap beside the stub, not the stub itself. From (5, 5) with direction (0, 1),
          // side (-1, 0) and Steps = 2, the cells are (4, 6), (4, 7) and (4, 8).
          for (Integer K = 0; K <= Steps; ++K) {
            const Integer XR = R0 + K * DR + SR, XC = C0 + K * DC + SC;
            if (Tag(XR, XC) != 1)
              Set(XR, XC, F);
          }
        }
      }
      // 5. Two-cell stubs standing alone go.
      if (Count == 1 && Blocked(I, J)) {
        // The partner's only blocked orthogonal neighbour is then (I, J) itself. Diagonals are not
        // looked at, so a pair touching others by a corner goes too.
        if (Blocked(I, J + 1) && CountBlocked(I, J + 1, Orth) == 1) {
          Set(I, J, 0);
          Set(I, J + 1, 0);
        }
        if (Blocked(I + 1, J) && CountBlocked(I + 1, J, Orth) == 1) {
          Set(I, J, 0);
          Set(I + 1, J, 0);
        }
      }
    }
}
