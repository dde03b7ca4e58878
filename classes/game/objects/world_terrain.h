// world_terrain.h - what the world's tag rebuild reads of the map's terrain: the height field's
// height function, the tiles of every terrain cell, the tile block names, and the resource's angle and
// tile tag collections; and that source over the terrain data, its tile block library and the two
// collections. Main thread.
#pragma once

#include "game/terrain/terrain_grid.h"
#include "rtl/types.h"

class TXAngleCollisionTagCollection;
class TXTileCollisionTagCollection;
class TXTerrainData;
class TXTileBlockLibrary;

class TXWorldTerrainSource
{
public:
  virtual ~TXWorldTerrainSource() = default;
  // Terrain cells: rows (z) and columns (x).
  virtual Integer TerrainRows() const = 0;
  virtual Integer TerrainColumns() const = 0;
  // The height field's height at centred vertex coordinates: AP along the rows, AQ along the columns.
  virtual Single Height(Integer AP, Integer AQ) const = 0;
  // The tile record of terrain cell (row, column).
  virtual TXTileRecord CellTiles(Integer ARow, Integer AColumn) const = 0;
  // The name of the tile block at an index of the tile block library.
  virtual String TileBlockName(Integer AIndex) const = 0;
  virtual const TXAngleCollisionTagCollection* AngleTags() const = 0;   // nullptr: none
  virtual const TXTileCollisionTagCollection* TileTags() const = 0;     // nullptr: none
};

// The source over terrain data: terrain row i is the data's y, column j its x; the height at (p, q)
// is the ground height of vertex (q + Width div 2, p + Height div 2). None of the parts is owned.
class TXTerrainDataWorldSource : public TXWorldTerrainSource
{
public:
  TXTerrainDataWorldSource(const TXTerrainData* AData, const TXTileBlockLibrary* ABlocks,
                           const TXAngleCollisionTagCollection* AAngleTags,
                           const TXTileCollisionTagCollection* ATileTags);

  Integer TerrainRows() const override;
  Integer TerrainColumns() const override;
  Single Height(Integer AP, Integer AQ) const override;
  TXTileRecord CellTiles(Integer ARow, Integer AColumn) const override;
  String TileBlockName(Integer AIndex) const override;
  const TXAngleCollisionTagCollection* AngleTags() const override { return FAngleTags; }
  const TXTileCollisionTagCollection* TileTags() const override { return FTileTags; }

private:
  const TXTerrainData* FData;
  const TXTileBlockLibrary* FBlocks;
  const TXAngleCollisionTagCollection* FAngleTags;
  const TXTileCollisionTagCollection* FTileTags;
};
