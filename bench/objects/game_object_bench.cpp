// game_object_bench.cpp - one frame of 5,000 walking game objects (the track-point step, the sector
// update and the collision update of each) of which 1,000 tick their state machines, on flat ground
// (argument 0) or standing on a hilly height field at their offset (argument 1), beside a plain loop
// that only moves the same positions towards the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "game/script_host/dm_script.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/random.h"

namespace {

// Builds a small world of races, terrain, partition and player, fills it with objects and times
// how long the partition takes to advance them by one fixed step. Setup runs untimed: object types
// first, then the player's links, then the objects, which need both. A script routine bumps a
// shared tick counter, which is zeroed just before the timed loop and checked after it. The plain
// loop draws its walks from the same seeded generator, so both benchmarks move identical routes
// and count the same number of items.
constexpr Integer cBenchObjects = 5000, cBenchTickers = 1000;
constexpr Double cBenchDelta = 1.0 / 30;

Integer GoBenchTicks = 0;
void GoBenchTick() { ++GoBenchTicks; }

struct TGoBenchWalk
{
  TVector3f From, To;
};

// The walks of the objects: back and forth between two random points of a 200 x 200 square.
std::vector<TGoBenchWalk> GoBenchWalks()
{
  // The fixed seed gives every caller the same walks. Braced lists are evaluated left to right, so
  // the draws go to From.X, From.Z, To.X and To.Z in that order, each from -100 to 99.
  RandSeed = 5;
  std::vector<TGoBenchWalk> W;
  for (Integer I = 0; I < cBenchObjects; ++I)
    W.push_back({{Single(Random(200) - 100), 0, Single(Random(200) - 100)},
                 {Single(Random(200) - 100), 0, Single(Random(200) - 100)}});
  return W;
}

TXObjectItem* GoBenchType(TXRace* ARace, const String& AName, TXStateMachine* AMachine, Integer AInterval,
                          bool AOnGround)
{
  TXObjectItem* Item = XAddSampleType(ARace, AName, AMachine, AInterval, "Tick");
  TXProperties* P = Item->Properties();
  if (AOnGround) {
    TXOffsetProperty* O = P->OffsetProperty();
    O->Enabled = true;
    O->AutoOffset = true;
    O->Offset = {0, 0.1f, 0};
  }
  // A walker still carries the machine and its state; only this option keeps it from ticking.
  if (AInterval <= 0)
    P->StateMachineProperty()->StateMachineProgressOption = smpoNever;
  XSetWalkerSample(P, {0.3f, 0.2f, 30, 0.4f});
  TXCollisionMeshProperty* M = P->CollisionMeshProperty();
  M->UseCustAABBinSP = true;
  M->CustomBoundingAABBMinX = M->CustomBoundingAABBMinZ = -0.4f;
  M->CustomBoundingAABBMaxX = M->CustomBoundingAABBMaxZ = 0.4f;
  return Item;
}

void BM_GameObjectFrame(benchmark::State& AState)
{
  // The library calls this function several times, for each argument and while it settles the
  // iteration count, but the routine must be registered only once per process.
  static bool Registered = false;
  if (!Registered) {
    Registered = true;
    GetDMScript()->SetRunBudget(0);
    GetDMScript()->RegisterRoutine("procedure GoBenchTick()", &GoBenchTick);
  }
  // Declared before the races because locals die in reverse order: the machine outlives the types
  // that were given its address.
  TXStateMachine Machine;
  auto* S = new TXScriptState;
  S->SetName("Tick");
  S->SetCodeText("GoBenchTick();");
  Machine.AddState(S);
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  Race->Name = "Bench";
  const bool OnGround = AState.range(0) != 0;
  GoBenchType(Race, "Ticker", &Machine, 1, OnGround);   // ticks every frame
  GoBenchType(Race, "Walker", &Machine, 0, OnGround);
  // Hills of a few units over the walked square.
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(256, 256);
  // The bounds are inclusive because 256 cells have 257 vertices a side. Heights stay within -3 to
  // 3; vertex (14, 0) gets 3 * sin(1.56), about 3.
  for (Integer J = 0; J <= 256; ++J)
    for (Integer I = 0; I <= 256; ++I)
      Terrain.TerrainData()->SetVertexHeight(I, J, 3 * std::sin(Single(I) / 9) * std::cos(Single(J) / 13));
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(256, 256, 8, 8);
  Partition.ProgressMode = sppmFullList;
  TXDateTimeManager Clock;
  TXPlayer Player;
  std::vector<TXPlayer*> Peers{&Player};
  Player.SetRaces(&Races);
  Player.SetSpacePartition(&Partition);
  Player.SetDateTimeManager(&Clock);
  Player.SetPeers(&Peers);
  if (OnGround)
    Player.SetTerrain(&Terrain);
  const std::vector<TGoBenchWalk> Walks = GoBenchWalks();
  for (Integer I = 0; I < cBenchObjects; ++I) {
    const TGoBenchWalk& W = Walks[size_t(I)];
    TXGameObject* G = Player.CreateGameObject("Bench", I < cBenchTickers ? "Ticker" : "Walker", W.From);
    TXTrackPoint* T = G->TrackPoint();
    T->AddPoint(W.From);
    T->AddPoint(W.To);
    T->SetMovementMode(mmDoTrackListLoop);
    // The object is created on point 0, so it starts out towards point 1.
    T->SetCurrentPointIndex(1);
  }
  Double Time = 0;
  GoBenchTicks = 0;
  Integer Frames = 0;
  for (auto _ : AState) {
    Time += cBenchDelta;
    Partition.Advance({cBenchDelta, Time});
    ++Frames;
  }
  // Extra ticks pass, missing ones do not: 100 frames need at least 100,000.
  if (GoBenchTicks < Frames * cBenchTickers)
    AState.SkipWithError("the tickers did not tick every frame");
  Integer Contacts = 0;
  for (Integer I = 0; I < Partition.Count(); ++I)
    if (auto* G = dynamic_cast<TXGameObject*>(Partition.GetChild(I)))
      Contacts += G->GetCollidedObjectCount();
  // Halved because both objects of a touching pair count the contact. The sum is read once, after
  // the last frame.
  AState.counters["contacts"] = Contacts / 2;
  AState.counters["ticks/frame"] = Frames ? Double(GoBenchTicks) / Frames : 0;
  AState.SetItemsProcessed(AState.iterations() * cBenchObjects);
  // Comes after the contact count, which reads the children, and while the races, clock and player
  // they were built with still exist.
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
}
BENCHMARK(BM_GameObjectFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same positions moved the same way by a plain loop: the floor of what a frame can cost.
void BM_PlainPositionLoop(benchmark::State& AState)
{
  const std::vector<TGoBenchWalk> Walks = GoBenchWalks();
  std::vector<TVector3f> Pos(Walks.size());
  std::vector<int> Leg(Walks.size(), 1);
  for (size_t I = 0; I < Walks.size(); ++I)
    Pos[I] = Walks[I].From;
  // 33.3 ms * 0.3 / 100 gives 0.1 units a frame.
  const Single Step = Single(cBenchDelta * 1000 * 0.3 / 100);
  for (auto _ : AState) {
    for (size_t I = 0; I < Pos.size(); ++I) {
      const TVector3f& T = Leg[I] ? Walks[I].To : Walks[I].From;
      const Single DX = T.X - Pos[I].X, DZ = T.Z - Pos[I].Z;
      const Single L = std::hypot(DX, DZ);
      // Landing exactly on the point also covers a zero distance, which the division below could
      // not take. From 0.25 away the object moves 0.1 twice, then snaps over the last 0.05 and
      // turns round.
      if (L <= Step) {
        Pos[I] = T;
        Leg[I] ^= 1;
      } else {
        Pos[I].X += DX / L * Step;
        Pos[I].Z += DZ / L * Step;
      }
    }
    benchmark::DoNotOptimize(Pos.data());
  }
  AState.SetItemsProcessed(AState.iterations() * Integer(Pos.size()));
}
BENCHMARK(BM_PlainPositionLoop)->Unit(benchmark::kMillisecond);

} // namespace
