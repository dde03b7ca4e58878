// The cloud definitions window's preview as a GL view of its own under an X display: it shows the
// chosen definition's material, the left mouse button alone orbits it, and removing the only
// definition leaves it as it was. Then the editor's --window run of the window with its pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QOpenGLWidget>

#include <chrono>
#include <set>
#include <thread>

#include "editor/environment/cloud_forms.h"
#include "editor_program.h"
#include "forms/application.h"
#include "game/environment/clouds.h"
#include "game/environment/environment.h"
#include "platform/paths.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/scene.h"

namespace {

bool CpHasDisplay()
{
  const char* Display = std::getenv("DISPLAY");
  // A DISPLAY that is set but empty counts as no display, the same as an unset one.
  return Display && *Display;
}

// Samples every second pixel in both directions, so the result is a lower bound on the picture's
// colours: a 256 by 256 picture gives 128 * 128 = 16384 samples. A null image has no rows and
// gives 0, which fails the callers' greater-than checks.
size_t CpColours(const QImage& APicture)
{
  std::set<QRgb> Colours;
  for (int Y = 0; Y < APicture.height(); Y += 2)
    for (int X = 0; X < APicture.width(); X += 2)
      Colours.insert(APicture.pixel(X, Y));
  return Colours.size();
}

class TCloudPreviewTest : public ::testing::Test
{
protected:
  TCloudPreviewTest()
  {
    // Comes before the load below, which names its file by a relative path.
    SetNativeProgramFolder(TERVANE_SOURCE_DIR);
    Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
    Layer = Env->CloudsBlock();
    // EXPECT rather than ASSERT, because a constructor cannot hold the return that ASSERT makes. A
    // failed load is therefore reported, but the test body still runs.
    EXPECT_TRUE(Layer->LoadFromFile(".\\data\\environment\\clouds.cfg"));
  }
  // The destructor body runs before the members are destroyed, so the window bound to Layer goes
  // while Scene still exists.
  ~TCloudPreviewTest() override { FreeCloudForms(); }

