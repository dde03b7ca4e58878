// environment_files.cpp - fuzz target: the checks of the environment's settings files, over the
// input as each kind of file (the month table too). A check either passes or refuses with
// EReadError; a file the check passes is one its loader reads, and a month that passes writes a
// text that passes again.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/environment/environment_files.h"
#include "qvrbase/scene/scene.h"
#include "rtl/streams.h"

namespace {

// Whether the check passes AInput as a file of AKind (none of its part files is read).
bool EfPasses(TXEnvironmentFile AKind, const std::string& AInput)
{
  const std::string Name = FuzzWriteScratchFile("input.cfg", AInput);
  try {
    XCheckEnvironmentFile(AKind, Name, false);
    return true;
  } catch (const EReadError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string Input = FuzzBytes(AData, ASize);
  TXColorTable Month;
  if (EfPasses(efColorMonth, Input)) {
    FuzzCheck(Month.LoadFromText(Input, "fuzz"), "a month that passes the check loads");
    TXColorTable Again;
    Again.ReadFromText(Month.SaveToText(), "fuzz");
  }
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  const auto Loads = [&](TXEnvironmentFile AKind, bool (*ALoad)(TXEnvironment&, TStream*), const char* AWhat) {
    if (!EfPasses(AKind, Input))
      return;
    TStringStream Stream(Input);
    FuzzCheck(ALoad(*Env, &Stream), AWhat);
  };
  Loads(efAir, [](TXEnvironment& E, TStream* S) { return E.Air()->LoadFromStream(S); }, "an air file that passes loads");
  Loads(efStars, [](TXEnvironment& E, TStream* S) { return E.SkyDome()->Stars.LoadFromStream(S); }, "a stars file that passes loads");
  Loads(efMoon, [](TXEnvironment& E, TStream* S) { return E.LoadMoonFromTextStream(S); }, "a moon file that passes loads");
  Loads(efClouds, [](TXEnvironment& E, TStream* S) { return E.CloudsBlock()->CloudsCollection()->LoadFromStream(S); },
        "a cloud definitions file that passes loads");
  // These name other files, which the scratch folder does not hold: they read as missing.
  Loads(efSkyDome, [](TXEnvironment& E, TStream* S) { return E.SkyDome()->LoadFromStream(S); }, "a sky dome file that passes loads");
  Loads(efCloudsBlock, [](TXEnvironment& E, TStream* S) { return E.CloudsBlock()->LoadFromStream(S); },
        "a cloud layer file that passes loads");
  for (TXEnvironmentFile Kind : {efDescription, efClock, efColorTables})
    EfPasses(Kind, Input);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  Env->CloudsBlock()->CloudsCollection()->AddCloudItem();
  const auto Text = [](auto ASave) {
    TStringStream S;
    ASave(&S);
    return S.DataString();
  };
  TXColorTable Month;
  String Short = Month.SaveToText();
  Short.erase(Short.rfind("\r\n", Short.size() - 3));
  return {
    {"month.txt", Month.SaveToText()},
    {"month-23-lines.txt", Short},
    {"air.cfg", Text([&](TStream* S) { Env->Air()->SaveToStream(S); })},
    {"stars.cfg", Text([&](TStream* S) { Env->SkyDome()->Stars.SaveToStream(S); })},
    {"sky.cfg", Text([&](TStream* S) { Env->SkyDome()->SaveToStream(S); })},
    {"clouds.cfg", Text([&](TStream* S) { Env->CloudsBlock()->SaveToStream(S); })},
    {"cloudkinds.cfg", Text([&](TStream* S) { Env->CloudsBlock()->CloudsCollection()->SaveToStream(S); })},
    {"moon.cfg", Text([&](TStream* S) { Env->SaveMoonToTextStream(S); })},
    {"env.cfg", Text([&](TStream* S) { Env->SaveToTextStream(S); })},
    {"weather-out-of-range.cfg", "section.begin\n   weather = 140\nsection.end\n"},
  };
}
