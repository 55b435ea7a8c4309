// Date-time values, date pictures, and their parsing.
#include "platform/core/date_time.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/core/settings.h"
#include "platform/core/text.h"

namespace core {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// ---- calendar ------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Counting years from March puts the leap day at the end of the year, so February's length never
  // shifts the other months. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Subtracting 399 before dividing makes the division round toward minus infinity, so years
  // before 0 land in the era below and yoe stays within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the year counted from March 1: (153 * monthIndex + 2) / 5 gives the days of the months
  // before it in the March-based year.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: splits a Unix day count into eras of 146097 days, then into years,
// then into March-based months.
void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
  // Moves the origin to the March 1 that starts era 0, so the shifted count lines up with
  // DaysFromCivil's eras.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The three subtractions take out the leap days (every 1460, 36524 and 146096 days of the era),
  // so dividing by 365 gives the year of the era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index 0 is March and 11 is February; the lines below turn it back into 1..12 and move
  // January and February into the next year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

// Day 0 of DateTime as a Unix day count (-25569). Adding or subtracting it converts between the
// two counts.
const std::int64_t kEpochFromUnix = DaysFromCivil(1899, 12, 30);
// The first and last DateTime days that SplitValue lets through.
const std::int64_t kFirstDay = DaysFromCivil(kMinYear, 1, 1) - kEpochFromUnix;
const std::int64_t kLastDay = DaysFromCivil(kMaxYear, 12, 31) - kEpochFromUnix;

// The day and the millisecond of the day of a value; the time fraction counts forward from
// midnight even for days before the epoch, and a time that rounds to 24:00 is the next day.
void SplitValue(DateTime value, std::int64_t* day, std::int64_t* ms) {
  // NaN and infinities decode as day 0 at midnight.
  if (!std::isfinite(value)) value = 0;
  // Truncation toward zero keeps the fraction's distance from midnight for negative values: -1.25
  // gives whole -1 and fabs(-0.25) gives 06:00 on day -1.
  const double whole = std::trunc(value);
  *day = static_cast<std::int64_t>(
      std::fmax(std::fmin(whole, static_cast<double>(kLastDay)), static_cast<double>(kFirstDay)));
  *ms = whole == static_cast<double>(*day) ? std::llround(std::fabs(value - whole) * kMsPerDay) : 0;
  // A fraction within half a millisecond of a full day rounds to 86,400,000; it becomes 00:00 of
  // the next day.
  if (*ms >= kMsPerDay) {
    *ms -= kMsPerDay;
    ++*day;
  }
}

// ---- small output helpers ------------------------------------------------------------------

// Non-negative numbers only (every date part is), zero-padded to `width`.
void AppendNumber(std::string* out, std::int64_t number, int width) {
  // Twenty characters hold the 19 digits of any non-negative int64. The do-while makes zero print
  // as "0".
  char buffer[20];
  char* begin = buffer + sizeof buffer;
  do {
    *--begin = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  for (int digits = static_cast<int>(buffer + sizeof buffer - begin); digits < width; ++digits)
    out->push_back('0');
  out->append(begin, buffer + sizeof buffer);
}

// Indexed by month - 1 and by DayOfWeek - 1 (Sunday first); the short forms are the first three
// letters.
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

void AppendName(std::string* out, const char* name, bool shortForm) {
  out->append(name, shortForm ? 3 : std::char_traits<char>::length(name));
}

// ASCII-only helpers, so picture handling does not depend on the C locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length check keeps substr inside the text, so a word near the end never matches a shorter
// tail.
bool StartsWithIgnoreCase(std::string_view text, std::size_t pos, std::string_view word) {
  return pos + word.size() <= text.size() && EqualsIgnoreCase(text.substr(pos, word.size()), word);
}

// The next specifier letter after `pos`, skipping separators and quoted text; 0 when none.
char NextSpecifier(std::string_view picture, std::size_t pos) {
  // An unclosed quote hides the rest of the picture, matching PrintQuoted, which copies it as
  // text.
  while (pos < picture.size()) {
    const char c = picture[pos];
    if (c == '"' || c == '\'') {
      const std::size_t close = picture.find(c, pos + 1);
      if (close == std::string_view::npos) return 0;
      pos = close + 1;
    } else if (IsLetter(c)) {
      return Lower(c);
    } else {
      ++pos;
    }
  }
  return 0;
}

// Scans the whole picture once, so one "am/pm" or "a/p" anywhere outside quotes switches every
// hour in it to the 12-hour clock.
bool HasAmPm(std::string_view picture) {
  for (std::size_t pos = 0; pos < picture.size(); ++pos) {
    const char c = picture[pos];
    if (c == '"' || c == '\'') {
      const std::size_t close = picture.find(c, pos + 1);
      if (close == std::string_view::npos) return false;
      // Points at the closing quote; the loop's increment then steps past it.
      pos = close;
    } else if (StartsWithIgnoreCase(picture, pos, "am/pm") ||
               StartsWithIgnoreCase(picture, pos, "a/p")) {
      return true;
    }
  }
  return false;
}

// ---- short date format ---------------------------------------------------------------------

std::string& ShortDateStorage() {
  // Function-local static, so the setting is read on first use under the language's once-only
  // initialisation. Returned by reference so that SetShortDateFormat changes what later calls see.
  static std::string format = SettingValue(kShortDateFormat);
  return format;
}

// Default order y, m, d with no separator. OrderOf returns it when the format lacks a field.
struct DateOrder {
  char fields[3] = {'y', 'm', 'd'};
  char separator = 0;  // the format's own separator, 0 when it has none
};

DateOrder OrderOf(std::string_view format) {
  // format.size() marks a letter not yet found. Only the first "y", "m" and "d" count.
  std::size_t positions[3] = {format.size(), format.size(), format.size()};
  const char letters[3] = {'y', 'm', 'd'};
  DateOrder order;
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    const char c = Lower(format[pos]);
    for (int i = 0; i < 3; ++i)
      if (c == letters[i] && positions[i] == format.size()) positions[i] = pos;
    // The separator is the first character that is not a letter, a quote, a blank or a control
    // character: "dd.mm.yyyy" gives fields d, m, y and separator '.'.
    if (order.separator == 0 && !IsLetter(c) && c != '"' && c != '\'' && c > ' ') {
      order.separator = c;
    }
  }
  // A format missing any of the three letters gives the default order. A separator it found is
  // dropped as well.
  if (positions[0] == format.size() || positions[1] == format.size() ||
      positions[2] == format.size()) {
    return DateOrder{};
  }
  // Three fields: a selection sort by position is all it takes.
  for (int slot = 0; slot < 3; ++slot) {
    // Each round picks the smallest remaining position; npos is larger than any position, so a
    // letter already placed is never chosen again.
    int best = 0;
    for (int i = 1; i < 3; ++i)
      if (positions[i] < positions[best]) best = i;
    order.fields[slot] = letters[best];
    positions[best] = std::string_view::npos;
  }
  return order;
}

// ---- parsing helpers -----------------------------------------------------------------------

// Reads 1 to `maxDigits` digits at `pos`; answers false when there are none or too many.
bool ReadNumber(std::string_view text, std::size_t* pos, std::size_t maxDigits, int* value,
                std::size_t* digits = nullptr) {
  // Digits are read greedily. A run longer than maxDigits fails outright rather than being split,
  // so "123" as a month is rejected. With at most four digits the int cannot overflow.
  std::size_t end = *pos;
  int number = 0;
  while (end < text.size() && IsDigit(text[end])) {
    if (end - *pos == maxDigits) return false;
    number = number * 10 + (text[end] - '0');
    ++end;
  }
  if (end == *pos) return false;
  if (digits != nullptr) *digits = end - *pos;
  *pos = end;
  *value = number;
  return true;
}

bool IsDateSeparator(char c, char own) {
  return c == '-' || c == '/' || c == '.' || (own != 0 && c == own);
}

bool ParseDate(std::string_view text, DateTime* out) {
  // The order is derived from the current format on every call, so SetShortDateFormat takes effect
  // at once.
  const DateOrder order = OrderOf(ShortDateStorage());
  int numbers[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  std::size_t maxDigits[3] = {2, 2, 2};
  for (int i = 0; i < 3; ++i)
    if (order.fields[i] == 'y') maxDigits[i] = 4;
  std::size_t pos = 0;
  char separator = 0;
  // The fixed-width path needs a format without separator and exactly eight digits, which the
  // widths 4 + 2 + 2 fill. Any other text takes the separated path, which still accepts "-", "/"
  // and ".".
  if (order.separator == 0 && text.size() == 8 && std::all_of(text.begin(), text.end(), IsDigit)) {
    // A format without separator ("yyyymmdd") reads fixed widths.
    for (int i = 0; i < 3; ++i) {
      digits[i] = maxDigits[i];
      // Cutting the view at the field's end makes ReadNumber take exactly that field's width. In
      // y, m, d order, "12345678" reads year 1234, month 56 and day 78, and TryEncodeDate then
      // rejects it.
      if (!ReadNumber(text.substr(0, pos + digits[i]), &pos, digits[i], &numbers[i])) return false;
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        if (pos >= text.size() || !IsDateSeparator(text[pos], order.separator)) return false;
        // The second separator must equal the first, so "1-2/3" fails.
        if (separator != 0 && text[pos] != separator) return false;
        separator = text[pos++];
      }
      if (!ReadNumber(text, &pos, maxDigits[i], &numbers[i], &digits[i])) return false;
    }
    if (pos != text.size()) return false;
  }
  int year = 0, month = 0, day = 0;
  for (int i = 0; i < 3; ++i) {
    switch (order.fields[i]) {
      case 'y':
        year = numbers[i];
        // A fixed window, not one that slides with today: a stored text always reads the same.
        if (digits[i] <= 2) year += year < 50 ? 2000 : 1900;
        break;
      case 'm':
        month = numbers[i];
        break;
      default:
        day = numbers[i];
        break;
    }
  }
  // Range and month-length checks are left to TryEncodeDate, which writes `out` only on success.
  return TryEncodeDate(year, month, day, out);
}

bool ParseTime(std::string_view text, DateTime* out) {
  std::size_t pos = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (!ReadNumber(text, &pos, 2, &hour)) return false;
  // Hour and minute are required, and the colon between them is mandatory. Seconds are optional,
  // and a fraction is read only after seconds.
  if (pos >= text.size() || text[pos++] != ':') return false;
  if (!ReadNumber(text, &pos, 2, &minute)) return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadNumber(text, &pos, 2, &second)) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::size_t digits = 0;
      if (!ReadNumber(text, &pos, 3, &millisecond, &digits)) return false;
      // A fraction of a second: ".5" is 500 ms.
      for (; digits < 3; ++digits) millisecond *= 10;
    }
  }
  if (pos != text.size()) return false;
  // Ranges are checked here, so "24:00" and "12:60" fail.
  return TryEncodeTime(hour, minute, second, millisecond, out);
}

