// Every program of the build's bin folder keeps one command-line convention: --help and -h print
// the usage on standard output with status 0, a malformed command line prints it on standard
// error with status 2.
#include <gtest/gtest.h>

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

// The rows of the README's tool table: "| `TOOL` | for | `COMMAND` |".
std::vector<TReadmeRow> ReadmeToolRows()
{
  std::istringstream In(ToolsReadFile(std::filesystem::path(TERVANE_SOURCE_DIR) / "README.md"));
  std::vector<TReadmeRow> Rows;
  bool InTools = false;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.starts_with("#"))
      InTools = Line == "### Tools";
    if (!InTools || !Line.starts_with("| `"))
      continue;
    TReadmeRow Row;
    Row.Tool = Line.substr(3, Line.find('`', 3) - 3);
    const size_t Last = Line.rfind("| `");
    std::istringstream Words(Line.substr(Last + 3, Line.rfind('`') - Last - 3));
    for (std::string Word; Words >> Word;)
      Row.Command.push_back(Word);
    Rows.push_back(Row);
  }
  return Rows;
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

// Each example of the README's tool table runs as written, in order, in a folder that stands for the
// checkout (the sample's folders linked in) with the output folder the README asks for.
TEST(Usage, TheReadmeToolTableCommandsRunOnTheSampleData)
{
  TTempFolder T;
  const std::filesystem::path Source = TERVANE_SOURCE_DIR;
  for (const char* Folder : {"data", "classes", "tools", "scripts"})
    std::filesystem::create_directory_symlink(Source / Folder, T.Path() / Folder);
  std::filesystem::create_directories(T.Path() / "out");
  std::filesystem::create_directories(T.Path() / "home");
  const std::vector<std::string> Home{"HOME=" + (T.Path() / "home").string(), "XDG_CONFIG_HOME=" + (T.Path() / "config").string()};
  const std::vector<TReadmeRow> Rows = ReadmeToolRows();
  std::set<std::string> Listed;
  struct TInFolder
  {
    std::filesystem::path Before = std::filesystem::current_path();
    explicit TInFolder(const std::filesystem::path& AFolder) { std::filesystem::current_path(AFolder); }
    ~TInFolder() { std::filesystem::current_path(Before); }
  };
  std::optional<TInFolder> InCheckout(std::in_place, T.Path());
  for (const TReadmeRow& Row : Rows) {
    SCOPED_TRACE(Row.Tool);
    Listed.insert(Row.Tool);
    if (Row.Command.empty()) {
      ADD_FAILURE() << "no example command";
      continue;
    }
    EXPECT_EQ(Row.Command[0], Row.Tool);
    const std::string Program = Row.Tool.starts_with("scripts/") ? (Source / Row.Tool).string() : Row.Tool;
    const TToolRun Run = RunTool(T, Program, std::vector<std::string>(Row.Command.begin() + 1, Row.Command.end()), Home);
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
  }
  InCheckout.reset();
  for (const std::string& Program : UsagePrograms())
    if (Program != "engine" && Program != "editor" && Program != "update")
      EXPECT_TRUE(Listed.count(Program)) << Program << " has no row in the README's tool table";
}
