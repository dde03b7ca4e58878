/*
 * Drives emitters, sources, samples and the sound manager against a fake output whose channels
 * move with the manager's time, so that positions can be checked as exact frame numbers. Typically
 * a test fills a TSoundWorld with samples, puts emitters on places, starts them with SetPlaying
 * and moves time on with UpdateAt. An emitter can count as playing while it waits without a
 * channel, so Playing() and the manager's list are checked separately. A manager has to be active
 * before SetPlaying, or the emitter does not start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/fake_sound_output.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// A scene object at a point of the world.
class TFixedPlace : public TQVRDummyCube
{
public:
  explicit TFixedPlace(TVector3f APosition = {}) : TQVRDummyCube(nullptr) { MoveTo(APosition); }
  void MoveTo(const TVector3f& APosition) { Position()->SetAsAffineVector(APosition); }
};

// A library with samples named by their length in frames ("1000" is one second at the fake rate).
struct TSoundWorld
{
  // Activation makes Output the manager that emitters find when they start. The listener stands at
  // the origin until a test moves it.
  TSoundWorld()
  {
    Library.SetName("Sfx");
    Output.SetActive(true);
    Output.SetListener(&Listener);
  }
  TQVRSoundSample* AddSample(const String& AName, Integer AFrames, TQVRSoundVolumeGroup AGroup = svgSFX)
  {
    TQVRSoundSample* S = Library.Samples()->AddSample();
    S->SetName(AName);
    // The fake output reads the path as a number of frames when it loads the sample.
    S->SetPath(std::to_string(AFrames));
    S->SetVolumeGroup(AGroup);
    return S;
  }
  // A new emitter on APlace (which owns it).
  TQVRBSoundEmitter* Emitter(const String& ASound, TFixedPlace* APlace, Single ARadius = 100)
  {
    TQVRBSoundEmitter* E = CreateSoundEmitter(APlace->Behaviours());
    E->Source()->SetSoundLibrary(&Library);
    E->Source()->SetSoundName(ASound);
    E->Source()->SetVolumeRadius(ARadius);
    // With both radii equal there is no fall-off inside the range, so distance decides only
    // whether the emitter is heard. Tests can then put a lower volume down to other causes.
    E->Source()->SetMaxVolumeRadius(ARadius);
    return E;
  }
  // Tells whether E is in the manager's playing list. E->Playing() would not do, as it is also
  // true for an emitter that waits out of range or without a free channel.
  bool IsPlaying(const TQVRBSoundEmitter* E) const
  {
    const auto& P = Output.PlayingEmitters();
    return std::find(P.begin(), P.end(), E) != P.end();
  }

  // Members are destroyed in reverse order, so Output goes first, while the listener and the
  // library it refers to still exist. Places declared after the world in a test go earlier still
  // and take their emitters along.
  TQVRSoundLibrary Library{nullptr};
  TFixedPlace Listener;
  TFakeOutput Output;
};

}  // namespace

TEST(TQVRBSoundEmitter, VolumeFollowsTheRangeFormula)
{
  // Inside the radius the factor is a = (e^2 - r^2) / e^2, with e = Radius - MaxRadius and r =
  // Distance - MaxRadius. For 10, 2 and 6 that is e = 8, r = 4 and a = 0.75, and 0.75 x 255 =
  // 191.25 gives 191.
  struct TCase { Single Volume; Single Radius; Single MaxRadius; Single Distance; Integer Expected; bool InRange; };
  const TCase Cases[] = {
      {0.5f, 10, 10, 1, 128, true},        // Round(127.5)
      {1.0f, 10, 2, 6, 191, true},         // a = (64 - 16) / 64 = 0.75
      {1.0f, 10, 2, 2, 255, true},
      {1.0f, 10, 20, 6, 255, true},        // within MaxVolumeRadius: a = 1
      {1.0f, 10, 2, 11, 0, false},
  };
  TQVRSoundLibrary Library(nullptr);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Distance);
    TFixedPlace Origin({C.Distance, 0, 0});
    TQVRBSoundEmitter& E = *CreateSoundEmitter(Origin.Behaviours());
    E.Source()->SetVolume(C.Volume);
    E.Source()->SetVolumeRadius(C.Radius);
    E.Source()->SetMaxVolumeRadius(C.MaxRadius);
    // Starts at -1 so that the out-of-range case proves 0 was written and not just left there.
    Integer V = -1;
    EXPECT_EQ(E.ComputeVolume({0, 0, 0}, V), C.InRange);
    EXPECT_EQ(V, C.Expected);
  }
}

TEST(TQVRBSoundEmitter, MaxRadiusBeyondTheRadiusMeasuresTheFallFromTheRadius)
{
  // MaxVolumeRadius 12 > VolumeRadius 10 and the listener at 11 is out of range; at 9.9 the
  // attenuation holds at 1. Shrinking MaxVolumeRadius to 3 gives e = 7, r = 6.9.
  TFixedPlace Origin({9.9f, 0, 0});
  TQVRBSoundEmitter& E = *CreateSoundEmitter(Origin.Behaviours());
  E.Source()->SetVolumeRadius(10);
  E.Source()->SetMaxVolumeRadius(3);
  Integer V = 0;
  E.ComputeVolume({0, 0, 0}, V);
  // 6.9 squared is 47.61, so the factor is 1.39 / 49 = 0.028 and the volume 7: nearly silent just
  // inside the radius.
  EXPECT_EQ(V, Integer(std::lround((49.0 - 6.9 * 6.9) / 49.0 * 255)));
  // An emitter outside a behaviour list has no origin to measure from; it counts as out of range
  // and the 7 left in V is overwritten.
  TQVRBSoundEmitter NoOrigin(nullptr);
  EXPECT_FALSE(NoOrigin.ComputeVolume({0, 0, 0}, V));
  EXPECT_EQ(V, 0);
}

TEST(TQVRBSoundEmitter, IsABehaviourFoundByClassNameAndByTag)
{
  // The registered class is found although the name is written in lower case.
  EXPECT_EQ(FindCollectionItemClass("tqvrbsoundemitter"), &TQVRBSoundEmitter::StaticClass());
  EXPECT_EQ(TQVRBSoundEmitter::StaticClass().DisplayName(), "Sound Emitter");
  EXPECT_EQ(TQVRBSoundEmitter::StaticClass().DisplayDescription(), "A simple sound emitter behaviour");
  TFixedPlace Object;
  // The object has no emitter yet, so this call creates one, and the next call must return the
  // same one.
  TQVRBSoundEmitter* First = GetSoundEmitter(Object.Behaviours());
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Origin(), &Object);
  EXPECT_EQ(GetSoundEmitter(Object.Behaviours()), First);
  TQVRBSoundEmitter* Second = CreateSoundEmitter(Object.Behaviours());
  EXPECT_NE(Second, First) << "not a unique item";
  Second->SetTag(7);
  TQVRBSoundEmitter* Third = CreateSoundEmitter(Object.Behaviours());
  Third->SetTag(7);
  // Second and Third both carry tag 7; the later one is the answer.
  EXPECT_EQ(GetOrCreateSoundEmitter(7, &Object), Third) << "searched from the last";
  // Tag 3 is not in use, so an emitter is created and given that tag.
  TQVRBSoundEmitter* Fresh = GetOrCreateSoundEmitter(3, &Object);
  EXPECT_EQ(Fresh->Tag(), 3);
  // First, Second, Third and Fresh; the lookups that found an emitter added none.
  EXPECT_EQ(Object.Behaviours()->Count(), 4);
  TQVRCamera Camera(nullptr);
  TQVRBSoundEmitter* OnCamera = CreateCameraSoundEmitter(&Camera);
  EXPECT_EQ(OnCamera->Origin(), &Camera);
  EXPECT_EQ(CreateCameraSoundEmitter(nullptr), nullptr);
}

TEST(TQVRBSoundEmitter, StoredPlayingStartsAfterLoadingAndAFreedOwnerLeavesTheManager)
{
  TSoundWorld W;
  W.AddSample("a", 10000);
  TMemoryStream Stream;
  {
    // The inner scope frees Object and its emitters before the stream is read, so what plays later
    // can come only from the copy.
    TFixedPlace Object;
    TQVRBSoundEmitter* E = W.Emitter("a", &Object);
    E->Source()->SetPriority(3);
    E->SetPlaying(true);
    // Never started and without a library, it shows that a stored emitter which was not playing
    // stays silent after loading.
    TQVRBSoundEmitter* Silent = CreateSoundEmitter(Object.Behaviours());
    Silent->Source()->SetSoundName("quiet");
    TWriter Writer(&Stream);
    Object.Behaviours()->WriteItems(Writer);
  }
  EXPECT_TRUE(W.Output.PlayingEmitters().empty()) << "freeing the owner freed its emitter";
  Stream.SetPosition(0);
  TFixedPlace Copy({1, 0, 0});
  {
    TReader Reader(&Stream);
    Copy.Behaviours()->ReadItems(Reader);
  }
  ASSERT_EQ(Copy.Behaviours()->Count(), 2);
  auto* E = dynamic_cast<TQVRBSoundEmitter*>(Copy.Behaviours()->GetItem(0));
  auto* Silent = dynamic_cast<TQVRBSoundEmitter*>(Copy.Behaviours()->GetItem(1));
  // Both casts must have worked, as the lines below use the pointers without another check.
  ASSERT_TRUE(E && Silent);
  EXPECT_FALSE(E->Playing()) << "starts only once loading is done";
  // Reading only restores the stored wish to play; Loaded acts on it, once the whole list is
  // there.
  Copy.Behaviours()->Loaded();
  EXPECT_TRUE(W.IsPlaying(E));
  EXPECT_EQ(E->Source()->Priority(), 3);
  // The stream carries the library's name, and the sample is found again through it.
  EXPECT_EQ(E->Source()->GetSample(), W.Library.Samples()->FindSampleByName("a"));
  EXPECT_FALSE(Silent->Playing());
  EXPECT_EQ(Silent->Source()->SoundName(), "quiet");
}

TEST(TQVRSoundManager, AFreedListenerIsForgotten)
{
  TFakeOutput M;
  auto Camera = std::make_unique<TQVRCamera>(nullptr);
  Camera->Position()->SetAsAffineVector({4, 5, 6});
  M.SetListener(Camera.get());
  EXPECT_FLOAT_EQ(M.ListenerPosition().Y, 5);
  // The manager does not own its listener. Once the camera is freed, the listener must read as
  // null and the position fall back to zero, not point at freed memory.
  Camera.reset();
  EXPECT_EQ(M.Listener(), nullptr);
  EXPECT_FLOAT_EQ(M.ListenerPosition().Y, 0);
}

TEST(TQVRSoundManager, AnEmitterOutOfRangeWaitsAndStartsWhereTimeHasTakenIt)
{
  TSoundWorld W;
  W.AddSample("loop", 5000)->SetDefNbLoops(2);
  TFixedPlace Far({50, 0, 0});
  // 50 units away with a radius of 10, so starting it gives it no channel.
  auto E = W.Emitter("loop", &Far, 10);
  E->Source()->SetNbLoops(2);
  E->SetPlaying(true);
  ASSERT_TRUE(E->Playing());
  EXPECT_FALSE(W.IsPlaying(E));
  W.Output.UpdateAt(0.5);
  EXPECT_FALSE(W.IsPlaying(E));
  // Now 5 units away, within the radius.
  W.Listener.MoveTo({45, 0, 0});
  W.Output.UpdateAt(1.5);
  ASSERT_TRUE(W.IsPlaying(E));
  // The time spent waiting counts: started at 0 and heard from 1.5 s, it begins at 1.5 x 1000 =
  // 1500 frames.
  EXPECT_EQ(W.Output.GetSourcePlayPosition(E), 1500);
}

TEST(TQVRSoundManager, HigherPriorityPreemptsAndThePreemptedResumesWhereItStopped)
{
  TSoundWorld W;
  // With a single channel, whatever plays keeps the others waiting.
  W.Output.SetMaxChannels(1);
  W.AddSample("a", 10000);
  TFixedPlace Here;
  auto Low = W.Emitter("a", &Here);
  Low->Source()->SetPriority(1);
  auto Zero = W.Emitter("a", &Here);
  auto High = W.Emitter("a", &Here);
  High->Source()->SetPriority(2);
  Low->SetPlaying(true);
  ASSERT_TRUE(W.IsPlaying(Low));
  // Its priority was left at the default, and it must not push Low off the channel.
  Zero->SetPlaying(true);
  W.Output.UpdateAt(0.2);
  EXPECT_TRUE(W.IsPlaying(Low));
  EXPECT_FALSE(W.IsPlaying(Zero));
  W.Output.UpdateAt(1.0);
  // The channel changes hands within SetPlaying, without waiting for an update.
  High->SetPlaying(true);
  EXPECT_TRUE(W.IsPlaying(High));
  EXPECT_FALSE(W.IsPlaying(Low));
  // Pre-empted at 1.0 s, Low keeps the frame it had reached.
  EXPECT_EQ(Low->PlayPosition(), 1000);
  High->SetPlaying(false);
  // The same time as before, so no frames pass between the stop and the restart and the position
  // must be exactly 1000.
  W.Output.UpdateAt(1.0);
  // The pre-empted emitter waits last in the list, so it is examined first.
  ASSERT_TRUE(W.IsPlaying(Low));
  EXPECT_EQ(W.Output.GetSourcePlayPosition(Low), 1000);
}

TEST(TQVRSoundManager, PauseKeepsThePlaceMuteLetsTimeRunAndAnEndedOneShotGoes)
{
  TSoundWorld W;
  W.AddSample("long", 10000);
  W.AddSample("short", 1500);
  TFixedPlace Here;
  auto P = W.Emitter("long", &Here);
  auto M = W.Emitter("short", &Here);
  P->SetPlaying(true);
  M->SetPlaying(true);
  W.Output.UpdateAt(1.0);
  P->SetPause(true);
  M->SetMute(true);
  // The place is stored at the moment of pausing, 1.0 s x 1000 frames.
  EXPECT_EQ(P->PlayPosition(), 1000);
  EXPECT_FALSE(W.IsPlaying(P));
  // M has 1500 frames and so runs out at 1.5 s, between the mute at 1.0 and its release at 3.0;
  // lifting the mute must not bring it back.
  W.Output.UpdateAt(3.0);
  P->SetPause(false);
  M->SetMute(false);
  W.Output.UpdateAt(3.1);
  ASSERT_TRUE(W.IsPlaying(P));
  // Two paused seconds count nothing; the 0.1 s it waited after the resume do.
  EXPECT_EQ(W.Output.GetSourcePlayPosition(P), 1100);
  EXPECT_FALSE(M->Playing()) << "the one-shot ended while muted";
}

TEST(TQVRSoundManager, TheNearestOfASoundGroupAttenuatesTheOthers)
{
  TSoundWorld W;
  // Defining the group enables it; the emitters join by its index, 1.
  W.Output.SetSoundGroup(1, {true, 1.0f, nullptr});
  W.AddSample("a", 10000);
  TFixedPlace Near({2, 0, 0}), Far({4, 0, 0});
  auto N = W.Emitter("a", &Near);
  auto F = W.Emitter("a", &Far);
  N->Source()->SetSoundGroup(1);
  F->Source()->SetSoundGroup(1);
  N->SetPlaying(true);
  F->SetPlaying(true);
  // The fake output computes volumes during an update, so neither the factors nor Volumes can be
  // checked before one has run.
  W.Output.UpdateAt(0.1);
  EXPECT_FLOAT_EQ(N->PriorVolumeFactor(), 1.0f);
  EXPECT_FLOAT_EQ(F->PriorVolumeFactor(), 0.25f);
  // 0.25 x 255 = 63.75, rounded to 64. Both radii are 100, so the whole drop comes from the group
  // factor.
  EXPECT_EQ(W.Output.Volumes[F], 64);
}

TEST(TQVRSoundManager, GroupPauseRunsOnceAndReleasesOnlyEmittersNotPausedThemselves)
{
  TSoundWorld W;
  W.AddSample("m", 10000, svgMusic);
  TFixedPlace Here;
  auto A = W.Emitter("m", &Here);
  auto B = W.Emitter("m", &Here);
  A->SetPlaying(true);
  B->SetPlaying(true);
  // Paused on its own account before the group is, so that the two kinds of pause can be told
  // apart afterwards.
  B->SetPause(true);
  W.Output.SetGroupPlayingMode(svgMusic, spmPause, true);
  // Repeating a mode that is already set must do nothing; the counter below stays at 1.
  W.Output.SetGroupPlayingMode(svgMusic, spmPause, true);
  EXPECT_EQ(W.Output.GroupPauses, 1);
  EXPECT_TRUE(W.Output.GetGroupPlayingMode(svgMusic, spmPause));
  EXPECT_TRUE(W.Output.PlayingEmitters().empty());
  W.Output.SetGroupPlayingMode(svgMusic, spmPause, false);
  W.Output.UpdateAt(0.1);
  EXPECT_TRUE(W.IsPlaying(A));
  EXPECT_FALSE(W.IsPlaying(B));
  // Releasing the group must leave the pause that B was given itself, or it would start again
  // unasked.
  EXPECT_TRUE(B->EmitterStates().Contains(spmPause));
}

TEST(TQVRSoundManager, AFadeOutOfTwoSecondsEndsOnTheTwentiethUpdate)
{
  TSoundWorld W;
  // 100 seconds long, so the end of the sample cannot be what stops the emitter.
  W.AddSample("a", 100000);
  TFixedPlace Here;
  auto E = W.Emitter("a", &Here);
  E->SetPlaying(true);
  // Stopping with a fade leaves the emitter playing until the fade has run its two seconds.
  E->SetPlaying(false, true, 2.0f);
  for (int I = 1; I <= 19; ++I) {
    // UpdateAt passes a fixed delta of one second while the time moves by 0.1 s. The fade must
    // therefore follow the manager's time: 0.1 / 2 = 0.05 less at each update, and zero at the
    // twentieth.
    W.Output.UpdateAt(I * 0.1);
    ASSERT_TRUE(E->Playing()) << "update " << I;
    EXPECT_NEAR(E->FadeVolume(), 1.0 - 0.05 * I, 1e-4);
  }
  W.Output.UpdateAt(2.0);
  EXPECT_FALSE(E->Playing());
}

TEST(TQVRSoundManager, LoopsRunOnOneShotsEndAndTheirEmitterGoes)
{
  TSoundWorld W;
  // 500 frames last half a second, so both emitters pass the end between the updates at 0.4 and
  // 0.6.
  W.AddSample("a", 500);
  TFixedPlace Here;
  auto Once = W.Emitter("a", &Here);
  auto Loop = W.Emitter("a", &Here);
  Loop->Source()->SetNbLoops(2);
  Integer Stops = 0;
  Once->OnStopPlaying = [&](TQVRBSoundEmitter*) { ++Stops; };
  Once->SetPlaying(true);
  Loop->SetPlaying(true);
  W.Output.UpdateAt(0.4);
  // Out of range and back: the waiting emitters measure the time past their end.
  W.Listener.MoveTo({1000, 0, 0});
  W.Output.UpdateAt(0.6);
  W.Listener.MoveTo({});
  W.Output.UpdateAt(1.2);
  EXPECT_FALSE(Once->Playing());
  EXPECT_EQ(Stops, 1);
  ASSERT_TRUE(W.IsPlaying(Loop));
  // After 1200 frames the loop has wrapped twice and stands at 200.
  EXPECT_EQ(W.Output.GetSourcePlayPosition(Loop), 1200 % 500);
  // An emitter freed while it plays leaves its manager, and that raises OnStopPlaying.
  Integer LoopStops = 0;
  Loop->OnStopPlaying = [&](TQVRBSoundEmitter*) { ++LoopStops; };
  delete Loop;
  EXPECT_EQ(LoopStops, 1);
}

TEST(TQVRSoundManager, FailuresRemoveTheEmitter)
{
  TSoundWorld W;
  W.AddSample("a", 1000);
  // The path "0" set by AddSample would load as a sample of no frames; an empty path makes the
  // fake output attach no data at all, which is the failure wanted here.
  W.AddSample("broken", 0)->SetPath("");
  TFixedPlace Here;
  auto Unknown = W.Emitter("nothing", &Here);
  Unknown->SetPlaying(true);
  // A name that matches no sample is no failure: the emitter stays on and may find its sample
  // later.
  EXPECT_TRUE(Unknown->Playing()) << "an unknown sound waits";
  auto Broken = W.Emitter("broken", &Here);
  Broken->SetPlaying(true);
  EXPECT_FALSE(Broken->Playing()) << "a sample that does not load";
  // From here PlaySource returns without giving the emitter a channel.
  W.Output.RefuseChannels = true;
  auto Refused = W.Emitter("a", &Here);
  Refused->SetPlaying(true);
  EXPECT_FALSE(Refused->Playing()) << "a channel that could not start";
  // The fake output counts channels from 1, so 0 stands for no channel.
  EXPECT_EQ(Refused->Channel(), 0);
}

TEST(TQVRSoundManager, AFreedSampleStopsItsChannelsFirst)
{
  TSoundWorld W;
  TQVRSoundSample* S = W.AddSample("a", 10000);
  TFixedPlace Here;
  auto E = W.Emitter("a", &Here);
  E->SetPlaying(true);
  ASSERT_TRUE(W.IsPlaying(E));
  // Drops the "play " entry, so that the log holds just what freeing the sample causes.
  W.Output.Log.clear();
  delete S;
  // The fake output logs a stop only for an emitter that still has its channel, so the channel was
  // closed exactly once.
  EXPECT_EQ(W.Output.Log, "stop ");
  EXPECT_FALSE(E->Playing());
  EXPECT_EQ(E->Source()->GetSample(), nullptr);
  // Nothing is checked afterwards; the update itself has to get by without the freed sample.
  W.Output.UpdateAt(0.5);
}

TEST(TQVRSoundManager, OnlyOneManagerIsActiveAndStartingWithoutOneLogsOnce)
{
  std::vector<String> Lines;
  // The sink writes to the local Lines, so the old one is put back before the test ends.
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& AText) { Lines.push_back(AText); });
  {
    TFakeOutput A, B;
    A.SetActive(true);
    B.SetActive(true);
    // Activating B must switch A off, as emitters look for a single active manager.
    EXPECT_FALSE(A.Active());
    EXPECT_EQ(GetActiveSoundManager(), &B);
  }
  // Destroying the active manager has to clear the global pointer, or the next start would use a
  // dead object.
  EXPECT_EQ(GetActiveSoundManager(), nullptr);
  TQVRBSoundEmitter E1(nullptr), E2(nullptr);
  E1.SetPlaying(true);
  E2.SetPlaying(true);
  SetDebugLogSink(Old);
  EXPECT_FALSE(E1.Playing());
  // Two failed starts may log the message at most once. None at all also passes, so the check
  // holds even if it was logged earlier in the same process.
  EXPECT_LE(std::count_if(Lines.begin(), Lines.end(),
                          [](const String& L) { return L.find("No Active Sound Manager.") != String::npos; }),
            1);
}

TEST(TQVRSoundManager, SettersKeepTheirRanges)
{
  TFakeOutput M;
  // These values lie outside the accepted ranges. Most are moved to the nearest limit, such as
  // 8000 to 11025 and 11 to 10, while a distance or roll-off factor that is not positive becomes
  // 1.
  M.SetMaxChannels(0);
  M.SetOutputFrequency(8000);
  M.SetUpdateFrequency(100);
  M.SetDistanceFactor(-1);
  M.SetRollOffFactor(0);
  M.SetDopplerFactor(11);
  M.SetMasterVolume(2);
  M.SetMusicVolume(-1);
  EXPECT_EQ(M.MaxChannels(), 1);
  EXPECT_EQ(M.OutputFrequency(), 11025);
  EXPECT_EQ(M.UpdateFrequency(), 60);
  EXPECT_EQ(M.DistanceFactor(), 1);
  EXPECT_EQ(M.RollOffFactor(), 1);
  EXPECT_EQ(M.DopplerFactor(), 10);
  EXPECT_EQ(M.MasterVolume(), 1);
  EXPECT_EQ(M.GetMusicVolume(), 0);
  // Setting index 3 grows the list to four groups, and group 0, which nobody set, must come out
  // disabled.
  M.SetSoundGroup(3, {true, 2.0f, nullptr});
  EXPECT_EQ(M.SoundGroupCount(), 4);
  EXPECT_FALSE(M.SoundGroup(0).Enabled);
}

TEST(TQVRSoundManager, UpdatesComeAtTheUpdateFrequency)
{
  TSoundWorld W;
  W.Output.SetUpdateFrequency(10);
  W.AddSample("a", 100000);
  TFixedPlace Here;
  auto E = W.Emitter("a", &Here);
  E->SetPlaying(true);
  Integer Updates = 0;
  // No frame has this time, so the first frame is counted in any case; the upper bound of 11
  // leaves room for it.
  Single LastTime = -1;
  for (int Frame = 1; Frame <= 60; ++Frame) {
    // Advance is called directly because UpdateAt would set the update frequency back to 60. Sixty
    // frames of 1/60 s make one second, or about ten updates, and CurrentTime moves only when one
    // runs.
    W.Output.Advance({1.0 / 60, Frame / 60.0});
    if (W.Output.CurrentTime() != LastTime) {
      LastTime = W.Output.CurrentTime();
      ++Updates;
    }
  }
  EXPECT_GE(Updates, 9);
  EXPECT_LE(Updates, 11);
}

TEST(TQVRSoundManager, ACameraListenerFacesItsTarget)
{
  TQVRCamera Camera(nullptr);
  Camera.Position()->SetAsAffineVector({1, 2, 3});
  // Points away from the target, so a forward of (1, 0, 0) below can come only from the way to the
  // target.
  Camera.Direction()->SetAsAffineVector({0, 0, 1});
  Camera.Up()->SetAsAffineVector({1, 0, 0});   // parallel to the way to the target: side is (0, 0, 1) x Up
  TFixedPlace Target({2, 2, 3});
  Camera.SetTargetObject(&Target);
  TFakeOutput M;
  M.SetListener(&Camera);
  const TQVRListenerAttributes A = M.GetListenerAttributes();
  EXPECT_FLOAT_EQ(A.Position.Y, 2);
  EXPECT_FLOAT_EQ(A.Forward.X, 1);
  // side = (0,0,1) x (1,0,0) = (0,1,0); up = side x forward = (0,0,-1)
  EXPECT_NEAR(A.Up.X, 0, 1e-6);
  EXPECT_NEAR(A.Up.Y, 0, 1e-6);
  EXPECT_NEAR(A.Up.Z, -1, 1e-6);
}

TEST(TQVRBaseSoundSource, ChangesFollowTheSettersAndSurviveTheFiler)
{
  TQVRSoundLibrary Library(nullptr);
  Library.SetName("Ambient");
  TQVRSoundSample* S = Library.Samples()->AddSample();
  S->SetName("Wind");
  TQVRSoundSource Src(nullptr);
  // The flags are cleared before each step, so that a check sees what the latest setters raised
  // and nothing older.
  Src.SetChanges({});
  Src.SetSoundLibrary(&Library);
  EXPECT_TRUE(Src.Changes().Contains(sscSample));
  EXPECT_EQ(Src.SoundLibraryName(), "Ambient");
  Src.SetChanges({});
  // Sample names match in any case: "WIND" finds "Wind".
  Src.SetSoundName("WIND");
  EXPECT_TRUE(Src.Changes().Contains(sscSample));
  EXPECT_EQ(Src.GetSample(), S);
  Src.SetChanges({});
  // Neither a name that differs only in case nor a new volume or random offset may raise a flag.
  // The offset of 150 is cut to 100.
  Src.SetSoundName("wind");
  Src.SetVolume(0.3f);
  Src.SetRandomOffset(150);
  EXPECT_TRUE(Src.Changes().Empty());
  EXPECT_EQ(Src.RandomOffset(), 100);
  // Unlike the volume, the number of loops raises the status flag.
  Src.SetNbLoops(3);
  EXPECT_TRUE(Src.Changes().Contains(sscStatus));

  TMemoryStream Stream;
  {
    TWriter Writer(&Stream);
    Src.WriteToFiler(Writer);
  }
  Stream.SetPosition(0);
  TQVRSoundSource Read(nullptr);
  {
    TReader Reader(&Stream);
    Read.ReadFromFiler(Reader);
  }
  // The filer stores the library's name and no pointer. GetSample, called last here, uses that
  // name to find the library.
  EXPECT_EQ(Read.SoundLibrary(), nullptr);
  EXPECT_EQ(Read.SoundLibraryName(), "Ambient");
  EXPECT_EQ(Read.SoundName(), "wind");
  EXPECT_FLOAT_EQ(Read.Volume(), 0.3f);
  EXPECT_EQ(Read.NbLoops(), 3);
  EXPECT_EQ(Read.GetSample(), S) << "found again by library name";
}

TEST(TQVRBaseSoundSource, TakesTheSampleDefaultsAndForgetsAFreedLibrary)
{
  auto Library = std::make_unique<TQVRSoundLibrary>(nullptr);
  Library->SetName("Lib");
  TQVRSoundSample* S = Library->Samples()->AddSample();
  // The sample takes its name from the last part of the path, and backslashes have to count as
  // separators on every platform.
  S->AssignFile(".\\data\\sound\\boom.wav");
  S->SetDefPriority(4);
  S->SetDefVolume(0.25f);
  S->SetDefNbLoops(2);
  // A negative offset becomes 0, the lower limit.
  S->SetDefRandomOffset(-5);
  EXPECT_EQ(S->Name(), "boom.wav");
  EXPECT_EQ(S->DefRandomOffset(), 0);
  EXPECT_EQ(S->DisplayName(), "boom.wav (empty)");
  TQVRSoundSource Src(nullptr);
  // Assigning a sample copies its Def values into the source, but the link to the library and the
  // sound name still have to be set.
  Src.Assign(S);
  EXPECT_EQ(Src.Priority(), 4);
  EXPECT_FLOAT_EQ(Src.Volume(), 0.25f);
  EXPECT_EQ(Src.NbLoops(), 2);
  Src.SetSoundLibrary(Library.get());
  Src.SetSoundName("BOOM.WAV");
  EXPECT_EQ(Src.GetSample(), S);
  EXPECT_EQ(FindSoundLibraryByName("Lib"), Library.get());
  // Library names are compared with case, unlike sample names.
  EXPECT_EQ(FindSoundLibraryByName("lib"), nullptr);
  // The source must drop its pointer when the library goes, so both lookups return null.
  Library.reset();
  EXPECT_EQ(Src.GetSample(), nullptr);
  EXPECT_EQ(Src.GetSoundLibrary(), nullptr);
}

TEST(TQVRSoundSample, LoadedFollowsTheActiveManager)
{
  TQVRSoundLibrary Library(nullptr);
  TQVRSoundSample* S = Library.Samples()->AddSample();
  S->SetPath("100");
  // With no active manager there is nothing to load with: the request is remembered and Loaded
  // stays false.
  S->SetLoaded(true);
  EXPECT_FALSE(S->Loaded());
  EXPECT_TRUE(S->Requested());
  TFakeOutput M;
  M.SetActive(true);
  // The earlier request is still set, so it is taken back first to make the next call a fresh one
  // that reaches the manager.
  S->SetLoaded(false);
  S->SetLoaded(true);
  EXPECT_TRUE(S->Loaded());
  // Unloading clears the request as well as the data.
  Library.Samples()->UnloadAll();
  EXPECT_FALSE(S->Loaded());
  EXPECT_FALSE(S->Requested());
}
