// terrain.h - the terrain object: the map's ground, owning its terrain data grid and referring to the
// terrain set it is painted with; its size, the height brushes of scripts and tools, level, ramp,
// water and tile painting, and the terrain block of map files. The cell objects (cliffs, water), the
// height field and the borders are the terrain's display and are built on screen. Main thread.
#pragma once

#include <memory>

#include "game/terrain/terrain_data.h"
#include "qvrbase/scene/base_scene_object.h"

class TStream;
class TXHeightField;
class TXTerrainSet;

// Why an alias: the terrain is a dummy cube of the scene, and takes that base by changing this line.
using TXTerrainBase = TQVRBaseSceneObject;

// The brush of Paint, 8 bytes as scripts pass it.
struct TXPaintBrush
{
  ShortInt tileBrush = -1;    // tile index to paint; negative: none
  ShortInt cliffBrush = -1;   // cliff set written where levels change; negative: none
  ShortInt waterBrush = -1;   // water index to lay; negative: none
  Byte ramp = 0;              // 1: place a ramp instead of painting
  Byte cliffApply = 2;        // the level change 0..4: -2, -1, 0, +1, +2
  ShortInt level = 0;         // the target level
  Byte size = 0;              // radius in cells
  Byte round = 0;             // 1: disc, 0: square
};
static_assert(sizeof(TXPaintBrush) == 8);

class TXTerrain : public TXTerrainBase
{
public:
  using TOwnerArg = TComponent*;
  explicit TXTerrain(TComponent* AOwner);
  ~TXTerrain() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsBlended() override { return false; }

  TXTerrainData* TerrainData() const { return FTerrainData.get(); }
  TXHeightField* HeightField() const { return FHeightField.get(); }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetWidth(Integer AValue) { SetSize(AValue, FHeight); }
  void SetHeight(Integer AValue) { SetSize(FWidth, AValue); }
  // Raises ETerrainData for a side outside 0..1024, leaving the terrain as it was.
  void SetSize(Integer AWidth, Integer AHeight);
  TXTerrainSet* TerrainSet() const { return FTerrainSet; }
  void SetTerrainSet(TXTerrainSet* ASet);   // nullptr is ignored

  // Position (0, 0, 0), size 0 x 0 with tile 0; the terrain set stays.
  void Reset();
  void FillTiles(Byte ATile);
  void RegenerateHeights();
  // Flags every cell changed and rebuilds the cell objects.
  void UpdateAll();
  void UpdateCellCliff(Integer AX, Integer AY);
  void RefreshCellObjects(Integer AX, Integer AY);

  // The script brushes at centred vertex (AX, AY) with radius AR and the script's round flag; each
  // flags the cells it covered changed.
  void RaiseBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound);
  void LowerBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound);
  void PlateauBrush(Integer AX, Integer AY, bool AApply, Byte AR, bool ARound);
  void SmoothBrush(Integer AX, Integer AY, Byte AR, bool ARound);
  void RandomHeightBrush(Integer AX, Integer AY, Single AAmplitude, Byte AR, bool ARound);

  // Paints at plane point (AX, AY) with AApply; without, stores into ABrush.level the level under
  // the point plus the brush's level change (kept within a signed byte).
  void Paint(TXPaintBrush& ABrush, bool AApply, Single AX, Single AY);
  // The ground height at map point (AX, AZ) (cells from the map centre), between the ground heights of
  // the four vertices around it; 0 outside the grid.
  Single GetHeightAt(Single AX, Single AZ) const;
  Integer GetLevelAt(Integer A, Integer B) const;
  Byte GetRampFlagAt(Integer A, Integer B) const;
  // A flagged quarter at the top of a ramp: one straight step of one level, or the inner corner of
  // a cell with three raised quarters.
  bool IsRampPoint(Integer A, Integer B) const;
  // A quarter at the foot of a ramp: a ramp point lies up to three half-tiles toward its cell's inside.
  bool IsRampNeighbour(Integer A, Integer B) const;
  // Takes the flags off the block of (A, B) when it no longer belongs to a ramp.
  void ClearStrayRampFlags(Integer A, Integer B);

  // The terrain block of map files: the borders flag, the terrain data block, the borders block.
  // Reading raises ETerrainData for a block it cannot take, leaving the terrain as it was.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream);

private:
  void RefreshBrushRing(Integer AX, Integer AY, Integer AR);
  // Raises the shores, clears stray ramp flags and rebuilds the cliffs AR cells around cell (ACX, ACY).
  void AfterPaintPasses(Integer ACX, Integer ACY, Integer AR, ShortInt ACliffSet);
  bool IsStraightRampPoint(Integer A, Integer B, Integer ALevel) const;

  std::unique_ptr<TXTerrainData> FTerrainData;
  std::unique_ptr<TXHeightField> FHeightField;
  TXTerrainSet* FTerrainSet = nullptr;   // not owned
  Integer FWidth = 0;
  Integer FHeight = 0;
};
