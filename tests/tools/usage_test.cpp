// Every program of the build's bin folder keeps one command-line convention: --help and -h print
// the usage on standard output with status 0, a malformed command line prints it on standard
// error with status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

struct TReadmeRow
{
  std::string Tool;
  std::vector<std::string> Command;             // the program, then its arguments
};

// The tools' page: the rows of its table "| [`TOOL`](#anchor) | for |", and for each tool the
// commands of the "```sh example" blocks of its "### TOOL" section (the docs tests run them all).
struct TToolsPage
{
  std::vector<std::string> Listed;
  std::map<std::string, std::vector<std::vector<std::string>>> Examples;
};

TToolsPage ReadToolsPage()
{
  std::istringstream In(ToolsReadFile(std::filesystem::path(TERVANE_SOURCE_DIR) / "docs" / "tools.md"));
  TToolsPage Page;
  std::string Section;
  bool InExample = false;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.starts_with("```")) {
      InExample = !InExample && Line == "```sh example";
      continue;
    }
    if (InExample) {
      std::istringstream Words(Line);
      std::vector<std::string> Command;
      for (std::string Word; Words >> Word;)
        Command.push_back(Word);
      if (!Command.empty() && !Section.empty())
        Page.Examples[Section].push_back(Command);
      continue;
    }
    if (Line.starts_with("### "))
      Section = Line.substr(4);
    else if (Line.starts_with("#"))
      Section.clear();
    if (Line.starts_with("| [`"))
      Page.Listed.push_back(Line.substr(4, Line.find('`', 4) - 4));
  }
  return Page;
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
  // A zip archive of no entries: its end record alone.
  ToolsWrite(T.Path() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const std::string Decl = std::string(TERVANE_SOURCE_DIR) + "/classes/game/scripting/units/misc.decl";
  struct TCase { const char* Tool; std::vector<std::string> Args; };
  const TCase Cases[] = {
      {"pak-tool", {"pack", Missing + "/a.pak", "a.txt=" + (T.Path() / "a.txt").string()}},
      {"map-tool", {"new", "8", "8", Missing + "/a.map"}},
      {"map-tool", {"sample", Missing + "/start.map"}},
      {"script-bindgen", {"table", Decl, "--out", Missing + "/misc_table.inc"}},
      {"scene-render", {Missing + "/a.png", "--frames", "1"}},
      {"object-records", {"write", Missing + "/a.rec", "--objects", "1"}},
      {"flare-render", {Missing + "/a.png"}},
      {"fx-render", {"fire", "--frames", "1", Missing + "/a.png"}},
      {"art-gen", {"--contact-sheet", Missing + "/a.png"}},
      {"formation-plot", {"Line", "--groups", "0:4", "--target", "0,0", Missing + "/a.png"}},
      {"partition-render", {Missing + "/a.png"}},
      {"viewer-demo", {"--screenshot", Missing + "/a.png"}},
      {"locale-tool", {"text2bin", "data/locale/english.txt", Missing + "/a.lng"}},
      {"sm-tool", {"stack", "data/players/global.aix", Missing + "/a.bin", "--to", "bin"}},
      {"players-section", {"write", Missing + "/a.bin"}},
      {"players-sim", {"--out", Missing + "/a.txt", "--frames", "1"}},
      // An output folder is made, but not the missing folder above it.
      {"art-gen", {Missing + "/art", "--only", "tiles"}},
      {"castle-tool", {"make-sample", Missing + "/data"}},
      {"model-gen", {Missing + "/models"}},
      {"terrain-tool", {"make-sample", Missing + "/data"}},
      {"script-bindgen", {"docs", "classes/game/scripting/units", "--out", Missing + "/docs"}},
      {"update-tool", {"unzip", (T.Path() / "empty.zip").string(), Missing + "/unpacked"}},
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

// Every program has a row in the tools' page and a section with an example that starts with it.
TEST(Usage, EveryToolHasARowAndAnExampleOnTheToolsPage)
{
  const TToolsPage Page = ReadToolsPage();
  const std::set<std::string> Listed(Page.Listed.begin(), Page.Listed.end());
  for (const std::string& Program : UsagePrograms()) {
    if (Program == "engine" || Program == "editor" || Program == "update")
      continue;
    SCOPED_TRACE(Program);
    EXPECT_TRUE(Listed.count(Program)) << "no row in docs/tools.md's table";
    const auto Found = Page.Examples.find(Program);
    ASSERT_NE(Found, Page.Examples.end()) << "no example in its section";
    EXPECT_TRUE(std::any_of(Found->second.begin(), Found->second.end(),
                            [&](const std::vector<std::string>& C) { return C[0] == Program || C[0].ends_with("/" + Program); }));
  }
}
