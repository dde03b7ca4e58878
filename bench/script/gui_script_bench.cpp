// gui_script_bench.cpp - the Gui unit building a menu: one state run that makes 200 buttons in
// layer 1 from the button library, each with a caption, a font and a colour (AddNewElementTop,
// SetGUIElementText, SetGUIElementFont, SetGUIElementColor), against the same routines called from
// C++ in the same run. Counters: processor microseconds per element of each side and their ratio.
// The elements are freed between the sides, outside the timing.
#include <benchmark/benchmark.h>

#include <ctime>

#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/scripting/script_gui.h"
#include "platform/program.h"
#include "rtl/format.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchElements = 200;

const char* const BenchMenuState = R"(var I, B: Integer;
for I := 0 to 199 do
begin
  B := AddNewElementTop('push', 'item' + IntToStr(I), I);
  SetGUIElementText(B, 'Item ' + IntToStr(I));
  SetGUIElementFont(B, 'DejaVu Sans 16');
  SetGUIElementColor(B, 1, 0.5, 0.25, 1);
end;
)";

// The same four routines for each element, called from C++.
void BenchMenuCpp()
{
  for (Integer I = 0; I < BenchElements; ++I) {
    const Integer B = ScrAddNewElementTop("push", "item" + IntToStr(I), I);
    XSet<&XGuiText, &TQVRBaseGuiTextControl::SetCaption>(B, "Item " + IntToStr(I));
    ScrSetGUIElementFont(B, "DejaVu Sans 16");
    ScrSetGUIElementColor(B, 1, 0.5f, 0.25f, 1);
  }
}

// The thread's processor time: the machine may be shared, and a preempted side would look slower.
double BenchNow()
{
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// The elements of layer 1 that carry the menu's font, checked after each side.
Integer BenchMenuMade(TXBaseControl& AGui)
{
  Integer N = 0;
  for (TQVRBaseSceneObject* C : AGui.Layer1()->Children())
    if (const auto* T = dynamic_cast<const TQVRBaseGuiTextControl*>(C); T && T->Font() && T->Caption().rfind("Item ", 0) == 0)
      ++N;
  return N;
}

void BM_MenuOfTwoHundredElementsFromScriptAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXBaseControl* Gui = World.Project().GuiBaseControl();
  TXStateMachine* Machine = Gui->StateMachine();
  auto* State = new TXScriptState;
  State->SetName("BenchMenu");
  State->SetCodeText(BenchMenuState);
  Machine->AddState(State);
  State->Compile();
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    Machine->ExecuteState("BenchMenu");
    Script += BenchNow() - Start;
    const Integer FromScript = BenchMenuMade(*Gui);
    Gui->ClearElements();
    Start = BenchNow();
    BenchMenuCpp();
    Cpp += BenchNow() - Start;
    const Integer FromCpp = BenchMenuMade(*Gui);
    Gui->ClearElements();
    if (FromScript != BenchElements || FromCpp != BenchElements) {
      AState.SkipWithError("the menu was not built");
      return;
    }
  }
  const double Elements = double(AState.iterations()) * BenchElements;
  AState.counters["script_us"] = Script / Elements * 1e6;
  AState.counters["cpp_us"] = Cpp / Elements * 1e6;
  AState.counters["ratio"] = Script / Cpp;
}

} // namespace

BENCHMARK(BM_MenuOfTwoHundredElementsFromScriptAndFromCpp)->Unit(benchmark::kMillisecond);
