// Line formats of the string table, and the table of a language library.
#include "network/alrtplgin/syslog/resources/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rebuilds the line a formatter would print: the head, then the value only when the format takes
// one, then the tail. The value is pasted in as plain text.
std::string Print(const LineFormat& line, const std::string& value) {
  return line.head + (line.takesValue ? value : "") + line.tail;
}

// Only the first "%s" splits the format into head and tail, and "%%" becomes "%". Other
// conversions, a second "%s" and a lone trailing "%" stay literal. For example, "a%%%s%%b%s" gives
// head "a%" and tail "%b%s".
TEST(StringTableTest, LineFormatsFillTheFirstTextArgumentOnly) {
  struct Case {
    const char* format;
    bool takesValue;
    const char* withX;  // the line with the value "X"
  };
  const Case cases[] = {
      {"Virus: %s", true, "Virus: X"},
      {"%s", true, "X"},
      {"", false, ""},
      {"100%% of %s", true, "100% of X"},
      {"%s and %s", true, "X and %s"},
      {"%d items: %s", true, "%d items: X"},
      {"ends with %", false, "ends with %"},
      {"50%% %d %", false, "50% %d %"},
      {"%%s is %s", true, "%s is X"},
      {"%", false, "%"},
      {"a%%%s%%b%s", true, "a%X%b%s"},
      {"no value", false, "no value"},
  };
  for (const Case& c : cases) {
    const LineFormat line = SplitLineFormat(c.format);
    EXPECT_EQ(line.takesValue, c.takesValue) << c.format;
    EXPECT_EQ(Print(line, "X"), c.withX) << c.format;
    // The value is copied as it is, never read as a format.
    std::string withOdd = c.withX;
    // The expected line swaps the single "X" for the raw value. Formats that take no value have no
    // "X" and stay unchanged.
    if (c.takesValue) withOdd.replace(withOdd.find('X'), 1, "%s%%");
    EXPECT_EQ(Print(line, "%s%%"), withOdd) << c.format;
  }
}

TEST(StringTableTest, TextsOfALanguageLibrary) {
  HMODULE library = LoadLibraryA(UIRES_1252_PATH);
  ASSERT_NE(library, nullptr);
  const StringTable& table = StringTable::Of(library);
  // Of hands back the same table object for the same library on repeated calls.
  EXPECT_EQ(&StringTable::Of(library), &table);
  std::string scratch;
  EXPECT_EQ(table.Text(11, scratch), "Error");
  EXPECT_EQ(table.Text(12, scratch), "Warning");
  // Id 0 and ids past the table size give empty text rather than a failure.
  EXPECT_EQ(table.Text(0, scratch), "");
  EXPECT_EQ(table.Text(kStringTableSize + 1000, scratch), "");
  EXPECT_EQ(table.CodePage(), 1252);
  const LineFormat* line = table.Line(11);
  ASSERT_NE(line, nullptr);
  // "Error" has no "%s", so it prints unchanged whatever value is passed.
  EXPECT_EQ(Print(*line, "v"), "Error");
  // Line gives no format at kStringTableSize, so valid ids lie below it.
  EXPECT_EQ(table.Line(kStringTableSize), nullptr);
  FreeLibrary(library);
}

}  // namespace
