// Tests of the video-mode table and the full-screen viewer on a listed display and SDL windows.
#include "viewer_fixture.h"

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/scene.h"

namespace {

class TFullScreenFixture : public TViewerFixture
{
protected:
  void SetUp() override
  {
    TViewerFixture::SetUp();
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Viewer = std::make_unique<TQVRFullScreenViewer>(nullptr);
    Viewer->SetCamera(Camera);
    Viewer->SetForm(&Form);
  }
  void TearDown() override
  {
    Viewer.reset();
    TViewerFixture::TearDown();
  }
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TSDLViewWindow Form;
  std::unique_ptr<TQVRFullScreenViewer> Viewer;
};

}  // namespace

TEST_F(TFullScreenFixture, OnADesktopOfThatModeEnteringSwitchesNothingAndLeavingRestoresNothing)
{
  Viewer->SetWidth(1024);
  Viewer->SetHeight(768);
  Viewer->SetActive(true);
  EXPECT_TRUE(Viewer->Active());
  EXPECT_FALSE(Viewer->ModeSwitched());
  // 1024 x 768 is the desktop's mode already, so no change is recorded, and leaving has nothing to
  // restore.
  EXPECT_TRUE(FDisplay->Changes.empty());
  EXPECT_TRUE(Form.FullScreen());
  EXPECT_TRUE(Form.Visible());
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_TRUE(Viewer->Buffer()->RenderingContext()->IsValid());
  Viewer->SetActive(false);
  EXPECT_FALSE(Viewer->Buffer()->HasContext());
  EXPECT_FALSE(Form.FullScreen());
  EXPECT_EQ(FDisplay->Restores, 0);
}

TEST_F(TFullScreenFixture, ASmallerModeIsSwitchedToAndTheDesktopComesBackOnLeaving)
{
  Viewer->SetActive(true);                     // 800 x 600 by default
  EXPECT_TRUE(Viewer->ModeSwitched());
  ASSERT_EQ(FDisplay->Changes.size(), 1u);
  EXPECT_EQ(FDisplay->Changes[0].Width, 800);
  // The viewport follows the mode switched to, not the desktop's size.
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 800);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 600);
  // Re-applying a mode the screen shows already keeps the desktop to be restored.
  Viewer->SetStayOnTop(true);
  EXPECT_TRUE(Viewer->ModeSwitched());
  EXPECT_EQ(FDisplay->Changes.size(), 1u);
  Viewer->SetActive(false);
  EXPECT_EQ(FDisplay->Restores, 1);
  EXPECT_EQ(DisplayModeInForce(), 0);
}

TEST_F(TFullScreenFixture, ARefusedSwitchIsLoggedAndTheDesktopModeStays)
{
  FDisplay->Refuse = true;
  Viewer->SetActive(true);
  // A refused switch isn't fatal: the viewer still becomes active, reports that no mode was
  // switched and logs one message naming the mode it wanted.
  EXPECT_TRUE(Viewer->Active());
  EXPECT_FALSE(Viewer->ModeSwitched());
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("800 x 600, 32 bpp"), String::npos);
  // The form covers the desktop, and the viewport with it.
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), Form.ClientWidth());
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), Form.ClientHeight());
  Viewer->SetActive(false);
  // No switch took place, so there is none to undo on leaving.
  EXPECT_EQ(FDisplay->Restores, 0);
}

TEST_F(TFullScreenFixture, SizeChangesInsideAnUpdateSwitchOnceAtItsEnd)
{
  Viewer->SetWidth(1024);
  Viewer->SetHeight(768);
  Viewer->SetActive(true);
  // Updates nest. The first EndUpdate takes the count from 2 to 1 and applies nothing; the second
  // reaches 0 and applies width and height together, so the half-changed pair 800 x 768 is never
  // asked for.
  Viewer->BeginUpdate();
  Viewer->BeginUpdate();
  Viewer->SetWidth(800);
  Viewer->SetHeight(600);
  Viewer->EndUpdate();
  EXPECT_TRUE(FDisplay->Changes.empty());
  Viewer->EndUpdate();
  EXPECT_EQ(FDisplay->Changes.size(), 1u);
  EXPECT_TRUE(Viewer->ModeSwitched());
  Viewer->EndUpdate();                         // not below 0
  EXPECT_EQ(Viewer->UpdateCount(), 0);
  EXPECT_EQ(FDisplay->Changes.size(), 1u);
}

TEST_F(TFullScreenFixture, AModeNoListedModeHoldsIsRefusedWithAMessage)
{
  // The height keeps its default of 600, and the display lists no mode for 2000 x 600.
  Viewer->SetWidth(2000);
  try {
    Viewer->SetActive(true);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Unsupported video mode");
  }
  // The exception leaves the viewer inactive and the form windowed, so a failed entry needs no
  // clean-up by the caller.
  EXPECT_FALSE(Viewer->Active());
  EXPECT_FALSE(Form.FullScreen());
}