// For dates before the epoch the time is subtracted, so the fraction still counts forward from
// midnight: day -1 with 0.25 becomes -1.25, which SplitValue reads as day -1 at 06:00.
DateTime Combine(DateTime date, DateTime time) { return date >= 0 ? date + time : date - time; }

// ---- printing steps ------------------------------------------------------------------------

// One pass of FormatDateTime over a picture: the value in parts, where the pass is, what it has
// printed so far.
struct DatePrinter {
  std::string_view picture;
  DateTime value;
  DateParts parts;
  // Decided once for the whole picture by HasAmPm.
  bool twelveHour;  // the picture has an am/pm or a/p marker
  std::string out;
  // Index of the next unread picture character. Every print step advances it by at least one,
  // which ends FormatDateTime's loop.
  std::size_t pos = 0;
  // Starts at 0. Only specifiers update it, so a letter copied as text (such as "T") leaves the
  // previous hour in place for a following "mm".
  char previous = 0;  // last specifier letter printed, for telling minutes from months
};

// Quoted text is copied without its quotes; an unclosed quote runs to the end of the picture.
void PrintQuoted(DatePrinter& printer) {
  const std::string_view picture = printer.picture;
  const std::size_t pos = printer.pos;
  // Only the same quote character closes the text, so a double quote may sit inside single quotes.
  std::size_t close = picture.find(picture[pos], pos + 1);
  if (close == std::string_view::npos) close = picture.size();
  printer.out.append(picture.substr(pos + 1, close - pos - 1));
  // For an unclosed quote this is one past the end, which also stops the loop.
  printer.pos = close + 1;
}

