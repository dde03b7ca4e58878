// scene_test.cpp - scenes and scene buffers on headless Mesa: light slots and the GL lights they
// set up, buffers sharing a scene, frames and their timing, ray casts, screen rays, frame-buffer
// renders shown on a quad, and the render record of passes without colour.
#include "qvrbase/scene/scene.h"

#include <gtest/gtest.h>

#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "objects_fixture.h"
#include "scene_fixture.h"

namespace {

// A quad of 10 x 10 at the object's place facing +Z, in the colour given.
TQVRDirectOpenGL* AddQuad(TQVRBaseSceneObject* AParent, Single ARed, Single AGreen, Single ABlue)
{
  auto* Quad = AParent->AddNewChild<TQVRDirectOpenGL>();
  // The colours are captured by value because the event runs at render time, long after this
  // function has returned.
  Quad->OnRender = [ARed, AGreen, ABlue](TQVRBaseSceneObject*, TQVRRenderContextInfo&) {
    glColor3f(ARed, AGreen, ABlue);
    glBegin(GL_QUADS);
    // The corners go counterclockwise as seen from +Z, which makes that side the front.
    glVertex3f(-5, -5, 0);
    glVertex3f(5, -5, 0);
    glVertex3f(5, 5, 0);
    glVertex3f(-5, 5, 0);
    glEnd();
  };
  return Quad;
}

// A material object drawing a textured quad of 10 x 10 facing +Z.
class TTexturedQuad : public TQVRCustomSceneObject
{
public:
  explicit TTexturedQuad(TComponent* AOwner) : TQVRCustomSceneObject(AOwner) { FObjectStyle.Include(osDirectDraw); }
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    glBegin(GL_QUADS);
    // The texture coordinates run from 0 to 1 along with the corners, so the image covers the quad
    // once and stands upright.
    xglTexCoord2f(0, 0);
    glVertex3f(-5, -5, 0);
    xglTexCoord2f(1, 0);
    glVertex3f(5, -5, 0);
    xglTexCoord2f(1, 1);
    glVertex3f(5, 5, 0);
    xglTexCoord2f(0, 1);
    glVertex3f(-5, 5, 0);
    glEnd();
  }
};

// A clock that moves only when a test moves it, so frame times come out the same on any machine.
// It lives outside the tests because the counter function takes no arguments.
Int64 SceneTestClock = 0;
Int64 SceneTestCounter() { return SceneTestClock; }

}  // namespace

TEST(TQVRScene, LightsTakeTheFirstFreeOfEightSlots)
{
  TQVRScene Scene(nullptr);
  std::vector<TQVRLightSource*> Lights;
  for (int I = 0; I < 9; ++I)
    Lights.push_back(Scene.ObjectRoot()->AddNewChild<TQVRLightSource>());
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ(Lights[size_t(I)]->LightID(), Cardinal(GL_LIGHT0 + I));
  EXPECT_EQ(std::count(Scene.Lights().begin(), Scene.Lights().end(), Lights[8]), 0);   // the ninth stays dark
  delete Lights[1];
  // A freed slot stays empty: the ninth light doesn't move up by itself and gets slot 1 only when
  // it is added again below.
  EXPECT_EQ(Scene.Lights()[1], nullptr);
  Scene.ObjectRoot()->RemoveChild(Lights[8], false);
  Scene.ObjectRoot()->AppendChild(Lights[8]);
  EXPECT_EQ(Lights[8]->LightID(), Cardinal(GL_LIGHT0 + 1));
  EXPECT_EQ(Scene.GetFirstLight(), Lights[0]);

  // A light deep in a moved subtree keeps one slot.
  auto* Group = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  auto* Deep = Group->AddNewChild<TQVRBaseSceneObject>()->AddNewChild<TQVRLightSource>();
  EXPECT_EQ(std::count(Scene.Lights().begin(), Scene.Lights().end(), Deep), 0);   // all taken
  delete Lights[3];
  // The parent doesn't change, but the move takes the whole subtree out of the scene and puts it
  // back. The light two levels down then finds slot 3, which was freed just before.
  Group->Reparent(Scene.ObjectRoot());
  EXPECT_EQ(Deep->LightID(), Cardinal(GL_LIGHT0 + 3));
  // Being registered twice would waste a second slot on the same light.
  EXPECT_EQ(std::count(Scene.Lights().begin(), Scene.Lights().end(), Deep), 1);
  // A scene has nothing above it to inherit from, so an inherited setting is replaced by a
  // definite one.
  Scene.SetObjectsSorting(osInherited);
  EXPECT_EQ(Scene.ObjectsSorting(), osRenderBlendedLast);
  Scene.SetVisibilityCulling(vcInherited);
  EXPECT_EQ(Scene.VisibilityCulling(), vcNone);
}

