// particle_list.cpp - fuzz target: the archive of a particle manager's live particles, and the
// filer form of a particle source effect inside a scene object's component stream. What loads
// saves the same archive after loading again; what fails must free everything it made.
// fuzz-link: qvr_scene
#include "fuzz_support.h"
#include "qvrbase/scene/particle_source.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

const bool ParticleListRegistered = (RegisterClass(&TQVRBaseSceneObject::StaticClass()), true);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)ParticleListRegistered;
  const std::string Bytes = FuzzBytes(AData, ASize);
  {
    TQVRParticleList List;
    if (FuzzLoadFromString(List, Bytes)) {
      const String Saved = List.SaveToString();
      TQVRParticleList Again;
      FuzzCheck(FuzzLoadFromString(Again, Saved), "a saved particle list loads again");
      FuzzCheck(Again.SaveToString() == Saved, "a saved particle list saves the same archive after loading");
    }
  }
  TQVRBaseSceneObject Object(nullptr);
  if (FuzzReadComponent(Bytes, Object)) {
    const String Saved = FuzzWriteComponent(Object);
    TQVRBaseSceneObject Again(nullptr);
    FuzzCheck(FuzzReadComponent(Saved, Again), "a saved object with effects loads again");
    FuzzCheck(FuzzWriteComponent(Again) == Saved, "a saved object with effects saves the same stream again");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  TQVRParticleList List;
  for (int I = 0; I < 3; ++I) {
    auto* P = new TQVRParticle();
    P->ID = I;
    P->Position = {Single(I), 2, 3};
    P->Velocity = {0, Single(-I), 0.5f};
    P->CreationTime = 0.25 * I;
    List.AddItem(P);
  }
  Seeds.push_back({"three.bin", List.SaveToString()});
  TQVRBaseSceneObject Torch(nullptr);
  Torch.SetName("Torch");
  TQVRSourcePFXEffect* Source = FindOrCreateSourcePFXEffect(&Torch, "flame");
  Source->SetParticleInterval(0.05f);
  Source->SetDispersionMode(sdmIsotropic);
  Source->SetRotationDispersion(1);
  Seeds.push_back({"source.bin", FuzzWriteComponent(Torch)});
  return Seeds;
}
