// environment_record.cpp - fuzz target: the environment record of maps with its sub-records (clock,
// sky dome and stars, air, cloud layer, lens flare, moon, light sources, lens flare file name). A
// record either reads whole or is refused with EReadError, never more clouds than the pool nor more
// stars than their bound; a record that read writes one that reads back to the same bytes.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/environment.h"
#include "game/environment/light_sources.h"
#include "qvrbase/scene/scene.h"
#include "rtl/streams.h"

namespace {

String EnvironmentRecord(const TXEnvironment& AEnv)
{
  TStringStream S;
  AEnv.SaveToStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Env->LoadFromStream(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  FuzzCheck(Env->CloudsBlock()->AliveCount() <= TXCloudsBlock::PoolSize, "at most the pool's clouds");
  FuzzCheck(Env->SkyDome()->Stars.Count() <= std::max(Env->SkyDome()->Stars.MaxStarsCount, 0), "stars within their bound");
  const String Saved = EnvironmentRecord(*Env);
  TStringStream Again(Saved);
  Env->LoadFromStream(&Again);
  FuzzCheck(EnvironmentRecord(*Env) == Saved, "a record that reads writes back the same record");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  Env->SkyDome()->Stars.AddRandomStars(3);
  Env->LightSourceManager()->AddLightSource();
  TXCloud* Cloud = Env->CloudsBlock()->Cloud(0);
  Cloud->SetActive(true);
  Cloud->SetVisible(true);
  const String Record = EnvironmentRecord(*Env);
  return {{"record.bin", Record}, {"short.bin", Record.substr(0, 120)}, {"cut-flare.bin", Record.substr(0, Record.size() - 200)}};
}
