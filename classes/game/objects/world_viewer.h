// world_viewer.h - the scene object that shows where objects cannot go: the blocked cells of the
// world grid as flat translucent quads on the terrain, over the ground the camera sees. The map sets
// its world and size, the terrain itself; neither is owned. Main thread only.
#pragma once

#include <vector>

#include "game/objects/view_footprint.h"
#include "game/objects/view_frustum.h"
#include "game/objects/world.h"
#include "qvrbase/scene/base_scene_object.h"

class TXTerrainData;
class TXWorld;

class TXWorldViewer : public TQVRBaseSceneObject
{
public:
  explicit TXWorldViewer(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXWorld* World() const { return FWorld; }
  void SetWorld(TXWorld* AValue) { FWorld = AValue; }
  TXTerrainData* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrainData* AValue) { FTerrain = AValue; }
  // The map's size in map cells and its world cells per map cell; 0 until a map sets them.
  void SetMap(Integer AWidth, Integer AHeight, Integer AWorldResolution);
  bool HasMap() const { return FMapWidth > 0 && FMapHeight > 0 && FResolution > 0; }
  Single Offset() const { return FOffset; }
  void SetOffset(Single AValue) { FOffset = AValue; }
  const TVector4f& Colour() const { return FColour; }
  void SetColour(const TVector4f& AValue) { FColour = AValue; }

  // Column and row of the world cell under the point.
  TXCellPoint WorldToGridCell(Single AX, Single AZ) const;
  // The terrain's height under the point: the plane of the tile's triangle plus the level of its
  // quarter; 0 without a terrain.
  Single GetTerrainHeight(Single AZ, Single AX) const;
  // A cell drawn as blocked: its tag is not 1 and interfaces stand on it, or its tag is above 1.
  bool CellBlocked(Integer ARow, Integer AColumn) const;
  // The cells of the footprint's rectangle that are drawn, as (column, row).
  std::vector<TXCellPoint> CellsUnder(const TQuadXZ& AFootprint) const;

  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  Integer CellsDrawn = 0;                      // by the last frame

private:
  TXWorld* FWorld = nullptr;                   // not owned
  TXTerrainData* FTerrain = nullptr;           // not owned
  Integer FMapWidth = 0, FMapHeight = 0, FResolution = 0;
  Single FOffset = 0.5f;
  TVector4f FColour{0.3f, 0.3f, 0.3f, 1.0f};
  TXViewFrustum FFrustum;
};
