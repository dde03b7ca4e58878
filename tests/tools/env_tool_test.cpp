/*
 * Runs env-tool's render, orbit and colours commands and judges the results by measured pixels and
 * printed text rather than by stored pictures. Rendered frames are reduced to one ground
 * brightness each, so noon, night and a dusk blend can be compared as numbers. The sun's path is
 * checked through its printed angles, the sky colours through two pixels of a strip, and bad input
 * through status and message.
 */
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

const std::string EnvSample = std::string(TERVANE_SOURCE_DIR) + "/data/environment/";

// The mean brightness of the lower third of the frame, where the ground plane lies.
double EnvGroundBrightness(const TToolsPicture& APicture)
{
  double Sum = 0;
  size_t N = 0;
  // At 160x120 this covers rows 80 to 119, which is 6400 pixels.
  for (png_uint_32 Y = APicture.Height * 2 / 3; Y < APicture.Height; ++Y)
    for (png_uint_32 X = 0; X < APicture.Width; ++X, ++N) {
      const png_byte* P = &APicture.Pixels[(size_t(Y) * APicture.Width + X) * 4];
      // Red, green and blue are added without weights and alpha is left out, so the result runs
      // from 0 to 765, not 255.
      Sum += P[0] + P[1] + P[2];
    }
  return N ? Sum / N : 0;
}

} // namespace

TEST(EnvTool, TheGroundIsBrighterAtNoonThanAtElevenAtNightAndADuskBlendDiffers)
{
  TTempFolder T;
  const auto Render = [&](const std::string& ATime, const std::string& AOut, std::vector<std::string> AMore = {}) {
    std::vector<std::string> Args{"render", "--env", EnvSample + "env.cfg", "--time", ATime, "--month", "6",
                                  "--size", "160x120"};
    // Extra options go in before the output path, which has to stay the last argument.
    Args.insert(Args.end(), AMore.begin(), AMore.end());
    Args.push_back((T.Path() / AOut).string());
    const TToolRun Run = RunTool(T, "env-tool", Args);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a lambda
    // that returns a picture.
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    return ToolsReadPng(T.Path() / AOut);
  };
  const TToolsPicture Noon = Render("12:00", "noon.png"), Night = Render("23:00", "night.png");
  ASSERT_EQ(Noon.Width, 160u);
  EXPECT_GT(EnvGroundBrightness(Noon), EnvGroundBrightness(Night) * 2);
  const TToolsPicture Dusk = Render("12:00", "dusk.png", {"--pattern", EnvSample + "patterns.cfg:Dusk", "--blend", "5"});
  // The margin of 10 is on the summed scale, a little over 3 for each colour channel.
  EXPECT_LT(EnvGroundBrightness(Dusk), EnvGroundBrightness(Noon) - 10) << "halfway to half past seven";

  const TToolRun Orbit = RunTool(T, "env-tool", {"orbit", "--times", "13:30,00:00,07:00"});
  EXPECT_EQ(Orbit.Status, 0) << Orbit.Err;
  // Half a pi puts the sun wholly on the Y axis, 100 from the origin. The two angles below lie
  // between pi and 2 pi, the half of the turn opposite that highest point.
  EXPECT_NE(Orbit.Out.find("13:30 sun 0.5000 pi (0.000, 100.000, 0.000)"), std::string::npos) << Orbit.Out;
  EXPECT_NE(Orbit.Out.find("00:00 sun 1.3220 pi"), std::string::npos);
  EXPECT_NE(Orbit.Out.find("07:00 sun 1.9583 pi"), std::string::npos);

  const TToolRun Colours = RunTool(T, "env-tool", {"colours", EnvSample + "colortables.cfg", "--month", "6", "--strip",
                                                   (T.Path() / "strip.png").string()});
  EXPECT_EQ(Colours.Status, 0) << Colours.Err;
  const TToolsPicture Strip = ToolsReadPng(T.Path() / "strip.png");
  ASSERT_EQ(Strip.Width, 24u * 16);
  // Each hour is a column 16 pixels wide, sampled at its middle in the top row: noon is pixel 12 x
  // 16 + 8 = 200 and midnight pixel 8. The + 2 picks the blue byte of four.
  EXPECT_GT(Strip.Pixels[(12 * 16 + 8) * 4 + 2], Strip.Pixels[(0 * 16 + 8) * 4 + 2] + 100) << "the noon sky is bluer";

  // A value out of its range is a malformed command line (2), a file that does not read refused input (1).
  struct TBad { std::vector<std::string> Args; int Status; std::string Message; };
  // 24:00 and month 13 are the first values past their ranges. The missing-file cases give a valid
  // time and month, so only the file can be the cause.
  const TBad Bad[] = {
    {{"orbit", "--times", "24:00"}, 2, "'24:00' is no time of day"},
    {{"render", "--time", "12:00", "--month", "13", (T.Path() / "x.png").string()}, 2, "'13' is no month"},
    {{"colours", (T.Path() / "missing.cfg").string(), "--month", "1"}, 1, "no colour table interface that reads"},
    {{"render", "--env", (T.Path() / "missing.cfg").string(), "--time", "1:00", "--month", "1", (T.Path() / "x.png").string()},
     1, "no environment description that reads"},
  };
  for (const TBad& B : Bad) {
    const TToolRun Run = RunTool(T, "env-tool", B.Args);
    EXPECT_EQ(Run.Status, B.Status) << B.Message;
    EXPECT_NE(Run.Err.find(B.Message), std::string::npos) << Run.Err;
  }
}
