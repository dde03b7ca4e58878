// tile_smooth.h - SmoothTiles rules: chains of tile names along which neighbouring samples of
// unrelated tiles are moved one step towards each other, repeated pass after pass. The list owns
// its rules; names resolve in the terrain set of the current season. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "game/generator/generator_params.h"

class TXSeasonSet;

class TXTileSmooth
{
public:
  Integer Count() const { return Integer(Chain.size()); }
  std::vector<TXTileCover> Chain;
};

// A tile grid indexed [x][y]: Data[x * Side + y].
struct TXTileGridRef
{
  Byte* Data = nullptr;
  Integer Side = 0;
  Byte& At(Integer AX, Integer AY) const { return Data[size_t(AX) * size_t(Side) + size_t(AY)]; }
};

class TXTileSmoothList : public TXGenList<TXTileSmooth>
{
public:
  // The season set whose current terrain set resolves the names; nullptr: none.
  std::function<TXSeasonSet*()> SeasonSet;

  TXTileSmooth* AddRule() { return Add(); }
  // A missing file changes nothing (true); false for a document that does not parse (no rules).
  bool LoadFromFile(const String& AFileName);
  // One rule per section from its struct "SmoothTiles", then every entry resolved.
  bool LoadFromStream(TStream* AStream);
  void Resolve();

  // The new tiles of a pair, -1 where it keeps its tile.
  struct TPair
  {
    Integer A = -1, B = -1;
  };
  TPair ResolvePair(Integer ATileA, Integer ATileB) const;
  // APasses passes over vertices AX0..AX1 by AY0..AY1 of the grid, changed in place.
  void SmoothPass(Integer AX0, Integer AY0, Integer AX1, Integer AY1, const TXTileGridRef& ATiles, Integer APasses) const;
};
