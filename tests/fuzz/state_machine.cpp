// state_machine.cpp - fuzz target: state machines in their binary form (maps, saves, trigger files)
// and their state-machine file. What the binary reader loads writes back as bytes that read into the
// same machine; a refused input leaves the machine as it was.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

String MachineFuzzBytes(const TXStateMachine& AMachine)
{
  TStringStream Out;
  AMachine.WriteToStream(&Out);
  return Out.DataString();
}

TXScriptState* MachineFuzzState(const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXStateMachine Shared;
  Shared.AddState(MachineFuzzState("Walk", "Log('walk');"));
  TXStateMachine Machine;
  Machine.Assign(&Shared);
  const String Before = MachineFuzzBytes(Machine);
  TStringStream In(Input);
  try {
    Machine.ReadFromStream(&In);
  } catch (const EReadError&) {
    FuzzCheck(MachineFuzzBytes(Machine) == Before, "a refused machine is left as it was");
  } catch (const EWriteError&) {
  }
  try {
    const String Saved = MachineFuzzBytes(Machine);
    TXStateMachine Again;
    Again.Assign(&Shared);
    TStringStream Back(Saved);
    Again.ReadFromStream(&Back);
    FuzzCheck(MachineFuzzBytes(Again) == Saved, "a saved machine reads back as the same bytes");
  } catch (const EWriteError&) {
    // More than 32,767 variables do not fit the binary form: refused on writing.
  } catch (const EReadError&) {
    FuzzFail("a saved machine reads back");
  }

  TXStateMachine Text;
  TStringStream TextIn(Input);
  Text.LoadFromStream(&TextIn);
  TStringStream TextOut;
  Text.SaveToStream(&TextOut);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXStateMachine Shared;
  Shared.AddState(MachineFuzzState("Walk", "Log('walk');"));
  TXStateMachine M;
  M.Assign(&Shared);
  auto* Own = MachineFuzzState("Mine", "SetValueByName('a', 'b');\r\nLog('x');");
  Own->SetDescription("two\r\nlines");
  Own->SetRecordFlags(srfLanServerRecord | srfLanClientExecute);
  M.AddState(Own);
  M.SwitchTo("Mine");
  M.SetValue("Gold", "10");
  M.Variables().GetParserStruct()->SetValue("Quest.Step", "2");
  TStringStream Text;
  M.SetSaveVariables(true);
  M.SaveToStream(&Text);
  TXStateMachine Empty;
  return {{"machine.bin", MachineFuzzBytes(M)}, {"empty.bin", MachineFuzzBytes(Empty)}, {"machine.aix", Text.DataString()}};
}
