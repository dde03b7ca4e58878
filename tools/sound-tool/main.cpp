// sound-tool - plays a sound file through the engine's sound manager (on the default device, or
// rendered into a WAV file), tells what the readers and decoders make of a file, and lists the
// samples of a sound library with whether each decodes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "game/environment/sound_library.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/scene/dummy_cube.h"
#include "rtl/format.h"

namespace {

// The SIGINT handler sets this and the playing loop in SoundToolPlay polls it. It is atomic
// because the handler can run at any point of that loop.
std::atomic<bool> SoundToolStop{false};
// The newest error message the engine logged, kept by the sink that main installs. Loads that
// report only success or failure get their reason from here, so it is cleared before each such
// load; otherwise an older message would be blamed.
String SoundToolLastError;

const char* const SoundToolUsageText = "usage: sound-tool play FILE [--pos X,Y,Z] [--loop] [--freq HZ] [--out OUT.wav]\n"
                                       "       sound-tool info FILE\n"
                                       "       sound-tool lib LIBRARY\n";

int SoundToolUsage() { return UsageError(SoundToolUsageText); }

// Returns the exit status 1, so that a caller can report and leave in one return statement.
int SoundToolFail(const String& AReason)
{
  std::fprintf(stderr, "sound-tool: %s\n", NativePathsIn(AReason).c_str());
  return 1;
}

// The path is made absolute and its dots are folded before the conversion. Run in /work,
// snd/../a.wav becomes /work/a.wav first. The folding works on the text alone and follows no
// symbolic links.
String SoundToolEngineName(const String& ANative)
{
  return NativeToEngineName(std::filesystem::absolute(ANative).lexically_normal().string());
}

// A scene object at a point, looking along -Z unless told otherwise.
class TSoundToolPlace : public TQVRDummyCube
{
public:
  explicit TSoundToolPlace(TVector3f APosition, TVector3f ADirection = {0, 0, -1}) : TQVRDummyCube(nullptr)
  {
    Position()->SetAsAffineVector(APosition);
    Direction()->SetAsAffineVector(ADirection);
  }
};

// 16-bit stereo PCM of the rendered float frames.
struct TSoundToolPlay
{
  String File;
  TVector3f Position;
  bool Loop = false;
  // -1 means that no --freq was given. The command line accepts only positive rates, so the two
  // cannot be confused.
  Integer Frequency = -1;
  String Out;
};

// Plays one file through a one-sample library and an emitter. With Out set, the loop pulls frames
// from the loopback as fast as it can and writes them as a WAV; without it the loop follows the
// real clock until the sound ends or Ctrl+C comes.
int SoundToolPlay(const TSoundToolPlay& A)
{
  if (!std::filesystem::is_regular_file(A.File))
    return SoundToolFail("\"" + A.File + "\": no such file");
  if (!A.Out.empty())
    CheckOutputFolder(A.Out);
  TQVRSMFMOD Manager;
  Manager.SetOutputKind(A.Out.empty() ? sokDevice : sokLoopback);
  Manager.SetUpdateFrequency(60);
  Manager.SetActive(true);
  if (!Manager.Active())
    return SoundToolFail("no sound output: " + Manager.ActivationError());
  // Locals are destroyed in reverse order of declaration: Origin with its emitter goes first, then
  // Library, then Listener, and Manager last. Moving a declaration changes that order.
  TSoundToolPlace Listener({0, 0, 0});
  Manager.SetListener(&Listener);

  TQVRSoundLibrary Library(nullptr);
  Library.SetName("SoundTool");
  TQVRSoundSample* Sample = Library.Samples()->AddSample();
  Sample->AssignFile(SoundToolEngineName(A.File));
  SoundToolLastError.clear();
  // SetLoaded gives no result, so success is asked of Loaded afterwards, and the reason, if one
  // was logged, is in SoundToolLastError.
  Sample->SetLoaded(true);
  if (!Sample->Loaded())
    return SoundToolFail("\"" + A.File + "\" could not be loaded" +
                         (SoundToolLastError.empty() ? String() : ": " + SoundToolLastError));
  const TQVRSoundSampling* S = Sample->DataSample()->Sampling();
  std::printf("%s: %d Hz, %s, %s\n", A.File.c_str(), S->Frequency(), S->NbChannels() > 1 ? "stereo (unpositioned)" : "mono (3D)",
              A.Loop ? "looping" : "once");

  TSoundToolPlace Origin(A.Position);
  TQVRBSoundEmitter& Emitter = *CreateSoundEmitter(Origin.Behaviours());
  Emitter.Source()->SetSoundLibrary(&Library);
  Emitter.Source()->SetSoundName(Sample->Name());
  // Both radii are a million units, so a --pos of ordinary size lies well inside them.
  Emitter.Source()->SetVolumeRadius(1e6f);
  Emitter.Source()->SetMaxVolumeRadius(1e6f);
  Emitter.Source()->SetNbLoops(A.Loop ? 2 : 1);
  Emitter.Source()->SetFrequency(A.Frequency);
  Emitter.SetPlaying(true);
  if (!Emitter.Playing())
    return SoundToolFail("the sound could not be started");

  const Integer Rate = Manager.OutputFrequency();
  const Integer Rendered = Manager.GetSourceSampleLength(&Emitter);
  // Seconds of one pass: the sample count over the rate it plays at. A count of 44100 lasts 2 s
  // with --freq 22050 and 1 s at its own 44100 Hz. A --freq below 100, like none at all, makes the
  // file's own rate count.
  const double PlaysFor = double(Rendered) / (A.Frequency >= 100 ? A.Frequency : S->Frequency());
  if (!A.Out.empty()) {
    // A loop renders two passes: a file cannot hold an endless sound.
    const double Seconds = A.Loop ? 2 * PlaysFor : PlaysFor + 0.5;
    std::vector<float> Frames;
    constexpr Integer cChunk = 512;
    // Two floats for each frame, left and right.
    std::vector<float> Chunk(cChunk * 2);
    double Time = 0;
    // A loop stops on time alone. A single pass of 1 s runs for at least 1.1 s, even if the
    // emitter stops early, and for at most 1.5 s while it still reports playing. Both limits round
    // up to a whole chunk.
    while (Time < Seconds && (A.Loop || Emitter.Playing() || Time < PlaysFor + 0.1)) {
      SndRenderLoopback(Chunk.data(), cChunk);
      Frames.insert(Frames.end(), Chunk.begin(), Chunk.end());
      Time += double(cChunk) / Rate;
      // The manager's clock moves by the length of the chunk just rendered, not by real time, so
      // the result does not depend on how fast the machine renders.
      Manager.Advance({double(cChunk) / Rate, Time});
    }
    if (!SndWriteStereoWav(A.Out, Frames, Rate))
      return SoundToolFail("\"" + A.Out + "\" could not be written");
    std::printf("%s: %.2f s rendered\n", A.Out.c_str(), Time);
    return 0;
  }
  // The handler only raises the flag; the loop then ends normally and the destructors of the sound
  // objects run. It is installed for device playback alone, so the loop that renders to a file
  // does not watch the flag.
  std::signal(SIGINT, [](int) { SoundToolStop = true; });
  const auto Start = std::chrono::steady_clock::now();
  Double Last = 0;
  while (!SoundToolStop && Emitter.Playing()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Double Now = std::chrono::duration<Double>(std::chrono::steady_clock::now() - Start).count();
    // The step is the measured time, since a sleep of 10 ms may take longer; adding up nominal
    // steps would let the manager fall behind.
    Manager.Advance({Now - Last, Now});
    Last = Now;
  }
  return 0;
}

// Prints what the reader found in the header beside what the decoder produced, so that a
// difference between the two shows. Nothing is printed to standard output unless both succeed.
int SoundToolInfo(const String& AFile)
{
  if (!std::filesystem::is_regular_file(AFile))
    return SoundToolFail("\"" + AFile + "\": no such file");
  // The readers' messages do not name the file.
  std::unique_ptr<TQVRSoundFile> File;
  TSndDecodedSound D;
  try {
    File = LoadSoundFile(SoundToolEngineName(AFile));
    // The span only points into the image that File owns, so File must live until the decoder
    // returns.
    D = SndDecodeImage(std::span<const Byte>(File->GetFileImage(), size_t(File->GetFileImageSize())), false);
  } catch (const std::exception& E) {
    return SoundToolFail("\"" + AFile + "\": " + E.what());
  }
  const TQVRSoundSampling* S = File->Sampling();
  std::printf("file: %s\nreader: %s\nimage: %d bytes\nheader: %d Hz, %d channels, %d bits\n", AFile.c_str(),
              File->ClassName().c_str(), File->GetFileImageSize(), S->Frequency(), S->NbChannels(), S->BitsPerSample());
  // Other readers make the cast give null, and the two WAV lines are left out.
  if (const auto* W = dynamic_cast<const TQVRWAVFile*>(File.get()))
    std::printf("format tag: %d\ndata: %d bytes at %d\n", Integer(W->Format().FormatTag), W->GetSampleDataSize(),
                W->DataOffset());
  // The length comes from the decoded data, not the header: 66150 frames at 44100 Hz print as
  // 1.500 s.
  std::printf("decoded: %d Hz, %d channels, 16 bits, %lld frames, %.3f s\n", D.Rate, D.Channels,
              static_cast<long long>(D.Frames), double(D.Frames) / D.Rate);
  return 0;
}

// What the decoder makes of one sample's file, or why it makes nothing.
String SoundToolDecodeSample(const TQVRSoundSample* ASample, bool& AOk)
{
  // Set first, so that the early return and a throwing load or decode leave it false.
  AOk = false;
  try {
    if (ASample->Path().empty())
      return "no file named";
    std::unique_ptr<TQVRSoundFile> File = LoadSoundFile(ASample->Path());
    const TSndDecodedSound D =
        SndDecodeImage(std::span<const Byte>(File->GetFileImage(), size_t(File->GetFileImageSize())), false);
    AOk = true;
    return Format("%d Hz, %d channels, %.3f s", D.Rate, D.Channels, double(D.Frames) / D.Rate);
  } catch (const std::exception& E) {
    // The reason becomes the sample's result text, so one bad sample does not end the listing.
    return E.what();
  }
}

// Sample paths are content: they resolve, confined, against the current folder (the game's folder).
int SoundToolLibrary(const String& ALibrary)
{
  if (!std::filesystem::is_regular_file(ALibrary))
    return SoundToolFail("\"" + ALibrary + "\": no such file");
  TXSoundLibrary Library(nullptr);
  SoundToolLastError.clear();
  if (!Library.LoadFromFile(SoundToolEngineName(ALibrary)))
    return SoundToolFail(SoundToolLastError.empty() ? "\"" + ALibrary + "\" could not be read" : SoundToolLastError);
  // The library itself was named by the user and is read under the open access main sets. Only
  // then is access confined, for the paths found inside it; confining earlier would also apply to
  // the library's own path.
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDefaultPathAccess(paConfined);
  std::printf("%s: %d samples\n", ALibrary.c_str(), Library.GetSampleCount());
  Integer Failed = 0;
  for (Integer I = 0; I < Library.GetSampleCount(); ++I) {
    const TQVRSoundSample* S = Library.GetSample(I);
    bool Ok = false;
    const String Result = SoundToolDecodeSample(S, Ok);
    Failed += Ok ? 0 : 1;
    std::printf("%d\t%s\t%s\t%s\t%s: %s\n", I, S->Name().c_str(), S->Path().c_str(),
                SoundVolumeGroupNames[S->VolumeGroup()].c_str(), Ok ? "decodes" : "does not decode", Result.c_str());
  }
  // The status turns to failure only after every sample has been listed.
  if (Failed > 0)
    return SoundToolFail(Format("%d of %d samples do not decode", Failed, Library.GetSampleCount()));
  return 0;
}

bool SoundToolParsePosition(const String& AText, TVector3f& APosition)
{
  int End = 0;
  // %n stores how many characters were read and is not counted in the result, hence the 3. "1,2,3"
  // gives 5, its full size; "1,2,3x" also gives 5 but has 6 characters and is refused. %f accepts
  // "nan" and "inf", which the finite tests turn away.
  return std::sscanf(AText.c_str(), "%f,%f,%f%n", &APosition.X, &APosition.Y, &APosition.Z, &End) == 3 &&
         size_t(End) == AText.size() && std::isfinite(APosition.X) && std::isfinite(APosition.Y) &&
         std::isfinite(APosition.Z);
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SoundToolUsageText);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      SoundToolLastError = AMessage;
  });
  std::vector<String> Args(argv + 1, argv + argc);
  // Each command needs at least one operand, so Args[1] exists from here on.
  if (Args.size() < 2)
    return SoundToolUsage();
  try {
    if (Args[0] == "info" && Args.size() == 2)
      return SoundToolInfo(Args[1]);
    if (Args[0] == "lib" && Args.size() == 2)
      return SoundToolLibrary(Args[1]);
    // An info or lib with the wrong number of operands also arrives here and gets the usage text.
    if (Args[0] != "play")
      return SoundToolUsage();
    TSoundToolPlay P;
    P.File = Args[1];
    for (size_t I = 2; I < Args.size(); ++I) {
      const bool HasValue = I + 1 < Args.size();
      if (Args[I] == "--loop")
        P.Loop = true;
      else if (Args[I] == "--pos" && HasValue) {
        if (!SoundToolParsePosition(Args[++I], P.Position))
          return UsageError(SoundToolUsageText, "--pos takes X,Y,Z, not \"" + Args[I] + "\"");
      } else if (Args[I] == "--freq" && HasValue) {
        char* End = nullptr;
        P.Frequency = Integer(std::strtol(Args[++I].c_str(), &End, 10));
        // End stays at the start when there are no digits, and points at the rest for text such as
        // "44100x"; both are refused, as are zero and negative rates.
        if (End == Args[I].c_str() || *End || P.Frequency <= 0)
          return UsageError(SoundToolUsageText, "--freq takes a rate in Hz, not \"" + Args[I] + "\"");
      } else if (Args[I] == "--out" && HasValue)
        P.Out = Args[++I];
      else
        return SoundToolUsage();
    }
    return SoundToolPlay(P);
  } catch (const std::exception& E) {
    return SoundToolFail(E.what());
  }
}
