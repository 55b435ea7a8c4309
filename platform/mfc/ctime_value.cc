// CTime of the MFC stand-in.
#include "platform/mfc/ctime_value.h"

#include <windows.h>

#include <ctime>

CTime CTime::GetCurrentTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return CTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

CString CTime::Format(LPCSTR format) const {
  std::tm fields{};
  fields.tm_year = year_ - 1900;
  fields.tm_mon = month_ - 1;
  fields.tm_mday = day_;
  fields.tm_hour = hour_;
  fields.tm_min = minute_;
  fields.tm_sec = second_;
  // Weekday and day of the year for "%a", "%j" and the like; timegm leaves the zone out of it.
  std::tm normalised = fields;
  if (timegm(&normalised) != static_cast<std::time_t>(-1)) {
    fields.tm_wday = normalised.tm_wday;
    fields.tm_yday = normalised.tm_yday;
  }
  char buffer[256];
  // The format is the caller's, as with the platform's own CTime::Format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &fields);
#pragma GCC diagnostic pop
  return CString(std::string_view(buffer, length));
}
