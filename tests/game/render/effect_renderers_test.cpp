// The render tree's effect renderers: children after the world that draw the effects of their
// managers in the frame (tracer ribbons in each mode too), and that leave their managers without
// renderer when the tree goes.
#include <gtest/gtest.h>

#include "game/environment/environment.h"

#include <memory>

#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/render/tracer_fx.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/gl_fixture.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/random.h"

// Draws a small offscreen frame and counts coloured pixels to show that fire, thor and tracer
// effects reach the picture through the tree's renderers. The tests build a TXRender, hand the
// tree's renderers to managers on the stack, attach effects to a new child object and then call
// Shoot. Shoot adds its own camera to the scene and returns a bitmap that the caller owns. The
// pixel limits are loose lower bounds: they prove that something of the right colour was drawn,
// not its exact shape.
class TEffectRenderersTest : public TGLFixture
{
protected:
  // A 96 x 72 frame of the render's scene on black, from a camera 8 ahead looking at (0, 0.5, 0).
  static std::unique_ptr<TQVRBitmap32> Shoot(TXRender& ARender)
  {
    ARender.RenderTree()->Environment()->SkyDome()->SkyVisible = false;   // the black behind the effects
    TQVRMemoryViewer Viewer(nullptr);
    Viewer.SetWidth(96);
    Viewer.SetHeight(72);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    auto* Camera = ARender.Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 1, 8);
    Camera->AimAt(TVector4f{0, 0.5f, 0, 1}, TVector4f{0, 1, 0, 0});
    Camera->SetFocalLength(50);
    Camera->SetDepthOfView(100);
    Viewer.SetCamera(Camera);
    Viewer.Render();
    return Viewer.Buffer()->CaptureBitmap32();
  }
};

TEST_F(TEffectRenderersTest, TheTreeDrawsItsEffectsAfterTheWorldAndForgetsItsManagersWhenItGoes)
{
  auto Render = std::make_unique<TXRender>();
  TXRenderTree* Tree = Render->RenderTree();
  ASSERT_NE(Tree->FireFXRenderer(), nullptr);
  EXPECT_EQ(Tree->FireFXRenderer()->Parent(), Tree);
  EXPECT_EQ(Tree->ThorFXRenderer()->Parent(), Tree);
  EXPECT_EQ(Tree->FountainFXRenderer()->Parent(), Tree);
  EXPECT_EQ(Tree->PerlinFXRenderer()->Parent(), Tree);
  EXPECT_GT(Tree->FireFXRenderer()->GetIndex(), Tree->OutShaderRender()->GetIndex()) << "after the world";

  // A fixed seed keeps the random shapes the same from run to run, so the pixel counts below do
  // not wander.
  RandSeed = 4;
  // The managers must outlive Render.reset() further down, because the test asks them for their
  // renderer after the tree has gone.
  TQVRFireFXManager Fire(nullptr);
  TQVRThorFXManager Thor(nullptr);
  Fire.SetRenderer(Tree->FireFXRenderer());
  Thor.SetRenderer(Tree->ThorFXRenderer());
  Fire.UseInterval = false;
  Fire.FireRadius = 0.3f;
  Fire.Advance({0.05, 0.05});
  auto* Torch = Tree->AddNewChild<TQVRBaseSceneObject>();
  FindOrCreateFireFX(Torch, "")->SetManager(&Fire);
  FindOrCreateThorFX(Torch, "")->SetManager(&Thor);

  const std::unique_ptr<TQVRBitmap32> Shot = Shoot(*Render);
  EXPECT_EQ(Fire.ParticleCount(), 256) << "the fire stepped in the frame";
  EXPECT_EQ(Thor.PointCount(), 64) << "the bolt was made in the frame";
  Integer Warm = 0, Blue = 0;
  for (Integer I = 0; I < Shot->Width() * Shot->Height(); ++I) {
    // Pixels are four bytes with red first and blue third. A pixel of 200, 120, 40 counts as warm,
    // since 200 > 150 and 40 < 80.
    const Byte* P = Shot->Data() + I * 4;
    Warm += P[0] > 150 && P[2] < 80 ? 1 : 0;
    Blue += P[2] > 150 && P[0] < 100 ? 1 : 0;
  }
  EXPECT_GT(Warm, 20) << "flames";
  EXPECT_GT(Blue, 5) << "the bolt's glow";

  Render.reset();
  EXPECT_EQ(Fire.Renderer(), nullptr);
  EXPECT_EQ(Thor.Renderer(), nullptr);
}

TEST_F(TEffectRenderersTest, TheTreeDrawsARibbonBehindAMovingObjectInEachMode)
{
  for (TXTracerFXRenderMode Mode : {tfxLineMode, tfxBillboardMode, tfxQuadMode}) {
    SCOPED_TRACE(TracerFXRenderModeNames[Mode]);
    auto Render = std::make_unique<TXRender>();
    TXRenderTree* Tree = Render->RenderTree();
    ASSERT_NE(Tree->TracerFXRenderer(), nullptr);
    EXPECT_EQ(Tree->TracerFXRenderer()->Parent(), Tree);
    TXTracerFXManager Manager(nullptr);
    Manager.SetRenderer(Tree->TracerFXRenderer());
    Manager.FXRenderMode = Mode;
    Manager.LineWidth = 4;
    TXTracerFXLifePreset* P = Manager.AddPreset();
    P->Color = {1, 0.1f, 0.1f, 1};
    // Far longer than the 0.6 that the loop's running time reaches (12 * 0.05), so the start of
    // the trail is still there when the frame is drawn.
    P->LifeTime = 100;
    P->TraceSize = 0.4f;
    // Less than the 0.5 moved per pass, so the 13 positions are far enough apart to leave the more
    // than 10 points expected below.
    Manager.MinStep = 0.25f;
    Manager.SetUpVector({0, 0, 1});             // a ribbon standing up, facing the camera
    auto* Runner = Tree->AddNewChild<TQVRBaseSceneObject>();
    Manager.AttachEffect(FindOrCreateTracerFX(Runner, ""));
    for (Integer I = 0; I <= 12; ++I) {
      // Runs from x = -3 to -3 + 12 * 0.5 = 3, across the middle of the view, which is why both
      // halves of the picture must show red.
      Runner->Position()->SetPoint(-3 + Single(I) * 0.5f, 0.5f, 0);
      Manager.Advance({0.05, I * 0.05});
    }
    EXPECT_GT(Manager.GetParticle(0)->PointCount(), 10);
    const std::unique_ptr<TQVRBitmap32> Shot = Shoot(*Render);
    Integer Red = 0, Left = 0, Right = 0;
    for (Integer Y = 0; Y < Shot->Height(); ++Y)
      for (Integer X = 0; X < Shot->Width(); ++X) {
        const Byte* Px = Shot->ScanLine(Y) + X * 4;
        if (Px[0] > 120 && Px[1] < 80 && Px[2] < 80) {
          ++Red;
          (X < Shot->Width() / 2 ? Left : Right) += 1;
        }
      }
    EXPECT_GT(Red, 20);
    EXPECT_GT(Left, 5) << "the trail reaches back along the path";
    EXPECT_GT(Right, 5);
    // Detaches the manager while it and the tree are both still alive.
    Manager.SetRenderer(nullptr);
  }
}
