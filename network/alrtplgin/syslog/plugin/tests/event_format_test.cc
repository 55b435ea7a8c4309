// The pieces of message composition: code tables, level names, line formats, addresses, cuts.
#include "network/alrtplgin/syslog/plugin/event_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

TEST(FormatLineTest, ASplitFormatPrintsWhatFormatLinePrints) {
  struct Case {
    const char* format;
    bool takesValue;
  };
  const Case cases[] = {
      {"Virus: %s", true},    {"%s", true},           {"", false},
      {"100%% of %s", true},  {"%s and %s", true},    {"%d items: %s", true},
      {"ends with %", false}, {"50%% %d %", false},   {"%%s is %s", true},
      {"%", false},           {"a%%%s%%b%s", true},   {"no value", false},
  };
  for (const Case& c : cases) {
    const event_format::LineFormat line = event_format::SplitFormat(c.format);
    EXPECT_EQ(line.takesValue, c.takesValue) << c.format;
    for (const char* value : {"", "X", "%s%%"}) {
      EXPECT_EQ(line.head + (line.takesValue ? value : "") + line.tail,
                event_format::FormatLine(c.format, value))
          << c.format << " with " << value;
    }
  }
}

TEST(FormatPiecesTest, WrittenAddressesAndTimesMatchTheirTexts) {
  setenv("TZ", "UTC0", 1);
  tzset();
  for (const uint32_t seconds : {0u, 9u, 1173085387u, 946684799u, 0xFFFFFFFFu}) {
    char buffer[event_format::kEventTimeSize];
    EXPECT_EQ(event_format::WriteEventTime(seconds, buffer), event_format::EventTimeText(seconds));
  }
  char time[event_format::kEventTimeSize];
  EXPECT_EQ(event_format::WriteEventTime(946684799u, time), "1999-12-31 23:59:59");
  EXPECT_EQ(event_format::WriteEventTime(9u, time), "1970-01-01 00:00:09");

  const unsigned char bytes[4] = {255, 10, 0, 7};
  uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof(address));
  char dotted[event_format::kDottedAddressSize];
  EXPECT_EQ(event_format::WriteDottedAddress(address, dotted), "255.10.0.7");
  const uint32_t widest = 0xFFFFFFFFu;
  EXPECT_EQ(event_format::WriteDottedAddress(widest, dotted), "255.255.255.255");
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

// A log event whose content runs past the content limit: the content keeps its first 1023 bytes,
// wherever the limit falls among the lines.
TEST_F(EventFormatTest, ContentIsCutAtTheLimitHoweverLongTheLines) {
  setenv("TZ", "UTC0", 1);
  tzset();
  const std::filesystem::path catalogue =
      std::filesystem::temp_directory_path() / ("event-format-cut-" + std::to_string(getpid()) +
                                                ".inf");
  std::ofstream(catalogue) << "[EventType]\n3=Security\n[EventID]\n201=User %1 logged off.\n";
  CResourceHolder holder(1252);
  holder.AddResourceFile(catalogue.string(), 1252);

  const std::string fixed =
      "Event type: Security\nLevel: Warning\nDescription: User bob logged off.\nComputer: "
      "\nIP address: 10.1.2.3\nSource: Security log\nEvent time: 2007-03-05 09:03:07\n";
  // Lengths of the whole content around the limit, and names of the longest length read.
  std::vector<std::size_t> nameLengths;
  for (std::size_t total = 1015; total <= 1045; ++total) nameLengths.push_back(total - fixed.size());
  nameLengths.push_back(1024);
  for (const std::size_t length : nameLengths) {
    SCOPED_TRACE(length);
    const std::string name(length, 'N');
    std::vector<char> bytes(kLogEventComputerNameOffset + name.size() + 1, '\0');
    LogEventRecord record{};
    record.eventType = 3;
    record.eventLevel = 2;
    record.eventId = 201;
    record.eventTime = 1173085387;
    std::snprintf(record.insertions, sizeof(record.insertions), "bob");
    std::snprintf(record.furtherText, sizeof(record.furtherText), "Security log");
    const unsigned char ip[4] = {10, 1, 2, 3};
    std::memcpy(&record.ipAddress, ip, sizeof(ip));
    std::memcpy(bytes.data(), &record, sizeof(record));
    std::memcpy(bytes.data() + kLogEventComputerNameOffset, name.c_str(), name.size() + 1);

    SyslogRecord out{};
    ASSERT_TRUE(FormatLogEvent(*reinterpret_cast<const LogEventRecord*>(bytes.data()), holder,
                               &out));
    const std::string whole = "Event type: Security\nLevel: Warning\nDescription: User bob "
                              "logged off.\nComputer: " + name +
                              "\nIP address: 10.1.2.3\nSource: Security log\n"
                              "Event time: 2007-03-05 09:03:07\n";
    EXPECT_EQ(std::string(out.content), whole.substr(0, 1023));
  }
  std::filesystem::remove(catalogue);
}

}  // namespace
