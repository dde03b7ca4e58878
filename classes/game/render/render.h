// render.h - the render object, which owns the scene and the render tree, and the render tree: the
// scene object under which the world is drawn in its fixed order (the environment first, the horizon,
// terrain, objects and ground cover, the weather, the flares, the post-processing passes, the overlay
// container and the GUI root last; a full-screen progress bar alone), holding the objects the project
// reaches. Scene-object members are children of the tree or of its overlay container and are freed
// with it (the shadow map among them, with the world it draws as its children and the light shader
// it owns, and the cameras' collection); the others (camera list, GUI root, progress bar, mini-map,
// pseudo-HDR) are owned members. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/objects/view_footprint.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/dummy_cube.h"

class TQVRFireFXRenderer;
class TQVRFountainFXRenderer;
class TQVRParticleFXRenderer;
class TQVRScene;
class TQVRSceneBuffer;
class TQVRThorFXRenderer;
class TXArmiesViewer;
class TXArrowBrush;
class TXBaseControl;
class TXCameraList;
class TXDummyCollection;
class TXGraphDebugger;
class TXCursorLayer;
class TXEnvironment;
class TXHorizonRender;
class TXHorizonSources;
class TXLightShader;
class TXMiniMap;
class TXPatternMask;
class TXPartitionShading;
class TXTerrainRenderPools;
class TXPerfView;
class TXPHDR;
class TXProgressBar;
class TXSelectionBrush;
class TXShadowMap;
class TXAIRegionViewer;
class TXGroupDataViewer;
class TXStretchBrush;
class TXSoundVolumes;
class TXSpacePartition;
class TXTerrain;
class TXTracerFXRenderer;
class TXWaterShader;
class TXWorldViewer;

// The steps of one frame, in their order; the names are what the step log records.
enum TXRenderStep : Byte
{
  rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsFullScreenProgressBar, rsHideOverlays, rsShadowLight,
  rsSuspendGUI, rsBeginCapture, rsReleaseBuffers, rsWorld, rsParticleCubes, rsFlares, rsUpdateCurrentPreset,
  rsEndCapture, rsRenderBlurPasses, rsRenderToneMap, rsOverlays, rsGUIRoot, rsSelectionBrush, rsEndTiming
};
inline constexpr const char* RenderStepNames[] = {
  "BeginTiming", "ViewFootprint", "ProgressBarSize", "FullScreenProgressBar", "HideOverlays", "ShadowLight",
  "SuspendGUI", "BeginCapture", "ReleaseBuffers", "World", "ParticleCubes", "Flares", "UpdateCurrentPreset",
  "EndCapture", "RenderBlurPasses", "RenderToneMap", "Overlays", "GUIRoot", "SelectionBrush", "EndTiming"};
// The frame-order step (1 to 16) each recorded step belongs to.
inline constexpr Byte RenderStepNumbers[] = {1, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 13, 13, 13, 14, 15, 15, 16};

class TXRenderTree : public TQVRDummyCube
{
public:
  explicit TXRenderTree(TComponent* AOwner);
  ~TXRenderTree() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Makes the children in their drawing order and the other members; the tree must be in its scene.
  void CreateMembers();

  // One frame, in sixteen steps; see the source.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // What progresses: all children, or in pause mode only the interface objects; one change report.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The ground the view sees, under the horizon's far projection and under the camera's own, from
  // the GL's current matrices: written to the height field, the space partition, the horizon and the
  // mini-map (the whole horizon rectangle when the partition does not cull by view).
  void UpdateViewFootprint(TQVRRenderContextInfo& ARci);
  // The footprint of the two matrices over the terrain's height range.
  TXGroundFootprint ComputeFootprint(const TMatrix4f& AProjection, const TMatrix4f& AModelView);
  // The last view footprint (steps 2 of UpdateViewFootprint) and far footprint (step 1).
  const TQuadXZ& ViewFootprint() const { return FViewFootprint; }
  const TQuadXZ& FarFootprint() const { return FFarFootprint; }

  // Called with each step as it runs (tests and the render-frame tool record the frame order).
  std::function<void(TXRenderStep AStep)> OnStep;

