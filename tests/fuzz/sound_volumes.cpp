// sound_volumes.cpp - fuzz target: the map file's sound spheres record, read as a map load does
// (the sphere library, an active sound manager), written back and read again.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "qvrbase/sound/fake_sound_output.h"
#include "rtl/streams.h"

namespace {

// A world ties a two-sample library, an active fake output and a set of spheres together, so that
// loading a record meets the same surroundings each time. The target loads the input into one
// world, saves it, loads that save into a fresh world and compares the two saves byte for byte.
// The first world's output is then advanced and its spheres cleared.
struct TSphereFuzzWorld
{
  TSphereFuzzWorld()
  {
    Library.SetNameLibrary("Volumes");
    for (const char* Name : {"stream", "forge"}) {
      TQVRSoundSample* S = Library.Samples()->AddSample();
      S->SetName(Name);
      S->SetPath("500");
    }
    Output.SetActive(true);
    Spheres.SetSoundLibrary(&Library);
  }
  String Save()
  {
    TStringStream Stream;
    Spheres.SaveToMapStream(&Stream);
    return Stream.DataString();
  }

  // Members are destroyed in reverse order, so Spheres goes before the library it points at.
  TXSoundLibrary Library{nullptr};
  TFakeOutput Output;
  TXSoundVolumes Spheres{nullptr};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TSphereFuzzWorld W;
  TStringStream Input(FuzzBytes(AData, ASize));
  try {
    W.Spheres.LoadFromMapStream(&Input);
  } catch (const Exception&) {
    FuzzCheck(W.Spheres.GetSoundVolumeCount() == 0, "a refused record leaves no sphere");
    return 0;
  }
  const String First = W.Save();
  TSphereFuzzWorld Again;
  TStringStream Saved(First);
  // This load stands outside any try block: an exception on bytes the program wrote itself is a
  // fault.
  Again.Spheres.LoadFromMapStream(&Saved);
  FuzzCheck(Again.Save() == First, "a written record reads back as written");
  for (int I = 0; I < 3; ++I)
    W.Output.Advance({0.5, 0.5 * (I + 1)});
  W.Spheres.ClearSoundVolumes();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TSphereFuzzWorld W;
  // Saved before any sphere is added, so this seed is the empty record.
  std::vector<TFuzzSeed> Seeds{{"empty.bin", W.Save()}};
  TXSoundVolume* V = W.Spheres.AddSoundVolume();
  V->SetSoundName("stream");
  V->SetVolumeRadius(20);
  V->SetPlaying(true);
  // The library holds only "stream" and "forge", so this sphere names a sound it lacks.
  W.Spheres.AddSoundVolume()->SetSoundName("bell");
  Seeds.push_back({"two-spheres.bin", W.Save()});
  return Seeds;
}
