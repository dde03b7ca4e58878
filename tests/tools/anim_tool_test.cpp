/*
 * Runs anim-tool's cycles command on the sample knight.cyc and compares the exit status and
 * printed lines with what is expected. One test steps the Fight entry through its ends, first
 * looping and then once, and finishes with a table of refused command lines.
 */
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

const std::string AnimSample = std::string(TERVANE_SOURCE_DIR) + "/data/animations/knight.cyc";

} // namespace

TEST(AnimTool, TheKnightsFightRunsItsStrikeStateBetweenLoops)
{
  TTempFolder T;
  const TToolRun Loop = RunTool(T, "anim-tool", {"cycles", AnimSample, "--entry", "Fight", "--ends", "3", "--seed", "0"});
  ASSERT_EQ(Loop.Status, 0) << Loop.Err;
  // Seed 0 draws 0.2113: Round(2 x 0.2113) + 1 = 1, so the fight starts at its first repeat.
  EXPECT_NE(Loop.Out.find("start: Fight item 0 repeat 1, playing fight, mode acmLoop; state CyclesStart"),
            std::string::npos) << Loop.Out;
  EXPECT_NE(Loop.Out.find("end 1: Fight item 0 repeat 2, playing fight"), std::string::npos) << Loop.Out;
  // The end of repeat 2 completes the round, so OnStrike and CyclesEnd come first, then
  // CyclesStart opens the next round at repeat 1. The order within this line is part of the check.
  EXPECT_NE(Loop.Out.find("end 2: Fight item 0 repeat 1, playing fight, mode acmLoop; state OnStrike; state CyclesEnd; "
                          "state CyclesStart"),
            std::string::npos) << Loop.Out;
  // In once mode the same end reports acmNone, and the expected text stops at CyclesEnd.
  const TToolRun Once = RunTool(T, "anim-tool", {"cycles", AnimSample, "--entry", "Fight", "--mode", "once", "--ends", "3"});
  EXPECT_NE(Once.Out.find("end 2: Fight item 0 repeat 1, playing fight, mode acmNone; state OnStrike; state CyclesEnd"),
            std::string::npos) << Once.Out;

  // Status 2 goes with a malformed command line, status 1 with a well-formed one naming an entry
  // or file that does not exist.
  struct TBad { std::vector<std::string> Args; int Status; std::string Message; };
  const TBad Bad[] = {
    {{"cycles", AnimSample, "--entry", "Dance"}, 1, "no entry Dance"},
    {{"cycles", AnimSample, "--entry", "Fight", "--mode", "twice"}, 2, "loop or once"},
    {{"cycles", AnimSample, "--entry", "Fight", "--ends", "-2"}, 2, "a whole number"},
    {{"cycles", (T.Path() / "missing.cyc").string(), "--entry", "Fight"}, 1, "no such file"},
    {{"cycles", AnimSample}, 2, "--entry NAME is needed"},
  };
  for (const TBad& B : Bad) {
    const TToolRun Run = RunTool(T, "anim-tool", B.Args);
    EXPECT_EQ(Run.Status, B.Status) << B.Message;
    EXPECT_NE(Run.Err.find(B.Message), std::string::npos) << Run.Err;
  }
}