  TXTerrain* Terrain() const { return FTerrain; }
  // The map's game objects, filed by sector; the map sizes its grid.
  TXSpacePartition* SpacePartition() const { return FSpacePartition; }
  // The map's sound spheres, drawn with the overlays and heard where they stand.
  TXSoundVolumes* SoundVolumes() const { return FSoundVolumes; }
  // The parent of the game camera, a child of the tree: it steps with the tree, paused or not.
  TQVRDummyCube* SceneCamerasCollection() const { return FCameras; }
  // Parents that neither progress nor draw, for the libraries' master objects (cliffs, then objects).
  TXDummyCollection* SceneCliffCollection() const { return FSceneCliffCollection; }
  TXDummyCollection* SceneObjectCollection() const { return FSceneObjectCollection; }
  // A debugging graph a developer may hang in; the tree itself never sets one (nil).
  TXGraphDebugger* GraphDebugger() const { return FGraphDebugger; }
  TXCameraList* CameraList() const { return FCameraList.get(); }
  TXEnvironment* Environment() const { return FEnvironment; }
  TXBaseControl* GuiBaseControl() const { return FGuiBaseControl.get(); }
  TXCursorLayer* CursorLayer() const { return FCursorLayer.get(); }
  TXProgressBar* ProgressBar() const { return FProgressBar.get(); }
  // The GUI root's mini-map, which the tree made and gave it.
  TXMiniMap* MiniMap() const { return FMiniMap; }
  // The renderers of the effects, children drawn after the world: every effect of their managers.
  TQVRThorFXRenderer* ThorFXRenderer() const { return FThorFXRenderer; }
  TQVRFountainFXRenderer* FountainFXRenderer() const { return FFountainFXRenderer; }
  TQVRFireFXRenderer* FireFXRenderer() const { return FFireFXRenderer; }
  TQVRParticleFXRenderer* PerlinFXRenderer() const { return FPerlinFXRenderer; }
  TXTracerFXRenderer* TracerFXRenderer() const { return FTracerFXRenderer; }
  TXShadowMap* ShadowMap() const { return FShadowMap; }
  // The shadow map's light shader.
  TXLightShader* LightShader() const;
  TXPHDR* PHDR() const { return FPHDR.get(); }
  // The map's water shader (not owned; its water manager sets and clears it): the mini-map's picture
  // pass sets its release flag, so that the reflection's GL objects made for that pass go after it.
  TXWaterShader* WaterShader() const { return FWaterShader; }
  void SetWaterShader(TXWaterShader* AValue) { FWaterShader = AValue; }
  TQVRDummyCube* OutShaderRender() const { return FOutShaderRender; }
  TXSelectionBrush* SelectionBrush() const { return FSelectionBrush; }
  TXArrowBrush* ArrowBrush() const { return FArrowBrush; }
  TXArmiesViewer* ArmiesViewer() const { return FArmiesViewer; }
  TXStretchBrush* StretchBrush() const { return FStretchBrush; }
  // The group, zone and AI region overlays (children of the overlay container).
  TXGroupDataViewer* GroupDataViewer() const { return FGroupDataViewer; }
  TXAIRegionViewer* AIRegionViewer() const { return FAIRegionViewer; }
  TXHorizonRender* HorizonRender() const { return FHorizonRender; }
  TXPatternMask* PatternMask() const { return FPatternMask; }
  TXWorldViewer* WorldViewer() const { return FWorldViewer; }
  TXPerfView* PerfView() const { return FPerfView; }
  TXPerfView* PerfViewRender() const { return FPerfViewRender; }
  TXPerfView* PerfViewProgress() const { return FPerfViewProgress; }

  TXHDRType HDRType() const { return FHDRType; }
  // A change away from htPseudoHDR marks HDRTypeChanged, so the next frame releases the passes.
  void SetHDRType(TXHDRType AValue);
  bool HDRTypeChanged() const { return FHDRTypeChanged; }
  bool FirstFrameRendered() const { return FFirstFrameRendered; }
  bool ShadowEnable() const { return FShadowEnable; }
  // False also switches the shadow map's Shadowed off.
  void SetShadowEnable(bool AValue);
  bool Shadowed() const;
  bool DOFEnable() const { return FDOFEnable; }
  void SetDOFEnable(bool AValue) { FDOFEnable = AValue; }
  bool ProgressPauseMode() const { return FProgressPauseMode; }
  void SetProgressPauseMode(bool AValue) { FProgressPauseMode = AValue; }
  // False: frames draw nothing (but still time themselves).
  bool RenderEnable() const { return FRenderEnable; }
  void SetRenderEnable(bool AValue) { FRenderEnable = AValue; }
  // False: Advance progresses nothing.
  bool ProgressEnable() const { return FProgressEnable; }
  void SetProgressEnable(bool AValue) { FProgressEnable = AValue; }
  // False: the GUI root and the second selection brush draw are skipped.
  bool RenderGUI() const { return FRenderGUI; }
  void SetRenderGUI(bool AValue) { FRenderGUI = AValue; }
  // Empties what the map put into the tree: every game object is destroyed, the space partition
  // takes its defaults and the uniq ids start again, the terrain goes back to its reset state, the
  // camera list forgets its views, the selection brush hides, the GUI root frees its children (its
  // three layers stay) and the sound spheres go. The progress bar keeps its elements.
  void ClearMap();

private:
  void Step(TXRenderStep AStep) { if (OnStep) OnStep(AStep); }
  void SetupShadowLight();
  // The children in their order, the world among them as the shadow map's children.
  void RenderChildren(TQVRRenderContextInfo& ARci);
  void MiniMapPicturePass(bool AStarting, TQVRSceneBuffer& ABuffer);
  // The overlay container's children in their order, the progress bar after the selection brush.
  void RenderOverlays(TQVRRenderContextInfo& ARci);
  void SetFootprints(const TQuadXZ& AFar, const TQuadXZ& AView);
  // The horizon render's whole rectangle, borders included.
  TQuadXZ WholeHorizonQuad() const;

