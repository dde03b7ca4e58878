// The material editor's preview as a GL view of its own under an X display: the frame it drew, read
// back, shows the edited material and changes with the blending.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <set>

#include "editor_program.h"

TEST(MaterialPreview, TheGLViewShowsTheMaterialWithItsBlending)
{
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display)
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  QImage Scenes[2];
  const char* const Blendings[2] = {"CBBlending=bmOpaque", "CBBlending=bmAdditive"};
  for (int I = 0; I < 2; ++I) {
    const std::string Scene = (Editor.Temp() / ("preview" + std::to_string(I) + ".png")).string();
    const std::string Shot = (Editor.Temp() / ("material" + std::to_string(I) + ".png")).string();
    const TEditorRun Run = Editor.Run({"--window", "TMaterialEditorForm", "--set", Blendings[I], "--set",
                                       "CBBackground=on a green background", "--scene", Scene, "--shot", Shot},
                                      {"QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    Scenes[I] = QImage(QString::fromStdString(Scene));
    ASSERT_EQ(Scenes[I].size(), QSize(228, 193));
    EXPECT_FALSE(QImage(QString::fromStdString(Shot)).isNull());
  }
  // The background plane fills the corners in green; the cube in the middle is the sample's orange.
  const QColor Corner = Scenes[0].pixelColor(4, 4), Opaque = Scenes[0].pixelColor(114, 96);
  EXPECT_GT(Corner.green(), Corner.red() + 50) << Corner.name().toStdString();
  EXPECT_GT(Opaque.red(), Opaque.blue() + 50) << Opaque.name().toStdString();
  const QColor Added = Scenes[1].pixelColor(114, 96);
  EXPECT_GT(Added.green(), Opaque.green()) << "the cube adds to the green behind it";
}
