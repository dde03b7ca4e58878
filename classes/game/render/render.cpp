#include "game/render/render.h"

#include <algorithm>

#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/environment/light_sources.h"
#include "game/environment/sound_volumes.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/objects/space_partition.h"
#include "game/objects/world_viewer.h"
#include "game/objects/view_footprint.h"
#include "game/objects/view_frustum.h"
#include "game/players/stretch_brush.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/render/perf_view.h"
#include "game/render/overlays.h"
#include "game/render/render_objects.h"
#include "game/render/shadow_map.h"
#include "game/render/tracer_fx.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_services.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/height_field.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"

const TMetaClass& TXRenderTree::StaticClass()
{
  static const TMetaClass M("TXRenderTree", &TQVRDummyCube::StaticClass(), FactoryOf<TXRenderTree>(), {});
  return M;
}

namespace {

// What the horizon pass draws of the tree: the space partition's objects, with the footprints of the
// horizon render, the stretch and selection brushes and the group data viewer.
class TRenderTreeHorizonSources : public TXHorizonSources
{
public:
  explicit TRenderTreeHorizonSources(TXRenderTree* ATree) : FTree(ATree) {}
  TQVRBaseSceneObject* SpacePartition() override { return FTree->SpacePartition(); }
  TQVRBaseSceneObject* StretchBrush() override { return FTree->StretchBrush(); }
  TQVRBaseSceneObject* GroupDataViewer() override { return FTree->GroupDataViewer(); }
  void RenderStretchBrush(TQVRRenderContextInfo& ARci) override
  {
    TXStretchBrush* Brush = FTree->StretchBrush();
    if (!Brush || !Brush->Visible())
      return;
    const bool IgnoreDepth = Brush->ObjectStyle().Contains(osIgnoreDepthBuffer) && ARci.GLStates;
    if (IgnoreDepth)
      ARci.GLStates->DisableState(glsDepthTest);
    Brush->RenderContent(ARci, true, Brush->HasChildren());
    if (IgnoreDepth)
      ARci.GLStates->EnableState(glsDepthTest);
  }
  // The brush's skip flag is its screen mode: a rectangle in window pixels is drawn over the
  // finished picture, after the GUI, and has no place under the horizon's projection.
  void RenderSelectionBrush(TQVRRenderContextInfo& ARci) override
  {
    TXSelectionBrush* Brush = FTree->SelectionBrush();
    if (Brush && Brush->Visible() && !Brush->ScreenMode())
      Brush->Render(ARci);
  }
  void RenderGroupDataViewer(TQVRRenderContextInfo& ARci) override
  {
    TXGroupDataViewer* Viewer = FTree->GroupDataViewer();
    if (Viewer && Viewer->Visible())
      Viewer->RenderContent(ARci, true, false);
  }
  void RenderSpacePartitionHorizon(TQVRRenderContextInfo& ARci) override
  {
    TXSpacePartition* P = FTree->SpacePartition();
    const TXHorizonRender* H = FTree->HorizonRender();
    if (!P || !H)
      return;
    for (size_t I = 0; I < 4; ++I) {
      P->CameraFootprint[I] = H->NearQuad[I];
      P->HorizonFootprint[I] = H->HorizonQuad[I];
    }
    P->RenderHorizon(ARci);
  }

private:
  TXRenderTree* FTree;                         // not owned: the owner
};

// The light shader's part in the space partition's passes: a shader LOD's program around its pools
// (the light shader taken off, given the program's ID and put back), and an object's own uniforms
// to the program in use.
class TRenderTreeShading : public TXPartitionShading
{
public:
  TRenderTreeShading(TXRenderTree* ATree, TXLightShader* ALight, TXShadowMap* AShadow)
      : FTree(ATree), FLight(ALight), FShadow(AShadow) {}
  TXLightShaderInterface* LightShader() override { return FLight; }
  // The terrain's water: the map's manager, or the terrain's own plain water without a map.
  TXTerrainWater* WaterManager() override { return FTree->Terrain() ? FTree->Terrain()->WaterManager() : nullptr; }
  bool SuspendLightShader(TQVRRenderContextInfo& ARci) override
  {
    TQVRStateCache* Cache = ARci.GLStates;
    const bool Applied = Cache && Cache->GetActiveShader() == FLight->CacheShader() && FLight->AppliedShader();
    FSuspended.push_back({Applied, FLight->ShaderTarget, FLight->ShaderID});
    if (Applied)
      Cache->PopShader(FLight->CacheShader(), ARci);
    return Applied;
  }
  void RestoreLightShader(TQVRRenderContextInfo& ARci) override
  {
    if (FSuspended.empty())
      return;
    const TSaved Saved = FSuspended.back();
    FSuspended.pop_back();
    if (!Saved.Applied || !ARci.GLStates)
      return;
    FLight->ShaderTarget = Saved.Target;
    FLight->ShaderID = Saved.ID;
    ARci.GLStates->PushShader(FLight->CacheShader(), ARci, nullptr);
  }
  bool PushCustomShader(TQVRRenderContextInfo& ARci, Integer AShaderID) override
  {
    if (!ARci.GLStates || !FLight->GetCustomShader(AShaderID))
      return false;
    FLight->ApplyCustomShader(AShaderID);
    ARci.GLStates->PushShader(FLight->CacheShader(), ARci, nullptr);
    return true;
  }
  void PopCustomShader(TQVRRenderContextInfo& ARci) override
  {
    if (ARci.GLStates)
      ARci.GLStates->PopShader(FLight->CacheShader(), ARci);
  }
  void SuspendShadows(TQVRRenderContextInfo& ARci) override { FShadow->SuspendShadows(ARci); }
  void ResumeShadows(TQVRRenderContextInfo& ARci) override { FShadow->ResumeShadows(ARci); }
  bool UsesLightShader() override { return FLight->Enabled() && FLight->GLSLSupported(); }
  void ApplyDynamicUniforms(TQVRRenderContextInfo&, const TXDynamicUniforms& AUniforms) override
  {
    if (TXCustomShader* Program = FLight->AppliedShader()) {
      Program->ApplyDynamicUniforms(AUniforms);
      FShadow->FlushShaderState();
    }
  }

private:
  struct TSaved
  {
    bool Applied;
    TXShaderTarget Target;
    Integer ID;
  };
  TXRenderTree* FTree;                         // not owned: the owner
  TXLightShader* FLight;                       // not owned
  TXShadowMap* FShadow;                        // not owned
  std::vector<TSaved> FSuspended;
};

// The space partition's pools, which the terrain's cliff and water cells (its children) are drawn
// from: the cliffs through the shader pools of the terrain's list and their material, the water
// through the water manager's pool.
class TRenderTreeTerrainPools : public TXTerrainRenderPools
{
public:
  explicit TRenderTreeTerrainPools(TXSpacePartition* APartition) : FPartition(APartition) {}
  TXRenderShaderLODList* FindOrAddRenderLODList(TQVRBaseSceneObject* AProxy, const TXShaderLODList* AList,
                                                TQVRLibMaterial* AMaterial) override
  {
    const TXRenderPoolEvent Render = FPartition->PoolCallback(ppcShaderLOD);
    TXRenderShaderLODList* List =
      FPartition->RSLPoolCollection.FindOrAddRenderLODList(AList, AMaterial, 0, Render, FPartition, Render, FPartition);
    if (TXSpaceChild* Child = FPartition->SpaceChildOf(AProxy))
      Child->RSLODPool = List;
    return List;
  }
  TXRenderPoolItem* FindOrAddWaterPoolItem(TQVRBaseSceneObject* AProxy, TXTerrainWater* AWater, Integer ASize) override
  {
    TXRenderPoolItem* Pool = FindOrAddWaterPool(FPartition, AWater, Single(ASize));
    if (TXSpaceChild* Child = FPartition->SpaceChildOf(AProxy))
      Child->MeshPool = Pool;
    return Pool;
  }

private:
  TXSpacePartition* FPartition;                // not owned
};

TXPerfView* RenderTreePerfView(TQVRBaseSceneObject* AParent, const char* ACaption, Integer AY, Byte AMode,
                               const TVector4f& ALine)
{
  auto* View = AParent->AddNewChild<TXPerfView>();
  View->SetWidth(400);
  View->SetMode(AMode);
  View->SetPositionX(10);
  View->SetPositionY(AY);
  View->LineSettings()->LineColor()->SetColor(ALine);
  View->SetCaption(ACaption);
  View->SetVisible(false);
  return View;
}

}  // namespace

