/*
 * Checks the sound decoders, the low-level output and the engine's sound manager by measuring
 * rendered samples instead of listening to a device. Most sounds are sine WAVs built in memory,
 * whose level and length follow from arithmetic; Ogg and MP3 input comes from external tools and
 * is skipped when they are missing. The output is global state, opened by TLoopback for the
 * low-level tests and through the manager by TLoopbackWorld. Nothing plays on by itself: time
 * passes only when a test renders frames, and the manager learns of it only through Advance. Level
 * checks therefore render a settling block first and measure the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/fmod/sound_output.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/sound_fixtures.h"
#include "test_support.h"

namespace {

// Samples made at this rate advance one frame for each frame rendered, so 0.1 seconds is 4410
// frames on both sides.
constexpr Integer cRate = 44100;

struct TLevels
{
  // Both fields hold a sum of squares while RenderLevels adds up, and the RMS once it returns. A
  // full sine of amplitude 0.5 comes to 0.5 / sqrt(2), about 0.354.
  double Left = 0;
  double Right = 0;
};

// Renders AFrames stereo frames from the loopback output and answers the RMS of each side.
TLevels RenderLevels(Integer AFrames)
{
  // The frames are interleaved: left at 2F, right at 2F + 1. Rendering also moves playback on by
  // AFrames, so even a call whose result is dropped has an effect. AFrames must be above 0, since
  // the sums are divided by it.
  std::vector<float> Out(size_t(AFrames) * 2);
  EXPECT_TRUE(SndRenderLoopback(Out.data(), AFrames));
  TLevels L;
  for (Integer F = 0; F < AFrames; ++F) {
    L.Left += double(Out[size_t(F) * 2]) * Out[size_t(F) * 2];
    L.Right += double(Out[size_t(F) * 2 + 1]) * Out[size_t(F) * 2 + 1];
  }
  L.Left = std::sqrt(L.Left / AFrames);
  L.Right = std::sqrt(L.Right / AFrames);
  return L;
}

// The loopback output, open for the test.
class TLoopback
{
public:
  TLoopback(Integer AChannels = 8)
  {
    // The output kind has to be chosen before SndInit opens it. A constructor cannot use ASSERT,
    // so the result goes to Open and the tests check it there.
    SndSetOutput(sokLoopback);
    Open = SndInit(cRate, AChannels, 0);
  }
  ~TLoopback()
  {
    SndClose();
    // The kind outlives SndClose, so it is set back to the device for whatever runs next.
    SndSetOutput(sokDevice);
  }
  bool Open = false;
};

Integer LoadImage(const std::vector<Byte>& AImage, Cardinal AMode)
{
  // With sndLoadMemory the second argument is the image itself and not a file name, so its size
  // must be passed along. A result of 0 means the load failed.
  return SndSampleLoad(-1, AImage.data(), sndLoadMemory | AMode, 0, Integer(AImage.size()));
}

// A scene object at a point of the world, looking along a direction.
class TFixedPlace : public TQVRDummyCube
{
public:
  explicit TFixedPlace(TVector3f APosition = {}, TVector3f ADirection = {0, 0, 1}) : TQVRDummyCube(nullptr)
  {
    Position()->SetAsAffineVector(APosition);
    Look(ADirection);
  }
  void Look(const TVector3f& ADirection) { Direction()->SetAsAffineVector(ADirection); }
};

// The engine's manager on the loopback output, with one library of samples in a temporary folder.
struct TLoopbackWorld
{
  TLoopbackWorld()
  {
    Library.SetName("Test");
    // Kind and frequency are set before SetActive, which opens the output. Activation can fail, so
    // each test asserts Active() first.
    Manager.SetOutputKind(sokLoopback);
    Manager.SetUpdateFrequency(60);
    Manager.SetActive(true);
    Manager.SetListener(&Listener);
  }
  // Deactivated while the listener, the library and the folder still exist, before the members are
  // destroyed.
  ~TLoopbackWorld() { Manager.SetActive(false); }

  TQVRSoundSample* AddFile(const String& AName, const std::vector<Byte>& ABytes)
  {
    // The sample gets only a path, and the file is read when the sample is loaded. The file name
    // doubles as the sample's name, which is how Emitter finds it.
    WriteBytes(Folder.Path() / AName, ABytes);
    TQVRSoundSample* S = Library.Samples()->AddSample();
    S->SetName(AName);
    S->SetPath((Folder.Path() / AName).string());
    return S;
  }
  // A new emitter on APlace (which owns it).
  TQVRBSoundEmitter* Emitter(const String& ASound, TFixedPlace* APlace)
  {
    TQVRBSoundEmitter* E = CreateSoundEmitter(APlace->Behaviours());
    E->Source()->SetSoundLibrary(&Library);
    E->Source()->SetSoundName(ASound);
    // Both radii lie far beyond the distances used in these tests, 5 at most.
    E->Source()->SetVolumeRadius(1000);
    E->Source()->SetMaxVolumeRadius(1000);
    return E;
  }
  // Renders AFrames and moves the manager's clock by as much.
  TLevels Run(Integer AFrames)
  {
    const TLevels L = RenderLevels(AFrames);
    Frames += AFrames;
    // Rendering comes first and the clock follows, so a change made before Run reaches the output
    // in this update and is heard in the next render. 1024 frames are about 23 ms, longer than one
    // period at 60 updates a second.
    Manager.Advance({double(AFrames) / cRate, double(Frames) / cRate});
    return L;
  }
  // The levels once the last changes are heard: the output fades every change over the whole
  // render that follows the update, so one render applies them, one fades, and the third counts.
  TLevels Settled()
  {
    Run(1024);
    Run(1024);
    return Run(8192);
  }

  // Declared first and so destroyed last: the files stay until the library and the manager are
  // gone.
  TTempFolder Folder;
  TQVRSoundLibrary Library{nullptr};
  TFixedPlace Listener;
  TQVRSMFMOD Manager;
  // Counts every frame rendered, so the absolute time is computed from a whole number and gathers
  // no rounding error.
  Int64 Frames = 0;
};

}  // namespace

TEST(SndDecodeImage, DamagedAndUnsupportedImagesAreRefusedWithAReason)
{
  // Starts from a valid WAV and spoils one thing, so that each refusal has a single cause.
  const auto Wav = [](auto AChange) {
    std::vector<Byte> B = MakeSineWav({.Rate = 8000, .Seconds = 0.05});
    AChange(B);
    return B;
  };
  // Writes the low byte first, as WAV fields are stored; at() throws if the offset is outside the
  // image.
  const auto Put16 = [](std::vector<Byte>& B, size_t At, Word V) { B.at(At) = Byte(V); B.at(At + 1) = Byte(V >> 8); };
  struct TCase { const char* Name; std::vector<Byte> Bytes; const char* Reason; };
  // The offsets are those of a plain 44-byte WAV header. For 500 Hz only the low half of the rate
  // is written, since 8000 already leaves the high half 0. The empty file is cut to its header,
  // with the RIFF size set to 44 - 8 = 36 and the data size to 0.
  std::vector<TCase> Cases = {
      {"garbage", std::vector<Byte>(64, 0x41), "unknown format"},
      {"ADPCM WAV", Wav([&](auto& B) { Put16(B, 20, 2); }), "encoding 2"},
      {"no channels", Wav([&](auto& B) { Put16(B, 22, 0); }), "0 channels"},
      {"nine channels", Wav([&](auto& B) { Put16(B, 22, 9); }), "9 channels"},
      {"rate 500", Wav([&](auto& B) { Put16(B, 24, 500); }), "500 Hz"},
      {"12-bit samples", Wav([&](auto& B) { Put16(B, 34, 12); }), "12 bits"},
      {"no data chunk", Wav([](auto& B) { std::memcpy(&B[36], "junk", 4); }), "\"data\""},
      {"empty data", Wav([](auto& B) { B.resize(44); B[4] = 36; B[5] = B[6] = B[7] = 0; B[40] = B[41] = B[42] = B[43] = 0; }), "no samples"},
      {"truncated Ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, "Vorbis"},
      {"MP3 sync then noise", {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, "MP3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      SndDecodeImage(C.Bytes, false);
      // Reached only if no exception came. The failure is recorded without throwing, so the
      // handler below does not swallow it.
      ADD_FAILURE() << "decoded";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(C.Reason), String::npos) << E.Message();
    }
  }
}

TEST(SndDecodeImage, DecodesEveryFormatAtItsOwnRateAndMixesToMono)
{
  const std::vector<Byte> Wav = MakeSineWav({.Rate = 22050, .Channels = 2, .Bits = 24, .Seconds = 0.1, .Amplitudes = {0.5, 0.0}});
  TSndDecodedSound D = SndDecodeImage(Wav, false);
  EXPECT_EQ(D.Channels, 2);
  EXPECT_EQ(D.Rate, 22050);
  // 22050 frames a second for 0.1 seconds. A frame holds both channels, so the stereo sound does
  // not count double.
  EXPECT_EQ(D.Frames, 2205);
  // An odd-sized chunk before "fmt " is followed by its pad byte, as RIFF has it.
  D = SndDecodeImage(MakeSineWav({.Rate = 8000, .Seconds = 0.1, .ListChunkFirst = true}), false);
  EXPECT_EQ(D.Rate, 8000);
  EXPECT_EQ(D.Frames, 800);
  D = SndDecodeImage(Wav, true);
  EXPECT_EQ(D.Channels, 1);
  // Pcm counts single samples, so after the mix to mono its size equals the number of frames.
  EXPECT_EQ(D.Pcm.size(), 2205u);
  TTempFolder T;
  if (MakeOggWithSox(T.Path() / "a.ogg", 32000, 2, 0.5)) {
    D = SndDecodeImage(ReadBytes(T.Path() / "a.ogg"), false);
    EXPECT_EQ(D.Channels, 2);
    EXPECT_EQ(D.Rate, 32000);
    EXPECT_NEAR(double(D.Frames), 16000, 100);
  } else
    std::printf("sox is missing: the Ogg Vorbis decode is not tested\n");
  if (MakeMp3WithFfmpeg(T.Path() / "a.mp3", 44100, 2, 0.5)) {
    D = SndDecodeImage(ReadBytes(T.Path() / "a.mp3"), true);
    EXPECT_EQ(D.Channels, 1);
    EXPECT_EQ(D.Rate, 44100);
    // Half a second is 22050 frames. The margin is wide because MP3 is coded in whole blocks and
    // encoders add padding at the ends.
    EXPECT_NEAR(double(D.Frames), 22050, 2000);
  } else
    std::printf("ffmpeg is missing: the MP3 decode is not tested\n");
}

TEST(SndOutput, StaleHandlesAreIgnoredAndNeverPlaying)
{
  TLoopback Out;
  ASSERT_TRUE(Out.Open) << SndLastError();
  const Integer Sample = LoadImage(MakeSineWav({.Rate = cRate, .Seconds = 0.1}), snd2D);
  ASSERT_NE(Sample, 0) << SndLastError();
  EXPECT_EQ(SndSampleGetLength(Sample), 4410);

  const Integer Stopped = SndPlaySound(sndFreeChannel, Sample);
  ASSERT_NE(Stopped, 0);
  EXPECT_TRUE(SndIsPlaying(Stopped));
  EXPECT_TRUE(SndStopSound(Stopped));
  EXPECT_FALSE(SndIsPlaying(Stopped));
  // Calls on a stopped channel's handle report false and change nothing.
  EXPECT_FALSE(SndSetVolume(Stopped, 100));
  EXPECT_FALSE(SndSetPaused(Stopped, false));
  EXPECT_FALSE(SndIsPlaying(Stopped)) << "un-pausing a stopped channel restarted it";

  const Integer Ended = SndPlaySound(sndFreeChannel, Sample);
  // The new handle matters: otherwise a caller still holding Stopped would control a sound it
  // never started.
  ASSERT_NE(Ended, Stopped) << "a reused channel gets a new handle";
  SndSetPaused(Ended, true);
  // 8820 frames are twice the sample's length, so an unpaused sound would have ended. The same
  // amount after the pause is lifted does end it.
  RenderLevels(8820);
  EXPECT_TRUE(SndIsPlaying(Ended)) << "paused, not ended";
  SndSetPaused(Ended, false);
  RenderLevels(8820);
  EXPECT_FALSE(SndIsPlaying(Ended));
  EXPECT_FALSE(SndSetPaused(Ended, false));
  EXPECT_FALSE(SndIsPlaying(Ended));

  // Initialising again without closing discards the samples and channels, so the old handles must
  // answer 0 or false and not reach anything new.
  SndInit(cRate, 8, 0);
  EXPECT_EQ(SndSampleGetLength(Sample), 0) << "a sample of an earlier initialisation";
  EXPECT_EQ(SndPlaySound(sndFreeChannel, Sample), 0);
  EXPECT_FALSE(SndIsPlaying(Ended));
}

TEST(SndOutput, VolumeAndMasterScaleAStereoSoundExactlyAndPositionsLeaveItAlone)
{
  TLoopback Out;
  ASSERT_TRUE(Out.Open) << SndLastError();
  const Integer Sample = LoadImage(MakeSineWav({.Rate = cRate, .Channels = 2, .Seconds = 1, .Amplitudes = {0.5, 0.0}}), snd2D);
  const Integer Channel = SndPlaySound(sndFreeChannel, Sample);
  ASSERT_NE(Channel, 0);
  SndSetVolume(Channel, 128);
  // The sample was loaded as snd2D, so this far position must not change its level.
  const Single Far[3] = {50, 0, -50};
  Snd3DSetAttributes(Channel, Far, nullptr);
  // Lets the start and the volume change fade through before the measured block.
  RenderLevels(2048);
  TLevels L = RenderLevels(8192);
  const double Full = 0.5 / std::sqrt(2.0);
  // Volumes run to 255, so 128 scales 0.354 to about 0.177. The master at 128 scales that once
  // more, to about 0.089.
  EXPECT_NEAR(L.Left, Full * 128 / 255, Full * 128 / 255 * 0.01);
  EXPECT_LT(L.Right, 1e-4);
  SndSetSFXMasterVolume(128);
  RenderLevels(2048);
  L = RenderLevels(8192);
  EXPECT_NEAR(L.Left, Full * 128 / 255 * 128 / 255, Full * 0.01);
}

TEST(SndOutput, ThreeDimensionalLevelsFallByInverseDistance)
{
  TLoopback Out;
  ASSERT_TRUE(Out.Open) << SndLastError();
  const Integer Sample = LoadImage(MakeSineWav({.Rate = cRate, .Seconds = 2, .Amplitudes = {0.5}}), sndHardware3D);
  const Single Origin[3] = {0, 0, 0};
  Snd3DListenerSetAttributes(Origin, nullptr, 0, 0, 1, 0, 1, 0);
  SndUpdate();
  const auto LevelAt = [&](Single ADistance, Single ARollOff) {
    Snd3DSetRolloffFactor(ARollOff);
    const Integer Channel = SndPlaySound(sndFreeChannel, Sample);
    // Straight ahead of the listener (the output's frame has Z negated).
    const Single P[3] = {0, 0, ADistance};
    Snd3DSetAttributes(Channel, P, nullptr);
    // The first block takes in the fade to the new position, and the second is measured. The
    // channel is then stopped so that the next distance is heard alone.
    RenderLevels(2048);
    const TLevels L = RenderLevels(8192);
    SndStopSound(Channel);
    return L.Left + L.Right;
  };
  const double Near = LevelAt(1, 1);
  // Near divides all the results below, so silence has to end the test here.
  ASSERT_GT(Near, 0.05);
  // The level is 1 / (1 + rolloff * (distance - 1)) of that at distance 1: at 4 it is 1/4 with
  // rolloff 1 and 1/7 with rolloff 2. Taking ratios cancels the share each side gets from panning.
  EXPECT_NEAR(LevelAt(4, 1) / Near, 1.0 / (1 + 1 * (4 - 1)), 0.01);
  EXPECT_NEAR(LevelAt(4, 2) / Near, 1.0 / (1 + 2 * (4 - 1)), 0.01);
  EXPECT_NEAR(LevelAt(0.5f, 1) / Near, 1.0, 0.01) << "clamped at the reference distance";
}

TEST(TQVRSMFMOD, AMonoSoundRightOfTheListenerIsLouderRightUntilItTurns)
{
  TLoopbackWorld W;
  ASSERT_TRUE(W.Manager.Active()) << W.Manager.ActivationError();
  W.AddFile("mono.wav", MakeSineWav({.Rate = cRate, .Seconds = 3, .Amplitudes = {0.5}}))->SetDefNbLoops(2);
  W.AddFile("stereo.wav", MakeSineWav({.Rate = cRate, .Channels = 2, .Seconds = 3, .Amplitudes = {0.5, 0.0}}));
  // Looking along -Z puts +X on the right. Turning to +Z below moves the same place to the left
  // without moving the emitter.
  W.Listener.Look({0, 0, -1});
  TFixedPlace East({5, 0, 0});
  auto Mono = W.Emitter("mono.wav", &East);
  Mono->SetPlaying(true);
  ASSERT_EQ(W.Manager.PlayingEmitters().size(), 1u);
  TLevels L = W.Settled();
  EXPECT_GT(L.Right, 10 * L.Left);
  // 0.354 / 5 is about 0.071 for both sides together.
  EXPECT_NEAR(L.Left + L.Right, 0.5 / std::sqrt(2.0) / 5, 0.01) << "inverse distance at 5";
  W.Listener.Look({0, 0, 1});
  L = W.Settled();
  EXPECT_GT(L.Left, 10 * L.Right);

  // The mono sound is stopped first, so the levels that follow belong to the stereo one alone.
  Mono->SetPlaying(false);
  auto Stereo = W.Emitter("stereo.wav", &East);
  Stereo->SetPlaying(true);
  L = W.Settled();
  EXPECT_NEAR(L.Left, 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.01) << "stereo plays unpositioned at full volume";
  EXPECT_LT(L.Right, 1e-4);
}

// Any rate above 0 is set on the channel; -1 starts at the sample's own rate.
TEST(TQVRSMFMOD, APositiveFrequencySetsTheChannelsRate)
{
  TLoopbackWorld W;
  ASSERT_TRUE(W.Manager.Active()) << W.Manager.ActivationError();
  W.AddFile("tone.wav", MakeSineWav({.Rate = cRate, .Channels = 2, .Seconds = 3}));
  TFixedPlace Here;
  struct TCase { Integer Frequency; Integer Advance; };
  // Run(4410) lasts 0.1 seconds, so the position moves by a tenth of the frequency: 22050 gives
  // 2205, and -1 gives 4410 at the sample's own 44100. At 50 the expected 5 lies within the margin
  // of 64, so that case shows only that the sound hardly moves.
  for (const TCase& C : {TCase{22050, 2205}, {-1, 4410}, {4410, 441}, {50, 5}}) {
    SCOPED_TRACE(C.Frequency);
    auto E = W.Emitter("tone.wav", &Here);
    E->Source()->SetFrequency(C.Frequency);
    E->SetPlaying(true);
    const Integer Start = W.Manager.GetSourcePlayPosition(E);
    W.Run(4410);
    EXPECT_NEAR(W.Manager.GetSourcePlayPosition(E) - Start, C.Advance, 64);
    E->SetPlaying(false);
  }
}

TEST(TQVRSMFMOD, TheCaveLeavesATailAndOneShotsEnd)
{
  for (const bool Cave : {false, true}) {
    SCOPED_TRACE(Cave ? "cave" : "no reverb");
    // A new world for each pass, so no reverb or sound carries over from one to the other.
    TLoopbackWorld W;
    ASSERT_TRUE(W.Manager.Active()) << W.Manager.ActivationError();
    if (Cave) {
      ASSERT_TRUE(W.Manager.GetEnvironmentSupported());
      W.Manager.SetEnvironment(seCave);
    }
    W.AddFile("burst.wav", MakeSineWav({.Rate = cRate, .Seconds = 0.2, .Amplitudes = {0.8}}));
    TFixedPlace Ahead({0, 0, 2});
    auto E = W.Emitter("burst.wav", &Ahead);
    E->SetPlaying(true);
    W.Run(1024);
    const TLevels During = W.Run(8820);
    // 1024 + 8820 + 1024 frames have now gone by, more than the 8820 of the burst. What the next
    // render holds is the tail alone.
    W.Run(1024);
    EXPECT_GT(During.Left + During.Right, 0.1);
    EXPECT_FALSE(E->Playing()) << "the one-shot ended and its emitter went";
    const TLevels Tail = W.Run(4410);
    if (Cave)
      EXPECT_GT(Tail.Left + Tail.Right, 1e-3);
    else
      EXPECT_LT(Tail.Left + Tail.Right, 1e-5);
  }
}

TEST(TQVRSMFMOD, SamplesLoadByChannelsAndReloadAfterAReactivation)
{
  TLoopbackWorld W;
  ASSERT_TRUE(W.Manager.Active()) << W.Manager.ActivationError();
  TQVRSoundSample* Stereo = W.AddFile("s.wav", MakeSineWav({.Rate = cRate, .Channels = 2, .Seconds = 0.1}));
  Stereo->SetLoaded(true);
  ASSERT_TRUE(Stereo->Loaded());
  EXPECT_EQ(Stereo->DataSample()->Sampling()->NbChannels(), 2);
  EXPECT_TRUE(W.Manager.IsNativeSample(Stereo->DataSample()));
  // Closing the output destroys its own copy of the sample, while the library's sample still has
  // its data. Starting an emitter then hands the sample to the new output.
  W.Manager.SetActive(false);
  W.Manager.SetActive(true);
  EXPECT_FALSE(W.Manager.IsNativeSample(Stereo->DataSample())) << "its output sample died with the output";
  TFixedPlace Here;
  auto E = W.Emitter("s.wav", &Here);
  E->SetPlaying(true);
  EXPECT_EQ(W.Manager.PlayingEmitters().size(), 1u) << "reloaded on start";

  TQVRSoundSample* Missing = W.Library.Samples()->AddSample();
  Missing->SetName("missing");
  Missing->SetPath((W.Folder.Path() / "missing.wav").string());
  // A missing file does not throw out of SetLoaded; the sample just stays unloaded.
  Missing->SetLoaded(true);
  EXPECT_FALSE(Missing->Loaded());

  if (MakeMp3WithFfmpeg(W.Folder.Path() / "m.mp3", 44100, 2, 0.3)) {
    TQVRSoundSample* Mp3 = W.Library.Samples()->AddSample();
    Mp3->SetPath((W.Folder.Path() / "m.mp3").string());
    Mp3->SetLoaded(true);
    ASSERT_TRUE(Mp3->Loaded());
    EXPECT_EQ(Mp3->DataSample()->Sampling()->Frequency(), 44100) << "the decoder's rate, not the reader's 22050";
    // The MP3 was made with two channels but is held as mono, unlike the stereo WAV above, which
    // keeps both.
    EXPECT_EQ(Mp3->DataSample()->Sampling()->NbChannels(), 1);
  } else
    std::printf("ffmpeg is missing: the MP3 sample is not tested\n");
}

TEST(TQVRSMFMOD, MasterAndSourceVolumesMultiply)
{
  TLoopbackWorld W;
  ASSERT_TRUE(W.Manager.Active()) << W.Manager.ActivationError();
  W.AddFile("s.wav", MakeSineWav({.Rate = cRate, .Channels = 2, .Seconds = 2, .Amplitudes = {0.5, 0.5}}));
  W.Manager.SetMasterVolume(0.5f);
  TFixedPlace Here;
  auto E = W.Emitter("s.wav", &Here);
  E->Source()->SetVolume(0.5f);
  E->SetPlaying(true);
  const TLevels L = W.Settled();
  // Each volume of 0.5 becomes 128 of 255, as 127.5 rounds up. The expected level is 0.354 * 0.502
  // * 0.502, about 0.089 on each side.
  const double Expected = 0.5 / std::sqrt(2.0) * 128.0 / 255 * 128.0 / 255;
  EXPECT_NEAR(L.Left, Expected, Expected * 0.01);
  EXPECT_NEAR(L.Right, Expected, Expected * 0.01);
}
