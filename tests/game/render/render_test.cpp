// The render tree's frame order, switches and view footprints, on a headless Mesa context.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/environment/environment.h"
#include "game/environment/sound_volumes.h"
#include "game/objects/world_viewer.h"
#include "game/players/stretch_brush.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "game/render/perf_view.h"
#include "game/render/tracer_fx.h"
#include "game/terrain/pattern.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/scene_objects.h"
#include "game/environment/light_sources.h"
#include "game/objects/view_footprint.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/objects/space_partition.h"
#include "game/project/scene/brushes.h"
#include "game/render/shadow_map.h"
#include "game/players/stretch_brush.h"
#include "game/project/scene/camera_list.h"
#include "game/render/overlays.h"
#include "game/render/render.h"
#include "qvrbase/core/parser.h"
#include "game/render/render_objects.h"
#include "game/terrain/height_field.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "game/gui/hud.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/gl_fixture.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "texture_readback.h"

// Steps print by name.
void PrintTo(TXRenderStep AStep, std::ostream* AOut) { *AOut << RenderStepNames[AStep]; }

namespace {

// The progress bar shown alone over the whole frame: an empty layout makes it a bar, then it begins.
void RenderTreeFullScreenBar(TXProgressBar& ABar)
{
  TQVRParserStruct Layout;
  ABar.LoadFromStruct(&Layout, true);
  ABar.SetFullScreen(true);
  ABar.Begin();
}

}  // namespace

namespace {

using TSteps = std::vector<TXRenderStep>;

bool SameQuad(const TQuadXZ& A, const TQuadXZ& B)
{
  for (size_t I = 0; I < 4; ++I)
    if (A[I].X != B[I].X || A[I].Y != B[I].Y || A[I].Z != B[I].Z)
      return false;
  return true;
}

class TRenderTreeTest : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    FRender = std::make_unique<TXRender>();
    FViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
    FViewer->SetWidth(96);
    FViewer->SetHeight(72);
    FViewer->SetCamera(Tree()->CameraList()->CurrentCamera());
    Tree()->OnStep = [this](TXRenderStep AStep) { FSteps.push_back(AStep); };
  }
  void TearDown() override
  {
    FViewer.reset();
    FRender.reset();
    TGLFixture::TearDown();
  }
  TXRenderTree* Tree() const { return FRender->RenderTree(); }
  TSteps Frame()
  {
    FSteps.clear();
    FViewer->Render();
    return FSteps;
  }

  std::unique_ptr<TXRender> FRender;
  std::unique_ptr<TQVRMemoryViewer> FViewer;
  TSteps FSteps;
};

const TSteps FirstFrame = {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI, rsWorld,
                           rsParticleCubes, rsFlares, rsOverlays, rsGUIRoot, rsEndTiming};
const TSteps PseudoHDRFrame = {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI,
                               rsBeginCapture, rsWorld, rsParticleCubes, rsFlares, rsUpdateCurrentPreset, rsEndCapture,
                               rsRenderBlurPasses, rsRenderToneMap, rsOverlays, rsGUIRoot, rsEndTiming};

struct TFrameCase
{
  const char* Name;
  std::function<void(TXRenderTree&)> Before;   // before the second frame
  TSteps Second;
};

}  // namespace

