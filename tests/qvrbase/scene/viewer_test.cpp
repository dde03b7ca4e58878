// Tests of the game viewer on an SDL host form (offscreen driver) and a listed display.
#include "viewer_fixture.h"

#include <cmath>

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/viewer.h"
#include "tools/viewer_scene/demo_scene.h"

namespace {

// Builds a viewer on an SDL host form and readies the demonstration scene. No mode is chosen and
// no camera is set; each test does that itself, and the order of the two matters to some of them.
class TXViewerFixture : public TViewerFixture
{
protected:
  void SetUp() override
  {
    // The base class creates the display that the next line changes, so it must run first.
    TViewerFixture::SetUp();
    // A desktop of 800 x 600 replaces the base fixture's 1024 x 768; the full screen test expects
    // this width.
    FDisplay->Desktop = {800, 600, 32, 60};
    Form = std::make_unique<TSDLViewWindow>();
    Form->SetBounds(0, 0, DemoSceneWidth, DemoSceneHeight);
    Form->SetVisible(true);
    Viewer = std::make_unique<TXViewer>(nullptr);
    Viewer->SetForm(Form.get());
    Viewer->SetHandle(Form->Handle());
    Viewer->SetAlign(alClient);
    // The window and full screen viewers exist before a mode is chosen, so the scene can prepare
    // both buffers here.
    Demo.Prepare(*Viewer->WindowViewer()->Buffer());
    Demo.Prepare(*Viewer->FullScreenViewer()->Buffer());
  }
  void TearDown() override
  {
    // The viewer was given the form's pointer and handle, so it has to go before the form does.
    Viewer.reset();
    Form.reset();
    TViewerFixture::TearDown();
  }
  // The SDL event of a key press on the host form.
  void PressKey(SDL_Keycode ASym, SDL_Scancode AScancode)
  {
    // The event goes straight to the form without passing through SDL's queue. The cleared
    // structure means that no modifier key is held.
    SDL_Event E{};
    E.type = SDL_KEYDOWN;
    E.key.keysym.sym = ASym;
    E.key.keysym.scancode = AScancode;
    Form->HandleEvent(E);
  }
  void Click(Integer AX, Integer AY)
  {
    SDL_Event E{};
    E.type = SDL_MOUSEBUTTONDOWN;
    E.button.button = SDL_BUTTON_LEFT;
    E.button.clicks = 1;
    E.button.x = AX;
    E.button.y = AY;
    Form->HandleEvent(E);
    // The same event is reused, so the release has the button and position of the press.
    E.type = SDL_MOUSEBUTTONUP;
    Form->HandleEvent(E);
  }
  TViewerDemoScene Demo;
  std::unique_ptr<TSDLViewWindow> Form;
  std::unique_ptr<TXViewer> Viewer;
};

}  // namespace

TEST_F(TXViewerFixture, ACameraSetWithoutAModeIsHandedToTheViewerOfTheNextMode)
{
  EXPECT_EQ(Viewer->Buffer(), nullptr);
  EXPECT_EQ(Viewer->Width(), 0);
  // With no mode there is no active viewer to take the camera, so it is kept until one is chosen.
  Viewer->SetCamera(Demo.Camera());
  EXPECT_EQ(Viewer->WindowViewer()->Camera(), nullptr);
  Viewer->SetViewerMode(vmWindow);
  EXPECT_EQ(Viewer->WindowViewer()->Camera(), Demo.Camera());
  EXPECT_EQ(Viewer->Buffer(), Viewer->WindowViewer()->Buffer());
  Viewer->SetViewerMode(vmMemory);
  // A mode change takes the camera away from the viewer it leaves and hides that viewer.
  EXPECT_EQ(Viewer->WindowViewer()->Camera(), nullptr);
  EXPECT_FALSE(Viewer->WindowViewer()->Visible());
  EXPECT_EQ(Viewer->MemoryViewer()->Camera(), Demo.Camera());
  EXPECT_EQ(Viewer->Width(), 800);
}

TEST_F(TXViewerFixture, TheWindowModeShowsTheSceneAndKeepsItsViewportOnResize)
{
  Viewer->SetCamera(Demo.Camera());
  Viewer->SetViewerMode(vmWindow);
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_EQ(Viewer->Width(), DemoSceneWidth);
  Viewer->Render();
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 1);
  // Only the form is resized. The viewer fills its client area, so the window and the viewport
  // must follow without a call to the viewer.
  Form->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(Viewer->Width(), 400);
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 400);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 300);
  // A change report of the scene invalidates the window, and its paint renders.
  Demo.Advance(0.1, 0.1);
  Form->Update();
  // The count goes from 1 to 2, so the resize and the scene change together caused just one more
  // frame.
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 2);
}

