// group_route_bench.cpp - a 100-member group's route across a world of 512 x 512 cells with rocks
// and two walls, against the bare path search between the same two cells, both in the same run and
// alternating. Reports the mean time of each, their ratio, and the heap allocations a route call
// makes once the members' track points and the world's lists have grown to size, beside those the
// bare search makes by itself.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "game/environment/date_time_manager.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/players.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/random.h"
#include "tools/tool_world/sample_players.h"

namespace {
// Times a whole group route beside the bare path search it is compared with, and counts heap
// allocations in both. The replaced global operator new feeds one counter, which is read before
// and after each half of a round. Both halves use the group's own path object and the same end
// points, search first and route second, so drift in machine speed falls on both. Totals are
// divided by the number of rounds at the end.
std::atomic<Int64> GRbAllocations{0};
}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the engine and the
// standard containers are counted too. The default array form forwards here; over-aligned requests
// do not. Relaxed order is enough because only the total matters.
void* operator new(std::size_t ASize)
{
  GRbAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory, so a request for zero bytes
  // asks for one.
  if (void* P = std::malloc(ASize ? ASize : 1))
    return P;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both delete forms must hand it to free; a null pointer is
// accepted.
void operator delete(void* AP) noexcept { std::free(AP); }
void operator delete(void* AP, std::size_t) noexcept { std::free(AP); }

namespace {

constexpr Integer cRbSide = 512;

Double RbMs(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo)
{
  return std::chrono::duration<Double, std::milli>(ATo - AFrom).count();
}

void BM_GroupSetPosition(benchmark::State& AState)
{
  TXWorld World(cRbSide, cRbSide);
  // Rocks of 3 x 3 to 8 x 8 cells, and two walls across the way with gaps.
  TRandSeedKeeper Keep;
  // A fixed seed lays the same rocks on every run, so results stay comparable.
  RandSeed = 20261216;
  for (Integer K = 0; K < 600; ++K) {
    // Random(6) gives 0 to 5, hence sides of 3 to 8. Rocks are clipped at the far edges: with C =
    // 510 and S = 8 only columns 510 and 511 are blocked.
    const Integer C = Random(cRbSide), R = Random(cRbSide), S = 3 + Random(6);
    for (Integer Y = R; Y < std::min(R + S, cRbSide); ++Y)
      for (Integer X = C; X < std::min(C + S, cRbSide); ++X)
        World.SetCellTag(Y, X, 255);
  }
  // The walls stand in columns 200 and 330, open only at rows 300 to 320 and 150 to 170. The gaps
  // share no row, so a route through both has to bend. Rocks laid earlier can narrow them.
  for (Integer Y = 0; Y < cRbSide; ++Y) {
    if (Y < 300 || Y > 320)
      World.SetCellTag(Y, 200, 255);
    if (Y < 150 || Y > 170)
      World.SetCellTag(Y, 330, 255);
  }
  World.UpdateBlockFlags();
  World.SetDirty(true);

  TXStateMachine Machine;
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  Race->Name = "Sample";
  XAddSampleType(Race, "Pikeman", &Machine, 0, "");
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(128, 128, 8, 8);
  TXDateTimeManager Clock;
  TComponent Project(nullptr);
  TXSamplePlayersServices Services;
  Services.Time = 1;
  TXPlayers Players;
  Players.Races = &Races;
  Players.SpacePartition = &Partition;
  Players.DateTimeManager = &Clock;
  Players.Services = &Services;
  Players.World = &World;
  Players.SetProject(&Project);
  TXPlayer* Player = Players.AddPlayer();
  TXGroup* Group = Player->AddGroup();
  Group->SetDesignTime(false);
  Group->SetRandomOffset(false);
  const TVector3f From{-110, 0, -100}, To{110, 0, 100};
  for (Integer I = 0; I < 100; ++I)
    Group->AddGameObject(Player->CreateGameObject("Sample", "Pikeman", From));
  Group->GameObjectsGrid()->SetGridCols(10);
  Group->GameObjectsGrid()->Rebuild();
  TXPath* Path = Group->CollisionInterface()->Path();
  TAffineVectorList Bare;

  // Puts every member back at the start before setting the target, so each round asks for the same
  // route. These resets run inside the timed span and count towards the route's time and
  // allocations.
  const auto Route = [&] {
    for (TXGameObject* O : Group->GameObjects())
      O->SetPositionNoRayCast(From);
    Group->ResetLastTimeFastCalcCentralPosition();
    Services.Time += 1;
    Group->SetPosition(To);
  };
  Route();                                     // the lists and track points grow to size
  Route();
  Double RouteMs = 0, SearchMs = 0;
  Int64 Calls = 0, Allocations = 0, SearchAllocations = 0, RoutePoints = 0;
  for (auto _ : AState) {
    const Int64 SearchBefore = GRbAllocations.load();
    const auto T0 = std::chrono::steady_clock::now();
    Path->SetStartCell(World.WorldToCell(From));
    Path->SetGoalCell(World.WorldToCell(To));
    // Bare is not filled during the warm-up, so any growth it needs is charged to the first timed
    // search.
    if (Path->FindPath())
      Path->GetPathPoints(&Bare);
    // One time stamp ends the search and starts the route.
    const auto T1 = std::chrono::steady_clock::now();
    SearchAllocations += GRbAllocations.load() - SearchBefore;
    const Int64 Before = GRbAllocations.load();
    Route();
    const auto T2 = std::chrono::steady_clock::now();
    Allocations += GRbAllocations.load() - Before;
    SearchMs += RbMs(T0, T1);
    RouteMs += RbMs(T1, T2);
    RoutePoints = World.VectorList(0)->Count();
    ++Calls;
  }
  // Calls is the divisor of the means below, so zero rounds must leave here.
  if (Calls == 0 || !Group->FindPath()) {
    AState.SkipWithError("no route was found");
    return;
  }
  AState.counters["route_ms"] = RouteMs / Double(Calls);
  AState.counters["search_ms"] = SearchMs / Double(Calls);
  // The floor keeps the ratio finite if the search time measures as zero.
  AState.counters["ratio"] = RouteMs / std::max(SearchMs, 1e-9);
  AState.counters["allocations_per_call"] = Double(Allocations) / Double(Calls);
  AState.counters["search_allocations_per_call"] = Double(SearchAllocations) / Double(Calls);
  AState.counters["route_points"] = Double(RoutePoints);
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  Players.ClearPlayers();
  Races.ClearRaces();
}
BENCHMARK(BM_GroupSetPosition)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

}  // namespace
