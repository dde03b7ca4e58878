/*
 * Tests how weather and wind move from a start to a target over an interval, using a clock that is
 * set by hand. A target set through its setter starts a change at the clock's current time; the
 * tests then move the clock with At and call Progress, which brings the current values up to date.
 * Random draws depend on a pinned seed counter, so they repeat from run to run. The last test
 * sends the same state through the settings text and the binary record and compares what comes
 * back.
 */
#include <gtest/gtest.h>

#include "game/environment/air.h"
#include "game/environment/date_time_manager.h"
#include "platform/clock.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// An air on its own clock, at a fixed seed counter.
struct TAirTest : ::testing::Test
{
  TAirTest()
  {
    PinSeedCounter(12345);
    Air.ResetToDefaults();
    Air.DateTimeManager = &Clock;
    At(6, 10, 12, 0);
  }
  // The pin is not part of the fixture object, so it has to be released here or it would carry
  // over into later tests.
  ~TAirTest() override { UnpinSeedCounter(); }
  void At(Word AMonth, Word ADay, Word AHour, Word AMinute)
  {
    // Moves the clock only; Air's values follow at the next Progress.
    Clock.SetCurrentDateTime(EncodeDate(2004, AMonth, ADay) + EncodeTime(AHour, AMinute, 0, 0));
  }
  String Record() const
  {
    TStringStream S;
    Air.WriteToStream(&S);
    return S.DataString();
  }
  TXDateTimeManager Clock;
  TXAir Air;
};

}  // namespace

TEST_F(TAirTest, WeatherAndWindMoveLinearlyAndAZeroIntervalJumps)
{
  Air.SetWeather(150);
  EXPECT_EQ(Air.Weather(), 99);
  Air.SetWeather(20);
  Air.SetWeatherTarget(60);
  Air.SetWindVectorTarget({-1, 0, 1, 1});
  At(6, 10, 12, 30);                           // half of the 3600 s
  // Half of the way from 20 to 60 is 40. The wind's X goes from 1 to -1 and is 0 here, its Z goes
  // from 0 to 1 and is 0.5.
  Air.Progress();
  EXPECT_EQ(Air.Weather(), 40);
  EXPECT_FLOAT_EQ(Air.WindVector().X, 0);
  EXPECT_FLOAT_EQ(Air.WindVector().Z, 0.5f);
  // Two hours is past the end of the interval, so the values must stop at their targets and not
  // run on.
  At(6, 10, 14, 0);
  Air.Progress();
  EXPECT_EQ(Air.Weather(), 60);
  EXPECT_FLOAT_EQ(Air.WindVector().X, -1);

  Air.SetWeatherIntervalTarget(0);
  Air.SetWeatherTarget(10);
  Air.SetWindIntervalTarget(0);
  Air.SetWindVectorTarget({0, 0, -1, 1});
  // The clock has not moved since the targets were set, so only the zero interval can complete
  // these changes.
  Air.Progress();
  EXPECT_EQ(Air.Weather(), 10) << "at once";
  EXPECT_FLOAT_EQ(Air.WindVector().Z, -1);
}

TEST_F(TAirTest, ANewMonthCompletesTheWeatherChangeAndHoldsTheWindAtItsStart)
{
  At(6, 30, 23, 30);                           // half an hour before July
  Air.SetWeather(0);
  Air.SetWeatherTarget(80);
  Air.SetWindVectorTarget({0, 0, 1, 1});
  const TVector4f Start = Air.WindVectorStart();
  At(7, 1, 0, 0);                              // month seconds jumped back
  Air.Progress();
  // Month seconds count the day's own number in full: 30 days and 23:30 give 2676600.
  EXPECT_EQ(Air.WeatherStartTime(), 86400 * 30 + 23 * 3600 + 1800) << "the start times stay month seconds";
  EXPECT_LT(Air.SecondsSince(Air.WeatherStartTime()), 0);
  EXPECT_EQ(Air.Weather(), 80) << "the weather change counts as complete";
  EXPECT_FLOAT_EQ(Air.WindVector().X, Start.X) << "the wind change starts again from its start vector";
  EXPECT_FLOAT_EQ(Air.WindVector().Z, Start.Z);
}

