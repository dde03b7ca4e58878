// Tests of the Qt view windows: the game viewer shows the demonstration scene in a QOpenGLWidget
// inside a host widget, keys and the wheel reach the host form, a click picks the ground. They need
// an X display (Xvfb with QT_QPA_PLATFORM=xcb); without one they are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "tools/viewer_scene/demo_scene.h"

namespace {

// The work is done on the first call and its answer kept for the later ones. Without a display it
// returns before a QApplication is made, since creating one with no X server to connect to would
// end the process.
bool QtDisplayAvailable()
{
  static const bool Available = [] {
    const char* Display = std::getenv("DISPLAY");
    if (!Display || !*Display)
      return false;
    // The offscreen platform has no GL widgets: the X display it is.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt needs this attribute, like the platform name above, to be set before the application
    // object is constructed.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The application refers to these for its whole life, hence static. It is never deleted and
    // serves all tests of the process.
    static int Argc = 1;
    static char Name[] = "platform_qt_gl_tests";
    static char* Argv[] = {Name, nullptr};
    new QApplication(Argc, Argv);
    UseQtViewWindows();
    return true;
  }();
  return Available;
}

// Builds a shown host widget, a form on it and a viewer that is given both, then switches the
// viewer to window mode with the demo scene prepared. The members depend on one another in that
// order, so they are taken down in reverse.
class TQtViewFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!QtDisplayAvailable())
      GTEST_SKIP() << "no X display for Qt";
    Host = std::make_unique<QWidget>();
    Host->resize(DemoSceneWidth, DemoSceneHeight);
    Host->show();
    // Showing a window is asynchronous under X. Waiting here means the tests draw into and send
    // events to a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    Form = std::make_unique<TQtViewForm>(Host.get());
    Viewer = std::make_unique<TXViewer>(nullptr);
    Viewer->SetForm(Form.get());
    Viewer->SetHandle(Host.get());
    Viewer->SetAlign(alClient);
    Viewer->SetCamera(Demo.Camera());
    Demo.Prepare(*Viewer->WindowViewer()->Buffer());
    Viewer->SetViewerMode(vmWindow);
  }
  void TearDown() override
  {
    // Runs after a skipped or failed SetUp too, and after a test that has already let some of
    // these go. Resetting an empty pointer does nothing.
    Viewer.reset();
    Form.reset();
    Host.reset();
  }
  QOpenGLWidget* View() const
  {
    // The handle is first taken as the QWidget it is. The checked cast then gives null if that
    // widget is not a QOpenGLWidget, which the first test asserts against.
    return qobject_cast<QOpenGLWidget*>(static_cast<QWidget*>(Viewer->WindowViewer()->Window()->Handle()));
  }
  TViewerDemoScene Demo;
  std::unique_ptr<QWidget> Host;
  std::unique_ptr<TQtViewForm> Form;
  std::unique_ptr<TXViewer> Viewer;
};

// Turns an image of whatever format into tightly packed RGBA bytes. Rows are fetched one by one
// through constScanLine, so the result does not depend on how the image pads its lines. In a
// picture 800 wide, row 2 starts at byte 2 * 800 * 4 = 6400.
TRgbaPicture PictureOfImage(const QImage& AImage)
{
  const QImage Image = AImage.convertToFormat(QImage::Format_RGBA8888);
  TRgbaPicture P;
  P.Width = Image.width();
  P.Height = Image.height();
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height) * 4);
  for (Integer Row = 0; Row < P.Height; ++Row)
    std::copy(Image.constScanLine(Row), Image.constScanLine(Row) + size_t(P.Width) * 4,
              P.Pixels.begin() + ptrdiff_t(size_t(Row) * size_t(P.Width) * 4));
  return P;
}

}  // namespace

TEST_F(TQtViewFixture, TheWidgetShowsTheSceneAsTheReferenceShowsIt)
{
  ASSERT_NE(View(), nullptr);
  ASSERT_TRUE(Viewer->Buffer()->HasContext());
  EXPECT_EQ(Viewer->Width(), DemoSceneWidth);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), DemoSceneHeight);
  // What the widget holds for Qt to compose, read back by Qt itself.
  const TRgbaPicture Shot = PictureOfImage(View()->grabFramebuffer());
  ASSERT_TRUE(PictureShowsAScene(Shot));
  const TRgbaPicture Reference = ReadPngPicture(String(TERVANE_SOURCE_DIR) + "/tests/tools/viewer-demo.png");
  const TPictureDifference D = ComparePictures(Shot, Reference, 24);
  // The figures below mean something only for pictures of equal size. They leave some room,
  // because GL implementations do not rasterize edges identically.
  ASSERT_TRUE(D.SameSize);
  EXPECT_LT(D.MeanDifference, 2.0);
  EXPECT_LT(D.DifferingShare, 0.01);
  EXPECT_GE(Viewer->Buffer()->FrameCount(), 1);
}

TEST_F(TQtViewFixture, TheViewportFollowsTheHostsSize)
{
  Host->resize(400, 300);
  // Lets resize events that are still queued reach the view before its sizes are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(Viewer->Width(), 400);
  EXPECT_EQ(Viewer->Buffer()->GetViewportWidth(), 400);
  EXPECT_EQ(Viewer->Buffer()->GetViewportHeight(), 300);
  EXPECT_TRUE(PictureShowsAScene(PictureOfImage(View()->grabFramebuffer())));
}

