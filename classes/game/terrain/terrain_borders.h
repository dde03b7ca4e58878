// terrain_borders.h - the landscape of eight regions (four corners, four sides) around the map that
// carries the ground on to the horizon: each region's light grid, the frame's depth and sampling
// step, its size and enable rules, edge matching and the borders block of map files.
// Owns the eight grids. Main thread.
#pragma once

#include <array>
#include <memory>

#include "game/terrain/terrain_data_lite.h"
#include "qvrbase/scene/base_scene_object.h"

class TStream;
class TXTerrain;

enum TXBorderRegion : Integer { brLT, brMT, brRT, brLM, brRM, brLB, brMB, brRB };
inline constexpr Integer cBorderRegionCount = 8;
extern const char* const BorderRegionNames[cBorderRegionCount];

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
  void FillTiles(Byte ATile);
  void RegenerateHeights();
  // Makes the vertices that stand on one scene point equal: each region takes the map's edge
  // heights where it meets the map, and neighbouring regions their mean where they meet.
  void MatchEdges();
  bool EdgesMatched() const { return FEdgesMatched; }

  TXTerrainDataLite* Region(Integer AIndex) const;   // nullptr outside 0..7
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

  TXTerrain* FTerrain = nullptr;   // not owned
  Single FWidth = 128, FStep = 16;
  bool FEnabled = true;
  bool FEdgesMatched = false;
  std::array<std::unique_ptr<TXTerrainDataLite>, cBorderRegionCount> FRegions;
  std::array<Byte, cBorderRegionCount> FFlags{};
};
