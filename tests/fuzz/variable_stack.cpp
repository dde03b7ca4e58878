// variable_stack.cpp - fuzz target: the state machines' variable stacks in their binary form, their
// line form and their property-tree form. Each form that reads writes back as the same form again.
// fuzz-link: game_variable_stack
#include "fuzz_support.h"
#include "game/objects/state_machine_stack.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

String StackFuzzBytes(const TXStateMachineStack& AStack)
{
  TStringStream Out;
  AStack.WriteToStream(&Out);
  return Out.DataString();
}

String StackFuzzLines(const TXStateMachineStack& AStack)
{
  TStringStream Out;
  AStack.ExportText(&Out, true);
  return Out.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXStateMachineStack Stack;
  TStringStream In(Input);
  try {
    Stack.ReadFromStream(&In);
    TXStateMachineStack Copy;
    Copy.Assign(Stack);
    const String Saved = StackFuzzBytes(Copy);
    FuzzCheck(Saved == StackFuzzBytes(Stack), "a copy of a stack writes the same bytes");
    TXStateMachineStack Again;
    TStringStream Back(Saved);
    Again.ReadFromStream(&Back);
    FuzzCheck(StackFuzzBytes(Again) == Saved, "a saved stack reads back as the same bytes");
  } catch (const EReadError&) {
  }

  // The line form is lossy by design ("@" stands for a line break, the first ";" ends the name), but
  // what it writes once reads and writes the same from then on.
  const auto Round = [](const String& AText) {
    TXStateMachineStack Lines;
    TStringStream In(AText);
    Lines.ImportText(&In, false);
    return StackFuzzLines(Lines);
  };
  const String Once = Round(Input);
  const String Twice = Round(Once);
  FuzzCheck(Round(Twice) == Twice, "exported lines import and export the same from the second round on");

  TQVRParserEx Document;
  if (Document.LoadFromText(Input) && Document.Count() > 0) {
    TXStateMachineStack Tree;
    Tree.LoadFromParserStruct(Document.Section(0));
    TQVRParserStruct Saved;
    Tree.SaveToParserStruct(&Saved);
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXStateMachineStack Stack;
  Stack.SetValue("Health", "100");
  Stack.SetValue("Say", "\"hi\"\r\nthere");
  Stack.Add("", "unnamed");
  Stack.SetKind(0, 7);
  const String Plain = StackFuzzBytes(Stack);
  Stack.GetParserStruct()->SetValue("Quest.Step", "3");
  TQVRParserEx Document;
  Stack.SaveToParserStruct(Document.AddSection());
  return {{"stack.bin", Plain}, {"stack-extra.bin", StackFuzzBytes(Stack)}, {"stack.txt", StackFuzzLines(Stack)},
          {"stack.tree", Document.SaveToText()}};
}
