// main.cpp - viewer-demo: an SDL window showing a small lit scene through the game viewer.
//   viewer-demo [--fullscreen] [--modes] [--screenshot OUT.png]
// F11 toggles full screen, Escape or closing the window ends it, a left click prints the ground
// point under the mouse. --modes prints the video-mode table and the best fit for 810 x 600 at
// 32 bits and ends; --screenshot renders one frame, writes it as PNG and ends. Exit status 0 on
// success, 1 with the error on standard error, 2 for bad usage.
#include <cstdio>
#include <memory>

#include "platform/event_loop.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
#include "platform/usage.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/viewer_scene/demo_scene.h"

namespace {

const char* const ViewerDemoUsage = "usage: viewer-demo [--fullscreen] [--modes] [--screenshot OUT.png]\n";

struct TViewerDemoOptions
{
  bool FullScreen = false;
  bool Modes = false;
  String Screenshot;
};

bool ViewerDemoParse(int argc, char** argv, TViewerDemoOptions& AOptions, String& AError)
{
  for (int I = 1; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg == "--fullscreen") {
      AOptions.FullScreen = true;
    } else if (Arg == "--modes") {
      AOptions.Modes = true;
    } else if (Arg == "--screenshot") {
      if (I + 1 >= argc || String(argv[I + 1]).empty()) {
        AError = "--screenshot needs the name of the PNG file";
        return false;
      }
      AOptions.Screenshot = argv[++I];
    } else {
      AError = "unknown argument " + Arg;
      return false;
    }
  }
  return true;
}

void PrintModes()
{
  CollectDisplayModes();
  const std::vector<TQVRDisplayMode>& Modes = DisplayModes();
  for (size_t I = 0; I < Modes.size(); ++I) {
    const TQVRDisplayMode& M = Modes[I];
    if (I == 0)
      std::printf("0: default (%d x %d, %d bpp)\n", M.Width, M.Height, M.ColorDepth);
    else if (M.MaxFrequency > 0)
      std::printf("%d: %s, %d Hz\n", Integer(I), M.Description.c_str(), M.MaxFrequency);
    else
      std::printf("%d: %s\n", Integer(I), M.Description.c_str());
  }
  const Integer Best = FindDisplayMode(810, 600, 32, 0);
  if (Best == 0)
    std::printf("best fit for 810 x 600, 32 bpp: none\n");
  else
    std::printf("best fit for 810 x 600, 32 bpp: %d: %s\n", Best, Modes[size_t(Best)].Description.c_str());
}

void PrintGroundPoint(const TXViewer& AViewer, Integer AX, Integer AY)
{
  TVector4f Point{};
  if (AViewer.PickGroundPoint(AX, AY, Point))
    std::printf("ground point under (%d, %d): (%.2f, %.2f, %.2f)\n", AX, AY, Double(Point.X), Double(Point.Y),
                Double(Point.Z));
  else
    std::printf("no ground under (%d, %d)\n", AX, AY);
  std::fflush(stdout);
}

int RunViewerDemo(const TViewerDemoOptions& AOptions)
{
  TSDLEventLoop Loop;
  UseSDLViewWindows();
  if (AOptions.Modes) {
    PrintModes();
    return 0;
  }
  TViewerDemoScene Demo;
  TSDLViewWindow Form;
  Form.SetCaption("viewer-demo");
  Form.SetBounds(64, 64, DemoSceneWidth, DemoSceneHeight);
  Form.SetVisible(true);

  TXViewer Viewer(nullptr);
  Viewer.SetForm(&Form);
  Viewer.SetHandle(Form.Handle());
  Viewer.SetAlign(alClient);
  Viewer.SetCamera(Demo.Camera());
  Demo.Prepare(*Viewer.WindowViewer()->Buffer());
  Demo.Prepare(*Viewer.FullScreenViewer()->Buffer());
  // The game's main window lets the full-screen viewer render from its first paint on.
  Viewer.FullScreenViewer()->OnPaint = [&](TPersistent*) { Viewer.FullScreenViewer()->SetNoRender(false); };
  Viewer.SetViewerMode(AOptions.FullScreen ? vmFullScreen : vmWindow);

  if (!AOptions.Screenshot.empty()) {
    TQVRBitmap32 Frame;
    bool Captured = false;
    // The frame as drawn, before the buffers swap.
    Viewer.SetPostRender([&](TPersistent*) {
      const TQVRSceneBuffer* Buffer = Viewer.Buffer();
      Frame.SetWidth(Buffer->GetViewportWidth());
      Frame.SetHeight(Buffer->GetViewportHeight());
      Frame.ReadFromFrameBuffer({0, 0, Frame.Width(), Frame.Height()});
      Captured = true;
    });
    Loop.ProcessMessages();
    Viewer.FullScreenViewer()->SetNoRender(false);
    Viewer.Render();
    if (!Captured)
      throw Exception("the viewer rendered no frame");
    WritePngPicture(AOptions.Screenshot, PictureOfBitmap(Frame));
    std::printf("viewer-demo: %s, %dx%d\n", AOptions.Screenshot.c_str(), Frame.Width(), Frame.Height());
    return 0;
  }

  const TMessageTarget Commands = Loop.AllocateTarget([&](TMessage& AMessage) {
    if (AMessage.Msg == WM_USER)
      Viewer.SetViewerMode(Viewer.ViewerMode() == vmFullScreen ? vmWindow : vmFullScreen);
  });
  Viewer.SetOnKeyDown([&](TPersistent*, Word& AKey, TShiftState) {
    // Why posted: switching the mode re-creates the window the key came from.
    if (AKey == VK_F11)
      Loop.PostMessage(Commands, WM_USER);
    else if (AKey == VK_ESCAPE)
      Loop.Quit();
  });
  Viewer.SetOnMouseDown([&](TPersistent*, TMouseButton AButton, TShiftState, Integer AX, Integer AY) {
    if (AButton == mbLeft)
      PrintGroundPoint(Viewer, AX, AY);
  });
  Viewer.SetOnClose([&](TPersistent*, TCloseAction& AAction) {
    AAction = caNone;
    Loop.Quit();
  });
  // The solids turn; each turn is one change report, and so one repaint.
  constexpr Cardinal TurnTimer = 1;
  const TMessageTarget Clock = Loop.AllocateTarget([&](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER)
      Demo.Advance(0.03, 0);
  });
  Loop.SetTimer(Clock, TurnTimer, 30);
  Loop.Run();
  Viewer.SetViewerMode(vmNone);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(ViewerDemoUsage);
  TViewerDemoOptions Options;
  String Error;
  if (!ViewerDemoParse(argc, argv, Options, Error)) {
    return UsageError(ViewerDemoUsage, Error);
  }
  try {
    return RunViewerDemo(Options);
  } catch (const Exception& E) {
    std::fprintf(stderr, "viewer-demo: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "viewer-demo: %s\n", E.what());
    return 1;
  }
}