  TXEnvironment* FEnvironment = nullptr;       // the first child
  TXShadowMap* FShadowMap = nullptr;           // a child of this tree
  TXHorizonRender* FHorizonRender = nullptr;   // children of the shadow map, in its drawing order
  TXTerrain* FTerrain = nullptr;
  TXSpacePartition* FSpacePartition = nullptr;
  TQVRDummyCube* FOutShaderRender = nullptr;   // a child of this tree; the overlays are its children
  TXSelectionBrush* FSelectionBrush = nullptr; // overlays, in their drawing order
  TXSoundVolumes* FSoundVolumes = nullptr;
  TXWorldViewer* FWorldViewer = nullptr;
  TXPatternMask* FPatternMask = nullptr;
  TXArrowBrush* FArrowBrush = nullptr;
  TXArmiesViewer* FArmiesViewer = nullptr;
  TQVRThorFXRenderer* FThorFXRenderer = nullptr;           // children of this tree, after the overlays
  TQVRFountainFXRenderer* FFountainFXRenderer = nullptr;
  TQVRFireFXRenderer* FFireFXRenderer = nullptr;
  TQVRParticleFXRenderer* FPerlinFXRenderer = nullptr;
  TXTracerFXRenderer* FTracerFXRenderer = nullptr;
  TXPerfView* FPerfView = nullptr;
  TXPerfView* FPerfViewRender = nullptr;
  TXPerfView* FPerfViewProgress = nullptr;
  TQVRDummyCube* FCameras = nullptr;           // a child of the tree
  TXDummyCollection* FSceneCliffCollection = nullptr;     // children of this tree
  TXDummyCollection* FSceneObjectCollection = nullptr;
  TXGraphDebugger* FGraphDebugger = nullptr;   // not owned; never set by the tree
  std::unique_ptr<TXCameraList> FCameraList;
  std::unique_ptr<TXBaseControl> FGuiBaseControl;
  std::unique_ptr<TXCursorLayer> FCursorLayer;
  std::unique_ptr<TXProgressBar> FProgressBar;
  TXMiniMap* FMiniMap = nullptr;               // owned by the GUI root
  std::unique_ptr<TXPHDR> FPHDR;
  TXStretchBrush* FStretchBrush = nullptr;      // an overlay child
  TXWaterShader* FWaterShader = nullptr;        // not owned
  TXGroupDataViewer* FGroupDataViewer = nullptr;
  TXAIRegionViewer* FAIRegionViewer = nullptr;
  std::unique_ptr<TXHorizonSources> FHorizonSources;   // the horizon pass draws the partition through it
  std::unique_ptr<TXPartitionShading> FShading;        // the light shader's part in the partition's passes
  std::unique_ptr<TXTerrainRenderPools> FTerrainPools; // the partition's pools the terrain's cells join
  std::unique_ptr<TXViewFrustum> FViewFrustum;
  TQuadXZ FViewFootprint{}, FFarFootprint{};
  struct
  {
    bool Shadowed, Horizon, Overlays, GroupOverlays, Objects, StretchBrush, LightShader;
    TXHDRType HDRType;
    bool HDRTypeChanged;
    TQuadXZ Far, View;
    std::array<TVector3f, 4> Outline;
  } FPictureSaved{};                           // what the mini-map's picture switched off or replaced
  TXHDRType FHDRType = htPseudoHDR;
  bool FHDRTypeChanged = false;
  bool FFirstFrameRendered = false;
  bool FShadowEnable = true;
  bool FDOFEnable = true;
  bool FProgressPauseMode = false;
  bool FRenderEnable = true;
  bool FProgressEnable = true;
  bool FRenderGUI = true;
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
