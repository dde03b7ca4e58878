/*
 * Starts real child processes from a sandbox folder and checks both ends of their life: what
 * StartProcess accepts or refuses, and what WaitForProcess reports. A normal end gives the exit
 * code, an end by signal gives 128 plus the signal's number, and a second wait for the same child
 * gives -1.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform_fixture.h"

namespace {

namespace fs = std::filesystem;

using TProcess = TPathSandbox;

TEST_F(TProcess, PassesArgumentsAsTheyStandWithoutAShell)
{
  // A shell would split this name at the space and run what follows the semicolon. One entry with
  // exactly this name shows that the argument arrived whole.
  const String Name = Native("prog/a b;$(id)|`id`&*");
  const TProcessId P = StartProcess("/usr/bin/touch", {Name}, paAny);
  ASSERT_GT(P, 0);
  EXPECT_EQ(WaitForProcess(P), 0);
  EXPECT_TRUE(fs::exists(Name));
  EXPECT_EQ(fs::directory_iterator(Native("prog"))->path().string(), Name);  // the only entry
}

TEST_F(TProcess, FindsAProgramOfTheProgramFolderByItsWindowsName)
{
  // /bin/false ends with 1, so the 1 expected below also proves that this copy is what ran.
  fs::copy_file("/bin/false", Native("prog/update"));
  String Error;
  const TProcessId P = StartProcess("UPDATE.EXE", {}, paConfined, &Error);
  ASSERT_GT(P, 0) << Error;
  EXPECT_EQ(WaitForProcess(P), 1);
}

TEST_F(TProcess, ReportsAProgramItCannotStart)
{
  String Error;
  EXPECT_EQ(StartProcess("touch", {"x"}, paConfined, &Error), -1);  // no search of $PATH for content
  EXPECT_EQ(Error, "Program \"touch\" not found");
  EXPECT_EQ(StartProcess("..\\..\\bin\\true", {}, paConfined, &Error), -1);
  EXPECT_NE(Error.find("climbs out"), String::npos);
  WriteFile("prog/notes.txt");
  EXPECT_EQ(StartProcess("notes.txt", {}, paConfined, &Error), -1);
  EXPECT_EQ(StartProcess("", {}, paAny, &Error), -1);
}

TEST_F(TProcess, SearchesThePathForToolsAndReportsTheExitCode)
{
  const TProcessId P = StartProcess("false", {}, paAny);
  ASSERT_GT(P, 0);
  EXPECT_EQ(WaitForProcess(P), 1);
  EXPECT_EQ(WaitForProcess(P), -1);  // reaped already
}

} // namespace

namespace {

TEST_F(TProcess, StartsTheChildWithDefaultSignalHandling)
{
  // An ignored SIGPIPE here must not reach the child: "yes | head" style writers rely on it.
  struct sigaction Old, Ignore{};
  Ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &Ignore, &Old);
  const TProcessId P = StartProcess("/bin/sh", {"-c", "kill -PIPE $$; exit 0"}, paAny);
  // The child is started while the signal is ignored, and the old action comes back before an
  // assertion can leave the test.
  sigaction(SIGPIPE, &Old, nullptr);
  ASSERT_GT(P, 0);
  // If the child had inherited the ignored signal, the shell would survive its own kill and reach
  // "exit 0".
  EXPECT_EQ(WaitForProcess(P), 128 + SIGPIPE);
}

} // namespace