  // The window bound to ADefinitions and the layer, shown, once its view has a frame.
  TCloudsCollectionForm* Shown(TXCloudsCollection* ADefinitions)
  {
    TCloudsCollectionForm* W = GetCloudsCollectionForm();
    W->SetCloudsCollection(ADefinitions);
    W->SetMaterialLibraryInterface(Layer->MaterialLibraryInterface());
    W->SetCloudsBlock(Layer);
    W->show();
    // The context stays null until Qt has initialised the view, which needs events to be
    // processed. The wait is bounded at 500 rounds of 10 ms, about five seconds plus the event
    // handling, and running out is not reported here. A missing view ends the loop at once.
    for (int I = 0; I < 500 && View(W) && !View(W)->context(); ++I) {
      Application().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return W;
  }
  static QOpenGLWidget* View(TCloudsCollectionForm* AWindow)
  {
    // Gives null when the panel has no child of that name and type, so a test checks it before
    // use.
    return AWindow->PanelCloudView->findChild<QOpenGLWidget*>("PreviewView");
  }
  static void Move(QWidget* AView, QPoint APoint, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers)
  {
    // For a move Qt expects NoButton as the button that caused the event; the buttons held down go
    // in AButtons. sendEvent delivers synchronously, so the camera can be read straight after Move
    // returns.
    QMouseEvent Event(QEvent::MouseMove, QPointF(APoint), QPointF(AView->mapToGlobal(APoint)), Qt::NoButton, AButtons,
                      AModifiers);
    QApplication::sendEvent(AView, &Event);
  }

  TQVRScene Scene{nullptr};
  // Env and Layer are plain pointers reached through Scene; the fixture never deletes them.
  TXEnvironment* Env = nullptr;
  TXCloudsBlock* Layer = nullptr;
};

}  // namespace

TEST_F(TCloudPreviewTest, TheChosenCloudShowsAndOnlyTheLeftButtonAloneOrbitsIt)
{
  if (!CpHasDisplay())
    GTEST_SKIP() << "no X display";
  TCloudsCollectionForm* W = Shown(Layer->CloudsCollection());
  ASSERT_TRUE(W->WindowViewer());
  ASSERT_NE(View(W), nullptr);
  // Taken before a row is chosen, to prove below that the choice changes the picture.
  const QImage Empty = W->PreviewPicture();
  W->ListBoxClouds->setCurrentRow(4);          // "fair summer", the puff of the sample's cloud texture
  const QImage Cloud = W->PreviewPicture();
  ASSERT_EQ(Cloud.size(), QSize(TCloudsCollectionForm::ViewWidth, TCloudsCollectionForm::ViewHeight));
  EXPECT_GT(CpColours(Cloud), 20u) << "the soft puff has many greys";
  // A bright centre on a darker border tells a puff from a plain fill: the middle must be over 60
  // lighter, on the 0 to 255 scale, than a point three pixels in from the corner.
  const QColor Middle = Cloud.pixelColor(128, 128), Corner = Cloud.pixelColor(3, 3);
  EXPECT_GT(Middle.lightness(), Corner.lightness() + 60) << Middle.name().toStdString() << " " << Corner.name().toStdString();
  EXPECT_NE(Cloud, Empty);

  const TVector4f Start = W->PreviewCamera()->Position()->AsVector();
  // The move without buttons comes first to give the drag a known starting point, so the second is
  // a step of 40 left and 30 up. The result is the sum of the camera's shifts along the three
  // axes, measured from Start and not from the previous drag.
  const auto Drag = [&](Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers) {
    // Upwards: the camera leaves the pole above the square.
    Move(View(W), {140, 130}, Qt::NoButton, Qt::NoModifier);
    Move(View(W), {100, 100}, AButtons, AModifiers);
    const TVector4f P = W->PreviewCamera()->Position()->AsVector();
    return std::abs(P.X - Start.X) + std::abs(P.Y - Start.Y) + std::abs(P.Z - Start.Z);
  };
  // The refused combinations come before the accepted one: once the camera has moved, the distance
  // from Start would no longer be zero for them.
  EXPECT_FLOAT_EQ(Drag(Qt::RightButton, Qt::NoModifier), 0);
  EXPECT_FLOAT_EQ(Drag(Qt::LeftButton, Qt::ShiftModifier), 0);
  EXPECT_FLOAT_EQ(Drag(Qt::LeftButton | Qt::RightButton, Qt::NoModifier), 0);
  EXPECT_GT(Drag(Qt::LeftButton, Qt::NoModifier), 1.0f);
  EXPECT_NE(W->PreviewPicture(), Cloud) << "the square is seen from elsewhere";
}

TEST_F(TCloudPreviewTest, RemovingTheOnlyDefinitionLeavesThePreview)
{
  if (!CpHasDisplay())
    GTEST_SKIP() << "no X display";
  // A collection of its own instead of the sample's, so that a single removal empties the list.
  TXCloudsCollection Only;
  TXCloudItem* Item = Only.AddCloudItem();
  Item->LibMaterialName = "cloud";
  TCloudsCollectionForm* W = Shown(&Only);
  W->ListBoxClouds->setCurrentRow(0);
  const QImage Before = W->PreviewPicture();
  EXPECT_GT(CpColours(Before), 20u);
  W->ButtonRemoveCloudClick();
  EXPECT_EQ(W->ListBoxClouds->count(), 0);
  EXPECT_EQ(Only.Count(), 0);
  // Compares whole pictures, so with no definition left the preview must still match the earlier
  // one pixel for pixel.
  EXPECT_EQ(W->PreviewPicture(), Before);
}

TEST(CloudPreviewProgram, TheToolShowsTheCloudsWindowAndItsPreview)
{
  if (!CpHasDisplay())
    GTEST_SKIP() << "no X display";
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "clouds.png").string(), Scene = (Editor.Temp() / "preview.png").string();
  // The row #4 is the one the first test chooses through setCurrentRow(4), so the same name,
  // material and brightness limits apply.
  const TEditorRun Run = Editor.Run({"--window", "TCloudsCollectionForm", "--bind", "env", "--select", "ListBoxClouds=#4",
                                     "--print", "EditName", "--print", "ComboBoxMaterials", "--scene", Scene, "--shot", Shot},
                                    {"QT_QPA_PLATFORM=xcb"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // One search string holds both lines, so they must be adjacent and in the order of the --print
  // arguments.
  EXPECT_NE(Run.Out.find("EditName=fair summer\nComboBoxMaterials=cloud\n"), std::string::npos) << Run.Out;
  // An unreadable file gives a null image, which the size check below stops on before any pixel is
  // read.
  const QImage Preview(QString::fromStdString(Scene));
  ASSERT_EQ(Preview.size(), QSize(TCloudsCollectionForm::ViewWidth, TCloudsCollectionForm::ViewHeight));
  EXPECT_GT(CpColours(Preview), 20u);
  EXPECT_GT(Preview.pixelColor(128, 128).lightness(), Preview.pixelColor(3, 3).lightness() + 60);
  EXPECT_GT(CpColours(QImage(QString::fromStdString(Shot))), 30u);
}
