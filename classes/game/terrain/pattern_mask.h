// pattern_mask.h - the pattern mask: one byte per map cell (0 free, any other value marked), the
// rectangle a capture takes, the fill of a free region, and the translucent overlay of the marked
// cells on the terrain, limited to the view of its own frustum. The mask owns its cells and that
// frustum. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"

class TXTerrain;
class TXViewFootprint;

class TXPatternMask : public TQVRBaseSceneObject
{
public:
  explicit TXPatternMask(TComponent* AOwner = nullptr);
  ~TXPatternMask() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Rows() const { return FRows; }
  Integer Columns() const { return FColumns; }
  // Reallocates and clears the cells; negative sides count as 0.
  void SetSize(Integer ARows, Integer AColumns);
  void Clear();
  Byte GetValue(Integer ARow, Integer AColumn) const;          // 0 outside
  void SetValue(Integer ARow, Integer AColumn, Byte AValue);   // ignored outside
  const std::vector<Byte>& Cells() const { return FCells; }    // row-major

  // The cell (column, row) under a point, in scene x and z (possibly outside the grid).
  void XZToCell(Single AX, Single AZ, Integer& AColumn, Integer& ARow) const;
  void PointToCell(const TVector3f& APoint, Integer& AColumn, Integer& ARow) const { XZToCell(APoint.X, APoint.Z, AColumn, ARow); }
  // Scene x and z of the cell's lowest corner.
  void CellToPoint(Integer ARow, Integer AColumn, Single& AX, Single& AZ) const;

  // The rectangle's corners, stored as (x, y, -z).
  TVector3f Corner1{0, 0, 0}, Corner2{0, 0, 0};
  // Marks 1 in every free cell reachable from the cell under (AX, AZ) through edge neighbours, inside
  // the grid and the rectangle; nothing unless that cell is free and inside both. Uses no recursion.
  void FillAt(Single AX, Single AZ);

  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* AValue) { FTerrain = AValue; }
  // The frustum that gives the ground under the current view, which the overlay is limited to (the
  // render tree gives one); nullptr: the whole mask is drawn.
  void SetFrustum(std::unique_ptr<TXViewFootprint> AFrustum);
  TXViewFootprint* Frustum() const { return FFrustum.get(); }
  Single Lift = 0.01f;
  TVector4f Color{1, 0, 0, 1};

  // The marked cells over the terrain and the rectangle in magenta; nothing without a terrain or cells.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The cell range the overlay draws (first and last column and row, clamped); false when none.
  bool DrawRange(TQVRRenderContextInfo& ARci, Integer& AC0, Integer& AR0, Integer& AC1, Integer& AR1);

private:
  Integer FRows = 0, FColumns = 0;
  std::vector<Byte> FCells;
  TXTerrain* FTerrain = nullptr;              // not owned
  std::unique_ptr<TXViewFootprint> FFrustum;
};
