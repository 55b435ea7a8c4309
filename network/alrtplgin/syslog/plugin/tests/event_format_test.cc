// The pieces of message composition: code tables, level names, line formats, addresses, cuts.
#include "network/alrtplgin/syslog/plugin/event_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/module_state.h"

namespace {

class EventFormatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = LoadLibraryA(UIRES_1252_PATH);
    ASSERT_NE(library_, nullptr);
    AfxSetResourceHandle(library_);
  }
  static void TearDownTestSuite() {
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(library_);
  }

  static HMODULE library_;
};

HMODULE EventFormatTest::library_ = nullptr;

TEST_F(EventFormatTest, CodeTablesNameTheirCodes) {
  struct Case {
    std::span<const CodeName> table;
    uint16_t code;
    const char* name;
  };
  const Case cases[] = {
      {kDetectionNames, 17, "File monitor"},
      {kDetectionNames, 82, "Instant messaging monitor"},
      {kDetectionNames, 0, ""},
      {kActionNames, 0, "No action"},
      {kActionNames, 23, "Process stopped"},
      {kActionNames, 12, ""},
      {kActionNames, 0xFFFF, "Unknown action"},
      {kVirusTypeNames, 14, "Suspicious program"},
      {kVirusTypeNames, 15, ""},
      {kVirusTypeNames, 0xFFFF, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupCodeName(c.table, c.code), c.name) << c.code;
}

TEST_F(EventFormatTest, OnlyTheFirstFiftyEntriesAreSearched) {
  std::vector<CodeName> table;
  for (int i = 0; i < 60; ++i) table.push_back({i, 92});
  table[3] = {3, 93};
  EXPECT_EQ(LookupCodeName(table, 3), "Cleaned");
  EXPECT_EQ(LookupCodeName(table, 49), "No action");
  EXPECT_EQ(LookupCodeName(table, 50), "");
}

TEST_F(EventFormatTest, LevelNames) {
  const std::pair<int, const char*> cases[] = {
      {1, "Error"}, {2, "Warning"}, {3, "Information"}, {0, ""}, {4, ""}, {-1, ""}};
  for (const auto& [level, name] : cases) EXPECT_EQ(LevelName(level), name) << level;
}

TEST(FormatLineTest, FillsTheFirstTextArgumentOnly) {
  struct Case {
    const char* format;
    const char* value;
    const char* line;
  };
  const Case cases[] = {
      {"Virus: %s", "X", "Virus: X"},
      {"%s", "", ""},
      {"", "X", ""},
      {"100%% of %s", "disk", "100% of disk"},
      {"%s and %s", "a", "a and %s"},
      {"%d items: %s", "7", "%d items: 7"},
      {"ends with %", "X", "ends with %"},
      {"value %s", "%s%d", "value %s%d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(event_format::FormatLine(c.format, c.value), c.line) << c.format;
  }
}

TEST(FormatPiecesTest, AddressesTimesAndCuts) {
  const unsigned char bytes[4] = {192, 168, 0, 254};
  uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof(address));
  EXPECT_EQ(event_format::DottedAddress(address), "192.168.0.254");
  EXPECT_EQ(event_format::DottedAddress(0), "0.0.0.0");

  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(event_format::EventTimeText(1173085387), "2007-03-05 09:03:07");
  EXPECT_EQ(event_format::EventTimeText(0), "1970-01-01 00:00:00");
  EXPECT_EQ(event_format::EventTimeText(0xFFFFFFFFu), "2106-02-07 06:28:15");

  struct Cut {
    const char* text;
    std::size_t limit;
    int codePage;
    const char* kept;
  };
  const Cut cuts[] = {
      {"abcdef", 3, 1252, "abc"},
      {"abc", 3, 1252, "abc"},
      {"ab\xC4\xE3", 3, 936, "ab"},
      {"ab\xC4\xE3", 4, 936, "ab\xC4\xE3"},
      {"ab\xC4\xE3", 3, 1252, "ab\xC4"},
  };
  for (const Cut& c : cuts) {
    EXPECT_EQ(event_format::CutText(c.text, c.limit, c.codePage), c.kept) << c.text;
  }
}

}  // namespace