TXRenderTree::TXRenderTree(TComponent* AOwner)
  : TQVRDummyCube(AOwner), FGuiBaseControl(std::make_unique<TXBaseControl>()),
    FCursorLayer(std::make_unique<TXCursorLayer>()), FProgressBar(std::make_unique<TXProgressBar>()),
    FMiniMap(new TXMiniMap(nullptr)), FPHDR(std::make_unique<TXPHDR>()),
    FViewFrustum(std::make_unique<TXViewFrustum>())
{
  FGuiBaseControl->SetMiniMap(FMiniMap);
}

TXRenderTree::~TXRenderTree()
{
  // Why first: the children refer to the members above (the mini-map, the cursor layer), and the
  // scene should hear of the children's going once.
  if (Scene())
    Scene()->LockNotifications();
  FMiniMap->SetCamera(nullptr);
  FMiniMap->SetTargetObject(nullptr);
  FMiniMap->SetHorizonRender(nullptr);
  FreeChildren();
  if (Scene())
    Scene()->UnlockNotifications();
}

void TXRenderTree::CreateMembers()
{
  FEnvironment = AddNewChild<TXEnvironment>();
  FEnvironment->SetName("Environment");
  // The shadow map draws the horizon, the terrain, the group overlays (on the ground, before the
  // objects, so that their quads lie under the members rather than over them), the space
  // partition and the ground cover in its own order.
  FShadowMap = AddNewChild<TXShadowMap>();
  FShadowMap->SetName("ShadowMap");
  FShadowMap->BlendingShadow = true;
  FHorizonRender = FShadowMap->AddNewChild<TXHorizonRender>();
  FHorizonRender->SetName("HorizonRender");
  FEnvironment->SetHorizonRender(FHorizonRender);
  FTerrain = FShadowMap->AddNewChild<TXTerrain>();
  FTerrain->SetName("Terrain");

  FOutShaderRender = AddNewChild<TQVRDummyCube>();
  FOutShaderRender->SetName("OutShaderRender");
  FOutShaderRender->SetVisible(false);
  FOutShaderRender->SetVisibilityCulling(vcNone);

  FGroupDataViewer = FShadowMap->AddNewChild<TXGroupDataViewer>();
  FGroupDataViewer->SetName("GroupDataViewer");
  FSpacePartition = FShadowMap->AddNewChild<TXSpacePartition>();
  FSpacePartition->SetName("SpacePartition");
  FShadowMap->HorizonRender = FHorizonRender;
  FShadowMap->Terrain = FTerrain;
  FShadowMap->GroupDataViewer = FGroupDataViewer;
  FShadowMap->SpacePartition = FSpacePartition;
  FShading = std::make_unique<TRenderTreeShading>(this, FShadowMap->LightShader(), FShadowMap);
  FSpacePartition->Shading = FShading.get();
  // The cliffs and the water of the map's cells stand in the partition and are drawn from its pools.
  FTerrainPools = std::make_unique<TRenderTreeTerrainPools>(FSpacePartition);
  FTerrain->SetParentSceneObject(FSpacePartition);
  FTerrain->SetRenderPools(FTerrainPools.get());
  FHorizonSources = std::make_unique<TRenderTreeHorizonSources>(this);
  FHorizonRender->SetSources(FHorizonSources.get());
  FTerrain->HeightField()->SetShadowMap(FShadowMap);

  FCameras = AddNewChild<TQVRDummyCube>();
  FCameras->SetName("SceneCamerasCollection");
  FCameraList = std::make_unique<TXCameraList>(FCameras);

  FSelectionBrush = FOutShaderRender->AddNewChild<TXSelectionBrush>();
  FSelectionBrush->SetVisible(false);            // shown while a person drags a selection
  // The GUI root and the progress bar draw over the world and measure the scene's viewport.
  FGuiBaseControl->SetScene(Scene());
  FProgressBar->SetScene(Scene());
  FSceneCliffCollection = AddNewChild<TXDummyCollection>();
  FSceneCliffCollection->SetName("SceneCliffCollection");
  FSceneObjectCollection = AddNewChild<TXDummyCollection>();
  FSceneObjectCollection->SetName("SceneObjectCollection");
  FSoundVolumes = FOutShaderRender->AddNewChild<TXSoundVolumes>();
  FSoundVolumes->SetName("SoundVolumes");
  FWorldViewer = FOutShaderRender->AddNewChild<TXWorldViewer>();
  FWorldViewer->SetVisible(false);
  FWorldViewer->SetTerrain(FTerrain->TerrainData());
  FPatternMask = FOutShaderRender->AddNewChild<TXPatternMask>();
  FPatternMask->SetVisible(false);
  FPatternMask->SetTerrain(FTerrain);
  FPatternMask->SetFrustum(std::make_unique<TXCurrentViewFootprint>());
  FArmiesViewer = FOutShaderRender->AddNewChild<TXArmiesViewer>();
  FArmiesViewer->SetVisible(false);              // the editor's View > Armies shows it
  FArmiesViewer->SetTerrain(FTerrain);
  FAIRegionViewer = FOutShaderRender->AddNewChild<TXAIRegionViewer>();
  FAIRegionViewer->SetName("AIRegionViewer");
  FAIRegionViewer->SetVisible(false);            // the editor's view switch shows it
  FAIRegionViewer->Terrain = [Terrain = FTerrain](Single AX, Single AZ) { return Terrain->GetHeightAt(AX, -AZ); };
  FArrowBrush = FOutShaderRender->AddNewChild<TXArrowBrush>();
  FArrowBrush->SetVisible(false);
  FStretchBrush = FOutShaderRender->AddNewChild<TXStretchBrush>();
  FStretchBrush->SetVisible(false);              // shown while a person drags a formation line
  // Once the brushes are there: the horizon's passes take the frames of what they draw.
  FHorizonRender->SetRenderTree(this);

  // The effect renderers draw every effect of their managers after the world.
  RegisterEffectClasses();
  FTracerFXRenderer = AddNewChild<TXTracerFXRenderer>();
  FTracerFXRenderer->SetName("TracerFXRenderer");
  FThorFXRenderer = AddNewChild<TQVRThorFXRenderer>();
  FThorFXRenderer->SetName("ThorFXRenderer");
  FFountainFXRenderer = AddNewChild<TQVRFountainFXRenderer>();
  FFountainFXRenderer->SetName("FountainFXRenderer");
  FFireFXRenderer = AddNewChild<TQVRFireFXRenderer>();
  FFireFXRenderer->SetName("FireFXRenderer");
  FPerlinFXRenderer = AddNewChild<TQVRParticleFXRenderer>();
  FPerlinFXRenderer->SetName("PerlinFXRenderer");

  FPerfView = RenderTreePerfView(FOutShaderRender, "Engine ", 10, 0, {0, 0, 0, 0.5f});
  FPerfViewRender = RenderTreePerfView(FOutShaderRender, "Renderer ", FPerfView->PositionY() + FPerfView->LogicHeight() + 10,
                                       1, {1, 0, 0, 0.6f});
  FPerfViewProgress = RenderTreePerfView(FOutShaderRender, "Progress ",
                                         FPerfViewRender->PositionY() + FPerfViewRender->LogicHeight() + 10, 1, {0, 1, 0, 0.6f});
  FPerfViewProgress->SetScale(50);

  // Last, the mini-map's own camera: it takes the map's picture of the world the shadow map draws.
  auto* MiniMapCamera = AddNewChild<TQVRCamera>();
  MiniMapCamera->SetName("MiniMapCamera");
  FMiniMap->SetCamera(MiniMapCamera);
  FMiniMap->SetTargetObject(FShadowMap);
  FMiniMap->SetRenderTree(this);
  FMiniMap->OnPicturePass = [this](bool AStarting, TQVRSceneBuffer& ABuffer) { MiniMapPicturePass(AStarting, ABuffer); };
  FMiniMap->SetHorizonRender(FHorizonRender);
  FHorizonRender->SetMiniMap(FMiniMap);
}

