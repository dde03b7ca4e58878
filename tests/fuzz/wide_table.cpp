// wide_table.cpp - fuzz target: wide table files, read by file name as the engine reads them, with
// the character range of what was read.
// fuzz-link: game_locale
#include "fuzz_support.h"
#include "game/gui/wide_table.h"
#include "platform/paths.h"

namespace {

// The comma expression runs the call while the globals are initialised, ahead of the first input;
// the constant exists only to carry it.
const bool WideFuzzPaths = (SetDefaultPathAccess(paAny), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)WideFuzzPaths;
  const String Name = NativeToEngineName(FuzzWriteScratchFile("input.wtb", FuzzBytes(AData, ASize)));
  TXWideTable Table;
  try {
    // After a refused read the checks below still run, on whatever entries the table then holds.
    Table.LoadFromFile(Name);
  } catch (const EReadError&) {
  }
  if (Table.Entries().GetCount() == 0)
    FuzzCheck(Table.LowestCode() == 2147483647 && Table.HighestCode() == -2147483647,
              "the character range of an empty table covers nothing");
  else {
    FuzzCheck(Table.LowestCode() >= 0 && Table.HighestCode() <= 0xFFFF, "the character range holds UTF-16 units");
    FuzzCheck(Table.LowestCode() <= Table.HighestCode(), "the character range of entries is never inverted");
  }
  // Any index will do, not just I, so keys that occur twice do not fail.
  for (Integer I = 0; I < Table.Entries().GetCount(); ++I)
    FuzzCheck(Table.Entries().IndexOf(Table.Entries().GetKeyAt(I)) >= 0, "every key is found");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // Covers a value with "=" in it, keys differing only in case, a line without "=" and an empty
  // key.
  return {{"titles.wtb", WideTableFileBytes({u"CORE.APP.TITLE=\u0422\u0435\u0440\u0432\u0435\u043D", u"TITLE=a=b",
                                       u"title=second", u"\u0416KEY", u"=empty key"})},
          {"empty.wtb", WideTableFileBytes({})}};
}
