// Number pictures and decimal reading.
#include "platform/core/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "platform/core/text.h"

namespace core {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct NumberPicture {
  std::string prefix, suffix;
  int minIntDigits = 0;  // '0' placeholders from the first '0' to the point
  int minDecimals = 0;   // up to the last '0' after the point
  int maxDecimals = 0;   // every placeholder after the point
  bool thousands = false;
  bool anyPlaceholder = false;
};

NumberPicture ParsePicture(std::string_view picture) {
  NumberPicture result;
  bool afterPoint = false;
  bool seenZero = false;
  std::string literal;
  for (std::size_t pos = 0; pos < picture.size(); ++pos) {
    const char c = picture[pos];
    if (c == '"' || c == '\'') {
      std::size_t close = picture.find(c, pos + 1);
      if (close == std::string_view::npos) close = picture.size();
      literal.append(picture.substr(pos + 1, close - pos - 1));
      pos = close;
    } else if (c == '#' || c == '0') {
      if (!result.anyPlaceholder) result.prefix = std::move(literal);
      literal.clear();
      result.anyPlaceholder = true;
      if (afterPoint) {
        ++result.maxDecimals;
        if (c == '0') result.minDecimals = result.maxDecimals;
      } else if (c == '0' || seenZero) {
        seenZero = true;
        ++result.minIntDigits;
      }
    } else if (c == '.' && !afterPoint && result.anyPlaceholder) {
      afterPoint = true;
      literal.clear();
    } else if (c == '.' && !afterPoint && !result.anyPlaceholder && pos + 1 < picture.size() &&
               (picture[pos + 1] == '#' || picture[pos + 1] == '0')) {
      result.prefix = std::move(literal);
      literal.clear();
      result.anyPlaceholder = true;
      afterPoint = true;
    } else if (c == ',' && !afterPoint && result.anyPlaceholder) {
      result.thousands = true;
    } else {
      literal.push_back(c);
    }
  }
  result.suffix = std::move(literal);
  return result;
}

// to_chars rather than printf: its point is "." whatever locale the host has set.
std::string GeneralForm(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value,
                                    std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// A magnitude as decimal digits: digits[0] is worth 10^exponent. No digits at all is zero.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// The 15 significant digits of `magnitude`, which is finite and not negative.
DecimalDigits SignificantDigits(double magnitude) {
  char digits[15];
  DecimalDigits result;
  FifteenDigits(magnitude, digits, &result.exponent);
  result.digits.reserve(24);
  result.digits.assign(digits, sizeof digits);
  return result;
}

// The exponent after the "e" of to_chars' scientific form: a sign and two or three digits.
int ScientificExponent(const char* text, const char* end) {
  const bool negative = *text == '-';
  int value = 0;
  for (++text; text < end; ++text) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}

// Keeps the digits down to the `decimals`-th decimal; halves round away from zero, and a carry
// out of the first digit adds a digit in front.
void RoundToDecimals(DecimalDigits* number, int decimals) {
  std::string& digits = number->digits;
  const int keep = number->exponent + 1 + decimals;
  if (keep < 0) {
    digits.clear();
    return;
  }
  if (keep >= static_cast<int>(digits.size())) return;
  const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
  digits.resize(static_cast<std::size_t>(keep));
  if (!up) return;
  int i = keep - 1;
  for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
    digits[static_cast<std::size_t>(i)] = '0';
  if (i >= 0) {
    ++digits[static_cast<std::size_t>(i)];
  } else {
    digits.insert(digits.begin(), '1');
    ++number->exponent;
  }
}

// The digits on either side of the point, as the picture shows them.
struct PointParts {
  std::string integer, fraction;
  bool isZero = false;  // every digit shown is 0: the value prints without a sign
};

// Integer digits are those worth 10^0 and above; the fraction stops at the picture's last
// decimal.
PointParts SplitAtPoint(const DecimalDigits& number, int maxDecimals) {
  PointParts parts;
  const std::string& digits = number.digits;
  for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
    const int power = number.exponent - i;
    if (power >= 0) {
      parts.integer.push_back(digits[static_cast<std::size_t>(i)]);
    } else if (-power <= maxDecimals) {
      parts.fraction.resize(static_cast<std::size_t>(-power - 1), '0');
      parts.fraction.push_back(digits[static_cast<std::size_t>(i)]);
    }
  }
  if (number.exponent >= static_cast<int>(digits.size()) && !digits.empty()) {
    parts.integer.append(static_cast<std::size_t>(number.exponent + 1) - digits.size(), '0');
  }
  const std::size_t firstNonZero = parts.integer.find_first_not_of('0');
  parts.integer.erase(0, firstNonZero == std::string::npos ? parts.integer.size() : firstNonZero);
  parts.isZero =
      parts.integer.empty() && parts.fraction.find_first_not_of('0') == std::string::npos;
  return parts;
}

// Optional decimals go where they are zero; mandatory digits are padded with zeros.
void FitToPicture(const NumberPicture& pic, PointParts* parts) {
  std::string& fraction = parts->fraction;
  while (fraction.size() > static_cast<std::size_t>(pic.minDecimals) && fraction.back() == '0') {
    fraction.pop_back();
  }
  fraction.resize(std::max(fraction.size(), static_cast<std::size_t>(pic.minDecimals)), '0');
  // Only "0" placeholders make digits mandatory: with none, a value that rounds to zero prints
  // no digits at all ("###" shows 0 as an empty text, as the platform does).
  std::string& integer = parts->integer;
  if (integer.size() < static_cast<std::size_t>(pic.minIntDigits)) {
    integer.insert(0, static_cast<std::size_t>(pic.minIntDigits) - integer.size(), '0');
  }
}

void AppendGrouped(std::string* out, const std::string& integer) {
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) out->push_back(',');
    out->push_back(integer[i]);
  }
}

