// ambient_threads.cpp - fuzz target: the map file's ambient threads record, read as a map load does
// (a listener camera, the ambient library, an active sound manager), written back and read again.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/sound/fake_sound_output.h"
#include "rtl/streams.h"

namespace {

// The camera, library and manager a map load finds; the threads' emitters sit on the camera.
struct TAmbientFuzzWorld
{
  TAmbientFuzzWorld()
  {
    Library.SetNameLibrary("Ambient");
    for (const char* Name : {"wind", "birds"}) {
      TQVRSoundSample* S = Library.Samples()->AddSample();
      S->SetName(Name);
      S->SetPath("500");
    }
    Output.SetActive(true);
    Output.SetListener(&Camera);
    Threads.SetSoundLibrary(&Library);
    Threads.SetListener(&Camera);
  }
  String Save() const
  {
    TStringStream Stream;
    Threads.SaveToMapStream(&Stream);
    return Stream.DataString();
  }

  TXSoundLibrary Library{nullptr};
  TFakeOutput Output;
  TQVRCamera Camera{nullptr};
  TXAmbientThreadCollection Threads;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TAmbientFuzzWorld W;
  TStringStream Input(FuzzBytes(AData, ASize));
  try {
    W.Threads.LoadFromMapStream(&Input);
  } catch (const Exception&) {
    FuzzCheck(W.Threads.GetThreadCount() == 0, "a refused record leaves no thread");
    return 0;
  }
  const String First = W.Save();
  TAmbientFuzzWorld Again;
  TStringStream Saved(First);
  Again.Threads.LoadFromMapStream(&Saved);
  FuzzCheck(Again.Save() == First, "a written record reads back as written");
  for (int I = 0; I < 3; ++I) {
    W.Threads.Advance(0.5);
    W.Output.Advance({0.5, 0.5 * (I + 1)});
  }
  W.Threads.Clear();
  W.Threads.Advance(0.1);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  {
    TAmbientFuzzWorld W;
    Seeds.push_back({"empty.bin", W.Save()});
    TXAmbientThreadItem* T = W.Threads.AddThread("Forest");
    T->Sounds()->AddSound("wind");
    T->Sounds()->AddSound("birds")->SetDelay(2);
    T->SetUseRange(true);
    T->SetDeferredDestroying(true);
    T->SetPlaying(true);
    W.Threads.AddThread("Night")->Sounds()->AddSound("owl")->SetFrequency(22050);
    Seeds.push_back({"two-threads.bin", W.Save()});
  }
  return Seeds;
}
