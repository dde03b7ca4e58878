// The game camera's frame and the camera list's binary form. An elastic frame (moving, ground
// following on a flat ground, inside bounds) and a free-rotation frame (moving, turning, pitching)
// beside a plain scene camera's frame, which is the cost of the scene step alone; the camera list
// written and read per view beside a raw copy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/project/scene/camera_list.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"
#include "rtl/streams.h"

namespace {

struct TCameraBenchScene
{
  TQVRScene Scene{nullptr};
  TQVRDummyCube* Cameras = Scene.CameraRoot()->AddNewChild<TQVRDummyCube>();
  TXCameraList List{Cameras};

  // The list's camera, free to move over an unbounded flat ground in the elastic mode.
  TXCamera* ElasticCamera()
  {
    TXCamera* Camera = List.Camera();
    List.MapW = List.MapH = 1 << 20;
    Camera->StopMoving();
    Camera->Bounded = false;
    Camera->OnGroundHeight = [](Single, Single) { return 0.f; };
    Camera->SetAllowElasticMode(true);
    return Camera;
  }
};

// Warms the moving camera up for 100 frames, then times one frame of 40 ms.
void CameraBenchFrames(benchmark::State& AState, TXCamera* ACamera, const char* AStill)
{
  for (int I = 0; I < 100; ++I)
    ACamera->Advance({0.04, 0});
  if (ACamera->TargetX() <= 0)
    AState.SkipWithError(AStill);
  for (auto _ : AState)
    ACamera->Advance({0.04, 0});
  AState.SetItemsProcessed(AState.iterations());
  AState.SetLabel("frames");
}

void BM_ElasticCameraFrame(benchmark::State& AState)
{
  TCameraBenchScene S;
  TXCamera* Camera = S.ElasticCamera();
  Camera->SetElasticMoveDirection({1, 0, 0.5f});
  Camera->SetElasticMoveMode(true);
  Camera->SetElasticRotateMode(true);
  Camera->RotateFactor = 1;
  CameraBenchFrames(AState, Camera, "the elastic camera does not move");
}
BENCHMARK(BM_ElasticCameraFrame);

void BM_FreeRotationCameraFrame(benchmark::State& AState)
{
  TCameraBenchScene S;
  TXCamera* Camera = S.ElasticCamera();
  Camera->SetFreeRotationMode(true);
  Camera->SetElasticMoveDirection({1, 0, 0.5f});
  Camera->SetElasticMoveMode(true);
  Camera->SetElasticRotateMode(true);
  Camera->SetElasticVRotateMode(true);
  Camera->RotateFactor = 1;
  Camera->VRotateFactor = 0.5f;
  CameraBenchFrames(AState, Camera, "the free camera does not move");
}
BENCHMARK(BM_FreeRotationCameraFrame);

void BM_PlainCameraFrame(benchmark::State& AState)
{
  TCameraBenchScene S;
  auto* Camera = S.Cameras->AddNewChild<TQVRCamera>();
  Camera->SetTargetObject(S.Cameras);
  for (auto _ : AState)
    Camera->Advance({0.04, 0});
  AState.SetItemsProcessed(AState.iterations());
  AState.SetLabel("frames (baseline)");
}
BENCHMARK(BM_PlainCameraFrame);

void FillCameraViews(TXCameraList& AList, int ACount)
{
  for (int I = 0; I < ACount; ++I)
    AList.AddInfo("view" + std::to_string(I));
}

void BM_CameraListRoundTrip(benchmark::State& AState)
{
  TCameraBenchScene S;
  FillCameraViews(S.List, static_cast<int>(AState.range(0)));
  TMemoryStream Stream;
  S.List.WriteToStream(&Stream);
  if (Stream.Size() != 9 + 114 * AState.range(0))
    AState.SkipWithError("unexpected size");
  for (auto _ : AState) {
    Stream.SetPosition(0);
    S.List.WriteToStream(&Stream);
    Stream.SetPosition(0);
    S.List.ReadFromStream(&Stream, true);
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
  AState.SetBytesProcessed(AState.iterations() * Stream.Size() * 2);
  AState.SetLabel("views");
}
BENCHMARK(BM_CameraListRoundTrip)->Arg(16)->Arg(256);

void BM_CameraListRawCopy(benchmark::State& AState)
{
  const std::string Source(static_cast<size_t>(9 + 114 * AState.range(0)), 'x');
  std::string Target(Source.size(), '\0');
  for (auto _ : AState) {
    std::memcpy(Target.data(), Source.data(), Source.size());
    benchmark::DoNotOptimize(Target.data());
  }
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(Source.size()));
  AState.SetLabel("raw copy (baseline)");
}
BENCHMARK(BM_CameraListRawCopy)->Arg(16)->Arg(256);

} // namespace

BENCHMARK_MAIN();
