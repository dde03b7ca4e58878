// main.cpp - env-tool: the environment's sun and moon, its colour tables and a lit frame.
//   env-tool orbit [--env FILE] --times HH:MM[,HH:MM...]
//   env-tool colours FILE --month M [--strip OUT.png]
//   env-tool render [--env FILE] [--pattern LIB:ID --blend S] --time HH:MM --month M [--size WxH] OUT.png
// orbit prints, per time, the phase of the sun and of the moon in units of pi and their points
// around the camera; colours prints the colour table interface FILE's getters at each hour of
// month M and writes a 24-column strip of sky, fog and ambient colours; render draws a grey ground
// plane and a box lit by the environment's lights and fog (headless), blended towards a light
// pattern for S real seconds when asked. Exit status 0 on success, 1 with the error for an invalid
// time or month or a file that does not read, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/light_patterns.h"
#include "game/environment/light_sources.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/textures.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// Three commands look at the environment from different sides: orbit computes sun and moon
// positions from the environment's settings alone, colours steps a clock through a day and reads
// the tables at each hour, and render builds a small scene and draws it off screen. They share one
// option parser, which leaves the values as text, and small converters that check them. A bad
// argument or file is thrown as an exception, and main prints the message and sets the exit
// status. Where a clock is used, it must be set before anything that depends on the time is read.
const char* const EnvToolUsage =
  "usage: env-tool orbit [--env FILE] --times HH:MM[,HH:MM...]\n"
  "       env-tool colours FILE --month M [--strip OUT.png]\n"
  "       env-tool render [--env FILE] [--pattern LIB:ID --blend S] --time HH:MM --month M [--size WxH] OUT.png\n";

// A bad command line (exit 2) and a bad value or file (exit 1).
struct EEnvToolUsage : Exception { using Exception::Exception; };

struct TEnvTime
{
  Word Hour = 0, Minute = 0;
};

