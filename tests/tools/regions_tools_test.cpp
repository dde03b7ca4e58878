// The AI regions, quest and overlay tools run as separate programs.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Gives the tool the temporary folder as its home, so a run neither depends on the home of whoever
// runs the tests nor writes there.
std::vector<std::string> RegionsHome(const TTempFolder& T) { return {"HOME=" + T.Path().string()}; }

TEST(AIRegionsTool, PrintsTheEventsOfAGroupWalkingThroughARegion)
{
  TTempFolder T;
  const TToolRun Groups = RunTool(T, "ai-regions", {"sim", "--members", "3"}, RegionsHome(T));
  ASSERT_EQ(Groups.Status, 0) << Groups.Err;
  EXPECT_NE(Groups.Out.find("notify row 14: 14:1 15:1 16:1 17:1\n"), std::string::npos) << Groups.Out;
  // Both lines are one search text, so OnDeclude must follow OnInclude directly, with the same
  // handle. The group is inside from frame 14 to frame 51, which is 37 frames.
  EXPECT_NE(Groups.Out.find("frame 14  OnInclude  Name AIRegion0  Handle 0x80008000\n"
                            "frame 51  OnDeclude  Name AIRegion0  Handle 0x80008000\n"),
            std::string::npos)
      << Groups.Out;

  const TToolRun Objects = RunTool(T, "ai-regions", {"sim", "--mode", "objects", "--members", "2", "--region", "0,0,20,8"},
                                   RegionsHome(T));
  ASSERT_EQ(Objects.Status, 0) << Objects.Err;
  size_t Includes = 0;
  // Searching again from At + 1 moves past the match just found, so each one is counted once and
  // the loop ends when none is left.
  for (size_t At = Objects.Out.find("OnInclude"); At != std::string::npos; At = Objects.Out.find("OnInclude", At + 1))
    ++Includes;
  // In this mode each of the two members enters by itself and gives its own event.
  EXPECT_EQ(Includes, 2u) << Objects.Out;
  // The group run above printed a handle starting with 0x8000, so that prefix would show a group
  // handle here.
  EXPECT_EQ(Objects.Out.find("Handle 0x8000"), std::string::npos) << "object mode hands out object handles";

  // The sample file: a group region and a scanning one that watches the player's objects.
  const TToolRun Sample = RunTool(T, "ai-regions", {"sim", "--file", std::string(TERVANE_SOURCE_DIR) + "/data/players/regions.cfg",
                                                    "--members", "2", "--frames", "70"}, RegionsHome(T));
  ASSERT_EQ(Sample.Status, 0) << Sample.Err;
  EXPECT_NE(Sample.Out.find("OnInclude  Name Ford"), std::string::npos) << Sample.Out;
  // The scan is expected at frame 66, so the run of 70 frames must not be made shorter than that.
  // The two members count as 2 objects but 1 group.
  EXPECT_NE(Sample.Out.find("frame 66  scan Watchtower  objects 2  groups 1\n"), std::string::npos) << Sample.Out;
}

TEST(AIRegionsTool, RefusesFilesThatDoNotReadAndMalformedOptions)
{
  TTempFolder T;
  // The brace is opened and never closed, so the file exists but cannot be read as a property
  // tree.
  ToolsWrite(T.Path() / "bad.cfg", "section.begin\n Name = {\n");
  struct TCase { std::vector<std::string> Args; int Status; const char* Err; };
  const TCase Cases[] = {
      {{"sim", "--file", (T.Path() / "none.cfg").string()}, 1, "none.cfg: no such file\n"},
      {{"sim", "--file", (T.Path() / "bad.cfg").string()}, 1, "bad.cfg: not a property tree"},
      {{"sim", "--members", "0"}, 2, "--members 0: between 1 and 100000 is needed\n"},
      {{"sim", "--region", "5,0,1,1"}, 2, "X1 <= X2"},
      {{"sim", "--region", "1,2,3"}, 2, "four numbers"},
      {{"sim", "--mode", "fly"}, 2, "objects, groups or scan"},
      {{"walk"}, 2, "unknown command walk"},
  };
  for (const TCase& C : Cases) {
    // The last argument names the case, so every row needs at least one argument: back() on an
    // empty vector is undefined.
    SCOPED_TRACE(C.Args.back());
    const TToolRun Run = RunTool(T, "ai-regions", C.Args, RegionsHome(T));
    EXPECT_EQ(Run.Status, C.Status);
    EXPECT_NE(Run.Err.find(C.Err), std::string::npos) << Run.Err;
  }
}

} // namespace

