// terrain-tool's patterns and decals: capture, list, stamp (also from a paint script), decals, the
// frame with decals and the mask, and the names it refuses.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Takes one small terrain through a chain of tool runs in which each step reads files written by
// earlier ones: paint a hill, capture it as a pattern, stamp it on the unpainted terrain, add
// decals, render. The order matters, and a failed run stops the test because later steps need its
// output. Results are checked through the printed text and by comparing whole files. The refusals
// come last and reuse the same terrains, pattern folder and decal library.
TEST(TerrainTool, CapturesListsAndStampsPatternsAndPlacesDecals)
{
  TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "32", "32", P("a.ter"), "--seed", "5"}).Status, 0);
  // The hill is raised around 0 0 with radius 3, so the capture from -4 -4 to 4 4 below encloses
  // it.
  ToolsWrite(T.Path() / "hill.txt", "raise 0 0 4 radius=3 round=1\n");
  ASSERT_EQ(RunTool(T, "terrain-tool", {"paint", P("a.ter"), P("h.ter"), P("hill.txt")}).Status, 0);
  const TToolRun Capture = RunTool(T, "terrain-tool", {"capture", P("h.ter"), P("pat"), "hill", "-4", "-4", "4", "4"});
  ASSERT_EQ(Capture.Status, 0) << Capture.Err;
  EXPECT_EQ(Capture.Out, "captured hill: 10 x 10 vertices\n");
  const TToolRun List = RunTool(T, "terrain-tool", {"patterns", P("pat")});
  ASSERT_EQ(List.Status, 0) << List.Err;
  EXPECT_EQ(List.Out, "patterns 1\n  hill: 10 x 10, grid yes, cell info yes, objects 0, decals 0\n");

  const TToolRun Stamp = RunTool(T, "terrain-tool", {"stamp", P("a.ter"), P("s.ter"), P("pat"), "hill", "8", "-8", "90"});
  ASSERT_EQ(Stamp.Status, 0) << Stamp.Err;
  EXPECT_NE(ToolsReadFile(T.Path() / "s.ter"), ToolsReadFile(T.Path() / "a.ter"));
  ToolsWrite(T.Path() / "stamp.txt", "stamp " + P("pat") + " hill 8 -8 90\n");
  // Starts from a.ter again, not from s.ter, with the same pattern, place and angle as the direct
  // command, so the two results can be compared byte for byte.
  ASSERT_EQ(RunTool(T, "terrain-tool", {"paint", P("a.ter"), P("s2.ter"), P("stamp.txt")}).Status, 0);
  EXPECT_EQ(ToolsReadFile(T.Path() / "s2.ter"), ToolsReadFile(T.Path() / "s.ter")) << "the paint line stamps alike";

  ToolsWrite(T.Path() / "decals.cfg", "section.begin\n name = Road\n decal : struct.begin\n  width = 3\n"
                                      "  material : struct.begin\n   libmaterialname = road\n  struct.end\n"
                                      " struct.end\nsection.end\n");
  const TToolRun Decal = RunTool(T, "terrain-tool", {"decal", P("s.ter"), P("d.ter"), "Road", "1.5", "2", "--library", P("decals.cfg")});
  ASSERT_EQ(Decal.Status, 0) << Decal.Err;
  EXPECT_EQ(Decal.Out, "decal 0 (Road) at (1.5, 2): 3 x 4, material road\n");
  const TToolRun Second = RunTool(T, "terrain-tool", {"decal", P("d.ter"), P("d2.ter"), "Road", "0", "0", "--library", P("decals.cfg")});
  ASSERT_EQ(Second.Status, 0) << Second.Err;
  // The eight characters include the space after the number, so "decal 10" would not pass for 1.
  EXPECT_EQ(Second.Out.substr(0, 8), "decal 1 ") << "the decals of the file are read back with their counter";

  // The frame shows the decals of the file, and the mask's filled rectangle over the ground.
  ASSERT_EQ(RunTool(T, "terrain-tool", {"render", P("s.ter"), P("plain.png")}).Status, 0);
  ASSERT_EQ(RunTool(T, "terrain-tool", {"render", P("d.ter"), P("decal.png")}).Status, 0);
  // Renders s.ter, the terrain of plain.png, so that only the mask can make the pictures differ;
  // decal.png likewise differs from it only by the decal added in d.ter.
  const TToolRun Masked = RunTool(T, "terrain-tool", {"render", P("s.ter"), P("mask.png"), "--mask", "-6,-6,2,3"});
  ASSERT_EQ(Masked.Status, 0) << Masked.Err;
  EXPECT_NE(ToolsReadFile(T.Path() / "decal.png"), ToolsReadFile(T.Path() / "plain.png"));
  EXPECT_NE(ToolsReadFile(T.Path() / "mask.png"), ToolsReadFile(T.Path() / "plain.png"));

  struct TCase { std::vector<std::string> Args; const char* Message; };
  // The first name tries to climb out of the pattern folder, the second was not captured, and the
  // third differs from the library's "Road" only in case, so decal names must match exactly.
  const TCase Cases[] = {
      {{"capture", P("h.ter"), P("pat"), "../up", "0", "0", "2", "2"}, "was not captured"},
      {{"stamp", P("a.ter"), P("x.ter"), P("pat"), "lake", "0", "0", "0"}, "no pattern \"lake\""},
      {{"decal", P("s.ter"), P("x.ter"), "road", "0", "0", "--library", P("decals.cfg")}, "no decal \"road\""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun Run = RunTool(T, "terrain-tool", C.Args);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
  }
  // Both the stamp and the decal case name x.ter as output, so one check covers them. A capture
  // that followed "../up" out of the pat folder would leave its file directly in the temporary
  // folder, where the next line looks.
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "x.ter"));
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "up.pattern"));
}

}  // namespace
