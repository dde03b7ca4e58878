// terrain_borders.h - the landscape of eight regions (four corners, four sides) around the map that
// carries the ground on to the horizon: each region's light grid, the frame's depth and sampling
// step, its size and enable rules, the brushes that continue across the map edge, edge matching,
// step normalisation, the borders block of map files, and the drawing: one coarse height field per
// region recorded in display lists, the seams that join the sides to the map, and a 512 x 512 tile
// texture per region drawn through a frame buffer.
// Owns the eight grids, the region height fields (scene children), their lists and frame buffers.
// Main thread.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "game/terrain/terrain_data_lite.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRFBOHandle;
class TQVRHeightField;
class TQVRListHandle;
class TQVRMaterial;
class TQVRTexture;
class TStream;
class TXTerrain;
struct TXHeightFieldLayer;
struct TXPaintBrush;

enum TXBorderRegion : Integer { brLT, brMT, brRT, brLM, brRM, brLB, brMB, brRB };
inline constexpr Integer cBorderRegionCount = 8;
extern const char* const BorderRegionNames[cBorderRegionCount];

// The triangles and regions the last border drawing counted.
extern Integer TerrainBordersPolyCount, TerrainBordersDrawCount;
// The side of a region's tile texture and how far a seam's edge vertices reach into the map.
inline constexpr Integer cBorderTextureSize = 512;
inline constexpr Single cBorderSeamInset = 0.2f;

class TXTerrainBorders : public TQVRBaseSceneObject
{
public:
  explicit TXTerrainBorders(TComponent* AOwner);
  ~TXTerrainBorders() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* ATerrain) { FTerrain = ATerrain; }
  Single Width() const { return FWidth; }
  Single Step() const { return FStep; }
  // A changed width lays the regions out again and clears them.
  void SetWidth(Single AValue);
  // A changed step lays the regions out again and keeps them. Steps below 1 count as 1.
  void SetStep(Single AValue);
  void SetWidthAndStep(Single AWidth, Single AStep);
  void LayoutAndResize();
  void ResizeRegions();
  void UpdateLayout();
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  // The width of the ring around the map that the borders add on each side: Width while enabled,
  // else 0. OnWidthChanged hears it after every change of the width or the enabled flag.
  Single EffectiveWidth() const { return FEnabled ? FWidth : 0.f; }
  std::function<void(Single AWidth)> OnWidthChanged;
  void FillTiles(Byte ATile);
  void RegenerateHeights();
  // Makes the vertices that stand on one scene point equal: each region takes the map's edge
  // heights where it meets the map, and neighbouring regions their mean where they meet.
  void MatchEdges();
  bool EdgesMatched() const { return FEdgesMatched; }

  // The terrain's brushes, continued into every region the stroke reaches: (A, B) are the map's
  // centred vertex coordinates, (AX, AY) the plane point of a tile stroke.
  void RaiseBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag);
  void LowerBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag);
  void RandomHeightBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag);
  void PlateauBrush(Integer A, Integer B, bool AApply, Byte AR, bool AFlag);
  void SmoothBrush(Integer A, Integer B, Byte AR, bool AFlag);
  void PaintTiles(const TXPaintBrush& ABrush, bool AApply, Single AX, Single AY);
  // Moves every vertex onto the triangle of its Step x Step cell that the coarse mesh draws.
  void NormalizeToStep();
  void NormalizeRegion(TXTerrainDataLite& AGrid);

  // ---- Drawing
  TQVRHeightField* RegionHeightField(Integer AIndex) const;   // nullptr outside 0..7
  // The visible regions and their seams (culled against the current GL projection), and all of them.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void RenderAll(TQVRRenderContextInfo& ARci);
  Single RegionRadius(const TXTerrainDataLite& AGrid) const;
  Integer RegionPrimitiveCount(const TXTerrainDataLite& AGrid) const;
  // The map's diagonal plus one border square's diagonal on each side.
  Single FarDistance() const;
  // Up to four layers of the region cell at centred (ARow, ACol), ascending by tile index.
  Integer BuildCellLayers(const TXTerrainDataLite& AGrid, Single ARow, Single ACol, TXHeightFieldLayer* ALayers) const;
  // The image-creation handlers of the eight region textures: for the region's own texture, a
  // 512 x 512 RGB image bound to the region's frame buffer (or the levels of a drawn picture).
  void CreateLTImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brLT, ATexture, ATarget); }
  void CreateMTImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brMT, ATexture, ATarget); }
  void CreateRTImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brRT, ATexture, ATarget); }
  void CreateLMImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brLM, ATexture, ATarget); }
  void CreateRMImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brRM, ATexture, ATarget); }
  void CreateLBImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brLB, ATexture, ATarget); }
  void CreateMBImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brMB, ATexture, ATarget); }
  void CreateRBImage(TQVRTexture* ATexture, Cardinal ATarget) { CreateImageOf(brRB, ATexture, ATarget); }
  // Takes the look of the terrain's current tile material over into a region material.
  void UpdateRegionMaterial(TQVRMaterial* AMaterial) const;
  // Draws the region's tiles into its texture through the region's frame buffer, which the texture
  // stays attached to (nothing without frame buffer objects).
  void RenderRegionTexture(TQVRRenderContextInfo& ARci, Integer ARegion);
  // The triangles of the last seam drawn for a side region (0 for corners).
  Integer SeamTriangles(Integer ARegion) const { return FSeamTriangles[size_t(ARegion)]; }
  bool RegionListed(Integer ARegion) const;   // its mesh list has a GL name
  // The region's texture is attached to its frame buffer (it has a GL name).
  bool RegionTextureAttached(Integer ARegion) const;

  TXTerrainDataLite* Region(Integer AIndex) const;   // nullptr outside 0..7
  TXTerrainDataLite* LTData() const { return Region(brLT); }
  TXTerrainDataLite* MTData() const { return Region(brMT); }
  TXTerrainDataLite* RTData() const { return Region(brRT); }
  TXTerrainDataLite* LMData() const { return Region(brLM); }
  TXTerrainDataLite* RMData() const { return Region(brRM); }
  TXTerrainDataLite* LBData() const { return Region(brLB); }
  TXTerrainDataLite* MBData() const { return Region(brMB); }
  TXTerrainDataLite* RBData() const { return Region(brRB); }
  TQVRHeightField* LTHF() const { return RegionHeightField(brLT); }
  TQVRHeightField* MTHF() const { return RegionHeightField(brMT); }
  TQVRHeightField* RTHF() const { return RegionHeightField(brRT); }
  TQVRHeightField* LMHF() const { return RegionHeightField(brLM); }
  TQVRHeightField* RMHF() const { return RegionHeightField(brRM); }
  TQVRHeightField* LBHF() const { return RegionHeightField(brLB); }
  TQVRHeightField* MBHF() const { return RegionHeightField(brMB); }
  TQVRHeightField* RBHF() const { return RegionHeightField(brRB); }
  // Rows (first index) and columns of the region for the present terrain and width.
  void RegionSize(Integer AIndex, Integer& ARows, Integer& AColumns) const;
  Byte RegionFlags(Integer AIndex) const { return FFlags[size_t(AIndex)]; }
  void ClearRegionFlags(Integer AIndex) { FFlags[size_t(AIndex)] = 0; }

  // The borders block: width, step and the eight grids. Reading refuses a width or step that is not
  // finite or a width above 2048, and reads every grid before anything changes (ETerrainData).
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;
  // Checks a borders block and moves past it, changing nothing else (ETerrainData).
  static void SkipBlock(TStream* AStream);

  bool DLEnabled = true;
  Single PolygonOffsetX = 0.5f, PolygonOffsetY = 0.5f;