TEST_F(TRenderTreeTest, RunsTheFrameOrderItsSwitchesAsk)
{
  const TFrameCase Cases[] = {
    {"pseudo-HDR from the second frame", [](TXRenderTree&) {}, PseudoHDRFrame},
    {"switched off: the passes are released once",
     [](TXRenderTree& T) { T.SetHDRType(htNone); },
     {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI, rsReleaseBuffers, rsWorld,
      rsParticleCubes, rsFlares, rsOverlays, rsGUIRoot, rsEndTiming}},
    {"full-screen progress bar alone",
     [](TXRenderTree& T) { RenderTreeFullScreenBar(*T.ProgressBar()); },
     {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsFullScreenProgressBar, rsEndTiming}},
    {"no GUI", [](TXRenderTree& T) { T.SetRenderGUI(false); },
     {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI, rsBeginCapture, rsWorld,
      rsParticleCubes, rsFlares, rsUpdateCurrentPreset, rsEndCapture, rsRenderBlurPasses, rsRenderToneMap, rsOverlays,
      rsEndTiming}},
    {"hidden GUI root", [](TXRenderTree& T) { T.GuiBaseControl()->SetVisible(false); },
     {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI, rsBeginCapture, rsWorld,
      rsParticleCubes, rsFlares, rsUpdateCurrentPreset, rsEndCapture, rsRenderBlurPasses, rsRenderToneMap, rsOverlays,
      rsEndTiming}},
    {"visible selection brush drawn again after the GUI root",
     [](TXRenderTree& T) { T.SelectionBrush()->SetVisible(true); },
     {rsBeginTiming, rsViewFootprint, rsProgressBarSize, rsHideOverlays, rsSuspendGUI, rsBeginCapture, rsWorld,
      rsParticleCubes, rsFlares, rsUpdateCurrentPreset, rsEndCapture, rsRenderBlurPasses, rsRenderToneMap, rsOverlays,
      rsGUIRoot, rsSelectionBrush, rsEndTiming}},
    {"nothing drawn", [](TXRenderTree& T) { T.SetRenderEnable(false); }, {rsBeginTiming, rsEndTiming}},
  };
  for (const TFrameCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    EXPECT_EQ(Tree()->HDRType(), htPseudoHDR);
    EXPECT_FALSE(Tree()->FirstFrameRendered());
    EXPECT_EQ(Frame(), FirstFrame);
    EXPECT_TRUE(Tree()->FirstFrameRendered());
    C.Before(*Tree());
    EXPECT_EQ(Frame(), C.Second);
    EXPECT_TRUE(Tree()->OutShaderRender()->Visible() || C.Second.size() <= 5);
  }
}

TEST_F(TRenderTreeTest, HDRTypeChangesAreMarkedOnlyWhenLeavingAnEffect)
{
  Tree()->SetHDRType(htPseudoHDR);
  EXPECT_FALSE(Tree()->HDRTypeChanged());      // the same value changes nothing
  Tree()->SetHDRType(htNone);
  EXPECT_TRUE(Tree()->HDRTypeChanged());
  Tree()->SetHDRType(htNone);
  EXPECT_TRUE(Tree()->HDRTypeChanged());       // untouched by the same value
  Frame();
  Frame();
  EXPECT_FALSE(Tree()->HDRTypeChanged());      // released on the second frame
  Tree()->SetHDRType(htPseudoHDR);
  EXPECT_FALSE(Tree()->HDRTypeChanged());
  EXPECT_EQ(HDRTypeToStr(htPseudoHDR), "htPseudoHDR");
  EXPECT_EQ(StrToHDRType("HTPSEUDOHDR"), htPseudoHDR);
  EXPECT_EQ(StrToHDRType("bloom"), htNone);
}

TEST_F(TRenderTreeTest, ShadowsFollowTheSunOnlyWhileEnabled)
{
  TXLightSourceManager* Lights = Tree()->Environment()->LightSourceManager();
  Lights->SetScene(FRender->Scene());
  EXPECT_EQ(Lights->GetShadowLight(), nullptr);
  Frame();
  EXPECT_FALSE(Tree()->Shadowed());
  ASSERT_NE(Lights->AddLightSource(), nullptr);
  ASSERT_NE(Lights->GetShadowLight(), nullptr);
  Lights->GetShadowLight()->SetShining(true);
  Frame();
  EXPECT_TRUE(Tree()->Shadowed());
  EXPECT_NE(std::find(FSteps.begin(), FSteps.end(), rsShadowLight), FSteps.end());
  Tree()->SetShadowEnable(false);
  EXPECT_FALSE(Tree()->Shadowed());
  Frame();
  EXPECT_FALSE(Tree()->Shadowed());
  EXPECT_EQ(std::find(FSteps.begin(), FSteps.end(), rsShadowLight), FSteps.end());
}

