// horizon_render.h - the pass drawn first in every frame, under a projection of its own that reaches
// the far corners of the map and its borders: the height field's cheap textured lists, the render
// tree's horizon objects and brushes, and the terrain borders; it clears the depth buffer after, so
// the near pass overlays the far picture. It also keeps the terrain texture, a top-down picture of
// the map, up to date through the mini-map (between frames). Owns its pass children and the
// borders (a child).
// Main thread only.
#pragma once

#include "game/terrain/terrain_services.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRDirectOpenGL;
class TXHeightField;
class TXPlayers;
class TXTerrain;
class TXTerrainBorders;

class TXHorizonRender : public TQVRBaseSceneObject
{
public:
  explicit TXHorizonRender(TComponent* AOwner = nullptr);
  ~TXHorizonRender() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  bool FogCorrecting() const { return FFogCorrecting; }
  void SetFogCorrecting(bool AValue) { FFogCorrecting = AValue; }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }

  // The render tree the passes stand for; nothing is drawn without one. Setting it gives each pass
  // the direction, up and position of the object it draws (the space partition, the height field,
  // the stretch brush, the group data viewer), so that it draws in that object's frame.
  TQVRBaseSceneObject* RenderTree() const { return FRenderTree; }
  void SetRenderTree(TQVRBaseSceneObject* ATree);
  // The render tree's space partition (through the sources); nullptr without one.
  TQVRBaseSceneObject* SpacePartition() const;
  // The terrain whose height field and borders are drawn; it takes this pass's borders, and the
  // height-field pass the height field's frame.
  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* ATerrain);
  TXHeightField* HeightField() const;
  TXTerrainBorders* TerrainBorders() const { return FBorders; }
  // The render tree's parts; nullptr: none.
  void SetSources(TXHorizonSources* ASources) { FSources = ASources; }
  // The mini-map that draws the terrain texture; without one the texture is never drawn (and the
  // height field's horizon lists stay hidden).
  TXTerrainMiniMap* MiniMap() const { return FMiniMap; }
  void SetMiniMap(TXTerrainMiniMap* AMiniMap) { FMiniMap = AMiniMap; }

  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void SetupProjection(TQVRRenderContextInfo& ARci);
  Single GetFarDistance() const;
  // The map's side, plus both borders when they are enabled and visible.
  Single GetExtentX() const;
  Single GetExtentY() const;
  bool NeedsTextureUpdate() const;
  // The mini-map draws the map from above into the height field's terrain texture, in the context
  // of the scene's current buffer; called between frames (the mini-map's frame step), never while
  // a frame is drawn. False (the texture stays due) when the mini-map could not draw it.
  bool RenderHorizonTexture();
  void UpdateHorizonTexture();
  // Both footprints, here and in the height field, := the whole extent (no culling by view).
  void SetWholeMapFootprints();

  TVector3f NearQuad[4]{};
  TVector3f HorizonQuad[4]{};
  TQVRDirectOpenGL* HeightFieldPass = nullptr;   // children, drawn in this order with the borders
  TQVRDirectOpenGL* PartitionPass = nullptr;
  TQVRDirectOpenGL* BrushesPass = nullptr;
  TQVRDirectOpenGL* GroupDataPass = nullptr;
  // Set by the last RenderContent: whether it drew and cleared the depth buffer.
  bool Drew = false;

private:
  void BindPassFrames();
  void DrawHeightFieldPass(TQVRRenderContextInfo& ARci);
  void DrawPartitionPass(TQVRRenderContextInfo& ARci);
  void DrawBrushesPass(TQVRRenderContextInfo& ARci);
  void DrawGroupDataPass(TQVRRenderContextInfo& ARci);

  bool FEnabled = false;
  bool FFogCorrecting = true;
  TXPlayers* FPlayers = nullptr;               // not owned
  TQVRBaseSceneObject* FRenderTree = nullptr;  // not owned
  TXTerrain* FTerrain = nullptr;               // not owned
  TXTerrainBorders* FBorders = nullptr;        // child
  TXHorizonSources* FSources = nullptr;        // not owned
  TXTerrainMiniMap* FMiniMap = nullptr;       // not owned
};
