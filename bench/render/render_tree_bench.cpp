// A frame of the sample start map at 1024 x 768 through the render tree (shadows and pseudo-HDR
// off; with the sample project's horizon pass and without it), beside the same terrain and objects
// drawn plainly by the scene's own render in the same run: a node outside the tree that writes the
// ground footprint and draws the terrain and the space partition. The counters give the share of
// visited sectors the partition culled (the horizon's pass visits them too) and the CPU time of all
// threads a frame. The program folder is the source tree's; the per-user folder a temporary one.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_clock.h"
#include "game/objects/space_partition.h"
#include "game/objects/view_footprint.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/viewer.h"
#include "tools/tool_project/sample_map.h"
#include "tools/tool_project/tool_project.h"

namespace {

// The plain frame: the footprint the tools use, then terrain and objects, nothing else.
class TPlainWorldPass : public TQVRBaseSceneObject
{
public:
  using TQVRBaseSceneObject::TQVRBaseSceneObject;
  void RenderContent(TQVRRenderContextInfo& ARci, bool, bool) override
  {
    const TQuadXZ Q = XCurrentGroundFootprint();
    Tree->SpacePartition()->CameraFootprint = Q;
    for (size_t I = 0; I < 4; ++I)
      Tree->Terrain()->HeightField()->NearQuad[I] = Q[I];
    Tree->SpacePartition()->RenderStats.Reset();
    Tree->Terrain()->Render(ARci);
    Tree->SpacePartition()->Render(ARci);
  }
  TXRenderTree* Tree = nullptr;                // not owned
};

struct TRenderBench
{
  TRenderBench()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
    Documents = std::filesystem::temp_directory_path() / ("tervane-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Documents);
    SetNativePersonalFolder(Documents.string());
    Tool = std::make_unique<TToolProject>();
    MapToolMakeSample(Tool->Project());
    Tree = Tool->Project().RenderTree();
    Tree->SetHDRType(htNone);
    Tree->SetShadowEnable(false);
    Plain = Tool->Project().Scene()->ObjectRoot()->AddNewChild<TPlainWorldPass>();
    Plain->IncludeObjectStyle(osNoVisibilityCulling);
    Plain->Tree = Tree;
    Viewer()->SetWidth(1024);
    Viewer()->SetHeight(768);
    Pipeline(true);
    Viewer()->Render();
  }
  ~TRenderBench()
  {
    Tool.reset();
    std::filesystem::remove_all(Documents);
  }
  TXViewer* Viewer() const { return Tool->Project().Viewer(); }
  void Pipeline(bool AOn)
  {
    Tree->SetRenderEnable(AOn);
    Plain->SetVisible(!AOn);
  }
  void Frame(benchmark::State& AState, bool APipeline)
  {
    Pipeline(APipeline);
    Viewer()->Render();
    const Double Cpu = BenchProcessCpuNs();
    for (auto _ : AState) {
      Viewer()->Render();
      glFinish();
    }
    // The rasteriser's threads work for the calling one: their time, frame by frame, moves less with
    // the machine's load than the wall time does.
    AState.counters["process_cpu_ms"] = (BenchProcessCpuNs() - Cpu) / 1e6 / Double(AState.iterations());
    const TXPartitionRenderStats& S = Tree->SpacePartition()->RenderStats;
    AState.counters["sectors_visited"] = S.SectorsVisited;
    AState.counters["culled_share"] = S.SectorsVisited > 0 ? 1.0 - Double(S.SectorsVisible) / S.SectorsVisited : 0;
    AState.counters["objects"] = Tree->SpacePartition()->Count();
    AState.counters["horizon_pass"] = Tree->HorizonRender()->Enabled() ? 1 : 0;
  }

  std::filesystem::path Documents;
  std::unique_ptr<TToolProject> Tool;
  TXRenderTree* Tree = nullptr;
  TPlainWorldPass* Plain = nullptr;            // a child of the scene's object root
};

TRenderBench& RenderBench()
{
  static TRenderBench B;
  return B;
}

void BM_RenderTreeFrame(benchmark::State& AState) { RenderBench().Frame(AState, true); }
// The pipeline without the horizon's far pass (the plain frame has none).
void BM_RenderTreeFrameNoHorizon(benchmark::State& AState)
{
  RenderBench().Tree->HorizonRender()->SetEnabled(false);
  RenderBench().Frame(AState, true);
  RenderBench().Tree->HorizonRender()->SetEnabled(true);
}
void BM_PlainSceneFrame(benchmark::State& AState) { RenderBench().Frame(AState, false); }

}  // namespace

BENCHMARK(BM_RenderTreeFrame)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(BM_RenderTreeFrameNoHorizon)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(BM_PlainSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