TEST_F(TRenderTreeTest, TheEnvironmentIsTheFirstChildAndTheShadowMapTheParentOfTheWorld)
{
  EXPECT_EQ(Tree()->GetChild(0), static_cast<TQVRBaseSceneObject*>(Tree()->Environment()));
  // The shadow map is a child of the tree holding the horizon, the terrain, the group data viewer
  // and the space partition in that order, and the light shader is its own.
  TXShadowMap* Map = Tree()->ShadowMap();
  ASSERT_EQ(Map->Parent(), Tree());
  ASSERT_EQ(Map->Count(), 4);
  EXPECT_EQ(Map->GetChild(0), static_cast<TQVRBaseSceneObject*>(Tree()->HorizonRender()));
  EXPECT_EQ(Map->GetChild(1), static_cast<TQVRBaseSceneObject*>(Tree()->Terrain()));
  EXPECT_EQ(Map->GetChild(2), static_cast<TQVRBaseSceneObject*>(Tree()->GroupDataViewer()));
  EXPECT_EQ(Map->GetChild(3), static_cast<TQVRBaseSceneObject*>(Tree()->SpacePartition()));
  EXPECT_EQ(Tree()->LightShader(), Map->LightShader());
  // The tree's step hands the map the new time, which it gives the light shader.
  Tree()->Advance({0.1, 7.5});
  EXPECT_FLOAT_EQ(Map->ShaderTime, 7.5f);
  EXPECT_EQ(Tree()->HorizonRender()->RenderTree(), Tree());
  EXPECT_EQ(Tree()->HorizonRender()->Terrain(), nullptr);   // switched off: the terrain draws its borders
  Tree()->HorizonRender()->SetEnabled(true);
  Frame();
  EXPECT_EQ(Tree()->HorizonRender()->Terrain(), Tree()->Terrain());
  EXPECT_EQ(Tree()->Terrain()->Borders(), Tree()->HorizonRender()->TerrainBorders());
  EXPECT_EQ(Tree()->Environment()->HorizonRender(), Tree()->HorizonRender());
  // The tree's children and the overlays in their drawing order.
  const std::vector<TQVRBaseSceneObject*> Children = {
    Tree()->Environment(), Tree()->ShadowMap(), Tree()->OutShaderRender(), Tree()->SceneCamerasCollection(),
    Tree()->SceneCliffCollection(), Tree()->SceneObjectCollection(), Tree()->TracerFXRenderer(),
    Tree()->ThorFXRenderer(), Tree()->FountainFXRenderer(), Tree()->FireFXRenderer(), Tree()->PerlinFXRenderer(),
    Tree()->MiniMap()->Camera()};
  EXPECT_EQ(Tree()->Children(), Children);
  const std::vector<TQVRBaseSceneObject*> Overlays = {
    Tree()->SelectionBrush(), Tree()->SoundVolumes(), Tree()->WorldViewer(), Tree()->PatternMask(),
    Tree()->ArmiesViewer(), Tree()->AIRegionViewer(), Tree()->ArrowBrush(), Tree()->StretchBrush(),
    Tree()->PerfView(), Tree()->PerfViewRender(), Tree()->PerfViewProgress()};
  EXPECT_EQ(Tree()->OutShaderRender()->Children(), Overlays);
  EXPECT_EQ(Tree()->CameraList()->CurrentCamera()->Parent(), Tree()->SceneCamerasCollection());
  EXPECT_EQ(Tree()->SceneCamerasCollection()->Parent(), Tree());
  EXPECT_EQ(Tree()->GraphDebugger(), nullptr);
  EXPECT_EQ(FRender->Scene()->VisibilityCulling(), vcObjectBased);
  EXPECT_EQ(FRender->Scene()->ObjectsSorting(), osRenderBlendedLast);
}

