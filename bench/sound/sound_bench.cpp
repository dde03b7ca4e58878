// sound_bench - the sound manager's update against a bare volume loop, and whole-file decodes of
// three-minute Ogg Vorbis and MP3 files against the bare library loops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/sound_fixtures.h"
#include "qvrbase/sound/sound_manager.h"
#include "test_support.h"

namespace {

// Times two parts of the sound code, each beside a plainer loop over the same input. The update
// half places 500 emitters from a fixed seed, moves the listener along x and lets the manager
// share out 32 channels through an output that plays nothing; its baseline asks the same emitters
// for their volume directly. The decode half works on file bytes held in memory, made before
// timing starts and kept for later benchmarks. The manager and decoder runs check their result
// after the timed loop and report an error if it falls short.
class TBenchPlace : public TQVRDummyCube
{
public:
  explicit TBenchPlace(TVector3f APosition = {}) : TQVRDummyCube(nullptr) { Position()->SetAsAffineVector(APosition); }
  void MoveX(Single AX) { Position()->SetCoordinate(0, AX); }
};

class TBenchData : public TQVRDataSampleBase
{
public:
  TBenchData() { Sampling()->SetFrequency(44100); }
};

// An output whose channels cost nothing: what remains is the manager's own work.
class TBenchOutput : public TQVRSoundManager
{
public:
  bool IsNativeSample(const TQVRDataSampleBase* ASample) const override
  {
    // The cast gives null for a null pointer or another sample class, so a sample counts as native
    // only when it is a TBenchData, which is what LoadSample puts in.
    return dynamic_cast<const TBenchData*>(ASample) != nullptr;
  }
  void LoadSample(TQVRSoundSample* ASample) override { ASample->SetDataSample(std::make_unique<TBenchData>()); }
  // Pre-increment makes the first channel 1, not 0, and no number is reused.
  void PlaySource(TQVRBSoundEmitter* AEmitter) override { SetEmitterChannel(AEmitter, ++FChannel); }
  Integer GetSourceSampleLength(TQVRBSoundEmitter*) override { return 44100 * 600; }
  void UpdateSource(TQVRBSoundEmitter* AEmitter) override
  {
    // The same computation as in BM_ComputeVolumeLoop; adding it to a sum that is used later keeps
    // the compiler from dropping it.
    Integer V = 0;
    AEmitter->ComputeVolume(ListenerPosition(), V);
    VolumeSum += V;
  }
  Int64 VolumeSum = 0;

private:
  Integer FChannel = 0;
};

struct TBenchWorld
{
  static constexpr int cEmitters = 500;

  TBenchWorld()
  {
    Library.SetName("Bench");
    for (int I = 0; I < 4; ++I) {
      TQVRSoundSample* S = Library.Samples()->AddSample();
      S->SetName("s" + std::to_string(I));
      Output.SetSoundGroup(I + 1, {true, 1.0f, nullptr});
    }
    Output.SetMaxChannels(32);
    Output.SetActive(true);
    Output.SetListener(&Listener);
    uint32_t Seed = 12345;
    // Unsigned wrap-around is the modulus, so dividing by 2^32 gives 0 up to just under 1, and x
    // and z below land within -100 to 100.
    const auto Next = [&] { Seed = Seed * 134775813u + 1; return double(Seed) / 4294967296.0; };
    for (int I = 0; I < cEmitters; ++I) {
      // Braces fix the evaluation from left to right, so x takes the first number and z the
      // second; in a call with parentheses the order would be open.
      Places.push_back(std::make_unique<TBenchPlace>(TVector3f{Single(Next() * 200 - 100), 0, Single(Next() * 200 - 100)}));
      TQVRBSoundEmitter* E = CreateSoundEmitter(Places.back()->Behaviours());
      E->Source()->SetSoundLibrary(&Library);
      // Emitter 5 gets sound "s1" (5 % 4 = 1), group 2 and priority 2 (5 % 3). Names and groups
      // must match those set up in the loop above.
      E->Source()->SetSoundName("s" + std::to_string(I % 4));
      E->Source()->SetSoundGroup(I % 4 + 1);
      E->Source()->SetPriority(I % 3);
      E->Source()->SetNbLoops(2);
      E->Source()->SetVolumeRadius(80);
      E->Source()->SetMaxVolumeRadius(10);
      E->SetPlaying(true);
      Emitters.push_back(E);
    }
  }

