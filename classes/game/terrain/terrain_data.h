// terrain_data.h - the map's ground as plain grids: the height of every vertex, the tiles of every
// quarter cell, the level, ramp flag and water of every quarter, cached height bounds per 8 x 8 cells
// and the cells' cliff and water objects; the height brushes, the level painting that keeps every cell
// within two levels, and the terrain data block of map files.
// Owns its grids only: the cell objects belong to the scene and are merely referred to. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "game/terrain/terrain_grid.h"

class TStream;
class TXCliffProxy;
class TXWaterProxy;

// The largest side of the map's grid.
inline constexpr Integer cTerrainMaxSide = 1024;

// The terraces of a cell, 13 bytes in files.
struct TXCellInfo
{
  ShortInt Levels[4] = {0, 0, 0, 0};   // one level is one height unit
  Byte Ramps[4] = {0, 0, 0, 0};        // 1: the quarter is part of a ramp
  ShortInt CliffSet = 0;               // the terrain set entry whose cliffs stand here; negative: none
  Byte CliffVariant = 0;
  ShortInt WaterIndex = -1;            // -1 (255 in files): no water
  ShortInt WaterLevel = 0;
  Byte Changed = 0;                    // 1: the cell's cliff and water objects must be rebuilt
};
static_assert(sizeof(TXCellInfo) == 13);

// A cell as the terrain data block stores it: its tiles, then its terraces.
struct TXCellRecord
{
  TXTileRecord Tiles;
  TXCellInfo Info;
};
static_assert(sizeof(TXCellRecord) == 18);

// A label and a cell count offered for new maps.
struct TXMapSize
{
  const char* Label;
  Integer Cells;
};
extern const TXMapSize TerrainMapSizes[13];

class TXTerrainData : public TXTerrainGrid<TXTerrainData>
{
public:
  using TBeforeChangeEvent = std::function<void(TXTerrainData* ASender)>;
  // AX, AY: a cell; for a height, the cell the vertex is the first corner of (x, Height - y).
  using TCellChangedEvent = std::function<void(TXTerrainData* ASender, Integer AX, Integer AY)>;

  TXTerrainData();
  ~TXTerrainData() override;   // runs OnBeforeChange first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TXTerrainData(const TXTerrainData&) = delete;
  TXTerrainData& operator=(const TXTerrainData&) = delete;

  static constexpr Integer SectorSize() { return 8; }

  // Runs OnBeforeChange and makes new grids: tiles 0, levels 0 with cliff set 0, no water, heights 0.
  // Raises ETerrainData (before anything changes) for a side outside 0..1024.
  void SetSize(Integer AWidth, Integer AHeight);

  // Outside the grid the read gives the default (level 0, no water) and the write does nothing. A
  // write inside (as of the tiles and the heights) runs OnCellChanged.
  TXCellInfo GetCellInfo(Integer AX, Integer AY) const { return ContainsCell(AX, AY) ? InfoAt(AX, AY) : TXCellInfo(); }
  void SetCellInfo(Integer AX, Integer AY, const TXCellInfo& AInfo);
  // Every cell's Changed := 1, as SetCellInfo would write them one by one (columns first).
  void MarkAllCellsChanged();

  // The ground height bounds of sector (AS, AT) (0..Width div 8, 0..Height div 8; 0 outside),
  // recomputed when stale.
  Single GetSectorMinHeight(Integer AS, Integer AT);
  Single GetSectorMaxHeight(Integer AS, Integer AT);
  // Over the whole grid; GetMinHeight recomputes both bounds when stale, MaxHeight keeps the maximum.
  Single GetMinHeight();
  Single GetMaxHeight() { GetMinHeight(); return FMaxHeight; }
  Single MaxHeight() const { return FMaxHeight; }

  TXCliffProxy* GetCliffProxy(Integer AX, Integer AY) const;   // nullptr outside
  bool HasCliffProxies() const { return FCliffCount > 0; }
  void SetCliffProxy(Integer AX, Integer AY, TXCliffProxy* AProxy);
  TXWaterProxy* GetWaterProxy(Integer AX, Integer AY) const;
  void SetWaterProxy(Integer AX, Integer AY, TXWaterProxy* AProxy);

  // The vertex height plus the level of the cell it is the first corner of, and half a level at the
  // foot of a ramp.
  Single GetGroundHeight(Integer AI, Integer AJ) const;

  // After a write of VertexHeights: the cached height bounds of every sector and of the grid go stale.
  void HeightsReplaced() { InvalidateAllSectors(); }

  // Levels and cliff set := ALevel, no water; ramp flags stay.
  void ResetCellInfo(ShortInt ALevel);
  void FillHeights(Single AHeight);

  // Dry quarters of a watered cell keep their corners at height 0 or above.
  void LiftDryCorners(Integer AX, Integer AY);
  // Water below every quarter of its cell goes.
  void DropSubmergedWater(Integer AX, Integer AY);

  // The terrain data block. Reading checks the sizes (each 0..1024) and the bytes they need, raising
  // ETerrainData "Terrain data block: ..." before anything changes; a complete block replaces the
  // grids (after OnBeforeChange), clears the cell objects' references and flags every cell changed.
  void ReadFromStream(TStream* AStream);
  // Writes every changed flag as 0 and clears them.
  void WriteToStream(TStream* AStream);

