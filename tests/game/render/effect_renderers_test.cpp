// The render tree's effect renderers: children after the world that draw the effects of their
// managers in the frame, and that leave their managers without renderer when the tree goes.
#include <gtest/gtest.h>

#include <memory>

#include "game/project/camera_list.h"
#include "game/render/render.h"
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

class TEffectRenderersTest : public TGLFixture
{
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

  RandSeed = 4;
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

  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(96);
  Viewer.SetHeight(72);
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  auto* Camera = Render->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 1, 8);
  Camera->AimAt(TVector4f{0, 0.5f, 0, 1}, TVector4f{0, 1, 0, 0});
  Camera->SetFocalLength(50);
  Camera->SetDepthOfView(100);
  Viewer.SetCamera(Camera);
  Viewer.Render();
  EXPECT_EQ(Fire.ParticleCount(), 256) << "the fire stepped in the frame";
  EXPECT_EQ(Thor.PointCount(), 64) << "the bolt was made in the frame";
  const std::unique_ptr<TQVRBitmap32> Shot = Viewer.Buffer()->CaptureBitmap32();
  Integer Warm = 0, Blue = 0;
  for (Integer I = 0; I < Shot->Width() * Shot->Height(); ++I) {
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
