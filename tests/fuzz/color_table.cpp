// color_table.cpp - fuzz target: the month text of the colour tables and the colour table interface
// file. Any text loads (malformed values keep the current ones); a month that loaded writes a text
// that reads back to the same text, and an interface file that read saves one that reads back the same.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/color_tables.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXColorTable Month;
  Month.LoadFromText(Input, "fuzz");
  const String Text = Month.SaveToText();
  TXColorTable Again;
  Again.LoadFromText(Text, "fuzz");
  FuzzCheck(Again.SaveToText() == Text, "a written month reads back to the same month");

  TXColorTableInterface Tables;
  TStringStream Stream(Input);
  if (Tables.LoadFromTextStream(&Stream)) {
    TStringStream Saved;
    Tables.SaveToTextStream(&Saved);
    TXColorTableInterface Copy;
    Saved.SetPosition(0);
    FuzzCheck(Copy.LoadFromTextStream(&Saved), "a written interface file reads again");
    TStringStream Twice;
    Copy.SaveToTextStream(&Twice);
    FuzzCheck(Twice.DataString() == Saved.DataString(), "an interface file reads back the same");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXColorTable Month;
  Month.GetHourItem(3)->FogEnd = 321;
  TXColorTableInterface Tables;
  Tables.StaticTables()->AddTable()->Name = "Storm";
  TStringStream Text;
  Tables.SaveToTextStream(&Text);
  const String Line = Month.GetHourItem(0)->ToText();
  return {{"month.txt", Month.SaveToText()}, {"short-line.txt", Line.substr(0, Line.size() / 2)},
          {"bad-number.txt", "1,2,x,4, 5,6,7,8\r\n"}, {"tables.cfg", Text.DataString()}};
}
