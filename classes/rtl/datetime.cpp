/*
 * Converts between TDateTime, a double holding days since 1899-12-30 with the time of day as its
 * fraction, and calendar fields, Unix seconds and text. Decoding goes through DateTimeSplit, which
 * yields whole days and milliseconds, and then DateTimeCivil for the date. Encoding checks its
 * fields first: the Try functions return false and leave Value alone, and the plain ones throw
 * EConvertError. FormatDateTime decodes once and then walks the format string from left to right.
 */
#include "rtl/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

constexpr Int64 DateTimeMSecsPerDay = 86400000;
constexpr const char* DateTimeShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* DateTimeLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
constexpr const char* DateTimeShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* DateTimeLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// Days from 0001-01-01 (day 1) to the date.
Int64 DateTimeDayNumber(Word Year, Word Month, Word Day)
{
  // Days before each month in a common year; a leap day is added below for dates after February.
  // Month must be 1 to 12, which TryEncodeDate checks first.
  static constexpr int Before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const Int64 Y = Year - 1;
  // Y counts the complete years before the date. For 1900-01-01 the sum is 693596, and subtracting
  // DateTimeDelta gives TDateTime 2.
  Int64 N = Y * 365 + Y / 4 - Y / 100 + Y / 400 + Before[Month - 1] + Day;
  if (Month > 2 && IsLeapYear(Year)) {
    ++N;
  }
  return N;
}

constexpr Int64 DateTimeDelta = 693594;  // days from 0001-01-01 to 1899-12-31 (day 1 of the TDateTime count)

// Whole days and milliseconds of a TDateTime, the time rounded and carried into the day.
void DateTimeSplit(TDateTime DT, Int64& Days, Int64& MSecs)
{
  if (!std::isfinite(DT)) {
    Days = 0;
    MSecs = 0;
    return;
  }
  const double Whole = std::trunc(DT);
  // Limits the day to 0001-01-01 through 9999-12-31 before the cast, as converting a double too
  // large for Int64 is undefined.
  Days = static_cast<Int64>(std::fmax(std::fmin(Whole, 2958465.0), -693593.0));
  // The fraction counts forward even for negative values: -1.25 is 06:00 on 1899-12-29.
  MSecs = static_cast<Int64>(std::llround(std::fabs(DT - Whole) * DateTimeMSecsPerDay));
  // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which becomes day 2 at 00:00
  // instead of an hour of 24.
  if (MSecs >= DateTimeMSecsPerDay) {
    MSecs -= DateTimeMSecsPerDay;
    Days += DT < 0 ? -1 : 1;
  }
}

void DateTimeCivil(Int64 TDays, Word& Year, Word& Month, Word& Day)
{
  Int64 N = TDays + DateTimeDelta;  // day number from 0001-01-01 as day 1
  // Days before year 1 give 0/0/0, so a caller must not index a table with Month unchecked.
  if (N < 1) {
    Year = Month = Day = 0;
    return;
  }
  // From here N is zero-based and is split into cycles of 400 years (146097 days), 100 years
  // (36524) and 4 years (1461), then single years.
  --N;
  Int64 Y = 1;
  Y += (N / 146097) * 400;
  N %= 146097;
  Int64 C = N / 36524;
  // The last day of a 400-year cycle divides to 4, though only centuries 0 to 3 exist. For
  // 2000-12-31 N is 146096, so C becomes 3, and K below is cut from 4 to 3 in the same way; this
  // leaves year 2000 and N = 365, December 31.
  if (C == 4) C = 3;
  Y += C * 100;
  N -= C * 36524;
  Y += (N / 1461) * 4;
  N %= 1461;
  Int64 K = N / 365;
  if (K == 4) K = 3;
  Y += K;
  N -= K * 365;
  Month = 1;
  while (true) {
    const Word Dim = DaysInAMonth(static_cast<Word>(Y), Month);
    if (N < Dim) {
      break;
    }
    N -= Dim;
    ++Month;
  }
  Year = static_cast<Word>(Y);
  Day = static_cast<Word>(N + 1);
}

