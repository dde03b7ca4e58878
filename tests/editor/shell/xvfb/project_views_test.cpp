// Frame capture and the second viewer under an X display: both draw through Qt GL views, capture
// reading the main view's frame buffer after each paint. The window's own clock runs here too, so a
// capture holds a frame for every tick and one for each step the clock made by itself.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <set>

#include "editor_program.h"

namespace {

bool ViewsDisplayAvailable()
{
  const char* Display = std::getenv("DISPLAY");
  return Display && *Display;
}

// The distinct colours of every third pixel.
size_t ViewsColours(const QImage& AImage)
{
  std::set<QRgb> Colours;
  for (int Y = 0; Y < AImage.height(); Y += 3)
    for (int X = 0; X < AImage.width(); X += 3)
      Colours.insert(AImage.pixel(X, Y));
  return Colours.size();
}

}  // namespace

TEST(EditorViews, CaptureWritesAFrameOfTheMainViewForEveryStepOfTheClock)
{
  if (!ViewsDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::filesystem::path Root = Editor.Temp() / "frames";
  std::filesystem::create_directories(Root);
  const TEditorRun Run = Editor.Run({"--window", "TFormCapture", "--file", Root.string(), "--click",
                                     "SpeedButtonCaptureSelectDestRoot", "--click", "SpeedButtonCaptureStart", "--ticks",
                                     "5:0.04", "--click", "SpeedButtonCaptureStart", "--print", "StatusBar"},
                                    {"QT_QPA_PLATFORM=xcb"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const size_t At = Run.Out.find("StatusBar=Mode: cmNone|Frame: ");
  ASSERT_NE(At, std::string::npos) << Run.Out;
  const size_t Written = std::stoul(Run.Out.substr(At + 30));
  EXPECT_GE(Written, 5u);
  std::vector<std::filesystem::path> Frames;
  for (const auto& Dated : std::filesystem::directory_iterator(Root))
    for (const auto& E : std::filesystem::directory_iterator(Dated.path()))
      if (E.path().extension() == ".jpg")
        Frames.push_back(E.path());
  ASSERT_EQ(Frames.size(), Written);
  const QImage Frame(QString::fromStdString(Frames.front().string()));
  ASSERT_FALSE(Frame.isNull());
  EXPECT_GT(Frame.width(), 200);
  EXPECT_GT(ViewsColours(Frame), 20u) << "no terrain in the frame";
}

TEST(EditorViews, TheSecondViewerDrawsTheSceneThroughItsOwnView)
{
  if (!ViewsDisplayAvailable())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "second.png").string();
  const TEditorRun Run =
    Editor.Run({"--window", "TFormSecondViewer", "--ticks", "3:0.04", "--shot", Shot}, {"QT_QPA_PLATFORM=xcb"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  EXPECT_EQ(Picture.width(), 862);
  EXPECT_GT(ViewsColours(Picture), 20u) << "no terrain in the second view";
}
