// The syslog datagram text.
#include "network/alrtplgin/syslog/delivery/syslog_message.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kTagLimit = 32;

// Field length up to the NUL, never past the array: a record filled without its terminator
// must not make the printer read beyond it.
template <size_t N>
int Bounded(const char (&field)[N]) {
  return static_cast<int>(strnlen(field, N));
}

}  // namespace

int BuildSyslogMessage(const SyslogRecord& record, char* out, int outSize) {
  if (out == nullptr || outSize < 1) return 0;
  const int priority = record.facility * 8 + record.severity;
  const char* month = record.time.wMonth >= 1 && record.time.wMonth <= 12
                          ? kMonths[record.time.wMonth - 1]
                          : "???";
  const int tagLength = Bounded(record.tag) < kTagLimit ? Bounded(record.tag) : kTagLimit;
  // Header, host, tag and content together stay well below this size.
  char text[2 * kSyslogDatagramLimit + 128];
  const int printed = std::snprintf(
      text, sizeof(text), "<%d>%s %2d %02d:%02d:%02d %.*s [%.*s]%.*s", priority, month,
      record.time.wDay, record.time.wHour, record.time.wMinute, record.time.wSecond,
      Bounded(record.host), record.host, tagLength, record.tag, Bounded(record.content),
      record.content);
  if (printed < 0) return 0;
  int length = printed + 1;
  if (length > outSize) length = outSize;
  if (length > kSyslogDatagramLimit) length = kSyslogDatagramLimit;
  std::memcpy(out, text, static_cast<size_t>(length - 1));
  out[length - 1] = '\0';
  return length;
}
