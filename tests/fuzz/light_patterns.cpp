// light_patterns.cpp - fuzz target: the light patterns library file. A document either reads or is
// refused; a library that read saves a file that reads back to the same file.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/light_patterns.h"
#include "rtl/streams.h"

namespace {

String PatternsText(const TXLightPatterns& APatterns)
{
  TStringStream S;
  APatterns.SaveToTextStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXLightPatterns Patterns;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (Patterns.LoadFromTextStream(&Stream)) {
    const String Saved = PatternsText(Patterns);
    TXLightPatterns Copy;
    TStringStream Again(Saved);
    FuzzCheck(Copy.LoadFromTextStream(&Again), "a written library reads again");
    FuzzCheck(PatternsText(Copy) == Saved, "a library reads back to the same patterns");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXLightPatterns Patterns;
  TXLightPattern* Day = Patterns.AddPattern();
  Day->ID = "Day";
  Day->Lights.AddData();
  Day->Look.DateTimeHour = 13;
  Patterns.AddPattern()->ID = "Dusk";
  return {{"patterns.cfg", PatternsText(Patterns)}, {"empty.cfg", "section.begin\nsection.end\n"}};
}
