#include "platform/core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace core {
namespace {

constexpr double kSentinel = -123456.75;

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
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.picture, c.value), c.text) << c.picture << " " << c.value;
  }
}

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
    double value = kSentinel;
    EXPECT_EQ(TryStrToFloat(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : kSentinel) << c.text;
  }
}

}  // namespace
}  // namespace core