TEST_F(TFullScreenFixture, ACloseQueryThatForbidsClosingKeepsFullScreen)
{
  bool Allow = false;
  // The handler captures Allow by reference, so the same handler refuses the first close and
  // permits the second.
  Viewer->SetOnCloseQuery([&](TPersistent*, bool& ACanClose) { ACanClose = Allow; });
  Viewer->SetActive(true);
  EXPECT_FALSE(Form.Close());
  EXPECT_TRUE(Viewer->Active());
  Allow = true;
  EXPECT_TRUE(Form.Close());
  EXPECT_FALSE(Viewer->Active());
  // The default 800 x 600 had been switched to, so an accepted close brings the desktop back just
  // as SetActive(false) does.
  EXPECT_EQ(FDisplay->Restores, 1);
}

TEST_F(TFullScreenFixture, PaintsRenderOnlyOnceNoRenderIsCleared)
{
  Integer Painted = 0;
  Viewer->OnPaint = [&](TPersistent*) { ++Painted; };
  Viewer->SetActive(true);
  // Activation leaves NoRender set: a paint then reaches OnPaint, but the buffer counts no frame
  // until the flag is cleared.
  EXPECT_TRUE(Viewer->NoRender());
  Form.Invalidate();
  Form.Update();
  EXPECT_EQ(Painted, 1);
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 0);
  Viewer->SetNoRender(false);
  Form.Invalidate();
  Form.Update();
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 1);
}

TEST_F(TFullScreenFixture, TheScreensResolutionIsAdoptedWithItsDepth)
{
  struct TCase { Integer Bits; TQVRScreenDepth Depth; };
  // Depths of 16 and 8 bits have a value of their own; 15 has none here and falls to 32 bits.
  for (const TCase C : {TCase{16, sd16bits}, TCase{15, sd32bits}, TCase{8, sd8bits}, TCase{32, sd32bits}}) {
    FDisplay->Desktop = {1280, 1024, C.Bits, 0};
    Viewer->AdoptScreenResolution();
    EXPECT_EQ(Viewer->ScreenDepth(), C.Depth) << C.Bits;
    EXPECT_EQ(Viewer->Width(), 1280);
    EXPECT_EQ(Viewer->Height(), 1024);
  }
}

TEST_F(TFullScreenFixture, TheFormsEventsAreTheViewersOnceBound)
{
  std::vector<Word> Keys;
  Viewer->SetOnKeyDown([&](TPersistent*, Word& AKey, TShiftState) { Keys.push_back(AKey); });
  SDL_Event Key{};
  Key.type = SDL_KEYDOWN;
  Key.key.keysym.sym = SDLK_F11;
  Key.key.keysym.scancode = SDL_SCANCODE_F11;
  Form.HandleEvent(Key);
  // Unbinding takes the handlers off the form, so the same key event sent again isn't recorded and
  // Keys holds one entry.
  Viewer->SetForm(nullptr);
  Form.HandleEvent(Key);
  EXPECT_EQ(Keys, (std::vector<Word>{VK_F11}));
  EXPECT_FALSE(Form.OnPaint);
}

TEST_F(TFullScreenFixture, ThePopupMenuIsTheFormsContextMenu)
{
  // The presenter is shared by the whole process. This one clicks the first item instead of
  // showing a menu, and the previous one goes back at the end of the test.
  TPopupMenuPresenter Previous = SetPopupMenuPresenter([](TPopupMenu& AMenu, Integer, Integer) {
    AMenu.Click(0);
  });
  int Clicks = 0;
  auto Menu = std::make_unique<TPopupMenu>(nullptr);
  Menu->Items.push_back({"Quit", true, false, [&](TPersistent*) { ++Clicks; }});
  Viewer->SetPopupMenu(Menu.get());
  EXPECT_EQ(Form.PopupMenu, Menu.get());
  Form.MouseUp(mbRight, TShiftState(), 3, 4);
  EXPECT_EQ(Clicks, 1);
  // Another form takes the menu with it; the first is left without.
  TSDLViewWindow Other;
  Viewer->SetForm(&Other);
  EXPECT_EQ(Form.PopupMenu, nullptr);
  EXPECT_EQ(Other.PopupMenu, Menu.get());
  Menu.reset();
  // Destroying the menu clears the references both the viewer and its form held, so neither keeps
  // a dangling pointer.
  EXPECT_EQ(Viewer->PopupMenu(), nullptr);
  EXPECT_EQ(Other.PopupMenu, nullptr);
  // Other is a local and dies at the end of this test, before TearDown destroys the viewer, so the
  // viewer is bound to the longer-lived Form again.
  Viewer->SetForm(&Form);
  SetPopupMenuPresenter(std::move(Previous));
}
