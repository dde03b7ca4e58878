// terrain.h - the terrain object: the map's ground, owning its terrain data grid and referring to the
// terrain set it is painted with; its size, the height brushes of scripts and tools, level, ramp,
// water and tile painting, and the terrain block of map files. The cell objects (cliffs, water), the
// height field and the borders are the terrain's display and are built on screen. Main thread.
#pragma once

#include <vector>

#include <memory>

#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/mesh/shader_lod.h"
#include "qvrbase/scene/dummy_cube.h"

class TStream;
class TXCliffProxy;
class TXHeightField;
class TXSeasonSet;
class TXSeasonSetLibrary;
class TXTerrainBorders;
class TXTerrainSet;
class TXWaterProxy;

using TXTerrainBase = TQVRDummyCube;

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
// The editor's terrain brush as the palette starts it: the bytes 255, 255, 255, 0, 2, 0, 0, 0
// (nothing to lay, level change 0).
inline void ResetTerrainBrush(TXPaintBrush& ABrush) { ABrush = TXPaintBrush(); }

class TXTerrain : public TXTerrainBase
{
public:
  using TOwnerArg = TComponent*;
  explicit TXTerrain(TComponent* AOwner);
  ~TXTerrain() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsBlended() override { return false; }
  // The children, the water cells among them kept for last and drawn in one water pass.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // While the children are drawn, a water cell hands itself over instead of drawing (false when the
  // terrain draws no water pass).
  bool DeferWater(TXWaterProxy* AProxy);

  TXTerrainData* TerrainData() const { return FTerrainData.get(); }
  TXHeightField* HeightField() const { return FHeightField; }
  // The node that receives the cliff and water objects; by default a plain child of the terrain.
  // Set it with the pools it draws them from (before the cells have objects: those standing stay
  // where they are until rebuilt).
  TQVRBaseSceneObject* ParentSceneObject() const { return FParentSceneObject; }
  void SetParentSceneObject(TQVRBaseSceneObject* ANode);   // nullptr: the terrain's own node
  TXTerrainRenderPools* RenderPools() const { return FRenderPools; }
  void SetRenderPools(TXTerrainRenderPools* APools);       // nullptr: no pools
  TXTerrainWater* WaterManager() const { return FWaterManager; }
  void SetWaterManager(TXTerrainWater* AManager);          // nullptr: the default water
  // The distances the cliffs are drawn within: one shader LOD, 0..60 in colour passes and 0..25 in
  // passes without colour output, one pool for every material there.
  TXShaderLODList& ShaderLODList() { return FShaderLODList; }
  // A cell object the terrain holds was freed by its parent node (which frees its children): the
  // cell forgets it.
  void CellObjectFreed(TQVRBaseSceneObject* AObject);
  // The borders around the map; by default the terrain's own.
  TXTerrainBorders* Borders() const { return FBorders; }
  void SetBorders(TXTerrainBorders* ABorders);
  // Shows the map's season set: the library keeps it alive, the height field takes its season and
  // the terrain its terrain set. nullptr is ignored.
  void SetSeasonSet(TXSeasonSetLibrary* ALibrary, TXSeasonSet* ASet);
  // The cliff proxies the terrain holds and the deformed blocks they share.
  Integer CliffProxyCount() const { return FCliffProxyCount; }
  Integer WaterProxyCount() const { return FWaterProxyCount; }
  void SetCellCliff(Integer AX, Integer AY, const String& ACode);
  // The code and variant the cell's cliff was built with; "" without a cliff.
  String CellCliffCode(Integer AX, Integer AY) const;

  // Ground queries at plane point (AX, AY), AY being the negated scene z.
  Single GetHeightAt(Single AX, Single AY) const;
  // The stepped height of the cell under the point: its vertex heights plus the level of the quarter
  // there, ramps kept as the steps they climb (a ramp's smooth heights left out); the border height
  // outside the map. Lines of sight sample it.
  Single GetCellHeightAt(Single AX, Single AY) const;
  Single GetSurfaceHeight(Single AX, Single AY) const;
  Single GetBorderHeightAt(Single AX, Single AY) const;
  TVector3f GetNormalAt(Single AX, Single AY) const;
  // The corners of the ground triangle under scene point (x, _, z), in scene space (the height
  // field's override heights where levels are raised near it; a border region's outside the map).
  void GetTriangleAt(const TVector3f& APoint, TVector3f& P1, TVector3f& P2, TVector3f& P3) const;
  Single GetVertexGroundHeight(Single AX, Single AY);
  // The ground bounds of the 8 x 8 sectors under the points' rectangle (scene x and z).
  void GetSectorHeightRange(const TVector3f APoints[4], Single& AMin, Single& AMax);
  // The ray meets the ground; APoint gets the hit, or the nearest boundary point of the walk area
  // when the ray leaves it. A ray of no length is a hit that writes nothing.
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  // Draws the ground cover between the height field's cover box corners.
  void RenderCover(TQVRRenderContextInfo& ARci);
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetWidth(Integer AValue) { SetSize(AValue, FHeight); }
  void SetHeight(Integer AValue) { SetSize(FWidth, AValue); }
  // Raises ETerrainData for a side outside 0..1024, leaving the terrain as it was.
  void SetSize(Integer AWidth, Integer AHeight);
  TXTerrainSet* TerrainSet() const { return FTerrainSet; }
  void SetTerrainSet(TXTerrainSet* ASet);   // nullptr is ignored
  // The terrain and its height field drop their terrain set; run when the terrain set library frees its sets.
  void ReleaseTerrainSet();