TDateTime DateTimeFromTimespec(const std::timespec& T)
{
  std::tm L{};
  const std::time_t Secs = T.tv_sec;
  localtime_r(&Secs, &L);
  const TDateTime D = EncodeDate(static_cast<Word>(L.tm_year + 1900), static_cast<Word>(L.tm_mon + 1),
                                 static_cast<Word>(L.tm_mday));
  // tm_sec can be 60 in a leap second, which EncodeTime would refuse with an exception, so it is
  // held at 59.
  const TDateTime Tm = EncodeTime(static_cast<Word>(L.tm_hour), static_cast<Word>(L.tm_min),
                                  static_cast<Word>(std::min(L.tm_sec, 59)), static_cast<Word>(T.tv_nsec / 1000000));
  return D + Tm;
}

std::timespec DateTimeClock()
{
  std::timespec T{};
  clock_gettime(CLOCK_REALTIME, &T);
  return T;
}

// Only S is folded to lower case, so What must be given in lower case.
bool DateTimeStartsWithNoCase(std::string_view S, size_t I, std::string_view What)
{
  if (I + What.size() > S.size()) {
    return false;
  }
  for (size_t K = 0; K < What.size(); ++K) {
    char C = S[I + K];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
    if (C != What[K]) {
      return false;
    }
  }
  return true;
}

String DateTimeTwo(Integer V) { return Format("%.2d", V); }

// A number field: one letter writes it as it is, more letters with at least two digits.
String DateTimeField(size_t ARun, Integer V) { return ARun == 1 ? IntToStr(V) : DateTimeTwo(V); }

}  // namespace

bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

Word DaysInAMonth(Word Year, Word Month)
{
  static constexpr Word Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) {
    return 0;
  }
  return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Value)
{
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) {
    return false;
  }
  Value = static_cast<TDateTime>(DateTimeDayNumber(Year, Month, Day) - DateTimeDelta);
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day)
{
  TDateTime V = 0;
  if (!TryEncodeDate(Year, Month, Day, V)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return V;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Value)
{
  if (Hour > 23 || Min > 59 || Sec > 59 || MSec > 999) {
    return false;
  }
  // The 60.0 factors make the arithmetic floating point. 06:00 is 21600000 ms, or 0.25; 24:00 is
  // refused above, so the result stays below 1.
  Value = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / DateTimeMSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec)
{
  TDateTime V = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, V)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return V;
}

void DecodeDate(TDateTime DateTime, Word& Year, Word& Month, Word& Day)
{
  Int64 Days = 0;
  Int64 MSecs = 0;
  DateTimeSplit(DateTime, Days, MSecs);
  DateTimeCivil(Days, Year, Month, Day);
}

void DecodeTime(TDateTime DateTime, Word& Hour, Word& Min, Word& Sec, Word& MSec)
{
  Int64 Days = 0;
  Int64 MSecs = 0;
  DateTimeSplit(DateTime, Days, MSecs);
  // 45296789 ms decodes to 12:34:56.789. DecodeDate uses the same split, so date and time agree
  // when rounding carries into the next day.
  Hour = static_cast<Word>(MSecs / 3600000);
  Min = static_cast<Word>(MSecs / 60000 % 60);
  Sec = static_cast<Word>(MSecs / 1000 % 60);
  MSec = static_cast<Word>(MSecs % 1000);
}

Word DayOfWeek(TDateTime DateTime)
{
  Int64 Days = 0;
  Int64 MSecs = 0;
  DateTimeSplit(DateTime, Days, MSecs);
  // 1899-12-30 was a Saturday.
  return static_cast<Word>(((Days + 6) % 7 + 7) % 7 + 1);
}

TDateTime Now() { return DateTimeFromTimespec(DateTimeClock()); }

TDateTime Date() { return std::trunc(Now()); }

// Reads the clock anew, as Date() does, so a matching date and time should come from a single
// Now().
TDateTime Time()
{
  const TDateTime N = Now();
  return N - std::trunc(N);
}

TDateTime UnixToDateTime(Int64 Seconds) { return UnixDateDelta + static_cast<double>(Seconds) / SecsPerDay; }

// No time zone is applied, whereas Now() is local time. Rounding is needed because most seconds
// aren't exact fractions of a day, and truncation could lose one.
Int64 DateTimeToUnix(TDateTime DateTime)
{
  return static_cast<Int64>(std::llround((DateTime - UnixDateDelta) * SecsPerDay));
}

