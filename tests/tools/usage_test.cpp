// Every program of the build's bin folder keeps one command-line convention: --help and -h print
// the usage on standard output with status 0, a malformed command line prints it on standard
// error with status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "test_support.h"
#include "tool_run.h"

namespace {

// The programs and tools of the bin folder: the test programs, benchmarks and fuzz targets
// keep their frameworks' command lines.
std::set<std::string> UsagePrograms()
{
  std::set<std::string> Names;
  const std::filesystem::path Bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  for (const auto& Entry : std::filesystem::directory_iterator(Bin)) {
    const std::string Name = Entry.path().filename().string();
    if (!Entry.is_regular_file() || access(Entry.path().c_str(), X_OK) != 0 || Name.ends_with("_tests") ||
        Name.ends_with("_bench") || Name.starts_with("fuzz_"))
      continue;
    Names.insert(Name);
  }
  return Names;
}

// True when AText holds a line "usage: PROGRAM" or "usage: PROGRAM ..." (at its start with AAtStart).
bool HasUsageLine(const std::string& AText, const std::string& AProgram, bool AAtStart)
{
  const std::string Line = "usage: " + AProgram;
  for (size_t At = AText.find(Line); At != std::string::npos; At = AText.find(Line, At + 1)) {
    const size_t End = At + Line.size();
    if ((At == 0 || (!AAtStart && AText[At - 1] == '\n')) && (End == AText.size() || AText[End] == ' ' || AText[End] == '\n'))
      return true;
  }
  return false;
}

} // namespace

TEST(Usage, EveryProgramPrintsItsUsageOnHelpAndRefusesAnUnknownOption)
{
  TTempFolder T;
  const std::vector<std::string> Home{"HOME=" + (T.Path() / "home").string(), "XDG_CONFIG_HOME=" + (T.Path() / "config").string()};
  const std::set<std::string> Programs = UsagePrograms();
  for (const char* Needed : {"engine", "editor", "update", "map-tool", "model-gen"})
    EXPECT_TRUE(Programs.count(Needed)) << Needed << " is not in the bin folder";
  for (const std::string& Program : Programs) {
    SCOPED_TRACE(Program);
    for (const char* Help : {"--help", "-h"}) {
      const TToolRun Run = RunTool(T, Program, {Help}, Home);
      EXPECT_EQ(Run.Status, 0) << Help << "\n" << Run.Err;
      EXPECT_TRUE(HasUsageLine(Run.Out, Program, true)) << Help << "\n" << Run.Out;
    }
    const TToolRun Bad = RunTool(T, Program, {"--no-such-option"}, Home);
    EXPECT_EQ(Bad.Status, 2) << Bad.Out << Bad.Err;
    EXPECT_TRUE(HasUsageLine(Bad.Err, Program, false)) << Bad.Err;
    EXPECT_EQ(Bad.Out, "");
  }
  // Nothing the runs did may land in the folder they ran in (model-gen once made "--help").
  EXPECT_FALSE(std::filesystem::exists("--help"));
  EXPECT_FALSE(std::filesystem::exists("--no-such-option"));
}

TEST(Usage, AnOutputFileInAMissingFolderIsRefusedAndNoFolderIsMade)
{
  TTempFolder T;
  const std::string Missing = (T.Path() / "missing").string();
  ToolsWrite(T.Path() / "a.txt", "alpha");
  const std::string Decl = std::string(TERVANE_SOURCE_DIR) + "/classes/game/scripting/units/misc.decl";
  struct TCase { const char* Tool; std::vector<std::string> Args; };
  const TCase Cases[] = {
      {"pak-tool", {"pack", Missing + "/a.pak", "a.txt=" + (T.Path() / "a.txt").string()}},
      {"map-tool", {"new", "8", "8", Missing + "/a.map"}},
      {"map-tool", {"sample", Missing + "/start.map"}},
      {"script-bindgen", {"table", Decl, "--out", Missing + "/misc_table.inc"}},
      {"scene-render", {Missing + "/a.png", "--frames", "1"}},
      {"object-records", {"write", Missing + "/a.rec", "--objects", "1"}},
  };
  const TProjectToolScope Scope(T);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Tool);
    const TToolRun Run = RunTool(T, C.Tool, C.Args);
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    EXPECT_NE(Run.Err.find(Missing), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(Missing));
  }
}
