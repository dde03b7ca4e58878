// fx-render as people run it: each kind of effect on its box, the Perlin sprite texture, and what
// the tool refuses.
#include <gtest/gtest.h>

#include <functional>

#include "tool_run.h"

namespace {

class TFxRenderTool : public ::testing::Test
{
protected:
  // In the empty temporary folder: no sample library there, so the fountain draws plain sprites.
  TToolRun Run(const std::vector<std::string>& AArgs)
  {
    const std::filesystem::path Here = std::filesystem::current_path();
    std::filesystem::current_path(T.Path());
    TToolRun R = RunTool(T, "fx-render", AArgs, {"HOME=" + T.Path().string()});
    std::filesystem::current_path(Here);
    return R;
  }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }

  TTempFolder T;
};

// How many pixels of the picture the test holds for.
size_t FxRenderCount(const TToolsPicture& APicture, const std::function<bool(int R, int G, int B, int A)>& ATest)
{
  size_t N = 0;
  for (size_t I = 0; I + 3 < APicture.Pixels.size(); I += 4)
    N += ATest(APicture.Pixels[I], APicture.Pixels[I + 1], APicture.Pixels[I + 2], APicture.Pixels[I + 3]) ? 1 : 0;
  return N;
}

}  // namespace

TEST_F(TFxRenderTool, DrawsEachKindOnItsBoxAndCountsPerFrame)
{
  struct TCase
  {
    const char* Kind;
    const char* Count;                           // what the last frame's line ends with
    std::function<bool(int, int, int, int)> Look; // the effect's own colour
    size_t Box;                                   // pixels of the box at least, as far as the camera stands
  };
  const TCase Cases[] = {
      {"fountain", " particles\n", [](int R, int G, int B, int) { return R > 230 && G > 230 && B > 230; }, 5},
      {"fire", " particles\n", [](int R, int G, int B, int) { return R > 150 && G > 90 && B < 60; }, 50},
      {"lightning", "64 points\n", [](int R, int, int B, int) { return B > 200 && R < 160; }, 50},
      {"perlin", " particles\n", [](int R, int G, int B, int) { return R > 90 && std::abs(R - B) < 20 && std::abs(G - B) < 20; }, 50}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kind);
    const TToolRun R = Run({C.Kind, "--frames", "12", "--size", "160x120", P("fx.png")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const size_t Last = R.Out.find("frame 12: ");
    ASSERT_NE(Last, std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find(C.Count, Last), std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find("frame 1: "), std::string::npos);
    const TToolsPicture Picture = ToolsReadPng(P("fx.png"));
    ASSERT_EQ(Picture.Width, 160u);
    ASSERT_EQ(Picture.Height, 120u);
    EXPECT_GT(FxRenderCount(Picture, C.Look), 20u);
    // The box, in warm greys.
    EXPECT_GE(FxRenderCount(Picture, [](int R, int G, int B, int) { return R > 70 && R < 200 && R >= G && G >= B; }), C.Box);
  }
}

TEST_F(TFxRenderTool, SettingsChangeTheEffect)
{
  // A red core without glow: red pixels and no blue ones.
  const TToolRun R = Run({"lightning", "--frames", "2", "--size", "160x120", "--set", "Glow=0", "--set",
                          "CoreColor=1,0,0,1", P("red.png")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const TToolsPicture Picture = ToolsReadPng(P("red.png"));
  EXPECT_GT(FxRenderCount(Picture, [](int R, int G, int B, int) { return R > 200 && G < 60 && B < 60; }), 20u);
  EXPECT_EQ(FxRenderCount(Picture, [](int R, int, int B, int) { return B > 200 && R < 160; }), 0u) << "no glow";
}

TEST_F(TFxRenderTool, WritesThePerlinSpriteTexture)
{
  const TToolRun R = Run({"perlin", "--texture", "--set", "TexMapSize=7", P("sprites.png")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const TToolsPicture Picture = ToolsReadPng(P("sprites.png"));
  ASSERT_EQ(Picture.Width, 128u);
  ASSERT_EQ(Picture.Height, 128u);
  const auto Texel = [&](size_t X, size_t Y) { return &Picture.Pixels[(Y * Picture.Width + X) * 4]; };
  EXPECT_EQ(Texel(0, 0)[3], 0) << "outside the discs: transparent";
  EXPECT_GT(Texel(32, 32)[3], 200) << "the middle of a disc: opaque";
  EXPECT_EQ(Texel(32, 32)[0], Texel(32, 32)[2]) << "luminance: grey";
  EXPECT_GT(FxRenderCount(Picture, [](int R, int, int, int A) { return A > 0 && R < 200; }), 100u) << "noise, not flat";
}

TEST_F(TFxRenderTool, RefusesWhatItCannotDo)
{
  // A malformed command line exits 2 with the usage; a setting the effect refuses exits 1.
  struct TCase
  {
    std::vector<std::string> Args;
    const char* Message;
    int Status;
  };
  const TCase Cases[] = {{{"smoke", "out.png"}, "unknown kind \"smoke\"", 2},
                         {{"fire", "--set", "NoSuchKey=1", "out.png"}, "unknown property \"NoSuchKey\"", 1},
                         {{"fountain", "--set", "MaxParticles=many", "out.png"}, "\"many\" of MaxParticles does not parse", 1},
                         {{"fountain", "--set", "ColorStart=1,1", "out.png"}, "ColorStart needs 4 components", 1},
                         {{"fire", "--frames", "0", "out.png"}, "--frames needs", 2},
                         {{"fire", "--texture", "out.png"}, "--texture is for perlin only", 2},
                         {{"fire"}, "the output file is missing", 2},
                         {{"fire", "no-such-folder/out.png"}, "no such folder", 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find("usage: fx-render") != std::string::npos, C.Status == 2) << R.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "out.png"));
}
