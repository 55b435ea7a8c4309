#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <climits>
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

TEST(TextTest, WriteDecimalPadsToItsMinimumOnly) {
  struct Case {
    unsigned value;
    int minDigits;
    const char* expected;
  };
  for (const Case& c : {Case{0, 1, "0"}, Case{7, 2, "07"}, Case{2007, 4, "2007"},
                        Case{42, 4, "0042"}, Case{123456, 2, "123456"}, Case{0, 0, "0"},
                        Case{UINT_MAX, 1, "4294967295"}}) {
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
