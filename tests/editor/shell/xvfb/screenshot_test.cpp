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
