// Tests of the windowed scene viewer in SDL windows (offscreen driver).
#include "viewer_fixture.h"

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/scene_viewer.h"
#include "tools/viewer_scene/demo_scene.h"

namespace {

class TSceneViewerFixture : public TViewerFixture
{
protected:
  void SetUp() override
  {
    TViewerFixture::SetUp();
    Viewer = std::make_unique<TQVRSceneViewer>(nullptr);
    Viewer->SetBounds(0, 0, 320, 240);
    Viewer->SetCamera(Demo.Camera());
    Demo.Prepare(*Viewer->Buffer());
  }
  void TearDown() override
  {
    Viewer.reset();
    TViewerFixture::TearDown();
  }
  // Paints the window now; the frame as drawn, before the swap.
  TRgbaPicture PaintAndCapture()
  {
    TQVRBitmap32 Frame;
    Viewer->Buffer()->PostRender = [&](TPersistent*) {
      Frame.SetWidth(Viewer->Buffer()->GetViewportWidth());
      Frame.SetHeight(Viewer->Buffer()->GetViewportHeight());
      Frame.ReadFromFrameBuffer({0, 0, Frame.Width(), Frame.Height()});
    };
    Viewer->Window()->Invalidate();
    Viewer->Window()->Update();
    Viewer->Buffer()->PostRender = nullptr;
    return PictureOfBitmap(Frame);
  }
  TViewerDemoScene Demo;
  std::unique_ptr<TQVRSceneViewer> Viewer;
};

}  // namespace

TEST_F(TSceneViewerFixture, AWindowOfItsOwnShowsTheSceneOnEveryPaint)
{
  Viewer->RecreateWindow();
  ASSERT_NE(Viewer->Window(), nullptr);
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 320);
  const TRgbaPicture First = PaintAndCapture();
  EXPECT_EQ(First.Width, 320);
  EXPECT_TRUE(PictureShowsAScene(First));
  PaintAndCapture();
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 2);
}

TEST_F(TSceneViewerFixture, TheViewportFollowsTheWindowsSize)
{
  Viewer->RecreateWindow();
  Viewer->SetBounds(0, 0, 200, 120);
  EXPECT_EQ(Viewer->Width(), 200);
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 200);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 120);
}

TEST_F(TSceneViewerFixture, AViewerMadeWhileContextCreationIsSuspendedRendersNothingUntilTheEnd)
{
  Viewer->BeginUpdate();
  Viewer->RecreateWindow();
  EXPECT_FALSE(Viewer->Buffer()->HasContext());
  PaintAndCapture();
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 0);
  Viewer->EndUpdate();
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_TRUE(PictureShowsAScene(PaintAndCapture()));
}

TEST_F(TSceneViewerFixture, AStructuralChangeMakesTheWindowAndTheContextAgain)
{
  Viewer->RecreateWindow();
  const TQVRContext* Before = Viewer->Buffer()->RenderingContext();
  Viewer->Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roStencilBuffer, roDestinationAlpha});
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_NE(Viewer->Buffer()->RenderingContext(), Before);
  EXPECT_EQ(Viewer->Buffer()->RenderingContext()->StencilBits(), 8);
  EXPECT_TRUE(PictureShowsAScene(PaintAndCapture()));
}

TEST_F(TSceneViewerFixture, InsideAParentWindowItCoversItAndGoesBeforeIt)
{
  auto Form = std::make_unique<TSDLViewWindow>();
  Form->SetBounds(0, 0, 256, 128);
  Viewer->SetParentWindow(Form->Handle());
  Viewer->RecreateWindow();
  EXPECT_EQ(Viewer->Width(), 256);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 128);
  ASSERT_TRUE(Viewer->Buffer()->RenderingContext()->IsValid());
  // The form goes first: the viewer's context goes before the window it renders into.
  Form.reset();
  EXPECT_FALSE(Viewer->Buffer()->RenderingContext()->IsValid());
  Viewer.reset();
}

TEST_F(TSceneViewerFixture, ACameraThatGoesLeavesTheViewerWithout)
{
  auto* Other = Demo.Scene().CameraRoot()->AddNewChild<TQVRCamera>();
  Viewer->SetCamera(Other);
  EXPECT_GT(Viewer->FieldOfView(), 0);
  delete Other;
  EXPECT_EQ(Viewer->Camera(), nullptr);
  EXPECT_EQ(Viewer->FieldOfView(), 0);
}
