// pfx-tool as a modder runs it: the sample collection and library listed, each sample source drawn
// on its moving box, a tracer ribbon and its points per step, noise pictures, and what it refuses.
#include <gtest/gtest.h>

#include <functional>

#include "tool_run.h"

namespace {

// GoogleTest builds a fresh fixture for each test, so T starts as a new temporary folder and no
// picture from one test can satisfy another. Within one test the cases do share it.
class TPfxTool : public ::testing::Test
{
protected:
  // From the top of the sources, where data/effects/ is; pictures go to the temporary folder.
  TToolRun Run(const std::vector<std::string>& AArgs)
  {
    // The working folder belongs to the whole test process, so it is saved here and put back after
    // the run. The tool has to start in the source tree because Collection and Sources are
    // relative paths.
    const std::filesystem::path Here = std::filesystem::current_path();
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
    TToolRun R = RunTool(T, "pfx-tool", AArgs, {"HOME=" + T.Path().string()});
    std::filesystem::current_path(Here);
    return R;
  }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }
  // Counts the pixels whose red, green and blue pass ATest; the fourth byte of each pixel is not
  // looked at.
  size_t Count(const TToolsPicture& APicture, const std::function<bool(int R, int G, int B)>& ATest) const
  {
    size_t N = 0;
    // Writing the bound as I + 3 keeps the unsigned arithmetic from wrapping: an empty picture
    // gives 3 < 0, which is false, and the count is 0.
    for (size_t I = 0; I + 3 < APicture.Pixels.size(); I += 4)
      N += ATest(APicture.Pixels[I], APicture.Pixels[I + 1], APicture.Pixels[I + 2]) ? 1 : 0;
    return N;
  }

  TTempFolder T;
  const std::string Collection = "data/effects/effects.pfx", Sources = "data/effects/pfx.sources";
};

}  // namespace

TEST_F(TPfxTool, ListsTheSampleItemsWithTheirKindsAndTheSources)
{
  const TToolRun R = Run({"list", Collection, Sources});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // Each text is looked for on its own anywhere in the output, so the order of the lines is not
  // checked.
  for (const char* Line : {"5 items", "Flames, pfxFire, TQVRFireFXManager", "Tracer, pfxTracer, TXTracerFXManager",
                           "Storms, pfxThor", "Fountains, pfxFountain", "Smoke, pfxPerlin", "5 sources",
                           "torch -> Flames (pfxFire)", "arrow_trail -> Tracer (pfxTracer)", "storm_bolt -> Storms (pfxThor)",
                           "fountain -> Fountains", "smoke -> Smoke"})
    EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << "\n" << R.Out;
}

TEST_F(TPfxTool, RendersEachSampleSourceOnItsMovingBox)
{
  // Each look is a colour range wide enough for blending. A torch pixel of (230, 150, 60) passes
  // its test, while smoke needs a near grey such as (120, 115, 110), where red and green each
  // differ from blue by less than 25.
  const struct { const char* Source; std::function<bool(int, int, int)> Look; } Cases[] = {
      {"torch", [](int R, int G, int B) { return R > 200 && G > 120 && B < 120; }},
      {"fountain", [](int R, int G, int B) { return R > 140 && G > 140 && B > 110; }},
      {"arrow_trail", [](int R, int G, int B) { return R > 120 && G > 120 && B > 90 && R - B < 80; }},
      {"smoke", [](int R, int G, int B) { return R > 90 && std::abs(R - B) < 25 && std::abs(G - B) < 25; }},
      {"storm_bolt", [](int R, int, int B) { return B > 200 && R < 200; }}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Source);
    const TToolRun R = Run({"render", Collection, Sources, "--source", C.Source, "--frames", "20", "--size", "160x120", P("fx.png")});
    // Every case writes the same fx.png, so a failed run has to end the test here; otherwise the
    // picture of the previous source would be read.
    ASSERT_EQ(R.Status, 0) << R.Err;
    const TToolsPicture Picture = ToolsReadPng(P("fx.png"));
    ASSERT_EQ(Picture.Width, 160u);
    EXPECT_GT(Count(Picture, C.Look), 8u);
    EXPECT_GT(Count(Picture, [](int R, int G, int B) { return R > 70 && R < 200 && R >= G && G >= B; }), 20u) << "the box";
  }
}

