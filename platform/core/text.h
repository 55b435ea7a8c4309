// Small byte-text helpers used all over the code base. Text is 8-bit; these helpers look at
// bytes only, never at characters.
//
// Trimming is safe on text of every code page we use: no trail byte of GBK, GB18030, Big5 or
// UTF-8 is at or below 0x20. Case mapping is not: GBK and Big5 trail bytes run from 0x40, so a
// double-byte character may contain an ASCII letter byte that AsciiUpper/AsciiLower change and
// EqualsIgnoreCase matches without regard to case. That is the byte-wise behaviour the
// libraries were written against (keywords, field names, conditions); do not rely on it to
// compare free text.
//
// Thread safety: pure functions. Allocation only where a std::string is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Removes leading and trailing bytes at or below 0x20 (blank and control characters).
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Upper- or lower-cases the ASCII letters only; every other byte is kept.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// Byte-wise comparison that treats ASCII letters without regard to case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Integer parsing: one family, three readers, each for its own kind of text.
//
//   ParseDecimal       the whole text is one decimal integer: an optional "+" or "-", then one or
//                      more digits "0"-"9", and nothing else. Leading zeros are fine ("007").
//                      Blanks are not skipped: callers that allow blanks around a number trim
//                      them first (core::Trim), so that where blanks count shows at the call.
//                      For values that must be read exactly (settings, data, typed numbers).
//   ParseDecimalOrHex  as ParseDecimal, or after the optional sign "0x" or "0X" and one or more
//                      hexadecimal digits in either case ("-0x1f" is -31). For numbers people
//                      type on command lines. The hexadecimal digits give the magnitude, not a
//                      bit pattern: "0xFFFFFFFF" is 4294967295 and does not fit an int32.
//   LeadingInt         what C's atoi reads from the front of any text, and never fails: white
//                      space (blank, tab, CR, LF, VT, FF) skipped, an optional sign, then digits
//                      up to the first non-digit; 0 when there are no digits. For settings and
//                      stored values that are "leading-number parsed" (0 for non-numbers) and
//                      for placeholders such as "%1" whose number is read that way.
//
// Overflow. The strict readers answer false when the value does not fit the target type, however
// many digits the text has. LeadingInt clamps to [INT_MIN, INT_MAX] as the platform's atoi does
// (C leaves overflow undefined); INT_MIN itself is reachable.
//
// Failure. The strict readers answer false and leave `*value` unchanged on any failure.
// LeadingInt's second form always stores the value and answers whether any digit was seen.
[[nodiscard]] bool ParseDecimal(std::string_view text, std::int32_t* value);
[[nodiscard]] bool ParseDecimal(std::string_view text, std::int64_t* value);
[[nodiscard]] bool ParseDecimalOrHex(std::string_view text, std::int32_t* value);
[[nodiscard]] bool ParseDecimalOrHex(std::string_view text, std::int64_t* value);
[[nodiscard]] int LeadingInt(std::string_view text);
[[nodiscard]] bool LeadingInt(std::string_view text, int* value);

// Writes `value` in decimal at `out`, with leading zeros up to `minDigits` digits; answers the
// end. `out` must have room for max(10, minDigits) characters. No NUL is written.
char* WriteDecimal(char* out, unsigned value, int minDigits = 1);

// Every occurrence of `from` replaced by `to`, scanning left to right without rescanning the
// replacement; an empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace core