  // Members are destroyed in reverse order: Places and the emitters they own go first, while
  // Output, Listener and Library still exist.
  TQVRSoundLibrary Library{nullptr};
  TBenchPlace Listener;
  TBenchOutput Output;
  std::vector<std::unique_ptr<TBenchPlace>> Places;
  std::vector<TQVRBSoundEmitter*> Emitters;                  // owned by their places
};

void BM_UpdateSources(benchmark::State& AState)
{
  TBenchWorld W;
  double Time = 0;
  for (auto _ : AState) {
    Time += 0.1;
    W.Listener.MoveX(Single(std::sin(Time) * 20));
    W.Output.Advance({1.0, Time});
  }
  if (W.Output.PlayingEmitters().size() != 32)
    AState.SkipWithError("the manager should fill its 32 channels");
  benchmark::DoNotOptimize(W.Output.VolumeSum);
  // An item is one of the 500 emitters, not one of the 32 playing, so the rate compares directly
  // with BM_ComputeVolumeLoop.
  AState.SetItemsProcessed(AState.iterations() * TBenchWorld::cEmitters);
}
BENCHMARK(BM_UpdateSources);

void BM_ComputeVolumeLoop(benchmark::State& AState)
{
  TBenchWorld W;
  Int64 Sum = 0;
  double Time = 0;
  for (auto _ : AState) {
    Time += 0.1;
    W.Listener.MoveX(Single(std::sin(Time) * 20));
    const TVector3f L = W.Output.ListenerPosition();
    for (TQVRBSoundEmitter* E : W.Emitters) {
      Integer V = 0;
      E->ComputeVolume(L, V);
      Sum += V;
    }
  }
  benchmark::DoNotOptimize(Sum);
  AState.SetItemsProcessed(AState.iterations() * TBenchWorld::cEmitters);
}
BENCHMARK(BM_ComputeVolumeLoop);

// Three minutes of stereo made once per run; empty when the generator is missing.
const std::vector<Byte>& BenchFile(bool AOgg)
{
  // Indexed by AOgg: 0 holds the MP3, 1 the Ogg. Being static, they keep the returned reference
  // valid after the call.
  static std::vector<Byte> Files[2];
  static bool Made[2] = {false, false};
  if (!Made[AOgg]) {
    // Set before the attempt, so a generator that fails is not started again; later callers just
    // get the empty vector.
    Made[AOgg] = true;
    // A folder of its own keeps runs side by side from writing one file.
    const TTempFolder Folder;
    const auto Path = Folder.Path() / (AOgg ? "3min.ogg" : "3min.mp3");
    if (AOgg ? MakeOggWithSox(Path, 44100, 2, 180) : MakeMp3WithFfmpeg(Path, 44100, 2, 180))
      Files[AOgg] = ReadBytes(Path);
  }
  return Files[AOgg];
}

void DecodeBench(benchmark::State& AState, bool AOgg)
{
  const std::vector<Byte>& File = BenchFile(AOgg);
  if (File.empty()) {
    AState.SkipWithError(AOgg ? "sox is not installed" : "ffmpeg is not installed");
    return;
  }
  Int64 Frames = 0;
  for (auto _ : AState)
    Frames = SndDecodeImage(File, false).Frames;
  // 180 seconds make 7,938,000 frames, so this limit of 7,893,900 leaves one second of slack.
  if (Frames < 44100 * 179)
    AState.SkipWithError("the decode came out short");
  AState.SetBytesProcessed(AState.iterations() * Int64(File.size()));
  // Seconds of sound decoded per second of run time: ten iterations of 180 s done in 2 s show 900.
  AState.counters["audio_s/s"] = benchmark::Counter(double(Frames) / 44100 * double(AState.iterations()), benchmark::Counter::kIsRate);
}

struct TBenchMemory
{
  const std::vector<Byte>* Image;
  size_t Position;
};

size_t BenchRead(void* APtr, size_t ASize, size_t ACount, void* ASource)
{
  auto* M = static_cast<TBenchMemory*>(ASource);
  // Position never passes the end, so the subtraction cannot wrap. At the end Got is 0, which
  // vorbisfile takes as the end of the stream.
  const size_t Got = std::min(ASize * ACount, M->Image->size() - M->Position);
  std::memcpy(APtr, M->Image->data() + M->Position, Got);
  M->Position += Got;
  return Got / ASize;
}

// The library's own loop into one preallocated buffer: the floor a decode cannot beat.
void BM_OggBareLoop(benchmark::State& AState)
{
  const std::vector<Byte>& File = BenchFile(true);
  if (File.empty()) {
    AState.SkipWithError("sox is not installed");
    return;
  }
  std::vector<char> Out(size_t(44100) * 2 * 2 * 181);
  Int64 Bytes = 0;
  for (auto _ : AState) {
    TBenchMemory M{&File, 0};
    OggVorbis_File F;
    // Without a seek callback vorbisfile reads the source as a plain stream, and without a close
    // callback ov_clear leaves M alone.
    ov_open_callbacks(&M, &F, nullptr, 0, {BenchRead, nullptr, nullptr, nullptr});
    Bytes = 0;
    int Link = 0;
    // ov_read returns 0 at the end and a negative value on an error, and both stop the loop. The
    // buffer holds 181 s (31,928,400 bytes), and 180 s of 16-bit stereo fill 31,752,000.
    for (long Got; (Got = ov_read(&F, Out.data() + Bytes, int(std::min<size_t>(16384, Out.size() - size_t(Bytes))), 0, 2, 1, &Link)) > 0;)
      Bytes += Got;
    ov_clear(&F);
  }
  benchmark::DoNotOptimize(Bytes);
  AState.SetBytesProcessed(AState.iterations() * Int64(File.size()));
  AState.counters["audio_s/s"] = benchmark::Counter(double(Bytes) / 4 / 44100 * double(AState.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mp3BareLoop(benchmark::State& AState)
{
  const std::vector<Byte>& File = BenchFile(false);
  if (File.empty()) {
    AState.SkipWithError("ffmpeg is not installed");
    return;
  }
  mpg123_init();
  std::vector<Byte> Out(size_t(44100) * 2 * 2 * 181);
  size_t Bytes = 0;
  for (auto _ : AState) {
    mpg123_handle* H = mpg123_new(nullptr, nullptr);
    mpg123_open_feed(H);
    // The whole file goes in at once, so a later MPG123_NEED_MORE means that the sound has ended.
    mpg123_feed(H, File.data(), File.size());
    Bytes = 0;
    for (;;) {
      size_t Done = 0;
      const int R = mpg123_read(H, Out.data() + Bytes, std::min<size_t>(16384, Out.size() - Bytes), &Done);
      // Added before the result is tested, because the last read can deliver bytes together with a
      // code that ends the loop. MPG123_NEW_FORMAT only announces the format, so reading goes on.
      Bytes += Done;
      if ((R != MPG123_OK && R != MPG123_NEW_FORMAT) || Bytes >= Out.size())
        break;
    }
    mpg123_delete(H);
  }
  benchmark::DoNotOptimize(Bytes);
  AState.SetBytesProcessed(AState.iterations() * Int64(File.size()));
  AState.counters["audio_s/s"] = benchmark::Counter(double(Bytes) / 4 / 44100 * double(AState.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeOgg(benchmark::State& AState) { DecodeBench(AState, true); }
void BM_DecodeMp3(benchmark::State& AState) { DecodeBench(AState, false); }
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggBareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3BareLoop)->Unit(benchmark::kMillisecond);

}  // namespace
