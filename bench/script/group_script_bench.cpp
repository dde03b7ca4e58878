// group_script_bench.cpp - the Group unit from scripts beside the same work from C++ in the same
// run. Broadcast: one state run on every member of a band of 500 knights through
// SetGroupGameObjectsExecuteStateByHandle, against running the state by name on the same 500
// knights from C++. Geometry: 100 groups, each the owner of one run of a state that reads 10
// geometry getters, against the same 10 routines called from C++ on each group. Counters:
// processor nanoseconds per member (broadcast) or per call (geometry) of each side, and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/scripting/script_group.h"
#include "platform/program.h"
#include "rtl/format.h"
#include "tools/script_world/script_test_world.h"

namespace {

// A group of Red with ACount knights two units apart, in rows of AColumns, from the corner (AX, AZ).
TXGroup* BenchGroup(XScriptTestWorld& AWorld, Integer ACount, Integer AColumns, Single AX, Single AZ)
{
  TXGroup* G = AWorld.Red()->AddGroup();
  for (Integer I = 0; I < ACount; ++I)
    if (TXGameObject* O = AWorld.Red()->CreateGameObject(
            "Kingdom", "Knight", {AX + 2 * Single(I % AColumns), 0, AZ + 2 * Single(I / AColumns)}))
      G->AddGameObject(O);
  G->GameObjectsGrid()->SetGridCols(AColumns);
  G->GameObjectsGrid()->Rebuild();
  return G;
}

constexpr Integer BenchMembers = 500;

void BM_BroadcastOfOneStateToFiveHundredMembers(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXGroup* G = BenchGroup(World, BenchMembers, 25, -25, -20);
  if (G->GetCountGameObjects() != BenchMembers) {
    AState.SkipWithError("the knights were not made");
    return;
  }
  const auto Machine = BenchMachine("SetGroupGameObjectsExecuteStateByHandle(" + IntToStr(XGroupScriptHandle(G)) +
                                    ", 'Walk');");
  const std::vector<TXGameObject*> Members = G->GameObjects();
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    Machine->ExecuteStateIndex(0);
    Script += BenchNow() - Start;
    Start = BenchNow();
    for (TXGameObject* O : Members)
      O->ExecuteState("Walk");
    Cpp += BenchNow() - Start;
  }
  const double Runs = double(AState.iterations()) * BenchMembers;
  AState.counters["script_ns"] = Script / Runs * 1e9;
  AState.counters["cpp_ns"] = Cpp / Runs * 1e9;
  AState.counters["ratio"] = Script / Cpp;
}

constexpr Integer BenchGroups = 100;
constexpr Integer BenchGetters = 10;

const char* const BenchGeometryState = R"(var G: Integer;
var X: Float;
G := GetGroupCurrentGRHandle();
X := GroupGetPositionXByHandle(G);
X := GroupGetPositionZByHandle(G);
X := GroupGetDirectionXByHandle(G);
X := GroupGetCentralPositionXByHandle(G);
X := GetAngleViaDirectionByHandle(G);
X := GetInvertAngleViaDirectionByHandle(G);
X := GroupGetRadiusByHandle(G);
X := GroupGetAbsoluteWidthByHandle(G);
X := GroupGetTopLeftCoordXByHandle(G);
X := GroupGetCenterFirstRowZByHandle(G);
)";

// The same 10 routines (as the unit's table names them), called from C++.
void BenchGeometryCpp(Integer H)
{
  constexpr auto Cast = &TXDMScript::GroupFromHandle;
  Single X = XGrAxis<&XGroupPosition, 0>(H);
  X += XGrAxis<&XGroupPosition, 2>(H);
  X += XGrAxis<&XGroupDirection, 0>(H);
  X += XGrAxis<&XGroupCentralPosition, 0>(H);
  X += XGet<Cast, &TXGroup::GetAngleViaDirection>(H);
  X += XGet<Cast, &TXGroup::GetInvertAngleViaDirection, 180>(H);
  X += XGet<Cast, &TXGroup::GetRadius>(H);
  X += XGet<Cast, &TXGroup::GetAbsoluteWidth>(H);
  X += XGrAxis<&XGroupTopLeft, 0>(H);
  X += XGrAxis<&XGroupFirstRowCenter, 2>(H);
  benchmark::DoNotOptimize(X);
}

void BM_TenGeometryGettersOfAHundredGroups(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  std::vector<TXGroup*> Groups;
  for (Integer I = 0; I < BenchGroups; ++I)
    Groups.push_back(BenchGroup(World, 4, 2, -25 + 5 * Single(I % 10), -25 + 5 * Single(I / 10)));
  const auto Machine = BenchMachine(BenchGeometryState);
  std::vector<Integer> Handles;
  for (TXGroup* G : Groups)
    Handles.push_back(XGroupScriptHandle(G));
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    for (TXGroup* G : Groups) {
      Machine->SetOwner(G, &XHandleClassGroup);
      Machine->ExecuteStateIndex(0);
    }
    Script += BenchNow() - Start;
    Start = BenchNow();
    for (const Integer H : Handles)
      BenchGeometryCpp(H);
    Cpp += BenchNow() - Start;
  }
  Machine->SetOwner(nullptr);
  const double Calls = double(AState.iterations()) * BenchGroups * BenchGetters;
  AState.counters["script_ns"] = Script / Calls * 1e9;
  AState.counters["cpp_ns"] = Cpp / Calls * 1e9;
  AState.counters["ratio"] = Script / Cpp;
}

} // namespace

BENCHMARK(BM_BroadcastOfOneStateToFiveHundredMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenGeometryGettersOfAHundredGroups)->Unit(benchmark::kMillisecond);