std::string Assemble(const NumberPicture& pic, const PointParts& parts, bool negative) {
  std::string out;
  out.reserve(pic.prefix.size() + parts.integer.size() * 4 / 3 + parts.fraction.size() +
              pic.suffix.size() + 3);
  if (negative && !parts.isZero) out.push_back('-');
  out.append(pic.prefix);
  if (pic.thousands) {
    AppendGrouped(&out, parts.integer);
  } else {
    out.append(parts.integer);
  }
  if (!parts.fraction.empty()) {
    out.push_back('.');
    out.append(parts.fraction);
  }
  out.append(pic.suffix);
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view picture, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const NumberPicture pic = ParsePicture(picture);
  if (!pic.anyPlaceholder) return GeneralForm(value);
  DecimalDigits number = SignificantDigits(std::fabs(value));
  RoundToDecimals(&number, pic.maxDecimals);
  PointParts parts = SplitAtPoint(number, pic.maxDecimals);
  FitToPicture(pic, &parts);
  return Assemble(pic, parts, value < 0);
}

void FifteenDigits(double magnitude, char (&digits)[15], int* exponent) {
  // Whole numbers and short decimals (amounts, quarters) first: when the value times 10^k is a
  // whole number n below 10^15, n / 10^k has at most 15 digits and lies within one rounding of
  // the product (2^-53 of the value) of it, less than half a step of the 15-digit grid, so it is
  // the value rounded to 15 digits. Normal values only, for the same reason as below.
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (magnitude >= std::numeric_limits<double>::min() && magnitude < 1e15) {
    for (int k = 0; k < static_cast<int>(std::size(kScales)); ++k) {
      const double scaled = magnitude * kScales[k];
      if (scaled >= 1e15) break;
      if (scaled != std::floor(scaled)) continue;
      char text[20] = {};
      const char* end =
          std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(scaled)).ptr;
      const auto count = static_cast<std::size_t>(end - text);
      std::copy(text, text + count, digits);
      std::fill(digits + count, digits + sizeof digits, '0');
      *exponent = static_cast<int>(count) - 1 - k;
      return;
    }
  }
  char buffer[40];
  // The shortest text that reads back as the value comes first. When it has at most 15 digits it
  // is also the value rounded to 15 digits: the value lies within half a unit in its last binary
  // place of that text, which is less than half a step of the 15-digit grid, so no other
  // 15-digit number is nearer. The rounding conversion costs several times as much, and every
  // number a grid shows or exports comes here. Subnormal values have fewer binary places than
  // that and always take the rounding conversion.
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
  const auto length = static_cast<std::size_t>(e - buffer);  // "d" or "d.ddd"
  if (length <= 16 && (magnitude == 0 || magnitude >= std::numeric_limits<double>::min())) {
    digits[0] = buffer[0];
    std::size_t count = 1;
    for (std::size_t i = 2; i < length; ++i) digits[count++] = buffer[i];
    std::fill(digits + count, digits + sizeof digits, '0');
    *exponent = ScientificExponent(e + 1, end);
    return;
  }
  end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14)
            .ptr;
  digits[0] = buffer[0];
  std::copy(buffer + 2, buffer + 16, digits + 1);
  *exponent = ScientificExponent(buffer + 17, end);
}

bool TryStrToFloat(std::string_view text, double* out) {
  text = Trim(text);
  if (text.empty()) return false;
  std::size_t pos = 0;
  if (text[pos] == '+' || text[pos] == '-') ++pos;
  const std::size_t numberStart = text[0] == '+' ? 1 : 0;  // from_chars takes no '+'
  std::size_t mantissaDigits = 0;
  while (pos < text.size() && IsDigit(text[pos])) ++pos, ++mantissaDigits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exponentDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (pos != text.size()) return false;
  double value = 0;
  const char* first = text.data() + numberStart;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return false;
  *out = value;
  return true;
}

}  // namespace core