// "am/pm" and "a/p" take the case of their first letter; any other "a" is copied.
void PrintAmPm(DatePrinter& printer) {
  const char c = printer.picture[printer.pos];
  // Only the first letter decides the case: "Am/pm" prints "AM" or "PM".
  const bool upper = c == 'A';
  const bool morning = printer.parts.hour < 12;
  if (StartsWithIgnoreCase(printer.picture, printer.pos, "am/pm")) {
    printer.out.append(morning ? (upper ? "AM" : "am") : (upper ? "PM" : "pm"));
    printer.pos += 5;
  } else if (StartsWithIgnoreCase(printer.picture, printer.pos, "a/p")) {
    printer.out.push_back(morning ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p'));
    printer.pos += 3;
  } else {
    // A lone "a" is copied and does not update `previous`.
    printer.out.push_back(c);
    ++printer.pos;
  }
}

// An "m" run right after an hour or right before seconds counts minutes, not months.
void PrintMonthOrMinute(DatePrinter& printer, std::size_t run, int width) {
  const DateParts& p = printer.parts;
  // "hh:mm" and "mm:ss" print minutes; "yyyy-mm-dd" prints the month. A run of three or more after
  // an hour also prints minutes.
  if (printer.previous == 'h' || NextSpecifier(printer.picture, printer.pos + run) == 's') {
    AppendNumber(&printer.out, p.minute, width);
  } else if (run <= 2) {
    AppendNumber(&printer.out, p.month, width);
  } else {
    // A run of three gives the short name; four or more give the full name.
    AppendName(&printer.out, kMonthNames[p.month - 1], run == 3);
  }
}

void PrintDayOrWeekday(DatePrinter& printer, std::size_t run, int width) {
  if (run <= 2) {
    AppendNumber(&printer.out, printer.parts.day, width);
  } else {
    // DayOfWeek is 1 for Sunday, hence the -1.
    AppendName(&printer.out, kDayNames[DayOfWeek(printer.value) - 1], run == 3);
  }
}

// Prints the specifier `letter` repeated `run` times; false when the letter is no specifier.
bool PrintSpecifier(DatePrinter& printer, char letter, std::size_t run) {
  const DateParts& p = printer.parts;
  // Runs of two or more pad to two digits, so "hhh" prints like "hh".
  const int width = run >= 2 ? 2 : 1;
  switch (letter) {
    case 'y':
      if (run <= 2) {
        AppendNumber(&printer.out, p.year % 100, 2);
      } else {
        // Runs of three or more print four digits, zero-padded: year 5 prints "0005".
        AppendNumber(&printer.out, p.year, 4);
      }
      return true;
    case 'm':
      PrintMonthOrMinute(printer, run, width);
      return true;
    case 'd':
      PrintDayOrWeekday(printer, run, width);
      return true;
    case 'h': {
      int hour = p.hour;
      // Hours 0 and 12 print as 12, and 13 prints as 1.
      if (printer.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
      AppendNumber(&printer.out, hour, width);
      return true;
    }
    case 'n':
      AppendNumber(&printer.out, p.minute, width);
      return true;
    case 's':
      AppendNumber(&printer.out, p.second, width);
      return true;
    case 'z':
      // "z" and "zz" print unpadded; three or more pad to three, so 5 ms prints "005" or "5".
      AppendNumber(&printer.out, p.millisecond, run >= 3 ? 3 : 1);
      return true;
    default:
      return false;
  }
}

// A run of one letter in either case: a specifier, or text copied as it stands.
void PrintRun(DatePrinter& printer) {
  const std::string_view picture = printer.picture;
  // Lowercasing makes "Yy" one run and one specifier.
  const char letter = Lower(picture[printer.pos]);
  std::size_t run = 1;
  while (printer.pos + run < picture.size() && Lower(picture[printer.pos + run]) == letter) ++run;
  // A letter that is no specifier is copied in its original case.
  if (PrintSpecifier(printer, letter, run)) {
    printer.previous = letter;
  } else {
    printer.out.append(picture.substr(printer.pos, run));
  }
  printer.pos += run;
}

}  // namespace

// ---- encoding ------------------------------------------------------------------------------

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1..12, so no day passes TryEncodeDate's check for it.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, DateTime* out) {
  // The year is checked before DaysInMonth, so leap years are judged only inside 1..9999.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  *out = static_cast<DateTime>(DaysFromCivil(year, month, day) - kEpochFromUnix);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime* out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return false;
  }
  // 60LL keeps the arithmetic 64-bit. The largest value is 86,399,999 for 23:59:59.999.
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  *out = static_cast<double>(ms) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(const DateParts& parts, DateTime* out) {
  DateTime date = 0, time = 0;
  // Both parts must be valid; otherwise `out` stays untouched.
  if (!TryEncodeDate(parts.year, parts.month, parts.day, &date) ||
      !TryEncodeTime(parts.hour, parts.minute, parts.second, parts.millisecond, &time)) {
    return false;
  }
  *out = Combine(date, time);
  return true;
}

