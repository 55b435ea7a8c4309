// Date-time values and their text forms. Number pictures and decimal reading live in
// number_format.h.
//
// A date-time is a double: the whole days since 1899-12-30 plus the time of day as a fraction
// (0.5 is noon). Negative values count days before 1899-12-30 with a positive time fraction
// (-1.25 is 1899-12-29 06:00), as the platform's client dataset and server wire expect.
//
// Pictures (`FormatDateTime`): letters are case-insensitive; "yyyy"/"yyy" four-digit year, "yy"
// (or "y") two-digit year, "m"/"mm" month, "mmm"/"mmmm" English month name (short/long), "d"/"dd"
// day, "ddd"/"dddd" English day name; "m"/"mm" are minutes when the previous specifier was an
// hour or the next one is a second ("hh:mm", "mm:ss"); "h"/"hh" hour, "n"/"nn" minute, "s"/"ss"
// second (one letter: no leading zero), "z" milliseconds, "zzz" three-digit milliseconds;
// "am/pm" or "a/p" print in the case written and switch hours to the 12-hour clock; text in
// double or single quotes is copied as is; every other character is copied. An empty picture
// prints as `DateTimeToStr`.
//
// Parsing uses the process-wide short date format (setting SL_SHORT_DATE_FORMAT, default
// "yyyy-mm-dd"): the order of its first "y", "m" and "d" and its separator. Years of one or two
// digits are 2000-2049 for 00-49 and 1950-1999 for 50-99; months and days take at most two
// digits, years at most four.
//
// Thread safety: all functions may be called from any thread; `SetShortDateFormat` must not race
// with parsing or printing.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace core {

// localtime_r that keeps its last answer: events come in bursts that share their second, and one
// conversion costs as much as composing the rest of a syslog message. The answer is kept with the
// time zone it was computed in (as tzset() last set it: offset and zone names), so a program that
// switches zones gets fresh answers; a new zone with the same names and offset but other rules is
// not noticed for the second already kept.
// No lock: keep one per thread and call site, as a thread_local (it has no destructor, so it does
// not keep a shared library that holds one from unloading).
class LocalTimeCache {
 public:
  // The local time of `seconds`, valid until the next call; null when localtime_r fails.
  const std::tm* Convert(std::time_t seconds);

 private:
  std::time_t second_ = 0;
  long zoneOffset_ = 0;
  const char* standardName_ = nullptr;
  const char* daylightName_ = nullptr;
  std::tm value_{};
  bool valid_ = false;
};

using DateTime = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Encodes a date, a time or both; answers false (and leaves `out` alone) for invalid parts.
// Dates run from 0001-01-01 to 9999-12-31 on the Gregorian calendar (1900 is no leap year, so
// 1900-03-01 is day 61).
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, DateTime* out);
[[nodiscard]] bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime* out);
[[nodiscard]] bool TryEncodeDateTime(const DateParts& parts, DateTime* out);
// Splits a date-time into its parts (milliseconds rounded; a time that rounds to 24:00 is the
// next day at 00:00). Values beyond 0001-01-01 .. 9999-12-31 are held to those days; NaN and
// infinities decode as 1899-12-30 00:00.
DateParts DecodeDateTime(DateTime value);

DateTime Now();    // local time
DateTime Today();  // local date at 00:00
// Day of the week, 1 = Sunday ... 7 = Saturday.
int DayOfWeek(DateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

std::string FormatDateTime(std::string_view picture, DateTime value);
// Short date alone; short date and "hh:nn:ss" when the value has a time of day.
std::string DateToStr(DateTime value);
std::string TimeToStr(DateTime value);
std::string DateTimeToStr(DateTime value);

// Parsing. Blanks around the text are ignored. A date follows the short date format's order,
// with one of "-", "/", "." or the format's own separator, the same one twice; a format without
// separator ("yyyymmdd") also reads exactly eight digits by its fixed widths. A time is
// "h:n[:s[.f]]" on the 24-hour clock, where f is a fraction of a second of one to three digits
// (".5" is 500 ms). A date-time is a date, then optionally one or more blanks and a time. Answers
// false (and leaves `out` alone) on anything else.
[[nodiscard]] bool TryStrToDate(std::string_view text, DateTime* out);
[[nodiscard]] bool TryStrToTime(std::string_view text, DateTime* out);
[[nodiscard]] bool TryStrToDateTime(std::string_view text, DateTime* out);
// The process-wide short date picture ("yyyy-mm-dd" unless set or configured); the setting is
// read on first use.
std::string ShortDateFormat();
void SetShortDateFormat(std::string_view picture);

}  // namespace core
