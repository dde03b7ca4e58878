// globalmap-tool as people run it, on the sample project from the top of the source tree: the
// sample's global map generated with its stage lines, water, rivers, towns, roads with bridges,
// patterns and forest, its map, pictures, river map and list of towns, the same key giving the
// same world, the sample's river image prepared into its river map, the settings printed and
// written back, and the input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

  // A copy of the sample settings with the first AFrom replaced by ATo.
  std::string Replaced(const char* AName, const std::string& AFrom, const std::string& ATo)
  {
    std::string Text = ToolsReadFile(cGmtSample);
    Text.replace(Text.find(AFrom), AFrom.size(), ATo);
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
                          P("tiles.png"), "--angle-map", P("angles.bmp"), "--plan-png", P("plan.png"), "--river-map",
                          P("rivers.bmp"), "--towns", P("towns.cfg")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  for (const char* Line : {"key 7\n", "] Initialization...\n", "] Generating terrain...\n", "] Adding water...\n",
                           "] Adding rivers...\n", "] Adding towns...\n", "] Generating main roads...\n", "] Adding forest...\n",
                           "] Tiles challenging...\n", "] Generation finished\n", "map 512 x 512\n", "water fields 1 ",
                           "river 1: ", "river 2: ", "country North: 2 towns\n", "country South: 4 towns\n",
                           "  Castle Greywatch at ", ", by Marrowgate\n", "village roads 1\n", "tile 0 grass: ", "tile 1 rock: ",
                           "tile 2 sand: "})
    EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << R.Out;
  // Every road is listed with its bridges; the rivers are crossed.
  int Roads = 0, Bridges = 0;
  for (size_t At = R.Out.find("\nroad "); At != std::string::npos; At = R.Out.find("\nroad ", At + 1)) {
    ++Roads;
    Bridges += std::atoi(R.Out.c_str() + R.Out.find(", ", R.Out.find("length", At)) + 2);
  }
  EXPECT_GE(Roads, 3) << R.Out;
  EXPECT_GE(Bridges, 2) << R.Out;
  EXPECT_EQ(R.Out.find("forest patterns 0\n"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Out.find("cover patterns 0\n"), std::string::npos) << R.Out;

  // The list of towns: every town of both countries, the castle under its town.
  const std::string Towns = ToolsReadFile(P("towns.cfg"));
  for (const char* Town : {"Name = Alderholm", "Name = Marrowgate", "Name = Saltmere", "Name = Fordham", "PlayerName = South"})
    EXPECT_NE(Towns.find(Town), std::string::npos) << Town << Towns;
  const size_t Marrowgate = Towns.find("Name = Marrowgate");
  EXPECT_NE(Towns.find("Castles", Marrowgate), std::string::npos) << "its castle" << Towns;

  // The plan, a pixel a cell: the sea blue in the west, the rivers dark blue, the roads brown, a
  // forest green, the lake blue.
  const TToolsPicture Plan = ToolsReadPng(P("plan.png"));
  ASSERT_EQ(Plan.Width, 512u);
  std::map<int, int> PlanColours;
  for (size_t I = 0; I < Plan.Pixels.size(); I += 4)
    ++PlanColours[(Plan.Pixels[I] << 16) | (Plan.Pixels[I + 1] << 8) | Plan.Pixels[I + 2]];
  for (const auto& [Colour, What] : std::map<int, const char*>{{0x3C6ED2, "water"}, {0x142896, "rivers"}, {0x5AAAFA, "river decals"},
                                                               {0x78461E, "roads"}, {0x1E6E28, "forest"}, {0xFADC28, "bridges"}})
    EXPECT_GT(PlanColours[Colour], 0) << What;
  const auto PlanAt = [&](size_t AX, size_t AY) {
    const png_byte* C = &Plan.Pixels[(AY * Plan.Width + AX) * 4];
    return (int(C[0]) << 16) | (int(C[1]) << 8) | C[2];
  };
  EXPECT_EQ(PlanAt(10, 256), 0x3C6ED2) << "the sea";
  EXPECT_EQ(PlanAt(340, 240), 0x3C6ED2) << "the lake";
  EXPECT_EQ(PlanAt(180, 170), 0x1E6E28) << "the north-western forest";

  // The river map: a cell a pixel, the rivers in their stretches' colours on white.
  const std::string Rivers = ToolsReadFile(P("rivers.bmp"));
  ASSERT_GT(Rivers.size(), 54u + 512u * 512u * 3u - 1u);
  std::set<std::string> RiverColours;
  for (size_t I = 54; I + 2 < Rivers.size(); I += 3)
    RiverColours.insert(Rivers.substr(I, 3));
  EXPECT_GE(RiverColours.size(), 3u) << "white and the two stretches";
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

  const TToolRun Again = Run({"generate", cGmtSample, P("again.map"), "--key", "7", "--tiles-png", P("again.png"), "--towns",
                              P("again.cfg"), "--plan-png", P("again-plan.png"), "--river-map", P("again-rivers.bmp")});
  ASSERT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_EQ(ToolsReadFile(P("again.png")), ToolsReadFile(P("tiles.png"))) << "the same key gives the same tiles";
  EXPECT_TRUE(ToolsReadFile(P("again-plan.png")) == ToolsReadFile(P("plan.png"))) << "the same heights, water, rivers, roads, forest";
  EXPECT_TRUE(ToolsReadFile(P("again-rivers.bmp")) == Rivers) << "the same river map";
  EXPECT_EQ(ToolsReadFile(P("again.cfg")), Towns) << "the same towns";
  // The whole map but its identifier (a 32-byte record named "UID..." near the start): tile variants
  // included, which the terrain draws from a clock-seeded generator unless the key pins it.
  const std::string Map = ToolsReadFile(P("global.map")), MapAgain = ToolsReadFile(P("again.map"));
  const size_t Uid = Map.find("UID");
  ASSERT_TRUE(Uid != std::string::npos && Uid < 128 && Map.size() == MapAgain.size());
  EXPECT_TRUE(Map.compare(0, Uid - 1, MapAgain, 0, Uid - 1) == 0 && Map.compare(Uid + 31, std::string::npos, MapAgain, Uid + 31) == 0)
      << "the same key writes the same map";
  const auto Report = [](const std::string& AOut) { return AOut.substr(AOut.find("map 512 x 512"), AOut.find("wrote ") - AOut.find("map 512")); };
  EXPECT_EQ(Report(Again.Out), Report(R.Out)) << "the same rivers, towns, roads and counts";
}

TEST_F(TGlobalMapTool, PreparesTheSampleRiverImageIntoItsRiverMap)
{
  const TToolRun R = Run({"prepare-rivers", cGmtSample, P("rivers.bmp")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("prepared "), std::string::npos) << R.Out;
  EXPECT_TRUE(ToolsReadFile(P("rivers.bmp")) == ToolsReadFile("data/generator/global/rivers.bmp"))
    << "the sample's river map is this image prepared";
}

TEST_F(TGlobalMapTool, PrintsTheSettingsAndWritesThemBack)
{
  const TToolRun R = Run({"settings", cGmtSample, "--save", P("copy.cfg")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  for (const char* Line : {"MapWidth = 512\n", "SharpFactor = 0.0199999995529652\n", "IsResetHeightField = False\n",
                           "BgColor = 255.255.255\n", "RiverColors[1] = MinWidth 3 MaxWidth 6 Color 0.0.128\n"})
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
    {{"generate", Settings("out.cfg", "   OutputDataFileName = ..\\towns.cfg"), P("a.map")}, "OutputDataFileName \"..\\towns.cfg\" refused"},
    {{"generate", Settings("rivers.cfg", "   RiverMapFileName = " + P("bad.bmp")), P("a.map")}, "bad.bmp: "},
    {{"prepare-rivers", Replaced("narrow.cfg", "MinWidth = 1", "MinWidth = 2"), P("r.bmp")}, "No river colour class for width 1"},
    {{"prepare-rivers", Settings("raw.cfg", "   UnpreparedRiversFileName = " + P("bad.bmp")), P("r.bmp")}, "bad.bmp: "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Reason), std::string::npos) << R.Err;
  }
  EXPECT_EQ(Run({"generate", cGmtSample}).Status, 2);
  EXPECT_EQ(Run({"generate", cGmtSample, P("a.map"), "--key", "x"}).Status, 2);
  EXPECT_EQ(Run({"prepare-rivers", cGmtSample}).Status, 2);
}

} // namespace
