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

// The leading decimal number of a text: leading white space (blank, tab, CR, LF, VT, FF)
// skipped, an optional sign, then digits up to the first non-digit; 0 when there are no digits.
// Values beyond the range of int are clamped to it. The second form always stores the value and
// answers whether any digit was seen.
int LeadingInt(std::string_view text);
bool LeadingInt(std::string_view text, int* value);

// Writes `value` in decimal at `out`, with leading zeros up to `minDigits` digits; answers the
// end. `out` must have room for max(10, minDigits) characters. No NUL is written.
char* WriteDecimal(char* out, unsigned value, int minDigits = 1);

// Every occurrence of `from` replaced by `to`, scanning left to right without rescanning the
// replacement; an empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace core