TEST(TQVRScene, AFrameEnablesTheLitSlotsAndSendsSpotValuesOnlyForACone)
{
  TViewedScene V;
  auto* Spot = V.Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  V.Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  auto* Omni = V.Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  // Removing the middle light leaves a gap, which shows that a light keeps its slot and the others
  // aren't moved together.
  delete V.Scene.ObjectRoot()->GetChild(1);   // slots 0 and 2 stay
  TQVRCoordinates Sideways(nullptr, {1, 0, 0, 0}, csVector);
  Spot->SetSpotDirection(&Sideways);
  Spot->SetSpotExponent(5);
  Omni->SetLightStyle(lsOmni);
  Omni->SetSpotCutOff(30);
  V.Viewer.Render();

  TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
  // GL state can only be read while the context is current, so each group of queries is put
  // between Enter and Leave.
  Context->Enter();
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ(glIsEnabled(GL_LIGHT0 + I) == GL_TRUE, I == 0 || I == 2) << I;
  // The starting values differ from the expected ones, so a query that wrote nothing would fail
  // the checks.
  GLfloat Direction[4] = {}, Exponent = -1, CutOff = 0;
  glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, Direction);
  glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &Exponent);
  EXPECT_EQ(Direction[2], -1);   // the GL default: a cut-off of 180 sends no direction
  EXPECT_EQ(Exponent, 0);
  glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &CutOff);
  EXPECT_EQ(CutOff, 180);        // an omni light always sends 180
  Context->Leave();

  // Below 180 the light is a cone, so the next frame also sends the direction and exponent that
  // were set before but held back.
  Spot->SetSpotCutOff(45);
  V.Viewer.Render();
  Context->Enter();
  glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, Direction);
  glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &Exponent);
  // OpenGL keeps the direction in eye space. The camera looks straight down -Z without turning, so
  // the world's X axis is still X there.
  EXPECT_NEAR(Direction[0], 1, 1e-6);
  EXPECT_EQ(Exponent, 5);
  Context->Leave();
}

TEST(TQVRScene, BuffersAttachOnceAndTheFirstOneSharesItsContext)
{
  TViewedScene V;
  auto Second = std::make_unique<TQVRMemoryViewer>(nullptr);
  Second->SetCamera(V.Camera);
  V.Viewer.Render();
  // The second frame must not attach the buffer again; with the second viewer the scene counts two
  // buffers and not three.
  V.Viewer.Render();
  Second->Render();
  ASSERT_EQ(V.Scene.Buffers().size(), 2u);
  EXPECT_EQ(V.Scene.SharedContext(), V.Viewer.Buffer()->RenderingContext());
  // The second context has to share with the first, so that textures and display lists made in one
  // can be used in the other.
  const auto& Sharing = Second->Buffer()->RenderingContext()->SharingList();
  EXPECT_NE(std::find(Sharing.begin(), Sharing.end(), V.Viewer.Buffer()->RenderingContext()), Sharing.end());
  // When the first buffer lets go of its context, the scene passes the role of shared context to
  // the next buffer still attached.
  V.Viewer.Buffer()->ReleaseContext();
  EXPECT_EQ(V.Scene.SharedContext(), Second->Buffer()->RenderingContext());
  Second.reset();
  // The first buffer left when its context was released and the second when its viewer was
  // destroyed, so nothing is attached any more.
  EXPECT_TRUE(V.Scene.Buffers().empty());
  EXPECT_EQ(V.Scene.SharedContext(), nullptr);
}

