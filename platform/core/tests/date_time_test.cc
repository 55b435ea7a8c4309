/*
 * Tests the date-time layer, where a value counts days from 1899-12-30 (serial 0) and its fraction
 * is the time of day. The tests cover encoding and decoding of parts, day-to-day steps, time
 * rounding, pictures, texts that follow the short date format, parsing and the local-time cache.
 * The fixture saves the process-wide short date format and restores it after each test. At, Parts
 * and Parsed make every comparison a text of parts, so a mismatch prints a readable date.
 */
#include "platform/core/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "testing/scoped_env.h"

namespace core {
namespace {

// An expected output no successful call in these cases produces, so an unchanged output shows that
// a failed call did not write to it.
constexpr double kSentinel = -123456.75;

class DateTimeTest : public testing::Test {
 protected:
  // Several tests call SetShortDateFormat; without the restore in TearDown, later tests would
  // depend on which tests ran before them.
  void SetUp() override { saved_ = ShortDateFormat(); }
  void TearDown() override { SetShortDateFormat(saved_); }

  // A date-time from its parts; a failed encoding shows up as NaN in the comparisons.
  static DateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    // The fields in order: year, month, day, hour, minute, second, millisecond; At leaves the time
    // fields at 0 by default.
    DateParts parts{y, m, d, h, n, s, ms};
    // NaN compares unequal to everything, so a failed encoding also fails every later comparison,
    // not just the EXPECT_TRUE.
    DateTime value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(TryEncodeDateTime(parts, &value)) << y << '-' << m << '-' << d;
    return value;
  }

  // The decoded parts as text, written out independently of the pictures under test.
  static std::string Parts(DateTime value) {
    const DateParts p = DecodeDateTime(value);
    // Formatted with snprintf, not with FormatDateTime, so a fault in the pictures cannot hide a
    // fault in decoding.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month,
                  p.day, p.hour, p.minute, p.second, p.millisecond);
    return buffer;
  }

  // The parsed value as parts, "error" on failure; a failed parse must leave the output alone.
  template <typename Parse>
  static std::string Parsed(Parse parse, std::string_view text) {
    // A parse that fails must leave the sentinel in place; the EXPECT below checks it, and the
    // text "error" stands for the failure in the tables.
    DateTime value = kSentinel;
    if (parse(text, &value)) return Parts(value);
    EXPECT_EQ(value, kSentinel) << text;
    return "error";
  }

 private:
  std::string saved_;
};

// 1900-03-01 is 61: Dec 30 is 0, Dec 31 is 1, Jan 1 is 2, then 31 days of January and 28 of
// February (1900 is no leap year), so 2 + 31 + 28 = 61.
TEST_F(DateTimeTest, DatesCountDaysFromTheEpoch) {
  const struct {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {1899, 12, 29, -1}, {2000, 1, 1, 36526},     {2004, 2, 29, 38046}, {2100, 3, 1, 73110},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    DateTime value = kSentinel;
    ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, &value)) << c.y << '-' << c.m << '-' << c.d;
    EXPECT_EQ(value, c.serial) << c.y << '-' << c.m << '-' << c.d;
  }
}

