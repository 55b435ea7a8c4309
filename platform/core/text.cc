// Byte-text helpers.
#include "platform/core/text.h"

#include <climits>
#include <limits>
#include <type_traits>

namespace core {
namespace {

constexpr bool IsBlankOrControl(unsigned char byte) { return byte <= 0x20; }

// The white space that C's integer readers skip; a NUL or other control byte ends the number.
constexpr bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The digit's value in `base` (10 or 16), or -1.
constexpr int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The strict readers: sign, optional hexadecimal prefix, digits, end. The magnitude is gathered
// unsigned and checked against the target's limit at every step, so no digit count overflows.
template <class Int>
bool ParseWhole(std::string_view text, bool allowHex, Int* value) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (allowHex && text.size() - pos > 2 && text[pos] == '0' &&
      (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos == text.size()) return false;
  using Magnitude = std::make_unsigned_t<Int>;
  // The most negative value has a magnitude one above the largest positive one.
  const Magnitude limit =
      static_cast<Magnitude>(std::numeric_limits<Int>::max()) + (negative ? 1U : 0U);
  Magnitude magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) return false;
    if (magnitude > (limit - static_cast<Magnitude>(digit)) / static_cast<Magnitude>(base)) {
      return false;
    }
    magnitude = magnitude * static_cast<Magnitude>(base) + static_cast<Magnitude>(digit);
  }
  // Unsigned negation, then the two's complement conversion C++20 defines, so that the most
  // negative value needs no signed overflow.
  *value = static_cast<Int>(negative ? static_cast<Magnitude>(0 - magnitude) : magnitude);
  return true;
}

}  // namespace

std::string_view TrimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) ++begin;
  return text.substr(begin);
}

std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperByte(c);
  return result;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerByte(c);
  return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

bool LeadingInt(std::string_view text, int* value) {
  std::size_t pos = 0;
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // The magnitude stops growing once past INT_MAX + 1, so that a long run of digits cannot
  // overflow before the clamp; INT_MIN itself is still reachable.
  long long magnitude = 0;
  bool anyDigit = false;
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    anyDigit = true;
    if (magnitude < kLimit) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) signedValue = INT_MAX;
  if (signedValue < INT_MIN) signedValue = INT_MIN;
  *value = static_cast<int>(signedValue);
  return anyDigit;
}

int LeadingInt(std::string_view text) {
  int value = 0;
  static_cast<void>(LeadingInt(text, &value));  // no digits reads as 0, which value already is
  return value;
}

bool ParseDecimal(std::string_view text, std::int32_t* value) {
  return ParseWhole(text, false, value);
}

bool ParseDecimal(std::string_view text, std::int64_t* value) {
  return ParseWhole(text, false, value);
}

bool ParseDecimalOrHex(std::string_view text, std::int32_t* value) {
  return ParseWhole(text, true, value);
}

bool ParseDecimalOrHex(std::string_view text, std::int64_t* value) {
  return ParseWhole(text, true, value);
}

char* WriteDecimal(char* out, unsigned value, int minDigits) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < minDigits; ++i) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos;
       hit = text.find(from, start)) {
    result.append(text, start, hit - start);
    result.append(to);
    start = hit + from.size();
  }
  result.append(text, start);
  return result;
}

}  // namespace core
