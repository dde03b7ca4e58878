// gui_root_bench.cpp - the GUI root's frame step with 500 elements in layer 1, 20 registered
// shortcuts, key-repeat polling with a key held and a key state set, and one mouse move dispatched,
// against a bare walk over the same elements in the same run (each element advanced and hit-tested
// at the mouse point). The counters give both rates and the ratio root time / bare time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/objects/state_machine.h"

namespace {

using TRootBenchClock = std::chrono::steady_clock;
constexpr Integer cRootBenchElements = 500, cRootBenchShortcuts = 20;

struct TRunMode : TXGuiServices
{
  bool InRunMode() const override { return true; }
  TXLocaleTable* MainLocaleTable() const override { return nullptr; }
  TXWideTable* MainWideTable() const override { return nullptr; }
};

// A state that does nothing: the cost measured is the root's, not a script's.
class TIdleState : public TXBaseState
{
public:
  explicit TIdleState(const String& AName) { SetName(AName); }
  void Execute() override {}
  void ClearProgram() override {}
  void Compile() override { FCompiled = true; }
};

struct TRootBenchGui
{
  TRootBenchGui()
  {
    Root.SetServices(&Services);
    Root.StateMachine()->AddState(new TIdleState("Idle"));
    Root.SetStateName(gsOnKeyDown, "Idle");
    Root.SetStateName(gsOnMouseMove, "Idle");
    for (Integer I = 0; I < cRootBenchElements; ++I) {
      auto* E = Root.Layer1()->AddNewChild<TQVRImageGuiControl>();
      E->SetPositionX(4 + (I % 25) * 40);
      E->SetPositionY(4 + (I / 25) * 38);
      E->SetWidth(36);
      E->SetHeight(20);
      E->SetEvents(TQVRGuiControlEvents{ceMouse});
      Elements.push_back(E);
    }
    for (Integer S = 0; S < cRootBenchShortcuts; ++S)
      Root.RegisterShortcut("CTRL+F" + std::to_string(1 + S % 12), "", false, S, "Idle", "shortcut" + std::to_string(S),
                            S % 2 ? spiRepeat : spiDown);
    TQVRKeyboard::PressKey('W');
  }
  ~TRootBenchGui() { TQVRKeyboard::ResetState(); }

  Double Step(Integer AFrame)
  {
    const auto Start = TRootBenchClock::now();
    Root.MouseMove(&Root, 0, 300 + AFrame % 7, 200);
    Root.ProcessShortcuts();
    Root.Advance(TQVRProgressTimes{0.016, 0.016 * AFrame});
    return std::chrono::duration<Double>(TRootBenchClock::now() - Start).count();
  }
  Double Bare(Integer AFrame)
  {
    const auto Start = TRootBenchClock::now();
    const TQVRProgressTimes Times{0.016, 0.016 * AFrame};
    Integer Hits = 0;
    for (TQVRImageGuiControl* E : Elements) {
      E->Advance(Times);
      Hits += E->HitTest(300 + AFrame % 7, 200);
    }
    benchmark::DoNotOptimize(Hits);
    return std::chrono::duration<Double>(TRootBenchClock::now() - Start).count();
  }

  TRunMode Services;
  TXBaseControl Root;
  std::vector<TQVRImageGuiControl*> Elements;
};

void BM_GuiRootFrameStep(benchmark::State& AState)
{
  TRootBenchGui Gui;
  Double RootTime = 0, BareTime = 0;
  Integer Frame = 0;
  for (auto _ : AState) {
    ++Frame;
    RootTime += Gui.Step(Frame);
    BareTime += Gui.Bare(Frame);
  }
  AState.counters["root_steps_per_s"] = Double(Frame) / RootTime;
  AState.counters["bare_walks_per_s"] = Double(Frame) / BareTime;
  AState.counters["ratio"] = RootTime / BareTime;
}
BENCHMARK(BM_GuiRootFrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
