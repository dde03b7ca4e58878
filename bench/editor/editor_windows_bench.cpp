// The main window's tool commands: every window of the command table that the window table holds,
// made and opened for the first time (got, bound to the map and shown, as the menu item does),
// beside the same windows only made; and the camera window refilled from the camera 1,000 times,
// beside the same number of texts written into plain line edits. Same run, same map.
//   editor_windows_bench --benchmark_filter=Windows
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include "editor/environment/environment_windows.h"
#include "editor/map/map_windows.h"
#include "editor/objects/object_windows.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_windows.h"
#include "editor/shell/project_windows.h"
#include "editor/shell/script_windows.h"
#include "editor/shell/staging_windows.h"
#include "editor/shell/tool_commands.h"
#include "editor/shell/window_table.h"
#include "editor_bench_folder.h"
#include "forms/convert.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "rtl/format.h"

namespace {

constexpr int cRefills = 1000;

struct TWindowsBench
{
  TWindowsBench()
  {
    SetScriptUnitsHook(&XRegisterScriptUnits);
    RegisterMapWindows();
    RegisterScriptWindows();
    RegisterObjectWindows();
    RegisterEnvironmentWindows();
    RegisterMaterialWindows();
    RegisterProjectWindows();
    RegisterStagingWindows();
    Form = MakeEditorBenchForm(320, 240);
    Form->NotifyMapReplaced();
    Form->Project()->NewMap(64, 64, 0);
    // The windows open beside the main window a person has on the screen (the capture window
    // shows it first when it is not).
    Form->show();
    Application().ProcessMessages();
    for (const TXToolCommand& C : ToolCommandTable())
      if (C.Window && !(C.Flags & (tcfLibraryCommand | tcfNoCommand)) && FindToolWindow(C.Window))
        Windows.push_back(C.Window);
    // Each window's slot is made here, before the bench: at the program's end the main window
    // (which frees the windows) goes before the slots do. Freed again at once: the benchmarks
    // time first opens.
    for (const String& Name : Windows) {
      GetToolWindow(*Form, Name);
      if (const TXToolWindowRow* Row = FindToolWindow(Name); Row->Free)
        Row->Free();
    }
  }
  TEditorBenchFolder Folder{"tervane-windows-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  std::vector<String> Windows;                          // the command table's registered windows
};

TWindowsBench& WindowsBench()
{
  // The window table exists before the bench and goes after it: the main window frees its windows.
  ToolWindowNames();
  ToolMenuCommands();
  // Kept to the end of the process: its main window must not be torn down in static destruction,
  // after the tool windows' exit handlers and beside Qt's own teardown.
  static TWindowsBench* Bench = new TWindowsBench;
  return *Bench;
}

// Each window freed (untimed), then made, and with AOpen bound and shown too (timed).
void RunFirstOpens(benchmark::State& AState, bool AOpen)
{
  TWindowsBench& B = WindowsBench();
  if (B.Windows.size() < 20) {
    AState.SkipWithError("fewer than 20 windows of the command table are registered");
    return;
  }
  for (auto _ : AState) {
    std::chrono::duration<double> Spent{0};
    for (const String& Name : B.Windows) {
      const TXToolWindowRow* Row = FindToolWindow(Name);
      if (Row->Free)
        Row->Free();
      const auto Start = std::chrono::steady_clock::now();
      QWidget* Window = AOpen ? OpenToolWindow(*B.Form, Name) : GetToolWindow(*B.Form, Name);
      Spent += std::chrono::steady_clock::now() - Start;
      if (!Window) {
        AState.SkipWithError(("the window " + Name + " is not made").c_str());
        return;
      }
      Window->hide();
    }
    AState.SetIterationTime(Spent.count());
  }
  // The shown windows have native windows, which must go while Qt is still whole: not from the
  // main window's end at the program's exit.
  for (const String& Name : B.Windows)
    if (const TXToolWindowRow* Row = FindToolWindow(Name); Row->Free)
      Row->Free();
  AState.SetItemsProcessed(AState.iterations() * Integer(B.Windows.size()));
  AState.counters["windows"] = double(B.Windows.size());
}

void BM_WindowsOpenEachCommandWindowFirstTime(benchmark::State& AState)
{
  RunFirstOpens(AState, true);
}
BENCHMARK(BM_WindowsOpenEachCommandWindowFirstTime)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline: the same forms made, neither bound nor shown.
void BM_WindowsConstructEachCommandWindow(benchmark::State& AState)
{
  RunFirstOpens(AState, false);
}
BENCHMARK(BM_WindowsConstructEachCommandWindow)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WindowsRefillCameraWindow1000Times(benchmark::State& AState)
{
  TWindowsBench& B = WindowsBench();
  TCameraEditForm* Window = GetCameraEditForm();
  Window->SetCamera(B.Form->Project()->Camera());
  if (Window->Edit(cefElasticIntervalTime)->text() != "500") {
    AState.SkipWithError("the camera window does not show the camera");
    return;
  }
  for (auto _ : AState)
    for (int I = 0; I < cRefills; ++I)
      Window->UpdateControls();
  AState.SetItemsProcessed(AState.iterations() * cRefills * cefCount);
}
BENCHMARK(BM_WindowsRefillCameraWindow1000Times)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the window's texts, made once, written into as many plain line edits as often.
void BM_WindowsWriteTheSameTextsIntoPlainEdits(benchmark::State& AState)
{
  TWindowsBench& B = WindowsBench();
  TCameraEditForm* Window = GetCameraEditForm();
  Window->SetCamera(B.Form->Project()->Camera());
  QWidget Parent;
  std::vector<QLineEdit*> Edits;
  std::vector<QString> Texts;
  for (Integer F = 0; F < cefCount; ++F) {
    Edits.push_back(new QLineEdit(&Parent));
    Texts.push_back(Window->Edit(TXCameraEditField(F))->text());
  }
  for (auto _ : AState)
    for (int I = 0; I < cRefills; ++I)
      for (size_t F = 0; F < Edits.size(); ++F)
        Edits[F]->setText(Texts[F]);
  AState.SetItemsProcessed(AState.iterations() * cRefills * cefCount);
}
BENCHMARK(BM_WindowsWriteTheSameTextsIntoPlainEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
