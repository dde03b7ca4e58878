// The environment and material windows through the editor's window tool, as a person runs it from
// the program folder: the light window's refused cut-off, the weather drawn into the scene, the decal
// material library opened, and every window that reads a file given random bytes.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <random>
#include <set>

#include "editor_program.h"

namespace {

// Starts the editor as a separate process for each run and judges it from outside: by exit status,
// printed control values, error text and the pictures it writes. A run is a list of steps carried
// out in order, so a print shows the state left by the steps before it. The helpers boil a picture
// down to a colour count, a channel mean or a pixel count, which leaves room for small drawing
// differences. These settings go with every run, so that Qt and EGL need no display.
const std::vector<std::string> PwOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

// Every second pixel in both directions is looked at, a quarter of the picture. One that cannot be
// loaded has no size, so the set is empty and the callers' lower bounds fail.
std::set<QRgb> PwColours(const std::string& APath)
{
  const QImage Picture(QString::fromStdString(APath));
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Picture.height(); Y += 2)
    for (int X = 0; X < Picture.width(); X += 2)
      Colours.insert(Picture.pixel(X, Y));
  return Colours;
}

// The mean of one channel (0 red, 1 green, 2 blue) over the picture.
double EpMean(const std::string& APath, int AChannel)
{
  const QImage Picture(QString::fromStdString(APath));
  double Sum = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QRgb P = Picture.pixel(X, Y);
      // Any channel number other than 0 or 1 is taken as blue.
      Sum += AChannel == 0 ? qRed(P) : AChannel == 1 ? qGreen(P) : qBlue(P);
    }
  // A picture that did not load gives 0 and not a division by zero.
  return Picture.isNull() ? 0 : Sum / (double(Picture.width()) * Picture.height());
}

// The pixels whose blue is above ABlue: the dark ground has none, raindrops many.
int EpBluePixels(const std::string& APath, int ABlue)
{
  const QImage Picture(QString::fromStdString(APath));
  // A missing picture also counts 0, so the upper bound on the dry picture relies on that run's
  // status being checked first.
  int Count = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      Count += qBlue(Picture.pixel(X, Y)) > ABlue ? 1 : 0;
  return Count;
}

// The same seed gives the same bytes on each run, and the temporary stream has closed the file by
// the time the function returns.
void EpWriteNoise(const std::filesystem::path& APath, size_t ASize, unsigned ASeed)
{
  std::mt19937 Random(ASeed);
  std::string Bytes(ASize, '\0');
  for (char& C : Bytes)
    C = char(Random());
  std::ofstream(APath, std::ios::binary) << Bytes;
}

}  // namespace

TEST(PartWindowsProgram, TheLightWindowRefusesACutOffAndItsEditsShowInTheScene)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-environment-windows");
  const std::string Scene = (Files.Path() / "lights.png").string(), Shot = (Files.Path() / "window.png").string();
  // The new light is bound and selected a second time before printing, so the printed cut-off is
  // read back from the light and is not the 120 still standing in the edit.
  const TEditorRun Lights = Editor.Run({"--window", "TLightSourceManagerForm", "--bind", "env", "--click", "ButtonAdd",
                                        "--select", "ListBoxLights=#-1", "--set", "EditSpotCutOff=120", "--bind", "env",
                                        "--select", "ListBoxLights=#-1", "--print", "EditSpotCutOff", "--print",
                                        "ListBoxLights", "--scene", Scene, "--shot", Shot},
                                       PwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Lights.Status, 0) << Lights.Err;
  EXPECT_NE(Lights.Out.find("EditSpotCutOff=180\n"), std::string::npos) << Lights.Out;
  // One press of Add on the sample's three lights makes four rows, numbered 0 to 3.
  EXPECT_NE(Lights.Out.find("ListBoxLights=0|1|2|3\n"), std::string::npos) << Lights.Out;
  // A blank picture has a single colour, so more than eight shows that something was drawn.
  EXPECT_GT(PwColours(Shot).size(), 8u) << "a window with its controls";
  EXPECT_GT(PwColours(Scene).size(), 8u) << "the terrain under the sample's lights";

  // The fill light made red and bright: the ground turns redder, the other channels stay.
  const std::string Red = (Files.Path() / "red.png").string();
  const TEditorRun Fill = Editor.Run({"--window", "TLightSourceManagerForm", "--select", "ListBoxLights=#2", "--set",
                                      "EditRDiffuse=255", "--set", "EditGDiffuse=0", "--set", "EditBDiffuse=0", "--set",
                                      "EditRAmbient=255", "--scene", Red},
                                     PwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Fill.Status, 0) << Fill.Err;
  // The red mean has to rise by more than 5 of 255, well beyond small drawing differences, while
  // green may rise by less than 1.
  EXPECT_GT(EpMean(Red, 0), EpMean(Scene, 0) + 5);
  EXPECT_LT(EpMean(Red, 1), EpMean(Scene, 1) + 1);
}

