// game_object_script_bench.cpp - the GameObject unit's placement routines from object states beside the
// same calls from C++ in the same run: 1,000 banners of the script world, each the owner of one run
// of a state that makes 20 placement calls (getters and setters of position, scale, angles,
// direction, movement and distance), against the same 20 routines called from C++ on each banner.
// Counters: processor nanoseconds per call of each (the script side with its state runs) and their
// ratio. The track-point benchmark does the same with a state that sets a track point target and
// reads five track-point getters, the work of one unit's tick; the enemy-search benchmark with
// 2,000 swordsmen in touching ranks of Red and Blue, each state looking for a collided enemy and
// using five variable accessors. The flood benchmark spreads a state along the ranks of 1,000
// touching friends, beside the same state run on each of them from C++.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "game/project/project.h"
#include "game/scripting/script_game_object.h"
#include "platform/program.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchObjects = 1000;
constexpr Integer BenchCallsPerState = 20;

const char* const BenchState = R"(var H: Integer;
var X, Y, Z: Float;
H := GetGameObjectMyHandle();
X := GetGameObjectMyPositionX();
Y := GetGameObjectMyPositionY();
Z := GetGameObjectPositionZByHandle(H);
SetGameObjectMyPosition(X + 0.01, Y, Z);
SetGameObjectPositionByHandle(H, X, Y, Z);
X := GetGameObjectScaleXByHandle(H);
SetGameObjectScaleByHandle(H, X, X, X);
X := GetGameObjectTurnAngleByHandle(H);
SetGameObjectTurnAngleByHandle(H, X + 1);
GameObjectMoveByHandle(H, 0.01);
GameObjectTranslateByHandle(H, 0, 0, -0.01);
GetGameObjectDirectionByHandle(H, X, Y, Z);
SetGameObjectOrientationByHandle(H, 0, 1, 0, X, Y, Z);
X := GetGameObjectMyTransformedVirtualDirectionX();
Y := GetGameObjectVirtualUpYByHandle(H);
GameObjectTurnByHandle(H, 1);
X := GetGameObjectOffsetYByHandle(H);
X := GetGameObjectDistanceToByHandle(H, H);
X := GetGameObjectMyScaleY();
)";

// The same 20 routines (as the unit's table names them), called from C++.
void BenchCpp(Integer H)
{
  constexpr auto Cast = &TXDMScript::CastGameObject;
  Single X = XGoAxis<&XGoPosition, 0>(H), Y = XGoAxis<&XGoPosition, 1>(H), Z = XGoAxis<&XGoPosition, 2>(H);
  ScrSetGameObjectPositionByHandle(H, X + 0.01f, Y, Z);
  ScrSetGameObjectPositionByHandle(H, X, Y, Z);
  X = XGoAxis<&XGoScale, 0, 1.0f>(H);
  ScrSetGameObjectScaleByHandle(H, X, X, X);
  X = XGet<Cast, &TQVRBaseSceneObject::TurnAngle>(H);
  XGoCall<&TQVRBaseSceneObject::SetTurnAngle>(H, X + 1);
  XGoCall<&TQVRBaseSceneObject::MoveForward>(H, 0.01f);
  XGoCall<&TQVRBaseSceneObject::Translate>(H, 0, 0, -0.01f);
  TXGameObject* O = GetDMScript()->CastGameObject(H);
  const TVector4f D = O->Direction()->AsVector();
  ScrSetGameObjectOrientationByHandle(H, 0, 1, 0, D.X, D.Y, D.Z);
  X = XGoAxis<&XGoTransformedVirtualDirection, 0>(H);
  Y = XGoAxis<&XGoVirtualUp, 1>(H);
  XGoCall<&TQVRBaseSceneObject::Turn>(H, 1);
  X = XGet<Cast, &TXGameObject::GetOffsetY>(H);
  X = ScrGetGameObjectDistanceToByHandle(H, H);
  X = XGoAxis<&XGoScale, 1, 1.0f>(H);
  benchmark::DoNotOptimize(X + Y);
}

constexpr Integer BenchTrackCallsPerState = 7;

const char* const BenchTrackState = R"(var H, N: Integer;
var S: Float;
H := GetGameObjectMyHandle();
SetGameObjectTrackPointExtPoint(H, 4, 0, -3);
N := GetGameObjectMyTrackPointCount();
N := GetGameObjectTrackPointMovementModeIntByHandle(H);
S := GetGameObjectMyTrackPointMoveStep();
S := GetGameObjectEpsilonDistanceByHandle(H);
N := GetGameObjectTrackPointCurrentPointIndexByHandle(H);
)";

