// render.h - the render object, which owns the scene and the render tree, and the render tree: the
// scene object under which the world is drawn in its fixed order, holding the objects the project
// reaches (terrain, environment, GUI root, cameras, cursors, progress bar, mini map, shadow map, light
// shader, pseudo-HDR, brushes, horizon pass, pattern mask). Until the frame order is built the tree
// keeps its switches and its members. The tree owns its members; the terrain and the cameras are
// scene objects owned by their parents. Main thread only.
#pragma once

#include <memory>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/dummy_cube.h"

class TQVRLightSource;
class TQVRScene;
class TXArrowBrush;
class TXBaseControl;
class TXCameraList;
class TXCursorLayer;
class TXEnvironment;
class TXHorizonRender;
class TXHorizonSources;
class TXLightShader;
class TXMiniMap;
class TXPatternMask;
class TXPHDR;
class TXProgressBar;
class TXSelectionBrush;
class TXShadowMap;
class TXStretchBrush;
class TXSoundVolumes;
class TXSpacePartition;
class TXTerrain;

class TXRenderTree : public TQVRDummyCube
{
public:
  explicit TXRenderTree(TComponent* AOwner);
  ~TXRenderTree() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Makes the cameras' dummy cube and the camera list, the terrain and the other members; the tree
  // must be in its scene first.
  void CreateMembers();

  // One frame: the ground footprint of the view first, then the children.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The ground the current view sees, from the GL's projection and model-view matrices, written to
  // the height field, the space partition and the horizon pass (the whole map with its borders when
  // the partition does not cull by view); the terrain draws only the sectors under it.
  void UpdateViewFootprint();

  TXTerrain* Terrain() const { return FTerrain; }
  // The light the world is drawn in: one parallel light from high in the south-west, standing for
  // the environment's sun until the environment has one.
  TQVRLightSource* Sun() const { return FSun; }
  // The map's game objects, filed by sector; the map sizes its grid.
  TXSpacePartition* SpacePartition() const { return FSpacePartition; }
  // The map's sound spheres, drawn with the map and heard where they stand.
  TXSoundVolumes* SoundVolumes() const { return FSoundVolumes; }
  TQVRDummyCube* SceneCamerasCollection() const { return FCameras; }
  TXCameraList* CameraList() const { return FCameraList.get(); }
  TXEnvironment* Environment() const { return FEnvironment.get(); }
  TXBaseControl* GuiBaseControl() const { return FGuiBaseControl.get(); }
  TXCursorLayer* CursorLayer() const { return FCursorLayer.get(); }
  TXProgressBar* ProgressBar() const { return FProgressBar.get(); }
  TXMiniMap* MiniMap() const { return FMiniMap.get(); }
  TXShadowMap* ShadowMap() const { return FShadowMap.get(); }
  TXLightShader* LightShader() const { return FLightShader.get(); }
  TXPHDR* PHDR() const { return FPHDR.get(); }
  TXSelectionBrush* SelectionBrush() const { return FSelectionBrush.get(); }
  TXArrowBrush* ArrowBrush() const { return FArrowBrush.get(); }
  TXStretchBrush* StretchBrush() const { return FStretchBrush.get(); }
  TXHorizonRender* HorizonRender() const { return FHorizonRender.get(); }
  TXPatternMask* PatternMask() const { return FPatternMask.get(); }

  TXHDRType HDRType() const { return FHDRType; }
  void SetHDRType(TXHDRType AValue) { FHDRType = AValue; }
  bool ShadowEnable() const { return FShadowEnable; }
  void SetShadowEnable(bool AValue) { FShadowEnable = AValue; }
  bool DOFEnable() const { return FDOFEnable; }
  void SetDOFEnable(bool AValue) { FDOFEnable = AValue; }
  bool ProgressPauseMode() const { return FProgressPauseMode; }
  void SetProgressPauseMode(bool AValue) { FProgressPauseMode = AValue; }
  // Empties what the map put into the tree: every game object is destroyed and the uniq ids start
  // again, the terrain goes back to its reset state, the camera list forgets its views and the
  // sound spheres go.
  void ClearMap();

private:
  TXTerrain* FTerrain = nullptr;               // a child of this tree
  TQVRLightSource* FSun = nullptr;             // a child of this tree
  TXSpacePartition* FSpacePartition = nullptr; // a child of this tree
  TXSoundVolumes* FSoundVolumes = nullptr;     // a child of this tree
  TQVRDummyCube* FCameras = nullptr;           // a child of the scene's camera root
  std::unique_ptr<TXCameraList> FCameraList;
  std::unique_ptr<TXEnvironment> FEnvironment;
  std::unique_ptr<TXBaseControl> FGuiBaseControl;
  std::unique_ptr<TXCursorLayer> FCursorLayer;
  std::unique_ptr<TXProgressBar> FProgressBar;
  std::unique_ptr<TXMiniMap> FMiniMap;
  std::unique_ptr<TXShadowMap> FShadowMap;
  std::unique_ptr<TXLightShader> FLightShader;
  std::unique_ptr<TXPHDR> FPHDR;
  std::unique_ptr<TXSelectionBrush> FSelectionBrush;
  std::unique_ptr<TXArrowBrush> FArrowBrush;
  std::unique_ptr<TXStretchBrush> FStretchBrush;
  std::unique_ptr<TXHorizonRender> FHorizonRender;
  std::unique_ptr<TXHorizonSources> FHorizonSources;   // the horizon pass draws the partition through it
  std::unique_ptr<TXPatternMask> FPatternMask;
  TXHDRType FHDRType = htNone;
  bool FShadowEnable = true;
  bool FDOFEnable = true;
  bool FProgressPauseMode = false;
};

class TXRender
{
public:
  // Makes the scene and, in it, the render tree with its members.
  TXRender();
  ~TXRender();
  TXRender(const TXRender&) = delete;
  TXRender& operator=(const TXRender&) = delete;

  TQVRScene* Scene() const { return FScene.get(); }
  TXRenderTree* RenderTree() const { return FRenderTree; }

private:
  std::unique_ptr<TQVRScene> FScene;
  TXRenderTree* FRenderTree;                   // a child of the scene's object root
};