// The whole text must be the number: from_chars stops at the x of "12x" without an error, so the
// end pointer is compared as well. It takes no leading blank or plus sign. AValue may have changed
// even when the result is false.
bool EnvToolNumber(std::string_view AText, Integer& AValue)
{
  const auto [P, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return Error == std::errc() && P == AText.data() + AText.size() && !AText.empty();
}

// Single digits will do, so "7:5" is 07:05, while "24:00" is refused. In "12:30:00" the part after
// the first colon is no number, so seconds are refused too.
TEnvTime EnvToolTime(std::string_view AText)
{
  const size_t Colon = AText.find(':');
  Integer H = -1, M = -1;
  if (Colon == std::string_view::npos || !EnvToolNumber(AText.substr(0, Colon), H) ||
      !EnvToolNumber(AText.substr(Colon + 1), M) || H < 0 || H > 23 || M < 0 || M > 59)
    throw EEnvToolUsage(Format("'%s' is no time of day HH:MM", String(AText).c_str()));
  return {Word(H), Word(M)};
}

Word EnvToolMonth(std::string_view AText)
{
  Integer M = 0;
  if (!EnvToolNumber(AText, M) || M < 1 || M > 12)
    throw EEnvToolUsage(Format("'%s' is no month from 1 to 12", String(AText).c_str()));
  return Word(M);
}

// The options of the three commands; each takes the ones it knows.
struct TEnvToolOptions
{
  // The values stay as typed, and an empty one means not given, which is how the commands find
  // what is missing. Only Size starts with a value.
  String Env, Times, File, Strip, Pattern, Out;
  String Time, Month, Size = "640x480", Blend;
};

// AValued names the options this command takes, each with a value. AOnePositional tells what the
// single free argument is: the file to read if true, the file to write if false.
TEnvToolOptions EnvToolParse(int argc, char** argv, std::initializer_list<const char*> AValued, bool AOnePositional)
{
  TEnvToolOptions O;
  const std::pair<const char*, String TEnvToolOptions::*> Keys[] = {
    {"--env", &TEnvToolOptions::Env},       {"--times", &TEnvToolOptions::Times}, {"--strip", &TEnvToolOptions::Strip},
    {"--pattern", &TEnvToolOptions::Pattern}, {"--time", &TEnvToolOptions::Time}, {"--month", &TEnvToolOptions::Month},
    {"--size", &TEnvToolOptions::Size},     {"--blend", &TEnvToolOptions::Blend}};
  for (int I = 2; I < argc; ++I) {
    const String Arg = argv[I];
    bool Known = false;
    for (const auto& [Key, Field] : Keys)
      if (Arg == Key && std::find_if(AValued.begin(), AValued.end(), [&](const char* K) { return Arg == K; }) != AValued.end()) {
        if (I + 1 >= argc)
          throw EEnvToolUsage(Arg + " needs a value");
        O.*Field = argv[++I];
        Known = true;
      }
    if (Known)
      continue;
    // A lone "-" is taken as a file name.
    if (Arg.size() > 1 && Arg[0] == '-')
      throw EEnvToolUsage("unknown option " + Arg);
    String& Positional = AOnePositional ? O.File : O.Out;
    if (!Positional.empty())
      throw EEnvToolUsage("more than one file: " + Arg);
    Positional = Arg;
  }
  return O;
}

void EnvToolSetClock(TXDateTimeManager& AClock, Word AMonth, const TEnvTime& ATime)
{
  AClock.SetMonth(AMonth);
  AClock.SetHour(ATime.Hour);
  AClock.SetMinute(ATime.Minute);
  AClock.SetSecond(0);
}

void EnvToolLoadEnvironment(TXEnvironment& AEnv, const String& AFile)
{
  // Without --env the environment stays as the caller made it.
  if (AFile.empty())
    return;
  if (!PlainFileExists(AFile) || !AEnv.LoadFromFile(AFile))
    throw Exception(AFile + ": no environment description that reads");
}

String EnvToolVector(const TVector4f& AV) { return Format("(%.3f, %.3f, %.3f)", Double(AV.X), Double(AV.Y), Double(AV.Z)); }

int EnvToolOrbit(int argc, char** argv)
{
  const TEnvToolOptions O = EnvToolParse(argc, argv, {"--env", "--times"}, false);
  // A stray file name lands in Out, because orbit parses with AOnePositional false; that is why
  // Out must be empty here.
  if (O.Times.empty() || !O.Out.empty())
    throw EEnvToolUsage("orbit needs --times and takes no file");
  std::vector<TEnvTime> Times;
  // The bound includes the end of the text so that a trailing comma is noticed: in "06:00," Start
  // becomes 6, the length, and the empty last item is refused as a time. Without the comma, Start
  // passes the end and the loop is done.
  for (size_t Start = 0; Start <= O.Times.size();) {
    const size_t Comma = std::min(O.Times.find(',', Start), O.Times.size());
    Times.push_back(EnvToolTime(std::string_view(O.Times).substr(Start, Comma - Start)));
    Start = Comma + 1;
  }
  TXEnvironment Env;
  EnvToolLoadEnvironment(Env, O.Env);
  for (const TEnvTime& T : Times) {
    // Seconds since midnight, the unit the rise and set hours are also turned into: 06:30 gives 6
    // * 3600 + 30 * 60 = 23400.
    const Single Now = Single(T.Hour) * 3600 + Single(T.Minute) * 60;
    Single SunPhase = 0, MoonPhase = 0;
    const TVector4f Sun = TXEnvironment::OrbitDirection(Now, Env.LensFlareSunriseHour * 3600.0f,
                                                        Env.LensFlareDawnHour * 3600.0f, Env.LensFlareAngle,
                                                        Env.LensFlareZOffset, &SunPhase);
    const TVector4f Moon = TXEnvironment::OrbitDirection(Now, Env.MoonSunriseHour * 3600.0f, Env.MoonDawnHour * 3600.0f,
                                                         Env.MoonAngle, Env.MoonZOffset, &MoonPhase);
    // OrbitDirection gives a direction; times the orbit radius it becomes a point about the
    // camera, hence the 1 in the last place.
    const auto Scaled = [](const TVector4f& AV, Single AR) { return TVector4f{AV.X * AR, AV.Y * AR, AV.Z * AR, 1}; };
    std::printf("%02u:%02u sun %.4f pi %s%s moon %.4f pi %s%s\n", T.Hour, T.Minute, Double(SunPhase),
                EnvToolVector(Scaled(Sun, Env.LensFlareOrbitRadius)).c_str(), Sun.Y < 0 ? " below" : "",
                Double(MoonPhase), EnvToolVector(Scaled(Moon, Env.MoonOrbitRadius)).c_str(), Moon.Y < 0 ? " below" : "");
  }
  return 0;
}

int EnvToolColours(int argc, char** argv)
{
  const TEnvToolOptions O = EnvToolParse(argc, argv, {"--month", "--strip"}, true);
  if (O.File.empty() || O.Month.empty())
    throw EEnvToolUsage("colours needs a file and --month");
  const Word Month = EnvToolMonth(O.Month);
  TXDateTimeManager Clock;
  TXColorTableInterface Tables;
  // The tables take the time from this clock, so moving it changes what all the getters below
  // return. Clock is declared first and outlives them.
  Tables.SetDateTimeManager(&Clock);
  if (!PlainFileExists(O.File) || !Tables.LoadFromFile(O.File))
    throw Exception(O.File + ": no colour table interface that reads");
  // Lowest byte first, the same order in which the strip stores its pixels: a packed 0x804020
  // prints as 32, 64 and 128.
  const auto Bytes = [](const TVector4f& AC) {
    const TXPackedColor P = XPackColor(AC);
    return Format("%3u,%3u,%3u", P & 0xFF, P >> 8 & 0xFF, P >> 16 & 0xFF);
  };
  constexpr Integer Cell = 16, Bands = 3;
  // A picture of 384 x 48 pixels: 24 hours of 16 columns by 3 bands of 16 rows, 4 bytes a pixel,
  // 73728 bytes in all. It is filled even when no strip is asked for.
  std::vector<Byte> Strip(size_t(24 * Cell * Bands * Cell * 4));
  std::printf("month %u: hour sky-top sky-horizon fog fog-back ambient sun-diffuse moon-diffuse fog-start fog-end mode\n",
              Month);
  for (Word Hour = 0; Hour < 24; ++Hour) {
    EnvToolSetClock(Clock, Month, {Hour, 0});
    // The fog end is printed with the depth factor already applied, the fog start as the table
    // gives it.
    std::printf("%02u  %s  %s  %s  %s  %s  %s  %s  %.1f  %.1f  %u\n", Hour, Bytes(Tables.GetSkyDomeTopColor()).c_str(),
                Bytes(Tables.GetSkyDomeHorizonColor()).c_str(), Bytes(Tables.GetFogColor()).c_str(),
                Bytes(Tables.GetFogBackColor()).c_str(), Bytes(Tables.GetAmbientColor()).c_str(),
                Bytes(Tables.GetLSDiffuseColor()).c_str(), Bytes(Tables.GetMoonDiffuseColor()).c_str(),
                Double(Tables.GetFogStart()), Double(Tables.GetFogEnd() * Tables.GetFogDepthFactor()), Tables.GetFogMode());
    const TVector4f Colors[Bands] = {Tables.GetSkyDomeTopColor(), Tables.GetFogColor(), Tables.GetAmbientColor()};
    for (Integer B = 0; B < Bands; ++B)
      for (Integer Y = 0; Y < Cell; ++Y)
        for (Integer X = 0; X < Cell; ++X) {
          // Row, then column, then bytes. The first pixel of the fog band (B = 1) at hour 2 lies
          // at (16 * 384 + 32) * 4 = 24704.
          Byte* P = &Strip[size_t(((B * Cell + Y) * 24 * Cell + Hour * Cell + X) * 4)];
          const TXPackedColor C = XPackColor(Colors[B]);
          P[0] = Byte(C), P[1] = Byte(C >> 8), P[2] = Byte(C >> 16), P[3] = 255;
        }
  }
  if (!O.Strip.empty()) {
    // The writer asks for each row by number and gets a pointer into Strip, 1536 bytes further on
    // for each row.
    WriteRowsPng(O.Strip, 24 * Cell, Bands * Cell, [&](Integer ARow) { return &Strip[size_t(ARow * 24 * Cell * 4)]; });
    std::printf("strip: %s (rows: sky top, fog, ambient)\n", O.Strip.c_str());
  }
  return 0;
}

// Sets the scene up in order: environment and clock, main light, the blend towards a pattern, then
// the objects and the camera. Then it renders, saves the frame and reports the light it was drawn
// in.
int EnvToolRender(int argc, char** argv)
{
  const TEnvToolOptions O = EnvToolParse(argc, argv, {"--env", "--pattern", "--blend", "--time", "--month", "--size"}, false);
  if (O.Out.empty() || O.Time.empty() || O.Month.empty())
    throw EEnvToolUsage("render needs --time, --month and an output file");
  // Refuses one without the other; both or neither is fine.
  if (O.Pattern.empty() != O.Blend.empty())
    throw EEnvToolUsage("--pattern and --blend go together");
  const TEnvTime Time = EnvToolTime(O.Time);
  const Word Month = EnvToolMonth(O.Month);
  Integer W = 0, H = 0;
  const size_t X = O.Size.find('x');
  // Both sides must be whole numbers, so "640x" and "640x480x2" fail here and never reach the
  // viewer.
  if (X == String::npos || !EnvToolNumber(std::string_view(O.Size).substr(0, X), W) ||
      !EnvToolNumber(std::string_view(O.Size).substr(X + 1), H) || W < 16 || H < 16 || W > 4096 || H > 4096)
    throw EEnvToolUsage("--size needs WxH from 16x16 to 4096x4096");
  Single Blend = 0;
  if (!O.Blend.empty() && (!TryStrToFloat(O.Blend, Blend) || Blend < 0 || Blend > 3600))
    throw EEnvToolUsage("'" + O.Blend + "' is no number of seconds from 0 to 3600");

  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(W);
  Viewer.SetHeight(H);
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  Viewer.Buffer()->SetFogEnable(true);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  // The defaults go in before the file is loaded, so without --env they are what is drawn.
  Env->ResetToDefaults();
  EnvToolLoadEnvironment(*Env, O.Env);
  EnvToolSetClock(*Env->DateTimeManager(), Month, Time);
  TXLightSourceManager& Lights = *Env->LightSourceManager();
  // An environment without a main light gets a parallel one. The report at the end reads the main
  // light's colour without a null test, so there has to be one.
  if (!Lights.GetMainLight()) {
    TQVRLightSource* Sun = Lights.AddLightSource();
    Sun->SetLightStyle(lsParallel);
    Lights.MainIndex = Lights.ShadowIndex = 0;
  }

  TXLightPatterns Patterns;
  if (!O.Pattern.empty()) {
    // The last colon divides the two, so a library path with a drive letter works: C:\a.cfg:dawn
    // gives C:\a.cfg and dawn. An ID therefore cannot hold a colon itself.
    const size_t Colon = O.Pattern.rfind(':');
    if (Colon == String::npos || Colon == 0 || Colon + 1 == O.Pattern.size())
      throw EEnvToolUsage("--pattern needs LIB:ID");
    const String Lib = O.Pattern.substr(0, Colon), ID = O.Pattern.substr(Colon + 1);
    if (!PlainFileExists(Lib) || !Patterns.LoadFromFile(Lib))
      throw Exception(Lib + ": no light patterns library that reads");
    if (!Patterns.FindPatternByID(ID))
      throw Exception(Lib + ": no pattern " + ID);
    Env->SetLightPatterns(&Patterns);
    Patterns.SetBlendToLightPattern(ID);
    // Plays the blend in steps of at most 0.05 seconds, as running frames would: 0.12 seconds is
    // about 0.05, 0.05 and 0.02. It stops early once the blend is over, and 0 seconds makes no
    // step.
    for (Single Left = Blend; Left > 0 && Patterns.IsBlending(); Left -= 0.05f)
      Patterns.Advance(std::min(0.05f, Left));
  }

  // The ground answers the ambient light as the terrain's material does (0.2), the cube as its grey.
  const auto Box = [&](Single AX, Single AY, Single AZ, Single AW, Single AH, Single AD, Single AGrey, Single AAmbient) {
    auto* C = Scene.ObjectRoot()->AddNewChild<TQVRCube>();
    C->SetCubeWidth(AW);
    C->SetCubeHeight(AH);
    C->SetCubeDepth(AD);
    C->Position()->SetPoint(AX, AY, AZ);
    C->Material()->FrontProperties()->Diffuse()->SetRGBA(AGrey, AGrey, AGrey, 1);
    C->Material()->FrontProperties()->Ambient()->SetRGBA(AAmbient, AAmbient, AAmbient, 1);
  };
  // The ground is 0.2 thick about a height of -0.1, so its top is at 0. The cube, 4 high about a
  // height of 2, stands right on it.
  Box(0, -0.1f, 0, 200, 0.2f, 200, 0.6f, 0.2f);
  Box(0, 2, 0, 4, 4, 4, 0.8f, 0.8f);
  auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(14, 9, 16);
  Camera->SetFocalLength(40);
  // Must reach past the ground's far corner, which is about 163 away from the camera.
  Camera->SetDepthOfView(300);
  Camera->SetTargetObject(Target);
  Viewer.SetCamera(Camera);
  // The first frame lights the scene; the second is drawn in that light.
  Viewer.Render();
  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  if (!Frame)
    throw Exception("the frame could not be captured");
  WriteBitmapPng(O.Out, *Frame);
  const TQVRLightSource* Main = Lights.GetMainLight();
  std::printf("env-tool: %s, %dx%d, %02u:%02u month %u (effective hour %u)\n", O.Out.c_str(), W, H, Time.Hour, Time.Minute,
              Month, Env->GetEffectiveHour());
  std::printf("sun %s, light diffuse %s, back light %.3f\n", EnvToolVector(Env->LensFlare()->GetWorldPosition()).c_str(),
              EnvToolVector(Main->Diffuse()->Color()).c_str(), Double(Env->BackLightLerpFactor()));
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(EnvToolUsage);
  SetDefaultPathAccess(paAny);
  // Without a command the name is empty, matches none below and is reported as missing.
  const String Command = argc > 1 ? argv[1] : "";
  try {
    if (Command == "orbit")
      return EnvToolOrbit(argc, argv);
    if (Command == "colours")
      return EnvToolColours(argc, argv);
    if (Command == "render")
      return EnvToolRender(argc, argv);
    throw EEnvToolUsage(Command.empty() ? "a command is missing" : "unknown command " + Command);
  } catch (const EEnvToolUsage& E) {
    // This handler has to stand before the one for Exception, the base class, which would
    // otherwise catch bad usage as well.
    return UsageError(EnvToolUsage, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "env-tool: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "env-tool: %s\n", E.what());
    return 1;
  }
}
