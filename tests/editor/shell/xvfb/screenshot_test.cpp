// editor --screenshot under an X display: the window as a person sees it, the GL view read back.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <set>

#include "editor_program.h"

namespace {

bool EditorDisplayAvailable()
{
  const char* Display = std::getenv("DISPLAY");
  return Display && *Display;
}

// Pixels of the rectangle that are not black, and their distinct colours.
struct TEditorArea { int Lit = 0, Colours = 0, Total = 0; };

TEditorArea EditorLook(const QImage& AImage, const QRect& AArea)
{
  TEditorArea A;
  std::set<QRgb> Colours;
  for (int Y = AArea.top(); Y <= AArea.bottom(); Y += 2)
    for (int X = AArea.left(); X <= AArea.right(); X += 2) {
      const QRgb P = AImage.pixel(X, Y);
      ++A.Total;
      if (qRed(P) + qGreen(P) + qBlue(P) > 24)
        ++A.Lit;
      Colours.insert(P);
    }
  A.Colours = int(Colours.size());
  return A;
}

}  // namespace

TEST(EditorScreenshot, TheWindowShowsMenusTheTerrainInViewAndTheStatusLine)
{
  if (!EditorDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::string Map = (Editor.Temp() / "small.map").string();
  ASSERT_EQ(Editor.Run({"new", "32", "32", Map}, {}, "map-tool", TEditorProgram::Bin()).Status, 0);
  const std::string Shot = (Editor.Temp() / "shot.png").string();
  const TEditorRun Run = Editor.Run({"--screenshot", Shot, "--map", Map, "--frames", "2"}, {"QT_QPA_PLATFORM=xcb"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("Brennick - ["), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("small.map]"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("panel 1: "), std::string::npos);
  EXPECT_NE(Run.Out.find(" T:"), std::string::npos);
  EXPECT_NE(Run.Out.find("panel 2: Send: 0.000  Receive: 0.000"), std::string::npos) << Run.Out;

  const QImage Image(QString::fromStdString(Shot));
  ASSERT_FALSE(Image.isNull());
  ASSERT_GT(Image.width(), 400);
  ASSERT_GT(Image.height(), 300);
  // The menu bar on top is drawn by the widget style (light), the view below it shows the terrain
  // in many shades, the status line at the bottom is light again.
  const TEditorArea Menu = EditorLook(Image, QRect(0, 2, Image.width() / 4, 10));
  EXPECT_GT(Menu.Lit, Menu.Total * 9 / 10);
  const TEditorArea View = EditorLook(Image, QRect(0, 30, Image.width() - 20, Image.height() - 90));
  EXPECT_GT(View.Lit, View.Total / 10) << "no terrain in view";
  EXPECT_GT(View.Colours, 20);
  const TEditorArea Status = EditorLook(Image, QRect(0, Image.height() - 8, Image.width(), 6));
  EXPECT_GT(Status.Lit, Status.Total * 9 / 10);
}

// The sample tool script adds its menu item; choosing it (its dialog taken as filled, as a tool run
// answers) draws the ring as bright green debug lines over the grass of the view.
TEST(EditorScreenshot, TheSampleToolsMenuItemDrawsItsRingIntoTheView)
{
  if (!EditorDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "tool.png").string();
  const std::string Tool = std::string(TERVANE_SOURCE_DIR) + "/data/scripts/editor_tool.txt";
  const auto Ring = [](const QImage& AImage) {
    int Count = 0;
    for (int Y = 30; Y < AImage.height() - 60; ++Y)
      for (int X = 0; X < AImage.width() - 20; ++X) {
        const QRgb P = AImage.pixel(X, Y);
        Count += qGreen(P) > 200 && qRed(P) < 60 && qBlue(P) < 60;
      }
    return Count;
  };
  for (const bool Chosen : {false, true}) {
    SCOPED_TRACE(Chosen);
    std::vector<std::string> Args = {"--screenshot", Shot, "--tool-script", Tool, "--frames", "2"};
    if (Chosen)
      Args.insert(Args.end(), {"--menu", "Tools\\Place ring"});
    const TEditorRun Run = Editor.Run(Args, {"QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err.find("editor: dialog Place ring: radius=4, colour=green, keep=True") != std::string::npos, Chosen) << Run.Err;
    const QImage Image(QString::fromStdString(Shot));
    ASSERT_FALSE(Image.isNull());
    if (Chosen)
      EXPECT_GT(Ring(Image), 500);
    else
      EXPECT_EQ(Ring(Image), 0);
  }
}
