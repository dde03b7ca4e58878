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
  int Squad = 0;                               // the Kingdom's blue, where its squad stands in edit mode
  int SquadLeft = 0;                           // the same blue left of the middle, where Test Map shows it
  int Roofs = 0;                               // the red roofs of the houses on the left
  int Buttons = 0;                             // the blue of the game menu's buttons, in the middle
  int Grass = 0, Ground = 0;                   // green pixels of the view's lowest fifth, and all of them
  double ButtonsCentre = 0;                    // their mean x, as a fraction of the view's width
};

bool StartMapBlue(QRgb P)
{
  return qBlue(P) > 100 && qRed(P) < 90 && qGreen(P) < 120 && qBlue(P) * 10 > qRed(P) * 16 && qBlue(P) * 10 > qGreen(P) * 13;
}

// Lit by the sun or in the shadowed pass's darker light.
bool StartMapRoof(QRgb P) { return qRed(P) > 75 && qRed(P) > 2 * qGreen(P) && qRed(P) > 2 * qBlue(P); }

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
        if (FX > 0.22 && FX < 0.39 && FY > 0.35 && FY < 0.65)
          ++L.SquadLeft;
        if (FX > 0.40 && FX < 0.60 && FY > 0.33 && FY < 0.70) {
          ++L.Buttons;
          ButtonsX += X;
        }
      }
      if (StartMapRoof(P) && FX < 0.33 && FY > 0.3 && FY < 0.75)
        ++L.Roofs;
      if (FY > 0.75 && FX > 0.2) {
        ++L.Ground;
        L.Grass += qGreen(P) > 60 && qGreen(P) > qRed(P) + 15 && qGreen(P) > qBlue(P) + 15;
      }
    }
  L.ButtonsCentre = L.Buttons ? double(ButtonsX) / L.Buttons / ViewWidth : 0;
  return L;
}

}  // namespace

// The sample map in the main view: its game objects in edit mode, with the shadows the profile
// leaves off and with them switched on; in Test Map the game's menu, centred in the view (the game's
// GUI takes the view's size), with the Kingdom's soldiers beside it (the game's camera looks closer
// in a view this wide); Test Map again goes back.
TEST(EditorScreenshot, TheMainViewShowsTheMapsObjectsAndTestMapShowsTheGameMenuOverThem)
{
  if (!EditorDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  // The start map is no file of the repository: map-tool makes it, as scripts/run does.
  const std::string Map = (Editor.Temp() / "start.map").string();
  ASSERT_EQ(Editor.Run({"sample", Map}, {}, "map-tool", TEditorProgram::Bin()).Status, 0);
  const std::string Shot = (Editor.Temp() / "view.png").string();
  const auto Look = [&](std::vector<std::string> AMenus) {
    std::vector<std::string> Args = {"--screenshot", Shot, "--map", Map, "--frames", "20"};
    for (const std::string& Menu : AMenus)
      Args.insert(Args.end(), {"--menu", Menu});
    const TEditorRun Run = Editor.Run(Args, {"QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const QImage Image(QString::fromStdString(Shot));
    EXPECT_FALSE(Image.isNull());
    return Image.isNull() ? TStartMapLook{} : StartMapLook(Image);
  };
  for (const char* Shadows : {"", "View\\Shadows"}) {
    SCOPED_TRACE(Shadows);
    const TStartMapLook Edit = Look(*Shadows ? std::vector<std::string>{Shadows} : std::vector<std::string>{});
    EXPECT_GT(Edit.Squad, 60);
    EXPECT_GT(Edit.Roofs, 500);
    EXPECT_GT(Edit.Grass, Edit.Ground / 2) << "the ground is not lit";
    EXPECT_LT(Edit.Buttons, 300);
  }

  const TStartMapLook Test = Look({"File\\Test Map"});
  EXPECT_GT(Test.SquadLeft, 200);
  EXPECT_GT(Test.Buttons, 3000);
  EXPECT_NEAR(Test.ButtonsCentre, 0.5, 0.05);

  const TStartMapLook Back = Look({"File\\Test Map", "File\\Test Map"});
  EXPECT_GT(Back.Squad, 60);
  EXPECT_LT(Back.Buttons, 300);
}
