// water_types.cpp - fuzz target: the water types file. A document either reads or is refused; a
// file that read writes a file that reads back the same.
// fuzz-link: game_render
#include "fuzz_support.h"
#include "game/render/water_types.h"
#include "rtl/streams.h"

namespace {

String WaterTypesText(const TXWaterCollection& ACollection)
{
  TStringStream S;
  ACollection.SaveToStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXWaterCollection Collection;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (Collection.LoadFromStream(&Stream)) {
    const String Saved = WaterTypesText(Collection);
    TXWaterCollection Copy;
    TStringStream Again(Saved);
    FuzzCheck(Copy.LoadFromStream(&Again), "a written water types file reads again");
    FuzzCheck(WaterTypesText(Copy) == Saved, "a water types file reads back to the same types");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXWaterCollection Collection;
  TXWaterItem* Lake = Collection.AddWater();
  Lake->Name = "Lake";
  Lake->WaveDir0 = {0.5f, -0.5f};
  Collection.AddWater()->Name = "Sea";
  Collection.DefaultWaterIndex = 1;
  Collection.VertexProgramFileName = ".\\data\\shaders\\water\\missing.vert";
  return {{"water.cfg", WaterTypesText(Collection)}, {"empty.cfg", "section.begin\nsection.end\n"}};
}
