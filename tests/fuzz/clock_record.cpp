// clock_record.cpp - fuzz target: the game clock's 21-byte map record and its text file. A record
// either reads whole or is refused with the clock as it was; a clock that read writes a record that
// reads back to the same clock, and its text file reads back to the same date and factors.
// fuzz-link: game_environment
#include <cmath>

#include "fuzz_support.h"
#include "game/environment/date_time_manager.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

String ClockDump(const TXDateTimeManager& AClock)
{
  return Format("%u-%u-%u %u:%u:%u %.9g %.9g %d", AClock.Year(), AClock.Month(), AClock.Day(), AClock.Hour(),
                AClock.Minute(), AClock.Second(), Double(AClock.StoredSpeedFactor()),
                Double(AClock.StoredNormalSpeedFactor()), Integer(AClock.Enabled()));
}

String ClockRecord(const TXDateTimeManager& AClock)
{
  TStringStream S;
  AClock.SaveToStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  {
    TXDateTimeManager Clock;
    const String Before = ClockDump(Clock);
    TStringStream Stream(Input);
    try {
      Clock.LoadFromStream(&Stream);
      TXDateTimeManager Copy;
      TStringStream Saved(ClockRecord(Clock));
      Copy.LoadFromStream(&Saved);
      FuzzCheck(ClockDump(Copy) == ClockDump(Clock), "a record that reads writes back the same clock");
    } catch (const EReadError&) {
      FuzzCheck(ClockDump(Clock) == Before, "a refused record changes nothing");
    }
  }
  {
    TXDateTimeManager Clock;
    TStringStream Stream(Input);
    if (Clock.LoadFromTextStream(&Stream)) {
      TStringStream Text;
      Clock.SaveToTextStream(&Text);
      TXDateTimeManager Copy;
      Text.SetPosition(0);
      FuzzCheck(Copy.LoadFromTextStream(&Text), "a written clock file reads again");
      // Factors that are no finite numbers have no text that reads back as them.
      const bool Finite = std::isfinite(Clock.StoredSpeedFactor()) && std::isfinite(Clock.StoredNormalSpeedFactor());
      FuzzCheck(!Finite || ClockDump(Copy) == ClockDump(Clock), "a clock file reads back to the same clock");
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXDateTimeManager Clock;
  Clock.SetYear(2003);
  Clock.SetMonth(4);
  Clock.SetDay(15);
  Clock.SetSpeedFactor(400);
  TStringStream Text;
  Clock.SaveToTextStream(&Text);
  return {{"record.bin", ClockRecord(Clock)},
          {"clock.cfg", Text.DataString()},
          {"short-record.bin", ClockRecord(Clock).substr(0, 13)},
          {"no-keys.cfg", "section.begin\nsection.end\n"}};
}
