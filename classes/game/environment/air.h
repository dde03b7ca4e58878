// air.h - the world's weather (0 clear .. 99) and wind (a four-component vector), each moving
// linearly from where it stood when its target was set to that target over an interval of game
// seconds; with randomness on, a finished change draws the next target and interval. The clock is a
// plain reference. Every step reseeds the shared random generator from the seed counter. Main thread.
#pragma once

#include "game/environment/light_patterns.h"

class TStream;
class TXDateTimeManager;

class TXAir
{
public:
  void ResetToDefaults();
  // One frame; nothing while inactive or without a clock.
  void Progress();

  bool Active = false;
  TXDateTimeManager* DateTimeManager = nullptr;   // not owned
  Word Weather() const { return FWeather; }
  void SetWeather(Integer AValue);             // clamped to 0..99
  Word WeatherTarget() const { return FWeatherTarget; }
  // Clamped to 0..99; the change restarts from the current weather at the current time.
  void SetWeatherTarget(Integer AValue);
  Word WeatherIntervalTarget() const { return FWeatherIntervalTarget; }
  void SetWeatherIntervalTarget(Word AValue);  // restarts the change
  Word WeatherRandomStart = 0, WeatherRandomEnd = 0;   // random targets: the lower up to the upper, excluded
  bool WeatherRandom = false;
  const TVector4f& WindVector() const { return FWindVector; }
  void SetWindVector(const TVector4f& AValue) { FWindVector = AValue; }
  const TVector4f& WindVectorTarget() const { return FWindVectorTarget; }
  void SetWindVectorTarget(const TVector4f& AValue);   // restarts the wind change
  Word WindIntervalTarget() const { return FWindIntervalTarget; }
  void SetWindIntervalTarget(Word AValue);     // restarts the wind change
  bool WindRandom = false;
  const String& FileName() const { return FFileName; }
  // Where the current changes began: the values and the month seconds.
  Word WeatherStart() const { return FWeatherStart; }
  Integer WeatherStartTime() const { return FWeatherStartTime; }
  const TVector4f& WindVectorStart() const { return FWindVectorStart; }
  Integer WindStartTime() const { return FWindStartTime; }

  // The clock's seconds since the start of its month; 0 without a clock.
  Integer MonthSeconds() const;
  // Game seconds from AStart (month seconds) to now; negative once a new month has begun, which
  // completes a weather change and holds a wind change at its start.
  Integer SecondsSince(Integer AStart) const;

  // The values light patterns move; only the values that differ go through their setters.
  TXAirLook Look() const;
  void SetLook(const TXAirLook& ALook);

  // The settings file; a missing or refused file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // The air record of maps; raises EReadError for a short record.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

private:
  void RestartWeather();
  void RestartWind();

  Word FWeather = 0, FWeatherTarget = 0, FWeatherIntervalTarget = 0, FWindIntervalTarget = 0;
  TVector4f FWindVector{}, FWindVectorTarget{}, FWindVectorStart{};
  Word FWeatherStart = 0;
  Integer FWeatherStartTime = 0, FWindStartTime = 0;
  String FFileName;
};