TEST(TQVRScene, AFrameDrawsTheSceneAndCountsItsTime)
{
  TViewedScene V;
  V.Viewer.Buffer()->SetLighting(false);
  V.Viewer.Buffer()->SetBackgroundColor(0xFF0000);   // blue
  AddQuad(V.Scene.ObjectRoot(), 0, 1, 0)->Position()->SetPoint(0, 0, -2);
  // 1000 ticks make a second, and the event below adds 100 before each frame. Ten frames take 1000
  // ticks or one second: 10 frames per second of 0.1 seconds each.
  TQVRSceneBuffer::SetCounterSource(SceneTestCounter, 1000);
  SceneTestClock = 5000;
  V.Viewer.Buffer()->BeforeRender = [](TPersistent*) { SceneTestClock += 100; };
  for (int I = 0; I < 10; ++I)
    V.Viewer.Render();
  // The counter source is static and shared by every buffer, so it is reset here before other
  // tests can be timed by this clock.
  TQVRSceneBuffer::SetCounterSource(nullptr, 0);
  EXPECT_EQ(V.Viewer.Buffer()->FrameCount(), 10);
  EXPECT_FLOAT_EQ(V.Viewer.Buffer()->FramesPerSecond(), 10);
  EXPECT_FLOAT_EQ(V.Viewer.Buffer()->FrameTime(), 0.1f);
  const std::array<Byte, 4> Centre = ViewerPixel(V.Viewer, 32, 32);
  // The quad covers the centre of the picture, so the pixel shows its green and not the blue
  // background.
  EXPECT_EQ(Centre[0], 0);
  EXPECT_EQ(Centre[1], 255);

  // A render request without a camera in a scene does nothing.
  V.Viewer.Buffer()->ResetFrameCounters();
  V.Viewer.SetCamera(nullptr);
  V.Viewer.Render();
  EXPECT_EQ(V.Viewer.Buffer()->FrameCount(), 0);
}

TEST(TQVRScene, RayCastsFindTheNearestVisibleHit)
{
  TQVRScene Scene(nullptr);
  auto* Far = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Far->Position()->SetPoint(0, 0, -6);
  // The hidden object is nearest to the ray's start but must be skipped because it isn't visible.
  auto* Hidden = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Hidden->Position()->SetPoint(0, 0, -1);
  Hidden->SetVisible(false);
  auto* Near = Far->AddNewChild<TQVRBaseSceneObject>();
  Near->Position()->SetPoint(0, 0, 1.5f);   // world z -4.5, overlapping nothing of Far
  TVector4f Point{9, 9, 9, 9}, Normal;
  EXPECT_EQ(Scene.RayCastNearest({0, 0, 0, 1}, {0, 0, -1, 0}, &Point, &Normal), Near);
  // The hit is on a sphere around the object's unit box with the radius sqrt(0.75), about 0.866:
  // -4.5 + 0.866 = -3.634, on the side facing the ray.
  EXPECT_NEAR(Point.Z, -4.5f + std::sqrt(0.75f), 1e-5);
  // Filled with a marker value to show that a miss leaves the caller's point as it was.
  Point = {9, 9, 9, 9};
  EXPECT_EQ(Scene.RayCastNearest({0, 0, 0, 1}, {1, 0, 0, 0}, &Point, &Normal), nullptr);
  EXPECT_EQ(Point.X, 9);
}

TEST(TQVRScene, ScreenRaysMeetTheGroundPlaneUnlessParallel)
{
  TViewedScene V;
  auto* Target = V.Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  V.Camera->Position()->SetPoint(0, 10, 10);
  V.Camera->SetTargetObject(Target);
  // The ray is worked out from the view of the last frame, so the scene has to be drawn after each
  // change of the camera.
  V.Viewer.Render();
  TVector4f Hit;
  ASSERT_TRUE(V.Viewer.Buffer()->IntersectScreenRayWithHeightPlane({32, 32, 0, 0}, Hit, 0));
  // The camera looks at the origin and the pixel lies at the centre of the 64 x 64 view, give or
  // take part of a pixel, which the tolerance allows for.
  EXPECT_NEAR(Hit.X, 0, 0.2f);
  EXPECT_NEAR(Hit.Z, 0, 0.2f);
  EXPECT_EQ(Hit.W, 0);
  // Without a target the camera looks along -Z again. The ray through the centre then runs
  // parallel to the plane of height 0 and never meets it.
  V.Camera->SetTargetObject(nullptr);
  V.Camera->Position()->SetPoint(0, 0, 10);
  V.Viewer.Render();
  EXPECT_FALSE(V.Viewer.Buffer()->IntersectScreenRayWithHeightPlane({32, 32, 0, 0}, Hit, 0));
}

TEST(TQVRScene, AFrameBufferRenderIsShownOnAQuad)
{
  TViewedScene V;
  V.Camera->Position()->SetPoint(0, 0, 30);   // beyond the near plane of the small texture's view
  V.Viewer.Buffer()->SetLighting(false);
  auto* Red = AddQuad(V.Scene.ObjectRoot(), 1, 0, 0);
  auto* Shown = new TTexturedQuad(nullptr);
  V.Scene.ObjectRoot()->AppendChild(Shown);
  TQVRTexture* Texture = Shown->Material()->GetTexture();
  Texture->SetImageClassName("TQVRBlankImage");
  static_cast<TQVRBlankImage*>(Texture->Image())->SetWidth(32);
  static_cast<TQVRBlankImage*>(Texture->Image())->SetHeight(32);
  Texture->SetMinFilter(miLinear);
  // Replace shows the texture's own colour, without mixing in the current GL colour, which the
  // textured quad doesn't set.
  Texture->SetTextureMode(tmReplace);
  Texture->SetDisabled(false);

  TQVRFBOHandle FrameBuffer;
  // Only the red quad goes into the texture and only the textured one is drawn next, so a red
  // centre can have come through the frame buffer alone.
  V.Viewer.RenderToFBO(Texture, &FrameBuffer, Red);
  V.Viewer.Render(Shown);
  const std::array<Byte, 4> Centre = ViewerPixel(V.Viewer, 32, 32);
  EXPECT_GE(Centre[0], 250);
  EXPECT_LE(Centre[1], 5);
  EXPECT_LE(Centre[2], 5);
}

