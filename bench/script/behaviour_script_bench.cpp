// behaviour_script_bench.cpp - the Behaviour unit from a state beside the same work from C++ in the
// same run: 1,000 pairs of BehaviourCreate (unique, so the rotation made by the first pair is found
// again and restarted) and GetBehaviourByKey (the last of eight keyed tilts) on the world's knight,
// against XCreateBehaviourByClassName, the restart and the keyed lookup of its collection from C++.
// Counters: processor nanoseconds per pair of each (the script side with its state run) and their
// ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "platform/program.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchPairs = 1000;

const char* const BenchState = R"(var H, B, I: Integer;
H := GetGameObjectMyHandle();
for I := 1 to 1000 do begin
  B := BehaviourCreate(H, 'TXRotationBehaviour', True, False);
  B := GetBehaviourByKey(H, 'tilt7');
end;
)";

void BM_BehaviourCreateAndKeyFromStateAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXGameObject* Knight = World.Knight();
  for (Integer I = 0; I < 8; ++I)
    XCreateBehaviourByClassName(Knight, "TXTiltBehaviour", false, false, "tilt" + std::to_string(I));
  TXStateMachine Machine;
  auto* State = new TXScriptState;
  State->SetName("Bench");
  State->SetCodeText(BenchState);
  Machine.AddState(State);
  State->Compile();
  Machine.SetOwner(Knight, &XHandleClassGameObject);
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    Machine.ExecuteStateIndex(0);
    Script += BenchNow() - Start;
    Start = BenchNow();
    for (Integer I = 0; I < BenchPairs; ++I) {
      TQVRBaseBehaviour* B = XCreateBehaviourByClassName(Knight, "TXRotationBehaviour", false, true);
      B->Restart();
      benchmark::DoNotOptimize(Knight->Behaviours()->IndexOfName("tilt7"));
    }
    Cpp += BenchNow() - Start;
  }
  Machine.SetOwner(nullptr);
  if (Knight->Behaviours()->Count() != 9)
    AState.SkipWithError("the state made more than one rotation");
  const double Pairs = double(AState.iterations()) * BenchPairs;
  AState.counters["script_ns"] = Script / Pairs * 1e9;
  AState.counters["cpp_ns"] = Cpp / Pairs * 1e9;
  AState.counters["ratio"] = Script / Cpp;
}

}  // namespace

BENCHMARK(BM_BehaviourCreateAndKeyFromStateAndFromCpp)->Unit(benchmark::kMicrosecond);