// The mini-map's picture (and the terrain texture it draws) is the shadow map's world seen from
// above, lit as the world is now, over the whole map, without the shadows, pseudo-HDR, the light
// shader, the horizon, the game objects and the overlays (the formation brush and the group overlays
// too); they and the view's footprints come back as they were.
void TXRenderTree::MiniMapPicturePass(bool AStarting, TQVRSceneBuffer& ABuffer)
{
  TXLightShader* Light = LightShader();
  if (AStarting) {
    FPictureSaved = {FShadowMap->Shadowed, FHorizonRender->Enabled(), FOutShaderRender->Visible(),
                     FGroupDataViewer->Visible(), FSpacePartition->Visible(), FStretchBrush->Visible(),
                     Light && Light->Enabled(), FHDRType, FHDRTypeChanged, FFarFootprint, FViewFootprint,
                     FMiniMap->ViewCorners()};
    FShadowMap->Shadowed = false;
    // Why the fields and not SetHDRType: a switch through the setter would release the capture's
    // buffers at the next frame.
    FHDRType = htNone;
    if (Light)
      Light->SetEnabled(false);
    FSpacePartition->SetVisible(false);
    FHorizonRender->SetEnabled(false);
    FOutShaderRender->SetVisible(false);
    FStretchBrush->SetVisible(false);
    FGroupDataViewer->SetVisible(false);
    const Single X = Single(FMiniMap->MapWidth()) / 2, Z = Single(FMiniMap->MapHeight()) / 2;
    const TQuadXZ Whole{TVector3f{-X, 0, -Z}, TVector3f{X, 0, -Z}, TVector3f{X, 0, Z}, TVector3f{-X, 0, Z}};
    SetFootprints(Whole, Whole);
    if (FWaterShader)
      FWaterShader->ReleaseFlag = true;
    if (FEnvironment->Active)
      FEnvironment->UpdateLighting(&ABuffer);
    return;
  }
  FShadowMap->Shadowed = FPictureSaved.Shadowed;
  FHDRType = FPictureSaved.HDRType;
  FHDRTypeChanged = FPictureSaved.HDRTypeChanged;
  if (Light)
    Light->SetEnabled(FPictureSaved.LightShader);
  FHorizonRender->SetEnabled(FPictureSaved.Horizon);
  FOutShaderRender->SetVisible(FPictureSaved.Overlays);
  FStretchBrush->SetVisible(FPictureSaved.StretchBrush);
  FGroupDataViewer->SetVisible(FPictureSaved.GroupOverlays);
  FSpacePartition->SetVisible(FPictureSaved.Objects);
  SetFootprints(FPictureSaved.Far, FPictureSaved.View);
  FMiniMap->SetViewCorners(FPictureSaved.Outline);
}