TEST(TQVRScene, PassesWithoutColourIgnoreMaterialsAndMaskColourWrites)
{
  TViewedScene V;
  auto* Probe = V.Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  std::vector<std::pair<bool, bool>> Seen;   // ignore materials, red writes
  Probe->OnRender = [&Seen](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
    GLboolean Mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, Mask);
    Seen.emplace_back(ARci.IgnoreMaterials, Mask[0] == GL_TRUE);
  };
  V.Viewer.Render();
  // Picking needs only to know what is hit, so materials are skipped and colour writes masked.
  V.Viewer.Buffer()->SetDrawState(dsPicking);
  V.Viewer.Render();
  // Back to normal rendering, so the third frame lacks colour only because of the buffer option
  // set next.
  V.Viewer.Buffer()->SetDrawState(dsRendering);
  V.Viewer.Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roNoColorBuffer});
  EXPECT_FALSE(V.Viewer.Buffer()->HasContext());   // a structural change released it
  V.Viewer.Render();
  EXPECT_EQ(Seen, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}, {true, false}}));
}

TEST(TQVRScene, ACameraRendersChosenObjectsIntoTheFrameAndRestoresTheView)
{
  TViewedScene V;
  auto* Mirror = V.Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Mirror->Position()->SetPoint(4, 0, 20);
  auto Owned = std::make_unique<TQVRDirectOpenGL>(nullptr);   // outside the tree: drawn only through the camera
  TQVRDirectOpenGL* Probe = Owned.get();
  std::vector<TVector4f> Seen;
  // Starts at -1 so that a probe that never ran can't pass for the expected 0.
  Integer ModeInside = -1;
  Probe->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
    TMatrix4f M;
    glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
    Seen.push_back(M[3]);
    Seen.push_back(ARci.CameraPosition);
    ModeInside = ARci.GLStates->PolygonMode(GL_FRONT);
  };
  auto* Pass = V.Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  TMatrix4f Before{}, After{};
  Pass->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
    // The outer frame switches to lines first. If the inner render took over that state, the probe
    // would read it instead of 0.
    ARci.GLStates->SetPolygonMode(GL_FRONT, GL_LINE);
    Before = V.Viewer.Buffer()->ModelViewMatrix();
    TMatrix4f View = IdentityMatrix4f;
    Mirror->RenderObjectsFromCamera({0, 0, 32, 32}, 96, {Probe}, View, true);
    After = V.Viewer.Buffer()->ModelViewMatrix();
  };
  V.Viewer.Render();
  // Each draw of the probe adds two entries, so two means that it was drawn once, through the
  // second camera only.
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_NEAR(Seen[0].X, -4, 1e-5);   // the second camera's view
  // The second camera stands at (4, 0, 20), so the origin where the probe sits lies at (-4, 0,
  // -20) in its view.
  EXPECT_NEAR(Seen[0].Z, -20, 1e-5);
  EXPECT_NEAR(Seen[1].X, 4, 1e-5);
  // The buffer's own view must be back after the inner render, because the rest of the frame is
  // still to be drawn with it.
  EXPECT_TRUE(NearlyEqual(Before, After));
  EXPECT_EQ(ModeInside, 0) << "the camera's record starts from the state cache's defaults";
  EXPECT_EQ(V.Scene.CurrentCamera(), V.Camera);
  V.Viewer.EnsureContext();
  // The limit is asked from OpenGL, so the context has to be current for the call.
  V.Viewer.Buffer()->RenderingContext()->Enter();
  EXPECT_EQ(V.Viewer.Buffer()->GetGLLimit(2), 8);   // GL_MAX_LIGHTS
  // An index outside the table of limits gives 0.
  EXPECT_EQ(V.Viewer.Buffer()->GetGLLimit(99), 0);
  V.Viewer.Buffer()->RenderingContext()->Leave();
}
