// A frame of the sample start map at 800 x 600 through the render tree with pseudo-HDR on (the
// sample project's first preset: capture, bright pass, blurs, tone map) against the same frame with
// it off, in one run; and a frame looking at the sun with both the sun and the moon flare against
// one with neither.
// The program folder is the source tree's; the per-user folder a temporary one.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "game/environment/environment.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "platform/paths.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/viewer.h"
#include "tools/tool_project/sample_map.h"
#include "tools/tool_project/tool_project.h"

namespace {

struct TPHDRBench
{
  TPHDRBench()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
    Documents = std::filesystem::temp_directory_path() / ("tervane-phdr-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Documents);
    SetNativePersonalFolder(Documents.string());
    Tool = std::make_unique<TToolProject>();
    MapToolMakeSample(Tool->Project());
    Tree = Tool->Project().RenderTree();
    Tree->SetShadowEnable(false);
    Tool->Project().Map()->PHDRCollection()->SetCurrentHDRIndex(0);
    Viewer()->SetWidth(800);
    Viewer()->SetHeight(600);
    Viewer()->Render();
  }
  ~TPHDRBench()
  {
    Tool.reset();
    std::filesystem::remove_all(Documents);
  }
  TXViewer* Viewer() const { return Tool->Project().Viewer(); }
  void LookAtTheSun()
  {
    TQVRCamera* Camera = Tree->CameraList()->CurrentCamera();
    Camera->SetTargetObject(nullptr);
    Camera->AimAt(Tree->Environment()->LensFlare()->GetWorldPosition(), TVector4f{0, 1, 0, 0});
  }
  void Frame(benchmark::State& AState, TXHDRType AType, bool AFlares)
  {
    TXEnvironment* E = Tree->Environment();
    Tree->SetHDRType(AType);
    E->LensFlare()->SetVisible(AFlares);
    E->Moon()->SetVisible(AFlares);
    Viewer()->Render();
    Viewer()->Render();
    if (AType == htPseudoHDR && !Tree->PHDR()->Enabled()) {
      AState.SkipWithError("pseudo-HDR is not running");
      return;
    }
    for (auto _ : AState) {
      Viewer()->Render();
      glFinish();
    }
    AState.counters["sun_in_front"] = Tree->Environment()->LensFlare()->InFront();
    AState.counters["passes"] = AType == htPseudoHDR ? Tree->PHDR()->LastPassCount() : 0;
  }

  std::filesystem::path Documents;
  std::unique_ptr<TToolProject> Tool;
  TXRenderTree* Tree = nullptr;
};

TPHDRBench& PHDRBench()
{
  static TPHDRBench B;
  return B;
}

void BM_FramePseudoHDROff(benchmark::State& AState) { PHDRBench().Frame(AState, htNone, false); }
void BM_FramePseudoHDROn(benchmark::State& AState) { PHDRBench().Frame(AState, htPseudoHDR, false); }
// Both flare rows look at the sun, so that it is in front and its occlusion test runs.
void BM_FrameNoFlares(benchmark::State& AState)
{
  PHDRBench().LookAtTheSun();
  PHDRBench().Frame(AState, htNone, false);
}
void BM_FrameSunAndMoonFlares(benchmark::State& AState)
{
  PHDRBench().LookAtTheSun();
  PHDRBench().Frame(AState, htNone, true);
}

}  // namespace

// Wall time: the GPU work (llvmpipe's threads) is the point.
BENCHMARK(BM_FramePseudoHDROff)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FramePseudoHDROn)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FrameNoFlares)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FrameSunAndMoonFlares)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