TEST_F(TXViewerFixture, KeysGoToTheHostFormInTheWindowAndToTheFullScreenForm)
{
  std::vector<Word> Keys;
  // Set before any mode, so each mode change has to attach the handler to the right place.
  Viewer->SetOnKeyDown([&](TPersistent*, Word& AKey, TShiftState) { Keys.push_back(AKey); });
  Viewer->SetCamera(Demo.Camera());
  Viewer->SetViewerMode(vmWindow);
  // In the window mode the host form carries the handler and the viewer's own window has none.
  EXPECT_TRUE(Form->OnKeyDown);
  EXPECT_FALSE(Viewer->WindowViewer()->Window()->OnKeyDown);
  PressKey(SDLK_a, SDL_SCANCODE_A);
  Viewer->SetViewerMode(vmFullScreen);
  EXPECT_TRUE(Form->FullScreen());
  EXPECT_TRUE(Viewer->FullScreenViewer()->OnKeyDown());
  PressKey(SDLK_F11, SDL_SCANCODE_F11);
  Viewer->SetViewerMode(vmNone);
  EXPECT_FALSE(Form->FullScreen());
  EXPECT_FALSE(Form->OnKeyDown);
  // Pressed after the handler is gone, so it must not appear in the list below.
  PressKey(SDLK_b, SDL_SCANCODE_B);
  // Letters arrive as their upper-case code, so SDLK_a is reported as 'A'.
  EXPECT_EQ(Keys, (std::vector<Word>{'A', VK_F11}));
}

TEST_F(TXViewerFixture, EntersAndLeavesFullScreenInTheScreensResolution)
{
  Viewer->SetCamera(Demo.Camera());
  Viewer->SetViewerMode(vmWindow);
  Viewer->SetViewerMode(vmFullScreen);
  TQVRFullScreenViewer* F = Viewer->FullScreenViewer();
  EXPECT_TRUE(F->Active());
  EXPECT_EQ(F->Width(), 800);                  // the desktop's
  // The desktop size is used as it stands, so no display mode is switched.
  EXPECT_FALSE(F->ModeSwitched());
  // Full screen uses the same form and does not open a second window.
  EXPECT_EQ(Viewer->Handle(), Form->Handle());
  EXPECT_EQ(Viewer->WindowViewer()->Camera(), nullptr);
  EXPECT_EQ(F->Camera(), Demo.Camera());
  F->SetNoRender(false);
  Viewer->Render();
  EXPECT_EQ(F->Buffer()->FrameCount(), 1);
  // The width only changes the size of the next display-mode switch: the context stays.
  const TQVRContext* Context = F->Buffer()->RenderingContext();
  Viewer->SetWidth(1024);
  EXPECT_EQ(F->Buffer()->RenderingContext(), Context);
  Viewer->SetViewerMode(vmWindow);
  EXPECT_FALSE(F->Active());
  EXPECT_FALSE(Form->FullScreen());
  EXPECT_TRUE(Viewer->WindowViewer()->Visible());
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  Viewer->Render();
  EXPECT_GE(Viewer->Buffer()->FrameCount(), 1);
}

TEST_F(TXViewerFixture, TheWidthInTheWindowModeMakesTheContextAgain)
{
  Viewer->SetViewerMode(vmWindow);
  // Used only for comparison; the context it points to is replaced by SetWidth and must not be
  // used through it afterwards.
  const TQVRContext* Before = Viewer->Buffer()->RenderingContext();
  ASSERT_NE(Before, nullptr);
  Viewer->SetWidth(640);
  EXPECT_NE(Viewer->Buffer()->RenderingContext(), Before);
  EXPECT_TRUE(Viewer->Buffer()->HasContext());
}

TEST_F(TXViewerFixture, AntialiasingMakesTheContextAgainAndDirectAntialiasingDoesNot)
{
  Viewer->SetViewerMode(vmWindow);
  const TQVRContext* Before = Viewer->Buffer()->RenderingContext();
  // The direct setting reaches the buffer and keeps the context. The ordinary setter below makes a
  // new context, and both getters then report its value.
  Viewer->SetDirectAntiAliasing(aaNone);
  EXPECT_EQ(Viewer->Buffer()->RenderingContext(), Before);
  EXPECT_EQ(Viewer->Buffer()->AntiAliasing(), aaNone);
  Viewer->SetAntiAliasing(aa2x);
  EXPECT_NE(Viewer->Buffer()->RenderingContext(), Before);
  EXPECT_EQ(Viewer->AntiAliasing(), aa2x);
  EXPECT_EQ(Viewer->DirectAntiAliasing(), aa2x);
  EXPECT_TRUE(Viewer->Buffer()->HasContext());
}

