// terrain_services.h - what the terrain's display asks of the subsystems above it: the node and render
// pools of the map's objects, the water manager and its shader, the shadow map's suspend and resume,
// the mini-map's top-down picture and the render tree's parts the horizon pass draws. Each is a small
// interface with a default that the tools and tests use; the owners above implement them. Main thread.
#pragma once

#include <functional>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRBaseSceneObject;
class TQVRFBOHandle;
class TQVRLibMaterial;
class TQVRSceneBuffer;
class TQVRTexture;
class TXHeightField;
class TXRenderPoolItem;
class TXRenderShaderLODList;
class TXShaderLODList;
class TXTerrainWater;
struct TQVRRenderContextInfo;

// The render pools of the node the cell objects live under (the space partition's collections).
// The default keeps no pools: the objects are drawn as children of the node.
class TXTerrainRenderPools
{
public:
  virtual ~TXTerrainRenderPools() = default;
  // The shader-LOD pools of AList for a master's library material (nullptr: any material), which
  // the node draws AProxy, one of its children, from; nullptr: the proxy is drawn as a child.
  virtual TXRenderShaderLODList* FindOrAddRenderLODList(TQVRBaseSceneObject* AProxy, const TXShaderLODList* AList,
                                                        TQVRLibMaterial* AMaterial)
  {
    (void)AProxy;
    (void)AList;
    (void)AMaterial;
    return nullptr;
  }
  // The pool of AWater's cells (a reflection texture of ASize texels), which the node draws AProxy,
  // one of its children, from in the water pass; nullptr: drawn as a child.
  virtual TXRenderPoolItem* FindOrAddWaterPoolItem(TQVRBaseSceneObject* AProxy, TXTerrainWater* AWater, Integer ASize)
  {
    (void)AProxy;
    (void)AWater;
    (void)ASize;
    return nullptr;
  }
};

class TXTerrainWaterShader
{
public:
  virtual ~TXTerrainWaterShader() = default;
  virtual bool CanUseShader() const { return false; }
  virtual Single ClampToRange(Single ADepth) const { return ADepth; }
};

// What the terrain asks of the map's water manager: sizes 1.0, level 0.5 and no shader by default.
// A persistent object without published properties of its own (the terrain publishes its manager).
class TXTerrainWater : public TPersistent
{
public:
  ~TXTerrainWater() override = default;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TXTerrainWater", &TPersistent::StaticClass(), FactoryOf<TXTerrainWater>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  virtual Single GetCurrentWaterWidth() const { return 1.0f; }
  virtual Single GetCurrentWaterHeight() const { return 1.0f; }
  virtual Single GetCurrentWaterOffset() const { return 0.5f; }
  // Half the current type's alpha range, which shaded water takes as its vertex colour.
  virtual Single GetCurrentWaterAlphaHalfRange() const { return 1.0f; }
  virtual Integer GetReflectionTextureSize() const { return 256; }
  virtual TXTerrainWaterShader* WaterShader() { return nullptr; }
  // The texture repeat without a shader, per unit.
  virtual Single TextureScale() const { return 0.25f; }
  // Draws water through the water pass (its reflection, its shader around ADraw); by default plainly.
  virtual void RenderWaterPass(TQVRRenderContextInfo& ARci, const std::function<void()>& ADraw)
  {
    (void)ARci;
    ADraw();
  }
  // The space partition's water pool: how much of the world the reflection shows (0 low .. 3 ultra),
  // the shader made ready before the cells (clip height, far distance, the shader on) and taken off
  // after them, and, once the water of a frame is drawn, the reflection for the next one.
  virtual Byte ReflectionLevel() const { return 0; }
  virtual void BeginWaterCells(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void ApplyShader(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void CheckReflection(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // The pool the water cells are drawn from, set by whoever registers them; its reach follows the
  // reflection mode.
  TXRenderPoolItem* CurrentPoolItem = nullptr;   // not owned
};

// A stretch of water that is not the terrain's own (a field of the map): its surface over a ground
// point. The objects standing in the partition ask it where the terrain has no water.
class TXWaterSurface
{
public:
  virtual ~TXWaterSurface() = default;
  // True when the surface covers scene point (AX, AZ); ALevel receives its height there.
  virtual bool WaterLevelAt(Single AX, Single AZ, Single& ALevel) const = 0;
};

// Takes the light shader or the shadow texture off for an unshadowed drawing; default nothing.
class TXTerrainShadowMap
{
public:
  virtual ~TXTerrainShadowMap() = default;
  virtual void SuspendShadows(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void ResumeShadows(TQVRRenderContextInfo& ARci) { (void)ARci; }
};

// What the horizon pass draws of the render tree beside the terrain; each part may be missing.
class TXHorizonSources
{
public:
  virtual ~TXHorizonSources() = default;
  // The objects the passes stand for, whose frames the passes take; nullptr: none.
  virtual TQVRBaseSceneObject* SpacePartition() { return nullptr; }
  virtual TQVRBaseSceneObject* StretchBrush() { return nullptr; }
  virtual TQVRBaseSceneObject* GroupDataViewer() { return nullptr; }
  virtual void RenderSpacePartitionHorizon(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void RenderStretchBrush(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void RenderSelectionBrush(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void RenderGroupDataViewer(TQVRRenderContextInfo& ARci) { (void)ARci; }
};

// Draws the whole map top-down into a texture (the GUI's mini-map does): through a frame buffer
// object, or into a frame that is copied into the texture. ABuffer is the scene buffer whose
// context holds the texture and the scene's GL objects (nullptr: none). False when nothing could
// be drawn (no camera or map size yet, no rendering context).
class TXTerrainMiniMap
{
public:
  virtual ~TXTerrainMiniMap() = default;
  virtual bool RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer* ABuffer) = 0;
  virtual bool RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer* ABuffer) = 0;
  // The map changed: the mini-map's own picture is out of date too.
  virtual void InvalidatePicture() = 0;
};