TEST_F(TRenderTreeTest, WithoutViewCullingEveryFootprintIsTheWholeHorizonRectangle)
{
  Tree()->Terrain()->SetSize(64, 32);
  Tree()->SpacePartition()->RenderMode = sprmNoVisibilityCulling;
  Frame();
  const Single X = Tree()->HorizonRender()->GetExtentX() / 2, Z = Tree()->HorizonRender()->GetExtentY() / 2;
  ASSERT_GT(X, 0);
  const TQuadXZ Whole{TVector3f{-X, 0, -Z}, TVector3f{X, 0, -Z}, TVector3f{X, 0, Z}, TVector3f{-X, 0, Z}};
  EXPECT_TRUE(SameQuad(Tree()->ViewFootprint(), Whole));
  EXPECT_TRUE(SameQuad(Tree()->FarFootprint(), Whole));
  EXPECT_TRUE(SameQuad(Tree()->SpacePartition()->CameraFootprint, Whole));
  EXPECT_TRUE(SameQuad(Tree()->SpacePartition()->HorizonFootprint, Whole));
}

// Paused, the cameras and the interface step, not the world; with progress off nothing steps.
TEST_F(TRenderTreeTest, PauseModeProgressesOnlyTheInterface)
{
  Integer WorldTicks = 0;
  Tree()->Terrain()->OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++WorldTicks; };
  Integer BrushTicks = 0;
  Tree()->SelectionBrush()->OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++BrushTicks; };
  Integer CameraTicks = 0;
  Tree()->CameraList()->CurrentCamera()->OnProgress = [&](TQVRBaseSceneObject*, Double, Double) { ++CameraTicks; };
  FRender->Scene()->Advance(0.1, 1.0);
  EXPECT_EQ(WorldTicks, 1);
  EXPECT_EQ(BrushTicks, 1);
  EXPECT_EQ(CameraTicks, 1);
  Tree()->SetProgressPauseMode(true);
  FRender->Scene()->Advance(0.1, 1.1);
  EXPECT_EQ(WorldTicks, 1);
  EXPECT_EQ(BrushTicks, 2);
  EXPECT_EQ(CameraTicks, 2);
  Tree()->SetProgressEnable(false);
  FRender->Scene()->Advance(0.1, 1.2);
  EXPECT_EQ(BrushTicks, 2);
  EXPECT_EQ(CameraTicks, 2);
}

// A visible progress bar that is not full screen is drawn among the overlays, after the selection
// brush and before the others.
TEST_F(TRenderTreeTest, TheProgressBarIsDrawnRightAfterTheSelectionBrush)
{
  std::vector<String> Drawn;
  const auto Recorder = [&Drawn](TQVRBaseSceneObject* AParent, const char* AName) {
    auto* R = AParent->AddNewChild<TQVRDirectOpenGL>();
    R->OnRender = [&Drawn, AName](TQVRBaseSceneObject*, TQVRRenderContextInfo&) { Drawn.push_back(AName); };
    return R;
  };
  TQVRParserStruct Layout;
  Tree()->ProgressBar()->LoadFromStruct(&Layout, true);
  Tree()->ProgressBar()->Begin();
  ASSERT_TRUE(Tree()->ProgressBar()->Visible());
  ASSERT_FALSE(Tree()->ProgressBar()->FullScreen());
  Recorder(Tree()->ProgressBar(), "bar");
  Recorder(Tree()->OutShaderRender(), "last overlay");
  Frame();
  EXPECT_EQ(Drawn, (std::vector<String>{"bar", "last overlay"}));
}

// Clearing for another map frees what the GUI root holds besides its layers; the progress bar,
// which shows the load, keeps its elements.
TEST_F(TRenderTreeTest, ClearingTheMapFreesTheGUIRootsElementsButNotTheProgressBars)
{
  TXBaseControl* Root = Tree()->GuiBaseControl();
  const Integer Layers = Root->Count();
  Root->AddNewChild<TQVRHUDSprite>();
  const Integer Bar = Tree()->ProgressBar()->Count();
  Tree()->ProgressBar()->AddNewChild<TQVRHUDSprite>();
  Tree()->ClearMap();
  EXPECT_EQ(Root->Count(), Layers);
  EXPECT_EQ(Tree()->ProgressBar()->Count(), Bar + 1);
}

