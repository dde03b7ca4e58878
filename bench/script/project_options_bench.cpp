// project_options_bench.cpp - the Project unit's options by key, as a settings screen reads and
// writes them: one state run of 100 writes and 100 reads over five keys (switches, a name, a volume
// and a "qual." file name), against the same routines called from C++ in the same run. Counters:
// processor microseconds per read-and-write pair of each side and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/scripting/script_project.h"
#include "platform/program.h"
#include "rtl/format.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchPairs = 100;
const char* const BenchKeys[] = {"ShadowMapEnabled", "DOFEnable", "TextureFilteringQuality", "svgMusic", "qual.tiles"};
const char* const BenchValues[] = {"-1", "0", "tfIsotropic", "0.5", "terrain\\tileblocks.mat"};

const char* const BenchOptionsState = R"(var I, N: Integer;
var Keys, Values: array[0..4] of String;
Keys[0] := 'ShadowMapEnabled'; Keys[1] := 'DOFEnable'; Keys[2] := 'TextureFilteringQuality';
Keys[3] := 'svgMusic'; Keys[4] := 'qual.tiles';
Values[0] := '-1'; Values[1] := '0'; Values[2] := 'tfIsotropic'; Values[3] := '0.5';
Values[4] := 'terrain\tileblocks.mat';
N := 0;
for I := 0 to 99 do
begin
  SetProjectOptionAsString(Keys[I mod 5], Values[I mod 5]);
  if GetProjectOptionAsString(Keys[I mod 5]) = Values[I mod 5] then N := N + 1;
end;
SetIntValueByName('Matched', N);
)";

Integer BenchOptionsCpp()
{
  Integer N = 0;
  for (Integer I = 0; I < BenchPairs; ++I) {
    ScrSetProjectOptionAsString(BenchKeys[I % 5], BenchValues[I % 5]);
    N += ScrGetProjectOptionAsString(BenchKeys[I % 5]) == BenchValues[I % 5];
  }
  return N;
}

void BM_HundredOptionReadsAndWritesFromScriptAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXStateMachine& Machine = World.Machine();
  auto* State = new TXScriptState;
  State->SetName("BenchOptions");
  State->SetCodeText(BenchOptionsState);
  Machine.AddState(State);
  State->Compile();
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    Machine.SetIntValue("Matched", 0);
    double Start = BenchNow();
    Machine.ExecuteState("BenchOptions");
    Script += BenchNow() - Start;
    Start = BenchNow();
    const Integer FromCpp = BenchOptionsCpp();
    Cpp += BenchNow() - Start;
    if (Machine.GetIntValue("Matched") != BenchPairs || FromCpp != BenchPairs) {
      AState.SkipWithError(Format("options did not read back: %d and %d of 100", Machine.GetIntValue("Matched"), FromCpp).c_str());
      return;
    }
  }
  const double Pairs = double(AState.iterations()) * BenchPairs;
  AState.counters["script_us"] = Script / Pairs * 1e6;
  AState.counters["cpp_us"] = Cpp / Pairs * 1e6;
  AState.counters["ratio"] = Script / Cpp;
}

} // namespace

BENCHMARK(BM_HundredOptionReadsAndWritesFromScriptAndFromCpp)->Unit(benchmark::kMillisecond);
