// air.cpp - weather and wind over game time, their settings file and record.
#include "game/environment/air.h"

#include <algorithm>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "platform/clock.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/datetime.h"
#include "rtl/numbers.h"
#include "rtl/random.h"

namespace {

// ResetToDefaults uses the first wind, LoadFromStream the second for a missing vector key. The two
// differ in Y and Z, so merging them would change one of those results.
const TVector4f AirResetWind{1, 0, 0, 1};
const TVector4f AirFileWind{1, 1, 1, 1};

bool AirSameVector(const TVector4f& A, const TVector4f& B)
{
  return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W;
}

}  // namespace

// The start values are written directly, not through the restarting setters: the change runs from
// 0 at month second 0, so once the clock reads 3600 or more Progress gives 40. DateTimeManager is
// left as it is.
void TXAir::ResetToDefaults()
{
  Active = true;
  FWeather = FWeatherTarget = 40;
  FWeatherIntervalTarget = 3600;
  WeatherRandomStart = 0;
  WeatherRandomEnd = 100;
  WeatherRandom = false;
  FWindVector = FWindVectorTarget = FWindVectorStart = AirResetWind;
  FWindIntervalTarget = 3600;
  WindRandom = false;
  FFileName.clear();
  FWeatherStart = 0;
  FWeatherStartTime = FWindStartTime = 0;
}

// Day 2 at 01:01:05 gives 2 x 86400 + 3600 + 60 + 5 = 176465. The value drops back when the month
// changes, which is why SecondsSince can be negative.
Integer TXAir::MonthSeconds() const
{
  if (!DateTimeManager)
    return 0;
  const TXDateTimeManager& C = *DateTimeManager;
  return Integer(C.Second()) + 60 * Integer(C.Minute()) + 3600 * Integer(C.Hour()) + 86400 * Integer(C.Day());
}

Integer TXAir::SecondsSince(Integer AStart) const { return MonthSeconds() - AStart; }

// The clamp comes before the cast to Word, so -5 becomes 0 and does not wrap to 65531. It restarts
// nothing, which lets Progress call it on every step.
void TXAir::SetWeather(Integer AValue) { FWeather = Word(std::clamp(AValue, 0, 99)); }

// Makes the present weather the new starting point, so a target or interval changed midway causes
// no jump.
void TXAir::RestartWeather()
{
  FWeatherStart = FWeather;
  FWeatherStartTime = MonthSeconds();
}

void TXAir::RestartWind()
{
  FWindVectorStart = FWindVector;
  FWindStartTime = MonthSeconds();
}

void TXAir::SetWeatherTarget(Integer AValue)
{
  FWeatherTarget = Word(std::clamp(AValue, 0, 99));
  RestartWeather();
}

// The whole new interval is spent on what is left: at 20 on the way to 40, a new interval of 600
// takes 600 seconds from 20 to 40.
void TXAir::SetWeatherIntervalTarget(Word AValue)
{
  FWeatherIntervalTarget = AValue;
  RestartWeather();
}

void TXAir::SetWindVectorTarget(const TVector4f& AValue)
{
  FWindVectorTarget = AValue;
  RestartWind();
}

void TXAir::SetWindIntervalTarget(Word AValue)
{
  FWindIntervalTarget = AValue;
  RestartWind();
}

