// main.cpp - sky-render: the environment's sky off screen, looking at the horizon after N frames:
// the sky bands, the stars, the clouds and the rain or snow, written as PNG.
//   sky-render [--env FILE] --time HH:MM --month M [--weather W] [--wind X,Z] [--frames N] [--seed K]
//              [--size WxH] OUT.png
// The environment description defaults to data/environment/env.cfg of the current folder. The view
// looks upwind, where the clouds come from; they fill the sky at once (as a loaded map shows them).
// Prints the stars, the clouds alive and drawn, the particles of each cube and the weather and wind.
// Exit status 0 on success; 1 with the reason for an invalid time or month, a file that does not
// read, or no GL context; 2 for bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "game/environment/environment.h"
#include "game/environment/date_time_manager.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"

namespace {

// Turns the command line into one picture of the sky. SkyRenderParse fills the options and checks
// mainly their form, SkyRenderRun checks the ranges, and only then are the scene, camera and
// environment built. Time, weather and wind are set before the camera is aimed and the clouds are
// made, because the view direction is taken from the wind. The frame loop then alternates drawing
// and stepping, one last drawing shows the final state, and that picture is saved and summed up on
// standard output.
const char* const SkyRenderUsage =
  "usage: sky-render [--env FILE] --time HH:MM --month M [--weather W] [--wind X,Z] [--frames N] [--seed K]\n"
  "                  [--size WxH] OUT.png\n";

// The command line as given. Time, month, weather and wind stay text until SkyRenderRun converts
// them, so that an empty string can mean "not given". EnvGiven tells a file the user asked for,
// which must exist, from the default one, which may be absent.
struct TSkyRenderOptions
{
  std::string Out, Env = ".\\data\\environment\\env.cfg", Time, Month, Weather, Wind;
  bool EnvGiven = false;
  Integer Frames = 30, Width = 320, Height = 240;
  Int64 Seed = 1;
};

// Accepts the text only if the whole of it is a number that fits T: "12" passes, while "12x", "",
// " 12" and "+12" do not, since from_chars skips no blanks and takes no plus sign. A failed
// conversion leaves AOut as it was, but "12x" has already stored 12 when false is returned, so
// callers must not use AOut after a refusal.
template <class T>
bool SkyRenderNumber(std::string_view AText, T& AOut)
{
  const auto [P, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AOut);
  return !AText.empty() && Error == std::errc() && P == AText.data() + AText.size();
}

// Reads options and the single output name in any order. On false, AError holds the reason and O
// may be partly filled. An option given twice keeps its last value.
bool SkyRenderParse(int argc, char** argv, TSkyRenderOptions& O, std::string& AError)
{
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    const auto Fail = [&](const std::string& AWhy) { AError = AWhy; return false; };
    if (!LooksLikeOption(Arg)) {
      if (!O.Out.empty())
        return Fail("more than one output file");
      O.Out = Arg;
      continue;
    }
    if (I + 1 >= argc)
      return Fail(Arg + " needs a value");
    // The next argument is taken as the value even if it starts with a dash, which lets "--wind
    // -3,4" through.
    const std::string V = argv[++I];
    if (Arg == "--env") {
      O.Env = V;
      O.EnvGiven = true;
    } else if (Arg == "--time") {
      O.Time = V;
    } else if (Arg == "--month") {
      O.Month = V;
    } else if (Arg == "--weather") {
      O.Weather = V;
    } else if (Arg == "--wind") {
      O.Wind = V;
    } else if (Arg == "--frames") {
      if (!SkyRenderNumber(V, O.Frames) || O.Frames < 1 || O.Frames > 10000)
        return Fail("--frames needs a number from 1 to 10000");
    } else if (Arg == "--seed") {
      if (!SkyRenderNumber(V, O.Seed))
        return Fail("--seed needs a whole number");
    } else if (Arg == "--size") {
      const size_t X = V.find('x');
      // "640x480" splits at index 3 into 640 and 480. Only the form is checked here; the pixel
      // limits are applied in SkyRenderRun.
      if (X == std::string::npos || !SkyRenderNumber(std::string_view(V).substr(0, X), O.Width) ||
          !SkyRenderNumber(std::string_view(V).substr(X + 1), O.Height))
        return Fail("--size needs WxH");
    } else {
      return Fail("unknown option " + Arg);
    }
  }
  if (O.Out.empty())
    return (AError = "the output file is missing", false);
  if (O.Time.empty() || O.Month.empty())
    return (AError = "--time and --month are needed", false);
  return true;
}