void TXRenderTree::SetHDRType(TXHDRType AValue)
{
  if (AValue == FHDRType)
    return;
  FHDRTypeChanged = FHDRType != htNone;
  FHDRType = AValue;
}

void TXRenderTree::SetShadowEnable(bool AValue)
{
  FShadowEnable = AValue;
  if (!AValue)
    FShadowMap->Shadowed = false;
}

bool TXRenderTree::Shadowed() const { return FShadowMap->Shadowed; }

void TXRenderTree::RenderChildren(TQVRRenderContextInfo& ARci) { RenderChildRange(0, Count() - 1, ARci); }

TXLightShader* TXRenderTree::LightShader() const { return FShadowMap->LightShader(); }

void TXRenderTree::SetupShadowLight()
{
  TXLightSourceManager* Lights = FEnvironment->LightSourceManager();
  TQVRLightSource* Light = FShadowEnable && Lights ? Lights->GetShadowLight() : nullptr;
  if (!Light) {
    FShadowMap->Shadowed = false;
    return;
  }
  Step(rsShadowLight);
  const TXColorTableInterface* Tables = FEnvironment->ColorTableInterface();
  FShadowMap->BlendingDiffuse = Tables->GetShadowBlendingDiffuse();
  TQVRCamera* Camera = FCameraList->CurrentCamera();
  TQVRBaseSceneObject* Target = Camera ? Camera->TargetObject() : nullptr;
  const TVector4f T = Target ? Target->GetWorldPosition() : TVector4f{0, 0, 0, 1};
  const TVector4f L = Light->GetWorldPosition(), U = Light->GetWorldUp();
  FShadowMap->LightPosition = {L.X + T.X, L.Y + T.Y, L.Z + T.Z};
  FShadowMap->LightTarget = {T.X, T.Y, T.Z};
  FShadowMap->LightUp = {U.X, U.Y, U.Z};
  FShadowMap->FrustumMaxWidth = Single(FCameraList->MapW);
  FShadowMap->FrustumMaxHeight = Single(FCameraList->MapH);
  FShadowMap->FrustumZOffset = 0;
  const TQVRLightSource* Main = Lights->GetMainLight();
  FShadowMap->Shadowed = Main && Main->Shining();
  FShadowMap->SpaceHeightScale = Tables->GetSpaceHeightScale();
  FShadowMap->SetupShadowLight();
}

