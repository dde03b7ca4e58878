// light_sources.cpp - fuzz target: the light sources record of maps and the light source file. A
// record either reads whole or is refused with EReadError, never more than eight lights; a record
// that read writes one that reads back to the same bytes, and a file that read saves one that
// reads back to the same file.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/light_sources.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene.h"
#include "rtl/streams.h"

namespace {

String LightsRecord(const TXLightSourceManager& ALights)
{
  TStringStream S;
  ALights.SaveToStream(&S);
  return S.DataString();
}

String LightsText(const TXLightSourceManager& ALights)
{
  TStringStream S;
  ALights.SaveToTextStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TQVRScene Scene(nullptr);
  TXLightSourceManager Lights(&Scene);
  {
    TStringStream Stream(Input);
    try {
      Lights.LoadFromStream(&Stream);
      FuzzCheck(Lights.GetCount() <= TQVRScene::LightSlots, "at most eight lights");
      const String Saved = LightsRecord(Lights);
      TStringStream Again(Saved);
      Lights.LoadFromStream(&Again);
      FuzzCheck(LightsRecord(Lights) == Saved, "a record that reads writes back the same record");
    } catch (const EReadError&) {
    }
  }
  {
    TStringStream Stream(Input);
    if (Lights.LoadFromTextStream(&Stream)) {
      const String Saved = LightsText(Lights);
      TStringStream Again(Saved);
      FuzzCheck(Lights.LoadFromTextStream(&Again), "a written light file reads again");
      FuzzCheck(LightsText(Lights) == Saved, "a light file reads back to the same lights");
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRScene Scene(nullptr);
  TXLightSourceManager Lights(&Scene);
  for (int I = 0; I < 3; ++I)
    Lights.AddLightSource()->SetName(I == 1 ? "moon" : "sun");
  Lights.DeleteLightSource(1);
  const String Record = LightsRecord(Lights);
  return {{"record.bin", Record}, {"short.bin", Record.substr(0, 50)}, {"lights.cfg", LightsText(Lights)},
          {"nine.bin", String("\x09\0\0\0", 4) + Record.substr(4)}};
}
