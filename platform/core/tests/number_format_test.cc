/*
 * Checks the number formatting and parsing routines against fixed tables and against the C
 * library's printf conversions. NumberPictures passes each picture and double to FormatFloat and
 * compares the whole text. ParsesDecimalNumbers runs TryStrToFloat and uses a sentinel to show
 * that a refused text leaves the output untouched. AwkwardDoubles builds one list of boundary,
 * extreme and pseudo-random doubles, and the last two tests both use it. They compare
 * FifteenDigits with the "%.14e" mantissa and exponent, and Variant's byte-string text with
 * "%.15g" after its exponent is rewritten.
 */
#include "platform/core/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/variant.h"

namespace core {
namespace {

// No row of the parse table expects this value, so finding it after a call shows that the output
// was not written.
constexpr double kSentinel = -123456.75;

// Each row fixes a picture, a double and the exact text, signs and literal pieces included.
TEST(NumberFormatTest, NumberPictures) {
  const struct {
    std::string_view picture;
    double value;
    std::string_view text;
  } cases[] = {
      // The 15-digit decimal form is rounded, so typed halves round away from zero.
      {"#0.00", 2.675, "2.68"},
      {"#0.00", -2.675, "-2.68"},
      {"#0.00", 1.005, "1.01"},
      {"#0.00", 9.995, "10.00"},
      {"#0.00", 1234.5, "1234.50"},
      {"#0.00", 0, "0.00"},
      {"#0.00", -0.0, "0.00"},
      {"#0.00", -0.004, "0.00"},  // rounds to zero: no sign
      {"#0.00", -0.005, "-0.01"},
      {"#0.00", -1e-5, "0.00"},  // below the last decimal's half: no digit kept, no sign
      {"#0", 2.5, "3"},
      {"#0", -2.5, "-3"},
      {"#0", -0.4, "0"},
      {"#0", 0.5, "1"},
      {"#0", 1.5e15, "1500000000000000"},
      {"###0", 1234567.5, "1234568"},
      {"#0.0000", 2.99999, "3.0000"},
      {"#0.0000", -2.7, "-2.7000"},
      {"#0.000000", 12.345, "12.345000"},
      {"#0.000000", 5e-7, "0.000001"},
      {"#0.000000", 4e-7, "0.000000"},
      {"#0.000", 0.0005, "0.001"},
      {"#0.0000000000", 1.0 / 3, "0.3333333333"},
      {"#0.0000000000", 2.0 / 3, "0.6666666667"},
      {"###############", 123456789012345.0, "123456789012345"},
      {"###############", 1234.5, "1235"},
      // No "0" placeholder, no mandatory digit: what rounds to zero prints nothing.
      {"###############", 0, ""},
      {"###############", -0.0, ""},
      {"###############", 0.4, ""},
      {"###############", -0.4, ""},
      {"###############", 0.5, "1"},
      {"###############", -0.5, "-1"},
      {"###############", 1, "1"},
      {"###############", -1, "-1"},
      {"###############", -1234.5, "-1235"},
      {"###", 0.0001, ""},
      {"#.##", 0, ""},
      {"#.##", 0.004, ""},
      {"#,###", 0, ""},
      {"\"x\"#'y'", 0, "xy"},  // the literals stay
      {"#0", 0, "0"},
      {"0.#", 0, "0"},
      {".0", 0, ".0"},
      {"###############", 1e20, "100000000000000000000"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0.00", 999.995, "1,000.00"},
      {"#,##0.00", 12, "12.00"},
      {"#,##0.00", 0, "0.00"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1.5, "1.5"},
      {"#.##", 2, "2"},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1.256, "1.26"},
      {"0.0#", 2, "2.0"},
      {"0000", 42, "0042"},
      {"\"No.\"#0 'pcs'", 5, "No.5 pcs"},
      {"#0", std::nan(""), "NAN"},
      {"#0", -std::numeric_limits<double>::infinity(), "-INF"},
      {"", 2.5, "2.5"},
  };
  // The picture and the value go into the failure message, so a mismatch names its row.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.picture, c.value), c.text) << c.picture << " " << c.value;
  }
}

// Blanks around the number, a lone leading sign, a missing integer or fraction part and an
// exponent are accepted. Hexadecimal, the inf and nan words, grouping separators, doubled signs
// and a value past the double range (1e400) are refused.
TEST(NumberFormatTest, ParsesDecimalNumbers) {
  const struct {
    std::string_view text;
    bool ok;
    double value;
  } cases[] = {
      {"2.675", true, 2.675}, {" -1e3 ", true, -1000}, {"+5", true, 5},     {".5", true, 0.5},
      {"5.", true, 5},        {"1E+2", true, 100},     {"-0.0", true, 0},   {"007", true, 7},
      {"", false, 0},         {"+", false, 0},         {"-", false, 0},     {".", false, 0},
      {"e5", false, 0},       {"1e", false, 0},        {"1e+", false, 0},   {"1.2.3", false, 0},
      {"0x10", false, 0},     {"inf", false, 0},       {"nan", false, 0},   {"1,000", false, 0},
      {"1 000", false, 0},    {"--1", false, 0},       {"1e400", false, 0}, {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    // The output is reset for every row, so a refused text must leave exactly kSentinel behind.
    double value = kSentinel;
    EXPECT_EQ(TryStrToFloat(c.text, &value), c.ok) << c.text;
    // On failure the expected value is the sentinel itself, so the check fails if TryStrToFloat
    // wrote anything, even zero.
    EXPECT_EQ(value, c.ok ? c.value : kSentinel) << c.text;
  }
}

// Doubles where a shortcut through the shortest round-trip text could go wrong: decade and
// binary boundaries a unit in the last place apart, halves at the 15th digit, long decimals,
// the extremes; then random bit patterns, quarters and short decimals.
std::vector<double> AwkwardDoubles() {
  // 999999999999999.4 and .5 sit on either side of a half in the 16th digit. A run of sixteen
  // nines carries into a power of ten at 15 digits. 0.000099999999999999995 lies beside 0.0001.
  // 5e-324, min() and max() are the smallest subnormal, the smallest normal and the largest finite
  // double.
  std::vector<double> values = {0.0,
                                2.675,
                                0.1,
                                1.0 / 3,
                                123456789012345.5,
                                999999999999999.4,
                                999999999999999.5,
                                9999999999999999.0,
                                0.000099999999999999995,
                                0.0001,
                                1e15,
                                1e16,
                                1e-5,
                                5e-324,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max()};
  // Adds 61 decades from 1e-30 to 1e30, each with its neighbour one unit in the last place below
  // and above. 1e308 only gives the upward direction for nextafter.
  for (int power = -30; power <= 30; ++power) {
    const double decade = std::pow(10.0, power);
    values.push_back(decade);
    values.push_back(std::nextafter(decade, 0.0));
    values.push_back(std::nextafter(decade, 1e308));
  }
  // With a fixed seed the list is the same on every run, so a failing value can be reproduced.
  std::mt19937_64 random(20261217);
  // Each round adds three or four values, so the random part adds at most 800000 entries.
  for (int i = 0; i < 200000; ++i) {
    // Clearing the top bit gives a non-negative double with any exponent and mantissa; the
    // isfinite check drops the NaN and infinity patterns.
    double bits = std::bit_cast<double>(random() & 0x7fffffffffffffffULL);
    if (std::isfinite(bits)) values.push_back(bits);
    // Quarters up to 999999.75, all exact in binary.
    values.push_back(static_cast<double>(random() % 4000000) / 4);
    // Values with three decimals up to 99999.999.
    values.push_back(static_cast<double>(random() % 100000000) / 1000);
    // Integers of up to 15 digits, scaled down by 10^0 to 10^19.
    values.push_back(static_cast<double>(random() % 1000000000000000ULL) /
                     std::pow(10.0, static_cast<int>(random() % 20)));
  }
  return values;
}

TEST(NumberFormatTest, FifteenDigitsAgreeWithTheCorrectlyRoundedConversion) {
  for (const double value : AwkwardDoubles()) {
    char expected[40];
    // "%.14e" writes one digit, a point, 14 digits, "e" and a signed exponent, which is 15
    // significant digits rounded by the C library.
    std::snprintf(expected, sizeof expected, "%.14e", value);  // "d.dddddddddddddde±XX"
    // The digits are read back with explicit lengths, 1 and then 14, so the buffer needs no
    // terminator.
    char digits[15];
    // 99 lies outside every exponent a finite double has, so a call that never sets it fails the
    // comparison.
    int exponent = 99;
    FifteenDigits(value, digits, &exponent);
    // Rebuilds the "d.ddd…e" prefix from the 15 digits and compares it with the first 17 printed
    // characters; for 2.675 both read "2.67500000000000e".
    ASSERT_EQ(std::string(digits, 1) + "." + std::string(digits + 1, 14) + "e",
              std::string(expected, 17))
        << value;
    // atoi reads the signed exponent after the "e", such as "+00" or "-05", as a plain integer.
    ASSERT_EQ(exponent, std::atoi(expected + 17)) << value;
  }
}

// A double as text is "%.15g" with the exponent written as "E" and its bare number.
TEST(NumberFormatTest, DoubleTextIsTheFifteenDigitGeneralForm) {
  for (const double magnitude : AwkwardDoubles()) {
    for (const double value : {magnitude, -magnitude}) {
      // "%.15g" prints -0.0 as "-0", while Variant gives "0" for negative zero (see the ConvertTo
      // table), so zero cannot be compared with printf here.
      if (value == 0) continue;
      char printed[40];
      std::snprintf(printed, sizeof printed, "%.15g", value);
      std::string expected = printed;
      // printf writes exponents such as "e+20" or "e-05"; atoi and to_string turn them into the
      // bare "E20" and "E-5".
      if (const std::size_t e = expected.find('e'); e != std::string::npos) {
        expected = expected.substr(0, e) + "E" + std::to_string(std::atoi(printed + e + 1));
      }
      // Must match character for character: 1e20 gives "1E20" and 1/3 gives "0.333333333333333".
      ASSERT_EQ(Variant(value).ToByteString(), expected) << printed;
    }
  }
}

}  // namespace
}  // namespace core
