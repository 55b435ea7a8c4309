// Message composition through its entry points: code tables, level names, descriptions, times,
// addresses and cuts, with the texts of the English language library.
#include "network/alrtplgin/syslog/plugin/event_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/resources/resource_holder.h"
#include "platform/mfc/module_state.h"
#include "testing/scoped_env.h"

namespace {

// Shares one loaded language library across every test of the suite. It is loaded once in
// SetUpTestSuite and released once in TearDownTestSuite. Subclasses and later tests may point the
// resource handle elsewhere, and must point it back at library_ before the suite ends.
class EventFormatTest : public ::testing::Test {
 protected:
  // Makes the 1252 language library the resource handle, so every text the formatters look up
  // comes from that library. An assertion failure here stops the whole suite before any test runs.
  static void SetUpTestSuite() {
    library_ = LoadLibraryA(UIRES_1252_PATH);
    ASSERT_NE(library_, nullptr);
    AfxSetResourceHandle(library_);
  }
  // Hands the resource handle back to the module's own instance before the library is freed, so
  // the handle never names an unloaded module.
  static void TearDownTestSuite() {
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(library_);
  }

  // Module of the 1252 language library, set by SetUpTestSuite and read by tests that switch
  // libraries and then restore it.
  static HMODULE library_;
};

HMODULE EventFormatTest::library_ = nullptr;

// The content of a virus event, split into its lines.
std::vector<std::string> Lines(const char* content) {
  std::vector<std::string> lines;
  std::string text(content);
  // Empty content gives no lines. Each line is taken without its '\n'.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // Text after the last '\n' is dropped, so a content cut in the middle of a line yields only
    // its complete lines.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Builds a virus event whose codes all have names in the 1252 library. Tests change one field at a
// time from this base. The record starts zero-filled, so every text field not written here stays
// empty and NUL-terminated.
VirusEventRecord VirusEvent() {
  VirusEventRecord record{};
  record.detectionCode = 17;
  record.virusId = 424242;  // no common service library here: the unknown-virus text
  record.actionCode = 3;
  record.virusTypeCode = 4;
  // 1173085387 seconds after the epoch is 2007-03-05 09:03:07 in UTC, the time expected in the
  // event-time lines.
  record.eventTime = 1173085387;
  std::snprintf(record.firstText, sizeof(record.firstText), "eicar.com");
  std::snprintf(record.secondText, sizeof(record.secondText), "details");
  std::snprintf(record.computerName, sizeof(record.computerName), "PC01");
  const unsigned char ip[4] = {192, 168, 0, 254};
  std::memcpy(&record.ipAddress, ip, sizeof(ip));
  return record;
}

// Each code is tried in its own field of an otherwise fixed event. The test then reads the one
// line that names that field.
TEST_F(EventFormatTest, CodeTablesNameTheirCodes) {
  enum Field { kDetection, kAction, kVirusType };
  struct Case {
    Field field;
    uint16_t code;
    const char* line;
  };
  // A code with no table entry keeps its label with an empty value; the detection code 0, the
  // action code 12 and the virus type 15 all do. In the action table, 0xFFFF alone has a text of
  // its own, "Unknown action". The virus-type table has none.
  const Case cases[] = {
      {kDetection, 17, "Detected by: File monitor"},
      {kDetection, 82, "Detected by: Instant messaging monitor"},
      {kDetection, 0, "Detected by: "},
      {kAction, 0, "Action taken: No action"},
      {kAction, 23, "Action taken: Process stopped"},
      {kAction, 12, "Action taken: "},
      {kAction, 0xFFFF, "Action taken: Unknown action"},
      {kVirusType, 14, "Virus type: Suspicious program"},
      {kVirusType, 15, "Virus type: "},
      {kVirusType, 0xFFFF, "Virus type: "},
  };
  for (const Case& c : cases) {
    VirusEventRecord record = VirusEvent();
    // Points at the field this case changes, so one loop serves all three tables.
    uint16_t* field = c.field == kDetection ? &record.detectionCode
                      : c.field == kAction  ? &record.actionCode
                                            : &record.virusTypeCode;
    *field = c.code;
    SyslogRecord out{};
    FormatVirusEvent(record, &out);
    const std::vector<std::string> lines = Lines(out.content);
    // A virus event always has nine lines. A different count means the layout moved and the index
    // below would read the wrong line.
    ASSERT_EQ(lines.size(), 9u) << out.content;
    const std::size_t index = c.field == kDetection ? 3 : c.field == kAction ? 1 : 2;
    EXPECT_EQ(lines[index], c.line) << c.code;
  }
}

TEST_F(EventFormatTest, VirusEventLinesTimesAndAddresses) {
  // With TZ set to UTC0, event times are formatted in UTC. The scoped value is restored when the
  // test ends.
  const sltest::ScopedEnv zone("TZ", "UTC0");
  struct Case {
    uint32_t seconds;
    unsigned char ip[4];
    const char* time;
    const char* address;
  };
  // 0xFFFFFFFF formats as 2106-02-07 06:28:15, so the event time is read as an unsigned 32-bit
  // count of seconds. The zero and all-255 addresses show that every octet is printed as a plain
  // decimal.
  const Case cases[] = {
      {1173085387,
       {192, 168, 0, 254},
       "Event time: 2007-03-05 09:03:07",
       "IP address: 192.168.0.254"},
      {0, {0, 0, 0, 0}, "Event time: 1970-01-01 00:00:00", "IP address: 0.0.0.0"},
      {9, {255, 10, 0, 7}, "Event time: 1970-01-01 00:00:09", "IP address: 255.10.0.7"},
      {946684799,
       {255, 255, 255, 255},
       "Event time: 1999-12-31 23:59:59",
       "IP address: 255.255.255.255"},
      {0xFFFFFFFFu, {1, 2, 3, 4}, "Event time: 2106-02-07 06:28:15", "IP address: 1.2.3.4"},
      {60, {99, 100, 199, 42}, "Event time: 1970-01-01 00:01:00", "IP address: 99.100.199.42"},
      {3600, {9, 90, 109, 200}, "Event time: 1970-01-01 01:00:00", "IP address: 9.90.109.200"},
  };
  for (const Case& c : cases) {
    VirusEventRecord record = VirusEvent();
    record.eventTime = c.seconds;
    std::memcpy(&record.ipAddress, c.ip, sizeof(c.ip));
    SyslogRecord out{};
    FormatVirusEvent(record, &out);
    const std::vector<std::string> lines = Lines(out.content);
    ASSERT_EQ(lines.size(), 9u) << out.content;
    EXPECT_EQ(lines[0], "Virus: Unknown virus");
    EXPECT_EQ(lines[4], "Details: details");
    EXPECT_EQ(lines[5], "Infected file: eicar.com");
    EXPECT_EQ(lines[6], c.time);
    EXPECT_EQ(lines[7], "Computer: PC01");
    EXPECT_EQ(lines[8], c.address);
    // A virus event goes out with facility 16 and severity 1 whatever its codes. Its host is the
    // record's computer name.
    EXPECT_EQ(out.facility, 16);
    EXPECT_EQ(out.severity, 1);
    EXPECT_STREQ(out.host, "PC01");
  }
}

// A log event of the catalogue written by the test, with a computer name that follows the record.
class LogEventTest : public EventFormatTest {
 protected:
  // Each test writes its own catalogue: one event type and three descriptions. Description 202 has
  // three insertions. Description 203 repeats its one insertion ten times.
  void SetUp() override {
    // Held in an optional so the zone is set before each test and restored when the fixture is
    // destroyed.
    zone_.emplace("TZ", "UTC0");
    // The process id in the name keeps concurrent test processes from sharing one catalogue file.
    path_ = std::filesystem::temp_directory_path() /
            ("event-format-" + std::to_string(getpid()) + ".inf");
    // "100%%" is how the catalogue writes a literal percent; the description test expects it back
    // as "100%".
    std::ofstream(path_) << "[EventType]\n3=Security\n[EventID]\n201=User %1 logged off.\n"
                            "202=%1 moved %2 to %3 (100%% done)\n203=%1%1%1%1%1%1%1%1%1%1.\n";
    holder_.AddResourceFile(path_.string(), 1252);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // Lays out an event as a record followed by its computer name at kLogEventComputerNameOffset.
  // The buffer is sized from the name, so a name can run as long as the test needs.
  std::vector<char> Event(int level, uint32_t eventId, const std::string& insertions,
                          const std::string& computer) const {
    std::vector<char> bytes(kLogEventComputerNameOffset + computer.size() + 1, '\0');
    LogEventRecord record{};
    record.eventType = 3;
    record.eventLevel = static_cast<int16_t>(level);
    record.eventId = eventId;
    record.eventTime = 1173085387;
    std::snprintf(record.insertions, sizeof(record.insertions), "%s", insertions.c_str());
    std::snprintf(record.furtherText, sizeof(record.furtherText), "Security log");
    const unsigned char ip[4] = {10, 1, 2, 3};
    std::memcpy(&record.ipAddress, ip, sizeof(ip));
    // The record is copied first and the name second, so the name's bytes are what stands at the
    // offset.
    std::memcpy(bytes.data(), &record, sizeof(record));
    std::memcpy(bytes.data() + kLogEventComputerNameOffset, computer.c_str(), computer.size() + 1);
    return bytes;
  }
  // Views the bytes built by Event as a record. The vector must outlive every use of the returned
  // reference.
  static const LogEventRecord& Record(const std::vector<char>& bytes) {
    return *reinterpret_cast<const LogEventRecord*>(bytes.data());
  }

  std::optional<sltest::ScopedEnv> zone_;
  std::filesystem::path path_;
  // Resource holder for code page 1252. SetUp adds the test's catalogue to it.
  CResourceHolder holder_{1252};
};

// Levels 1, 2 and 3 name their level and give severities 3, 4 and 6. Any other level, negative
// included, gets an empty name and severity 1. Log events always use facility 17.
TEST_F(LogEventTest, LevelsNameTheirLevelAndSetTheSeverity) {
  struct Case {
    int level;
    const char* line;
    WORD severity;
  };
  const Case cases[] = {
      {1, "Level: Error", 3}, {2, "Level: Warning", 4}, {3, "Level: Information", 6},
      {0, "Level: ", 1},      {4, "Level: ", 1},        {-1, "Level: ", 1}};
  for (const Case& c : cases) {
    const std::vector<char> event = Event(c.level, 201, "bob", "PC01");
    SyslogRecord out{};
    ASSERT_TRUE(FormatLogEvent(Record(event), holder_, &out));
    const std::vector<std::string> lines = Lines(out.content);
    ASSERT_EQ(lines.size(), 7u) << out.content;
    EXPECT_EQ(lines[1], c.line) << c.level;
    EXPECT_EQ(out.facility, 17);
    EXPECT_EQ(out.severity, c.severity) << c.level;
  }
}

TEST_F(LogEventTest, DescriptionsGetTheirInsertions) {
  struct Case {
    uint32_t eventId;
    const char* insertions;
    const char* line;
  };
  // Insertions are separated by '|'. With no insertions at all, "%1" stays as written. An
  // insertion that is empty or missing is replaced by nothing, so the surrounding spaces remain.
  const Case cases[] = {
      {201, "bob", "Description: User bob logged off."},
      {201, "", "Description: User %1 logged off."},
      {202, "ann|a.txt|/tmp", "Description: ann moved a.txt to /tmp (100% done)"},
      {202, "ann||/tmp", "Description: ann moved  to /tmp (100% done)"},
      {202, "ann", "Description: ann moved  to  (100% done)"},
  };
  for (const Case& c : cases) {
    const std::vector<char> event = Event(2, c.eventId, c.insertions, "PC01");
    SyslogRecord out{};
    ASSERT_TRUE(FormatLogEvent(Record(event), holder_, &out));
    const std::vector<std::string> lines = Lines(out.content);
    ASSERT_EQ(lines.size(), 7u) << out.content;
    EXPECT_EQ(lines[2], c.line) << c.insertions;
  }
}

// A description whose insertions fill more than the content holds: the content is its first 1023
// bytes, however far the description runs past them.
TEST_F(LogEventTest, ALongFilledDescriptionIsCutAtTheContentLimit) {
  // The whole content is 140 bytes plus ten times the length. At 90 it is 1040 bytes, and the
  // limit falls in the event-time line. At 97 the description ends at byte 1020 and the limit
  // falls in the computer line. From 98 on, the limit falls inside the description itself.
  for (const std::size_t length : {90u, 97u, 98u, 150u, 259u}) {
    const std::string insertion(length, 'i');
    const std::vector<char> event = Event(2, 203, insertion, "PC01");
    SyslogRecord out{};
    ASSERT_TRUE(FormatLogEvent(Record(event), holder_, &out));
    std::string description;
    // Rebuilds the description the way the catalogue's ten "%1" fill it.
    for (int i = 0; i < 10; ++i) description += insertion;
    const std::string whole = "Event type: Security\nLevel: Warning\nDescription: " + description +
                              ".\nComputer: PC01\nIP address: 10.1.2.3\n"
                              "Source: Security log\nEvent time: 2007-03-05 09:03:07\n";
    EXPECT_EQ(std::string(out.content), whole.substr(0, 1023)) << length;
  }
}

TEST_F(LogEventTest, HostNamesAreCutToFortyNineBytes) {
  // A name of exactly 49 bytes is kept whole. Longer ones, including one longer than the content
  // limit, keep their first 49 bytes.
  for (const std::size_t length : {1u, 48u, 49u, 50u, 60u, 1100u}) {
    const std::string name(length, 'N');
    const std::vector<char> event = Event(2, 201, "bob", name);
    SyslogRecord out{};
    ASSERT_TRUE(FormatLogEvent(Record(event), holder_, &out));
    EXPECT_EQ(std::string(out.host), name.substr(0, 49)) << length;
  }
}

// A log event whose content runs past the content limit: the content keeps its first 1023 bytes,
// wherever the limit falls among the lines.
TEST_F(EventFormatTest, ContentIsCutAtTheLimitHoweverLongTheLines) {
  // Needed so the event-time line reads 2007-03-05 09:03:07 as the expected text says.
  const sltest::ScopedEnv zone("TZ", "UTC0");
  const std::filesystem::path catalogue = std::filesystem::temp_directory_path() /
                                          ("event-format-cut-" + std::to_string(getpid()) + ".inf");
  std::ofstream(catalogue) << "[EventType]\n3=Security\n[EventID]\n201=User %1 logged off.\n";
  CResourceHolder holder(1252);
  holder.AddResourceFile(catalogue.string(), 1252);

  const std::string fixed =
      "Event type: Security\nLevel: Warning\nDescription: User bob logged off.\nComputer: "
      "\nIP address: 10.1.2.3\nSource: Security log\nEvent time: 2007-03-05 09:03:07\n";
  // Lengths of the whole content around the limit, and names of the longest length read.
  std::vector<std::size_t> nameLengths;
  // fixed is 155 bytes, so the names run from 860 to 890 bytes. Up to a total of 1023 the content
  // is the whole text. From 1024 on, first the final '\n' and then more of the last lines are cut.
  for (std::size_t total = 1015; total <= 1045; ++total)
    nameLengths.push_back(total - fixed.size());
  // A 1024-byte name puts the limit inside the computer line.
  nameLengths.push_back(1024);
  for (const std::size_t length : nameLengths) {
    SCOPED_TRACE(length);
    const std::string name(length, 'N');
    // Built by hand rather than through LogEventTest::Event, because this fixture has no catalogue
    // of its own.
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
    ASSERT_TRUE(
        FormatLogEvent(*reinterpret_cast<const LogEventRecord*>(bytes.data()), holder, &out));
    const std::string whole =
        "Event type: Security\nLevel: Warning\nDescription: User bob "
        "logged off.\nComputer: " +
        name +
        "\nIP address: 10.1.2.3\nSource: Security log\n"
        "Event time: 2007-03-05 09:03:07\n";
    // For totals up to 1023, substr returns the whole text, so the same check covers both the
    // uncut and the cut cases.
    EXPECT_EQ(std::string(out.content), whole.substr(0, 1023));
  }
  std::filesystem::remove(catalogue);
}

// Prints `record` as the send path did before it printed events straight into the datagram:
// the record first, then the datagram of the record. Both take the time of formatting, so a
// pair that straddles a second is made again.
template <class Format, class Print>
void ExpectPrintedAsTheRecord(Format format, Print print, int outSize, const std::string& name) {
  // The header carries the time of formatting, so a record and a datagram formatted across a
  // second boundary differ. A mismatch is retried on attempts 0 and 1. On attempt 2 the comparison
  // is asserted.
  for (int attempt = 0;; ++attempt) {
    SyslogRecord record{};
    // When the record cannot be formatted, printing must report 0 bytes as well.
    if (!format(&record)) {
      std::vector<char> out(static_cast<std::size_t>(outSize), 'x');
      EXPECT_EQ(print(out.data(), outSize), 0) << name;
      return;
    }
    // Both buffers are one byte longer than the room and filled with 'x'. The extra byte shows
    // whether anything was written past the stated size.
    std::vector<char> expected(static_cast<std::size_t>(outSize) + 1, 'x');
    // The expected datagram is built from the formatted record with the same room, so both sides
    // are cut by the same rule.
    const int expectedLength = BuildSyslogMessage(record, expected.data(), outSize);
    std::vector<char> printed(static_cast<std::size_t>(outSize) + 1, 'x');
    const int length = print(printed.data(), outSize);
    // The datagram is what is sent; behind it the buffer may hold anything, but nothing may be
    // written past its size.
    const std::string datagram(printed.data(), static_cast<std::size_t>(length > 0 ? length : 0));
    const std::string wanted(expected.data(),
                             static_cast<std::size_t>(expectedLength > 0 ? expectedLength : 0));
    if (datagram != wanted && attempt < 2) continue;
    EXPECT_EQ(length, expectedLength) << name;
    EXPECT_EQ(datagram, wanted) << name;
    // The byte just past the room must still be 'x'.
    EXPECT_EQ(printed[static_cast<std::size_t>(outSize)], 'x') << name;
    return;
  }
}

// A datagram printed straight from an event holds the bytes of the one printed from its record,
// with the texts of a single-byte and of a double-byte library, whatever the room, wherever the
// content limit falls (among ASCII or double-byte characters), and when the content holds a NUL.
TEST_F(LogEventTest, PrintedDatagramsAreThoseOfTheirRecords) {
  const std::filesystem::path catalogue =
      std::filesystem::temp_directory_path() /
      ("event-format-print-" + std::to_string(getpid()) + ".inf");
  // Opened in binary, and the event-204 line is given its length of 20 bytes explicitly, so the
  // NUL after "before" reaches the catalogue.
  std::ofstream(catalogue, std::ios::binary)
      << "[EventType]\n3=Security\n[EventID]\n201=User %1 logged off.\n"
      << std::string("204=before\0after %1\n", 20);
  CResourceHolder holder(1252);
  holder.AddResourceFile(catalogue.string(), 1252);
  std::string doubleByte;
  for (int i = 0; i < 120; ++i) doubleByte += "\xB0\xB2";  // 240 bytes of one character pair
  struct Case {
    uint32_t eventId;
    std::string insertions;
    std::size_t nameLength;
  };
  std::vector<Case> cases;
  // Each name length is tried with a short ASCII insertion and with the 240-byte double-byte
  // insertion. The lengths move where the cut falls relative to the two kinds of text.
  for (const std::size_t nameLength : {4u, 49u, 60u, 700u, 800u, 883u, 884u, 885u, 1100u}) {
    cases.push_back({201, "bob", nameLength});
    cases.push_back({201, doubleByte, nameLength});
  }
  cases.push_back({204, "x", 4});
  // A second language library with double-byte texts. It is loaded here because the suite itself
  // only holds the 1252 one.
  const HMODULE doubleByteLibrary = LoadLibraryA(UIRES_936_PATH);
  ASSERT_NE(doubleByteLibrary, nullptr);
  // The resource handle selects which library the formatters read. Every case runs once under
  // each.
  for (const HMODULE library : {library_, doubleByteLibrary}) {
    AfxSetResourceHandle(library);
    for (const Case& c : cases) {
      const std::vector<char> event =
          Event(2, c.eventId, c.insertions, std::string(c.nameLength, 'N'));
      // Rooms from 1 byte up to more than a datagram needs, so the cut falls in the header, in the
      // content, or not at all.
      for (const int outSize : {1, 20, 60, 200, 1023, 1024, 4096}) {
        const std::string name =
            std::to_string(c.eventId) + " name " + std::to_string(c.nameLength) + " insertions " +
            std::to_string(c.insertions.size()) + " room " + std::to_string(outSize) +
            (library == library_ ? " (1252)" : " (936)");
        ExpectPrintedAsTheRecord(
            [&](SyslogRecord* out) { return FormatLogEvent(Record(event), holder, out); },
            [&](char* out, int size) { return PrintLogEvent(Record(event), holder, out, size); },
            outSize, name);
      }
    }
    VirusEventRecord virus = VirusEvent();
    // Fills both texts to their last byte but one. The zero-filled record keeps the final byte as
    // the terminator, so the texts are as long as the fields allow.
    std::memset(virus.firstText, 'F', sizeof(virus.firstText) - 1);
    std::memset(virus.secondText, 'S', sizeof(virus.secondText) - 1);
    for (const int outSize : {1, 30, 300, 1024}) {
      ExpectPrintedAsTheRecord(
          [&](SyslogRecord* out) {
            FormatVirusEvent(virus, out);
            return true;
          },
          [&](char* out, int size) { return PrintVirusEvent(virus, out, size); }, outSize,
          "virus, room " + std::to_string(outSize));
    }
  }
  // Puts the suite's library back before the double-byte library is freed, so the handle never
  // names a freed module.
  AfxSetResourceHandle(library_);
  // An event the catalogue cannot name prints nothing.
  const std::vector<char> unknown = Event(2, 999, "bob", "PC01");
  char out[kSyslogDatagramLimit];
  // Event 999 has no description in the catalogue, so formatting fails and nothing is printed.
  EXPECT_EQ(PrintLogEvent(Record(unknown), holder, out, sizeof(out)), 0);
  FreeLibrary(doubleByteLibrary);
  std::filesystem::remove(catalogue);
}

}  // namespace
