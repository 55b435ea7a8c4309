// The syslog datagram text.
#include "network/alrtplgin/syslog/delivery/syslog_message.h"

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

// Appends to a buffer of fixed room; what does not fit is dropped, which cuts the text exactly
// where printing the whole text and copying its start would.
class Appender {
 public:
  Appender(char* at, int room) : at_(at), end_(at + room) {}
  void Text(const char* text, int length) {
    const int kept = length < end_ - at_ ? length : static_cast<int>(end_ - at_);
    std::memcpy(at_, text, static_cast<size_t>(kept));
    at_ += kept;
  }
  void Char(char c) {
    if (at_ < end_) *at_++ = c;
  }
  // A number of 0 to 99 in two places, the first a zero or a blank.
  void TwoDigits(int value, char pad) {
    Char(value >= 10 ? static_cast<char>('0' + value / 10 % 10) : pad);
    Char(static_cast<char>('0' + value % 10));
  }
  void Number(unsigned value) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) Char(digits[--count]);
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
  const char* month = record.time.wMonth >= 1 && record.time.wMonth <= 12
                          ? kMonths[record.time.wMonth - 1]
                          : "???";
  const int tagLength = Bounded(record.tag) < kTagLimit ? Bounded(record.tag) : kTagLimit;
  // Room for the text; the last byte of the datagram is its NUL.
  const int room = (outSize < kSyslogDatagramLimit ? outSize : kSyslogDatagramLimit) - 1;
  Appender print(out, room);
  print.Char('<');
  print.Number(priority);
  print.Char('>');
  print.Text(month, 3);
  print.Char(' ');
  // "%2d" and "%02d" of values that fit two places; wider values print in full as printf would.
  const auto field = [&print](unsigned value, char pad) {
    if (value < 100) {
      print.TwoDigits(static_cast<int>(value), pad);
    } else {
      print.Number(value);
    }
  };
  field(record.time.wDay, ' ');
  print.Char(' ');
  field(record.time.wHour, '0');
  print.Char(':');
  field(record.time.wMinute, '0');
  print.Char(':');
  field(record.time.wSecond, '0');
  print.Char(' ');
  print.Text(record.host, Bounded(record.host));
  print.Text(" [", 2);
  print.Text(record.tag, tagLength);
  print.Char(']');
  print.Text(record.content, Bounded(record.content));
  *print.End() = '\0';
  return static_cast<int>(print.End() - out) + 1;
}
