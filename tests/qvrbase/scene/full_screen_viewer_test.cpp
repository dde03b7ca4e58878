// Tests of the video-mode table and the full-screen viewer on a listed display and SDL windows.
#include "viewer_fixture.h"

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/scene.h"

namespace {

using TVideoModeTable = TViewerFixture;

struct TFitCase { Integer Width, Height, Bits, Refresh; Integer Expected; };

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

TEST_F(TVideoModeTable, TheBestFitIsTheSmallestModeAtLeastAsLargeAndDeep)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {1280, 1024, 16, 60}};
  const TFitCase Cases[] = {
      {800, 600, 32, 0, 1},
      {810, 600, 32, 0, 3},        // the later of two equal fits
      {810, 600, 32, 60, 3},       // a rate ends the search only on an exact size
      {1024, 768, 32, 60, 2},      // an exact size at that rate ends it
      {640, 480, 16, 0, 1},
      {1100, 800, 16, 0, 4},
      {1100, 800, 32, 0, 0},       // nothing is deep enough
      {2000, 600, 8, 0, 0},
  };
  for (const TFitCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height << "x" << C.Bits << "@" << C.Refresh);
    EXPECT_EQ(FindDisplayMode(C.Width, C.Height, C.Bits, C.Refresh), C.Expected);
  }
}

TEST_F(TVideoModeTable, IsBuiltOnceWithTheDesktopFirstAndNoTwins)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 0}};
  FDisplay->AlsoAccepted = {{320, 200, 8, 0}, {512, 384, 32, 0}};
  CollectDisplayModes();
  FDisplay->Modes.push_back({1600, 1200, 32, 0});
  CollectDisplayModes();
  ASSERT_EQ(VideoModeCount(), 5);
  EXPECT_EQ(VideoMode(0).Description, "default");
  EXPECT_EQ(VideoMode(0).Width, 1024);
  EXPECT_EQ(VideoMode(0).RefreshRate, 60);
  EXPECT_EQ(VideoMode(1).Description, "800 x 600, 32 bpp");
  EXPECT_EQ(VideoMode(2).Description, "1024 x 768, 32 bpp");
  // The display refused a 42 x 37 mode, so the classic low modes it accepts were tried.
  EXPECT_EQ(VideoMode(3).Description, "320 x 200, 8 bpp");
  EXPECT_EQ(VideoMode(4).Description, "512 x 384, 32 bpp");
  EXPECT_THROW(VideoMode(5), EListError);

  ClearDisplayModes();
  FDisplay->AlsoAccepted.push_back({42, 37, 8, 0});
  CollectDisplayModes();
  EXPECT_EQ(VideoModeCount(), 4);              // a display that takes anything lists what it has
}

TEST_F(TVideoModeTable, ASwitchAsksTheEntrysRateAtMost)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {640, 480, 32, 0}};
  CollectDisplayModes();
  struct TCase { Integer Asked, Sent; };
  for (const TCase C : {TCase{0, 60}, TCase{50, 50}, TCase{75, 60}}) {
    ASSERT_TRUE(SwitchDisplayMode(1, C.Asked));
    EXPECT_EQ(FDisplay->Changes.back().RefreshRate, C.Sent);
  }
  ASSERT_TRUE(SwitchDisplayMode(2, 0));
  EXPECT_EQ(FDisplay->Changes.back().RefreshRate, 0);
  EXPECT_EQ(DisplayModeInForce(), 2);
  FDisplay->Refuse = true;
  EXPECT_FALSE(SwitchDisplayMode(1, 0));
  EXPECT_EQ(DisplayModeInForce(), 2);
  RestoreDesktopDisplayMode();
  EXPECT_EQ(DisplayModeInForce(), 0);
  EXPECT_EQ(FDisplay->Restores, 1);
}

TEST_F(TFullScreenFixture, OnADesktopOfThatModeEnteringSwitchesNothingAndLeavingRestoresNothing)
{
  Viewer->SetWidth(1024);
  Viewer->SetHeight(768);
  Viewer->SetActive(true);
  EXPECT_TRUE(Viewer->Active());
  EXPECT_FALSE(Viewer->ModeSwitched());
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
  EXPECT_TRUE(Viewer->Active());
  EXPECT_FALSE(Viewer->ModeSwitched());
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("800 x 600, 32 bpp"), String::npos);
  // The form covers the desktop, and the viewport with it.
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), Form.ClientWidth());
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), Form.ClientHeight());
  Viewer->SetActive(false);
  EXPECT_EQ(FDisplay->Restores, 0);
}

TEST_F(TFullScreenFixture, SizeChangesInsideAnUpdateSwitchOnceAtItsEnd)
{
  Viewer->SetWidth(1024);
  Viewer->SetHeight(768);
  Viewer->SetActive(true);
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
  Viewer->SetWidth(2000);
  try {
    Viewer->SetActive(true);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Unsupported video mode");
  }
  EXPECT_FALSE(Viewer->Active());
  EXPECT_FALSE(Form.FullScreen());
}

TEST_F(TFullScreenFixture, ACloseQueryThatForbidsClosingKeepsFullScreen)
{
  bool Allow = false;
  Viewer->SetOnCloseQuery([&](TPersistent*, bool& ACanClose) { ACanClose = Allow; });
  Viewer->SetActive(true);
  EXPECT_FALSE(Form.Close());
  EXPECT_TRUE(Viewer->Active());
  Allow = true;
  EXPECT_TRUE(Form.Close());
  EXPECT_FALSE(Viewer->Active());
  EXPECT_EQ(FDisplay->Restores, 1);
}

TEST_F(TFullScreenFixture, PaintsRenderOnlyOnceNoRenderIsCleared)
{
  Integer Painted = 0;
  Viewer->OnPaint = [&](TPersistent*) { ++Painted; };
  Viewer->SetActive(true);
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
  Viewer->SetForm(nullptr);
  Form.HandleEvent(Key);
  EXPECT_EQ(Keys, (std::vector<Word>{VK_F11}));
  EXPECT_FALSE(Form.OnPaint);
}
