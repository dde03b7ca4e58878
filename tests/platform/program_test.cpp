/*
 * Checks the program kind, the build version, the command line accessors and the hardware queries.
 * Kind and arguments are process-wide state, so what one test sets stays in force for the tests
 * after it.
 */
#include "platform/program.h"

#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "rtl/strings.h"

namespace {

TEST(ProgramKind, IsOneProcessWideSettingThatStartsAsEngine)
{
  EXPECT_EQ(ProgramKind(), pkEngine);
  SetProgramKind(pkEditor);
  EXPECT_EQ(ProgramKind(), pkEditor);
  EXPECT_STREQ(ProgramKindName(ProgramKind()), "editor");
  // Back to the starting value, which the first expectation relies on if the test is repeated in
  // one process.
  SetProgramKind(pkEngine);
}

TEST(ProgramKind, CarriesTheBuildVersionAndTheCommandLine)
{
  EXPECT_EQ(BuildVersion(), "1.0.0.0");
  EXPECT_EQ(BuildVersionNumbers().Major, 1);
  const char* Argv[] = {"engine", "-window", "data\\maps\\a.map"};
  SetProgramArguments(3, Argv);
  // The program's own name is not counted: three entries give 2, and the indexes 3 and -1 give an
  // empty string.
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(2), "data\\maps\\a.map");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  // Argument 0 does not come from Argv, whose first entry is "engine".
  EXPECT_TRUE(AnsiEndsText("\\platform_tests", ParamStr(0))) << ParamStr(0);
}

TEST(Hardware, NamesTheProcessorAndMeasuresMemory)
{
#if defined(__x86_64__)
  EXPECT_FALSE(CpuVendor().empty());
#endif
  EXPECT_GE(CpuCount(), 1);
  const TMemoryStatus M = GetMemoryStatus();
  EXPECT_GT(M.TotalPhysical, 0);
  EXPECT_GT(M.AvailablePhysical, 0);
  EXPECT_LE(M.AvailablePhysical, M.TotalPhysical);
  const String Name = CpuName();
  EXPECT_EQ(Name, Trim(Name));
}

} // namespace