// The weather particle cubes, drawn after the world as the render tree draws them.
class TSkyRenderCubes : public TQVRBaseSceneObject
{
public:
  explicit TSkyRenderCubes(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) { IncludeObjectStyle(osDirectDraw); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override { Cubes->Render(ARci, true, false); }
  // Borrowed from the environment and not freed here. It must be set before the first render,
  // because DrawGeometry uses it without a test.
  TXParticleCubeManager* Cubes = nullptr;
};

// Does the whole job once the options are parsed. Bad values raise EUsageError and other failures
// raise Exception; both leave through RunRefusingFailures in main. All values are checked before
// the first scene object is made.
int SkyRenderRun(const TSkyRenderOptions& O)
{
  Word Hour = 0, Minute = 0, Month = 0;
  const size_t Colon = O.Time.find(':');
  // "7:05" gives hour 7 and minute 5, so leading zeros are not required; "24:00" fails the range
  // check.
  if (Colon == std::string::npos || !SkyRenderNumber(std::string_view(O.Time).substr(0, Colon), Hour) ||
      !SkyRenderNumber(std::string_view(O.Time).substr(Colon + 1), Minute) || Hour > 23 || Minute > 59)
    throw EUsageError("invalid time '" + O.Time + "': HH:MM from 00:00 to 23:59");
  if (!SkyRenderNumber(O.Month, Month) || Month < 1 || Month > 12)
    throw EUsageError("invalid month '" + O.Month + "': 1 to 12");
  // -1 stands for "not given" and leaves the environment's own weather in place; the range check
  // keeps a user from entering it.
  Integer Weather = -1;
  if (!O.Weather.empty() && (!SkyRenderNumber(O.Weather, Weather) || Weather < 0 || Weather > 99))
    throw EUsageError("invalid weather '" + O.Weather + "': 0 to 99");
  Single WindX = 0, WindZ = 0;
  const size_t Comma = O.Wind.find(',');
  const bool WindGiven = !O.Wind.empty();
  if (WindGiven && (Comma == std::string::npos || !SkyRenderNumber(std::string_view(O.Wind).substr(0, Comma), WindX) ||
                    !SkyRenderNumber(std::string_view(O.Wind).substr(Comma + 1), WindZ)))
    throw EUsageError("invalid wind '" + O.Wind + "': X,Z");
  if (O.Width < 16 || O.Width > 4096 || O.Height < 16 || O.Height > 4096)
    throw EUsageError("the size must be 16 to 4096 pixels each way");
  CheckOutputFolder(O.Out);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  // Pinned before any scene object exists, so that random choices made while building the sky come
  // after the seed as well.
  PinSeedCounter(O.Seed, 1);

  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(O.Width);
  Viewer.SetHeight(O.Height);
  Viewer.Buffer()->SetBackgroundColor(0);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 2, 0);
  Camera->SetDepthOfView(1000);
  // Scaled with the width so that the framing does not depend on picture size: 320 pixels give 50,
  // 640 give 100.
  Camera->SetFocalLength(50 * Single(O.Width) / 320);
  Viewer.SetCamera(Camera);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  // The defaults come first because the default description may be missing, in which case the sky
  // is drawn from them alone.
  Env->ResetToDefaults();
  if (O.EnvGiven || FileStreamExists(O.Env)) {
    if (!FileStreamExists(O.Env))
      throw Exception(O.Env + " - no such environment description");
    if (!Env->LoadFromFile(O.Env))
      throw Exception(O.Env + " - the environment description does not read");
  }
  TXDateTimeManager& Clock = *Env->DateTimeManager();
  // Only the month and time come from the user; the year and day are fixed, so equal arguments
  // give the same date on each run.
  Clock.SetCurrentDateTime(EncodeDate(2004, Month, 15) + EncodeTime(Hour, Minute, 0, 0));
  TXAir& Air = *Env->Air();
  // Random changes are switched off, and below the target is set to the same value as the present
  // one, so that the weather and wind asked for hold through all frames.
  Air.WeatherRandom = Air.WindRandom = false;
  if (Weather >= 0) {
    Air.SetWeather(Weather);
    Air.SetWeatherTarget(Weather);
  }
  if (WindGiven) {
    Air.SetWindVector({WindX, 0, WindZ, 1});
    Air.SetWindVectorTarget({WindX, 0, WindZ, 1});
  }
  // The view looks upwind, where the clouds come from.
  const TVector4f W = Air.WindVector();
  const Single WL = std::sqrt(W.X * W.X + W.Z * W.Z);
  // The wind reversed and brought to length 1. A wind of (3, 4) has length 5 and gives (-0.6,
  // -0.8). With no wind there is no direction to divide out, so the view falls back to negative Z.
  const TVector4f Upwind = WL > 0 ? TVector4f{-W.X / WL, 0, -W.Z / WL, 0} : TVector4f{0, 0, -1, 0};
  // The target has the camera's own height of 2, which keeps the view level on the horizon; for
  // the wind (3, 4) it is (-6, 2, -8).
  Camera->AimAt(TVector4f{Upwind.X * 10, 2, Upwind.Z * 10, 1}, TVector4f{0, 1, 0, 0});
  Env->CloudsBlock()->MakeRandomClouds();
  auto* Cubes = Scene.ObjectRoot()->AddNewChild<TSkyRenderCubes>();
  Cubes->Cubes = Env->ParticleCubeManager();