  // Position (0, 0, 0), size 0 x 0 with tile 0; the terrain set stays.
  void Reset();
  void FillTiles(Byte ATile);
  void RegenerateHeights();
  // Flags every cell changed and rebuilds the cell objects.
  void UpdateAll();
  // After the heights of the whole grid were written in place (VertexHeights): the height bounds,
  // the mesh of every sector and the objects of every cell that has one, refreshed once.
  void HeightsChanged();
  // After the tiles of many cells were changed in place (EditCellTiles): the mesh of every sector.
  void TilesChanged();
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
  Integer GetLevelAt(Integer A, Integer B) const;
  Byte GetRampFlagAt(Integer A, Integer B) const;
  // A flagged quarter at the top of a ramp: one straight step of one level, the raised end of a ramp
  // along a step, or the inner corner of a cell with three raised quarters.
  bool IsRampPoint(Integer A, Integer B) const;
  // A quarter at the foot of a ramp: a ramp point lies up to three half-tiles toward its cell's inside.
  bool IsRampNeighbour(Integer A, Integer B) const;
  // Takes the flags off the block of (A, B) when it no longer belongs to a ramp.
  void ClearStrayRampFlags(Integer A, Integer B);

  // The terrain block of map files: the borders flag, the terrain data block, the borders block.
  // Reading checks the whole block first and raises ETerrainData for one it cannot take, leaving
  // the terrain and its borders as they were.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream);

private:
  void RefreshBrushRing(Integer AX, Integer AY, Integer AR);
  // Raises the shores, clears stray ramp flags and rebuilds the cliffs AR cells around cell (ACX, ACY).
  void AfterPaintPasses(Integer ACX, Integer ACY, Integer AR, ShortInt ACliffSet);
  bool IsStraightRampPoint(Integer A, Integer B, Integer ALevel) const;
  bool IsEdgeRampPoint(Integer A, Integer B) const;
  void RemoveCellObjects(Integer AX, Integer AY);
  // Cell (AX, AY) rebuilt: AInfo written back unchanged-flagged, its objects freed, then its cliff
  // (of ACliffCode; none for nullptr) and its water made anew.
  void ReplaceCellObjects(Integer AX, Integer AY, TXCellInfo AInfo, const String* ACliffCode);
  void FreeCellObjects();
  TXCliffProxy* BuildCliffProxy(Integer AX, Integer AY, const String& ACode);
  void BuildWaterProxy(Integer AX, Integer AY);
  void AddCliffProxy(TXCliffProxy* AProxy);
  void ReleaseCliffMaster(TXCliffProxy* AProxy);
  // AOverrides false: the vertex heights and the quarter level even where the height field's
  // override heights would stand.
  Single TriangleHeight(Single AX, Single AZ, bool ALevels, bool AOverrides = true) const;
  // The map triangle under (AX, AZ): true when the height field's override heights were used.
  // AAllAround: overrides looked for at the nine level points two apart around the point, not only
  // along the axes.
  bool MapTriangle(Single AX, Single AZ, bool ALevels, TVector3f& PA, TVector3f& PB, TVector3f& PC,
                   bool AAllAround = false) const;
  // The border region's triangle under plane point (AX, AY) in the region's own axes (AU, AV the
  // point there); false inside the map or without a region.
  bool BorderTriangle(Single AX, Single AY, TVector3f& PA, TVector3f& PB, TVector3f& PC, Single& AU, Single& AV) const;
  bool LevelOverrideNear(Integer A, Integer B, Integer AReach) const;
  Integer BorderFrame(Single AValue) const;
  Single BorderWidth() const;

  std::unique_ptr<TXTerrainData> FTerrainData;
  TXHeightField* FHeightField = nullptr;                   // a child of the terrain
  TQVRBaseSceneObject* FOwnNode = nullptr;                 // a child of the terrain
  TQVRBaseSceneObject* FParentSceneObject = nullptr;       // not owned
  TXTerrainRenderPools* FRenderPools = nullptr;            // not owned
  TXTerrainWater FDefaultWater;
  TXTerrainWater* FWaterManager = &FDefaultWater;          // not owned
  std::vector<TXWaterProxy*> FDeferredWater;               // not owned: the pass's water cells
  bool FDeferringWater = false;
  TXShaderLODList FShaderLODList;
  std::unique_ptr<TXTerrainBorders> FOwnBorders;
  TXTerrainBorders* FBorders = nullptr;                    // not owned
  Integer FCliffProxyCount = 0, FWaterProxyCount = 0;
  TXTerrainSet* FTerrainSet = nullptr;   // not owned
  Integer FWidth = 0;
  Integer FHeight = 0;
};