// The same 7 routines, called from C++.
void BenchTrackCpp(Integer H)
{
  constexpr auto Cast = &TXDMScript::CastGameObject;
  ScrSetGameObjectTrackPointExtPoint(H, 4, 0, -3);
  Integer N = XGet<Cast, &XGoTrackPointCount>(H);
  N += XGet<Cast, &XGoMovementMode>(H);
  Single S = XGet<Cast, &XTrackField<&TXTrackPoint::MoveStep>::Get>(H);
  S += XGet<Cast, &XTrackField<&TXTrackPoint::EpsilonDistance>::Get, 1.0f>(H);
  N += XGet<Cast, &XGoCurrentPointIndex>(H);
  benchmark::DoNotOptimize(N + S);
}

// Runs the state once with each object as the owner of its machine, then the C++ calls on each
// object, and reports both per call (ACalls calls a state) and their ratio.
void BenchTimeStates(benchmark::State& AState, const std::vector<TXGameObject*>& AObjects, const char* ACode,
                     void (*ACpp)(Integer), Integer ACalls)
{
  TXStateMachine Machine;
  auto* State = new TXScriptState;
  State->SetName("Bench");
  State->SetCodeText(ACode);
  Machine.AddState(State);
  State->Compile();
  std::vector<Integer> Handles;
  for (TXGameObject* O : AObjects)
    Handles.push_back(Integer(O->Handle()));
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    for (TXGameObject* O : AObjects) {
      Machine.SetOwner(O, &XHandleClassGameObject);
      Machine.ExecuteStateIndex(0);
    }
    Script += BenchNow() - Start;
    Start = BenchNow();
    for (const Integer H : Handles)
      ACpp(H);
    Cpp += BenchNow() - Start;
  }
  Machine.SetOwner(nullptr);
  const double Calls = double(AState.iterations()) * double(AObjects.size()) * ACalls;
  AState.counters["script_ns"] = Script / Calls * 1e9;
  AState.counters["cpp_ns"] = Cpp / Calls * 1e9;
  AState.counters["ratio"] = Script / Cpp;
}

// 1,000 banners of the script world, each with a track point of its own; checks one banner's
// target after the runs.
void BenchStatesAgainstCpp(benchmark::State& AState, const char* ACode, void (*ACpp)(Integer), Integer ACalls)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  std::vector<TXGameObject*> Objects;
  for (Integer I = 0; I < BenchObjects; ++I)
    if (TXGameObject* O = World.Red()->CreateGameObject("Kingdom", "Banner", {Single(I % 40) - 20, 0, Single(I / 40) - 12}))
      Objects.push_back(O);
  if (Objects.size() != size_t(BenchObjects)) {
    AState.SkipWithError("the banners were not made");
    return;
  }
  for (TXGameObject* O : Objects)
    O->GetOwnTrackPoint();
  BenchTimeStates(AState, Objects, ACode, ACpp, ACalls);
  if (ACpp == &BenchTrackCpp && Objects.back()->TrackPoint()->ExtPoint.X != 4)
    AState.SkipWithError("the states set no track point target");
}

void BM_PlacementFromObjectStatesAndFromCpp(benchmark::State& AState)
{
  BenchStatesAgainstCpp(AState, BenchState, &BenchCpp, BenchCallsPerState);
}

void BM_TrackPointFromObjectStatesAndFromCpp(benchmark::State& AState)
{
  BenchStatesAgainstCpp(AState, BenchTrackState, &BenchTrackCpp, BenchTrackCallsPerState);
}

constexpr Integer BenchUnits = 2000;
constexpr Integer BenchUnitCallsPerState = 7;

const char* const BenchEnemyState = R"(var H, E, V: Integer;
var F: Float;
H := GetGameObjectMyHandle();
E := GetGameObjectDoFindEnemyStateLogic0(H, 0, 0, 7, 255, 1);
V := GetGameObjectMyIntValueInd(0);
SetGameObjectMyIntValueInd(1, V + E);
F := GetGameObjectFloatValueIndByHandle(H, 2);
SetGameObjectBoolValueByHandle(H, 'Seen', E <> 0);
if GetGameObjectMyBoolValue('Seen') then V := V + 1;
)";