  const Double Dt = 1.0 / 30;
  // Each pass draws first and steps afterwards, so the first drawing shows time zero. Time is
  // computed as Frame * Dt rather than summed, which avoids piling up rounding: frame 30 is at one
  // second.
  for (Integer Frame = 1; Frame <= O.Frames; ++Frame) {
    Viewer.Render();
    Scene.BeginUpdate();
    Scene.Advance(Dt, Frame * Dt);
    // The particle cubes are stepped here by hand, with the same step and time as the scene.
    Env->ParticleCubeManager()->Advance({Dt, Frame * Dt});
    Scene.EndUpdate();
  }
  Viewer.Render();
  // The loop draws once per frame and the call above once more, so 30 frames must count 31. A
  // smaller count means that drawings did not take place.
  if (Viewer.Buffer()->FrameCount() != O.Frames + 1)
    throw Exception("the scene did not render: no GL context");
  const std::unique_ptr<TQVRBitmap32> Picture = Viewer.Buffer()->CaptureBitmap32();
  if (!Picture)
    throw Exception("no GL context: the frame could not be captured");
  WriteBitmapPng(O.Out, *Picture);

  std::printf("sky-render: %s, %dx%d, %d frames at %02u:%02u in month %u\n", O.Out.c_str(), Picture->Width(),
              Picture->Height(), O.Frames, Hour, Minute, Month);
  std::printf("stars: %d\n", Env->SkyDome()->Stars.Count());
  std::printf("clouds: %d alive, %d drawn\n", Env->CloudsBlock()->AliveCount(), Env->CloudsBlock()->RenderedClouds());
  TXParticleCubeManager& M = *Env->ParticleCubeManager();
  for (Integer I = 0; I < M.GetCount(); ++I) {
    TXParticleCube& C = *M.GetParticleCube(I);
    Integer Particles = 0;
    for (Integer K = 0; K < C.ParticleCollection()->Count(); ++K)
      Particles += Integer(C.ParticleCollection()->GetParticleItem(K)->Positions.size());
    std::printf("cube %s: %d particles, %d drawn\n", C.CubeName.c_str(), Particles, C.LastDrawn());
  }
  const TVector4f Wind = Air.WindVector();
  std::printf("weather: %u, wind: %.3f %.3f %.3f %.3f\n", Air.Weather(), Wind.X, Wind.Y, Wind.Z, Wind.W);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SkyRenderUsage);
  TSkyRenderOptions Options;
  std::string Error;
  // A parse failure shows its reason with the usage text, before anything is built.
  if (!SkyRenderParse(argc, argv, Options, Error))
    return UsageError(SkyRenderUsage, Error);
  return RunRefusingFailures("sky-render", [&] { return SkyRenderRun(Options); }, SkyRenderUsage);
}