  // Level points as ContainsLevelPoint says.
  Integer GetLevelAt(Integer A, Integer B) const;      // 0 outside
  Byte GetRampFlagAt(Integer A, Integer B) const;      // 0 outside
  // Sets or clears the ramp flag of the quarter at (A, B); a change flags the cell changed.
  void SetRampFlagAt(Integer A, Integer B, bool AFlag);
  // The lowest quarter level of the cells holding the 2 x 2 block of (A, B); 127 when none is inside.
  Integer GetMinLevelAround(Integer A, Integer B) const;
  // The cliff set index of the first cell of the block that shows a cliff block; ACliffSet unchanged
  // when none does.
  void GetCliffSetAtPoint(Integer A, Integer B, Integer& ACliffSet) const;
  // The cell's own cliff set index, else the first one of its eight neighbours; -1 when none or outside.
  Integer GetCellCliffSet(Integer AX, Integer AY) const;
  // On every point of the block of (A, B): the level set to (or raised by) AValue, saturating at the
  // ends of a signed byte; the cliff set, a new cliff variant, the changed flag; water under the
  // new ground goes.
  void SetLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet);
  void AddLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet);
  // Lays water on the dry cells of the block of (A, B).
  void SetWaterAt(Integer A, Integer B, ShortInt ALevel, ShortInt AWater);

  void PaintLevels(const TXLevelOperation& AOp);
  void PaintWater(const TXLevelOperation& AOp);
  void PlaceRamp(const TXLevelOperation& AOp);
  // Raises dry ground beside water above the water level.
  void RaiseShore(Integer A, Integer B, ShortInt ACliffSet);
  // Steps the level at the operation's point to its target, spreading the change in rings so that no
  // cell around spans three levels; returns the spread radius. The spreading ends at the grid's edge,
  // even where a cell further in spans three levels already.
  Integer MoveLevelTo(const TXLevelOperation& AOp);
  // The partner of a cell in a ramp that spans two cells; false when there is none.
  bool FindRampPair(Integer AX, Integer AY, Integer& APartnerX, Integer& APartnerY) const;

  TBeforeChangeEvent OnBeforeChange;
  TCellChangedEvent OnCellChanged;

  // What the brushes of the grid see and do after a stroke: the ground height, and lifting the dry
  // corners of the watered cells the stroke covered.
  Single BrushGroundHeight(Integer AI, Integer AJ) const { return GetGroundHeight(AI, AJ); }
  void AfterBrush(Integer A, Integer B, Integer AR);

private:
  friend class TXTerrainGrid<TXTerrainData>;
  struct TSector
  {
    Single Min = 0, Max = 0;
    bool Valid = false;
  };

  TXTileRecord& TileAt(size_t AIndex) { return FCells[AIndex].Tiles; }
  const TXTileRecord& TileAt(size_t AIndex) const { return FCells[AIndex].Tiles; }
  TXCellInfo& InfoAt(Integer AX, Integer AY) { return FCells[CellIndex(AX, AY)].Info; }
  const TXCellInfo& InfoAt(Integer AX, Integer AY) const { return FCells[CellIndex(AX, AY)].Info; }
  void TilesChanged(Integer AX, Integer AY);
  void HeightChanged(Integer AI, Integer AJ);
  Integer SectorRows() const { return FHeight / 8 + 1; }
  void Allocate(Integer AWidth, Integer AHeight);
  // The sector records (all stale) and the cell object references (all none) for the grid's size.
  void AllocateDerived();
  void InvalidateAllSectors();
  void InvalidateVertexSectors(Integer AI, Integer AJ);
  void UpdateSector(Integer AS, Integer AT);
  TSector& Sector(Integer AS, Integer AT);
  // The sector's record, recomputed when stale; nullptr outside the sector grid.
  const TSector* FreshSector(Integer AS, Integer AT);
  void ChangeLevelAt(Integer A, Integer B, Integer AValue, ShortInt ACliffSet, bool AAdd);
  // Raises the ring AM cells around the operation's point where it lies three levels off the ring
  // inside; false when no point of the ring lies in the grid or one step beyond it.
  bool SpreadRing(const TXLevelOperation& AOp, Integer AM, Integer AStep);
  bool CellsAroundSpanBelowThree(Integer AX, Integer AY, Integer AReach) const;
  void FlagRampPoint(Integer A, Integer B, ShortInt ACliffSet);

  std::vector<TXCellRecord> FCells;   // x * H + y, the order of the stored block
  std::vector<TSector> FSectors;
  std::vector<TXCliffProxy*> FCliffProxies;   // not owned
  Integer FCliffCount = 0;                     // the cells FCliffProxies gives a proxy
  std::vector<TXWaterProxy*> FWaterProxies;   // not owned
  Single FMinHeight = 0;
  Single FMaxHeight = 0;
  bool FBoundsValid = false;
  Int64 FWaterCells = 0;   // cells with water: a dry grid skips the shore rules after a stroke
};

// The highest and lowest quarter level of a cell.
Integer CellMaxLevel(const TXCellInfo& AInfo);
Integer CellMinLevel(const TXCellInfo& AInfo);
// A level kept within a signed byte. Why saturated: a wrapped level would turn a peak into a pit.
ShortInt SaturateLevel(Integer AValue);
