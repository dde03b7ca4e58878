// player_script_bench.cpp - the Player unit from scripts beside the same work from C++ in the same
// run: an AI tick of 8 players, each the owner of one run of a state that reads 20 player and army
// getters and lays its stretch rows out in a classic attack, against the same routines (as the
// unit's table names them) called from C++ for each player. Counters: processor microseconds per
// player of each side, and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/scripting/script_player.h"
#include "platform/program.h"
#include "rtl/format.h"
#include "tools/script_world/script_test_world.h"

namespace {

// Builds eight players with equal armies in one test world, then times a script run and a
// BenchTickCpp call for each of them in every iteration. BenchSide has to finish for all players
// before timing starts, because both sides read army 0 and lay out the stretch rows it filled. One
// compiled machine serves all players: its owner is changed before each run and the script asks
// for the current player, while the C++ side is handed integer handles collected beforehand. The
// two times are summed apart and divided by player ticks at the end.
constexpr Integer BenchPlayers = 8;

// Four bands of four knights for the player near (AX, AZ), in one army and in its stretch rows.
void BenchSide(TXPlayer* APlayer, Single AX, Single AZ)
{
  for (Integer B = 0; B < 4; ++B) {
    TXGroup* G = APlayer->AddGroup();
    G->Name = "Band" + IntToStr(B);
    // I % 2 and I / 2 make a 2 by 2 square with steps of 2 inside a band, and B does the same with
    // steps of 5 between bands. Knight 3 of band 3 stands at (AX + 7, AZ + 7), so a side covers 7
    // by 7.
    for (Integer I = 0; I < 4; ++I)
      if (TXGameObject* O = APlayer->CreateGameObject("Kingdom", "Knight", {AX + 5 * Single(B % 2) + 2 * Single(I % 2), 0, AZ + 5 * Single(B / 2) + 2 * Single(I / 2)}))
        G->AddGameObject(O);
    // The limits and the column count are set before Rebuild, so the grid is rebuilt with them:
    // two columns for four knights.
    G->SetMinX(2);
    G->SetMinY(2);
    G->GameObjectsGrid()->SetGridCols(2);
    G->GameObjectsGrid()->Rebuild();
    G->CalcCentralPosition();
    APlayer->StretchGroups()->AppendGroup(G);
  }
  // Armies are worked out once all four bands have their members and central positions; the
  // rectangles come second because they belong to the armies just formed.
  APlayer->Armies()->CalcGroupsInArmiesByDistance();
  APlayer->Armies()->CalcRectanglesInArmies(false);
}

// Must stay in step with BenchTickCpp call by call, or the ratio compares different work. Only the
// fetch of P has no counterpart there, since C++ receives the handle as its parameter.
const char* const BenchTickState = R"(var P, I: Integer;
var X: Float;
var S: String;
var B: Boolean;
P := GetPlayerCurrentPlHandle();
I := GetPlayerArmiesCountByHandle(P, False);
I := GetPlayerGroupsCountInArmyByHandle(P, 0, False);
S := GetPlayerArmyNameOfIndex(P, 0, False);
X := GetPlayerArmyWidthByHandle(P, 0, False);
X := GetPlayerArmyHeightByHandle(P, 0, False);
I := GetPlayerArmyIndexOfNameByHandle(P, 'Army1', False);
S := GetPlayerArmyTagByHandle(P, 0, False);
B := GetPlayerArmyValueKeyExistedByHandle(P, 0, False, 'Turn');
X := GetPlayerArmyDistanceToPointByHandle(P, 0, 0, 0);
I := GetPlayerArmyIntValueByHandle(P, 0, False, 'Turn');
S := GetPlayerNameByHandle(P);
I := GetPlayerIndexByHandle(P);
S := GetPlayerControlModeByHandle(P);
I := GetPlayerCountOfGroupsByHandle(P);
I := GetPlayerCountOfEnemyPlayersByHandle(P);
I := GetPlayerGameObjectsCountByHandle(P);
B := GetPlayersGlobalStateMachineEnabled(P);
I := GetPlayerStretchBrushGroupsCount(P);
I := GetPlayerFirstCubeByHandle(P);
X := GetPlayerCubeRandomValue(P);
B := ProcessPlayerSLogicFrmClassicAttack(P, 5, 5, True, 0, 1);
)";