namespace {

// Pixels near (R, G, B) in 0..255.
Integer RenderTreeCount(const TQVRBitmap32& AFrame, Integer AR, Integer AG, Integer AB)
{
  Integer N = 0;
  for (Integer Y = 0; Y < AFrame.Height(); ++Y) {
    const Byte* Row = AFrame.ScanLine(Y);
    for (Integer X = 0; X < AFrame.Width(); ++X)
      N += std::abs(Row[X * 4] - AR) < 40 && std::abs(Row[X * 4 + 1] - AG) < 40 && std::abs(Row[X * 4 + 2] - AB) < 40;
  }
  return N;
}

void RenderTreeUnlit(TQVRCustomSceneObject* AObject, const TVector4f& AColour)
{
  AObject->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  AObject->Material()->FrontProperties()->Diffuse()->SetColor(AColour);
}

}  // namespace

// A red box of the world, a green GUI square over its middle: the GUI root draws last, RenderGUI
// off leaves the box whole, and a full-screen progress bar draws neither.
TEST_F(TRenderTreeTest, TheGUIRootDrawsOverTheWorldAndAFullScreenBarOverBoth)
{
  FViewer->Buffer()->SetBackgroundColor(0x000000);
  auto* Box = Tree()->AddNewChild<TQVRCube>();
  Box->SetCubeWidth(6);
  Box->SetCubeHeight(6);
  Box->SetCubeDepth(6);
  RenderTreeUnlit(Box, {1, 0, 0, 1});
  auto* Square = Tree()->GuiBaseControl()->AddNewChild<TQVRHUDSprite>();
  Square->Position()->SetPoint(48, 36, 0);
  Square->SetWidth(16);
  Square->SetHeight(16);
  RenderTreeUnlit(Square, {0, 1, 0, 1});
  auto* Camera = FRender->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 4, 12);
  Camera->AimAt(TVector4f{0, 0, 0, 1}, TVector4f{0, 1, 0, 0});
  Camera->SetFocalLength(50);
  Camera->SetDepthOfView(100);
  FViewer->SetCamera(Camera);
  struct TCase { const char* Name; std::function<void()> Before; bool Red, Green; };
  const TCase Cases[] = {
    {"the GUI root over the world", [] {}, true, true},
    {"no GUI", [this] { Tree()->SetRenderGUI(false); }, true, false},
    {"full-screen progress bar", [this] { RenderTreeFullScreenBar(*Tree()->ProgressBar()); }, false, false},
  };
  Integer RedWithGui = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Before();
    Frame();
    const std::unique_ptr<TQVRBitmap32> Shot = FViewer->Buffer()->CaptureBitmap32();
    ASSERT_NE(Shot, nullptr);
    const Integer Red = RenderTreeCount(*Shot, 255, 0, 0), Green = RenderTreeCount(*Shot, 0, 255, 0);
    EXPECT_EQ(Red > 100, C.Red) << Red;
    EXPECT_EQ(Green > 100, C.Green) << Green;
    if (C.Green) {
      RedWithGui = Red;
    } else if (C.Red) {
      EXPECT_GT(Red, RedWithGui);              // the square covered part of the box
    }
  }
}

