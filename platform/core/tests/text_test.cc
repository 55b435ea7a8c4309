#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace core {
namespace {

using namespace std::string_view_literals;

struct TrimCase {
  std::string_view text, both, left, right;
};

TEST(TextTest, TrimDropsBytesUpToBlankOnly) {
  const TrimCase cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b \t", "a b", "a b \t", "  a b"},
      {"\x01x\x1F", "x", "x\x1F", "\x01x"},
      {"\0z\0"sv, "z", "z\0"sv, "\0z"sv},
      // 0x21 and bytes above 0x7F are text: a GBK full-width blank is not trimmed.
      {"!\xA1\xA1", "!\xA1\xA1", "!\xA1\xA1", "!\xA1\xA1"},
      {"\x7F", "\x7F", "\x7F", "\x7F"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trim(c.text), c.both) << '"' << c.text << '"';
    EXPECT_EQ(TrimLeft(c.text), c.left) << '"' << c.text << '"';
    EXPECT_EQ(TrimRight(c.text), c.right) << '"' << c.text << '"';
  }
}

TEST(TextTest, CaseMappingTouchesAsciiLettersOnly) {
  const struct {
    std::string_view text, upper, lower;
  } cases[] = {
      {"select Name_1 from T", "SELECT NAME_1 FROM T", "select name_1 from t"},
      {"@[`{", "@[`{", "@[`{"},  // neighbours of the letter ranges
      {"\xE9\xC9\xD6\xD0", "\xE9\xC9\xD6\xD0", "\xE9\xC9\xD6\xD0"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(AsciiLower(c.text), c.lower) << c.text;
  }
}

TEST(TextTest, EqualsIgnoreCaseFoldsOnlyLetters) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"LogTime", "LOGTIME", true},
      {"", "", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"\xE9", "\xC9", false},  // Latin-1 letters are not folded
      {"a\0b"sv, "A\0B"sv, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(TextTest, LeadingIntReadsSignAndDigitsAndClamps) {
  const struct {
    std::string_view text;
    int value;
    bool digits;
  } cases[] = {
      {"42abc", 42, true},
      {" \t\n-17", -17, true},
      {"+5", 5, true},
      {"3.9", 3, true},
      {"1 2", 1, true},
      {"0x1A", 0, true},
      {"007", 7, true},
      {"", 0, false},
      {"abc", 0, false},
      {"-", 0, false},
      {"- 5", 0, false},
      {"\xA3\xB1", 0, false},  // a full-width digit is not a digit
      {"2147483647", INT_MAX, true},
      {"2147483648", INT_MAX, true},
      {"-2147483648", INT_MIN, true},
      {"-2147483649", INT_MIN, true},
      {"99999999999999999999999999", INT_MAX, true},
      {"-99999999999999999999999999", INT_MIN, true},
  };
  for (const auto& c : cases) {
    int value = 12345;
    EXPECT_EQ(LeadingInt(c.text, &value), c.digits) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(LeadingInt(c.text), c.value) << c.text;
  }
}

// One row per text, read by all four strict readers; "-" marks a text a reader refuses. The
// columns show where the readers differ on purpose: hexadecimal only in the *OrHex pair, and the
// range of the target type.
TEST(TextTest, StrictReadersAcceptExactlyOneWholeNumber) {
  constexpr std::int64_t kNo = std::numeric_limits<std::int64_t>::min() + 1;  // refused
  const struct {
    std::string_view text;
    std::int64_t decimal32, decimal64, hex32, hex64;
  } cases[] = {
      {"0", 0, 0, 0, 0},
      {"42", 42, 42, 42, 42},
      {"+42", 42, 42, 42, 42},
      {"-42", -42, -42, -42, -42},
      {"007", 7, 7, 7, 7},
      {"-0", 0, 0, 0, 0},
      {"", kNo, kNo, kNo, kNo},
      {"+", kNo, kNo, kNo, kNo},
      {"-", kNo, kNo, kNo, kNo},
      {"+-5", kNo, kNo, kNo, kNo},
      {"--5", kNo, kNo, kNo, kNo},
      {" 5", kNo, kNo, kNo, kNo},  // blanks are the caller's to trim
      {"5 ", kNo, kNo, kNo, kNo},
      {"- 5", kNo, kNo, kNo, kNo},
      {"5x", kNo, kNo, kNo, kNo},
      {"3.0", kNo, kNo, kNo, kNo},
      {"1e3", kNo, kNo, kNo, kNo},
      {"\xA3\xB1", kNo, kNo, kNo, kNo},  // a full-width digit is not a digit
      {"0x1f", kNo, kNo, 31, 31},
      {"0X1F", kNo, kNo, 31, 31},
      {"-0x1f", kNo, kNo, -31, -31},
      {"+0x10", kNo, kNo, 16, 16},
      {"0x", kNo, kNo, kNo, kNo},
      {"0x-1", kNo, kNo, kNo, kNo},
      {"0xg", kNo, kNo, kNo, kNo},
      {"x10", kNo, kNo, kNo, kNo},
      {"1f", kNo, kNo, kNo, kNo},  // hexadecimal digits need the prefix
      {"0x0000000000000000001", kNo, kNo, 1, 1},
      {"2147483647", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {"2147483648", kNo, 2147483648, kNo, 2147483648},
      {"-2147483648", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {"-2147483649", kNo, -2147483649, kNo, -2147483649},
      {"0x7fffffff", kNo, kNo, INT32_MAX, INT32_MAX},
      {"0xFFFFFFFF", kNo, kNo, kNo, 4294967295},  // a magnitude, not a bit pattern
      {"-0x80000000", kNo, kNo, INT32_MIN, INT32_MIN},
      {"9223372036854775807", kNo, INT64_MAX, kNo, INT64_MAX},
      {"9223372036854775808", kNo, kNo, kNo, kNo},
      {"-9223372036854775808", kNo, INT64_MIN, kNo, INT64_MIN},
      {"-9223372036854775809", kNo, kNo, kNo, kNo},
      {"0x8000000000000000", kNo, kNo, kNo, kNo},
      {"-0x8000000000000000", kNo, kNo, kNo, INT64_MIN},
      {"000000000000000000000000000042", 42, 42, 42, 42},
      {"99999999999999999999999999", kNo, kNo, kNo, kNo},
  };
  // A failed read must leave the target alone, so the sentinel shows both outcomes.
  const auto read32 = [](auto reader, std::string_view text) -> std::int64_t {
    std::int32_t value = 12345;
    const bool ok = reader(text, &value);
    if (!ok) return value == 12345 ? kNo : kNo + 1;
    return value;
  };
  const auto read64 = [](auto reader, std::string_view text) -> std::int64_t {
    std::int64_t value = 12345;
    const bool ok = reader(text, &value);
    if (!ok) return value == 12345 ? kNo : kNo + 1;
    return value;
  };
  const auto decimal32 = [](std::string_view t, std::int32_t* v) { return ParseDecimal(t, v); };
  const auto decimal64 = [](std::string_view t, std::int64_t* v) { return ParseDecimal(t, v); };
  const auto hex32 = [](std::string_view t, std::int32_t* v) { return ParseDecimalOrHex(t, v); };
  const auto hex64 = [](std::string_view t, std::int64_t* v) { return ParseDecimalOrHex(t, v); };
  for (const auto& c : cases) {
    EXPECT_EQ(read32(decimal32, c.text), c.decimal32) << "ParseDecimal/32 " << c.text;
    EXPECT_EQ(read64(decimal64, c.text), c.decimal64) << "ParseDecimal/64 " << c.text;
    EXPECT_EQ(read32(hex32, c.text), c.hex32) << "ParseDecimalOrHex/32 " << c.text;
    EXPECT_EQ(read64(hex64, c.text), c.hex64) << "ParseDecimalOrHex/64 " << c.text;
  }
}

// The three readers side by side on the texts where they part ways on purpose.
TEST(TextTest, ReadersDifferOnlyWhereDocumented) {
  const struct {
    std::string_view text;
    bool strictDecimal, strictHex;
    int leading;
  } cases[] = {
      {"12", true, true, 12},
      {" 12", false, false, 12},               // only the leading reader skips blanks
      {"12abc", false, false, 12},             // ... and stops at the first non-digit
      {"0x10", false, true, 0},                // only the hexadecimal reader knows the prefix
      {"abc", false, false, 0},                // the leading reader never fails
      {"99999999999", false, false, INT_MAX},  // strict readers refuse, the leading one clamps
  };
  for (const auto& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ParseDecimal(c.text, &value), c.strictDecimal) << c.text;
    EXPECT_EQ(ParseDecimalOrHex(c.text, &value), c.strictHex) << c.text;
    EXPECT_EQ(LeadingInt(c.text), c.leading) << c.text;
  }
}

TEST(TextTest, WriteDecimalPadsToItsMinimumOnly) {
  struct Case {
    unsigned value;
    int minDigits;
    const char* expected;
  };
  for (const Case& c :
       {Case{0, 1, "0"}, Case{7, 2, "07"}, Case{2007, 4, "2007"}, Case{42, 4, "0042"},
        Case{123456, 2, "123456"}, Case{0, 0, "0"}, Case{UINT_MAX, 1, "4294967295"}}) {
    char buffer[16];
    char* end = WriteDecimal(buffer, c.value, c.minDigits);
    EXPECT_EQ(std::string(+buffer, end), c.expected) << c.value << " " << c.minDigits;
  }
}

TEST(TextTest, ReplaceAllDoesNotRescanReplacements) {
  const struct {
    std::string_view text, from, to, expected;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "a", "aa"},
      {"abcabc", "bc", "X", "aXaX"},
      {"a.b.c", ".", "", "abc"},
      {"abc", "", "X", "abc"},
      {"abc", "abcd", "X", "abc"},
      {"", "a", "b", ""},
      {"'it''s'", "'", "''", "''it''''s''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected)
        << c.text << " [" << c.from << " -> " << c.to << "]";
  }
}

}  // namespace
}  // namespace core