// One frame:
//  1. the renderer's timing starts and the frame statistics are cleared;
//  2. without multitexturing, or with RenderEnable off, nothing else but step 16;
//  3. the view footprint; 4. the progress bar's reference screen := the viewport;
//  5. a visible full-screen progress bar is drawn alone, then step 16;
//  6. the overlays hide, the ground cover takes the back light;
//  7. the shadow light (Shadowed off without one); 8. the GUI root is kept out of the passes;
//  9. from the second frame: pseudo-HDR opens its capture, or releases its passes once switched off;
// 10. the children: environment, horizon, terrain, objects, ground cover, then the cursor;
// 11. the weather particle cubes; 12. the sun and moon flares;
// 13. the first frame marks itself drawn; later ones close the capture, blur and tone-map;
// 14. the overlay container; 15. the GUI root (the mini-map its first child), and a visible
//     selection brush again;
// 16. the renderer's timing ends.
void TXRenderTree::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (FMiniMap->RenderingPicture()) {
    // The mini-map's picture of the map: the world alone, from its camera above, over the whole
    // map's corners (set by the picture pass).
    if (ADrawChildren)
      RenderChildren(ARci);
    return;
  }
  Step(rsBeginTiming);
  FPerfViewRender->BeginTiming();
  RenderStatistics.Reset();
  ResetSkinningCounters();
  FSpacePartition->RenderStats.Reset();
  TerrainBordersPolyCount = 0;
  TerrainBordersDrawCount = 0;
  if (FRenderEnable && GL_ARB_multitexture) {
    Step(rsViewFootprint);
    UpdateViewFootprint(ARci);
    Step(rsProgressBarSize);
    FProgressBar->SizeToViewport();
    if (FProgressBar->Visible() && FProgressBar->FullScreen()) {
      Step(rsFullScreenProgressBar);
      FProgressBar->RenderContent(ARci, true, true);
    } else {
      Step(rsHideOverlays);
      FOutShaderRender->SetVisible(false);
      if (TXCoverManager* Cover = FTerrain->HeightField()->CoverManager())
        Cover->BackLightLerpFactor = FEnvironment->BackLightLerpFactor();
      SetupShadowLight();
      Step(rsSuspendGUI);
      // (the GUI root is no child of the tree: no pass draws it)
      TXCamera* Camera = FCameraList->CurrentCamera();
      const bool DynamicDOF = Camera && Camera->DynamicDOF;
      if (FFirstFrameRendered) {
        if (FHDRType == htPseudoHDR) {
          if (FPHDR->DOFEnabled() != FDOFEnable)
            FPHDR->SetDOFEnabled(FDOFEnable);
          if (FDOFEnable && DynamicDOF && FPHDR->PHDRCollection())
            FPHDR->PHDRCollection()->SetDOFValues(Camera->LengthDOF, Camera->NearDOF, Camera->FarDOF);
          FHDRTypeChanged = false;
          Step(rsBeginCapture);
          FPHDR->BeginCapture(ARci, this);
        } else if (FHDRTypeChanged) {
          Step(rsReleaseBuffers);
          FPHDR->ReleaseBuffers();
          FHDRTypeChanged = false;
        }
      }
      Step(rsWorld);
      // Why only while enabled: the horizon takes the terrain's borders and draws them in its pass;
      // switched off, the terrain draws its own again. (Its terrain texture is drawn by the
      // mini-map's frame step, between frames.)
      TXTerrain* HorizonTerrain = FHorizonRender->Enabled() ? FTerrain : nullptr;
      if (FHorizonRender->Terrain() != HorizonTerrain)
        FHorizonRender->SetTerrain(HorizonTerrain);
      if (ADrawChildren)
        RenderChildren(ARci);
      FCursorLayer->RenderContent(ARci, true, true);
      if (TXParticleCubeManager* Cubes = FEnvironment->ParticleCubeManager()) {
        Step(rsParticleCubes);
        Cubes->Render(ARci, ADrawSelf, false);
      }
      Step(rsFlares);
      FEnvironment->RenderFlares(ARci);
      if (!FFirstFrameRendered) {
        FFirstFrameRendered = true;
      } else if (FHDRType == htPseudoHDR) {
        Step(rsUpdateCurrentPreset);
        if (FPHDR->PHDRCollection())
          FPHDR->PHDRCollection()->UpdateCurrentPreset(!DynamicDOF, FEnvironment->BackLightLerpFactor());
        Step(rsEndCapture);
        FPHDR->EndCapture(ARci);
        Step(rsRenderBlurPasses);
        FPHDR->RenderBlurPasses(ARci);
        Step(rsRenderToneMap);
        FPHDR->RenderToneMap(ARci);
      }
      Step(rsOverlays);
      FOutShaderRender->SetVisible(true);
      RenderOverlays(ARci);
      if (FRenderGUI && FGuiBaseControl->Visible()) {
        Step(rsGUIRoot);
        FGuiBaseControl->RenderContent(ARci, true, true);
        if (FSelectionBrush->Visible()) {
          Step(rsSelectionBrush);
          FSelectionBrush->Render(ARci);
        }
      }
    }
  }
  Step(rsEndTiming);
  FPerfViewRender->EndTiming();
}

