// Date-time values and their text forms.
//
// A date-time is a double: the whole days since 1899-12-30 plus the time of day as a fraction
// (0.5 is noon). Negative values count days before 1899-12-30 with a positive time fraction
// (-1.25 is 1899-12-29 06:00), as the platform's client dataset and server wire expect.
//
// Pictures (`FormatDateTime`): letters are case-insensitive; "yyyy"/"yyy" four-digit year, "yy"
// two-digit year, "m"/"mm" month (minutes when directly after an hour or before a second
// specifier), "d"/"dd" day, "h"/"hh" hour, "n"/"nn" minute, "s"/"ss" second, "z"/"zzz"
// milliseconds, "am/pm" 12-hour clock; text in double or single quotes is copied as is;
// every other character is copied.
//
// Number pictures (`FormatFloat`): "#" and "0" digits, one ".", optional "," thousands groups.
// The value is first rounded in its 15-significant-digit decimal form, then to the picture's
// decimals with halves away from zero, so 2.675 shows as "2.68" with "#0.00".
//
// Parsing uses the process-wide short date format (setting SL_SHORT_DATE_FORMAT, default
// "yyyy-mm-dd"): its order of year, month and day and its separator.
//
// Thread safety: all functions may be called from any thread; `SetShortDateFormat` must not race
// with parsing or printing.
#pragma once

#include <string>
#include <string_view>

namespace core {

using DateTime = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Encodes a date, a time or both; answers false (and leaves `out` alone) for invalid parts.
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, DateTime* out);
[[nodiscard]] bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime* out);
[[nodiscard]] bool TryEncodeDateTime(const DateParts& parts, DateTime* out);
// Splits a date-time into its parts (milliseconds rounded).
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

std::string FormatFloat(std::string_view picture, double value);

// Parsing. Blanks around the text are ignored. A date follows the short date format's order,
// with any of "-", "/", "." as separator; a time is "h:n[:s[.z]]"; a date-time is a date, one
// or more blanks, a time. Answers false (and leaves `out` alone) on anything else.
[[nodiscard]] bool TryStrToDate(std::string_view text, DateTime* out);
[[nodiscard]] bool TryStrToTime(std::string_view text, DateTime* out);
[[nodiscard]] bool TryStrToDateTime(std::string_view text, DateTime* out);
// Decimal numbers: optional sign, digits, optional "." and digits, optional exponent.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double* out);

// The process-wide short date picture ("yyyy-mm-dd" unless set or configured).
std::string ShortDateFormat();
void SetShortDateFormat(std::string_view picture);

}  // namespace core
