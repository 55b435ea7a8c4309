// CTime: a local date and time of day to the second, as time pickers hold it and data exchange
// moves it.
//
// The value keeps its wall-clock fields as they were given (no time zone arithmetic), so a time of
// day survives any daylight-saving change of the day it is put on. Fields are not checked; callers
// pass valid ones (month 1-12, day 1-31, hour 0-23, minute and second 0-59).
//
// Thread safety: a value.
#pragma once

#include "platform/mfc/cstring.h"

class CTime {
 public:
  // 1970-01-01 00:00:00.
  CTime() = default;
  CTime(int year, int month, int day, int hour, int minute, int second)
      : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second) {}

  // The local time now.
  static CTime GetCurrentTime();

  int GetYear() const { return year_; }
  int GetMonth() const { return month_; }
  int GetDay() const { return day_; }
  int GetHour() const { return hour_; }
  int GetMinute() const { return minute_; }
  int GetSecond() const { return second_; }

  // strftime conversions ("%H:%M:%S").
  CString Format(LPCSTR format) const;

  friend bool operator==(const CTime& a, const CTime& b) = default;

 private:
  int year_ = 1970;
  int month_ = 1;
  int day_ = 1;
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
};