void TXRenderTree::RenderOverlays(TQVRRenderContextInfo& ARci)
{
  const Integer Brush = FSelectionBrush->GetIndex();
  FOutShaderRender->RenderChildRange(0, Brush, ARci);
  if (FProgressBar->Visible())
    FProgressBar->RenderContent(ARci, true, true);
  FOutShaderRender->RenderChildRange(Brush + 1, FOutShaderRender->Count() - 1, ARci);
}

void TXRenderTree::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRScene* S = Scene();
  if (S)
    S->BeginUpdate();
  FPerfViewProgress->BeginTiming();
  if (FProgressEnable) {
    if (FProgressPauseMode) {
      // The GUI root and the progress bar step in the project's frame step, paused or not.
      for (TQVRBaseSceneObject* O : {static_cast<TQVRBaseSceneObject*>(FCameras), static_cast<TQVRBaseSceneObject*>(FSelectionBrush),
                                     static_cast<TQVRBaseSceneObject*>(FArrowBrush), static_cast<TQVRBaseSceneObject*>(FStretchBrush),
                                     static_cast<TQVRBaseSceneObject*>(FPerfView),
                                     static_cast<TQVRBaseSceneObject*>(FPerfViewRender), static_cast<TQVRBaseSceneObject*>(FPerfViewProgress),
                                     static_cast<TQVRBaseSceneObject*>(FMiniMap->Camera())})
        if (O)
          O->Advance(ATimes);
    } else {
      TQVRDummyCube::Advance(ATimes);
      if (TXParticleCubeManager* Cubes = FEnvironment->ParticleCubeManager())
        Cubes->Advance(ATimes);
    }
    FCursorLayer->Advance(ATimes);
  }
  FPerfViewProgress->EndTiming();
  if (S)
    S->EndUpdate();
}

