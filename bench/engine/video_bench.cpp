// The intro player's picture path on a generated 1280 x 720 clip (H.264, or MPEG-4 where the
// encoder is missing): bare decoding by libavcodec (the baseline), and decoding with the conversion
// to RGBA and the presentation into an off-screen surface, as the player shows a picture. Both run
// on one decoder thread; figures in frames per second, and the ratio of the two in one run.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/video_decoder.h"
#include "engine/video_surface.h"
#include "platform/paths.h"
#include "test_support.h"

namespace {

// The clip, made once per run in a temp folder of its own (runs side by side must not write one
// file), removed at the end; its engine name.
const String& VideoBenchClip()
{
  static String Name;
  if (Name.empty()) {
    static const TTempFolder Folder;
    const std::filesystem::path Path = Folder.Path() / "clip.mkv";
    const std::vector<std::string> Common = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc2=size=1280x720:rate=30:duration=4"};
    std::vector<std::string> H264 = Common, Mpeg4 = Common;
    for (const char* A : {"-c:v", "libx264", "-preset", "fast", "-pix_fmt", "yuv420p"})
      H264.push_back(A);
    for (const char* A : {"-c:v", "mpeg4", "-q:v", "4"})
      Mpeg4.push_back(A);
    H264.push_back(Path.string());
    Mpeg4.push_back(Path.string());
    if (RunProgram(H264) || RunProgram(Mpeg4))
      Name = NativeToEngineName(Path.string());
  }
  return Name;
}

void VideoBenchOpen(TXVideoDecoder& ADecoder, benchmark::State& AState)
{
  SetDefaultPathAccess(paAny);
  if (VideoBenchClip().empty()) {
    AState.SkipWithError("ffmpeg cannot make the clip");
    return;
  }
  ADecoder.SetDecoderThreads(1);
  ADecoder.SetAudioEnabled(false);
  ADecoder.Open(VideoBenchClip());
}

void BM_VideoDecodeOnly(benchmark::State& AState)
{
  TXVideoDecoder Decoder;
  VideoBenchOpen(Decoder, AState);
  Int64 Frames = 0;
  for (auto _ : AState) {
    Decoder.Seek(0);
    while (Decoder.DecodeNextPictureOnly())
      ++Frames;
  }
  AState.counters["frames/s"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsRate);
  AState.SetItemsProcessed(Frames);
}

void BM_VideoDecodeConvertShow(benchmark::State& AState)
{
  TXVideoDecoder Decoder;
  VideoBenchOpen(Decoder, AState);
  Decoder.SetOutputSize(1280, 720);
  TXRGBAVideoSurface Surface(1280, 720);
  TXVideoFrame Frame;
  TXAudioBlock Block;
  Int64 Frames = 0;
  for (auto _ : AState) {
    Decoder.Seek(0);
    for (TXDecodeResult R; (R = Decoder.DecodeNext(Frame, Block)) != drEnd;)
      if (R == drVideo) {
        Surface.Present(Frame.Pixels.data(), Frame.Width * 4, {0, 0, Frame.Width, Frame.Height});
        ++Frames;
      }
  }
  if (Surface.PixelAt(640, 360) == 0)
    AState.SkipWithError("nothing was shown");
  AState.counters["frames/s"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsRate);
  AState.SetItemsProcessed(Frames);
}

// Both paths timed in one run, so that the ratio compares the same machine load.
void BM_VideoShownToDecodedRatio(benchmark::State& AState)
{
  TXVideoDecoder Bare, Shown;
  VideoBenchOpen(Bare, AState);
  VideoBenchOpen(Shown, AState);
  Shown.SetOutputSize(1280, 720);
  TXRGBAVideoSurface Surface(1280, 720);
  TXVideoFrame Frame;
  TXAudioBlock Block;
  double BareSeconds = 0, ShownSeconds = 0;
  for (auto _ : AState) {
    const auto T0 = std::chrono::steady_clock::now();
    Bare.Seek(0);
    while (Bare.DecodeNextPictureOnly()) {
    }
    const auto T1 = std::chrono::steady_clock::now();
    Shown.Seek(0);
    for (TXDecodeResult R; (R = Shown.DecodeNext(Frame, Block)) != drEnd;)
      if (R == drVideo)
        Surface.Present(Frame.Pixels.data(), Frame.Width * 4, {0, 0, Frame.Width, Frame.Height});
    const auto T2 = std::chrono::steady_clock::now();
    BareSeconds += std::chrono::duration<double>(T1 - T0).count();
    ShownSeconds += std::chrono::duration<double>(T2 - T1).count();
  }
  AState.counters["shown/decoded time"] = BareSeconds > 0 ? ShownSeconds / BareSeconds : 0;
}

} // namespace

BENCHMARK(BM_VideoDecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_VideoDecodeConvertShow)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_VideoShownToDecodedRatio)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(4));