TEST_F(TAirTest, RandomTargetsStayInTheirRangeAndNewIntervalsFollow)
{
  struct TCase { Word Start, End; Integer Low, High; };
  // Equal bounds give that value, reversed bounds are put in order, and the upper bound itself is
  // not drawn: 60 and 20 give 20 to 59.
  const TCase Cases[] = {{30, 30, 30, 30}, {60, 20, 20, 59}, {0, 100, 0, 99}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Start) + ".." + std::to_string(C.End));
    Air.WeatherRandomStart = C.Start;
    Air.WeatherRandomEnd = C.End;
    Air.WeatherRandom = true;
    Air.SetWeatherIntervalTarget(0);
    // Both begin outside the possible range, so the first draw replaces them.
    Integer Low = 1000, High = -1;
    for (Int64 I = 0; I < 3000; ++I) {
      // A different seed for each round; with the counter left pinned at one value the draws would
      // not vary.
      PinSeedCounter(I * 7919);
      // Progress also drew a new interval of at least 3600 s, so it is set to zero again to let
      // the next change finish at once.
      Air.SetWeatherIntervalTarget(0);
      Air.Progress();                          // a finished change draws the next one
      Low = std::min<Integer>(Low, Air.WeatherTarget());
      High = std::max<Integer>(High, Air.WeatherTarget());
      ASSERT_GE(Air.WeatherIntervalTarget(), 3600);
      ASSERT_LT(Air.WeatherIntervalTarget(), 7200);
    }
    // Exact equality needs both ends of the range to turn up, hence the 3000 draws for at most 100
    // values.
    EXPECT_EQ(Low, C.Low);
    EXPECT_EQ(High, C.High);
  }
  Air.WindRandom = true;
  Air.SetWindIntervalTarget(0);
  Air.Progress();
  EXPECT_EQ(Air.WindVectorTarget().Y, 0);
  EXPECT_GE(Air.WindVectorTarget().X, -1);
  EXPECT_LT(Air.WindVectorTarget().X, 1);
  EXPECT_EQ(Air.WindVectorTarget().W, 1);
}

TEST_F(TAirTest, TheSettingsFileAndTheRecordKeepTheChanges)
{
  // A weather beyond 99 goes through the setter, which clamps it; a file without the wind keys
  // reads them as (1, 1, 1, 1).
  TStringStream Wild("section.begin\n   weather = 150\n   weathertarget = 140\nsection.end\n");
  ASSERT_TRUE(Air.LoadFromStream(&Wild));
  EXPECT_EQ(Air.Weather(), 99);
  EXPECT_EQ(Air.WeatherTarget(), 99);
  TStringStream Bare("section.begin\n   weather = 99\n   WindRandom = True\nsection.end\n");
  ASSERT_TRUE(Air.LoadFromStream(&Bare));
  EXPECT_EQ(Air.Weather(), 99);
  EXPECT_TRUE(Air.WindRandom);
  EXPECT_EQ(Air.WeatherRandomEnd, 100);
  const TVector4f W = Air.WindVector();
  EXPECT_EQ(W.X + W.Y + W.Z + W.W, 4) << "a missing wind is (1, 1, 1, 1), unlike the reset";

  Air.SetWeatherTarget(12);
  TStringStream Text;
  Air.SaveToStream(&Text);
  TXAir Copy;
  Copy.ResetToDefaults();
  Copy.DateTimeManager = &Clock;
  // Saving leaves the position at the end, so the stream is rewound before it is read.
  Text.SetPosition(0);
  ASSERT_TRUE(Copy.LoadFromStream(&Text));
  EXPECT_EQ(Copy.WeatherTarget(), 12);
  EXPECT_TRUE(Copy.WindRandom);

  // The record continues the changes where they stood.
  Air.SetWeather(10);
  Air.SetWeatherTarget(90);
  // The record is taken with the change under way, so it has to carry start time, start value and
  // target for Loaded to go on as Air does.
  At(6, 10, 12, 45);
  const String Saved = Record();
  TXAir Loaded;
  Loaded.DateTimeManager = &Clock;
  TStringStream In(Saved);
  Loaded.ReadFromStream(&In);
  EXPECT_EQ(Loaded.WeatherStartTime(), Air.WeatherStartTime());
  EXPECT_EQ(Record(), Saved);
  TStringStream Again;
  Loaded.WriteToStream(&Again);
  EXPECT_EQ(Again.DataString(), Saved);
  Loaded.Progress();
  Air.Progress();
  EXPECT_EQ(Loaded.Weather(), Air.Weather());
  // A record cut off after 30 bytes must raise an error and not load in part unnoticed.
  TStringStream Short(Saved.substr(0, 30));
  EXPECT_THROW(Loaded.ReadFromStream(&Short), EReadError);
}
