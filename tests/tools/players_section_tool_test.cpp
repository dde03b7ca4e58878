/*
 * Checks the players-section tool by running it on files in a temporary folder and comparing its
 * status and text. The first test is a chain: the file made by write feeds dump and roundtrip, and
 * its first 400 bytes then become a damaged copy, so a failed write ends the test. The second
 * groups points into armies without a file, then goes through a table of refusals, where status 1
 * stands for a file or folder problem and 2 for a malformed command line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tool_run.h"

TEST(PlayersSectionTool, WritesDumpsAndReadsBackIdentical)
{
  TTempFolder T;
  const std::string File = (T.Path() / "section.bin").string();
  const TToolRun Write = RunTool(T, "players-section", {"write", File, "--players", "3", "--objects", "12",
                                                        "--groups", "2", "--static", "1"});
  ASSERT_EQ(Write.Status, 0) << Write.Err;
  EXPECT_NE(Write.Out.find("3 players (2 saved)"), std::string::npos) << Write.Out;
  const TToolRun Dump = RunTool(T, "players-section", {"dump", File});
  ASSERT_EQ(Dump.Status, 0) << Dump.Err;
  // The dump counts the 2 saved players, not the 3 that were asked for.
  EXPECT_NE(Dump.Out.find("2 players"), std::string::npos) << Dump.Out;
  EXPECT_NE(Dump.Out.find("player Player2: control mode 2, 12 objects: Archer 6 Knight 6"), std::string::npos) << Dump.Out;
  EXPECT_NE(Dump.Out.find("group G0.1: army 0, members p0u6,p0u7"), std::string::npos) << Dump.Out;
  EXPECT_NE(Dump.Out.find("army Army1: groups G0.0,G0.1"), std::string::npos) << Dump.Out;
  const TToolRun Round = RunTool(T, "players-section", {"roundtrip", File});
  EXPECT_EQ(Round.Status, 0) << Round.Err;
  // The whole output is compared, so an extra line would fail too.
  EXPECT_EQ(Round.Out, "identical\n");

  // A cut file ends the record it breaks in and loads what came before; the log names the offset.
  std::ifstream In(File, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
  // tool opens the file.
  std::ofstream((T.Path() / "cut.bin").string(), std::ios::binary) << Bytes.substr(0, 400);
  const TToolRun Cut = RunTool(T, "players-section", {"dump", (T.Path() / "cut.bin").string()});
  EXPECT_EQ(Cut.Status, 0) << Cut.Err;
  // The 400 bytes kept have offsets 0 to 399, so the message points at the end of the cut.
  EXPECT_NE(Cut.Err.find("offset 399: object 0: no \"GameObjectEnd\"; the player's record ends here"), std::string::npos)
      << Cut.Err;
}

TEST(PlayersSectionTool, ArmiesByDistanceAndRefusedOptions)
{
  TTempFolder T;
  // The groups stand 5 apart, within the distance of 8, so they form one army whose rectangle
  // spans both points.
  const TToolRun Near = RunTool(T, "players-section", {"armies", "--groups", "0,0;5,0", "--dist", "8"});
  ASSERT_EQ(Near.Status, 0) << Near.Err;
  EXPECT_NE(Near.Out.find("1 armies"), std::string::npos) << Near.Out;
  EXPECT_NE(Near.Out.find("army Army1: groups G1,G2; rectangle (0.000, 0.000) (5.000, 0.000)"), std::string::npos)
      << Near.Out;
  // Without --dist the default applies, and at 10 apart the second group gets an army of its own.
  const TToolRun Far = RunTool(T, "players-section", {"armies", "--groups", "0,0;10,0"});
  EXPECT_NE(Far.Out.find("army Army2: groups G2"), std::string::npos) << Far.Out;
  // The word at the end shows that finding it in a file is not enough for the file to count as a
  // section.
  std::ofstream((T.Path() / "noise.bin").string(), std::ios::binary) << std::string(300, '\x5a') << "Players";
  struct TBad { std::vector<std::string> Args; int Status; std::string Message; };
  const TBad Bad[] = {
    {{"armies", "--groups", "0;1"}, 2, "a point X,Z is needed"},
    {{"armies", "--groups", "0,0", "--dist", "-1"}, 2, "a distance of 0 or more"},
    {{"write", (T.Path() / "x.bin").string(), "--players", "many"}, 2, "a whole number"},
    {{"write", (T.Path() / "nope" / "x.bin").string()}, 1, "x.bin: no such folder"},
    {{"dump", (T.Path() / "missing.bin").string()}, 1, "no such file"},
    {{"dump", (T.Path() / "noise.bin").string()}, 1, "noise.bin: no players' section"},
    {{"roundtrip", (T.Path() / "noise.bin").string()}, 1, "noise.bin: no players' section"},
    {{"mystery"}, 2, "usage:"},
  };
  for (const TBad& B : Bad) {
    const TToolRun Run = RunTool(T, "players-section", B.Args);
    EXPECT_EQ(Run.Status, B.Status) << B.Message;
    EXPECT_NE(Run.Err.find(B.Message), std::string::npos) << Run.Err;
  }
}
