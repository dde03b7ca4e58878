// datetime.h - TDateTime (days since 1899-12-30, the time of day as the fraction) and its text.
#pragma once

#include <string_view>

#include "rtl/types.h"

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerDay = 24 * 60;
constexpr Integer SecsPerDay = 24 * 60 * 60;
constexpr Integer MSecsPerDay = SecsPerDay * 1000;
constexpr Integer UnixDateDelta = 25569;      // 1970-01-01 as a TDateTime

TDateTime Now();                               // local time, to the millisecond
TDateTime Date();                              // today, local, at midnight
TDateTime Time();                              // now, local, the fraction only

bool IsLeapYear(Word Year);
Word DaysInAMonth(Word Year, Word Month);
// Year 1..9999, Month 1..12, Day within the month; raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(Word Year, Word Month, Word Day);
bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Value);
// Hour 0..23, Min and Sec 0..59, MSec 0..999; raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec);
bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Value);
// Before 1899-12-30 the day counts down and the fraction still counts forward from midnight.
// The time is rounded to the millisecond; a time that rounds to 24:00 belongs to the next day.
void DecodeDate(TDateTime DateTime, Word& Year, Word& Month, Word& Day);
void DecodeTime(TDateTime DateTime, Word& Hour, Word& Min, Word& Sec, Word& MSec);
Word DayOfWeek(TDateTime DateTime);            // 1 = Sunday .. 7 = Saturday

// Seconds since 1970-01-01 (no time zone applied) and back.
TDateTime UnixToDateTime(Int64 Seconds);
Int64 DateTimeToUnix(TDateTime DateTime);

// Specifiers: d dd ddd dddd, m mm mmm mmmm (after h or hh: minutes), yy yyyy, h hh, n nn, s ss, z zzz,
// am/pm and a/p (12-hour clock), "c" (date and time), text in '...' or "..."; "/" and ":" stand as they are.
// Names are English. Other characters are copied.
String FormatDateTime(std::string_view Format, TDateTime DateTime);
String DateTimeToStr(TDateTime DateTime);      // "dd/mm/yyyy hh:nn:ss"
