// Tests of the windowed scene viewer in SDL windows (offscreen driver).
#include "viewer_fixture.h"

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/scene_viewer.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "tools/viewer_scene/demo_scene.h"

namespace {

// Each test gets a viewer without an owner, given bounds, the demo camera and a prepared buffer
// but no window; the test calls RecreateWindow when it wants one. Demo is built with the fixture
// object, before SetUp runs, so its constructor can't rely on anything SetUp makes.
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
    // The reverse of SetUp: the viewer goes while what the base class set up is still there. A
    // test may already have reset it, and then this does nothing.
    Viewer.reset();
    TViewerFixture::TearDown();
  }
  // Paints the window now; the frame as drawn, before the swap.
  TRgbaPicture PaintAndCapture()
  {
    TQVRBitmap32 Frame;
    // The hook refers to the local Frame. It runs inside the paint below, where the drawn picture
    // can still be read back. If no frame is rendered, Frame stays as constructed.
    Viewer->Buffer()->PostRender = [&](TPersistent*) {
      Frame.SetWidth(Viewer->Buffer()->GetViewportWidth());
      Frame.SetHeight(Viewer->Buffer()->GetViewportHeight());
      Frame.ReadFromFrameBuffer({0, 0, Frame.Width(), Frame.Height()});
    };
    Viewer->Window()->Invalidate();
    Viewer->Window()->Update();
    // Cleared before Frame goes out of scope; a later paint would otherwise write into a dead
    // bitmap.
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
  // One frame for each of the two paints; making the window added none.
  EXPECT_EQ(Viewer->Buffer()->FrameCount(), 2);
}

TEST_F(TSceneViewerFixture, TheViewportFollowsTheWindowsSize)
{
  Viewer->RecreateWindow();
  // The bounds change after the window exists, and the viewport has to follow without a paint in
  // between.
  Viewer->SetBounds(0, 0, 200, 120);
  EXPECT_EQ(Viewer->Width(), 200);
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 200);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 120);
}

TEST_F(TSceneViewerFixture, AViewerMadeWhileContextCreationIsSuspendedRendersNothingUntilTheEnd)
{
  Viewer->BeginUpdate();
  // The window is made even now; only the context waits for EndUpdate.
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
  // Kept just to compare addresses, and not dereferenced once the options have changed.
  const TQVRContext* Before = Viewer->Buffer()->RenderingContext();
  Viewer->Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roStencilBuffer, roDestinationAlpha});
  // The context is back as soon as the options are set, with no RecreateWindow or paint from the
  // test.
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
  // The parent's 256 x 128 replaces the 320 x 240 given in SetUp.
  EXPECT_EQ(Viewer->Width(), 256);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 128);
  ASSERT_TRUE(Viewer->Buffer()->RenderingContext()->IsValid());
  // The form goes first: the viewer's context goes before the window it renders into.
  Form.reset();
  // The context object outlives the form and can still be asked, but it is no longer valid.
  EXPECT_FALSE(Viewer->Buffer()->RenderingContext()->IsValid());
  // Destroying the viewer after its parent must work too; TearDown then finds an empty pointer.
  Viewer.reset();
}

TEST_F(TSceneViewerFixture, ACameraThatGoesLeavesTheViewerWithout)
{
  auto* Other = Demo.Scene().CameraRoot()->AddNewChild<TQVRCamera>();
  Viewer->SetCamera(Other);
  EXPECT_GT(Viewer->FieldOfView(), 0);
  // The viewer still points at this camera, so it has to drop the pointer when the camera is
  // deleted. It does not go back to the demo camera, and without a camera its field of view is 0.
  delete Other;
  EXPECT_EQ(Viewer->Camera(), nullptr);
  EXPECT_EQ(Viewer->FieldOfView(), 0);
}

namespace {

// Records every menu shown instead of showing it.
class TRecordedMenus
{
public:
  TRecordedMenus()
  {
    // The lambda holds this, so the recorder must stay alive for as long as it is installed. The
    // call returns the presenter that was set before.
    FPrevious = SetPopupMenuPresenter([this](TPopupMenu& AMenu, Integer AX, Integer AY) {
      Shown.push_back({&AMenu, AX, AY});
    });
  }
  // Puts the earlier presenter back, so that no later menu calls into a destroyed recorder.
  ~TRecordedMenus() { SetPopupMenuPresenter(std::move(FPrevious)); }
  struct TShown { TPopupMenu* Menu; Integer X, Y; };
  std::vector<TShown> Shown;

private:
  TPopupMenuPresenter FPrevious;
};

}  // namespace

