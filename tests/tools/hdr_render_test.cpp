// hdr-render and flare-render as people run them, on the sample project from the top of the source
// tree: the pseudo-HDR chain on and off round a bright box, the presets it draws with, a sun flare
// in the open and behind a box, and what both refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tool_run.h"

namespace {

// Drives two command-line renderers from one fixture and judges them by exit status, printed text
// and the pixels of the PNG files they write. Tests pass their arguments through Run, which hands
// them to RunTool with the fixture's temporary folder, and build paths in that folder with P. The
// scope object is made from the folder and so must be declared after it: members are constructed
// in that order and destroyed in reverse. Pictures are judged by counting pixels past a threshold,
// not against stored images.
class THDRRenderTool : public ::testing::Test
{
protected:
  TToolRun Run(const char* ATool, const std::vector<std::string>& AArgs) { return RunTool(T, ATool, AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }

  TTempFolder T;
  const TProjectToolScope Scope{T};
};

// Pixels whose colour differs by more than ATolerance in some channel.
size_t HDRRenderDiffering(const TToolsPicture& A, const TToolsPicture& B, int ATolerance)
{
  size_t N = 0;
  // Four bytes make a pixel, and the fourth is not compared. The loop ends with the shorter
  // picture, so pixels beyond its end do not count as different.
  for (size_t I = 0; I + 3 < A.Pixels.size() && I + 3 < B.Pixels.size(); I += 4)
    for (size_t C = 0; C < 3; ++C)
      if (std::abs(int(A.Pixels[I + C]) - int(B.Pixels[I + C])) > ATolerance) {
        ++N;
        // One channel is enough; leaving here keeps a pixel that differs in all three from
        // counting three times.
        break;
      }
  return N;
}

size_t HDRRenderBright(const TToolsPicture& A)
{
  size_t N = 0;
  for (size_t I = 0; I + 3 < A.Pixels.size(); I += 4)
    N += A.Pixels[I] > 200 && A.Pixels[I + 1] > 200 && A.Pixels[I + 2] > 200;
  // The condition adds 1 or 0. All three channels must be above 200, so a strong yellow such as
  // 255, 255, 0 does not count.
  return N;
}

}  // namespace

TEST_F(THDRRenderTool, PseudoHDROnAndOffDifferRoundTheBrightBoxAndReportTheChain)
{
  const TToolRun On = Run("hdr-render", {"--size", "160x120", "--hdr", "on", P("on.png")});
  ASSERT_EQ(On.Status, 0) << On.Err;
  for (const char* Line : {"pseudo-HDR on\n", "preset 0 of 3 \"Day\", two-sided with 1\n", "capture 160x120, blur 40x30\n",
                           "passes 14: bright pass, copy, bloom blur 3 x 2, scene blur 3 x 2, tone map\n"})
    EXPECT_NE(On.Out.find(Line), std::string::npos) << Line << On.Out;
  const TToolRun Off = Run("hdr-render", {"--size", "160x120", "--hdr", "off", P("off.png")});
  ASSERT_EQ(Off.Status, 0) << Off.Err;
  EXPECT_NE(Off.Out.find("passes 0: the frame is drawn plainly\n"), std::string::npos) << Off.Out;
  const TToolsPicture A = ToolsReadPng(P("on.png")), B = ToolsReadPng(P("off.png"));
  ASSERT_EQ(A.Width, 160u);
  EXPECT_GT(HDRRenderBright(B), 500u);          // the box
  // A pixel counts from a difference of 13 levels up, and more than 300 of the 19200 must reach
  // that.
  EXPECT_GT(HDRRenderDiffering(A, B, 12), 300u);
}

TEST_F(THDRRenderTool, APinnedBackLightPicksTheSideOfATwoSidedPresetAndPresetsSwitch)
{
  const TToolRun Front = Run("hdr-render", {"--size", "64x48", "--backlight", "1", P("a.png")});
  const TToolRun Back = Run("hdr-render", {"--size", "64x48", "--backlight", "0", P("b.png")});
  const TToolRun Night = Run("hdr-render", {"--size", "64x48", "--preset", "2", "--dof", "on", P("c.png")});
  for (const TToolRun* R : {&Front, &Back, &Night})
    ASSERT_EQ(R->Status, 0) << R->Err;
  // The space after the number is part of the search, so 0.85 would not pass for 0.8.
  EXPECT_NE(Front.Out.find("HDRIntencity 0.8 "), std::string::npos) << Front.Out;
  EXPECT_NE(Back.Out.find("HDRIntencity 0.7 "), std::string::npos) << Back.Out;
  EXPECT_NE(Night.Out.find("preset 2 of 3 \"Night\"\n"), std::string::npos) << Night.Out;
  EXPECT_NE(Night.Out.find("contrast on, colour curve on (fade 0.5), depth of field on"), std::string::npos) << Night.Out;
}

TEST_F(THDRRenderTool, FlaresShowInTheOpenAndFadeBehindABox)
{
  const TToolRun Open = Run("flare-render", {"--frames", "5", "--size", "160x120", P("open.png")});
  ASSERT_EQ(Open.Status, 0) << Open.Err;
  EXPECT_NE(Open.Out.find("frame 5: drawn size 24.0 of 24, in the open\n"), std::string::npos) << Open.Out;
  const TToolRun Hidden = Run("flare-render", {"--frames", "5", "--size", "160x120", "--occluder", "on", P("hidden.png")});
  ASSERT_EQ(Hidden.Status, 0) << Hidden.Err;
  EXPECT_NE(Hidden.Out.find("frame 5: drawn size 0.0 of 24, hidden\n"), std::string::npos) << Hidden.Out;
  EXPECT_GT(HDRRenderBright(ToolsReadPng(P("open.png"))), 20u);
  // Zero also requires that neither the box nor the background has a pixel above 200 in all three
  // channels.
  EXPECT_EQ(HDRRenderBright(ToolsReadPng(P("hidden.png"))), 0u);
  // Three frames stop the run in mid-fade: one step is 24 / 6 = 4, and the expected 16.0 is 24
  // less two steps.
  const TToolRun Textured =
    Run("flare-render", {"--kind", "textured", "--occluder", "on", "--frames", "3", "--size", "160x120", P("t.png")});
  ASSERT_EQ(Textured.Status, 0) << Textured.Err;
  // 200 ms of fade: a sixth of the size per frame of 1/30 s.
  EXPECT_NE(Textured.Out.find("frame 3: drawn size 16.0 of 24, hidden\n"), std::string::npos) << Textured.Out;
}

TEST_F(THDRRenderTool, RefusesIndicesOutsideTheFileMissingFilesAndBadUsage)
{
  // Status 2 goes with a command line that is wrong in itself, 1 with a well-formed one that names
  // a preset or file that is not there.
  struct TCase { const char* Tool; std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {"hdr-render", {"--preset", "7", "x.png"}, 1, "preset 7 is outside the file, which has 3"},
    {"hdr-render", {"--presets", "absent.cfg", "x.png"}, 1, "no such presets file"},
    {"hdr-render", {"--size", "8x8", "x.png"}, 2, "16 to 4096"},
    {"hdr-render", {"--hdr", "maybe", "x.png"}, 2, "--hdr is on or off"},
    {"hdr-render", {"--backlight", "2", "x.png"}, 2, "--backlight needs a number from 0 to 1"},
    {"hdr-render", {}, 2, "the output file is missing"},
    {"flare-render", {"--kind", "plasma", "x.png"}, 2, "--kind is procedural or textured"},
    {"flare-render", {"--size", "4000x9000", "x.png"}, 2, "16 to 4096"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun R = Run(C.Tool, C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
}

TEST_F(THDRRenderTool, AReplacementProgramThatDoesNotCompileEndsTheRunWithItsInfoLog)
{
  // A program folder whose data is the sample's but for a broken blur program.
  namespace fs = std::filesystem;
  const fs::path Data = T.Path() / "program" / "data";
  fs::create_directories(Data);
  for (const fs::directory_entry& E : fs::directory_iterator(fs::path(TERVANE_SOURCE_DIR) / "data"))
    if (E.path().filename() != "phdr")
      fs::create_directory_symlink(E.path(), Data / E.path().filename());
  // The loop above leaves this folder out because it needs a real copy: through a symlink, the
  // write below would replace the program in the source tree.
  fs::copy(fs::path(TERVANE_SOURCE_DIR) / "data" / "phdr", Data / "phdr");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the tool
  // starts.
  std::ofstream(Data / "phdr" / "gauss.fp") << "this is no program {\n";
  fs::current_path(T.Path() / "program");
  const TToolRun R = Run("hdr-render", {"--size", "64x48", P("broken.png")});
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("hdr-render: TQVRFragmentShaderHandle: "), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("error"), std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(P("broken.png")));
}
