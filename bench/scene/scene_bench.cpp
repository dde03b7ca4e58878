// scene_bench.cpp - frames of the scene graph at 1024 x 768 on a headless Mesa context against a
// bare loop that draws the same geometry with the same matrices in the same run, for 1,000 and
// 10,000 material objects, with display lists and with direct drawing, in each sort mode; the GL
// calls the state cache saves per frame; and a scene of 10,000 objects of which 100 are in view.
// Each iteration draws one frame of the graph (the timed part) and one bare frame; the counters
// give both rates and their ratio (graph time / bare time).
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"

namespace {

using TBenchClock = std::chrono::steady_clock;

// An octahedron of eight lit triangles.
void BenchDrawOctahedron()
{
  static const GLfloat Tips[6][3] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
  static const int Faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  glBegin(GL_TRIANGLES);
  for (const auto& F : Faces) {
    const GLfloat* A = Tips[F[0]];
    const GLfloat* B = Tips[F[1]];
    const GLfloat* C = Tips[F[2]];
    glNormal3f(A[0] + B[0] + C[0], A[1] + B[1] + C[1], A[2] + B[2] + C[2]);
    glVertex3fv(A);
    glVertex3fv(B);
    glVertex3fv(C);
  }
  glEnd();
}

class TBenchObject : public TQVRCustomSceneObject
{
public:
  TBenchObject(bool ADirect) : TQVRCustomSceneObject(nullptr)
  {
    if (ADirect)
      FObjectStyle.Include(osDirectDraw);
  }
  void DrawGeometry(TQVRRenderContextInfo&) override { BenchDrawOctahedron(); }
};

// One scene on the benchmarks' memory viewer: ACount objects of one material in a square grid facing
// the camera (so the bare loop owes no material changes); AHidden more behind the camera when
// culling is measured.
struct TBenchScene
{
  TBenchScene(Integer ACount, bool ADirect, TQVRObjectsSorting ASorting, Integer AHidden = 0,
              TQVRVisibilityCulling ACulling = vcNone)
    : Direct(ADirect)
  {
    Scene.SetObjectsSorting(ASorting);
    Scene.SetVisibilityCulling(ACulling);
    auto* Light = Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
    Light->SetLightStyle(lsOmni);
    Light->Position()->SetPoint(10, 20, 40);
    const Integer Side = Integer(std::ceil(std::sqrt(Double(ACount))));
    for (Integer I = 0; I < ACount + AHidden; ++I) {
      auto* Object = new TBenchObject(ADirect);
      Scene.ObjectRoot()->AppendChild(Object);
      const Integer Cell = I % ACount;
      const Single Behind = I >= ACount ? 200.0f + Single(I / ACount) * 5 : 0;
      Object->Position()->SetPoint(Single(Cell % Side) - Side / 2.0f, Single(Cell / Side) - Side / 2.0f, Behind);
      Object->Scale()->SetVector(0.8f, 0.8f, 0.8f);
      TQVRColor Diffuse(nullptr, {0.3f, 0.6f, 0.8f, 1});
      Object->Material()->FrontProperties()->SetDiffuse(&Diffuse);
      Objects.push_back(Object);
    }
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 0, Single(Side) * 0.45f + 2);
    Camera->SetDepthOfView(Single(Side) + 50);
    Viewer.SetWidth(1024);
    Viewer.SetHeight(768);
    Viewer.SetCamera(Camera);
    Viewer.Render();   // compiles the lists
  }

  void GraphFrame()
  {
    Viewer.Buffer()->StateCache()->ResetSavedCalls();
    Viewer.Render();
    Finish();
  }

  // The same objects with the same matrices: lists or the same drawing, nothing else.
  void BareFrame(TQVRRenderContextInfo& ARci)
  {
    TQVRContext& Context = *Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glViewport(0, 0, 1024, 768);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&Viewer.Buffer()->ProjectionMatrix()[0].X);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&Viewer.Buffer()->ModelViewMatrix()[0].X);
    for (TBenchObject* Object : Objects) {
      glPushMatrix();
      glMultMatrixf(&(*Object->LocalMatrixPtr())[0].X);
      if (Direct)
        BenchDrawOctahedron();
      else
        glCallList(Object->GetDisplayList(ARci));
      glPopMatrix();
    }
    glFinish();
    Context.Leave();
  }

  void Finish()
  {
    TQVRContext& Context = *Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glFinish();
    Context.Leave();
  }

  bool Direct;
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  std::vector<TBenchObject*> Objects;   // owned by the scene
  TQVRMemoryViewer Viewer{nullptr};
};

Double BenchSeconds(TBenchClock::time_point AStart)
{
  return std::chrono::duration<Double>(TBenchClock::now() - AStart).count();
}

// Args: object count, direct drawing (0/1), sorting mode.
void BM_SceneFrame(benchmark::State& AState)
{
  TBenchScene Bench(Integer(AState.range(0)), AState.range(1) != 0, TQVRObjectsSorting(AState.range(2)));
  if (Bench.Viewer.Buffer()->FrameCount() != 1)
    return AState.SkipWithError("the scene did not render");
  TQVRRenderContextInfo Rci;
  Double Graph = 0, Bare = 0;
  Cardinal Saved = 0;
  for (auto _ : AState) {
    const auto Start = TBenchClock::now();
    Bench.GraphFrame();
    const Double Frame = BenchSeconds(Start);
    Saved += Bench.Viewer.Buffer()->StateCache()->SavedCalls();
    const auto BareStart = TBenchClock::now();
    Bench.BareFrame(Rci);
    Bare += BenchSeconds(BareStart);
    Graph += Frame;
    AState.SetIterationTime(Frame);
  }
  const Double Frames = Double(AState.iterations());
  AState.counters["fps"] = Frames / Graph;
  AState.counters["bare_fps"] = Frames / Bare;
  AState.counters["ratio"] = Graph / Bare;
  AState.counters["saved_calls"] = Double(Saved) / Frames;
}

// Args: objects in view, objects behind the camera; object-based culling.
void BM_CulledFrame(benchmark::State& AState)
{
  TBenchScene Bench(Integer(AState.range(0)), false, osRenderBlendedLast, Integer(AState.range(1)), vcObjectBased);
  Double Graph = 0;
  for (auto _ : AState) {
    const auto Start = TBenchClock::now();
    Bench.GraphFrame();
    const Double Frame = BenchSeconds(Start);
    Graph += Frame;
    AState.SetIterationTime(Frame);
  }
  AState.counters["fps"] = Double(AState.iterations()) / Graph;
}

void SceneFrameArgs(benchmark::internal::Benchmark* ABench)
{
  for (Int64 Count : {1000, 10000})
    for (Int64 Direct : {0, 1})
      for (Int64 Sorting : {osNone, osRenderFarthestFirst, osRenderBlendedLast, osRenderNearestFirst})
        ABench->Args({Count, Direct, Sorting});
  ABench->ArgNames({"objects", "direct", "sorting"});
}

}  // namespace

BENCHMARK(BM_SceneFrame)->Apply(SceneFrameArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(BM_CulledFrame)
    ->Args({100, 0})
    ->Args({100, 9900})
    ->Args({10000, 0})
    ->ArgNames({"in_view", "behind"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BenchMinTime(1.0));
