// date_time_manager.h - the game clock: the calendar date and time of the game world, advanced faster
// than real time by its speed factor, and the factor every interval-driven machine scales by. Its
// state travels as a 21-byte record in maps and as a small property-tree text file. The environment
// owns the one clock of a project and makes it the global one; everyone else holds plain references.
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>

#include "rtl/types.h"

class TStream;

class TXDateTimeManager
{
public:
  TXDateTimeManager();                         // in the state of Reset
  ~TXDateTimeManager();                        // clears the global reference when it names this clock
  TXDateTimeManager(const TXDateTimeManager&) = delete;
  TXDateTimeManager& operator=(const TXDateTimeManager&) = delete;

  // Enabled, 2000-01-01 12:00:00, no carried time, both factors 200; FileName stays.
  void Reset();
  // One frame of ASeconds real time: whole game seconds are added, the rest is carried in DeltaTime.
  // Nothing while disabled or while the stored speed factor is not above 0.
  void Advance(Double ASeconds);

  // ---- the date and time (the OLE date: days from 1899-12-30, the time of day as the fraction)
  TDateTime CurrentDateTime() const { return FCurrentDateTime; }
  void SetCurrentDateTime(TDateTime AValue) { FCurrentDateTime = AValue; }   // unchecked
  // The components of CurrentDateTime. A setter replaces one component and keeps the date unchanged
  // when the result is no valid date and time (day 31 in a month of 30 days, month 2 on day 30, ...).
  Word Year() const { return Components()[0]; }
  Word Month() const { return Components()[1]; }
  Word Day() const { return Components()[2]; }
  Word Hour() const { return Components()[3]; }
  Word Minute() const { return Components()[4]; }
  Word Second() const { return Components()[5]; }
  void SetYear(Word AValue) { SetComponent(0, AValue); }
  void SetMonth(Word AValue) { SetComponent(1, AValue); }
  void SetDay(Word AValue) { SetComponent(2, AValue); }
  void SetHour(Word AValue) { SetComponent(3, AValue); }
  void SetMinute(Word AValue) { SetComponent(4, AValue); }
  void SetSecond(Word AValue) { SetComponent(5, AValue); }

  // ---- speed: game seconds per real second; interval-driven code runs at its nominal rate at the
  // normal factor. A stored 0 reads as 200 and setting 0 is ignored; a negative factor stops the clock.
  Single SpeedFactor() const { return FSpeedFactor == 0 ? 200.0f : FSpeedFactor; }
  void SetSpeedFactor(Single AValue);
  Single NormalSpeedFactor() const { return FNormalSpeedFactor == 0 ? 200.0f : FNormalSpeedFactor; }
  void SetNormalSpeedFactor(Single AValue);
  // SpeedFactor / NormalSpeedFactor, both through their getters.
  Single GetCurrentIntervalFactor() const { return SpeedFactor() / NormalSpeedFactor(); }
  Single CurrentIntervalFactor() const { return GetCurrentIntervalFactor(); }
  // The stored factors, 0 possible (a loaded record stores them unchecked).
  Single StoredSpeedFactor() const { return FSpeedFactor; }
  Single StoredNormalSpeedFactor() const { return FNormalSpeedFactor; }

  Single DeltaTime() const { return FDeltaTime; }     // real seconds not yet turned into game seconds
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  const String& FileName() const { return FFileName; }

  // ---- the global game clock (nil while no environment exists)
  void SetAsGlobal();

  // ---- files and records
  // Reads the clock text file when it exists and remembers its name (also when it holds no document
  // with a section); a missing file changes nothing. False when nothing was read.
  bool LoadFromFile(const String& AFileName);
  // The text format: the keys "year" .. "second", "speedfactor", "normalspeedfactor" of the first
  // section, a missing key taking its default (2003-07-15 15:30:18, factors 200), applied through the
  // setters in that order (a setter ignores what it cannot take: month 13, hour 24, a factor of 0).
  // False (and nothing changed) for a stream that holds no document with a section.
  bool LoadFromTextStream(TStream* AStream);
  // Writes the text format through the engine file system (FileName stays); false when it cannot.
  bool SaveToFile(const String& AFileName) const;
  void SaveToTextStream(TStream* AStream) const;
  // The 21-byte record of maps: six Words (year .. second), the stored factors as two Singles and
  // Enabled as a byte. Reading applies the six through the setters and stores the rest unchecked;
  // DeltaTime is kept. Nil streams are ignored; a short stream raises EReadError and leaves the
  // clock as it was.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

private:
  // AIndex 0..5: year, month, day, hour, minute, second.
  void SetComponent(Integer AIndex, Word AValue);
  // Year .. second of CurrentDateTime, decoded once for each value (a step reads them some twenty
  // times); the value is compared bit for bit.
  const Word* Components() const
  {
    if (!FDecodedValid || std::bit_cast<uint64_t>(FDecodedDateTime) != std::bit_cast<uint64_t>(FCurrentDateTime))
      Decode();
    return FDecoded;
  }
  void Decode() const;

  TDateTime FCurrentDateTime = 0;
  mutable TDateTime FDecodedDateTime = 0;      // what FDecoded holds, when FDecodedValid
  mutable Word FDecoded[6] = {};
  mutable bool FDecodedValid = false;
  Single FDeltaTime = 0;
  Single FSpeedFactor = 200;
  Single FNormalSpeedFactor = 200;
  bool FEnabled = true;
  String FFileName;
};

// The global game clock; nil when none is set.
TXDateTimeManager* GetGlobalDateTimeManager();