String FormatDateTime(std::string_view Fmt, TDateTime DateTime)
{
  Word Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  DecodeDate(DateTime, Year, Month, Day);
  DecodeTime(DateTime, Hour, Min, Sec, MSec);
  // A 12-hour clock when the format holds an am/pm specifier anywhere.
  bool Twelve = false;
  for (size_t K = 0; K < Fmt.size(); ++K) {
    if (DateTimeStartsWithNoCase(Fmt, K, "am/pm") || DateTimeStartsWithNoCase(Fmt, K, "a/p")) {
      Twelve = true;
    }
  }
  // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
  const Word ClockHour = Twelve ? static_cast<Word>(Hour % 12 == 0 ? 12 : Hour % 12) : Hour;
  String Out;
  bool AfterHour = false;
  size_t I = 0;
  while (I < Fmt.size()) {
    const char C = Fmt[I];
    const char L = (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C;
    size_t Run = 1;
    // Counts repeats of one letter in either case, so "Yyyy" is a run of 4; other characters keep
    // a run of 1.
    while (I + Run < Fmt.size() && ((Fmt[I + Run] | 0x20) == L) && L >= 'a' && L <= 'z') {
      ++Run;
    }
    if (C == '\'' || C == '"') {
      const size_t End = Fmt.find(C, I + 1);
      // Quoted text is copied unchanged, and without a closing quote it runs to the end of the
      // format.
      const size_t Stop = End == std::string_view::npos ? Fmt.size() : End;
      Out.append(Fmt.substr(I + 1, Stop - I - 1));
      I = Stop == Fmt.size() ? Stop : Stop + 1;
      continue;
    }
    if (L == 'a' && DateTimeStartsWithNoCase(Fmt, I, "am/pm")) {
      const bool Upper = C == 'A';
      // The first letter sets the case of the result, and Hour rather than ClockHour decides the
      // half of the day.
      Out += Hour < 12 ? (Upper ? "AM" : "am") : (Upper ? "PM" : "pm");
      I += 5;
      continue;
    }
    if (L == 'a' && DateTimeStartsWithNoCase(Fmt, I, "a/p")) {
      const bool Upper = C == 'A';
      Out += Hour < 12 ? (Upper ? 'A' : 'a') : (Upper ? 'P' : 'p');
      I += 3;
      continue;
    }
    switch (L) {
    case 'y':
      Out += Run <= 2 ? DateTimeTwo(Year % 100) : Format("%.4d", Year);
      AfterHour = false;
      break;
    case 'm':
      // One or two m's mean minutes when the last field was an hour. Separators leave AfterHour
      // set, so in "yyyy-mm-dd hh:mm" the first mm is the month and the second the minutes; three
      // or more always give a month name.
      if (AfterHour && Run <= 2) {
        Out += DateTimeField(Run, Min);
      } else if (Run <= 2) {
        Out += DateTimeField(Run, Month);
      } else if (Month >= 1) {
        Out += Run == 3 ? DateTimeShortMonths[Month - 1] : DateTimeLongMonths[Month - 1];
      }
      AfterHour = false;
      break;
    case 'd':
      if (Run <= 2) {
        Out += DateTimeField(Run, Day);
      } else {
        const Word W = DayOfWeek(DateTime) - 1;
        Out += Run == 3 ? DateTimeShortDays[W] : DateTimeLongDays[W];
      }
      AfterHour = false;
      break;
    case 'h':
      Out += DateTimeField(Run, ClockHour);
      AfterHour = true;
      break;
    case 'n':
      Out += DateTimeField(Run, Min);
      AfterHour = false;
      break;
    case 's':
      Out += DateTimeField(Run, Sec);
      AfterHour = false;
      break;
    case 'z':
      Out += Run < 3 ? IntToStr(MSec) : Format("%.3d", MSec);
      AfterHour = false;
      break;
    case 'c':
      // The inner formats contain no c, so the recursion goes one level deep. The time is left out
      // at exactly midnight.
      Out += FormatDateTime("dd/mm/yyyy", DateTime);
      if (Hour != 0 || Min != 0 || Sec != 0 || MSec != 0) {
        Out += ' ';
        Out += FormatDateTime("hh:nn:ss", DateTime);
      }
      break;
    default:
      Out.append(Fmt.substr(I, Run));
      break;
    }
    I += Run;
  }
  return Out;
}

// Writes the time even at midnight, unlike the c specifier.
String DateTimeToStr(TDateTime DateTime) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", DateTime); }