TEST_F(TXViewerFixture, TheTopLeftPixelPicksTheRayThroughTheViewportsTopRow)
{
  // With no mode chosen there is no buffer to pick in, so the answer is false.
  EXPECT_FALSE([&] { TVector4f P{}; return Viewer->PickGroundPoint(0, 0, P); }());
  Viewer->SetCamera(Demo.Camera());
  Viewer->SetViewerMode(vmMemory);
  Viewer->Render();                            // the matrices of a frame
  ASSERT_EQ(Viewer->Height(), 600);
  TVector4f Picked{}, Expected{};
  const bool Hit = Viewer->PickGroundPoint(0, 0, Picked);
  // Mouse rows count down from the top while the viewport counts up from the bottom, so row 0
  // becomes 600 - 0 = 600. The last argument is the height of the ground plane.
  EXPECT_EQ(Hit, Viewer->Buffer()->IntersectScreenRayWithHeightPlane({0, 600, 0, 0}, Expected, 0));
  EXPECT_FLOAT_EQ(Picked.X, Expected.X);
  EXPECT_FLOAT_EQ(Picked.Z, Expected.Z);
}

TEST_F(TXViewerFixture, AClickReportsTheGroundPointUnderTheMouse)
{
  std::vector<TVector4f> Points;
  Viewer->SetOnMouseDown([&](TPersistent*, TMouseButton, TShiftState, Integer AX, Integer AY) {
    TVector4f P{};
    // A ray that misses the ground adds no point, so the size check below also proves that both
    // clicks hit.
    if (Viewer->PickGroundPoint(AX, AY, P))
      Points.push_back(P);
  });
  Viewer->SetCamera(Demo.Camera());
  Viewer->SetViewerMode(vmWindow);
  // Picking uses the matrices of a rendered frame, so this must come before the clicks.
  Viewer->Render();
  // The camera looks at the origin from the middle of the window.
  Click(DemoSceneWidth / 2, DemoSceneHeight / 2);
  // Higher up the window is farther away.
  Click(DemoSceneWidth / 2, DemoSceneHeight / 4);
  ASSERT_EQ(Points.size(), 2u);
  // X and Z allow for the width of a pixel, while Y must lie almost exactly on the plane.
  EXPECT_NEAR(Points[0].X, 0, 0.05);
  EXPECT_NEAR(Points[0].Y, 0, 1e-4);
  EXPECT_NEAR(Points[0].Z, 0, 0.05);
  EXPECT_LT(Points[1].Z, -1);
}

TEST_F(TXViewerFixture, TheRenderEventsAreThoseOfTheActiveViewersBuffer)
{
  int Window = 0, Memory = 0;
  // Set with no mode chosen, this event must end up at the window viewer. The memory viewer's
  // events are set directly on its buffer, and the two counters tell them apart.
  Viewer->SetBeforeRender([&](TPersistent*) { ++Window; });
  Viewer->MemoryViewer()->Buffer()->BeforeRender = [&](TPersistent*) { ++Memory; };
  Viewer->MemoryViewer()->Buffer()->PostRender = [&](TPersistent*) { ++Memory; };
  Viewer->MemoryViewer()->Buffer()->AfterRender = [&](TPersistent*) { ++Memory; };
  // No viewer is active yet, so no event is reported, although one has just been set.
  EXPECT_FALSE(Viewer->BeforeRender());
  Viewer->SetViewerMode(vmMemory);
  for (const TNotifyEvent& E : {Viewer->BeforeRender(), Viewer->PostRender(), Viewer->AfterRender()}) {
    ASSERT_TRUE(E);
    E(nullptr);
  }
  // One call for each of the three events. A total of 3 also shows that entering the memory mode
  // did not replace its first event with the one set above.
  EXPECT_EQ(Memory, 3);
  Viewer->SetViewerMode(vmWindow);
  ASSERT_TRUE(Viewer->BeforeRender());
  Viewer->BeforeRender()(nullptr);
  EXPECT_EQ(Window, 1);
}