// The mini-map's frame step draws the horizon's terrain texture of the shadow map's world from
// above, between frames: a red box on the terrain at the map's centre lands in the texture's middle,
// a blue one beside the world does not, and the passes and footprints the picture replaced come back.
TEST_F(TRenderTreeTest, TheMiniMapsFrameStepDrawsTheHorizonTextureOfTheWorld)
{
  FViewer->Buffer()->SetBackgroundColor(0x000000);
  auto* Beside = Tree()->AddNewChild<TQVRCube>();
  Beside->SetCubeWidth(64);
  Beside->SetCubeHeight(1);
  Beside->SetCubeDepth(64);
  Beside->Position()->SetPoint(0, 4, 0);
  RenderTreeUnlit(Beside, {0, 0, 1, 1});
  auto* Box = Tree()->Terrain()->AddNewChild<TQVRCube>();
  Box->SetCubeWidth(8);
  Box->SetCubeHeight(2);
  Box->SetCubeDepth(8);
  RenderTreeUnlit(Box, {1, 0, 0, 1});
  Tree()->Terrain()->SetSize(32, 32);
  TXHorizonRender* Horizon = Tree()->HorizonRender();
  Horizon->SetEnabled(true);
  Frame();
  ASSERT_TRUE(Horizon->NeedsTextureUpdate());
  Frame();
  EXPECT_TRUE(Horizon->NeedsTextureUpdate()) << "no frame draws it";
  const TQuadXZ View = Tree()->ViewFootprint();
  TXMiniMap* MiniMap = Tree()->MiniMap();
  EXPECT_EQ(MiniMap->TargetObject(), static_cast<TQVRBaseSceneObject*>(Tree()->ShadowMap()));
  MiniMap->SetMapSize(32, 32);
  MiniMap->Advance(TQVRProgressTimes{0.1, 0.1});
  EXPECT_FALSE(Horizon->NeedsTextureUpdate());
  EXPECT_TRUE(Horizon->Enabled());
  EXPECT_TRUE(Tree()->SpacePartition()->Visible());
  EXPECT_TRUE(SameQuad(Tree()->ViewFootprint(), View));
  TQVRTexture* T = Horizon->HeightField()->TerrainTexture()->GetTexture();
  ASSERT_TRUE(T->IsHandleAllocated());
  const TTextureRGB Picture = ReadTextureRGB(FViewer->Buffer()->RenderingContext(), T);
  const auto Texel = [&](Single AS, Single AT) {
    const std::array<Byte, 3> C = Picture.At(AS, AT);
    return std::vector<Byte>{C[0], C[1], C[2]};
  };
  EXPECT_EQ(Texel(0.5f, 0.5f), (std::vector<Byte>{255, 0, 0})) << "the box at the centre";
  EXPECT_NE(Texel(0.05f, 0.05f), (std::vector<Byte>{255, 0, 0})) << "the ground at a corner";
}

// The mini-map's picture sees the whole map with pseudo-HDR, the light shader and the formation
// brush off; the switches, the footprints and the view outline come back as they were.
TEST_F(TRenderTreeTest, TheMiniMapsPictureSeesTheWholeMapWithItsPassesOffAndPutsThemBack)
{
  Tree()->Terrain()->SetSize(32, 32);
  TXMiniMap* MiniMap = Tree()->MiniMap();
  EXPECT_EQ(MiniMap->RenderTree(), Tree());
  MiniMap->SetMapSize(32, 24);
  Tree()->StretchBrush()->SetVisible(true);
  TXLightShader* Light = Tree()->LightShader();
  Light->SetEnabled(true);
  Frame();
  TXHeightField* Field = Tree()->Terrain()->HeightField();
  const TQuadXZ Near{Field->NearQuad[0], Field->NearQuad[1], Field->NearQuad[2], Field->NearQuad[3]};
  const TQuadXZ Outline = MiniMap->ViewCorners();
  ASSERT_FALSE(SameQuad(Near, TQuadXZ{TVector3f{-16, 0, -12}, TVector3f{16, 0, -12}, TVector3f{16, 0, 12}, TVector3f{-16, 0, 12}}));
  struct { TQuadXZ Near, Partition; TXHDRType HDR; bool Brush, Light; } During{};
  const auto Pass = MiniMap->OnPicturePass;
  MiniMap->OnPicturePass = [&](bool AStarting, TQVRSceneBuffer& ABuffer) {
    Pass(AStarting, ABuffer);
    if (AStarting)
      During = {{Field->NearQuad[0], Field->NearQuad[1], Field->NearQuad[2], Field->NearQuad[3]},
                Tree()->SpacePartition()->CameraFootprint, Tree()->HDRType(), Tree()->StretchBrush()->Visible(),
                Light->Enabled()};
  };
  MiniMap->SetCamera(MiniMap->Camera());
  MiniMap->UpdateView();
  const TQuadXZ Whole{TVector3f{-16, 0, -12}, TVector3f{16, 0, -12}, TVector3f{16, 0, 12}, TVector3f{-16, 0, 12}};
  EXPECT_TRUE(SameQuad(During.Near, Whole));
  EXPECT_TRUE(SameQuad(During.Partition, Whole));
  EXPECT_EQ(During.HDR, htNone);
  EXPECT_FALSE(During.Brush);
  EXPECT_FALSE(During.Light);
  EXPECT_TRUE(SameQuad({Field->NearQuad[0], Field->NearQuad[1], Field->NearQuad[2], Field->NearQuad[3]}, Near));
  EXPECT_TRUE(SameQuad(MiniMap->ViewCorners(), Outline));
  EXPECT_EQ(Tree()->HDRType(), htPseudoHDR);
  EXPECT_FALSE(Tree()->HDRTypeChanged()) << "the capture keeps its buffers";
  EXPECT_TRUE(Tree()->StretchBrush()->Visible());
  EXPECT_TRUE(Light->Enabled());
}

