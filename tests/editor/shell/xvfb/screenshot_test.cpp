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

namespace {

// Counts of the colours the sample map puts in view, in parts of the picture given as fractions of
// its width and height.
struct TStartMapLook
{
  int Squad = 0;                               // the Kingdom's blue, where its squad stands
  int Roofs = 0;                               // the red roofs of the houses on the left
  int Buttons = 0;                             // the blue of the game menu's buttons, in the middle
  double ButtonsCentre = 0;                    // their mean x, as a fraction of the view's width
};

bool StartMapBlue(QRgb P)
{
  return qBlue(P) > 100 && qRed(P) < 90 && qGreen(P) < 120 && qBlue(P) * 10 > qRed(P) * 16 && qBlue(P) * 10 > qGreen(P) * 13;
}

bool StartMapRoof(QRgb P) { return qRed(P) > 120 && qGreen(P) < 75 && qBlue(P) < 65 && qRed(P) > 2 * qGreen(P); }

TStartMapLook StartMapLook(const QImage& AImage)
{
  TStartMapLook L;
  const int W = AImage.width(), H = AImage.height(), ViewWidth = W - 20;
  long ButtonsX = 0;
  for (int Y = 30; Y < H - 60; ++Y)
    for (int X = 0; X < ViewWidth; ++X) {
      const QRgb P = AImage.pixel(X, Y);
      const double FX = double(X) / W, FY = double(Y) / H;
      if (StartMapBlue(P)) {
        if (FX > 0.35 && FX < 0.48 && FY > 0.40 && FY < 0.57)
          ++L.Squad;
        if (FX > 0.25 && FX < 0.75 && FY > 0.25 && FY < 0.75) {
          ++L.Buttons;
          ButtonsX += X;
        }
      }
      if (StartMapRoof(P) && FX < 0.33 && FY > 0.3 && FY < 0.75)
        ++L.Roofs;
    }
  L.ButtonsCentre = L.Buttons ? double(ButtonsX) / L.Buttons / ViewWidth : 0;
  return L;
}

}  // namespace

// The sample map in the main view: its game objects in edit mode; in Test Map its objects and the
// game's menu, centred in the view (the game's GUI takes the view's size); Test Map again goes back.
TEST(EditorScreenshot, TheMainViewShowsTheMapsObjectsAndTestMapShowsTheGameMenuOverThem)
{
  if (!EditorDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::string Map = (TEditorProgram::Bin() / "data/maps/start.map").string();
  const std::string Shot = (Editor.Temp() / "view.png").string();
  const auto Look = [&](int ATestMaps) {
    std::vector<std::string> Args = {"--screenshot", Shot, "--map", Map, "--frames", "20"};
    for (int I = 0; I < ATestMaps; ++I)
      Args.insert(Args.end(), {"--menu", "File\\Test Map"});
    const TEditorRun Run = Editor.Run(Args, {"QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const QImage Image(QString::fromStdString(Shot));
    EXPECT_FALSE(Image.isNull());
    return Image.isNull() ? TStartMapLook{} : StartMapLook(Image);
  };
  const TStartMapLook Edit = Look(0);
  EXPECT_GT(Edit.Squad, 60);
  EXPECT_GT(Edit.Roofs, 500);
  EXPECT_LT(Edit.Buttons, 300);

  const TStartMapLook Test = Look(1);
  EXPECT_GT(Test.Roofs, 500);
  EXPECT_GT(Test.Buttons, 3000);
  EXPECT_NEAR(Test.ButtonsCentre, 0.5, 0.05);

  const TStartMapLook Back = Look(2);
  EXPECT_GT(Back.Squad, 60);
  EXPECT_LT(Back.Buttons, 300);
}
