// castle-tool as people run it, on the sample project from the top of the source tree: a square
// castle of the sample "Keep" built by clicks, its listing and top-down picture, the walls section
// read back from the map, and the input it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "tool_run.h"

namespace {

// The tool reads the project of the current folder (the sample's) with a home of its own.
class TCastleTool : public ::testing::Test
{
protected:
  TToolRun Run(const std::vector<std::string>& AArgs) { return RunTool(T, "castle-tool", AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }
  // A square of towers at +-10 about the map centre, the last click closing it on the first tower.
  TToolRun Build(const std::string& AOut, const std::vector<std::string>& AMore = {})
  {
    std::vector<std::string> Args{"build", "--types", "data/generator/castletypes.cfg", "--variations",
                                  "data/generator/castlevariations.cfg", "--race", "Kingdom", "--points",
                                  "-10,-10 10,-10 10,10 -10,10 -10,-10", AOut};
    Args.insert(Args.end(), AMore.begin(), AMore.end());
    return Run(Args);
  }
  // The listing without where the objects stand, which the map file does not hold.
  static std::string Stored(std::string AOut)
  {
    for (size_t At = AOut.find(" at ("); At != std::string::npos; At = AOut.find(" at (", At))
      AOut.erase(At, AOut.find(')', At) + 1 - At);
    return AOut.substr(0, AOut.find("map centre"));
  }

  TTempFolder T;
  const TProjectToolScope Scope{T};
};

TEST_F(TCastleTool, BuildsASquareCastleByClicksListsItAndDrawsItFromAbove)
{
  const TToolRun Built = Build(P("keep.map"), {"--png", P("keep.png")});
  ASSERT_EQ(Built.Status, 0) << Built.Err;
  // Four towers and four runs of Ceil((20 - 2) / 1.5) = 12 segments; the last click joins the first.
  for (const char* Line : {"castles 1\n", "castle 0 \"Keep\" race Kingdom player Player0, 52 blocks\n",
                           "  block 0 tower Tower CastleTower0.1 variation Plain at (-10.00, 0.00, -10.00)\n",
                           "  block 2 wall Wall CastleWall0.3 previous - next CastleWall0.4 variation Crenels at (8.25, ",
                           "walls 4\n",
                           "  wall 0 owner CastleWall0.3 from (-7.50, 3.25, -10.00) to (7.50, 3.25, -10.00): 60 rows x 6 columns\n",
                           "map centre inside the castle: yes\n"})
    EXPECT_NE(Built.Out.find(Line), std::string::npos) << Line << Built.Out;

  // The map of 64 from above, 8 pixels a unit, X to the right and Z downwards.
  const TToolsPicture Picture = ToolsReadPng(P("keep.png"));
  ASSERT_EQ(Picture.Width, 512u);
  ASSERT_EQ(Picture.Height, 512u);
  const auto Pixel = [&](float AX, float AZ) {
    return &Picture.Pixels[(size_t((AZ + 32) * 8) * Picture.Width + size_t((AX + 32) * 8)) * 4];
  };
  struct TColourCase { const char* What; float X, Z; int R, G, B; };
  const TColourCase Colours[] = {
    {"tower", -10, -10, 255, 0, 0},   {"tower", 10, 10, 255, 0, 0},        {"segment", 8.25f, -10, 0, 0, 255},
    {"segment", 10, 0.75f, 0, 0, 255}, {"wall line", -6, -10, 255, 255, 255}, {"wall line", 10, -3, 255, 255, 255},
    {"ground", 0, 0, 64, 89, 38},     {"ground", -30, 25, 64, 89, 38},
  };
  for (const TColourCase& C : Colours) {
    const unsigned char* Px = Pixel(C.X, C.Z);
    EXPECT_NEAR(Px[0], C.R, 12) << C.What << " " << C.X << "," << C.Z;
    EXPECT_NEAR(Px[1], C.G, 12) << C.What << " " << C.X << "," << C.Z;
    EXPECT_NEAR(Px[2], C.B, 12) << C.What << " " << C.X << "," << C.Z;
  }

  // The walls section read back from the file lists the same castle, blocks, links and walls.
  const TToolRun Info = Run({"info", P("keep.map")});
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  EXPECT_EQ(Stored(Info.Out), Stored(Built.Out));
  EXPECT_NE(Info.Out.find("map centre inside the castle: yes\n"), std::string::npos) << Info.Out;

  // Gates mode with the other wall type.
  const TToolRun Gates = Build(P("gates.map"), {"--gates", "--size", "32"});
  ASSERT_EQ(Gates.Status, 0) << Gates.Err;
  EXPECT_NE(Gates.Out.find("  block 0 gates Gates CastleGates0.1"), std::string::npos) << Gates.Out;
}

TEST_F(TCastleTool, RefusesWhatItCannotBuildOrRead)
{
  ASSERT_EQ(Build(P("keep.map")).Status, 0);
  std::string Map = ToolsReadFile(P("keep.map"));
  const std::string Tag("\x0a\0\0\0PlayersEnd", 14);
  const size_t At = Map.rfind(Tag);
  ASSERT_NE(At, std::string::npos);
  // After the section, the controlled player's name; then the castle count, set past the file's end.
  uint32_t Name = 0;
  std::memcpy(&Name, &Map[At + Tag.size()], 4);
  std::memcpy(&Map[At + Tag.size() + 4 + Name], "\xff\xff\xff\x7f", 4);
  ToolsWrite(T.Path() / "damaged.map", Map);
  ToolsWrite(T.Path() / "garbage.cfg", "section.begin\n   Name = \"\n");

  struct TRefusal { std::vector<std::string> Args; int Status; const char* Message; };
  const std::string Types = "data/generator/castletypes.cfg", Variations = "data/generator/castlevariations.cfg";
  const TRefusal Cases[] = {
    {{"build", "--types", P("none.cfg"), "--variations", Variations, "--race", "Kingdom", "--points", "0,0", P("a.map")},
     1, "none.cfg: no such file"},
    {{"build", "--types", P("garbage.cfg"), "--variations", Variations, "--race", "Kingdom", "--points", "0,0", P("a.map")},
     1, "not a readable castle types file"},
    {{"build", "--types", Types, "--variations", Variations, "--race", "Orcs", "--points", "0,0", P("a.map")},
     1, "unknown race Orcs"},
    {{"build", "--types", Types, "--variations", Variations, "--race", "Kingdom", "--points", "0,0 40,0", P("a.map")},
     1, "the point 40,0 is off the map"},
    {{"build", "--types", Types, "--variations", Variations, "--race", "Kingdom", "--points", "0,0", "--tower", "Wall",
      P("a.map")}, 1, "has no tower block Wall"},
    {{"build", "--types", Types, "--variations", Variations, "--race", "Kingdom", "--points", "0;0", P("a.map")},
     2, "\"0;0\" is not a point X,Z"},
    {{"info", P("damaged.map")}, 1, "walls: castles: the count"},
    {{"info", P("none.map")}, 1, "no such map file"},
    {{"break", P("keep.map"), "NoSuchWall", P("b.map")}, 1, "no block stands for an object NoSuchWall"},
    {{"build", "--types", Types, "--race", "Kingdom", "--points", "0,0", P("a.map")}, 2, "usage"},
    {{"info"}, 2, "usage"},
  };
  for (const TRefusal& C : Cases) {
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status) << C.Message << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(P("a.map")));
  // The map carries the blocks' objects, so a saved castle's wall breaks after loading.
  const TToolRun Break = Run({"break", P("keep.map"), "CastleWall0.9", P("b.map")});
  EXPECT_EQ(Break.Status, 0) << Break.Err;
}

} // namespace