// Every frame starts the border counters afresh, though no pass draws the borders.
TEST_F(TRenderTreeTest, AFrameStartsTheBorderCountersAtZero)
{
  TerrainBordersPolyCount = 5;
  TerrainBordersDrawCount = 3;
  Frame();
  EXPECT_EQ(TerrainBordersPolyCount, 0);
  EXPECT_EQ(TerrainBordersDrawCount, 0);
}

// The horizon pass draws the world-mode selection brush under its own projection too (its line asks
// the ground of its nodes again), and leaves a screen-mode rectangle to the end of the frame.
TEST_F(TRenderTreeTest, TheHorizonPassDrawsTheSelectionBrushOnTheGroundAndNotOnTheScreen)
{
  Tree()->Terrain()->SetSize(32, 32);
  TXSelectionBrush* Brush = Tree()->SelectionBrush();
  Integer Asked = 0;
  Brush->OnGetHeight = [&](Single, Single) {
    ++Asked;
    return 0.0f;
  };
  Brush->SetWorldRect(-4, -4, 4, 4);
  Brush->SetVisible(true);
  Brush->BuildNodes();
  const Integer OneDrawing = Asked;
  ASSERT_GT(OneDrawing, 0);
  Asked = 0;
  Frame();
  const Integer Alone = Asked;
  Tree()->HorizonRender()->SetEnabled(true);
  Asked = 0;
  Frame();
  EXPECT_EQ(Asked, Alone + OneDrawing);
  Brush->SetScreenRect(2, 2, 20, 20);
  Asked = 0;
  Frame();
  EXPECT_EQ(Asked, 0);
  Brush->SetVisible(false);
  Brush->OnGetHeight = nullptr;
}

// The pattern mask draws only the cells under the view of its frustum, one more all round: a view
// straight down from (10, 50, 10) over x and z 5.5 to 14.5 of a 64 x 64 mask.
TEST_F(TRenderTreeTest, ThePatternMaskDrawsTheCellsUnderItsViewAndOneMoreAllRound)
{
  Tree()->Terrain()->SetSize(64, 64);
  TXPatternMask* Mask = Tree()->PatternMask();
  Mask->SetSize(64, 64);
  ASSERT_NE(Mask->Frustum(), nullptr);
  Frame();
  ASSERT_NE(FViewer->Buffer()->RenderingContext(), nullptr);
  FViewer->Buffer()->RenderingContext()->Enter();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-4.5, 4.5, -4.5, 4.5, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(90, 1, 0, 0);
  glTranslatef(-10, -50, -10);
  TQVRRenderContextInfo Rci;
  Integer C0 = 0, R0 = 0, C1 = 0, R1 = 0;
  ASSERT_TRUE(Mask->DrawRange(Rci, C0, R0, C1, R1));
  EXPECT_EQ((std::array<Integer, 4>{C0, R0, C1, R1}), (std::array<Integer, 4>{36, 36, 47, 47}));
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  FViewer->Buffer()->RenderingContext()->Leave();
  Mask->SetFrustum(nullptr);
  ASSERT_TRUE(Mask->DrawRange(Rci, C0, R0, C1, R1));
  EXPECT_EQ((std::array<Integer, 4>{C0, R0, C1, R1}), (std::array<Integer, 4>{0, 0, 63, 63})) << "no frustum: all";
}

