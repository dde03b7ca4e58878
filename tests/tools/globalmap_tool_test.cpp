// globalmap-tool as people run it, on the sample project from the top of the source tree: the
// sample's global map generated with its stage lines, map, pictures and slope bitmap, the same key
// giving the same tiles, the settings printed and written back, and the input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tool_run.h"

namespace {

class TGlobalMapTool : public ::testing::Test
{
protected:
  TToolRun Run(const std::vector<std::string>& AArgs) { return RunTool(T, "globalmap-tool", AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }
  // A copy of the sample settings with ALine put in front of the section's end.
  std::string Settings(const char* AName, const std::string& ALine)
  {
    std::string Text = ToolsReadFile(cGmtSample);
    Text.insert(Text.rfind("section.end"), ALine + "\r\n");
    ToolsWrite(P(AName), Text);
    return P(AName);
  }

  static constexpr const char* cGmtSample = "data/generator/global/globalmap.cfg";
  TTempFolder T;
  const TProjectToolScope Scope{T};
};

TEST_F(TGlobalMapTool, GeneratesTheSampleMapFromItsImages)
{
  const TToolRun R = Run({"generate", cGmtSample, P("global.map"), "--key", "7", "--png", P("top.png"), "--tiles-png",
                          P("tiles.png"), "--angle-map", P("angles.bmp")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  for (const char* Line : {"key 7\n", "IsAddRivers: not built\n", "] Initialization...\n", "] Generating terrain...\n",
                           "] Tiles challenging...\n", "] Generation finished\n", "map 512 x 512\n", "heights 0.000 ",
                           "tile 0 grass: ", "tile 1 rock: ", "tile 2 sand: ", "tile 6 shore_mud: "})
    EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << R.Out;
  EXPECT_GT(std::filesystem::file_size(P("global.map")), 512u * 512u * 4u);

  // The tile grid, one pixel a cell of the surface picture's pixel (x / 2, y / 2): the colour most
  // cells of a 9 x 9 window show. Sand on the beach, grass inland, rock on the south-eastern hill's
  // top, shore mud round the lake.
  const TToolsPicture Tiles = ToolsReadPng(P("tiles.png"));
  ASSERT_EQ(Tiles.Width, 512u);
  const auto Majority = [&](size_t AX, size_t AY) {
    std::map<int, int> Counts;
    for (size_t Y = AY - 4; Y <= AY + 4; ++Y)
      for (size_t X = AX - 4; X <= AX + 4; ++X) {
        const png_byte* C = &Tiles.Pixels[(Y * Tiles.Width + X) * 4];
        ++Counts[(int(C[0]) << 16) | (int(C[1]) << 8) | C[2]];
      }
    return std::max_element(Counts.begin(), Counts.end(), [](auto& A, auto& B) { return A.second < B.second; })->first;
  };
  EXPECT_EQ(Majority(68, 256), 0xDCC878) << "sand";
  EXPECT_EQ(Majority(160, 480), 0x3CA03C) << "grass";
  EXPECT_EQ(Majority(380, 380), 0x828282) << "rock";
  EXPECT_EQ(Majority(381, 240), 0x6E5A3C) << "shore mud";

  // The slope picture: a 24-bit bitmap of the map's size, dark on the flat sea, bright on the coast.
  const std::string Angles = ToolsReadFile(P("angles.bmp"));
  ASSERT_GT(Angles.size(), 54u + 512u * 512u * 3u - 1u);
  EXPECT_EQ(Angles.substr(0, 2), "BM");
  EXPECT_EQ(Angles[28], 24) << "bits per pixel";
  const TToolsPicture Top = ToolsReadPng(P("top.png"));
  ASSERT_EQ(Top.Width, 512u);
  std::set<int> Distinct;
  for (size_t I = 0; I < Top.Pixels.size(); I += 4 * 97)
    Distinct.insert((Top.Pixels[I] << 16) | (Top.Pixels[I + 1] << 8) | Top.Pixels[I + 2]);
  EXPECT_GT(Distinct.size(), 20u) << "the terrain is drawn, not a blank frame";

  const TToolRun Again = Run({"generate", cGmtSample, P("again.map"), "--key", "7", "--tiles-png", P("again.png")});
  ASSERT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_EQ(ToolsReadFile(P("again.png")), ToolsReadFile(P("tiles.png"))) << "the same key gives the same tiles";
}

TEST_F(TGlobalMapTool, PrintsTheSettingsAndWritesThemBack)
{
  const TToolRun R = Run({"settings", cGmtSample, "--save", P("copy.cfg")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  for (const char* Line : {"MapWidth = 512\n", "SharpFactor = 0.0199999995529652\n", "IsResetHeightField = False\n",
                           "BgColor = 255.255.255\n", "RiverColors[1] = MinWidth 3 MaxWidth 6 Color 0.0.255\n"})
    EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << R.Out;
  const TToolRun Copy = Run({"settings", P("copy.cfg")});
  ASSERT_EQ(Copy.Status, 0) << Copy.Err;
  EXPECT_EQ(Copy.Out, R.Out);
}

TEST_F(TGlobalMapTool, RefusesWhatItCannotUseWithTheReason)
{
  ToolsWrite(P("bad.bmp"), "no picture at all");
  const struct
  {
    std::vector<std::string> Args;
    const char* Reason;
  } Cases[] = {
    {{"settings", P("absent.cfg")}, "absent.cfg: no such settings file"},
    {{"generate", Settings("zero.cfg", "   MapWidth = 0"), P("a.map")}, "a size of 0 x 512"},
    {{"generate", Settings("image.cfg", "   HeightDataFileName = " + P("bad.bmp")), P("a.map")}, "bad.bmp: "},
    {{"generate", cGmtSample, P("none/a.map")}, "no such folder"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Reason), std::string::npos) << R.Err;
  }
  EXPECT_EQ(Run({"generate", cGmtSample}).Status, 2);
  EXPECT_EQ(Run({"generate", cGmtSample, P("a.map"), "--key", "x"}).Status, 2);
}

} // namespace