// The same routines from C++.
void BenchTickCpp(Integer P)
{
  // Passed to XGet as a template argument, so each C++ call also starts from the integer handle
  // and not from a ready TXPlayer pointer.
  constexpr auto Cast = &TXDMScript::CastPlayer;
  Single X = 0;
  Integer I = 0;
  String S;
  bool B = false;
  I += ScrGetPlayerArmiesCountByHandle(P, false);
  I += ScrGetPlayerGroupsCountInArmyByHandle(P, 0, false);
  S = ScrGetPlayerArmyNameOfIndex(P, 0, false);
  X += ScrGetPlayerArmyWidthByHandle(P, 0, false);
  X += ScrGetPlayerArmyHeightByHandle(P, 0, false);
  I += ScrGetPlayerArmyIndexOfNameByHandle(P, "Army1", false);
  S = ScrGetPlayerArmyTagByHandle(P, 0, false);
  B ^= ScrGetPlayerArmyValueKeyExistedByHandle(P, 0, false, "Turn");
  X += ScrGetPlayerArmyDistanceToPointByHandle(P, 0, 0, 0);
  I += XStackGet<&XPlArmyValues, Integer>(P, 0, false, "Turn");
  S = XGet<Cast, &TXPlayer::Name>(P);
  I += XGet<Cast, &TXPlayer::GetPlayerIndex, -1>(P);
  S = ScrGetPlayerControlModeByHandle(P);
  I += XGet<Cast, &TXPlayer::GroupCount>(P);
  I += XGet<Cast, &TXPlayer::GetEnemyPlayerCount>(P);
  I += XGet<Cast, &TXPlayer::GetGameObjectCount>(P);
  B ^= XGet<Cast, &TXPlayer::GlobalStateMachineEnabled>(P);
  I += XGet<&XPlRows, &TXStretchGroupCollection::GetCount>(P);
  I += XGet<Cast, &TXPlayer::FirstCube>(P);
  X += XGet<Cast, &TXPlayer::GetRandomValue>(P);
  B ^= XPlFormation<fkClassicAttack>(P, 5, 5, true, 0, 1);
  // Without these sinks the compiler could drop calls whose results are not used.
  benchmark::DoNotOptimize(X);
  benchmark::DoNotOptimize(I);
  benchmark::DoNotOptimize(S);
  benchmark::DoNotOptimize(B);
}

void BM_AITickOfEightPlayers(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXPlayers* Players = World.Project().Players();
  while (Players->GetPlayerCount() < BenchPlayers)
    Players->AddPlayer()->SetPlayerRace(World.Red()->PlayerRace());
  std::vector<TXPlayer*> Sides;
  for (Integer I = 0; I < BenchPlayers; ++I) {
    Sides.push_back(Players->GetPlayer(I));
    // Four sides to a row, 14 apart in X, with the rows 24 apart in Z: player 5 starts at (-14,
    // 4). As a side is 7 across, neighbours do not overlap.
    BenchSide(Sides.back(), -28 + 14 * Single(I % 4), -20 + 24 * Single(I / 4));
  }
  if (Sides[0]->Armies()->GetArmyCount() == 0) {
    AState.SkipWithError("the armies were not made");
    return;
  }
  // A trial layout outside the timing, so that a formation that fails ends the benchmark instead
  // of being measured.
  if (!XPlFormation<fkClassicAttack>(Integer(Sides[0]->Handle()), 5, 5, true, 0, 1)) {
    AState.SkipWithError("the classic attack was not laid out");
    return;
  }
  const auto Machine = BenchMachine(BenchTickState);
  std::vector<Integer> Handles;
  for (TXPlayer* P : Sides)
    Handles.push_back(Integer(P->Handle()));
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    for (TXPlayer* P : Sides) {
      // The change of owner counts as script time, because it is how a run gets its player.
      Machine->SetOwner(P, &XHandleClassPlayer);
      Machine->ExecuteStateIndex(0);
    }
    Script += BenchNow() - Start;
    Start = BenchNow();
    for (const Integer H : Handles)
      BenchTickCpp(H);
    Cpp += BenchNow() - Start;
  }
  Machine->SetOwner(nullptr);
  // One iteration is eight player ticks: 100 iterations give 800, and 0.004 s over them is 5
  // microseconds each.
  const double Runs = double(AState.iterations()) * BenchPlayers;
  AState.counters["script_us"] = Script / Runs * 1e6;
  AState.counters["cpp_us"] = Cpp / Runs * 1e6;
  AState.counters["ratio"] = Script / Cpp;
}

} // namespace

BENCHMARK(BM_AITickOfEightPlayers)->Unit(benchmark::kMillisecond);
