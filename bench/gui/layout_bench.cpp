// layout_bench.cpp - building a GUI layer from a layout of 300 elements (100 buttons made from a
// template, 100 edit boxes, 100 list boxes that a menu script then fills with 50 rows each, all
// inside 20 named panels) against parsing the same text as a plain property tree in the same
// run, and applying it again to the filled layer, where every element is found by its name
// among its siblings. The counters give elements a second and the ratios to the parse.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>

#include "game/gui/gui_layer.h"
#include "game/gui/list_controls.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

using TLayoutBenchClock = std::chrono::steady_clock;

constexpr Integer cLayoutBenchPanels = 20, cLayoutBenchPerPanel = 15, cLayoutBenchRows = 50;
constexpr Integer cLayoutBenchElements = cLayoutBenchPanels * cLayoutBenchPerPanel;

Double LayoutBenchSeconds(TLayoutBenchClock::time_point AStart)
{
  return std::chrono::duration<Double>(TLayoutBenchClock::now() - AStart).count();
}

// The layout text: panels of buttons, edit boxes and lists with their keys.
String LayoutBenchText()
{
  TQVRParserEx Document;
  TQVRParserStruct* Setup = Document.AddSection()->ForceKey("setup");
  for (Integer P = 0; P < cLayoutBenchPanels; ++P) {
    TQVRParserStruct* Panel = Setup->ForceKey("*");
    Panel->SetValue("name", Format("panel%d", P));
    Panel->SetValue("class", "TQVRDummyGuiControl");
    TQVRParserStruct* PanelSetup = Panel->ForceKey("setup");
    PanelSetup->SetIntValue("PositionX", 10 * P);
    TQVRParserStruct* Children = PanelSetup->ForceKey("setup");
    for (Integer E = 0; E < cLayoutBenchPerPanel; ++E) {
      static const char* const Classes[3] = {"TXButton", "TXEditControl", "TXGuiListBox"};
      TQVRParserStruct* Node = Children->ForceKey("*");
      Node->SetValue("name", Format("e%d", E));
      Node->SetValue("class", Classes[E % 3]);
      TQVRParserStruct* S = Node->ForceKey("setup");
      if (E % 3 == 0)
        S->SetValue("inherited", "push");
      S->SetValue("HAlign", "halParentLeft");
      S->SetIntValue("PositionX", 4 * E);
      S->SetIntValue("PositionY", 24 * E);
      S->SetIntValue("LogicWidth", 120);
      S->SetIntValue("LogicHeight", E % 3 == 2 ? 200 : 24);
      S->SetValue("Caption", Format("Element %d.%d", P, E));
      S->SetValue("FontName", "Default");
      S->SetColorValue("TextColor", TVector4f{1, 0.9f, 0.6f, 1});
    }
  }
  return Document.SaveToText();
}

struct TLayoutBench
{
  TLayoutBench() : Text(LayoutBenchText())
  {
    TXButton* Push = Buttons.AddButton()->Button();
    Buttons.GetItem(0)->SetName("push");
    Push->SetWidth(120);
    Push->UpProperty()->SetTextureName("push_up");
    Layer.SetButtonCollection(&Buttons);
  }
  Double Parse(TQVRParserEx& ADocument) const
  {
    const auto Start = TLayoutBenchClock::now();
    TStringStream Stream(Text);
    if (!ADocument.LoadFromStream(&Stream))
      return -1;
    return LayoutBenchSeconds(Start);
  }
  // Parse and build on a fresh layer; the lists then take their rows.
  Double Apply()
  {
    const auto Start = TLayoutBenchClock::now();
    TQVRParserEx Document;
    Parse(Document);
    Layer.LoadFromDocument(Document, "bench.lay");
    for (TQVRBaseSceneObject* Panel : Layer.Children())
      for (TQVRBaseSceneObject* Child : Panel->Children())
        if (auto* List = dynamic_cast<TXGuiListBox*>(Child))
          for (Integer R = 0; R < cLayoutBenchRows; ++R)
            List->AddItem("row", R);
    return LayoutBenchSeconds(Start);
  }
  // Parse and apply again onto the built layer: every element is looked up by name.
  Double Reapply()
  {
    const auto Start = TLayoutBenchClock::now();
    TQVRParserEx Document;
    Parse(Document);
    Layer.LoadFromStruct(Document.Section(0), false);
    return LayoutBenchSeconds(Start);
  }
  Integer Elements() const
  {
    Integer N = 0;
    for (const TQVRBaseSceneObject* Panel : Layer.Children())
      for (const TQVRBaseSceneObject* Child : Panel->Children())
        N += dynamic_cast<const TQVRBaseGuiControl*>(Child) != nullptr;
    return N;
  }

  const String Text;
  TXButtonCollection Buttons;
  TXGuiLayer Layer{nullptr};
};

void BM_LayoutApply(benchmark::State& AState)
{
  TLayoutBench B;
  TQVRParserEx Check;
  B.Apply();
  B.Reapply();
  if (B.Parse(Check) < 0 || B.Elements() != cLayoutBenchElements ||
      dynamic_cast<TXGuiListBox*>(B.Layer.FindChild("panel0.e2"))->GetCount() != cLayoutBenchRows)
    return AState.SkipWithError("the layout did not build as written");
  Double Parse = 0, Apply = 0, Reapply = 0;
  for (auto _ : AState) {
    TQVRParserEx Document;
    Parse += B.Parse(Document);
    const Double Once = B.Apply();
    Apply += Once;
    Reapply += B.Reapply();
    AState.SetIterationTime(Once);
  }
  const Double N = Double(AState.iterations());
  AState.counters["elements_per_s"] = N * cLayoutBenchElements / Apply;
  AState.counters["parse_ms"] = 1000 * Parse / N;
  AState.counters["apply_ms"] = 1000 * Apply / N;
  AState.counters["reapply_ms"] = 1000 * Reapply / N;
  AState.counters["apply_ratio"] = Apply / Parse;
  AState.counters["reapply_ratio"] = Reapply / Parse;
}

}  // namespace

BENCHMARK(BM_LayoutApply)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(BenchMinTime(2.0));