TEST_F(TPfxTool, DrawsATracerInEachModeAndAJumpOfThreeAndAHalfStepsAddsThree)
{
  for (const char* Mode : {"line", "billboard", "quad"}) {
    SCOPED_TRACE(Mode);
    const TToolRun R = Run({"tracer", "--mode", Mode, "--frames", "24", P("trail.png")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_NE(R.Out.find("step 24: "), std::string::npos);
    const TToolsPicture Picture = ToolsReadPng(P("trail.png"));
    // Green separates the two counts: (240, 140, 40) is orange and (250, 230, 90) is yellow, and
    // no pixel can count for both.
    EXPECT_GT(Count(Picture, [](int R, int G, int B) { return R > 200 && G > 80 && G < 200 && B < 90; }), 10u) << "orange";
    EXPECT_GT(Count(Picture, [](int R, int G, int B) { return R > 200 && G > 200 && B < 120; }), 3u) << "the yellow head";
  }
  const TToolRun R = Run({"tracer", "--jump", "3.5", "--frames", "6", P("jump.png")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("step 3: +0 points, 2 in the ribbon"), std::string::npos) << "standing still" << R.Out;
  // A jump of 3.5 steps adds the 3 whole ones, and the 2 points held at step 3 make 5. The half
  // step adds no point here.
  EXPECT_NE(R.Out.find("step 4: +3 points, 5 in the ribbon"), std::string::npos) << R.Out;
}

TEST_F(TPfxTool, WritesNoiseThatTilesWhenSeamlessAndIsCutBelowTheThreshold)
{
  // Returns how much the noise changes across the tile edge compared with the columns next to it:
  // about 1 means the edge looks like any other place, a large value means a visible seam.
  const auto Seam = [&](bool ASeamless) {
    std::vector<std::string> Args = {"noise", "--size", "64", "--tile", P("noise.png")};
    // The option goes in at index 1, straight after the command word.
    if (ASeamless)
      Args.insert(Args.begin() + 1, "--seamless");
    const TToolRun R = Run(Args);
    EXPECT_EQ(R.Status, 0) << R.Err;
    const TToolsPicture Picture = ToolsReadPng(P("noise.png"));
    EXPECT_EQ(Picture.Width, 128u);
    const auto At = [&](size_t X, size_t Y) { return int(Picture.Pixels[(Y * Picture.Width + X) * 4]); };
    // Across the tile's edge (columns 63 to 64) against the steps either side of it.
    double Across = 0, Beside = 0;
    for (size_t Y = 0; Y < 64; ++Y) {
      Across += std::abs(At(63, Y) - At(64, Y));
      // The two neighbouring steps are averaged so that Beside has the same scale as Across. If a
      // row steps by 4 at the edge and by 4 and 6 beside it, it adds 4 to one and 5 to the other.
      Beside += (std::abs(At(62, Y) - At(63, Y)) + std::abs(At(64, Y) - At(65, Y))) / 2.0;
    }
    // The floor of 1.0 avoids dividing by zero when the columns beside the edge do not change.
    return Across / std::max(Beside, 1.0);
  };
  EXPECT_LT(Seam(true), 1.5);
  EXPECT_GT(Seam(false), 2.5);

  const TToolRun R = Run({"noise", "--mincut", "128", P("cut.png")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const TToolsPicture Picture = ToolsReadPng(P("cut.png"));
  // No --size or --tile is given here, so this is the width of a single default picture, not of
  // two tiles of 64 as above.
  EXPECT_EQ(Picture.Width, 128u);
  // Both counts are needed: an all-black picture would pass the first and an uncut one could pass
  // the second.
  EXPECT_GT(Count(Picture, [](int R, int, int) { return R == 0; }), 1000u);
  EXPECT_GT(Count(Picture, [](int R, int, int) { return R > 0; }), 1000u);
}

TEST_F(TPfxTool, RefusesWhatItCannotDo)
{
  const std::string Out = P("out.png");
  const struct { std::vector<std::string> Args; const char* Message; int Status; } Cases[] = {
      {{"render", "data/effects/effects.pfx", "data/effects/pfx.sources", "--source", "candle", Out},
       "no source \"candle\"", 1},
      {{"list", "data/effects/none.collection", "data/effects/pfx.sources"}, "none.collection: no such file", 1},
      {{"list", "README.md", "data/effects/pfx.sources"}, "not a property-tree document", 1},
      {{"tracer", "--mode", "ribbon", Out}, "unknown --mode \"ribbon\"", 2},
      {{"tracer", "--frames", "0", Out}, "--frames needs", 2},
      {{"noise", "--sharpness", "2", Out}, "--sharpness needs", 2},
      {{"noise", "--source", "x", Out}, "--source is not an option of noise", 2},
      {{"render", "data/effects/effects.pfx", "data/effects/pfx.sources", Out}, "render needs --source", 2},
      {{"paint", Out}, "unknown command \"paint\"", 2},
      {{}, "a command is needed", 2}};
  // The message serves as the trace because the last case has no arguments to show.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    // Compares two truths, so the usage must appear with status 2 and must be absent with status
    // 1.
    EXPECT_EQ(R.Err.find("usage: pfx-tool") != std::string::npos, C.Status == 2) << R.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(Out));
}