namespace {

TEST(QuestTool, ListsTheSampleQueriesWithTheirTextsAndPlaysTheirHandlers)
{
  TTempFolder T;
  // The set-up names its files from the checkout, which stands for the program folder.
  std::filesystem::create_directory_symlink(std::filesystem::path(TERVANE_SOURCE_DIR) / "data", T.Path() / "data");
  // Runs the tool from the temporary folder, where the data link makes the sample paths resolve,
  // and then restores the working folder of the test process.
  const auto Run = [&](const std::vector<std::string>& AArgs) {
    const std::filesystem::path Before = std::filesystem::current_path();
    std::filesystem::current_path(T.Path());
    const TToolRun R = RunTool(T, "quest-tool", AArgs, RegionsHome(T));
    std::filesystem::current_path(Before);
    return R;
  };
  const TToolRun List = Run({"list", "data/quests/setup.cfg"});
  ASSERT_EQ(List.Status, 0) << List.Err;
  EXPECT_NE(List.Out.find("library (2)\n  mill  [The mill by the river]  The miller needs flour"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("    mill.yes  I will carry it.  -> ford\n"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("custom (1)\n  mill"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("quest (1)\n  ford  [Over the ford]"), std::string::npos) << List.Out;

  const TToolRun Play = Run({"run", "data/quests/setup.cfg", "--seconds", "3"});
  ASSERT_EQ(Play.Status, 0) << Play.Err;
  // One search text for three lines checks their order as well as their times.
  EXPECT_NE(Play.Out.find("   0.00 s  Welcome  (no event)\n   0.00 s  OpenLog  (no event)\n   0.00 s  Ready  (no event)\n"),
            std::string::npos) << Play.Out;
  EXPECT_NE(Play.Out.find("ShowFord  (query ford qoeCreate)"), std::string::npos) << Play.Out;
  // Watch is due at 2.10 s, so the run of 3 seconds has to stay longer than that.
  EXPECT_NE(Play.Out.find("   2.10 s  Watch"), std::string::npos) << Play.Out;
  EXPECT_NE(Play.Out.find("Watched=2"), std::string::npos) << Play.Out;
  const TToolRun Edit = Run({"run", "data/quests/setup.cfg", "--seconds", "3", "--mode", "edit"});
  // The space after the name matters: without it, the search would also match the start of
  // "Watched=".
  EXPECT_EQ(Edit.Out.find("Watch "), std::string::npos) << Edit.Out;

  // The file lands in the folder the tool runs from, so the case below can give its bare name.
  ToolsWrite(T.Path() / "bad.cfg", "section.begin\n x = {\n");
  struct TCase { std::vector<std::string> Args; int Status; const char* Err; };
  const TCase Cases[] = {
      {{"list", "none.cfg"}, 1, "none.cfg: no such set-up file\n"},
      {{"list", "bad.cfg"}, 1, "bad.cfg: not a property-tree document"},
      {{"run", "data/quests/setup.cfg"}, 2, "run needs --seconds"},
      {{"run", "data/quests/setup.cfg", "--seconds", "1", "--mode", "fly"}, 2, "run or edit"},
      {{"list", "data/quests/setup.cfg", "--seconds", "1"}, 2, "unknown or incomplete option --seconds"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args.back());
    const TToolRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Err), std::string::npos) << R.Err;
  }
}

} // namespace

namespace {

// Pixel counts by colour class, all starting at 0.
struct TOverlayColours
{
  int Red = 0, Yellow = 0, Blue = 0, Ground = 0;
};
// The ranges do not overlap, so a pixel counts at most once: green separates red from yellow, blue
// separates Blue from Ground, and the limits on red keep the two pairs apart. A pixel such as
// (200, 120, 40) falls in none of them.
TOverlayColours OverlayColours(const TToolsPicture& APicture)
{
  TOverlayColours N;
  for (size_t I = 0; I + 3 < APicture.Pixels.size(); I += 4) {
    const int R = APicture.Pixels[I], G = APicture.Pixels[I + 1], B = APicture.Pixels[I + 2];
    // A true comparison adds 1 and a false one adds 0.
    N.Red += R > 150 && G < 80 && B < 80;
    N.Yellow += R > 150 && G > 150 && B < 80;
    N.Blue += B > 70 && R < 60;
    N.Ground += G > 60 && R < 60 && B < 60;
  }
  return N;
}

TEST(OverlayRender, DrawsBandsQuadsAndHighlightsAtTheirTimes)
{
  TTempFolder T;
  const auto Out = [&](const char* AName) { return (T.Path() / AName).string(); };
  const TToolRun Plain = RunTool(T, "overlay-render", {Out("plain.png")}, RegionsHome(T));
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("2 zones, 2 outline arcs; 1 region quads"), std::string::npos) << Plain.Out;
  // Kept to the end of the test, because the run with a regions file is compared with these
  // counts.
  const TOverlayColours P = OverlayColours(ToolsReadPng(Out("plain.png")));
  EXPECT_GT(P.Red, 300);
  EXPECT_GT(P.Blue, 5000);
  EXPECT_GT(P.Yellow, 100);
  EXPECT_GT(P.Ground, 100000);

