// gui_script_bench.cpp - the Gui unit building a menu: one state run that makes 200 buttons in
// layer 1 from the button library, each with a caption, a font and a colour (AddNewElementTop,
// SetGUIElementText, SetGUIElementFont, SetGUIElementColor), against the same routines called from
// C++ in the same run; and filling a list box of 1,000 rows with tags (GUIListBoxClear,
// GUIListBoxAddItem) against TXGuiListBox's own calls. Counters: processor microseconds per element
// or row of each side and their ratio. The elements are freed between the sides, outside the timing.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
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

// Processor microseconds per unit of work of each side, and their ratio.
void BenchReport(benchmark::State& AState, double AScript, double ACpp, Integer AUnitsPerRun)
{
  const double Units = double(AState.iterations()) * AUnitsPerRun;
  AState.counters["script_us"] = AScript / Units * 1e6;
  AState.counters["cpp_us"] = ACpp / Units * 1e6;
  AState.counters["ratio"] = AScript / ACpp;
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
  BenchReport(AState, Script, Cpp, BenchElements);
}

constexpr Integer BenchRows = 1000;

// Argument 0: each row's text built in the loop ('Row ' + its number), as a script fills a list;
// 1: one text for every row, which leaves the host calls alone.
const char* const BenchListStates[2] = {R"(var I, L: Integer;
L := GetGUIIntValue('BenchList');
GUIListBoxClear(L);
for I := 0 to 999 do
  GUIListBoxAddItem(L, 'Row ' + IntToStr(I), I);
)", R"(var I, L: Integer;
L := GetGUIIntValue('BenchList');
GUIListBoxClear(L);
for I := 0 to 999 do
  GUIListBoxAddItem(L, 'Row', I);
)"};

String BenchRowText(bool AOneText, Integer ARow) { return AOneText ? String("Row") : "Row " + IntToStr(ARow); }

// Every row in order with its tag.
bool BenchListFilled(const TXGuiListBox& AList, bool AOneText)
{
  if (AList.GetCount() != BenchRows)
    return false;
  for (Integer I = 0; I < BenchRows; I += 97)
    if (AList.GetObject(I) != I || AList.GetItem(I) != BenchRowText(AOneText, I))
      return false;
  return true;
}

void BM_ListOfAThousandRowsFromScriptAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXBaseControl* Gui = World.Project().GuiBaseControl();
  auto* List = dynamic_cast<TXGuiListBox*>(Gui->AddElementToLayer1("bench list", "TXGuiListBox", 0));
  TXStateMachine* Machine = Gui->StateMachine();
  if (!List) {
    AState.SkipWithError("no list box");
    return;
  }
  Machine->SetIntValue("BenchList", Gui->GuiHandle(List));
  auto* State = new TXScriptState;
  State->SetName("BenchList");
  const bool OneText = AState.range(0) != 0;
  State->SetCodeText(BenchListStates[OneText]);
  Machine->AddState(State);
  State->Compile();
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    Machine->ExecuteState("BenchList");
    Script += BenchNow() - Start;
    const bool FromScript = BenchListFilled(*List, OneText);
    Start = BenchNow();
    List->Clear();
    for (Integer I = 0; I < BenchRows; ++I)
      List->AddItem(BenchRowText(OneText, I), I);
    Cpp += BenchNow() - Start;
    if (!FromScript || !BenchListFilled(*List, OneText)) {
      AState.SkipWithError("the list was not filled");
      return;
    }
  }
  BenchReport(AState, Script, Cpp, BenchRows);
}

} // namespace

BENCHMARK(BM_MenuOfTwoHundredElementsFromScriptAndFromCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOfAThousandRowsFromScriptAndFromCpp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
