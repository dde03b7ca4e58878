// unit_scripts_test.cpp - the binding units' script files: every scripts/<unit>.txt is state code
// run in the script world, and the lines its Log and ErrorLog calls write must be its
// "// expect: " lines, in order. A line "// state: NAME" starts another state of the same file,
// run after the one before it. The world's handles are in the machine's variables ObjectHandle,
// PlayerHandle, BlueHandle, GroupHandle and MachineHandle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_world_fixture.h"

namespace {

const std::filesystem::path ScriptsFolder = std::filesystem::path(TERVANE_SOURCE_DIR) / "tests/game/scripting/scripts";

std::vector<std::string> UnitScriptFiles()
{
  std::vector<std::string> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(ScriptsFolder))
    if (Entry.path().extension() == ".txt")
      Files.push_back(Entry.path().stem().string());
  std::sort(Files.begin(), Files.end());
  return Files;
}

struct TUnitScript
{
  std::vector<std::pair<String, String>> States;   // name, code
  std::vector<String> Expected;
};

TUnitScript ReadUnitScript(const std::filesystem::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  TUnitScript Script;
  Script.States.push_back({"main", ""});
  const String StateMark = "// state: ", ExpectMark = "// expect: ";
  for (String Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind(StateMark, 0) == 0) {
      if (Script.States.back().second.empty())
        Script.States.back().first = Line.substr(StateMark.size());
      else
        Script.States.push_back({Line.substr(StateMark.size()), ""});
    } else if (Line.rfind(ExpectMark, 0) == 0) {
      Script.Expected.push_back(Line.substr(ExpectMark.size()));
    } else {
      Script.States.back().second += Line + "\n";
    }
  }
  return Script;
}

class XUnitScript : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(XUnitScript, LogsWhatItsExpectLinesSay)
{
  const TUnitScript Script = ReadUnitScript(ScriptsFolder / (GetParam() + ".txt"));
  const TProgramKindScope Editor(pkEditor);
  std::vector<String> Logged;
  for (const auto& [Name, Code] : Script.States) {
    SCOPED_TRACE(Name);
    try {
      const std::vector<String> Lines = World().Run(Code);
      Logged.insert(Logged.end(), Lines.begin(), Lines.end());
    } catch (const Exception& E) {
      ADD_FAILURE() << "state " << Name << ": " << E.Message();
    }
  }
  EXPECT_EQ(Logged, Script.Expected);
  // Long logs print cut short: name the first line that differs.
  const auto [Got, Want] = std::mismatch(Logged.begin(), Logged.end(), Script.Expected.begin(), Script.Expected.end());
  if (Got != Logged.end() || Want != Script.Expected.end())
    ADD_FAILURE() << "first difference at line " << (Got - Logged.begin()) << ": logged ["
                  << (Got != Logged.end() ? *Got : String("(none)")) << "], expected ["
                  << (Want != Script.Expected.end() ? *Want : String("(none)")) << "]";
}

INSTANTIATE_TEST_SUITE_P(Units, XUnitScript, testing::ValuesIn(UnitScriptFiles()),
                         [](const testing::TestParamInfo<std::string>& AInfo) { return AInfo.param; });