  // Blinking twice a second three times: shown at 0.1 s, not at 0.3 s nor after 1.5 s.
  struct TCase { const char* Time; bool Shown; };
  // Two blinks a second make a period of 0.5 s, so 0.1 and 0.3 both lie in the first period, and
  // three periods end at 1.5 s, just before 1.6.
  for (const TCase C : {TCase{"0.1", true}, TCase{"0.3", false}, TCase{"1.6", false}}) {
    SCOPED_TRACE(C.Time);
    const TToolRun Run = RunTool(T, "overlay-render", {"--blink", "2,3", "--time", C.Time, Out("blink.png")}, RegionsHome(T));
    // The three times share blink.png, so a failed run must stop here before an older picture is
    // counted.
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // Yellow stands for the highlight, with the same limit of 100 that the plain picture has to
    // exceed.
    EXPECT_EQ(OverlayColours(ToolsReadPng(Out("blink.png"))).Yellow > 100, C.Shown);
  }
  // One zone, no regions file region: the file's regions instead.
  ToolsWrite(T.Path() / "regions.cfg", "section.begin\n AIRegions : struct.begin\n  [*] : struct.begin\n   Enabled = True\n"
                                       "   MinX = 10\n   MinY = 10\n   MaxX = 60\n   MaxY = 60\n  struct.end\n struct.end\nsection.end\n");
  const TToolRun Zone = RunTool(T, "overlay-render", {"--zones", "-30,30,12", "--regions", Out("regions.cfg"), Out("zone.png")},
                                RegionsHome(T));
  ASSERT_EQ(Zone.Status, 0) << Zone.Err;
  EXPECT_NE(Zone.Out.find("1 zones, 1 outline arcs; 1 region quads"), std::string::npos) << Zone.Out;
  // The summary names 1 region quad in both runs, so the count alone cannot show that the file was
  // used. The larger blue area, from a region of 50 by 50, does.
  EXPECT_GT(OverlayColours(ToolsReadPng(Out("zone.png"))).Blue, P.Blue);

  struct TBad { std::vector<std::string> Args; int Status; const char* Err; };
  // The status depends on how far a value gets. "1,2" lacks a number and is a malformed command
  // line, status 2, while "0,0,-1" parses as three numbers and is refused for its radius, status
  // 1.
  const TBad Bad[] = {
      {{"--regions", Out("none.cfg"), Out("x.png")}, 1, "none.cfg: no such file"},
      {{"--zones", "1,2", Out("x.png")}, 2, "3 numbers are needed"},
      {{"--zones", "0,0,-1", Out("x.png")}, 1, "radii above 0"},
      {{"--blink", "0,3", Out("x.png")}, 1, "frequency above 0"},
      {{"--time", "soon", Out("x.png")}, 2, "numbers are needed"},
      {{"--blink", "2,3"}, 2, "an output picture OUT.png is needed"},
      {{Out("no/such/x.png")}, 1, "no such folder"},
  };
  for (const TBad& C : Bad) {
    // The expected message names the case, since most rows end in the same x.png.
    SCOPED_TRACE(C.Err);
    const TToolRun Run = RunTool(T, "overlay-render", C.Args, RegionsHome(T));
    EXPECT_EQ(Run.Status, C.Status);
    EXPECT_NE(Run.Err.find(C.Err), std::string::npos) << Run.Err;
  }
}

} // namespace
