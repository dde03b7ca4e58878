// render-frame as people run it, on the sample project from the top of the source tree: the sample
// start map through the render tree, its frame order and footprint per frame, and what it refuses.
#include <gtest/gtest.h>

#include <set>

#include "tool_run.h"

namespace {

class TRenderFrameTool : public ::testing::Test
{
protected:
  TToolRun Run(const std::vector<std::string>& AArgs) { return RunTool(T, "render-frame", AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }

  TTempFolder T;
  const TProjectToolScope Scope{T};
};

// The distinct colours of a picture.
size_t RenderFrameColours(const TToolsPicture& APicture)
{
  std::set<uint32_t> Colours;
  for (size_t I = 0; I + 3 < APicture.Pixels.size(); I += 4)
    Colours.insert(uint32_t(APicture.Pixels[I]) << 16 | uint32_t(APicture.Pixels[I + 1]) << 8 | APicture.Pixels[I + 2]);
  return Colours.size();
}

}  // namespace

TEST_F(TRenderFrameTool, DrawsTheSampleMapAndWritesItsFrameOrder)
{
  const TToolRun Drawn = Run({"--size", "320x240", "--frames", "2", "--steps", P("steps.txt"), P("frame.png")});
  ASSERT_EQ(Drawn.Status, 0) << Drawn.Err;
  EXPECT_NE(Drawn.Out.find("320x240, 2 frames\n"), std::string::npos) << Drawn.Out;
  EXPECT_NE(Drawn.Out.find("sectors kept "), std::string::npos) << Drawn.Out;
  const TToolsPicture Picture = ToolsReadPng(P("frame.png"));
  ASSERT_EQ(Picture.Width, 320u);
  ASSERT_EQ(Picture.Height, 240u);
  // The textured, lit hills of the terrain: many colours, not a cleared buffer.
  EXPECT_GT(RenderFrameColours(Picture), 200u);
  const std::string Steps = ToolsReadFile(T.Path() / "steps.txt");
  const size_t Second = Steps.find("frame 2\n");
  ASSERT_NE(Second, std::string::npos) << Steps;
  for (const char* Line : {"frame 1\n  1 BeginTiming\n  3 ViewFootprint\n", "  10 World\n", "  15 GUIRoot\n  16 EndTiming\n  footprint "})
    EXPECT_NE(Steps.find(Line), std::string::npos) << Line << Steps;
  // Pseudo-HDR is off: no capture in either frame.
  EXPECT_EQ(Steps.find("BeginCapture"), std::string::npos) << Steps;
}

TEST_F(TRenderFrameTool, AFullScreenProgressBarAloneAndPseudoHDRFromTheSecondFrame)
{
  const TToolRun Bar = Run({"--size", "64x48", "--frames", "1", "--progress-bar", "--steps", P("bar.txt"), P("bar.png")});
  ASSERT_EQ(Bar.Status, 0) << Bar.Err;
  EXPECT_EQ(ToolsReadFile(T.Path() / "bar.txt").find("World"), std::string::npos);
  const TToolsPicture Picture = ToolsReadPng(P("bar.png"));
  EXPECT_EQ(RenderFrameColours(Picture), 1u);  // the cleared buffer alone: no terrain under the bar
  const TToolRun HDR = Run({"--size", "64x48", "--frames", "2", "--hdr", "pseudo", "--steps", P("hdr.txt"), P("hdr.png")});
  ASSERT_EQ(HDR.Status, 0) << HDR.Err;
  const std::string Steps = ToolsReadFile(T.Path() / "hdr.txt");
  const size_t Second = Steps.find("frame 2\n");
  ASSERT_NE(Second, std::string::npos);
  EXPECT_EQ(Steps.substr(0, Second).find("BeginCapture"), std::string::npos);
  for (const char* Step : {"  9 BeginCapture\n", "  13 EndCapture\n  13 RenderBlurPasses\n  13 RenderToneMap\n"})
    EXPECT_NE(Steps.find(Step, Second), std::string::npos) << Step << Steps;
}

TEST_F(TRenderFrameTool, RefusesBadSizesMissingMapsAndBadUsage)
{
  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {{"--size", "8x8", "x.png"}, 1, "16 to 4096"},
    {{"--size", "5000x100", "x.png"}, 1, "16 to 4096"},
    {{"--map", "absent.map", "x.png"}, 1, "no such map file"},
    {{"--hdr", "bloom", "x.png"}, 2, "--hdr is none or pseudo"},
    {{"--frames"}, 2, "--frames"},
    {{}, 2, "the output file is missing"},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> Args = C.Args;
    for (std::string& A : Args)
      if (A == "x.png")
        A = P("x.png");
    const TToolRun R = Run(Args);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
}