void TXAir::Progress()
{
  if (!Active || !DateTimeManager)
    return;
  RandSeed = LongInt(Cardinal(SeedCounter()));

  Double F = 1;
  // An interval of 0 leaves F at 1, so the target is reached at once and there is no division by
  // zero. With start 20, target 40 and interval 3600, 900 seconds give F = 0.25 and weather 25.
  if (FWeatherIntervalTarget > 0) {
    F = Double(SecondsSince(FWeatherStartTime)) / FWeatherIntervalTarget;
    F = F > 0 ? std::clamp(F, 0.0, 1.0) : 1.0;
  }
  SetWeather(Integer(Round(Extended(FWeatherStart) + (Extended(FWeatherTarget) - FWeatherStart) * F)));
  if (WeatherRandom && F == 1) {
    // The two bounds may come in either order. Random(Span) stays below Span, so bounds 0 and 100
    // draw 0 to 99, and equal bounds give that value itself.
    const Integer Low = std::min(WeatherRandomStart, WeatherRandomEnd);
    const Integer Span = std::abs(Integer(WeatherRandomEnd) - Integer(WeatherRandomStart));
    SetWeatherTarget(Low + (Span > 0 ? Random(Span) : 0));
    SetWeatherIntervalTarget(Word(3600 + Random(3600)));
  }

  Single G = 1;
  if (FWindIntervalTarget > 0)
    G = std::clamp(Single(SecondsSince(FWindStartTime)) / FWindIntervalTarget, 0.0f, 1.0f);
  // A and B refer to the fields themselves. SetWindVector writes neither of them, and the random
  // draw below replaces them only after their last use.
  const TVector4f &A = FWindVectorStart, &B = FWindVectorTarget;
  SetWindVector({A.X + (B.X - A.X) * G, A.Y + (B.Y - A.Y) * G, A.Z + (B.Z - A.Z) * G, A.W + (B.W - A.W) * G});
  if (WindRandom && G == 1) {
    const Single U = Single(Random()), V = Single(Random());
    // X and Z are spread over -1 to 1 while Y and W stay fixed: U = 0.75 and V = 0.25 give {0.5,
    // 0, -0.5, 1}.
    SetWindVectorTarget({2 * U - 1, 0, 2 * V - 1, 1});
    SetWindIntervalTarget(Word(3600 + Random(3600)));
  }
}

TXAirLook TXAir::Look() const
{
  TXAirLook L;
  L.Active = Active;
  L.Weather = FWeather;
  L.WeatherTarget = FWeatherTarget;
  L.WeatherIntervalTarget = FWeatherIntervalTarget;
  L.WeatherRandom = WeatherRandom;
  L.WeatherRandomStart = WeatherRandomStart;
  L.WeatherRandomEnd = WeatherRandomEnd;
  L.WindRandom = WindRandom;
  L.WindVector = FWindVector;
  L.WindVectorTarget = FWindVectorTarget;
  L.WindIntervalTarget = FWindIntervalTarget;
  return L;
}

// The current weather and wind are set before their targets, because a changed target restarts
// from the current value. An unchanged target or interval is skipped, so handing back a look from
// Look() does not disturb a change under way.
void TXAir::SetLook(const TXAirLook& L)
{
  Active = L.Active;
  SetWeather(L.Weather);
  if (L.WeatherTarget != FWeatherTarget)
    SetWeatherTarget(L.WeatherTarget);
  if (L.WeatherIntervalTarget != FWeatherIntervalTarget)
    SetWeatherIntervalTarget(Word(L.WeatherIntervalTarget));
  WeatherRandom = L.WeatherRandom;
  WeatherRandomStart = Word(L.WeatherRandomStart);
  WeatherRandomEnd = Word(L.WeatherRandomEnd);
  WindRandom = L.WindRandom;
  SetWindVector(L.WindVector);
  if (!AirSameVector(L.WindVectorTarget, FWindVectorTarget))
    SetWindVectorTarget(L.WindVectorTarget);
  if (L.WindIntervalTarget != FWindIntervalTarget)
    SetWindIntervalTarget(Word(L.WindIntervalTarget));
}

bool TXAir::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXAir::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

// Without a section it returns false before any field is touched. Each current value is set before
// its target, so the change starts from the value in the file.
bool TXAir::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = AStream ? Document.LoadFirstSection(AStream) : nullptr;
  if (!S)
    return false;
  Active = S->GetBoolValue("active", true);
  SetWeather(S->GetIntValue("weather", 40));
  SetWeatherTarget(S->GetIntValue("weathertarget", 40));
  SetWeatherIntervalTarget(Word(S->GetIntValue("weatherintervaltarget", 3600)));
  WeatherRandom = S->GetBoolValue("weatherrandom", false);
  // This restart still takes the old wind as its start; the SetWindVectorTarget call at the end
  // puts the loaded wind in its place.
  SetWindIntervalTarget(Word(S->GetIntValue("windintervaltarget", 3600)));
  WindRandom = S->GetBoolValue("windrandom", false);
  WeatherRandomStart = Word(S->GetIntValue("weatherrandomstart", 0));
  WeatherRandomEnd = Word(S->GetIntValue("weatherrandomend", 100));
  SetWindVector(S->GetVectorValue("windvector", AirFileWind));
  SetWindVectorTarget(S->GetVectorValue("windvectortarget", AirFileWind));
  return true;
}

