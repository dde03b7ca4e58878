// stage_script_bench.cpp - the Camera unit in a cut-scene frame: 30 calls a frame, the getters and
// setters of fifteen camera settings (fog, mark speeds, depth of view, flags), for 100 frames in one
// state run, against the same accessors called from C++ in the same run. Counters: processor
// microseconds per frame of each side and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/scripting/script_stage.h"
#include "platform/program.h"
#include "tools/script_world/script_test_world.h"

namespace {

// Drives the test project's one camera through the same 100 frames twice in each iteration, first
// by a compiled script state and then by BenchFramesCpp. Each side's time is summed apart, and
// after each side the camera is read directly to see that the last frame's values arrived. The
// state is added to the world's machine and compiled before the loop, so compiling is not timed.
// This constant must equal the literal 100 in the script's loop, since the times of both sides are
// divided by it.
constexpr Integer BenchFrames = 100;

// Each getter's result overwrites F or B and often feeds the next setter, so the order of the
// lines decides the values. In frame 100 F starts at 50, the fog end gets 90, and the offset gets
// the 0.25 just read back as the power. BenchFramesCpp has to repeat the same chain.
const char* const BenchFrameState = R"(var I: Integer;
var F: Float;
var B: Boolean;
for I := 1 to 100 do
begin
  F := I * 0.5;
  B := I mod 2 = 0;
  SetCameraDynFogStart(F); F := GetCameraDynFogStart();
  SetCameraDynFogEnd(F + 40); F := GetCameraDynFogEnd();
  SetCameraDynFogDensity(0.5); F := GetCameraDynFogDensity();
  SetCameraDynFogPower(0.25); F := GetCameraDynFogPower();
  SetCameraDynFogOffset(F); F := GetCameraDynFogOffset();
  SetCameraMoveSpeedToMark(F); F := GetCameraMoveSpeedToMark();
  SetCameraTurnSpeedToMark(0.1); F := GetCameraTurnSpeedToMark();
  SetCameraDepthOfView(300); F := GetCameraDepthOfView();
  SetCameraDistToGroups(35); F := GetCameraDistToGroups();
  SetCameraAutoRayCast(B); B := GetCameraAutoRayCast();
  SetCameraDynamicDOF(B); B := GetCameraDynamicDOF();
  SetCameraDynFogDepth(B); B := GetCameraDynFogDepth();
  SetCameraProgressEnable(True); B := GetCameraProgressEnable();
  SetCameraDynamicFocalLength(B); B := GetCameraDynamicFocalLength();
  SetCameraBounded(True); B := GetCameraBounded();
end;
)";

// The same thirty calls a frame, through the same accessors, from C++. The results go to volatile
// sinks, as the script's go to its variables.
void BenchFramesCpp()
{
  volatile Single F = 0;
  volatile bool B = false;
  // Counts from 1 to 100 inclusive like the script, so that both sides end on the same F and B.
  for (Integer I = 1; I <= BenchFrames; ++I) {
    F = Single(I) * 0.5f;
    B = I % 2 == 0;
    XPartSet<&XCamera, &TXCamera::DynFogStart>(F); F = XPartGet<&XCamera, &TXCamera::DynFogStart>();
    XPartSet<&XCamera, &TXCamera::DynFogEnd>(F + 40); F = XPartGet<&XCamera, &TXCamera::DynFogEnd>();
    XPartSet<&XCamera, &TXCamera::DynFogDensity>(0.5f); F = XPartGet<&XCamera, &TXCamera::DynFogDensity>();
    XPartSet<&XCamera, &TXCamera::DynFogPower>(0.25f); F = XPartGet<&XCamera, &TXCamera::DynFogPower>();
    XPartSet<&XCamera, &TXCamera::DynFogOffset>(F); F = XPartGet<&XCamera, &TXCamera::DynFogOffset>();
    XPartSet<&XCamera, &TXCamera::MoveSpeedToMark>(F); F = XPartGet<&XCamera, &TXCamera::MoveSpeedToMark>();
    XPartSet<&XCamera, &TXCamera::TurnSpeedToMark>(0.1f); F = XPartGet<&XCamera, &TXCamera::TurnSpeedToMark>();
    // Depth of view goes through a setter and a getter method of TQVRCamera; the other settings
    // name one TXCamera member for both directions.
    XPartSet<&XCamera, &TQVRCamera::SetDepthOfView>(300); F = XPartGet<&XCamera, &TQVRCamera::DepthOfView>();
    XPartSet<&XCamera, &TXCamera::DistToGroups>(35); F = XPartGet<&XCamera, &TXCamera::DistToGroups>();
    XPartSet<&XCamera, &TXCamera::AutoRayCast>(B); B = XPartGet<&XCamera, &TXCamera::AutoRayCast>();
    XPartSet<&XCamera, &TXCamera::DynamicDOF>(B); B = XPartGet<&XCamera, &TXCamera::DynamicDOF>();
    XPartSet<&XCamera, &TXCamera::DynFogDepth>(B); B = XPartGet<&XCamera, &TXCamera::DynFogDepth>();
    XPartSet<&XCamera, &TXCamera::EnableProgress>(true); B = XPartGet<&XCamera, &TXCamera::EnableProgress>();
    // B was just read back from a setting that is always true, so this flag gets true in odd
    // frames as well.
    XPartSet<&XCamera, &TXCamera::DynamicFocalLength>(B); B = XPartGet<&XCamera, &TXCamera::DynamicFocalLength>();
    // SetCameraBounded also resets the nearest group.
    if (TXCamera* C = XCamera()) {
      C->Bounded = true;
      C->NearestGroupIndex = -1;
    }
    B = XPartGet<&XCamera, &TXCamera::Bounded>();
  }
}

void BM_CutSceneFrameOfThirtyCameraCallsFromScriptAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXStateMachine& Machine = World.Machine();
  auto* State = new TXScriptState;
  State->SetName("BenchFrames");
  State->SetCodeText(BenchFrameState);
  Machine.AddState(State);
  State->Compile();
  // Kept for the checks, which read the camera itself and not the accessors being timed.
  const TXCamera* Camera = World.Project().Camera();
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    Machine.ExecuteState("BenchFrames");
    Script += BenchNow() - Start;
    // Read between the two timed spans, so the check costs neither side. The last frame sets the
    // fog start to 100 * 0.5 = 50, which a float holds exactly, so == is enough.
    const bool ScriptDone = Camera->DynFogStart == 50 && Camera->DepthOfView() == 300;
    Start = BenchNow();
    BenchFramesCpp();
    Cpp += BenchNow() - Start;
    if (!ScriptDone || Camera->DynFogStart != 50) {
      AState.SkipWithError("the frames did not reach the camera");
      return;
    }
  }
  // Ten iterations are 1000 frames, so 0.03 s of script time gives 30 microseconds a frame. The
  // ratio needs no such division, as both sides ran the same number of frames.
  const double Frames = double(AState.iterations()) * BenchFrames;
  AState.counters["script_us"] = Script / Frames * 1e6;
  AState.counters["cpp_us"] = Cpp / Frames * 1e6;
  AState.counters["ratio"] = Script / Cpp;
}

} // namespace

// The unit applies to the library's own time column, which covers both sides and the checks
// together; the counters stay in microseconds.
BENCHMARK(BM_CutSceneFrameOfThirtyCameraCallsFromScriptAndFromCpp)->Unit(benchmark::kMillisecond);
