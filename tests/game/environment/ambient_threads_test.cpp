/*
 * Tests threads of ambient sounds that play one after another at the listening camera, against a
 * fake sound output. Each test fills a TAmbientWorld with samples and threads, starts them and
 * steps time by hand; it then reads the emitter's channel, sound, loop count and volumes. Nothing
 * plays until a Step has run, because SetPlaying only marks the thread and the output has to
 * advance as well. Further tests cover the fade of deferred threads, a camera freed early, and the
 * text and map forms.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/sound/fake_sound_output.h"
#include "rtl/streams.h"

namespace {

// The ambient library on a fake output, the camera as listener and the collection; Step runs one
// frame in the project's order: the threads, then the sound manager.
struct TAmbientWorld
{
  TAmbientWorld()
  {
    Library.SetNameLibrary("Ambient");
    Output.SetUpdateFrequency(60);
    Output.SetActive(true);
    Output.SetListener(&Camera);
    Threads.SetSoundLibrary(&Library);
    Threads.SetListener(&Camera);
  }
  // A sample named AName lasting AFrames at the fake rate.
  void AddSample(const String& AName, Integer AFrames)
  {
    TQVRSoundSample* S = Library.Samples()->AddSample();
    S->SetName(AName);
    // The fake output takes a sample's length from its path, at 1000 frames a second: "500" lasts
    // half a second.
    S->SetPath(std::to_string(AFrames));
  }
  // Each thread gets the name "t", and a sound may name a sample that does not exist. The loop
  // mode is set after the sounds, so the setter sees the finished list.
  TXAmbientThreadItem* Thread(std::initializer_list<std::pair<const char*, Single>> ASounds, bool ALoops = true)
  {
    TXAmbientThreadItem* T = Threads.AddThread("t");
    for (const auto& [Name, Delay] : ASounds)
      T->Sounds()->AddSound(Name)->SetDelay(Delay);
    T->SetLoops(ALoops);
    return T;
  }
  void Step(Double ADelta)
  {
    Time += ADelta;
    Threads.Advance(ADelta);
    Output.Advance({ADelta, Time});
  }
  void RunFor(Double ASeconds, Double ADelta = 0.05)
  {
    // The small margin absorbs the rounding of repeated additions: twenty steps of 0.05 may sum to
    // just under 1, and without it a 21st step would run.
    for (const Double End = Time + ASeconds - 1e-9; Time < End;)
      Step(ADelta);
  }

  TXSoundLibrary Library{nullptr};
  TFakeOutput Output;
  TQVRCamera Camera{nullptr};
  TXAmbientThreadCollection Threads;
  Double Time = 0;
};

}  // namespace

TEST(TXAmbientThreadItem, OneSoundWithoutDelayLoopsOnItsChannelWithoutEnd)
{
  TAmbientWorld W;
  W.AddSample("wind", 500);
  TXAmbientThreadItem* T = W.Thread({{"wind", 0}});
  T->SetPlaying(true);
  W.Step(0.05);
  ASSERT_TRUE(T->Emitter()->Playing());
  // A loop count of 2 lets the source repeat by itself, while 1 means that the thread has to start
  // the next sound.
  EXPECT_EQ(T->Emitter()->Source()->NbLoops(), 2);
  const Integer Channel = T->Emitter()->Channel();
  // Three seconds are six lengths of the sample. The single "play " in the log shows that the
  // channel looped and was not started again.
  W.RunFor(3);
  EXPECT_TRUE(T->Emitter()->Playing());
  EXPECT_EQ(T->Emitter()->Channel(), Channel);
  EXPECT_EQ(W.Output.Log, "play ");
}

TEST(TXAmbientThreadItem, PlaysItsSoundsAfterTheirDelaysAndStartsAgain)
{
  TAmbientWorld W;
  W.AddSample("one", 1000);
  W.AddSample("two", 1000);
  W.AddSample("three", 1000);
  TXAmbientThreadItem* T = W.Thread({{"one", 0}, {"two", 2}, {"three", 5}});
  EXPECT_EQ(T->Emitter()->Source()->NbLoops(), 1);
  std::vector<std::pair<Double, String>> Starts;
  Integer LastChannel = 0;
  T->SetPlaying(true);
  while (W.Time < 12.5) {
    W.Step(0.05);
    // A start shows as a nonzero channel that differs from the last one. Silence stores 0, so a
    // sound that gets the same channel again after a pause still counts.
    const Integer Channel = T->Emitter()->Playing() ? T->Emitter()->Channel() : 0;
    if (Channel != 0 && Channel != LastChannel)
      Starts.emplace_back(W.Time, T->Emitter()->Source()->SoundName());
    LastChannel = Channel;
  }
  // Each sound lasts 1 s; a start is due when the one before has ended and the delay has run out.
  const std::pair<Double, const char*> Expected[] = {{0, "one"}, {3, "two"}, {9, "three"}, {10, "one"}};
  // "one" ends at 1, "two" follows at 1 + 2 = 3 and ends at 4, "three" follows at 4 + 5 = 9 and
  // ends at 10, where "one" begins again. The next "two" would be due at 13, so stopping at 12.5
  // leaves four starts.
  ASSERT_EQ(Starts.size(), std::size(Expected));
  for (size_t I = 0; I < Starts.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Starts[I].second, Expected[I].second);
    EXPECT_NEAR(Starts[I].first, Expected[I].first, 0.2);
  }
}

TEST(TXAmbientThreadItem, WithoutLoopsEachStartPlaysTheNextSound)
{
  TAmbientWorld W;
  W.AddSample("a", 300);
  W.AddSample("b", 300);
  TXAmbientThreadItem* T = W.Thread({{"a", 0}, {"b", 0}}, false);
  T->SetPlaying(true);
  W.Step(0.05);
  EXPECT_EQ(T->Emitter()->Source()->SoundName(), "a");
  // The sample lasts 0.3 s, so one second is ample for it to end. The thread has then already
  // moved on to "b", but waits to be started again.
  W.RunFor(1);
  EXPECT_FALSE(T->Playing()) << "the sound ended and the thread stopped";
  EXPECT_EQ(T->GetActiveSoundName(), "b");
  T->SetPlaying(true);
  W.Step(0.05);
  EXPECT_TRUE(T->Emitter()->Playing());
  EXPECT_EQ(T->Emitter()->Source()->SoundName(), "b");
}

TEST(TXAmbientThreadItem, AddingAndRemovingSoundsKeepsTheLoopModeRight)
{
  for (const bool Loops : {true, false}) {
    SCOPED_TRACE(Loops);
    TAmbientWorld W;
    W.AddSample("a", 10000);
    W.AddSample("b", 10000);
    TXAmbientThreadItem* T = W.Thread({{"a", 0}}, Loops);
    EXPECT_EQ(T->GetActiveSoundName(), "a") << "the first sound added becomes current";
    EXPECT_EQ(T->Emitter()->Source()->NbLoops(), Loops ? 2 : 1);
    T->Sounds()->AddSound("b");
    // With two sounds the source must not repeat by itself, or the thread would never reach the
    // second one.
    EXPECT_EQ(T->Emitter()->Source()->NbLoops(), 1);
    T->SetPlaying(true);
    W.Step(0.05);
    const Integer Channel = T->Emitter()->Channel();
    // The samples last 10 s, so a change of channel within these few steps comes from the deletion
    // and not from a sound running out.
    T->Sounds()->Delete(0);
    EXPECT_EQ(T->GetActiveSoundName(), "b");
    EXPECT_EQ(T->Emitter()->Source()->SoundName(), "b");
    // A thread that does not loop keeps playing its last sound once.
    EXPECT_EQ(T->Emitter()->Source()->NbLoops(), Loops ? 2 : 1);
    W.Step(0.05);
    EXPECT_TRUE(T->Emitter()->Playing());
    EXPECT_NE(T->Emitter()->Channel(), Channel);
  }
}

TEST(TXAmbientThreadItem, RemovingThePlayingSoundPlaysTheOneAfterItNotTheOneAfterThat)
{
  TAmbientWorld W;
  for (const char* Name : {"a", "b", "c"})
    W.AddSample(Name, 10000);
  TXAmbientThreadItem* T = W.Thread({{"a", 0}, {"b", 0}, {"c", 0}});
  T->SetPlaying(true);
  W.Step(0.05);
  ASSERT_EQ(T->Emitter()->Source()->SoundName(), "a");
  // Deleting the first sound moves "b" into its index. Advancing the index as well would skip to
  // "c".
  T->Sounds()->Delete(0);
  W.Step(0.05);
  EXPECT_TRUE(T->Emitter()->Playing());
  EXPECT_EQ(T->Emitter()->Source()->SoundName(), "b");
  EXPECT_EQ(T->GetActiveSoundName(), "b");
}

TEST(TXAmbientThreadItem, TheRangeVolumeFollowsTheCameraHeightSmoothly)
{
  struct TCase { Single Height; Integer Volume; };
  // The volume is a bell curve over the range, exp(-4.5 * d * d), with d the distance from the
  // middle divided by half the width. Taking off the value at d = 1 and rescaling makes it exactly
  // 0 at both ends. Height 25 in 0 to 100 gives d = 0.5 and exp(-1.125), about 0.325, which
  // becomes 0.317 and a volume of 81.
  const Double Floor = std::exp(-4.5);
  const TCase Cases[] = {
      {50, 255},
      {25, Integer(std::lround((std::exp(-1.125) - Floor) / (1 - Floor) * 255))},   // about 0.317
      {0, 0}, {100, 0}, {-5, 0}, {130, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Height);
    TAmbientWorld W;
    W.AddSample("wind", 500);
    W.Threads.SetCameraHeightQuery([&] { return C.Height; });
    TXAmbientThreadItem* T = W.Thread({{"wind", 0}});
    T->SetRangeLow(0);
    T->SetRangeHigh(100);
    T->SetUseRange(true);
    // The volume begins at 0 and climbs only while time advances, so the run below is long enough
    // for it to settle at its goal.
    EXPECT_EQ(T->RangeVolume(), 0);
    T->SetPlaying(true);
    W.RunFor(20);
    EXPECT_EQ(T->RangeVolume(), C.Volume);
    EXPECT_EQ(T->Emitter()->ScaleVolume(), C.Volume);
  }
}

TEST(TXAmbientThreadItem, TheRangeVolumeReachesFullAtSixtyAndAtHundredFortyFourFramesASecond)
{
  for (const Double Fps : {60.0, 144.0}) {
    SCOPED_TRACE(Fps);
    TAmbientWorld W;
    W.AddSample("wind", 500);
    W.Threads.SetCameraHeightQuery([] { return 50.0f; });
    TXAmbientThreadItem* T = W.Thread({{"wind", 0}});
    T->SetRangeLow(0);
    T->SetRangeHigh(100);
    T->SetUseRange(true);
    T->SetPlaying(true);
    W.Step(1 / Fps);
    // One step covers 1/Fps of the way from 0 to 255: 4.25 becomes 4 at 60 frames, 1.77 becomes 2
    // at 144. Such small steps must still add up to the full volume.
    EXPECT_EQ(T->RangeVolume(), Integer(std::lround(255 / Fps)));
    W.RunFor(12, 1 / Fps);
    EXPECT_EQ(T->RangeVolume(), 255);
  }
}

TEST(TXAmbientThreadCollection, ADeferredThreadFadesOutOverFiveSecondsAndIsThenFreed)
{
  TAmbientWorld W;
  W.AddSample("music", 100000);
  W.AddSample("birds", 100000);
  TXAmbientThreadItem* Music = W.Thread({{"music", 0}});
  Music->SetDeferredDestroying(true);
  Music->SetPlaying(true);
  W.Thread({{"birds", 0}})->SetPlaying(true);
  W.Step(0.05);
  // Each thread's emitter is a behaviour of the camera, so this count shows which emitters are
  // still alive.
  ASSERT_EQ(W.Camera.Behaviours()->Count(), 2);
  TQVRBSoundEmitter* Fading = Music->Emitter();
  // Cleared by hand so that the check below can tell that Clear requested the sample again.
  W.Library.Samples()->FindSampleByName("music")->SetRequested(false);

  // Clear takes both threads off the list, but the deferred one is kept among the fading threads.
  // Music and its emitter therefore stay valid until the fade ends, while the birds thread is
  // gone.
  W.Threads.Clear();
  EXPECT_EQ(W.Threads.GetThreadCount(), 0);
  EXPECT_EQ(W.Threads.GetFadingThreadCount(), 1);
  EXPECT_EQ(Music->ThreadName(), "@DDS");
  EXPECT_TRUE(Music->BeingDestroyed());
  EXPECT_EQ(Music->GetIndex(), -1);
  EXPECT_TRUE(W.Library.Samples()->FindSampleByName("music")->Requested()) << "kept for the next map";
  EXPECT_EQ(W.Camera.Behaviours()->Count(), 1) << "the other thread went at once";
  W.RunFor(2.5);
  EXPECT_TRUE(Fading->Playing());
  // Half of the five seconds has passed, so half of the volume is left.
  EXPECT_NEAR(Fading->FadeVolume(), 0.5, 0.02);
  // This brings the fade to about 4.9 s, just short of its end; the 0.3 s after it go past five
  // seconds.
  W.RunFor(2.4);
  EXPECT_EQ(W.Threads.GetFadingThreadCount(), 1);
  W.RunFor(0.3);
  EXPECT_EQ(W.Threads.GetFadingThreadCount(), 0);
  EXPECT_EQ(W.Camera.Behaviours()->Count(), 0);
}

TEST(TXAmbientThreadCollection, AFreedCameraTakesTheEmittersAndTheFadingThreadStillGoes)
{
  TAmbientWorld W;
  W.AddSample("music", 100000);
  // A separate camera, since the world's own one is a member and cannot be freed before the
  // threads.
  auto Camera = std::make_unique<TQVRCamera>(nullptr);
  W.Threads.SetListener(Camera.get());
  TXAmbientThreadItem* Music = W.Thread({{"music", 0}});
  Music->SetDeferredDestroying(true);
  Music->SetPlaying(true);
  W.Thread({{"music", 0}})->SetPlaying(true);
  W.Step(0.05);
  W.Threads.Clear();
  TXAmbientThreadItem* Kept = W.Thread({{"music", 0}});
  // One emitter belongs to the fading thread and one to Kept; the thread that was not deferred
  // lost its emitter in Clear.
  ASSERT_EQ(Camera->Behaviours()->Count(), 2);
  // The camera's emitters go with it, so the collection has to forget the listener and the threads
  // must drop their emitter pointers.
  Camera.reset();
  EXPECT_EQ(W.Threads.Listener(), nullptr);
  EXPECT_EQ(Kept->Emitter(), nullptr);
  W.Step(0.05);
  // Without an emitter there is nothing to fade, so the thread goes at the next step and does not
  // wait out the five seconds.
  EXPECT_EQ(W.Threads.GetFadingThreadCount(), 0);
  EXPECT_TRUE(W.Output.PlayingEmitters().empty());
}

TEST(TXAmbientThreadCollection, TheStructFormKeepsEveryFieldAndMissingRangesGiveNothing)
{
  TAmbientWorld W;
  W.AddSample("a", 500);
  TXAmbientThreadItem* T = W.Thread({{"a", 0.5f}, {"b", 2}});
  T->Sounds()->GetSoundItem(1)->SetVolume(0.25f);
  T->Sounds()->GetSoundItem(1)->SetFrequency(22050);
  T->SetThreadName("Forest");
  T->SetPriority(3);
  T->SetMute(true);
  T->SetDeferredDestroying(true);
  T->SetRangeLow(10);
  T->SetRangeHigh(80);
  T->SetActiveSoundIndex(1);
  TQVRParserEx Document;
  TQVRParserStruct* First = Document.AddSection();
  W.Threads.SaveToParserStruct(First);
  TAmbientWorld Other;
  Other.Threads.LoadFromParserStruct(First);
  TQVRParserStruct* Second = Document.AddSection();
  Other.Threads.SaveToParserStruct(Second);
  TQVRParserEx A, B;
  // Each section is copied into a document of its own, so that the two texts can be compared as a
  // whole.
  A.AddSection()->CopyFrom(First, true);
  B.AddSection()->CopyFrom(Second, true);
  EXPECT_EQ(A.SaveToText(), B.SaveToText());
  const TXAmbientThreadItem* R = Other.Threads.GetThread(0);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ThreadName(), "Forest");
  EXPECT_EQ(R->Emitter()->Source()->Priority(), 3);
  EXPECT_TRUE(R->Emitter()->Mute());
  EXPECT_EQ(R->GetActiveSoundName(), "b");

  TQVRParserEx Bare;
  ASSERT_TRUE(Bare.LoadFromText("section.begin\n   * : struct.begin\n      RangeUse = True\n      Playing = True\n      Loops = True\n"
                                "      SoundCollection : struct.begin\n         * : struct.begin\n"
                                "            SoundName = a\n            Volume = 1\n         struct.end\n"
                                "      struct.end\n   struct.end\nsection.end\n"));
  // Height 0 lies on the range of 0 to 0 that the missing keys give, so this also tries a range
  // without any width.
  Other.Threads.SetCameraHeightQuery([] { return 0.0f; });
  Other.AddSample("a", 500);
  Other.Threads.LoadFromParserStruct(Bare.Section(0));
  TXAmbientThreadItem* Ranged = Other.Threads.GetThread(0);
  ASSERT_NE(Ranged, nullptr);
  EXPECT_EQ(Ranged->RangeLow(), 0);
  EXPECT_EQ(Ranged->RangeHigh(), 0);
  // Starting from 200 shows that the volume really falls to 0; from 0 the check would pass even if
  // nothing moved.
  Ranged->SetRangeVolume(200);
  Other.RunFor(10);
  EXPECT_EQ(Ranged->RangeVolume(), 0);
}

TEST(TXAmbientThreadCollection, TheMapRecordReadsBackAndRefusesCountsBeyondTheBytesLeft)
{
  TAmbientWorld W;
  W.AddSample("a", 500);
  W.AddSample("b", 500);
  TXAmbientThreadItem* T = W.Thread({{"a", 0}, {"b", 1.5f}});
  T->SetThreadName("Night");
  T->SetUseRange(true);
  T->SetRangeVolume(77);
  // A thread without sounds has to survive the record too.
  W.Thread({})->SetLoops(false);
  TMemoryStream Stream;
  W.Threads.SaveToMapStream(&Stream);
  // A null stream must be accepted without a crash.
  W.Threads.SaveToMapStream(nullptr);

  TAmbientWorld Other;
  Other.AddSample("a", 500);
  Other.AddSample("b", 500);
  Stream.SetPosition(0);
  Other.Threads.LoadFromMapStream(&Stream);
  // The reader must use up exactly what was written, or data following the threads in a map would
  // be read from the wrong place.
  EXPECT_EQ(Stream.Position(), Stream.Size());
  ASSERT_EQ(Other.Threads.GetThreadCount(), 2);
  // The name was saved as "Night", so the lookup ignores case.
  EXPECT_EQ(Other.Threads.FindThreadByName("NIGHT"), Other.Threads.GetThread(0));
  EXPECT_EQ(Other.Threads.GetThread(0)->RangeVolume(), 77);
  EXPECT_FLOAT_EQ(Other.Threads.GetThread(0)->Sounds()->GetSoundItem(1)->Delay(), 1.5f);
  EXPECT_FALSE(Other.Threads.GetThread(1)->Loops());
  // Loading requests the samples that the threads name.
  EXPECT_TRUE(Other.Library.Samples()->FindSampleByName("b")->Requested());
  TMemoryStream Again;
  Other.Threads.SaveToMapStream(&Again);
  EXPECT_EQ(std::vector<Byte>(Again.Memory(), Again.Memory() + Again.Size()),
            std::vector<Byte>(Stream.Memory(), Stream.Memory() + Stream.Size()));

  struct TCase { Integer Threads; Integer Sounds; const char* Message; };
  const TCase Refused[] = {
      {100000, 0, "100000 threads cannot fit"},
      {-1, 0, "-1 threads cannot fit"},
      {1, 1 << 30, "1073741824 sounds cannot fit"},
  };
  for (const TCase& C : Refused) {
    SCOPED_TRACE(C.Message);
    TMemoryStream Bad;
    // The first number is the thread count and the second the sound count of the first thread. The
    // zero bytes after them leave something to read, so the error has to come from checking the
    // count and not from the stream running out.
    Bad.WriteInteger(C.Threads);
    Bad.WriteInteger(C.Sounds);
    for (int I = 0; I < 40; ++I)
      Bad.WriteByte(0);
    Bad.SetPosition(0);
    try {
      Other.Threads.LoadFromMapStream(&Bad);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_NE(String(E.what()).find(C.Message), String::npos) << E.what();
    }
    // A refused record leaves the collection empty: the threads from before the load are gone and
    // no partly read one remains.
    EXPECT_EQ(Other.Threads.GetThreadCount(), 0);
  }
}