DateParts DecodeDateTime(DateTime value) {
  std::int64_t day = 0, ms = 0;
  SplitValue(value, &day, &ms);
  DateParts parts;
  // CivilFromDays counts Unix days, so the epoch is added back.
  CivilFromDays(day + kEpochFromUnix, &parts.year, &parts.month, &parts.day);
  parts.millisecond = static_cast<int>(ms % 1000);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.minute = static_cast<int>(ms / 60'000 % 60);
  // SplitValue keeps ms below one day, so the hour is 0..23.
  parts.hour = static_cast<int>(ms / 3'600'000);
  return parts;
}

// Any field added to LocalTimeCache must keep it trivially destructible.
static_assert(std::is_trivially_destructible_v<LocalTimeCache>,
              "kept in thread_local storage of plug-in libraries, which must stay unloadable");

const std::tm* LocalTimeCache::Convert(std::time_t seconds) {
  // localtime_r sets up the zone on its first call; tzset() later switches it. Both leave the
  // zone's offset and names in these globals (glibc keeps one copy of each name, so a switch to
  // another zone changes the pointers).
  if (!valid_ || seconds != second_ || zoneOffset_ != ::timezone || standardName_ != ::tzname[0] ||
      daylightName_ != ::tzname[1]) {
    valid_ = localtime_r(&seconds, &value_) != nullptr;
    // A failed call leaves valid_ false, so the next call converts again.
    if (!valid_) return nullptr;
    // The zone is recorded after localtime_r because that call may set the zone itself. Values
    // read earlier would not match the next call's check and would force a second conversion.
    second_ = seconds;
    zoneOffset_ = ::timezone;
    standardName_ = ::tzname[0];
    daylightName_ = ::tzname[1];
  }
  return &value_;
}

DateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // If localtime_r fails, `local` stays zeroed (year 1900, month 1, day 0). TryEncodeDate rejects
  // that, and Now returns 0.
  localtime_r(&now.tv_sec, &local);
  DateParts parts;
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  // tm_sec may be 60 during a leap second.
  parts.second = std::min(local.tm_sec, 59);  // a leap second stays in its minute
  // Nanoseconds are truncated to whole milliseconds.
  parts.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  DateTime value = 0;
  return TryEncodeDateTime(parts, &value) ? value : 0;
}

