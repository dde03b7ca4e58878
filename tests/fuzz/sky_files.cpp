// sky_files.cpp - fuzz target: the settings files of the sky: sky dome, stars, air, cloud layer and
// kinds, particle cubes and kinds, lens flare and moon. Each either reads or is refused; one that read
// saves a file that reads back to the same file.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/environment.h"
#include "qvrbase/scene/scene.h"
#include "rtl/streams.h"

namespace {

// Reads AInput with ALoad; when it read, the saved text reads again to the same text.
template <class TLoad, class TSave>
void SkyFilesRoundTrip(const String& AInput, TLoad ALoad, TSave ASave, const char* AWhat)
{
  TStringStream In(AInput);
  if (!ALoad(&In))
    return;
  TStringStream Out;
  ASave(&Out);
  TStringStream Again(Out.DataString());
  FuzzCheck(ALoad(&Again), AWhat);
  TStringStream Twice;
  ASave(&Twice);
  FuzzCheck(Twice.DataString() == Out.DataString(), AWhat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  TXSkyDome& Sky = *Env->SkyDome();
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Sky.LoadFromStream(S); }, [&](TStream* S) { Sky.SaveToStream(S); }, "sky dome file");
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Sky.Stars.LoadFromStream(S); }, [&](TStream* S) { Sky.Stars.SaveToStream(S); }, "stars file");
  TXAir& Air = *Env->Air();
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Air.LoadFromStream(S); }, [&](TStream* S) { Air.SaveToStream(S); }, "air file");
  TXCloudsBlock& Clouds = *Env->CloudsBlock();
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Clouds.LoadFromStream(S); }, [&](TStream* S) { Clouds.SaveToStream(S); }, "cloud layer file");
  TXCloudsCollection& Kinds = *Clouds.CloudsCollection();
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Kinds.LoadFromStream(S); }, [&](TStream* S) { Kinds.SaveToStream(S); }, "cloud kinds file");
  Clouds.RebuildCloudTable();
  Clouds.MakeRandomClouds();
  TXParticleCubeManager& Cubes = *Env->ParticleCubeManager();
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Cubes.LoadFromStream(S); }, [&](TStream* S) { Cubes.SaveToStream(S); }, "particle cubes file");
  TXParticleCollection Particles;
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Particles.LoadFromStream(S); }, [&](TStream* S) { Particles.SaveToStream(S); }, "particle kinds file");
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Env->LoadLensFlareFromTextStream(S); },
                    [&](TStream* S) { Env->SaveLensFlareToTextStream(S); }, "lens flare file");
  SkyFilesRoundTrip(Input, [&](TStream* S) { return Env->LoadMoonFromTextStream(S); },
                    [&](TStream* S) { Env->SaveMoonToTextStream(S); }, "moon file");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  const auto Text = [](auto ASave) {
    TStringStream S;
    ASave(&S);
    return S.DataString();
  };
  Env->CloudsBlock()->CloudsCollection()->AddCloudItem();
  Env->ParticleCubeManager()->AddParticleCube()->ParticleCollection()->AddParticleItem();
  TXParticleCollection Particles;
  Particles.AddParticleItem()->BillboardType = btYOnly;
  return {
    {"sky.cfg", Text([&](TStream* S) { Env->SkyDome()->SaveToStream(S); })},
    {"stars.cfg", Text([&](TStream* S) { Env->SkyDome()->Stars.SaveToStream(S); })},
    {"air.cfg", Text([&](TStream* S) { Env->Air()->SaveToStream(S); })},
    {"clouds.cfg", Text([&](TStream* S) { Env->CloudsBlock()->SaveToStream(S); })},
    {"cloudkinds.cfg", Text([&](TStream* S) { Env->CloudsBlock()->CloudsCollection()->SaveToStream(S); })},
    {"cubes.cfg", Text([&](TStream* S) { Env->ParticleCubeManager()->SaveToStream(S); })},
    {"rain.cfg", Text([&](TStream* S) { Particles.SaveToStream(S); })},
    {"lensflare.cfg", Text([&](TStream* S) { Env->SaveLensFlareToTextStream(S); })},
    {"moon.cfg", Text([&](TStream* S) { Env->SaveMoonToTextStream(S); })},
  };
}
