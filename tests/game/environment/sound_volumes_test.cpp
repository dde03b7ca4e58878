/*
 * Exercises sound spheres on a fake output: one sphere's properties and component stream, the
 * binary map record of a whole collection, and a full map change together with the ambient
 * threads. Spheres name samples in a library, and naming one marks it as requested, which later
 * decides what gets loaded. Records are compared as whole byte strings, so a field lost between
 * saving and loading shows up even without a check of its own. The last test repeats the load
 * order that lets a fading thread outlive its map.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/fake_sound_output.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// The sphere library on a fake output, a listener and the map's sound spheres.
struct TSphereWorld
{
  TSphereWorld()
  {
    Library.SetNameLibrary("Volumes");
    Library.SetFileNameLibrary(".\\data\\sound\\volumes.cfg");
    for (const char* Name : {"stream", "forge"}) {
      TQVRSoundSample* S = Library.Samples()->AddSample();
      S->SetName(Name);
      S->SetPath("10000");
    }
    Output.SetActive(true);
    Output.SetListener(&Listener);
    Spheres.SetSoundLibrary(&Library);
  }
  TQVRSoundSample* Sample(const char* AName) const { return Library.Samples()->FindSampleByName(AName); }

  // Members are destroyed in reverse order, so the spheres go first, while the library, output and
  // listener they work with still exist.
  TXSoundLibrary Library{nullptr};
  TFakeOutput Output;
  TQVRDummyCube Listener{nullptr};
  TXSoundVolumes Spheres{nullptr};
};

String SphereBytes(TXSoundVolumes& ASpheres)
{
  // Saving to a string stream gives the record as plain bytes, which the tests compare, cut and
  // patch.
  TStringStream Stream;
  ASpheres.SaveToMapStream(&Stream);
  return Stream.DataString();
}

}  // namespace

TEST(TXSoundVolume, ItsPropertiesAreItsEmittersAndTheRadiusFollowsTheLastRadiusSet)
{
  TSphereWorld W;
  // The cube takes child index 0, so the sphere is child 1 and is named after that, while
  // GetSoundVolume counts spheres only and finds it at 0.
  W.Spheres.AddNewChild<TQVRDummyCube>();
  TXSoundVolume* V = W.Spheres.AddSoundVolume();
  EXPECT_EQ(V->SoundVolumeName(), "SoundVolume1") << "its index among all the children";
  EXPECT_EQ(V->Radius(), 1);
  EXPECT_EQ(V->SoundLibrary(), &W.Library);
  EXPECT_TRUE(V->ObjectStyle().Contains(osDirectDraw));
  // Radius() follows whichever setter ran last: 30 after this line, 5 after the next. The source
  // keeps its own volume radius of 30.
  V->SetVolumeRadius(30);
  V->SetMaxVolumeRadius(5);
  EXPECT_EQ(V->Radius(), 5);
  EXPECT_EQ(V->SoundSource()->VolumeRadius(), 30);
  EXPECT_EQ(V->SoundEmitter(), GetSoundEmitter(V->Behaviours()));
  V->SetSoundName("stream");
  EXPECT_TRUE(W.Sample("stream")->Requested());
  V->SetPlaying(true);
  EXPECT_TRUE(V->SoundEmitter()->Playing());
  // Mute and playing set on the collection reach the spheres it holds.
  W.Spheres.SetMute(true);
  EXPECT_TRUE(V->Mute());
  W.Spheres.SetPlaying(false);
  EXPECT_FALSE(V->Playing());
  EXPECT_EQ(W.Spheres.GetSoundVolumeCount(), 1);
  EXPECT_EQ(W.Spheres.GetSoundVolume(0), V);
  EXPECT_EQ(W.Spheres.GetSoundVolume(1), nullptr);

  // In a component stream the emitter's own form follows the published settings and stands.
  TMemoryStream Streamed;
  TWriter::WriteComponentToStream(&Streamed, V);
  Streamed.SetPosition(0);
  TXSoundVolume Read(nullptr);
  TReader::ReadComponentFromStream(&Streamed, &Read);
  EXPECT_EQ(Read.SoundVolumeName(), "SoundVolume1");
  EXPECT_EQ(Read.SoundName(), "stream");
  EXPECT_EQ(Read.Radius(), 5);

  // Index 3 is out of range and must change nothing. Index 0 means the first sphere, not the first
  // child, so the cube survives.
  W.Spheres.DeleteSoundVolume(3);
  W.Spheres.DeleteSoundVolume(0);
  EXPECT_EQ(W.Spheres.GetSoundVolumeCount(), 0);
  EXPECT_EQ(W.Spheres.Count(), 1) << "the other child stays";
}

TEST(TXSoundVolumes, TheMapRecordReadsBackThroughTheSetters)
{
  TSphereWorld W;
  TXSoundVolume* V = W.Spheres.AddSoundVolume();
  // The values differ from one another, so two fields swapped in the record would be noticed.
  V->SetSoundVolumeName("Brook");
  V->SetSoundName("stream");
  V->SetPriority(2);
  V->SetVolume(0.5f);
  V->SetConeOutsideVolume(0.25f);
  V->SetNbLoops(2);
  V->SetFrequency(11025);
  V->SetRandomOffset(30);
  V->SetKillSndOutOfRad(true);
  V->SetVolumeRadius(40);
  // Set after the volume radius, so Radius() is 8 here, and 8 is also expected after loading.
  V->SetMaxVolumeRadius(8);
  V->Position()->SetAsAffineVector({3, 4, -5});
  V->SetPlaying(true);
  W.Spheres.AddSoundVolume()->SetSoundName("forge");
  const String Bytes = SphereBytes(W.Spheres);

  // A second world with its own library: its samples start unrequested, so the requests checked
  // below come from the load alone.
  TSphereWorld Other;
  TStringStream Stream(Bytes);
  Other.Spheres.LoadFromMapStream(&Stream);
  ASSERT_EQ(Other.Spheres.GetSoundVolumeCount(), 2);
  TXSoundVolume* R = Other.Spheres.GetSoundVolume(0);
  EXPECT_EQ(R->SoundVolumeName(), "Brook");
  EXPECT_FLOAT_EQ(R->ConeOutsideVolume(), 0.25f);
  EXPECT_EQ(R->Position()->GetAsAffineVector().Z, -5);
  EXPECT_EQ(R->Radius(), 8);
  EXPECT_TRUE(R->Playing()) << "a set playing byte starts the emitter at once";
  EXPECT_TRUE(Other.Sample("stream")->Requested());
  EXPECT_TRUE(Other.Sample("forge")->Requested());
  EXPECT_EQ(R->SoundLibrary(), &Other.Library) << "the library the map gave, not the one named";
  EXPECT_EQ(SphereBytes(Other.Spheres), Bytes);

  // Copy is never given a library, yet its record must match byte for byte, library name and file
  // included.
  TXSoundVolumes Copy(nullptr);
  Copy.Assign(&Other.Spheres);
  EXPECT_EQ(SphereBytes(Copy), Bytes);
}

TEST(TXSoundVolumes, AnEmptyRecordKeepsTheLibraryStringsAndFlagsAndBadCountsAreRefused)
{
  TSphereWorld W;
  W.Spheres.SetPause(true);
  const String Bytes = SphereBytes(W.Spheres);
  const String Name = "Volumes", File = ".\\data\\sound\\volumes.cfg";
  // Each string is a 4-byte length and its characters, then come three flag bytes and a 4-byte
  // count: 4 + 7 + 4 + 24 + 3 + 4 = 46 bytes. The flags sit at 39, 40 and 41, pause being the
  // last.
  ASSERT_EQ(Bytes.size(), 4 + Name.size() + 4 + File.size() + 3 + 4);
  EXPECT_EQ(Bytes.substr(4, Name.size()), Name);
  EXPECT_EQ(Bytes[8 + Name.size() + File.size() + 2], '\1') << "the pause flag";

  TXSoundVolumes Read(nullptr);
  TStringStream Stream(Bytes);
  Read.LoadFromMapStream(&Stream);
  EXPECT_TRUE(Read.Pause());
  EXPECT_TRUE(Read.Playing());
  Read.LoadFromMapStream(nullptr);

  for (const Integer Count : {-1, 2, 1 << 28}) {
    SCOPED_TRACE(Count);
    // Replaces the count in the last 4 bytes and appends 100 zero bytes, so a refusal cannot come
    // from a stream that ends right after the count.
    TStringStream Bad(Bytes.substr(0, Bytes.size() - 4) + String(reinterpret_cast<const char*>(&Count), 4) + String(100, '\0'));
    // Gives the load something to clear: the count of 0 below shows that the old spheres go even
    // when the record is refused.
    Read.AddSoundVolume();
    try {
      Read.LoadFromMapStream(&Bad);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_NE(String(E.what()).find("Sound spheres record"), String::npos) << E.what();
    }
    EXPECT_EQ(Read.GetSoundVolumeCount(), 0);
  }
}

// The project's map-load cycle on the map's two sound records: unload every sample, read the
// records (each clears first and marks what it names), load what was asked for.
TEST(MapSoundRecords, ALoadKeepsWhatTheNewMapNamesAndADeferredThreadFadesAcrossIt)
{
  TFakeOutput Output;
  Output.SetUpdateFrequency(60);
  Output.SetActive(true);
  TQVRCamera Camera(nullptr);
  Output.SetListener(&Camera);
  TXSoundLibraryCollection Libraries;
  const auto AddLibrary = [&](const char* AName, std::initializer_list<const char*> ASamples) {
    TXSoundLibraryItem* Item = Libraries.AddLibrary();
    Item->SetNameLibrary(AName);
    for (const char* Sample : ASamples) {
      TQVRSoundSample* S = Item->SoundLibrary()->Samples()->AddSample();
      S->SetName(Sample);
      S->SetPath("100000");
    }
  };
  AddLibrary("Ambient", {"music", "wind", "night"});
  AddLibrary("Volumes", {"stream", "forge"});
  TQVRDummyCube Map(nullptr);
  auto* Spheres = Map.AddNewChild<TXSoundVolumes>();
  Spheres->SetSoundLibrary(Libraries.FindLibraryByName("Volumes"));
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(Libraries.FindLibraryByName("Ambient"));
  Threads.SetListener(&Camera);
  Double Time = 0;
  std::vector<std::pair<Integer, Integer>> Progress;
  const auto Run = [&](Double ASeconds) {
    // The small tolerance keeps rounding in the summed time from adding a step: Run(1) takes 20
    // steps of 0.05 seconds.
    for (const Double End = Time + ASeconds - 1e-9; Time < End;) {
      Time += 0.05;
      Threads.Advance(0.05);
      Output.Advance({0.05, Time});
    }
  };
  const auto Load = [&](const String& ARecords) {
    // Unloading must come first and loading last, since the records in between mark the samples to
    // load. Spheres are read before threads because Save writes them in that order into the same
    // stream.
    Libraries.UnloadAll();
    TStringStream Stream(ARecords);
    Spheres->LoadFromMapStream(&Stream);
    Threads.LoadFromMapStream(&Stream);
    Progress.clear();
    Libraries.LoadRequestedSamples([&](Integer ADone, Integer ACount) { Progress.push_back({ADone, ACount}); });
  };
  const auto Save = [&] {
    TStringStream Stream;
    Spheres->SaveToMapStream(&Stream);
    Threads.SaveToMapStream(&Stream);
    return Stream.DataString();
  };
  const auto Loaded = [&](const char* AName) {
    // Searches the libraries in turn; a name found in none counts as not loaded.
    for (Integer L = 0; L < Libraries.Count(); ++L)
      if (const TQVRSoundSample* S = Libraries.GetLibrary(L)->SoundLibrary()->Samples()->FindSampleByName(AName))
        return S->Loaded();
    return false;
  };

  // Map A: music that fades out across a map change, wind, a forge.
  TXAmbientThreadItem* Music = Threads.AddThread("music");
  Music->Sounds()->AddSound("music");
  Music->SetDeferredDestroying(true);
  Music->SetPlaying(true);
  TXAmbientThreadItem* Wind = Threads.AddThread("wind");
  Wind->Sounds()->AddSound("wind");
  Wind->SetPlaying(true);
  TXSoundVolume* Forge = Spheres->AddSoundVolume();
  Forge->SetSoundName("forge");
  Forge->SetVolumeRadius(50);
  Forge->SetPlaying(true);
  const String MapA = Save();
  // Map B: night and a stream.
  Threads.Clear();
  // Gives the deferred music time to fade out before map B is set up. The fade checked further
  // down is over within 5.5 seconds.
  Run(6);
  Spheres->ClearSoundVolumes();
  TXAmbientThreadItem* Night = Threads.AddThread("night");
  Night->Sounds()->AddSound("night");
  Night->SetPlaying(true);
  TXSoundVolume* Brook = Spheres->AddSoundVolume();
  Brook->SetSoundName("stream");
  Brook->SetPlaying(true);
  const String MapB = Save();

  Load(MapA);
  Run(1);
  for (const char* Name : {"music", "wind", "forge"})
    EXPECT_TRUE(Loaded(Name)) << Name;
  EXPECT_FALSE(Loaded("night"));
  ASSERT_EQ(Threads.GetThreadCount(), 2);
  ASSERT_EQ(Output.PlayingEmitters().size(), 3u);
  // Three of the five samples are named by map A, and progress is reported once for each, with the
  // total staying at 3.
  EXPECT_EQ(Progress, (std::vector<std::pair<Integer, Integer>>{{1, 3}, {2, 3}, {3, 3}}));

  Load(MapB);
  EXPECT_EQ(Threads.GetThreadCount(), 1);
  // Map B holds one thread. The music left over from map A is counted apart from it, and wind,
  // which is not deferred, is gone at once.
  EXPECT_EQ(Threads.GetFadingThreadCount(), 1);
  EXPECT_TRUE(Loaded("music")) << "still fading out";
  EXPECT_FALSE(Loaded("wind"));
  EXPECT_FALSE(Loaded("forge"));
  EXPECT_TRUE(Loaded("night"));
  EXPECT_TRUE(Loaded("stream"));
  Run(1);
  EXPECT_EQ(Output.PlayingEmitters().size(), 3u) << "night, stream and the fading music";
  // With the second above this makes 5.5 seconds since the change, enough for the fade to end and
  // leave only night and stream.
  Run(4.5);
  EXPECT_EQ(Threads.GetFadingThreadCount(), 0);
  EXPECT_EQ(Output.PlayingEmitters().size(), 2u);
  // Loading the same map again shows the difference: with the fading thread gone, nothing requests
  // music and its sample stays unloaded.
  Load(MapB);
  EXPECT_FALSE(Loaded("music")) << "no one asks for it any more";
}