private:
  void RegionChanged(Integer ARegion, Integer AKind);
  void CreateImageOf(Integer ARegion, TQVRTexture* ATexture, Cardinal ATarget);
  void CreateRegionImage(Integer ARegion, Cardinal ATarget);
  void RegionHeight(Integer ARegion, Single AX, Single AY, Single& AZ, TTexPoint& ATex) const;
  void DrawRegions(TQVRRenderContextInfo& ARci, bool ACull);
  void CallRegionList(Integer ARegion, TQVRRenderContextInfo& ARci);
  bool CallRegionAndSeamLists(Integer ARegion, TQVRRenderContextInfo& ARci);
  void DrawSeam(Integer ARegion);
  void RefreshRegionTextures(TQVRRenderContextInfo& ARci);
  template <class F> void ForEachBrushRegion(Integer A, Integer B, F AVisit);

  void NotifyWidth()
  {
    if (OnWidthChanged)
      OnWidthChanged(EffectiveWidth());
  }

  TXTerrain* FTerrain = nullptr;   // not owned
  Single FWidth = 128, FStep = 16;
  bool FEnabled = true;
  bool FEdgesMatched = false;
  std::array<std::unique_ptr<TXTerrainDataLite>, cBorderRegionCount> FRegions;
  std::array<Byte, cBorderRegionCount> FFlags{};
  std::array<TQVRHeightField*, cBorderRegionCount> FHeightFields{};   // scene children
  std::array<std::unique_ptr<TQVRFBOHandle>, cBorderRegionCount> FFrameBuffers;
  std::array<std::unique_ptr<TQVRListHandle>, cBorderRegionCount> FMeshLists, FSeamLists;
  std::array<Integer, cBorderRegionCount> FSeamTriangles{};
};
