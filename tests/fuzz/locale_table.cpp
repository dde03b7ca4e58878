// locale_table.cpp - fuzz target: locale table files (the variable stack's binary form) and the CSV
// and "@key" text imports. What the binary reader loads saves as bytes that load into the same
// entries and save the same bytes again.
// fuzz-link: game_locale
#include "fuzz_support.h"
#include "game/gui/locale_table.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

String LocaleFuzzBytes(const TXStateMachineStack& AStack)
{
  TStringStream Stream;
  AStack.WriteToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXLocaleTable Table;
  Table.ImportCSVBytes(Input, false);
  (void)Table.ExportCSVBytes(true);
  Table.ImportTextBytes(Input, true);
  (void)Table.ExportTextBytes();

  TXStateMachineStack Stack;
  TStringStream Stream(Input);
  try {
    Stack.ReadFromStream(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  const String Saved = LocaleFuzzBytes(Stack);
  TXStateMachineStack Again;
  TStringStream Back(Saved);
  try {
    Again.ReadFromStream(&Back);
  } catch (const EReadError&) {
    FuzzFail("a saved locale table loads again");
  }
  FuzzCheck(Again.GetCount() == Stack.GetCount(), "a saved locale table keeps its entries");
  FuzzCheck(LocaleFuzzBytes(Again) == Saved, "a saved locale table saves the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXStateMachineStack Stack;
  Stack.SetValue("CORE.APP.TITLE", "Tervane");
  Stack.SetValue("UPDATE.TITLE", "\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5");
  Stack.SetValue("MULTI", "a\r\nb");
  Stack.Add("", "no key");
  const String Plain = LocaleFuzzBytes(Stack);
  Stack.GetParserStruct()->SetValue("Editor.Note", "kept");
  TXLocaleTable Table;
  Table.SetValue("CFG.TITLE", "Settings");
  Table.SetValue("QUOTED", "say \"hi\"\r\nbye");
  return {{"table.lng", Plain}, {"table-extra.lng", LocaleFuzzBytes(Stack)},
          {"table.csv", Table.ExportCSVBytes(true)}, {"table.txt", Table.ExportTextBytes()}};
}
