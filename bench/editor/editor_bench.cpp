// The editor's main window on the sample project (Qt offscreen, the project in its off-screen
// viewer): its start to the first rendered frame of the new 128 x 128 map beside the bare project
// made by CreateForView with the same map and one frame; and "Create Screen Shot" of a 1024 x 768
// view (a frame at 2048 x 1536 read back) beside one plain frame-buffer read of the view and one
// plain frame of the view.
// The program folder is the source tree's; profiles go to a temporary documents folder.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"

namespace {

TEditorBenchFolder& EditorBenchFolder()
{
  static TEditorBenchFolder Folder("tervane-editor-bench");
  return Folder;
}

TXMainFormStart EditorBenchStart()
{
  TXMainFormStart Start;
  Start.SettingsFileName = ".\\absent-editor.ini";
  Start.ToolMode = true;
  return Start;
}

void BM_EditorStartToFirstFrame(benchmark::State& AState)
{
  EditorBenchFolder();
  for (auto _ : AState) {
    TMainForm Form(EditorBenchStart());
    if (!Form.FormCreate()) {
      AState.SkipWithError("the editor did not start");
      return;
    }
    Form.RenderFrame();
    benchmark::DoNotOptimize(Form.Project()->Viewer()->Buffer()->FrameCount());
  }
}
BENCHMARK(BM_EditorStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectAndOneFrameBare(benchmark::State& AState)
{
  EditorBenchFolder();
  for (auto _ : AState) {
    std::unique_ptr<TXProject> Project(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
    Project->NewMap(128, 128, 0);
    Project->SetMode(pmEdit);
    Project->Viewer()->Render(nullptr);
    benchmark::DoNotOptimize(Project->Viewer()->Buffer()->FrameCount());
  }
}
BENCHMARK(BM_ProjectAndOneFrameBare)->Unit(benchmark::kMillisecond)->UseRealTime();

TMainForm& EditorBenchForm()
{
  EditorBenchFolder();
  static std::unique_ptr<TMainForm> Form = MakeEditorBenchForm(1024, 768);
  return *Form;
}

void BM_CreateScreenShot2048x1536(benchmark::State& AState)
{
  TMainForm& Form = EditorBenchForm();
  const QImage Check = Form.RenderScreenShot();
  if (Check.width() != 2048 || Check.height() != 1536) {
    AState.SkipWithError("the screenshot is not 2048 x 1536");
    return;
  }
  for (auto _ : AState)
    benchmark::DoNotOptimize(Form.RenderScreenShot().constBits());
  AState.SetBytesProcessed(AState.iterations() * 2048 * 1536 * 4);
}
BENCHMARK(BM_CreateScreenShot2048x1536)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewFrameBufferRead1024x768(benchmark::State& AState)
{
  TMainForm& Form = EditorBenchForm();
  TQVRSceneBuffer* Buffer = Form.Project()->Viewer()->Buffer();
  for (auto _ : AState) {
    std::unique_ptr<TBitmap> Pixels = Buffer->CaptureBitmap();
    benchmark::DoNotOptimize(Pixels.get());
  }
  AState.SetBytesProcessed(AState.iterations() * 1024 * 768 * 4);
}
BENCHMARK(BM_ViewFrameBufferRead1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the screenshot costs beyond the read: drawing the scene (on Mesa's software renderer here).
void BM_ViewFrame1024x768(benchmark::State& AState)
{
  TMainForm& Form = EditorBenchForm();
  for (auto _ : AState)
    Form.RenderFrame();
}
BENCHMARK(BM_ViewFrame1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