TEST_F(TSceneViewerFixture, ARightClickAsksForTheContextMenuAndADisabledViewerTakesNoInput)
{
  TRecordedMenus Menus;
  auto Menu = std::make_unique<TPopupMenu>(nullptr);
  Viewer->SetPopupMenu(Menu.get());
  Viewer->SetHint("Preview");
  Viewer->RecreateWindow();
  TViewWindow* W = Viewer->Window();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Hint(), "Preview");
  // The handler reads this by reference, so one handler serves both clicks: true reports the click
  // as handled and no menu appears, false lets the menu come up.
  bool Handle = true;
  std::vector<TPoint> Asked;
  Viewer->OnContextPopup = [&](TPersistent* ASender, TPoint AAt, bool& AHandled) {
    EXPECT_EQ(ASender, Viewer.get());
    Asked.push_back(AAt);
    AHandled = Handle;
  };
  W->MouseUp(mbRight, TShiftState(), 10, 20);
  EXPECT_TRUE(Menus.Shown.empty());
  Handle = false;
  W->MouseUp(mbRight, TShiftState(), 10, 20);
  ASSERT_EQ(Menus.Shown.size(), 1u);
  EXPECT_EQ(Menus.Shown[0].Menu, Menu.get());
  // The presenter gets the click moved by the window's client origin: 10 and 20 are relative to
  // the window.
  EXPECT_EQ(Menus.Shown[0].X, W->ClientOrigin().X + 10);
  EXPECT_EQ(Menus.Shown[0].Y, W->ClientOrigin().Y + 20);
  EXPECT_EQ(Asked.size(), 2u);

  int Downs = 0;
  Viewer->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, Integer, Integer) { ++Downs; };
  Viewer->SetEnabled(false);
  W->MouseDown(mbLeft, TShiftState({ssLeft}), 5, 5, false);
  W->MouseUp(mbRight, TShiftState(), 10, 20);
  EXPECT_EQ(Downs, 0);
  EXPECT_EQ(Menus.Shown.size(), 1u);
  // Enabling again shows that the handler does work, so the zero above came from the disabled
  // state.
  Viewer->SetEnabled(true);
  W->MouseDown(mbLeft, TShiftState({ssLeft}), 5, 5, false);
  EXPECT_EQ(Downs, 1);

  // A menu that goes leaves the viewer and its window without one.
  Menu.reset();
  EXPECT_EQ(Viewer->PopupMenu(), nullptr);
  EXPECT_EQ(W->PopupMenu, nullptr);
}

TEST_F(TSceneViewerFixture, AnAutomaticDragStartsAtThePressAndDropsWhereItIsAccepted)
{
  Viewer->SetDragMode(dmAutomatic);
  Viewer->RecreateWindow();
  TViewWindow* W = Viewer->Window();
  ASSERT_NE(W, nullptr);
  std::vector<String> Events;
  int Downs = 0;
  Viewer->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, Integer, Integer) { ++Downs; };
  Viewer->OnStartDrag = [&](TPersistent*, TPersistent*&) { Events.push_back("start"); };
  Viewer->OnDragOver = [&](TPersistent*, TPersistent* ASource, Integer AX, Integer, TDragState, bool& AAccept) {
    EXPECT_EQ(ASource, Viewer.get());
    // The limit of 100 decides both drags: a release at 60 is accepted, one at 200 is refused.
    AAccept = AX < 100;
    Events.push_back("over " + std::to_string(AX));
  };
  Viewer->OnDragDrop = [&](TPersistent*, TPersistent*, Integer AX, Integer) { Events.push_back("drop " + std::to_string(AX)); };
  TPersistent* Target = nullptr;
  Viewer->OnEndDrag = [&](TPersistent*, TPersistent* ATarget, Integer, Integer) {
    Target = ATarget;
    Events.push_back("end");
  };
  W->MouseDown(mbLeft, TShiftState({ssLeft}), 10, 10, false);
  EXPECT_TRUE(Viewer->Dragging());
  W->MouseMove(TShiftState({ssLeft}), 50, 10);
  W->MouseUp(mbLeft, TShiftState(), 60, 10);
  EXPECT_FALSE(Viewer->Dragging());
  EXPECT_EQ(Target, Viewer.get());
  // The press alone starts the drag and asks at 10, the move asks at 50, and the release asks once
  // more at 60 before it drops there and ends.
  EXPECT_EQ(Events, (std::vector<String>{"start", "over 10", "over 50", "over 60", "drop 60", "end"}));

  Events.clear();
  W->MouseDown(mbLeft, TShiftState({ssLeft}), 10, 10, false);
  W->MouseUp(mbLeft, TShiftState(), 200, 10);
  // Target still held the viewer from the first drag, so null shows that the end was reported
  // again, this time without a target.
  EXPECT_EQ(Target, nullptr);
  EXPECT_EQ(Events, (std::vector<String>{"start", "over 10", "over 200", "end"}));
  // With automatic dragging neither press reached OnMouseDown.
  EXPECT_EQ(Downs, 0);
}

TEST_F(TSceneViewerFixture, TheWindowControlPropertiesStreamWithTheViewer)
{
  TComponent Form(nullptr);
  Form.SetName("Form");
  // The menu and the viewer are made with Form as their owner, which is why the test does not
  // delete them.
  auto* Menu = new TPopupMenu(&Form);
  Menu->SetName("ViewMenu");
  auto* Source = new TQVRSceneViewer(&Form);
  Source->SetName("Preview");
  Source->SetAnchors({akLeft, akRight});
  Source->SetDragMode(dmAutomatic);
  Source->SetDragCursor(crHandPoint);
  Source->SetEnabled(false);
  Source->SetHelpContext(7);
  Source->SetHint("Looks");
  Source->SetPopupMenu(Menu);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, Source);
  // Writing leaves the position at the end, so reading has to start again from the front.
  Stream.SetPosition(0);
  TQVRSceneViewer Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  EXPECT_EQ(Copy.Anchors(), (TAnchors{akLeft, akRight}));
  EXPECT_EQ(Copy.DragMode(), dmAutomatic);
  EXPECT_EQ(Copy.DragCursor(), crHandPoint);
  // A new viewer takes input until it is disabled, so false can only have come from the stream.
  EXPECT_FALSE(Copy.Enabled());
  EXPECT_EQ(Copy.HelpContext(), 7);
  EXPECT_EQ(Copy.Hint(), "Looks");
}
