// The syslog datagram text.
#include "network/alrtplgin/syslog/delivery/syslog_message.h"

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"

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

// "%2d" (pad ' ') or "%02d" (pad '0') of a time part: two places, or the whole number when it
// is wider, as printf would.
char* WriteTimePart(char* out, unsigned value, char pad) {
  if (value >= 100) return core::WriteDecimal(out, value);
  out[0] = value >= 10 ? static_cast<char>('0' + value / 10) : pad;
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Appends to a buffer of fixed room; what does not fit is dropped, which cuts the text exactly
// where printing the whole text and copying its start would.
class Appender {
 public:
  Appender(char* at, int room) : at_(at), end_(at + room) {}
  void Text(const char* text, int length) {
    const int kept = length < end_ - at_ ? length : static_cast<int>(end_ - at_);
    // The pieces of a header are short: copied in two overlapping blocks instead of a call.
    if (kept >= 8 && kept <= 16) {
      std::memcpy(at_, text, 8);
      std::memcpy(at_ + kept - 8, text + kept - 8, 8);
    } else if (kept > 16 && kept <= 32) {
      std::memcpy(at_, text, 16);
      std::memcpy(at_ + kept - 16, text + kept - 16, 16);
    } else if (kept > 0) {
      std::memcpy(at_, text, static_cast<size_t>(kept));
    }
    at_ += kept;
  }
  void Char(char c) {
    if (at_ < end_) *at_++ = c;
  }
  char* End() const { return at_; }

 private:
  char* at_;
  char* end_;
};

}  // namespace

// Printed by hand rather than with snprintf: this runs once per event and the general printer
// cost as much as all the rest of the formatting together.
int BuildSyslogMessage(const SyslogRecord& record, char* out, int outSize) {
  if (out == nullptr || outSize < 1) return 0;
  const unsigned priority = static_cast<unsigned>(record.facility) * 8 + record.severity;
  const char* month =
      record.time.wMonth >= 1 && record.time.wMonth <= 12 ? kMonths[record.time.wMonth - 1] : "???";
  const int tagLength = std::min(Bounded(record.tag), kTagLimit);
  // The header: at most 37 bytes, even with the widest priority and time parts.
  char header[64];
  char* at = header;
  *at++ = '<';
  // Every priority of a valid facility and severity has at most three digits.
  if (priority < 1000) {
    if (priority >= 100) *at++ = static_cast<char>('0' + priority / 100);
    if (priority >= 10) *at++ = static_cast<char>('0' + priority / 10 % 10);
    *at++ = static_cast<char>('0' + priority % 10);
  } else {
    at = core::WriteDecimal(at, priority);
  }
  *at++ = '>';
  std::memcpy(at, month, 3);
  at += 3;
  *at++ = ' ';
  at = WriteTimePart(at, record.time.wDay, ' ');
  *at++ = ' ';
  at = WriteTimePart(at, record.time.wHour, '0');
  *at++ = ':';
  at = WriteTimePart(at, record.time.wMinute, '0');
  *at++ = ':';
  at = WriteTimePart(at, record.time.wSecond, '0');
  *at++ = ' ';

  // Room for the text; the last byte of the datagram is its NUL.
  const int room = (outSize < kSyslogDatagramLimit ? outSize : kSyslogDatagramLimit) - 1;
  Appender print(out, room);
  print.Text(header, static_cast<int>(at - header));
  print.Text(record.host, Bounded(record.host));
  print.Char(' ');
  print.Char('[');
  print.Text(record.tag, tagLength);
  print.Char(']');
  print.Text(record.content, Bounded(record.content));
  *print.End() = '\0';
  return static_cast<int>(print.End() - out) + 1;
}