namespace {

// The orthographic view straight down from 10 over the ground of the next tests.
void RenderTreeDownView(TMatrix4f& AModelView, TMatrix4f& AProjection)
{
  AModelView[0] = {1, 0, 0, 0};
  AModelView[1] = {0, 0, 1, 0};
  AModelView[2] = {0, -1, 0, 0};
  AModelView[3] = {0, 0, -10, 1};
  AProjection[0] = {0.25f, 0, 0, 0};                 // x in -4..4
  AProjection[1] = {0, 1.0f / 3, 0, 0};              // up (world -z) in -3..3
  AProjection[2] = {0, 0, -2.0f / 19, 0};            // depth 1..20
  AProjection[3] = {0, 0, -21.0f / 19, 1};
}

}  // namespace

// The tree's footprint reaches from the ground up to its tallest game object.
TEST_F(TRenderTreeTest, TheFootprintReachesAsHighAsTheTallestObject)
{
  Tree()->Terrain()->SetSize(16, 16);
  TXSpacePartition* Partition = Tree()->SpacePartition();
  auto* Tower = Partition->AddNewChild<TQVRCube>();
  Tower->SetCubeHeight(6);
  Partition->UpdateMaxSpaceChildHeight();
  const Single Tallest = Partition->MaxSpaceChildHeight();
  ASSERT_GT(Tallest, 0);
  TMatrix4f ModelView, Projection;
  RenderTreeDownView(ModelView, Projection);
  const TXGroundFootprint F = Tree()->ComputeFootprint(Projection, ModelView);
  EXPECT_FLOAT_EQ(F.High - F.Low, Tallest);
}

// An orthographic view straight down from 10 over flat ground: its left-edge corners stand at two
// heights only (9 at the near plane, -10 at the far), so no second middle height exists and the
// lowest serves; the cut between the ground and the objects' top is the view's own rectangle.
TEST(XComputeFootprint, ALevelViewCutsItsRectangleBetweenTheGroundAndTheObjectsTop)
{
  TMatrix4f ModelView, Projection;
  RenderTreeDownView(ModelView, Projection);
  TXViewFrustum Frustum;
  Frustum.ExtractFromMatrix(Projection, ModelView);
  Integer Asked = 0;
  const TXGroundFootprint F = XComputeFootprint(
    Frustum, [&](const TQuadXZ&, Single& ALow, Single& AHigh) { ++Asked, ALow = AHigh = 0; }, 2);
  EXPECT_EQ(Asked, 1);
  EXPECT_FLOAT_EQ(F.Low, 0);
  EXPECT_FLOAT_EQ(F.High, 2);
  Single MinX = 1e9f, MaxX = -1e9f, MinZ = 1e9f, MaxZ = -1e9f;
  for (const TVector3f& P : F.Quad) {
    MinX = std::min(MinX, P.X), MaxX = std::max(MaxX, P.X);
    MinZ = std::min(MinZ, P.Z), MaxZ = std::max(MaxZ, P.Z);
  }
  EXPECT_NEAR(MinX, -4, 1e-3);
  EXPECT_NEAR(MaxX, 4, 1e-3);
  EXPECT_NEAR(MinZ, -3, 1e-3);
  EXPECT_NEAR(MaxZ, 3, 1e-3);
  // No ground under the view: the ground plane at 0 serves.
  const TXGroundFootprint None = XComputeFootprint(
    Frustum, [](const TQuadXZ&, Single& ALow, Single& AHigh) { ALow = 1, AHigh = 0; }, 0);
  EXPECT_FLOAT_EQ(None.Low, 0);
  EXPECT_FLOAT_EQ(None.High, 0);
}