// Truncation drops the time fraction. For non-negative values that is midnight of the same day.
DateTime Today() { return std::trunc(Now()); }

int DayOfWeek(DateTime value) {
  std::int64_t day = 0, ms = 0;
  // Day 0 gives (0 + 13) % 7 + 1 = 7, Saturday; day -1 gives 12 % 7 + 1 = 6, Friday. Adding 7
  // keeps C++'s negative remainder from going below zero.
  SplitValue(value, &day, &ms);
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

// ---- printing ------------------------------------------------------------------------------

std::string FormatDateTime(std::string_view picture, DateTime value) {
  if (picture.empty()) return DateTimeToStr(value);
  // Parts and the 12-hour flag are computed once; the loop only reads them.
  DatePrinter printer{picture, value, DecodeDateTime(value), HasAmPm(picture)};
  // Capacity only: month and day names may make the result longer than the picture.
  printer.out.reserve(picture.size() + 8);
  while (printer.pos < picture.size()) {
    const char c = picture[printer.pos];
    if (c == '"' || c == '\'') {
      PrintQuoted(printer);
    } else if (Lower(c) == 'a') {
      PrintAmPm(printer);
    } else {
      PrintRun(printer);
    }
  }
  return printer.out;
}

std::string DateToStr(DateTime value) { return FormatDateTime(ShortDateStorage(), value); }

// No am/pm marker, so hours are on the 24-hour clock and milliseconds are not printed.
std::string TimeToStr(DateTime value) { return FormatDateTime("hh:nn:ss", value); }

std::string DateTimeToStr(DateTime value) {
  std::int64_t day = 0, ms = 0;
  SplitValue(value, &day, &ms);
  std::string text = DateToStr(value);
  // Only a non-zero time after rounding adds the time: 0.5 prints the short date, a space and
  // "12:00:00", while midnight prints the date alone.
  if (ms != 0) {
    text.push_back(' ');
    text.append(TimeToStr(value));
  }
  return text;
}

// ---- parsing -------------------------------------------------------------------------------

bool TryStrToDate(std::string_view text, DateTime* out) { return ParseDate(Trim(text), out); }

// Blanks around the text are trimmed before ParseTime, which itself accepts no blanks.
bool TryStrToTime(std::string_view text, DateTime* out) { return ParseTime(Trim(text), out); }

bool TryStrToDateTime(std::string_view text, DateTime* out) {
  text = Trim(text);
  std::size_t blank = 0;
  while (blank < text.size() && static_cast<unsigned char>(text[blank]) > ' ') ++blank;
  DateTime date = 0, time = 0;
  // The date is required; the time is read only when text remains after it.
  if (!ParseDate(text.substr(0, blank), &date)) return false;
  // The outer Trim already removed trailing blanks, so TrimLeft leaves exactly the time.
  if (blank < text.size() && !ParseTime(TrimLeft(text.substr(blank)), &time)) return false;
  *out = Combine(date, time);
  return true;
}

// Returns a copy, so later changes do not alter a value already returned.
std::string ShortDateFormat() { return ShortDateStorage(); }

// The first call still reads the setting once, then overwrites it. The new format also changes
// DateToStr output.
void SetShortDateFormat(std::string_view picture) { ShortDateStorage().assign(picture); }

}  // namespace core