// The starts and start times are not written, so a loaded file begins its changes anew from the
// saved current values. WriteToStream is the form that keeps them.
void TXAir::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetBoolValue("Active", Active);
  S->SetIntValue("Weather", FWeather);
  S->SetIntValue("WeatherTarget", FWeatherTarget);
  S->SetIntValue("WeatherIntervalTarget", FWeatherIntervalTarget);
  S->SetBoolValue("WeatherRandom", WeatherRandom);
  S->SetVectorValue("WindVector", FWindVector);
  S->SetVectorValue("WindVectorTarget", FWindVectorTarget);
  S->SetIntValue("WindIntervalTarget", FWindIntervalTarget);
  S->SetBoolValue("WindRandom", WindRandom);
  S->SetIntValue("weatherrandomstart", WeatherRandomStart);
  S->SetIntValue("weatherrandomend", WeatherRandomEnd);
  Document.SaveToStream(AStream);
}

// Fields must be read in exactly the order WriteToStream writes them. The setters used here
// restart the changes, so the saved starts wait in locals until the end.
void TXAir::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  const auto ReadVector = [AStream] {
    TVector4f V;
    V.X = AStream->ReadSingle();
    V.Y = AStream->ReadSingle();
    V.Z = AStream->ReadSingle();
    V.W = AStream->ReadSingle();
    return V;
  };
  Active = AStream->ReadByte() != 0;
  SetWeather(AStream->ReadWord());
  SetWeatherTarget(AStream->ReadWord());
  SetWeatherIntervalTarget(AStream->ReadWord());
  WeatherRandom = AStream->ReadByte() != 0;
  WeatherRandomStart = AStream->ReadWord();
  WeatherRandomEnd = AStream->ReadWord();
  const Word WeatherStart = AStream->ReadWord();
  const Integer WeatherStartTime = AStream->ReadInteger();
  SetWindVector(ReadVector());
  SetWindVectorTarget(ReadVector());
  SetWindIntervalTarget(AStream->ReadWord());
  WindRandom = AStream->ReadByte() != 0;
  const TVector4f WindStart = ReadVector();
  const Integer WindStartTime = AStream->ReadInteger();
  FFileName = ReadStreamString(AStream);
  // Written last, over what the setters stored; otherwise a change that was half done when saved
  // would start again from its current value.
  FWeatherStart = WeatherStart;
  FWeatherStartTime = WeatherStartTime;
  FWindVectorStart = WindStart;
  FWindStartTime = WindStartTime;
}

// The record has 73 bytes before the file name and no version mark, so a field added, dropped or
// moved here makes existing records unreadable.
void TXAir::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const auto WriteVector = [AStream](const TVector4f& V) {
    for (const Single C : {V.X, V.Y, V.Z, V.W})
      AStream->WriteSingle(C);
  };
  AStream->WriteByte(Active ? 1 : 0);
  AStream->WriteWord(FWeather);
  AStream->WriteWord(FWeatherTarget);
  AStream->WriteWord(FWeatherIntervalTarget);
  AStream->WriteByte(WeatherRandom ? 1 : 0);
  AStream->WriteWord(WeatherRandomStart);
  AStream->WriteWord(WeatherRandomEnd);
  AStream->WriteWord(FWeatherStart);
  AStream->WriteInteger(FWeatherStartTime);
  WriteVector(FWindVector);
  WriteVector(FWindVectorTarget);
  AStream->WriteWord(FWindIntervalTarget);
  AStream->WriteByte(WindRandom ? 1 : 0);
  WriteVector(FWindVectorStart);
  AStream->WriteInteger(FWindStartTime);
  WriteStreamString(AStream, FFileName);
}
