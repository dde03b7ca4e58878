// game_object_script_bench.cpp - the GameObject unit's placement routines from object states beside the
// same calls from C++ in the same run: 1,000 banners of the script world, each the owner of one run
// of a state that makes 20 placement calls (getters and setters of position, scale, angles,
// direction, movement and distance), against the same 20 routines called from C++ on each banner.
// Counters: processor nanoseconds per call of each (the script side with its state runs) and their
// ratio. The track-point benchmark does the same with a state that sets a track point target and
// reads five track-point getters, the work of one unit's tick.
#include <benchmark/benchmark.h>

#include <ctime>

#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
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

// The thread's processor time: the machine may be shared, and a preempted side would look slower.
double BenchNow()
{
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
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

// 1,000 banners of the script world, each with a track point of its own, and a machine with the
// state; times each state run with its owner beside the C++ calls on each banner. Checks one banner's
// target first.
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
  TXStateMachine Machine;
  auto* State = new TXScriptState;
  State->SetName("Bench");
  State->SetCodeText(ACode);
  Machine.AddState(State);
  State->Compile();
  std::vector<Integer> Handles;
  for (TXGameObject* O : Objects) {
    O->GetOwnTrackPoint();
    Handles.push_back(Integer(O->Handle()));
  }

  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    for (TXGameObject* O : Objects) {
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
  if (ACpp == &BenchTrackCpp && Objects.back()->TrackPoint()->ExtPoint.X != 4) {
    AState.SkipWithError("the states set no track point target");
    return;
  }
  const double Calls = double(AState.iterations()) * BenchObjects * ACalls;
  AState.counters["script_ns"] = Script / Calls * 1e9;
  AState.counters["cpp_ns"] = Cpp / Calls * 1e9;
  AState.counters["ratio"] = Script / Cpp;
}

void BM_PlacementFromObjectStatesAndFromCpp(benchmark::State& AState)
{
  BenchStatesAgainstCpp(AState, BenchState, &BenchCpp, BenchCallsPerState);
}

void BM_TrackPointFromObjectStatesAndFromCpp(benchmark::State& AState)
{
  BenchStatesAgainstCpp(AState, BenchTrackState, &BenchTrackCpp, BenchTrackCallsPerState);
}

} // namespace

BENCHMARK(BM_PlacementFromObjectStatesAndFromCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackPointFromObjectStatesAndFromCpp)->Unit(benchmark::kMillisecond);
