#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qvrbase/core/debug_log_file.h"
#include "test_support.h"

namespace {

std::string DebugLogFileRead(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

TEST(DebugLogFile, KeepsEveryLineAndEchoesErrorsToStandardError)
{
  TTempFolder Temp;
  const std::filesystem::path Path = Temp.Path() / "user" / "game.log";   // the folder is made
  {
    TDebugLogFile Log("game: ");
    String Error;
    ASSERT_TRUE(Log.Open(Path.string(), Error)) << Error;
    testing::internal::CaptureStderr();
    DebugLog("map loaded");
    DebugErrorLog("no such file: start.map");
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Err, "game: no such file: start.map\n");
    const std::string Text = DebugLogFileRead(Path);       // written at once, before the log closes
    EXPECT_NE(Text.find(" map loaded\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find(" error: no such file: start.map\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("error: map loaded"), std::string::npos) << Text;
  }
  EXPECT_FALSE(DebugLogHasSink());                        // the log's sink goes with it
  {
    // The next run starts a new file and keeps the last one beside it.
    TDebugLogFile Log("game: ");
    String Error;
    ASSERT_TRUE(Log.Open(Path.string(), Error)) << Error;
    DebugLog("second run");
  }
  EXPECT_EQ(DebugLogFileRead(Path).find("map loaded"), std::string::npos);
  EXPECT_NE(DebugLogFileRead(Path.string() + ".old").find("map loaded"), std::string::npos);
}

// A copy refused at its start adds its line to the log of the copy that runs: nothing is moved
// aside, and the running copy's later lines come after it.
TEST(DebugLogFile, ALineAppendedBesideARunningLogStaysAndTheRunningLogWritesAfterIt)
{
  TTempFolder Temp;
  const std::filesystem::path Path = Temp.Path() / "game.log";
  TDebugLogFile Running("game: ");
  String Error;
  ASSERT_TRUE(Running.Open(Path.string(), Error)) << Error;
  DebugLog("running");
  {
    TDebugLogFile Refused("game: ");
    ASSERT_TRUE(Refused.OpenToAppend(Path.string(), Error)) << Error;
    DebugLog("refused");
  }
  DebugLog("running on");
  const std::string Text = DebugLogFileRead(Path);
  const size_t First = Text.find(" running\n"), Second = Text.find(" refused\n"), Third = Text.find(" running on\n");
  EXPECT_TRUE(First < Second && Second < Third && Third != std::string::npos) << Text;
  EXPECT_FALSE(std::filesystem::exists(Path.string() + ".old"));
}

TEST(DebugLogFile, AFileThatCannotBeMadeIsReportedAndErrorsStillReachStandardError)
{
  TTempFolder Temp;
  std::ofstream(Temp.Path() / "blocker") << "a file where the folder should be";
  TDebugLogFile Log("game: ");
  String Error;
  EXPECT_FALSE(Log.Open((Temp.Path() / "blocker" / "game.log").string(), Error));
  EXPECT_NE(Error.find("blocker"), String::npos) << Error;
  testing::internal::CaptureStderr();
  DebugErrorLog("still heard");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "game: still heard\n");
}

}  // namespace
