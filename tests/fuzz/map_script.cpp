// map_script.cpp - fuzz target: map-tool's map scripts, run on a headless project whose one race
// "Kingdom" has a knight type. A script either runs or raises EMapScript with the line it refused;
// every input starts from an empty map, so nothing one script made is left for the next.
// fuzz-link: tool_project
#include <cstdlib>
#include <memory>
#include <sstream>

#include "fuzz_support.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "platform/program.h"
#include "qvrbase/core/file_io.h"
#include "tools/tool_project/map_script.h"

namespace {

TXProject& ScriptFuzzProject()
{
  static std::unique_ptr<TXProject> Project = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SetProgramKind(pkEditor);
    new TManualEventLoop;
    new TQVRApplicationFileIO(nullptr);
    std::unique_ptr<TXProject> P(TXProject::CreateForView(nullptr, ".\\absent.prj", vmMemory));
    static TXStateMachine Machine;
    auto* Idle = new TXScriptState;
    Idle->SetName("Idle");
    Machine.AddState(Idle);
    TXRace* Race = P->Races()->AddRace();
    Race->Name = "Kingdom";
    XAddSampleType(Race, "Knight", &Machine, 500, "Idle");
    return P;
  }();
  return *Project;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXProject& Project = ScriptFuzzProject();
  Project.NewMap(4, 4, 0);
  std::istringstream In(FuzzBytes(AData, ASize));
  try {
    RunMapScript(Project, In);
  } catch (const EMapScript& E) {
    FuzzCheck(E.Line() >= 0, "a refused line has its number");
  }
  Project.NewMap(4, 4, 0);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"players.map-script", "map 16 16\n# two players\nplayer Red Kingdom cmPlayer\nplayer Blue Kingdom cmPC\n"
                                 "object Red Knight K1 -2 -2\nobject Red Knight K2 -1 -2\nobject Blue Knight K3 2 2\n"
                                 "group Red Vanguard K1 K2\narmy Red Host Vanguard\nenemy Red Blue\nfriend Blue Red\n"},
          {"no-map.map-script", "player Red Kingdom\n"},
          {"bad-number.map-script", "map 8 8\nplayer Red Kingdom\nobject Red Knight K1 nan 0\n"},
          {"unknown.map-script", "map 8 8\nfly away\n"}};
}
