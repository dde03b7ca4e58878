// The material windows through the editor's window tool, as a person runs it: the vector dialog's
// numbers, a search of a material library file made by code in the program folder, a file outside
// it refused, and the material editor's preview drawn with the chosen blending.
#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "editor_program.h"
#include "game/materials/material_interface.h"
#include "platform/paths.h"

namespace {

// These settings let the editor run without a display: Qt draws its windows in memory and EGL
// works without a window system.
const std::vector<std::string> MwOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

size_t MwColours(const QImage& APicture)
{
  // Every second pixel in both directions is enough to tell a drawn window from a blank one. An
  // image that failed to load has no size and gives 0, so it fails the comparisons below.
  std::set<QRgb> Colours;
  for (int Y = 0; Y < APicture.height(); Y += 2)
    for (int X = 0; X < APicture.width(); X += 2)
      Colours.insert(APicture.pixel(X, Y));
  return Colours.size();
}

}  // namespace

TEST(MaterialWindowsProgram, TheToolRunsTheWindowsWithTheirNumbersFilesAndPictures)
{
  TEditorProgram Editor;
  const TEditorRun List = Editor.Run({"--window-list"}, MwOffscreen);
  // The line break is part of the text searched for, so the name must end its line and a longer
  // name that merely begins the same does not count.
  for (const char* Window : {"TVectorEditorForm", "TColorEditorForm", "TMaterialEditorForm", "TFormMaterialLibrary",
                             "TFormTexturesLibrary", "TFormImageSize", "TFormDecalCollection", "TFormDecalEdit",
                             "TFormButtonCollection"})
    EXPECT_NE(List.Out.find(std::string(Window) + "\n"), std::string::npos) << Window;

  const std::string VectorShot = (Editor.Temp() / "vector.png").string();
  // "abc" is not a number and counts as 0. The vector (0, 3, 4) has length 5, so normalizing gives
  // 0, 3 / 5 = 0.6 and 4 / 5 = 0.8.
  const TEditorRun Vector = Editor.Run({"--window", "TVectorEditorForm", "--set", "EDx=abc", "--set", "EDy=3", "--set", "EDz=4",
                                        "--click", "Normalize", "--print", "EDx", "--print", "EDy", "--print", "EDz",
                                        "--shot", VectorShot},
                                       MwOffscreen);
  ASSERT_EQ(Vector.Status, 0) << Vector.Err;
  EXPECT_NE(Vector.Out.find("EDx=0\nEDy=0.6\nEDz=0.8\n"), std::string::npos) << Vector.Out;
  EXPECT_GT(MwColours(QImage(QString::fromStdString(VectorShot))), 4u);

  // The library file lies in the program folder; the run starts beside it.
  TEditorBinFolder Files("test-material-windows");
  TXMaterialLibraryInterface Library;
  for (const char* Name : {"Sand_01", "Big_rock_01", "Grass_02"})
    Library.AddMaterial(Name);
  // The file is written by the test itself, through the library class; the path is turned into the
  // engine's form first.
  ASSERT_TRUE(Library.SaveToFile(NativeToEngineName((Files.Path() / "materials.mat").string())));
  const std::string LibraryShot = (Editor.Temp() / "matlib.png").string();
  // The arguments are steps carried out in order. The list and the name are printed after the
  // search for "ROCK" and before the one for "marble", so they show the hit and not the later
  // miss. The bare file name is found because the run starts in Files.Path().
  const TEditorRun Search = Editor.Run({"--window", "TFormMaterialLibrary", "--open", "materials.mat", "--set", "EditSearch=ROCK",
                                        "--click", "ButtonSearch", "--print", "ListBoxFrmMaterialLibraryMaterials", "--print",
                                        "EditFrmMaterialLibraryMaterialName", "--set", "EditSearch=marble", "--click",
                                        "ButtonSearch", "--shot", LibraryShot},
                                       MwOffscreen, "editor", Files.Path());
  ASSERT_EQ(Search.Status, 0) << Search.Err;
  EXPECT_NE(Search.Out.find("ListBoxFrmMaterialLibraryMaterials=Sand_01|Big_rock_01|Grass_02\n"), std::string::npos) << Search.Out;
  EXPECT_NE(Search.Out.find("EditFrmMaterialLibraryMaterialName=Big_rock_01\n"), std::string::npos) << Search.Out;
  // In such a run the message box becomes a line of output, so the miss can be checked and the run
  // goes on to its picture.
  EXPECT_NE(Search.Out.find("message: No material with such sub-name\n"), std::string::npos) << Search.Out;
  EXPECT_GT(MwColours(QImage(QString::fromStdString(LibraryShot))), 4u);

  // The same file in the per-user folder opens under the name chosen; outside the program, per-user
  // and temp folders it is refused.
  std::vector<std::string> OwnTemp = MwOffscreen;
  // The temp folder is moved to a subfolder. Otherwise Editor.Temp() itself could count as the
  // temp folder, and outside.mat, which lies directly in it, would not be outside.
  OwnTemp.push_back("TMPDIR=" + (Editor.Temp() / "tmp").string());
  std::filesystem::create_directories(Editor.Temp() / "tmp");
  std::filesystem::copy_file(Files.Path() / "materials.mat", Editor.Home() / "Documents" / "personal.mat");
  const std::string Personal = (Editor.Home() / "Documents" / "personal.mat").string();
  const TEditorRun User = Editor.Run({"--window", "TFormMaterialLibrary", "--open", Personal, "--print",
                                      "ListBoxFrmMaterialLibraryMaterials"},
                                     OwnTemp);
  ASSERT_EQ(User.Status, 0) << User.Err;
  EXPECT_NE(User.Out.find("ListBoxFrmMaterialLibraryMaterials=Sand_01|Big_rock_01|Grass_02\n"), std::string::npos) << User.Out;
  std::filesystem::copy_file(Files.Path() / "materials.mat", Editor.Temp() / "outside.mat");
  const std::string NoShot = (Editor.Temp() / "none.png").string();
  const TEditorRun Outside = Editor.Run({"--window", "TFormMaterialLibrary", "--open", "outside.mat", "--shot", NoShot}, OwnTemp);
  // The refusal must end the run with status 1 before the picture step, so none.png may not exist
  // afterwards.
  EXPECT_EQ(Outside.Status, 1);
  EXPECT_NE(Outside.Err.find("outside.mat lies outside the program, user and temp folders"), std::string::npos) << Outside.Err;
  EXPECT_FALSE(std::filesystem::exists(NoShot));

  // The preview shows the blending chosen in the dialog.
  QImage Previews[2];
  const char* const Blendings[2] = {"CBBlending=bmOpaque", "CBBlending=bmAdditive"};
  // The two runs differ only in the blending, so a difference between their pictures comes from
  // that setting. "--scene" writes the preview compared below, "--shot" the picture whose colours
  // are counted.
  for (int I = 0; I < 2; ++I) {
    const std::string Scene = (Editor.Temp() / ("preview" + std::to_string(I) + ".png")).string();
    const std::string Shot = (Editor.Temp() / ("material" + std::to_string(I) + ".png")).string();
    const TEditorRun Run = Editor.Run({"--window", "TMaterialEditorForm", "--set", Blendings[I], "--set",
                                       "CBBackground=on a blue background", "--scene", Scene, "--shot", Shot},
                                      MwOffscreen);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    Previews[I] = QImage(QString::fromStdString(Scene));
    ASSERT_FALSE(Previews[I].isNull());
    EXPECT_GT(MwColours(QImage(QString::fromStdString(Shot))), 10u);
  }
  const QPoint Centre(Previews[0].width() / 2, Previews[0].height() / 2);
  const QColor Opaque = Previews[0].pixelColor(Centre), Added = Previews[1].pixelColor(Centre);
  // On a blue background more red than blue at the centre means that the opaque object hides what
  // is behind it.
  EXPECT_GT(Opaque.red(), Opaque.blue()) << "the sample's orange";
  // Additive blending lets the blue behind the object add to it, so the same point must have
  // another colour.
  EXPECT_NE(Opaque, Added);
}