TEST_F(DateTimeTest, InvalidPartsAreRefused) {
  // Fields left out are zero. The 1900 and 2100 cases check the century rule, and the year cases
  // mark the range 1..9999.
  const DateParts bad[] = {
      {2001, 2, 29},
      {1900, 2, 29},
      {2100, 2, 29},
      {2000, 4, 31},
      {2000, 13, 1},
      {2000, 0, 1},
      {2000, 1, 0},
      {0, 1, 1},
      {10000, 1, 1},
      {2000, 1, 1, 24},
      {2000, 1, 1, 0, 60},
      {2000, 1, 1, 0, 0, 60},
      {2000, 1, 1, 0, 0, 0, 1000},
      {2000, 1, 1, -1},
  };
  for (const DateParts& p : bad) {
    DateTime value = kSentinel;
    EXPECT_FALSE(TryEncodeDateTime(p, &value)) << p.year << '-' << p.month << '-' << p.day;
    EXPECT_EQ(value, kSentinel);
  }
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  // An out-of-range month gives 0 days rather than a failure.
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST_F(DateTimeTest, ConsecutiveSerialsAreConsecutiveCalendarDays) {
  // Around the epoch, a leap century (2000), a common century (2100) and the limits.
  for (const double start : {-800.0, 36100.0, 72900.0, -693593.0, 2957700.0}) {
    for (double serial = start; serial < start + 765; ++serial) {
      const DateParts today = DecodeDateTime(serial);
      const DateParts next = DecodeDateTime(serial + 1);
      // At a month's last day the expected next day is the 1st. month % 12 + 1 turns 12 into 1,
      // and only December moves the year.
      const bool monthEnd = today.day == DaysInMonth(today.year, today.month);
      const DateParts expected{monthEnd && today.month == 12 ? today.year + 1 : today.year,
                               monthEnd ? today.month % 12 + 1 : today.month,
                               monthEnd ? 1 : today.day + 1};
      ASSERT_EQ(Parts(serial + 1), Parts(At(expected.year, expected.month, expected.day)))
          << "after " << Parts(serial);
      // The reverse direction: encoding the decoded next day must give back serial + 1.
      ASSERT_EQ(At(next.year, next.month, next.day), serial + 1);
    }
  }
}

// Before the epoch, the whole part picks the day and the fraction counts forward from midnight.
// For -1.25, day -1 is 1899-12-29 and 0.25 of 24 h is 06:00. Times are rounded to whole
// milliseconds, which can carry into the next day.
TEST_F(DateTimeTest, TimeOfDayAndMidnight) {
  const struct {
    DateTime value;
    const char* parts;
  } cases[] = {
      {0.5, "1899-12-30 12:00:00.000"},
      {-1.25, "1899-12-29 06:00:00.000"},  // days before the epoch keep a forward time
      {-0.5, "1899-12-30 12:00:00.000"},
      {36526.75, "2000-01-01 18:00:00.000"},
      {36526 + 86'399'999.0 / 86'400'000, "2000-01-01 23:59:59.999"},
      {36527 - 0.4 / 86'400'000, "2000-01-02 00:00:00.000"},  // rounds up into the next day
      {38046.999999999999, "2004-03-01 00:00:00.000"},
      {-1 - 0.4 / 86'400'000, "1899-12-29 00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parts(c.value), c.parts) << c.value;

  // Encoding mirrors this: 1899-12-29 06:00 is -1 - 0.25, not -1 + 0.25.
  EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(At(1899, 12, 30, 18), 0.75);
  EXPECT_EQ(Parts(At(2004, 2, 29, 23, 59, 59, 999)), "2004-02-29 23:59:59.999");
  EXPECT_EQ(Parts(At(1, 1, 1, 0, 0, 0, 1)), "0001-01-01 00:00:00.001");
}

TEST_F(DateTimeTest, DayOfWeekStartsOnSunday) {
  // Days are numbered 1 (Sunday) to 7 (Saturday), and the time of day does not change the weekday.
  EXPECT_EQ(DayOfWeek(0), 7);      // 1899-12-30, a Saturday
  EXPECT_EQ(DayOfWeek(-1.25), 6);  // 1899-12-29, a Friday
  EXPECT_EQ(DayOfWeek(At(2024, 1, 1, 23)), 2);
  EXPECT_EQ(DayOfWeek(At(2004, 2, 29)), 1);
}

TEST_F(DateTimeTest, NowLiesWithinToday) {
  // Today is read on both sides of Now, so the check holds even if midnight passes between the
  // calls.
  const DateTime before = Today();
  const DateTime now = Now();
  const DateTime after = Today();
  EXPECT_EQ(before, std::trunc(before));
  EXPECT_GE(now, before);
  EXPECT_LT(now, after + 1);
  EXPECT_GT(now, At(2020, 1, 1));
}

// The kept conversion answers as localtime_r does, for the kept second and for others, and
// follows a switch of the time zone.
TEST_F(DateTimeTest, LocalTimeCacheAnswersAsLocaltimeAcrossSecondsAndZones) {
  // Every zone is set through this one object, so the cache has to notice each change of TZ
  // between conversions, including the switch back to UTC0 at the end.
  const sltest::ScopedEnv savedZone("TZ", "UTC0");
  LocalTimeCache cache;
  for (const char* zone : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "UTC0"}) {
    SCOPED_TRACE(zone);
    savedZone.Set(zone);
    // The second kept from the previous zone, twice another second, its neighbours, and a
    // second after a summer-time change.
    for (const std::time_t seconds :
         {1173596400, 1173085387, 1173085387, 1173085388, 1173085386, 1173596400}) {
      std::tm expected{};
      ASSERT_NE(localtime_r(&seconds, &expected), nullptr);
      const std::tm* converted = cache.Convert(seconds);
      ASSERT_NE(converted, nullptr);
      std::tm got = *converted;
      // mktime of the cached result must give back the same second, so the whole struct tm has to
      // agree, not only the fields checked below.
      EXPECT_EQ(std::mktime(&got), seconds);
      EXPECT_EQ(got.tm_hour, expected.tm_hour) << seconds;
      EXPECT_EQ(got.tm_isdst, expected.tm_isdst) << seconds;
      EXPECT_EQ(got.tm_gmtoff, expected.tm_gmtoff) << seconds;
    }
  }
}

// Letters are matched regardless of case. "mm" means minutes after an hour or before seconds, and
// months otherwise. Quoted text and letters that form no field are copied as they are.
TEST_F(DateTimeTest, DatePictures) {
  const DateTime afternoon = At(2004, 1, 5, 13, 7, 9, 45);
  const struct {
    std::string_view picture;
    DateTime value;
    std::string_view text;
  } cases[] = {
      {"YYYY-MM-DD", afternoon, "2004-01-05"},
      {"YYY-MM-DD HH:NN:SS", afternoon, "2004-01-05 13:07:09"},
      {"HH:NN:SS", afternoon, "13:07:09"},
      {"yyyy-mm-dd", afternoon, "2004-01-05"},
      {"YYYY-MM-DD hh:nn:ss", afternoon, "2004-01-05 13:07:09"},
      {"yyyy-mm-dd hh:nn:ss", afternoon, "2004-01-05 13:07:09"},
      {"yyyymmdd", afternoon, "20040105"},
      {"YYYY/MM/DD", afternoon, "2004/01/05"},
      {"yyyy-mm-dd hh:mm:ss", afternoon, "2004-01-05 13:07:09"},  // mm after hh: minutes
      {"HH:MM:SS", afternoon, "13:07:09"},
      {"mm:ss", afternoon, "07:09"},  // mm before ss: minutes
      {"yy/m/d h:n:s", afternoon, "04/1/5 13:7:9"},
      {"h:n:s.zzz z", afternoon, "13:7:9.045 45"},
      {"hh:nn am/pm", afternoon, "01:07 pm"},
      {"h AM/PM", At(2004, 1, 5, 0, 30), "12 AM"},
      {"h a/p", At(2004, 1, 5, 12), "12 p"},
      {"ddd d mmm, dddd mmmm", afternoon, "Mon 5 Jan, Monday January"},
      {"'d:' yyyy\"年\"mm'月'", afternoon, "d: 2004年01月"},
      {"yyyy-mm-dd", At(5, 3, 1), "0005-03-01"},
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
      {"hh:nn:ss", 36527 - 0.4 / 86'400'000, "00:00:00"},
      {"yyyy#mm=dd", afternoon, "2004#01=05"},
      {"h am/pm", At(2004, 1, 5, 9), "9 am"},
      {"h A/P", At(2004, 1, 5, 9), "9 A"},
      {"yyyy a b qq", afternoon, "2004 a b qq"},       // a lone "a" and other letters are text
      {"yyyy 'open", afternoon, "2004 open"},          // an unclosed quote runs to the end
      {"hh:mmm", afternoon, "13:07"},                  // any run of m after hh counts minutes
      {"hh:nn:ss", At(2004, 1, 5, 0, 5), "00:05:00"},  // no am/pm: midnight is 00
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.picture, c.value), c.text) << c.picture;
}

TEST_F(DateTimeTest, ShortDateFormatDrivesDateTexts) {
  const DateTime day = At(2004, 1, 5);
  const DateTime afternoon = At(2004, 1, 5, 13, 7, 9);
  // DateToStr formats only the day, so the time of the afternoon value does not appear.
  EXPECT_EQ(DateToStr(afternoon), FormatDateTime(ShortDateFormat(), day));

  SetShortDateFormat("yyyy-mm-dd");
  EXPECT_EQ(DateToStr(afternoon), "2004-01-05");
  // With a time of midnight, DateTimeToStr prints only the date; an empty picture prints the date
  // and the time.
  EXPECT_EQ(DateTimeToStr(day), "2004-01-05");
  EXPECT_EQ(DateTimeToStr(afternoon), "2004-01-05 13:07:09");
  EXPECT_EQ(FormatDateTime("", afternoon), "2004-01-05 13:07:09");
  EXPECT_EQ(TimeToStr(afternoon), "13:07:09");

  SetShortDateFormat("dd/mm/yyyy");
  EXPECT_EQ(ShortDateFormat(), "dd/mm/yyyy");
  EXPECT_EQ(DateToStr(day), "05/01/2004");
  EXPECT_EQ(DateTimeToStr(afternoon), "05/01/2004 13:07:09");
}

// The date's field order comes from the short date format. "-", "/" and "." are all accepted, but
// one text must use a single separator. Two-digit years 04 and 99 read as 2004 and 1999. The
// compact eight-digit form is read only under "yyyymmdd".
TEST_F(DateTimeTest, ParsesDatesInTheShortDateOrder) {
  const struct {
    std::string_view format, text, parts;
  } cases[] = {
      {"yyyy-mm-dd", "2004-01-05", "2004-01-05 00:00:00.000"},
      {"yyyy-mm-dd", " 2004/1/5 ", "2004-01-05 00:00:00.000"},
      {"yyyy-mm-dd", "2004.01.05", "2004-01-05 00:00:00.000"},
      {"yyyy-mm-dd", "04-01-05", "2004-01-05 00:00:00.000"},
      {"yyyy-mm-dd", "99-12-31", "1999-12-31 00:00:00.000"},
      {"yyyy-mm-dd", "2004-02-29", "2004-02-29 00:00:00.000"},
      {"yyyy-mm-dd", "2003-02-29", "error"},
      {"yyyy-mm-dd", "2004-13-01", "error"},
      {"yyyy-mm-dd", "2004-01", "error"},
      {"yyyy-mm-dd", "2004-01-05x", "error"},
      {"yyyy-mm-dd", "2004-01/05", "error"},  // mixed separators
      {"yyyy-mm-dd", "2004--01", "error"},
      {"yyyy-mm-dd", "12004-01-05", "error"},
      {"yyyy-mm-dd", "2004-001-05", "error"},
      {"yyyy-mm-dd", "05/01/2004", "error"},
      {"yyyy-mm-dd", "20040105", "error"},
      {"yyyy-mm-dd", "", "error"},
      {"dd/mm/yyyy", "05/01/2004", "2004-01-05 00:00:00.000"},
      {"dd/mm/yyyy", "5.1.2004", "2004-01-05 00:00:00.000"},
      {"dd/mm/yyyy", "31/12/99", "1999-12-31 00:00:00.000"},
      {"dd/mm/yyyy", "2004-01-05", "error"},
      {"dd/mm/yyyy", "01/13/2004", "error"},
      {"yyyymmdd", "20040105", "2004-01-05 00:00:00.000"},
      {"yyyymmdd", "2004-01-05", "2004-01-05 00:00:00.000"},
      {"yyyymmdd", "2004015", "error"},
  };
  for (const auto& c : cases) {
    // Each case sets its own format; TearDown restores the one saved at the start.
    SetShortDateFormat(c.format);
    EXPECT_EQ(Parsed(TryStrToDate, c.text), c.parts) << c.format << ": " << c.text;
  }
}

// A time alone decodes onto day 0, 1899-12-30. A fraction of a second has one to three digits, and
// a dangling ":" or "." fails.
TEST_F(DateTimeTest, ParsesTimesAndDateTimes) {
  SetShortDateFormat("yyyy-mm-dd");
  const struct {
    std::string_view text, parts;
  } times[] = {
      {"13:07", "1899-12-30 13:07:00.000"},
      {" 13:07:09 ", "1899-12-30 13:07:09.000"},
      {"1:2:3.5", "1899-12-30 01:02:03.500"},
      {"23:59:59.999", "1899-12-30 23:59:59.999"},
      {"24:00", "error"},
      {"12:60", "error"},
      {"12", "error"},
      {"12:", "error"},
      {"12:00:", "error"},
      {"12:00:00.", "error"},
      {"12:00:00.1234", "error"},
      {"12-00", "error"},
      {"-1:00", "error"},
      {"2004-01-05 12:00", "error"},
  };
  for (const auto& c : times) EXPECT_EQ(Parsed(TryStrToTime, c.text), c.parts) << c.text;

  const struct {
    std::string_view text, parts;
  } dateTimes[] = {
      {"2004-01-05 13:07:09", "2004-01-05 13:07:09.000"},
      {" 2004-01-05 \t 13:07 ", "2004-01-05 13:07:00.000"},
      {"2004-01-05", "2004-01-05 00:00:00.000"},
      {"1899-12-29 06:00", "1899-12-29 06:00:00.000"},
      {"2004-01-05 25:00", "error"},
      {"2004-01-05 x", "error"},
      {"13:07:09", "error"},
      {"2004-01-05T13:07", "error"},
  };
  // A date-time is a date, then optionally blanks and a time; a lone time and the "T" separator
  // are refused.
  for (const auto& c : dateTimes) {
    EXPECT_EQ(Parsed(TryStrToDateTime, c.text), c.parts) << c.text;
  }
  // Parsing gives the same value as encoding the parts: -1.25 for 1899-12-29 06:00.
  DateTime beforeEpoch = 0;
  ASSERT_TRUE(TryStrToDateTime("1899-12-29 06:00", &beforeEpoch));
  EXPECT_EQ(beforeEpoch, -1.25);
}

}  // namespace
}  // namespace core
