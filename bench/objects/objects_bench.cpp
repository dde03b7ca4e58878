// objects_bench.cpp - the game objects' content and scripts: running a one-call state through its
// machine (run gate, running machine, lookup) beside running the same program directly in the sandbox,
// and loading a generated content set of about 500 object types beside parsing the same files as
// plain property trees.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_property.h"
#include "game/script_host/dm_script.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "script/program.h"

namespace {

// Times script states and content loading, each beside a cheaper way to do the same work. The
// script pair shares one registered routine and one counter, which each benchmark resets after an
// untimed first run and compares with its iteration count at the end. The content pair shares a
// folder of generated files, written on first use and removed at exit. The program folder has to
// be set before anything is generated or loaded, since the files refer to each other by names
// relative to it.
Integer BenchTicks = 0;
void BenchTick() { ++BenchTicks; }

const char* const BenchCode = "BenchTick();";

void BenchRegister()
{
  // Both script benchmarks call this, in either order and more than once, so the flag keeps the
  // registration to a single time per process.
  static bool Done = false;
  if (!Done) {
    Done = true;
    GetDMScript()->SetRunBudget(0);
    GetDMScript()->RegisterRoutine("procedure BenchTick()", &BenchTick);
  }
}

void BM_ExecuteState(benchmark::State& AState)
{
  BenchRegister();
  TXStateMachine Machine;
  for (const char* Name : {"Idle", "Walk", "Tick"}) {
    auto* S = new TXScriptState;
    S->SetName(Name);
    S->SetCodeText(BenchCode);
    Machine.AddState(S);
  }
  // The lower-case name has to find the state added as "Tick", the last of three. This first run
  // keeps any one-time work out of the timing, and the reset below drops its tick from the count.
  Machine.ExecuteState("tick");
  BenchTicks = 0;
  for (auto _ : AState)
    Machine.ExecuteState("tick");
  if (BenchTicks != Integer(AState.iterations()))
    AState.SkipWithError("the state did not run once per iteration");
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_ExecuteState);

// The baseline: the same compiled program run directly.
void BM_ProgramRun(benchmark::State& AState)
{
  BenchRegister();
  std::unique_ptr<TDSProgram> Program(GetDMScript()->CompileScript(BenchCode, 128));
  if (!Program || GetDMScript()->ErrorFlag()) {
    AState.SkipWithError("the program does not compile");
    // Leaving here matters, because the run below would otherwise go through a null program.
    return;
  }
  Program->Run();
  BenchTicks = 0;
  for (auto _ : AState)
    Program->Run();
  if (BenchTicks != Integer(AState.iterations()))
    AState.SkipWithError("the program did not run once per iteration");
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_ProgramRun);

// ---- the generated content set

constexpr int BenchRaces = 5;
constexpr int BenchTypesPerRace = 100;
constexpr int BenchMachines = 10;

void BenchWrite(const std::filesystem::path& APath, const String& AText)
{
  // Binary mode keeps the \r\n pairs of the text as they are on every platform.
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// Writes races.cfg, one collection per race, BenchTypesPerRace property files per race (each with every
// slot, made by the engine's own saver) and BenchMachines shared state-machine files, all named from
// the program folder. Returns every file written, races file first.
std::vector<std::filesystem::path> BenchGenerateContent(const std::filesystem::path& ARoot)
{
  // The races file takes the first place now, although it is written last, through Files[0]. The
  // full list has 516 entries: 1 races file, 10 machines, 500 property files and 5 collections.
  std::vector<std::filesystem::path> Files{ARoot / "data" / "races.cfg"};
  // One seeded generator feeds all the choices below, so the content is the same in each run. An
  // added or removed draw shifts all the later ones.
  std::mt19937 Random(31);
  for (int M = 0; M < BenchMachines; ++M) {
    TXStateMachine Machine;
    for (int S = 0; S < 6; ++S) {
      auto* State = new TXScriptState;
      State->SetName(Format("State%d", S));
      // Machine 3, state 2 adds 3 to the value 'v2' and logs 'state 2', so the files differ by
      // machine as well as by state.
      State->SetCodeText(Format("SetIntValueByName('v%d', GetIntValueByName('v%d') + %d);\r\nLog('state %d');", S, S, M, S));
      Machine.AddState(State);
    }
    const std::filesystem::path Path = ARoot / "data" / "machines" / Format("m%d.aix", M);
    std::filesystem::create_directories(Path.parent_path());
    Machine.SaveToFile(NativeToEngineName(Path.string()));
    Files.push_back(Path);
  }
  // Declared ahead of the races and property sets, so it outlives both, which are handed machines
  // from it.
  TXStateMachineLibrary Library;
  TXRaces Races;
  for (int R = 0; R < BenchRaces; ++R) {
    TXRace* Race = Races.AddRace();
    Race->Name = Format("Race%d", R);
    // The five races name m0 to m4. The other machines come in only through the random picks of
    // the types, and BM_LoadRaces expects all ten.
    Race->SetGlobalStateMachine(Library.GetOrAdd(Format(".\\data\\machines\\m%d.aix", R % BenchMachines)));
    String Collection = "section.begin\r\n   ObjectItems : struct.begin\r\n";
    for (int T = 0; T < BenchTypesPerRace; ++T) {
      TXProperties Set;
      Set.SetStateMachineLibrary(&Library);
      // A slot is switched off when its draw divides by 3, so about two thirds are enabled.
      for (Byte S = 0; S < psCount; ++S)
        Set.Slot(TXPropertySlot(S))->Enabled = (Random() % 3) != 0;
      Set.MainProperty()->BaseName = Format("Type%d_%d", R, T);
      Set.MainProperty()->RaceName = Race->Name;
      Set.MainProperty()->Priority = int(Random() % 300);
      Set.StringProperty()->CategorieName = Format("Category%d", T % 7);
      Set.StateMachineProperty()->SetStateMachine(
        Library.GetOrAdd(Format(".\\data\\machines\\m%d.aix", int(Random() % BenchMachines))));
      // Name is the engine's relative form of the file that Path gives natively. For race 2, type
      // 7 the collection line reads [7].PropertiesFileName = .\data\races\r2\t7.prop.
      const String Name = Format("data\\races\\r%d\\t%d.prop", R, T);
      const std::filesystem::path Path = ARoot / "data" / "races" / Format("r%d", R) / Format("t%d.prop", T);
      std::filesystem::create_directories(Path.parent_path());
      Set.SaveToFile(NativeToEngineName(Path.string()));
      Files.push_back(Path);
      Collection += Format("      [%d].PropertiesFileName = .\\%s\r\n", T, Name);
    }
    const std::filesystem::path CollectionPath = ARoot / "data" / "races" / Format("r%d.cfg", R);
    // Closes the struct and the section that the collection text opened before the loop over the
    // types.
    BenchWrite(CollectionPath, Collection + "   struct.end\r\nsection.end\r\n\r\n");
    Files.push_back(CollectionPath);
  }
  String RacesText;
  for (int R = 0; R < BenchRaces; ++R)
    RacesText += Format("section.begin\r\n   Name = Race%d\r\n   GlobalStateMachine.LoadFromFile = .\\data\\machines\\m%d.aix\r\n"
                        "   ObjectCollection.LoadFromFile = .\\data\\races\\r%d.cfg\r\nsection.end\r\n\r\n",
                        R, R % BenchMachines, R);
  BenchWrite(Files[0], RacesText);
  return Files;
}

struct TBenchContent
{
  std::filesystem::path Root;
  std::vector<std::filesystem::path> Files;
  Int64 Bytes = 0;
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  ~TBenchContent() { std::error_code E; std::filesystem::remove_all(Root, E); }
};

TBenchContent& BenchContent()
{
  static TBenchContent Content = [] {
    TBenchContent C;
    C.Root = std::filesystem::temp_directory_path() / ("tervane-objects-bench-" + std::to_string(std::random_device()()));
    SetDefaultPathAccess(paAny);
    // The empty sink drops the messages it is given, and it stays installed for the rest of the
    // process.
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    std::filesystem::create_directories(C.Root);
    // Has to come before the generation, which looks up machines by names relative to this folder.
    SetNativeProgramFolder(C.Root.string());
    C.Files = BenchGenerateContent(C.Root);
    for (const auto& F : C.Files)
      C.Bytes += Int64(std::filesystem::file_size(F));
    return C;
  }();
  // Repeated on each call, so the folder is right even if something else has changed it since the
  // content was made.
  SetNativeProgramFolder(Content.Root.string());
  return Content;
}

void BM_LoadRaces(benchmark::State& AState)
{
  TBenchContent& C = BenchContent();
  const String Name = ".\\data\\races.cfg";
  for (auto _ : AState) {
    // A new object for each pass starts with its own empty machine library, so nothing loaded
    // earlier is reused. Its destruction falls inside the timing too.
    TXRaces Races;
    Races.LoadFromFile(Name);
    // A sample check: the number of races, the size of the last collection and the number of
    // shared machines.
    if (Races.GetRaceCount() != BenchRaces || Races.GetRace(BenchRaces - 1)->CountObjectCollection() != BenchTypesPerRace ||
        Races.StateMachineLibrary()->GetCount() != BenchMachines) {
      AState.SkipWithError("the generated set did not load whole");
      return;
    }
  }
  AState.SetBytesProcessed(AState.iterations() * C.Bytes);
  AState.counters["types"] = BenchRaces * BenchTypesPerRace;
}
BENCHMARK(BM_LoadRaces)->Unit(benchmark::kMillisecond);

// The baseline: the same files parsed as property-tree documents and nothing more.
void BM_ParseContentTrees(benchmark::State& AState)
{
  TBenchContent& C = BenchContent();
  std::vector<String> Names;
  // The names are converted ahead of the loop, which leaves only loading and parsing in the
  // timing.
  for (const auto& F : C.Files)
    Names.push_back(NativeToEngineName(F.string()));
  for (auto _ : AState)
    for (const String& Name : Names) {
      TQVRParserEx Document;
      if (!Document.LoadFromFile(Name)) {
        AState.SkipWithError("a generated file does not parse");
        return;
      }
      benchmark::DoNotOptimize(Document.Count());
    }
  AState.SetBytesProcessed(AState.iterations() * C.Bytes);
}
BENCHMARK(BM_ParseContentTrees)->Unit(benchmark::kMillisecond);

} // namespace