TEST(PartWindowsProgram, RainMadeToFallInAnyWeatherDrawsOverTheGround)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-environment-windows");
  const std::string Dry = (Files.Path() / "dry.png").string(), Wet = (Files.Path() / "wet.png").string();
  // Both runs begin with the same steps and advance by the same ticks, so the pictures differ only
  // through the settings of the wet run.
  const std::vector<std::string> Steps = {"--window", "TParticleItemForm", "--print", "ComboBoxLibMaterialName"};
  std::vector<std::string> DryRun = Steps, WetRun = Steps;
  for (const char* S : {"--ticks", "3:0.1", "--scene"})
    DryRun.push_back(S);
  DryRun.push_back(Dry);
  // The drops fall at random places and few of the box's lie in the view: many drops make it certain.
  for (const char* S : {"--set", "EditWeatherStart=0", "--set", "CheckBoxWeatherInteraction=0", "--set", "EditMonthStart=1",
                        "--set", "EditMonthEnd=12", "--set", "EditWidth=1", "--set", "EditHeight=1", "--set",
                        "EditCount=32000", "--ticks", "3:0.1", "--scene"})
    WetRun.push_back(S);
  WetRun.push_back(Wet);
  const TEditorRun A = Editor.Run(DryRun, PwOffscreen, "editor", TEditorProgram::Bin());
  const TEditorRun B = Editor.Run(WetRun, PwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(A.Status, 0) << A.Err;
  ASSERT_EQ(B.Status, 0) << B.Err;
  EXPECT_NE(A.Out.find("ComboBoxLibMaterialName=raindrop\n"), std::string::npos) << A.Out;
  // The wide gap between under 50 and over 500 pixels leaves room for chance in where the drops
  // land.
  EXPECT_LT(EpBluePixels(Dry, 40), 50) << "no rain at the sample's weather";
  EXPECT_GT(EpBluePixels(Wet, 40), 500) << "the pale raindrops over the dark ground";
}

TEST(PartWindowsProgram, TheMaterialLibraryWindowOpensTheDecalLibraryAndTheWeatherMaterials)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-environment-windows");
  const std::string Shot = (Files.Path() / "mat.png").string();
  // The list is printed twice: first with the opened decal file, then after the bind has moved the
  // window to the weather's library. The row is then picked by its text, so its place in the list
  // does not matter.
  const TEditorRun Decals = Editor.Run({"--window", "TFormQVRMaterialLibrary", "--open", "data/decals/decals.medium.mat",
                                        "--print", "ListBoxMaterials", "--bind", "env", "--print", "ListBoxMaterials",
                                        "--select", "ListBoxMaterials=snowflake", "--print",
                                        "EditFrmQVRMaterialLibraryName", "--shot", Shot},
                                       PwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Decals.Status, 0) << Decals.Err;
  EXPECT_NE(Decals.Out.find("ListBoxMaterials=road.summer|road.autumn|road.winter|road.spring|mud.summer|mud.autumn|"
                            "mud.winter|mud.spring\n"),
            std::string::npos)
      << "the sample's decal library: a road and a mud material a season\n" << Decals.Out;
  EXPECT_NE(Decals.Out.find("ListBoxMaterials=raindrop|snowflake\n"), std::string::npos) << Decals.Out;
  EXPECT_NE(Decals.Out.find("EditFrmQVRMaterialLibraryName=snowflake\n"), std::string::npos) << Decals.Out;
  EXPECT_GT(PwColours(Shot).size(), 8u);
  const TEditorRun Unknown = Editor.Run({"--window", "TFormQVRMaterialLibrary", "--bind", "roads"}, PwOffscreen, "editor",
                                        TEditorProgram::Bin());
  // An unknown library name must end the program with status 1 and name the library on the error
  // stream.
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("no material library roads"), std::string::npos) << Unknown.Err;
}

TEST(PartWindowsProgram, EveryWindowThatReadsAFileRefusesRandomBytesWithItsReadersMessage)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-environment-windows");
  // The file names count, because the expected messages below quote them.
  const std::string Noise = (Files.Path() / "noise.cfg").string(), NoiseMat = (Files.Path() / "noise.mat").string();
  const std::string NoiseBmp = (Files.Path() / "noise.bmp").string();
  EpWriteNoise(Noise, 4096, 3);
  EpWriteNoise(NoiseMat, 4096, 4);
  EpWriteNoise(NoiseBmp, 4096, 5);
  // Said is a part of the error text, so the program may put a prefix or a folder before it.
  struct TCase { const char* Window; std::vector<std::string> Steps; const char* Said; };
  const TCase Cases[] = {
      {"TFormQVRMaterialLibrary", {"--open", NoiseMat}, "noise.mat: not a material library"},
      {"TFormMaterialLibraryInterfaceCollection", {"--open", Noise}, "noise.cfg: not a material library interface list"},
      {"TLightSourceManagerForm", {"--open", Noise}, "noise.cfg: not a light source file"},
      {"TLensFlareForm", {"--open", Noise}, "noise.cfg: not a lens flare file"},
      {"TParticleCubeManagerForm", {"--open", Noise}, "noise.cfg: not a particle cubes file"},
      {"TParticleCubeForm", {"--open", Noise}, "noise.cfg: not a particle kinds file"},
      // The second glow's picture is a persistent image: the open-picture dialog gives the noise.
      {"TLensFlareForm", {"--file", NoiseBmp, "--click", "ButtonImgGlowSec"}, "noise.bmp"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Window);
    const std::string NoShot = (Files.Path() / "none.png").string();
    // The failing steps stand between the window and the shot. If the program stops at the first
    // failure, no picture is written, and the last check looks for exactly that.
    std::vector<std::string> Args = {"--window", C.Window};
    Args.insert(Args.end(), C.Steps.begin(), C.Steps.end());
    Args.insert(Args.end(), {"--shot", NoShot});
    const TEditorRun Run = Editor.Run(Args, PwOffscreen, "editor", TEditorProgram::Bin());
    EXPECT_EQ(Run.Status, 1);
    // The prefix shows that the program reported the error itself and did not simply die with a
    // failing status.
    EXPECT_NE(Run.Err.find("editor: "), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find(C.Said), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(NoShot));
  }
}