TEST_F(TQtViewFixture, KeysReachTheHostFormAsVirtualKeyCodesWithOneTable)
{
  std::vector<Word> Keys;
  String Chars;
  Viewer->SetOnKeyDown([&](TPersistent*, Word& AKey, TShiftState) { Keys.push_back(AKey); });
  Viewer->SetOnKeyPress([&](TPersistent*, char& AKey) { Chars += AKey; });
  struct TCase { Qt::Key Key; Qt::KeyboardModifiers Modifiers; Word Expected; };
  // The expected code names the key, not the character on it: an exclamation mark typed with Shift
  // is still '1'. The keypad's 5 differs from the main one just by its modifier flag.
  const TCase Cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},           {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_5, Qt::KeypadModifier, VK_NUMPAD0 + 5}, {Qt::Key_F11, Qt::NoModifier, VK_F11},
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE}, {Qt::Key_BracketLeft, Qt::NoModifier, VK_OEM_4},
      {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT}, {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
  };
  View()->setFocus();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expected);
    Keys.clear();
    // Sent to the view, which lets them through to the host form; a modifier is pressed first.
    QTest::keyClick(View(), C.Key, C.Modifiers);
    // The keypad flag has no key of its own, so that case gives one key down. Key_Shift with the
    // Shift modifier gives two, the simulated modifier and then the key itself.
    ASSERT_EQ(Keys.size(), C.Modifiers & (Qt::ShiftModifier | Qt::ControlModifier) ? 2u : 1u);
    EXPECT_EQ(Keys.back(), C.Expected);
  }
  // The table's letters and Escape may have left characters behind.
  Chars.clear();
  // An event with no key code, just text. The two UTF-8 bytes are the one letter U+044F, which
  // must arrive as a single character of the code page, and Return must follow as "\r".
  QKeyEvent Text(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xD1\x8F"));
  QApplication::sendEvent(Host.get(), &Text);
  QTest::keyClick(Host.get(), Qt::Key_Return);
  EXPECT_EQ(Chars, String(1, WideCharToAnsi(0x044F)) + "\r");
}

TEST_F(TQtViewFixture, AClickOnTheViewReportsTheGroundPointAndTheWheelReachesTheForm)
{
  View()->grabFramebuffer();                  // a frame: the matrices of the view
  std::vector<TVector4f> Points;
  Integer Clicks = 0, Wheel = 0;
  Viewer->SetOnMouseDown([&](TPersistent*, TMouseButton, TShiftState AShift, Integer AX, Integer AY) {
    EXPECT_TRUE(AShift.Contains(ssLeft));
    TVector4f P{};
    // A point is kept only when the pick succeeds, so the single entry expected below stands for
    // one press that hit the ground.
    if (Viewer->PickGroundPoint(AX, AY, P))
      Points.push_back(P);
  });
  Viewer->SetOnClick([&](TPersistent*) { ++Clicks; });
  Viewer->SetOnMouseWheel([&](TPersistent*, TShiftState, Integer ADelta, TPoint, bool&) { Wheel += ADelta; });
  // The demo camera has the ground's origin in the middle of the view, so a click there should
  // give X and Z close to 0.
  QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(DemoSceneWidth / 2, DemoSceneHeight / 2));
  ASSERT_EQ(Points.size(), 1u);
  EXPECT_NEAR(Points[0].X, 0, 0.05);
  EXPECT_NEAR(Points[0].Z, 0, 0.05);
  EXPECT_EQ(Clicks, 1);
  const QPointF At(10, 10);
  // One notch of the wheel, given as an angle with no pixel distance. The same event object is
  // sent twice, first to the view and then to the host.
  QWheelEvent Step(At, View()->mapToGlobal(At), QPoint(), QPoint(0, -WHEEL_DELTA), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  // The view lets the wheel through (Qt hands a wheel the view ignores on to its parent)...
  QApplication::sendEvent(View(), &Step);
  EXPECT_FALSE(Step.isAccepted());
  EXPECT_EQ(Wheel, 0);
  // ...and the host form takes it.
  QApplication::sendEvent(Host.get(), &Step);
  EXPECT_EQ(Wheel, -WHEEL_DELTA);
}

TEST_F(TQtViewFixture, TheHostFormsCloseQueryCanKeepItOpen)
{
  bool Allow = false;
  // Reads Allow by reference at the time of each request, so changing the variable is enough to
  // let the second close through.
  Viewer->SetOnCloseQuery([&](TPersistent*, bool& ACanClose) { ACanClose = Allow; });
  Host->close();
  EXPECT_TRUE(Host->isVisible());
  Allow = true;
  Host->close();
  EXPECT_FALSE(Host->isVisible());
}

TEST_F(TQtViewFixture, TheContextGoesBeforeTheWidgetWhenTheHostGoesFirst)
{
  ASSERT_TRUE(Viewer->Buffer()->RenderingContext()->IsValid());
  // The viewer lets go of the form before the form is deleted. Deleting the host then takes the
  // view's widget along while the viewer lives on, and its context has to know that it is no
  // longer valid.
  Viewer->SetForm(nullptr);
  Form.reset();
  Host.reset();
  EXPECT_FALSE(Viewer->Buffer()->RenderingContext()->IsValid());
}
