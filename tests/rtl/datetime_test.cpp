/*
 * Checks dates stored as a floating-point count of days, with the time of day as the fraction.
 * Encoding, decoding, formatting and the clock functions are checked against fixed values, and
 * encoding and decoding also against each other over four centuries.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "rtl/datetime.h"
#include "rtl/exceptions.h"

TEST(EncodeDate, CountsDaysFromTheEndOf1899)
{
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
  // Days before 1899-12-30, which is day 0, count as negative numbers.
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2026, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(DecodeDate, ReversesEncodeForEveryDayOfFourHundredYears)
{
  for (TDateTime D = EncodeDate(1800, 1, 1); D < EncodeDate(2201, 1, 1); D += 1) {
    Word Y = 0, M = 0, Dd = 0;
    // The fraction measures time forward from midnight even for negative days, so it is subtracted
    // there: day -1 at 18:00 is -1.75, not -0.25.
    DecodeDate(D >= 0 ? D + 0.75 : D - 0.75, Y, M, Dd);  // 18:00 of that day
    ASSERT_EQ(EncodeDate(Y, M, Dd), D);
  }
}

TEST(DecodeTime, RoundsToTheMillisecondAndCarriesIntoTheNextDay)
{
  const TDateTime T = EncodeDate(2026, 12, 15) + EncodeTime(13, 45, 30, 123);
  Word H = 0, N = 0, S = 0, Ms = 0;
  DecodeTime(T, H, N, S, Ms);
  EXPECT_EQ(H, 13);
  EXPECT_EQ(N, 45);
  EXPECT_EQ(S, 30);
  EXPECT_EQ(Ms, 123);
  // About 0.009 ms short of midnight. Rounding to whole milliseconds gives 24:00, which has to
  // become 00:00 with the date moved on as well.
  const TDateTime AlmostMidnight = EncodeDate(2026, 12, 15) + 0.9999999999;
  DecodeTime(AlmostMidnight, H, N, S, Ms);
  EXPECT_EQ(H + N + S + Ms, 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", AlmostMidnight), "2026-12-16 00:00");
  // Before 1899-12-30 the fraction still counts from midnight.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
}

TEST(FormatDateTime, WritesTheSpecifiersTheLogAndTheFileListsUse)
{
  const TDateTime T = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 4, 32);
  EXPECT_EQ(FormatDateTime("nn:ss:zzz", T), "05:04:032");
  EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn", T), "07/03/26 09:05");
  // The same mm means month after yyyy and minute after hh: 03 and 05 here.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss", T), "2026-03-07 09:05:04");
  EXPECT_EQ(FormatDateTime("d.m.yyyy h:n:s.z", T), "7.3.2026 9:5:4.32");
  EXPECT_EQ(FormatDateTime("ddd dddd mmm mmmm", T), "Sat Saturday Mar March");
  // Half a day more makes it 21:05, which the am/pm mark turns into a 12-hour 9:05.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", T + 0.5), "9:05 pm");
  EXPECT_EQ(FormatDateTime("'at' hh \"o'clock\"", T), "at 09 o'clock");
  // At exactly midnight "c" leaves the time out.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2026, 3, 7)), "07/03/2026");
  EXPECT_EQ(DateTimeToStr(T), "07/03/2026 09:05:04");
  // Elapsed times: 2 minutes 3.5 seconds.
  EXPECT_EQ(FormatDateTime("nn:ss:zzz", EncodeTime(0, 2, 3, 500)), "02:03:500");
}

TEST(Now, IsTheLocalClockAsADateTime)
{
  const TDateTime A = Now();
  EXPECT_GT(A, EncodeDate(2020, 1, 1));
  EXPECT_LT(A, EncodeDate(2200, 1, 1));
  const TDateTime D = Date();
  EXPECT_EQ(D, std::trunc(D));
  // D was taken first, so this holds even if midnight passes between the two calls.
  EXPECT_LE(D, Now());
  EXPECT_LT(Time(), 1.0);
  EXPECT_EQ(UnixToDateTime(0), 25569.0);
  // Day 46371 less 25569 is 20802 days, times 86400 seconds.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2026, 12, 15)), 1797292800);
  // Sunday counts as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 15)), 3);  // a Tuesday
}