TXGroundFootprint TXRenderTree::ComputeFootprint(const TMatrix4f& AProjection, const TMatrix4f& AModelView)
{
  FViewFrustum->ExtractFromMatrix(AProjection, AModelView);
  return XComputeFootprint(
    *FViewFrustum, [this](const TQuadXZ& AQuad, Single& ALow, Single& AHigh) { FTerrain->GetSectorHeightRange(AQuad.data(), ALow, AHigh); },
    FSpacePartition->MaxSpaceChildHeight());
}

void TXRenderTree::UpdateViewFootprint(TQVRRenderContextInfo& ARci)
{
  TMatrix4f Projection, ModelView;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  FHorizonRender->SetupProjection(ARci);
  glGetFloatv(GL_PROJECTION_MATRIX, &Projection[0].X);
  glGetFloatv(GL_MODELVIEW_MATRIX, &ModelView[0].X);
  const TXGroundFootprint Far = ComputeFootprint(Projection, ModelView);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glGetFloatv(GL_PROJECTION_MATRIX, &Projection[0].X);
  glGetFloatv(GL_MODELVIEW_MATRIX, &ModelView[0].X);
  const TXGroundFootprint View = ComputeFootprint(Projection, ModelView);
  FShadowMap->SpaceMinHeight = View.Low;
  FShadowMap->SpaceMaxHeight = View.High;
  if (FSpacePartition->RenderMode == sprmVisibilityCulling) {
    SetFootprints(Far.Quad, View.Quad);
    return;
  }
  SetFootprints(WholeHorizonQuad(), WholeHorizonQuad());
}

