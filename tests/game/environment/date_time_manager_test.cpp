/*
 * Drives a game clock with known real-time steps, settings, records and text files and compares
 * the outcome as text. SetClock puts a chosen moment in, the call under test changes it, and
 * ClockText reads the six components back, so one comparison also catches a component that moved
 * when it should have stayed. DeltaTime is checked beside it, because real time too short for a
 * whole game second is carried on instead of being lost. Streams are written first and rewound
 * before they are read. The last test follows the global clock pointer through the life of an
 * environment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

String ClockText(const TXDateTimeManager& AClock)
{
  // An ordinary result takes 19 characters and the terminator; snprintf cuts anything that would
  // overrun the buffer.
  char Text[64];
  std::snprintf(Text, sizeof(Text), "%04u-%02u-%02u %02u:%02u:%02u", AClock.Year(), AClock.Month(), AClock.Day(),
                AClock.Hour(), AClock.Minute(), AClock.Second());
  return Text;
}

void SetClock(TXDateTimeManager& AClock, Word AYear, Word AMonth, Word ADay, Word AHour, Word AMinute, Word ASecond)
{
  const TDateTime D = EncodeDate(AYear, AMonth, ADay), T = EncodeTime(AHour, AMinute, ASecond, 0);
  // A TDateTime counts days from 1899-12-30 and its fraction is the time of day even when the day
  // is negative, so the time must be subtracted there: noon on 1899-12-29 is -1.5, where adding
  // would give -0.5.
  AClock.SetCurrentDateTime(D >= 0 ? D + T : D - T);
}

} // namespace

TEST(TXDateTimeManager, FramesAddWholeGameSecondsAndCarryTheRestInRealTime)
{
  TXDateTimeManager Clock;
  EXPECT_EQ(ClockText(Clock), "2000-01-01 12:00:00");
  Clock.Advance(0.016);                          // 3.2 game seconds due at factor 200
  EXPECT_EQ(ClockText(Clock), "2000-01-01 12:00:03");
  // Of the 3.2 game seconds 3 are applied; the remaining 0.2 is kept as real time, 0.2 / 200 =
  // 0.001.
  EXPECT_NEAR(Clock.DeltaTime(), 0.001, 1e-6);
  Clock.Advance(0.016);                          // 3.4 due
  EXPECT_EQ(ClockText(Clock), "2000-01-01 12:00:06");
  // The carried 0.001 joins the new 0.016: 0.017 * 200 = 3.4, so 3 seconds are applied and 0.4 /
  // 200 = 0.002 is left.
  EXPECT_NEAR(Clock.DeltaTime(), 0.002, 1e-6);

  TXDateTimeManager Slow;                        // shorter than a game second: nothing, but kept
  // 0.004 * 200 = 0.8 of a game second, too little to move the clock; the second step below brings
  // it to 1.6 and one second is applied.
  Slow.Advance(0.004);
  EXPECT_EQ(ClockText(Slow), "2000-01-01 12:00:00");
  EXPECT_NEAR(Slow.DeltaTime(), 0.004, 1e-7);
  Slow.Advance(0.004);
  EXPECT_EQ(ClockText(Slow), "2000-01-01 12:00:01");

  TXDateTimeManager Day;                         // a whole day rolls the calendar over
  SetClock(Day, 2003, 12, 31, 23, 59, 59);
  // 0.006 * 200 = 1.2, so exactly one second is added, enough to carry through minute, hour, day,
  // month and year at once.
  Day.Advance(0.006);
  EXPECT_EQ(ClockText(Day), "2004-01-01 00:00:00");
}

TEST(TXDateTimeManager, TheClockStandsStillWhileDisabledOrAtAFactorNotAboveZero)
{
  // Set is what goes into the setter, Stored what is kept of it, and Interval the stored factor
  // over the normal factor of 200, as in -100 / 200 = -0.5.
  struct TCase { const char* Name; bool Enabled; Single Set; Single Stored; Single Interval; };
  const TCase Cases[] = {
    {"disabled", false, 200, 200, 1},
    {"zero is ignored", true, 0, 200, 1},
    {"negative", true, -100, -100, -0.5f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXDateTimeManager Clock;
    Clock.SetEnabled(C.Enabled);
    Clock.SetSpeedFactor(C.Set);
    EXPECT_FLOAT_EQ(Clock.StoredSpeedFactor(), C.Stored);
    EXPECT_FLOAT_EQ(Clock.GetCurrentIntervalFactor(), C.Interval);
    Clock.Advance(1.0);
    // Setting 0 leaves the factor at 200, so in that row the clock does run: 1 second * 200 is 3
    // minutes 20. The disabled and the negative row must stay at noon.
    EXPECT_EQ(ClockText(Clock), C.Enabled && C.Stored > 0 ? "2000-01-01 12:03:20" : "2000-01-01 12:00:00");
    // Exactly zero holds in the running row too, because 200 whole game seconds leave no remainder
    // to carry.
    EXPECT_EQ(Clock.DeltaTime(), 0.0f) << "no real time is gathered either";
  }
}

TEST(TXDateTimeManager, ComponentSettersKeepTheDateWhenTheResultIsNoValidDate)
{
  // The setter is held as a member pointer so that one loop can run all six; each is called once
  // on a clock set to noon of Start.
  struct TCase { const char* Start; void (TXDateTimeManager::*Set)(Word); Word Value; const char* Expected; };
  const TCase Cases[] = {
    {"2003-04-15", &TXDateTimeManager::SetDay, 31, "2003-04-15 12:00:00"},     // April has 30 days
    {"2003-01-30", &TXDateTimeManager::SetMonth, 2, "2003-01-30 12:00:00"},
    {"2004-02-28", &TXDateTimeManager::SetDay, 29, "2004-02-29 12:00:00"},     // a leap year
    {"2003-02-28", &TXDateTimeManager::SetDay, 29, "2003-02-28 12:00:00"},
    {"2004-02-29", &TXDateTimeManager::SetYear, 2003, "2004-02-29 12:00:00"},
    {"2003-04-15", &TXDateTimeManager::SetYear, 0, "2003-04-15 12:00:00"},
    {"2003-04-15", &TXDateTimeManager::SetHour, 24, "2003-04-15 12:00:00"},
    {"2003-04-15", &TXDateTimeManager::SetMinute, 59, "2003-04-15 12:59:00"},
    {"2003-04-15", &TXDateTimeManager::SetSecond, 60, "2003-04-15 12:00:00"},
    {"2003-04-15", &TXDateTimeManager::SetMonth, 13, "2003-04-15 12:00:00"},
    {"1899-12-29", &TXDateTimeManager::SetHour, 6, "1899-12-29 06:00:00"},     // before day 0
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.Start) + " " + Format("%u", C.Value));
    TXDateTimeManager Clock;
    Word Y = 0, M = 0, D = 0;
    // The %hu conversion writes an unsigned short, so it fits only as long as Word is an unsigned
    // 16-bit type.
    std::sscanf(C.Start, "%hu-%hu-%hu", &Y, &M, &D);
    // Starting from noon shows whether a refused date component disturbs the time, and the
    // reverse. In the row before day 0, hour 6 must turn -1.5 into -1.25.
    SetClock(Clock, Y, M, D, 12, 0, 0);
    (Clock.*C.Set)(C.Value);
    EXPECT_EQ(ClockText(Clock), C.Expected);
  }
}

TEST(TXDateTimeManager, TheRecordIsTwentyOneBytesAppliedOneComponentAtATime)
{
  TXDateTimeManager Source;
  SetClock(Source, 2003, 4, 15, 10, 20, 30);
  Source.SetSpeedFactor(400);
  Source.SetEnabled(false);
  TMemoryStream Record;
  Source.SaveToStream(&Record);
  EXPECT_EQ(Record.Size(), 21);

  // Over 2000-01-31 the month stays 1: April 31 does not exist when the month is applied.
  TXDateTimeManager Clock;
  SetClock(Clock, 2000, 1, 31, 12, 0, 0);
  // 0.001 * 200 is 0.2 of a game second, so the time shown stays at noon and the step is only
  // carried.
  Clock.Advance(0.001);                          // carried time survives the read
  // Saving left the position at the end of the stream; without the rewind the load would find no
  // bytes.
  Record.SetPosition(0);
  Clock.LoadFromStream(&Record);
  // Year 2003 is applied first and keeps January 31, month 4 is then refused, and day 15 is
  // applied to January.
  EXPECT_EQ(ClockText(Clock), "2003-01-15 10:20:30");
  EXPECT_FLOAT_EQ(Clock.SpeedFactor(), 400);
  EXPECT_FALSE(Clock.Enabled());
  EXPECT_NEAR(Clock.DeltaTime(), 0.001, 1e-7);
  // Over the clock's own start the same record round-trips byte for byte.
  TXDateTimeManager Fresh;
  Record.SetPosition(0);
  // This clock starts on the first of January, a day that exists in every month, so year, month
  // and day can each be applied in turn without a refusal.
  Fresh.LoadFromStream(&Record);
  TMemoryStream Again;
  Fresh.SaveToStream(&Again);
  // The explicit length of 21 matters: the record holds zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(String(reinterpret_cast<const char*>(Again.Memory()), 21),
            String(reinterpret_cast<const char*>(Record.Memory()), 21));

  // A stored factor of 0 comes in unchecked: the clock stops while the factors read 200.
  TMemoryStream Zero;
  // Enabled again, so that the zero factor alone is what holds the clock in the check below.
  Source.SetEnabled(true);
  Source.SaveToStream(&Zero);
  // The speed factor is the single at offset 14 of the record; only its four bytes are
  // overwritten.
  Zero.SetPosition(14);
  Zero.WriteSingle(0);
  Zero.SetPosition(0);
  Fresh.LoadFromStream(&Zero);
  EXPECT_FLOAT_EQ(Fresh.StoredSpeedFactor(), 0);
  EXPECT_FLOAT_EQ(Fresh.SpeedFactor(), 200);
  EXPECT_FLOAT_EQ(Fresh.GetCurrentIntervalFactor(), 1);
  Fresh.Advance(5);
  EXPECT_EQ(ClockText(Fresh), "2003-04-15 10:20:30");

  // A short record is refused and changes nothing.
  TMemoryStream Short;
  // One byte less than a full record. The stored factor is still 0 afterwards although these bytes
  // carry 400, so nothing was applied before the length was found wanting.
  Short.WriteBuffer(Record.Memory(), 20);
  Short.SetPosition(0);
  EXPECT_THROW(Fresh.LoadFromStream(&Short), EReadError);
  EXPECT_FLOAT_EQ(Fresh.StoredSpeedFactor(), 0);
  // Null streams must simply be accepted; an exception or a crash here would fail the test without
  // any expectation.
  Fresh.LoadFromStream(nullptr);
  Fresh.SaveToStream(nullptr);
}

TEST(TXDateTimeManager, TheTextFileTakesItsDefaultsRoundTripsAndAMissingFileChangesNothing)
{
  TTempFolder Folder;
  const String Empty = Folder.Str() + "/empty.cfg";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // load opens the file.
  std::ofstream(Empty) << "section.begin\nsection.end\n";
  TXDateTimeManager Clock;
  ASSERT_TRUE(Clock.LoadFromFile(Empty));
  // Keys missing from a file take defaults of their own, which differ from the 2000-01-01 12:00:00
  // of a newly built clock.
  EXPECT_EQ(ClockText(Clock), "2003-07-15 15:30:18");
  EXPECT_FLOAT_EQ(Clock.SpeedFactor(), 200);
  EXPECT_FLOAT_EQ(Clock.NormalSpeedFactor(), 200);
  EXPECT_EQ(Clock.FileName(), Empty);

  SetClock(Clock, 1999, 12, 31, 23, 59, 58);
  Clock.SetSpeedFactor(50);
  Clock.SetNormalSpeedFactor(100);
  const String Saved = Folder.Str() + "/clock.cfg";
  ASSERT_TRUE(Clock.SaveToFile(Saved));
  EXPECT_EQ(Clock.FileName(), Empty) << "saving keeps the name";
  TXDateTimeManager Read;
  ASSERT_TRUE(Read.LoadFromFile(Saved));
  EXPECT_EQ(ClockText(Read), "1999-12-31 23:59:58");
  // 50 / 100 = 0.5, which comes out only if both factors were read back.
  EXPECT_FLOAT_EQ(Read.GetCurrentIntervalFactor(), 0.5f);

  EXPECT_FALSE(Read.LoadFromFile(Folder.Str() + "/missing.cfg"));
  EXPECT_EQ(ClockText(Read), "1999-12-31 23:59:58");
  EXPECT_EQ(Read.FileName(), Saved);
  const String Broken = Folder.Str() + "/broken.cfg";
  std::ofstream(Broken) << "section.begin\n  year = \n";
  EXPECT_FALSE(Read.LoadFromFile(Broken)) << "no document: refused";
  EXPECT_EQ(ClockText(Read), "1999-12-31 23:59:58");
  EXPECT_EQ(Read.FileName(), Broken) << "the name of a file that exists is kept all the same";

  // Every key goes through its setter: what a setter cannot take is dropped alone.
  const String Odd = Folder.Str() + "/odd.cfg";
  std::ofstream(Odd) << "section.begin\n year = 2010\n month = 13\n day = 2\n hour = 24\n minute = 5\n"
                        " speedfactor = fast\n normalspeedfactor = 400\nsection.end\n";
  ASSERT_TRUE(Read.LoadFromFile(Odd));
  // The clock stood at 1999-12-31 23:59:58. Year 2010 is taken, month 13 refused, day 2 taken,
  // hour 24 refused and minute 5 taken; the missing second takes its default of 18.
  EXPECT_EQ(ClockText(Read), "2010-12-02 23:05:18");
  EXPECT_FLOAT_EQ(Read.SpeedFactor(), 50) << "no number reads as 0, which the setter ignores";
  EXPECT_FLOAT_EQ(Read.NormalSpeedFactor(), 400);
}

TEST(TXDateTimeManager, TheEnvironmentsClockIsTheGlobalOneUntilItGoes)
{
  {
    TXEnvironment Environment;
    EXPECT_EQ(GetGlobalDateTimeManager(), Environment.DateTimeManager());
    TXDateTimeManager Other;                     // a clock that is not global leaves it alone
  }
  // Environment is destroyed at the end of the block and its clock with it, so the global pointer
  // has to be cleared rather than left dangling.
  EXPECT_EQ(GetGlobalDateTimeManager(), nullptr);
}
