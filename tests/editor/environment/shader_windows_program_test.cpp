// The pseudo-HDR, shader and water windows through the editor's window tool, as a person runs it
// from the program folder: the command lines, the sample custom shader drawn into the scene,
// and every window that reads a file given random bytes or a program file too large.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <random>

#include "editor_program.h"
#include "editor_windows_fixture.h"

namespace {

// Passed to each run so that the editor needs no display: Qt draws through its offscreen platform
// and EGL makes its context without a window system.
const std::vector<std::string> SwOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

// The sequence of mt19937 is fixed by the C++ standard, so the same size and seed give the same
// bytes on every run and a failing case can be repeated.
void SwWriteNoise(const std::filesystem::path& APath, size_t ASize, unsigned ASeed)
{
  std::mt19937 Random(ASeed);
  std::string Bytes(ASize, '\0');
  // Each draw is 32 bits wide and the cast keeps its low eight, so zero bytes and control
  // characters turn up as well as text.
  for (char& C : Bytes)
    C = char(Random());
  // Binary mode keeps newline bytes as drawn. The stream is a temporary that closes at the end of
  // the statement, so the file is complete before an editor run opens it.
  std::ofstream(APath, std::ios::binary) << Bytes;
}

// The pixels whose green stands 60 above their red: the sample's moss.
int SwMossPixels(const std::string& APath)
{
  // A picture that cannot be loaded is a null QImage of width and height 0, for which the loops do
  // not run and the count is 0.
  const QImage Picture(QString::fromStdString(APath));
  int Count = 0;
  // The comparison is strict: with red 40, green 101 counts and green 100 does not.
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      Count += qGreen(Picture.pixel(X, Y)) > qRed(Picture.pixel(X, Y)) + 60 ? 1 : 0;
  return Count;
}

}  // namespace

TEST(ShaderWindowsProgram, ThePseudoHDRWindowAddsAPresetAndShowsATypedOffsetOnItsBar)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-shader-windows");
  const std::string Scene = (Files.Path() / "hdr.png").string(), Shot = (Files.Path() / "hdrwin.png").string();
  const TEditorRun Run = Editor.Run({"--window", "TPHDRForm", "--answer", "Preset1", "--click", "ButtonAddHDR", "--select",
                                     "ListBoxHDRs=#-1", "--set", "EditBlurOffset=0.01", "--print", "TrackBarBlurOffset",
                                     "--print", "ListBoxHDRs", "--scene", Scene, "--shot", Shot},
                                    SwOffscreen, "editor", TEditorProgram::Bin());
  // An ASSERT, since the checks below read the output of a run that got to its end; the editor's
  // error text is shown on failure.
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("input: Input Box|Prompt|HDR3\n"), std::string::npos) << Run.Out;
  // The newline closes the value, so a position such as 50 does not match.
  EXPECT_NE(Run.Out.find("TrackBarBlurOffset=5\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("ListBoxHDRs=Day|Day away from the sun|Night|Preset1\n"), std::string::npos) << Run.Out;
  EXPECT_GT(PictureColours(Shot), 8u);
  EXPECT_TRUE(std::filesystem::exists(Scene));
}

TEST(ShaderWindowsProgram, TheSampleFragmentProgramOpenedInTheCustomShaderWindowChangesTheScene)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-shader-windows");
  const std::string Before = (Files.Path() / "before.png").string(), After = (Files.Path() / "shader.png").string();
  // The baseline: the same window and scene with no program opened, so what differs in the second
  // picture comes from the sample.
  const TEditorRun Plain = Editor.Run({"--window", "TCustomShaderForm", "--scene", Before}, SwOffscreen, "editor",
                                      TEditorProgram::Bin());
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  // The program's path is relative, so this run depends on starting in the program folder.
  const TEditorRun Run = Editor.Run({"--window", "TCustomShaderForm", "--open", "data/shaders/glsl/sample.fp.glsl", "--print",
                                     "LabelStatus", "--scene", After, "--shot", (Files.Path() / "win.png").string()},
                                    SwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The sample's textured purposes of both levels other than the height field's (which masks by
  // its tile layers), both skinning programs and the decal purposes of both levels read the same
  // light\lit20tex.frag.
  EXPECT_NE(Run.Out.find("LabelStatus=Applied, also to 9 shaders that read its program files\n"), std::string::npos) << Run.Out;
  // None in the baseline means the scene has no such green of its own, which lets the next check
  // credit its pixels to the sample.
  EXPECT_EQ(SwMossPixels(Before), 0);
  EXPECT_GT(SwMossPixels(After), 10000) << "the sphere drawn through the sample";
}

TEST(ShaderWindowsProgram, TheMaterialLibraryWindowBindsTheWaterTypesLibraryByName)
{
  TEditorProgram Editor;
  const TEditorRun Run = Editor.Run({"--window", "TFormQVRMaterialLibrary", "--bind", "water", "--print", "ListBoxMaterials"},
                                    SwOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The match runs from the list's name to the newline, so an extra, missing or reordered material
  // fails it.
  EXPECT_NE(Run.Out.find("ListBoxMaterials=WaveNormal|WaterColour\n"), std::string::npos) << Run.Out;
}

TEST(ShaderWindowsProgram, EveryWindowThatReadsAFileRefusesWhatDoesNotReadWithItsReadersMessage)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("test-shader-windows");
  const std::string Noise = (Files.Path() / "noise.cfg").string(), NoiseGlsl = (Files.Path() / "noise.fp.glsl").string();
  const std::string Big = (Files.Path() / "big.fp.glsl").string();
  SwWriteNoise(Noise, 4096, 3);
  SwWriteNoise(NoiseGlsl, 4096, 4);
  // 2 << 20 is 2097152 bytes, twice the 1 MiB (1048576) that the expected message names.
  std::ofstream(Big, std::ios::binary) << std::string(2 << 20, ' ');
  struct TCase { const char* Window; std::string File; const char* Said; };
  // The expected texts start at the file's name, leaving out the folder, which varies by machine.
  // The compile case stops at its colon, so the compiler's own wording is not tied down.
  const TCase Cases[] = {
      {"TFormWaters", Noise, "noise.cfg: not a water types file"},
      {"TPHDRForm", Noise, "noise.cfg: not a pseudo-HDR presets file"},
      {"TLightShaderForm", Noise, "noise.cfg: not a light shader file"},
      {"TCustomShaderForm", NoiseGlsl, "The shader does not compile: "},
      {"TCustomShaderForm", Big, "big.fp.glsl: a program file may hold at most 1 MiB"},
  };
  for (const TCase& C : Cases) {
    // The checks in the loop are EXPECTs, so later cases still run after a failure; the trace
    // tells which file the failure belongs to.
    SCOPED_TRACE(C.File);
    const std::string NoShot = (Files.Path() / "none.png").string();
    const TEditorRun Run = Editor.Run({"--window", C.Window, "--open", C.File, "--shot", NoShot}, SwOffscreen, "editor",
                                      TEditorProgram::Bin());
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find("editor: "), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find(C.Said), std::string::npos) << Run.Err;
    // The path is the same for every case, and a refused file has to end the run before the shot
    // is written.
    EXPECT_FALSE(std::filesystem::exists(NoShot));
  }
}