TQuadXZ TXRenderTree::WholeHorizonQuad() const
{
  const Single X = FHorizonRender->GetExtentX() / 2, Z = FHorizonRender->GetExtentY() / 2;
  return {TVector3f{-X, 0, -Z}, TVector3f{X, 0, -Z}, TVector3f{X, 0, Z}, TVector3f{-X, 0, Z}};
}

void TXRenderTree::SetFootprints(const TQuadXZ& AFar, const TQuadXZ& AView)
{
  FFarFootprint = AFar;
  FViewFootprint = AView;
  TXHeightField* Field = FTerrain->HeightField();
  for (size_t I = 0; I < 4; ++I) {
    Field->HorizonQuad[I] = AFar[I];
    FHorizonRender->HorizonQuad[I] = AFar[I];
    Field->NearQuad[I] = AView[I];
    FHorizonRender->NearQuad[I] = AView[I];
  }
  FSpacePartition->HorizonFootprint = AFar;
  FSpacePartition->CameraFootprint = AView;
  // The outer ring of sectors reaches over the terrain's borders while the horizon draws them.
  const TXTerrainBorders* Borders = FTerrain->Borders();
  FSpacePartition->BorderWidth = FHorizonRender->Enabled() && Borders->Enabled() ? Borders->Width() : 0;
  FMiniMap->SetViewCorners(AView);
}

void TXRenderTree::ClearMap()
{
  FSpacePartition->ResetDefaults();
  FSpacePartition->ResetUniqIds();
  FTerrain->Reset();
  FCameraList->Reset();
  FSelectionBrush->SetVisible(false);
  FGuiBaseControl->FreeChildren();
  // Why the progress bar keeps its elements: the map is cleared while it loads, under the bar whose
  // layout the load has just read; freed, the load screen would go blank until the map is in.
  FSoundVolumes->ClearSoundVolumes();
}

TXRender::TXRender() : FScene(std::make_unique<TQVRScene>(nullptr))
{
  FScene->SetObjectsSorting(osRenderBlendedLast);
  FScene->SetVisibilityCulling(vcObjectBased);
  FRenderTree = FScene->ObjectRoot()->AddNewChild<TXRenderTree>();
  FRenderTree->SetName("RenderTree");
  FRenderTree->CreateMembers();
}

TXRender::~TXRender() = default;
