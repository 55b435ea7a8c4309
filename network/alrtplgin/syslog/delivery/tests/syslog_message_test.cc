// The datagram text: priorities, months, bounds of the output and of the record's fields.
// The exact bytes on the wire are checked in udp_trap_test.cc.
#include "network/alrtplgin/syslog/delivery/syslog_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds the record every case starts from: only facility, severity, month and day vary, and the
// rest always prints as "09:03:07 PC01 [Alarm]A\n", so each expected string differs only in its
// priority, month and day.
SyslogRecord Record(WORD facility, WORD severity, WORD month, WORD day) {
  SyslogRecord record{};
  record.facility = facility;
  record.severity = severity;
  record.time.wYear = 2007;
  record.time.wMonth = month;
  record.time.wDay = day;
  record.time.wHour = 9;
  record.time.wMinute = 3;
  record.time.wSecond = 7;
  std::strcpy(record.host, "PC01");
  std::strcpy(record.tag, "Alarm");
  std::strcpy(record.content, "A\n");
  return record;
}

// The datagram as text with its NUL.
std::string Build(const SyslogRecord& record, int outSize = 1024) {
  // The buffer holds 1024 bytes, so callers keep outSize at or below 1024; the default uses all of
  // it.
  char out[1024];
  // The length BuildSyslogMessage answers counts the terminating NUL, so the string built from it
  // ends in '\0', which is why every expected text gets a '\0' appended.
  const int length = BuildSyslogMessage(record, out, outSize);
  return std::string(out, static_cast<size_t>(length));
}

TEST(SyslogMessageTest, PriorityAndMonth) {
  struct Case {
    WORD facility, severity, month;
    const char* expected;
  } cases[] = {
      {16, 1, 1, "<129>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {17, 3, 2, "<139>Feb  5 09:03:07 PC01 [Alarm]A\n"},
      {17, 4, 6, "<140>Jun  5 09:03:07 PC01 [Alarm]A\n"},
      {17, 6, 11, "<142>Nov  5 09:03:07 PC01 [Alarm]A\n"},
      {17, 1, 12, "<137>Dec  5 09:03:07 PC01 [Alarm]A\n"},
      {0, 0, 13, "<0>???  5 09:03:07 PC01 [Alarm]A\n"},
      {0, 7, 0, "<7>???  5 09:03:07 PC01 [Alarm]A\n"},
      {1, 2, 1, "<10>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {12, 3, 1, "<99>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {12, 4, 1, "<100>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {124, 7, 1, "<999>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {125, 0, 1, "<1000>Jan  5 09:03:07 PC01 [Alarm]A\n"},
      {65535, 65535, 1, "<589815>Jan  5 09:03:07 PC01 [Alarm]A\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build(Record(c.facility, c.severity, c.month, 5)), std::string(c.expected) + '\0')
        << c.expected;
  }
}

// The header fields print as "%2d %02d:%02d:%02d" would, including values wider than their
// places, which a record filled by a careless host may hold.
TEST(SyslogMessageTest, HeaderFieldsPrintAsPrintfWould) {
  struct Case {
    WORD day, hour, minute, second;
  } cases[] = {{1, 0, 0, 0},     {9, 9, 9, 9},         {10, 10, 10, 10},        {31, 23, 59, 59},
               {99, 99, 99, 99}, {100, 100, 100, 100}, {65535, 65535, 0, 65535}};
  for (const Case& c : cases) {
    // Month 3 prints as "Mar", and facility 16 with severity 1 gives <129>; only the day and time
    // fields vary here.
    SyslogRecord record = Record(16, 1, 3, c.day);
    record.time.wHour = c.hour;
    record.time.wMinute = c.minute;
    record.time.wSecond = c.second;
    char expected[128];
    // The expected text comes from snprintf itself, so 65535 in a "%02d" place must print all five
    // digits, just as printf prints it.
    std::snprintf(expected, sizeof(expected), "<129>Mar %2d %02d:%02d:%02d PC01 [Alarm]A\n", c.day,
                  c.hour, c.minute, c.second);
    EXPECT_EQ(Build(record), std::string(expected) + '\0') << expected;
  }
}

// Host names and tags of every length print whole (up to their limits), as printf would.
TEST(SyslogMessageTest, FieldsOfEveryLengthPrintWhole) {
  // Host lengths 0..49 must all print whole. The tag is capped at 33 characters, and only its
  // first 32 are expected, so a 33-character tag shows as 32.
  for (std::size_t length = 0; length < 50; ++length) {
    SyslogRecord record = Record(16, 1, 3, 5);
    const std::string host(length, 'h');
    const std::string tag(length < 34 ? length : 33, 't');
    std::snprintf(record.host, sizeof(record.host), "%s", host.c_str());
    std::snprintf(record.tag, sizeof(record.tag), "%s", tag.c_str());
    const std::string expected =
        "<129>Mar  5 09:03:07 " + host + " [" + tag.substr(0, 32) + "]A\n" + '\0';
    EXPECT_EQ(Build(record), expected) << length;
  }
}

// An out size of 0 or less, or a null buffer, writes nothing and answers 0; out keeps "unused". A
// size of 1 leaves room only for the NUL and answers 1.
TEST(SyslogMessageTest, NoOutputNoDatagram) {
  const SyslogRecord record = Record(16, 1, 3, 5);
  char out[8] = "unused";
  EXPECT_EQ(BuildSyslogMessage(record, out, 0), 0);
  EXPECT_EQ(BuildSyslogMessage(record, out, -1), 0);
  EXPECT_EQ(BuildSyslogMessage(record, nullptr, 1024), 0);
  EXPECT_STREQ(out, "unused");
  // Room for the NUL alone.
  EXPECT_EQ(BuildSyslogMessage(record, out, 1), 1);
  EXPECT_EQ(out[0], '\0');
}

// Host, tag and content are filled to their full arrays without any NUL. The output still stops at
// 50 host characters and 32 tag characters. Content runs on until 1023 characters, and the NUL
// then takes the last of the 1024 bytes.
TEST(SyslogMessageTest, UnterminatedFieldsEndAtTheirArrays) {
  SyslogRecord record = Record(16, 1, 3, 5);
  std::memset(record.host, 'h', sizeof(record.host));
  std::memset(record.tag, 't', sizeof(record.tag));
  std::memset(record.content, 'c', sizeof(record.content));
  const std::string datagram = Build(record);
  ASSERT_EQ(datagram.size(), 1024u);
  const std::string expected = "<129>Mar  5 09:03:07 " + std::string(50, 'h') + " [" +
                               std::string(32, 't') + "]" + std::string(1024, 'c');
  EXPECT_TRUE(datagram == expected.substr(0, 1023) + '\0');
}

}  // namespace
