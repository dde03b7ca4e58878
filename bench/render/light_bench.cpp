// Frames of the light sample (a tall box on flat ground beside a water field) at 1024 x 768 through
// the render tree with the light shader at level 2.0: shadows on against shadows off, in one run
// (aim: under 2.5 times); and with shadows off, the water at wrmHigh with its mirrored world through
// the GLSL pair against the same water drawn by the fallback layers (aim: under 2 times).
// The program folder is the source tree's; the per-user folder a temporary one.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"
#include "platform/paths.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/viewer.h"
#include "tools/tool_project/light_sample.h"
#include "tools/tool_project/tool_project.h"

namespace {

struct TLightBench
{
  TLightBench()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
    Documents = std::filesystem::temp_directory_path() / ("tervane-light-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Documents);
    SetNativePersonalFolder(Documents.string());
    Tool = std::make_unique<TToolProject>();
    ToolMakeLightSample(Tool->Project());
    Tree = Tool->Project().RenderTree();
    Tree->SetHDRType(htNone);
    Tree->LightShader()->SetShaderLevel(stSM20);
    Viewer()->SetWidth(1024);
    Viewer()->SetHeight(768);
    Viewer()->Render();
  }
  ~TLightBench()
  {
    Tool.reset();
    std::filesystem::remove_all(Documents);
  }
  TXViewer* Viewer() const { return Tool->Project().Viewer(); }
  TXWaterManager* Water() const { return Tool->Project().Map()->WaterManager(); }
  void Frame(benchmark::State& AState, bool AShadows, TXWaterReflectionMode AMode, bool AGLSLWater)
  {
    Tree->SetShadowEnable(AShadows);
    Water()->SetReflectionMode(AMode);
    Water()->Shader()->UseShader = AGLSLWater;
    Viewer()->Render();
    Viewer()->Render();
    if (AShadows != Tree->ShadowMap()->LastWorldShadowed() || AGLSLWater != Water()->Shader()->UsesGLSLPath()) {
      AState.SkipWithError("the frame does not take the path asked for");
      return;
    }
    for (auto _ : AState) {
      Viewer()->Render();
      glFinish();
    }
    AState.counters["shadow_texture"] = Tree->ShadowMap()->DepthTextureWidth();
  }

  std::filesystem::path Documents;
  std::unique_ptr<TToolProject> Tool;
  TXRenderTree* Tree = nullptr;
};

TLightBench& LightBench()
{
  static TLightBench B;
  return B;
}

void BM_FrameShadowsOff(benchmark::State& AState) { LightBench().Frame(AState, false, wrmMedium, true); }
void BM_FrameShadowsOn(benchmark::State& AState) { LightBench().Frame(AState, true, wrmMedium, true); }
void BM_FrameWaterFallback(benchmark::State& AState) { LightBench().Frame(AState, false, wrmHigh, false); }
void BM_FrameWaterHighReflection(benchmark::State& AState) { LightBench().Frame(AState, false, wrmHigh, true); }

}  // namespace

// Wall time: the GPU work (llvmpipe's threads) is the point.
BENCHMARK(BM_FrameShadowsOff)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FrameShadowsOn)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FrameWaterFallback)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_FrameWaterHighReflection)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