// The same 7 routines, called from C++ (the My forms through their by-handle routines).
void BenchEnemyCpp(Integer H)
{
  const Integer E = ScrGetGameObjectDoFindEnemyStateLogic0(H, 0, 0, 7, 255, 1);
  Integer V = XVarGetInd<&XGoMachine, Integer>(H, 0);
  XVarSetInd<&XGoMachine, Integer>(H, 1, V + E);
  const Single F = XVarGetInd<&XGoMachine, Single>(H, 2);
  XVarSet<&XGoMachine, bool>(H, "Seen", E != 0);
  if (XVarGet<&XGoMachine, bool>(H, "Seen"))
    ++V;
  benchmark::DoNotOptimize(V + F + Single(GetDMScript()->CastGameObject(H) != nullptr));
}

// Swordsmen of the world's Red (and, with ABlue, of Blue by a chessboard) in ranks along x one unit
// apart, so that each touches its neighbours. Their type runs no state on contact: the bench times
// the calls, not the engine's contact states.
std::vector<TXGameObject*> BenchRanks(XScriptTestWorld& AWorld, Integer ACount, Integer APerRank, bool ABlue)
{
  TXObjectItem* Type = AWorld.Project().Races()->RaceByName("Kingdom")->FindObjectByBaseName("Swordsman");
  Type->Properties()->CollisionMeshProperty()->CollidedStateName.clear();
  std::vector<TXGameObject*> Units;
  for (Integer I = 0; I < ACount; ++I) {
    const Integer X = I % APerRank, Z = I / APerRank;
    TXPlayer* P = ABlue && (X + Z) % 2 ? AWorld.Blue() : AWorld.Red();
    if (TXGameObject* O = P->CreateGameObject("Kingdom", "Swordsman", {Single(X - APerRank / 2), 0, Single(Z) - 20}))
      Units.push_back(O);
  }
  return Units;
}

void BM_EnemySearchAndVariablesFromObjectStatesAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  World.Red()->AddEnemyPlayer(World.Blue());
  World.Blue()->AddEnemyPlayer(World.Red());
  const std::vector<TXGameObject*> Units = BenchRanks(World, BenchUnits, 50, true);
  if (Units.size() != size_t(BenchUnits) || Units[60]->GetCollidedObjectCount() < 4) {
    AState.SkipWithError("the ranks were not made");
    return;
  }
  // Every unit's first variable differs from 0: the search finds the first enemy it touches.
  for (TXGameObject* O : Units)
    O->GetStateMachine()->SetIntValueInd(0, 3);
  if (ScrGetGameObjectDoFindEnemyStateLogic0(Integer(Units[60]->Handle()), 0, 0, 7, 255, 1) == 0) {
    AState.SkipWithError("no enemy found");
    return;
  }
  BenchTimeStates(AState, Units, BenchEnemyState, &BenchEnemyCpp, BenchUnitCallsPerState);
}

void BM_FriendFloodOverTouchingRanks(benchmark::State& AState)
{
  constexpr Integer Count = 1000, PerRank = 40;
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  const std::vector<TXGameObject*> Units = BenchRanks(World, Count, PerRank, false);
  if (Units.size() != size_t(Count)) {
    AState.SkipWithError("the ranks were not made");
    return;
  }
  const Integer Walk = Units[0]->GetStateMachine()->IndexOfState("Walk");
  Integer Reached = 0;
  double Flood = 0, Direct = 0;
  for (auto _ : AState) {
    for (TXGameObject* O : Units)
      O->CollidedTag = 0;
    // From the first unit of each rank, forwards: each reached unit has the one before behind it.
    double Start = BenchNow();
    for (Integer R = 0; R < Count / PerRank; ++R)
      ScrGameObjectDoProcessFriendsStateLogic1(Integer(Units[size_t(R * PerRank)]->Handle()), 90, 0, 0, 0, 1, "Walk", 0, 2);
    Flood += BenchNow() - Start;
    Reached = 0;
    for (TXGameObject* O : Units)
      Reached += O->CollidedTag == 1;
    Start = BenchNow();
    for (TXGameObject* O : Units)
      O->ExecuteStateIndex(Walk);
    Direct += BenchNow() - Start;
  }
  if (Reached != Count) {
    AState.SkipWithError("the flood did not reach every unit");
    return;
  }
  const double Runs = double(AState.iterations()) * Count;
  AState.counters["flood_ns_per_unit"] = Flood / Runs * 1e9;
  AState.counters["state_run_ns"] = Direct / Runs * 1e9;
  AState.counters["ratio"] = Flood / Direct;
}

} // namespace

BENCHMARK(BM_EnemySearchAndVariablesFromObjectStatesAndFromCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FriendFloodOverTouchingRanks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlacementFromObjectStatesAndFromCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackPointFromObjectStatesAndFromCpp)->Unit(benchmark::kMillisecond);
