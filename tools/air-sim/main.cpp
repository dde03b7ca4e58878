// main.cpp - air-sim: the weather and wind of an air settings file over game time, as CSV.
//   air-sim [--air FILE] --hours H [--step S] [--seed K] --out AIR.csv
// The clock starts at its reset time (2000-01-01 12:00:00) and moves S game seconds (60) a step; the
// air steps once a step, its random draws seeded from K (1). Rows: game seconds, date and time,
// weather, weather target, wind X, Y, Z, W. Exit status 0 on success, 1 for a file that does not
// read or cannot be written, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/environment/air.h"
#include "game/environment/date_time_manager.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

const char* const AirSimUsage = "usage: air-sim [--air FILE] --hours H [--step S] [--seed K] --out AIR.csv\n";

struct TAirSimOptions
{
  std::string Air, Out;
  Integer Hours = -1, Step = 60;
  Int64 Seed = 1;
};

template <class T>
bool AirSimNumber(std::string_view AText, T& AOut)
{
  const auto [P, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AOut);
  return !AText.empty() && Error == std::errc() && P == AText.data() + AText.size();
}

bool AirSimParse(int argc, char** argv, TAirSimOptions& O, std::string& AError)
{
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (I + 1 >= argc)
      return (AError = Arg + " needs a value", false);
    const std::string V = argv[++I];
    if (Arg == "--air")
      O.Air = V;
    else if (Arg == "--out")
      O.Out = V;
    else if (Arg == "--hours") {
      if (!AirSimNumber(V, O.Hours) || O.Hours < 1 || O.Hours > 24 * 366)
        return (AError = "--hours needs a number from 1 to 8784", false);
    } else if (Arg == "--step") {
      if (!AirSimNumber(V, O.Step) || O.Step < 1 || O.Step > 86400)
        return (AError = "--step needs game seconds from 1 to 86400", false);
    } else if (Arg == "--seed") {
      if (!AirSimNumber(V, O.Seed))
        return (AError = "--seed needs a whole number", false);
    } else
      return (AError = "unknown argument " + Arg, false);
  }
  if (O.Hours < 0 || O.Out.empty())
    return (AError = "--hours and --out are needed", false);
  return true;
}

int AirSimRun(const TAirSimOptions& O)
{
  CheckOutputFolder(O.Out);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  PinSeedCounter(O.Seed, 1);
  TXDateTimeManager Clock;
  Clock.Reset();
  TXAir Air;
  Air.ResetToDefaults();
  Air.DateTimeManager = &Clock;
  if (!O.Air.empty()) {
    if (!FileStreamExists(O.Air))
      throw Exception(O.Air + " - no such air settings file");
    if (!Air.LoadFromFile(O.Air))
      throw Exception(O.Air + " - the air settings file does not read");
  }
  const TDateTime Start = Clock.CurrentDateTime();
  String Csv = "seconds,time,weather,weathertarget,windx,windy,windz,windw\n";
  for (Int64 T = 0; T <= Int64(O.Hours) * 3600; T += O.Step) {
    Clock.SetCurrentDateTime(Start + Double(T) / 86400);
    Air.Progress();
    const TVector4f W = Air.WindVector();
    Csv += Format("%d,%s,%u,%u,%.4f,%.4f,%.4f,%.4f\n", T,
                  FormatDateTime("yyyy-mm-dd hh:nn:ss", Clock.CurrentDateTime()).c_str(), Air.Weather(),
                  Air.WeatherTarget(), W.X, W.Y, W.Z, W.W);
  }
  if (!ReplaceFileContents(O.Out, Csv))
    throw Exception(O.Out + " - cannot be written");
  std::printf("air-sim: %s, %d hours by %d s: weather %u (target %u), wind %.3f %.3f\n", O.Out.c_str(), O.Hours,
              O.Step, Air.Weather(), Air.WeatherTarget(), Air.WindVector().X, Air.WindVector().Z);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(AirSimUsage);
  TAirSimOptions Options;
  std::string Error;
  if (!AirSimParse(argc, argv, Options, Error))
    return UsageError(AirSimUsage, Error);
  return RunRefusingFailures("air-sim", [&] { return AirSimRun(Options); });
}
