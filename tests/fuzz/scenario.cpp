// scenario.cpp - fuzz target: the scenario list's binary form (scenarios, their actions by class name,
// the list's state machine). A stream either reads whole or is refused with the list as it was; a
// list that reads writes back what it read.
// fuzz-link: game_project
#include "fuzz_support.h"
#include "game/project/scenario.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXScenarioList List(nullptr);
  List.AddScenario()->ScenarioName = "before";
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    List.ReadFromStream(&Stream, false);
  } catch (const EReadError&) {
    FuzzCheck(List.GetCount() == 1 && List.GetScenario(0)->ScenarioName == "before", "a refused list changes nothing");
    return 0;
  }
  TStringStream Saved;
  List.WriteToStream(&Saved);
  TXScenarioList Copy(nullptr);
  TStringStream Again(Saved.DataString());
  Copy.ReadFromStream(&Again, false);
  TStringStream Twice;
  Copy.WriteToStream(&Twice);
  FuzzCheck(Twice.DataString() == Saved.DataString(), "a list that reads writes back the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXScenarioList List(nullptr);
  TStringStream Empty;
  List.WriteToStream(&Empty);
  TXScenario* S = List.AddScenario();
  S->ScenarioName = "intro";
  static_cast<TXActionCamera*>(S->AddAction("TXActionCamera"))->CameraName = "north";
  static_cast<TXActionCameraTrack*>(S->AddAction("TXActionCameraTrack"))->CameraTrackName = "fly";
  auto* G = static_cast<TXActionGroup*>(S->AddAction("TXActionGroup"));
  G->GroupName = "knights";
  G->SMVariables = {"a=1"};
  List.SetCurrentScenario(S);
  TStringStream Full;
  List.WriteToStream(&Full);
  return {{"empty.bin", Empty.DataString()}, {"three-actions.bin", Full.DataString()}};
}
