// The centre's command line: options, numbers, addresses, times, quoting, the event records it
// builds from them, replay files, and the usage errors that stop it before it loads anything.
#include "hosts/centre/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/centre/commands.h"
#include "hosts/centre/events.h"
#include "hosts/centre/settings.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "platform/mfc/property_sheet.h"
#include "testing/scoped_env.h"

namespace centre {
namespace {

// One option with a placeholder and one flag, so both value branches of ParseArgs are reached.
constexpr OptionDef kOptions[] = {
    {"alert", "ID", "alert"},
    {"echo", nullptr, "flag"},
};

// "ok" and the parse, or the error.
std::string Parse(std::vector<std::string> args) {
  ParsedArgs parsed;
  std::string error;
  // On failure the error text itself is returned, so each case compares against one string whether
  // it parses or not.
  if (!ParseArgs(args, kOptions, &parsed, &error)) return error;
  std::string text = parsed.help ? "help" : "ok";
  // The map iterates in name order, so options print alphabetically before the bracketed
  // positionals; a flag prints as "echo=".
  for (const auto& [name, value] : parsed.values) text += " " + name + "=" + value;
  for (const std::string& positional : parsed.positional) text += " [" + positional + "]";
  return text;
}

TEST(OptionsTest, ParsesOptionsFlagsAndPositionals) {
  struct Case {
    std::vector<std::string> args;
    const char* parsed;
  };
  // "--alert=-1" shows that a value after '=' may start with '-'; {"7", "--help"} shows help still
  // records the positional; the last case fails on the second --alert although the values differ.
  const Case cases[] = {
      {{}, "ok"},
      {{"--alert", "3", "x"}, "ok alert=3 [x]"},
      {{"--alert=-1", "--echo"}, "ok alert=-1 echo="},
      {{"7", "--help"}, "help [7]"},
      {{"--alert"}, "option --alert needs a value (ID)"},
      {{"--echo=1"}, "option --echo takes no value"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--alert", "1", "--alert", "2"}, "option --alert is given twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args), c.parsed);
}

TEST(OptionsTest, NumbersAddressesAndTimes) {
  // "0x10000" is read as hex, 65536, which fits 0 to UINT32_MAX but not the 0 to UINT16_MAX range
  // used below.
  EXPECT_EQ(ParseInteger("42", 0, 100), 42);
  EXPECT_EQ(ParseInteger("0x10000", 0, UINT32_MAX), 65536);
  EXPECT_EQ(ParseInteger("-32768", INT16_MIN, INT16_MAX), -32768);
  // Each fails either the parse ("", "-", "0x", "12a", "1.5", " 1") or the range 0 to 65535
  // ("65536", "-1").
  for (const char* bad : {"", "-", "0x", "12a", "65536", "-1", "1.5", " 1"}) {
    EXPECT_FALSE(ParseInteger(bad, 0, UINT16_MAX)) << bad;
  }

  const std::optional<uint32_t> address = ParseIpv4("10.1.2.3");
  ASSERT_TRUE(address);
  unsigned char bytes[4];
  // Copying the address's bytes shows them in dotted order, 10 1 2 3, whatever the host's byte
  // order.
  std::memcpy(bytes, &*address, sizeof(bytes));
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{10, 1, 2, 3}));
  // Three octets, a host name, an octet of 256 and an empty text are all refused.
  for (const char* bad : {"10.1.2", "host.example", "10.1.2.256", ""}) {
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
  }

  // With TZ set to UTC0 local time is UTC, so the date form and the plain number name the same
  // second: 13577 days to 2007-03-05 times 86400 is 1173052800, plus 9 h 3 min 7 s (32587) gives
  // 1173085387.
  const sltest::ScopedEnv zone("TZ", "UTC0");
  EXPECT_EQ(ParseEventTime("1173085387"), 1173085387u);
  EXPECT_EQ(ParseEventTime("2007-03-05 09:03:07"), 1173085387u);
  EXPECT_EQ(ParseEventTime("2007-03-05T09:03:07"), 1173085387u);
  // February 30 is normalised by mktime and refused; a bare date stops at 3 conversions; the last
  // second of 1969 is -1 in UTC; a trailing "x" makes 8 conversions.
  for (const char* bad : {"2007-02-30 00:00:00", "2007-03-05", "yesterday", "1969-12-31 23:59:59",
                          "2007-03-05 09:03:07x"}) {
    EXPECT_FALSE(ParseEventTime(bad)) << bad;
  }
}

TEST(OptionsTest, SplitsWordsWithQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Leading and trailing blanks vanish; backslashes before ordinary letters stay; 'it''s' joins
  // into "its" because single quotes have no escape; "" keeps an empty word; a"b c"d joins across
  // the quoted blank.
  const Case cases[] = {
      {"  virus  --alert 2 ", {"virus", "--alert", "2"}},
      {R"(--first-text "C:\Program Files\a b.exe")",
       {"--first-text", R"(C:\Program Files\a b.exe)"}},
      {R"(--x "say \"hi\"" 'it''s')", {"--x", R"(say "hi")", "its"}},
      {R"(--x "" a"b c"d)", {"--x", "", "ab cd"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(SplitWords(c.line, &words, &error)) << c.line << ": " << error;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string error;
  // The quote sits at offset 4 of `--x "open`, reported as column 5.
  EXPECT_FALSE(SplitWords(R"(--x "open)", &words, &error));
  EXPECT_EQ(error, "unterminated quote at column 5");
}

// Every virus option is given so each record field can be checked after the bytes are copied into
// a VirusEventRecord.
TEST(EventsTest, VirusEventOptionsFillEveryField) {
  ParsedArgs args;
  std::string error;
  ASSERT_TRUE(ParseArgs(std::vector<std::string>{"--alert",
                                                 "4",
                                                 "--kind",
                                                 "0x10000",
                                                 "--virus-id",
                                                 "100",
                                                 "--detection-code",
                                                 "81",
                                                 "--action-code",
                                                 "65535",
                                                 "--virus-type-code",
                                                 "14",
                                                 "--time",
                                                 "1173085387",
                                                 "--first-text",
                                                 "a.exe",
                                                 "--second-text",
                                                 "b",
                                                 "--computer",
                                                 "PC9",
                                                 "--ip",
                                                 "192.168.1.20"},
                        VirusEventOptions(), &args, &error))
      << error;
  Event event;
  ASSERT_TRUE(MakeVirusEvent(args, &event, &error)) << error;
  EXPECT_EQ(event.alertId, 4);
  EXPECT_EQ(event.kind, 0x10000u);
  // The record is exactly one VirusEventRecord long, so the memcpy below reads whole fields.
  ASSERT_EQ(event.record.size(), sizeof(VirusEventRecord));
  VirusEventRecord record;
  std::memcpy(&record, event.record.data(), sizeof(record));
  EXPECT_EQ(record.virusId, 100u);
  EXPECT_EQ(record.detectionCode, 81);
  EXPECT_EQ(record.actionCode, 65535);
  EXPECT_EQ(record.virusTypeCode, 14);
  EXPECT_EQ(record.eventTime, 1173085387u);
  EXPECT_STREQ(record.firstText, "a.exe");
  EXPECT_STREQ(record.secondText, "b");
  EXPECT_STREQ(record.computerName, "PC9");
  // Byte 584 holds the address's first octet, 192, and byte 587 its last, 20.
  EXPECT_EQ(event.record[584], 192);
  EXPECT_EQ(event.record[587], 20);
}

// A 60-byte computer name lies beyond the fixed record: the expected size is
// kLogEventComputerNameOffset plus 60 bytes and a terminating NUL.
TEST(EventsTest, LogEventsCarryTheComputerNameBehindTheRecord) {
  const std::string name(60, 'N');
  ParsedArgs args;
  std::string error;
  ASSERT_TRUE(ParseArgs(
      std::vector<std::string>{"--type", "-1", "--level", "3", "--event-id", "0xFFFFFFFF",
                               "--insertions", "x|y", "--further-text", "src", "--computer", name},
      LogEventOptions(), &args, &error));
  Event event;
  ASSERT_TRUE(MakeLogEvent(args, &event, &error)) << error;
  // With no kind given a log event gets kind 1; "-1" reaches --type as a separate argument because
  // ParseArgs takes the next argument whatever it looks like.
  EXPECT_EQ(event.kind, 1u);
  ASSERT_EQ(event.record.size(), kLogEventComputerNameOffset + 61);
  LogEventRecord record;
  std::memcpy(&record, event.record.data(), sizeof(record));
  EXPECT_EQ(record.eventType, -1);
  EXPECT_EQ(record.eventLevel, 3);
  // 0xFFFFFFFF, the largest 32-bit unsigned value, passes as hex.
  EXPECT_EQ(record.eventId, 0xFFFFFFFFu);
  EXPECT_STREQ(record.insertions, "x|y");
  EXPECT_STREQ(record.furtherText, "src");
  // The name is read as a NUL-terminated string from the offset, so it must come back whole, 60
  // bytes long.
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(event.record.data()) + kLogEventComputerNameOffset),
      name);
}

// Options parse fine; each value fails only when the event is built, and the message is compared
// whole. Computer names allow 31 bytes and further texts 35, so 32 and 36 are refused.
TEST(EventsTest, RefusesValuesThatDoNotFitTheirFields) {
  struct Case {
    bool virus;
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {true,
       {"--action-code", "65536"},
       "--action-code must be a number from 0 to 65535, not \"65536\""},
      {true, {"--computer", std::string(32, 'c')}, "--computer is longer than 31 bytes"},
      {true, {"--ip", "PC01"}, "--ip must be a dotted IPv4 address, not \"PC01\""},
      {false, {"--further-text", std::string(36, 't')}, "--further-text is longer than 35 bytes"},
      {false, {"--type", "40000"}, "--type must be a number from -32768 to 32767, not \"40000\""},
      {false,
       {"--time", "soon"},
       "--time must be seconds since 1970 or \"YYYY-MM-DD HH:MM:SS\", not \"soon\""},
  };
  for (const Case& c : cases) {
    ParsedArgs args;
    std::string error;
    ASSERT_TRUE(
        ParseArgs(c.args, c.virus ? VirusEventOptions() : LogEventOptions(), &args, &error));
    Event event;
    EXPECT_FALSE(c.virus ? MakeVirusEvent(args, &event, &error)
                         : MakeLogEvent(args, &event, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(EventsTest, ReplayFilesHoldOneEventALine) {
  std::vector<Event> events;
  std::string error;
  // The second argument, 2, is the alert used when a line gives none; comment and blank lines are
  // skipped and a "\r\n" ending is accepted.
  ASSERT_TRUE(
      ParseReplay("# load test\n\nvirus --virus-id 7\r\nlog --alert 3 --type 3\n"
                  "virus --kind 4 --computer \"A B\"\n",
                  2, &events, &error))
      << error;
  ASSERT_EQ(events.size(), 3u);
  // The first line has no --alert, so it takes the default 2; a virus line with no --kind gets
  // kind 0 and a log line kind 1.
  EXPECT_EQ(events[0].alertId, 2);
  EXPECT_EQ(events[0].kind, 0u);
  EXPECT_EQ(events[1].alertId, 3);
  EXPECT_EQ(events[1].kind, 1u);
  EXPECT_EQ(events[2].kind, 4u);

  // Line numbers count every line from 1; the column in the quote error is the quote's 1-based
  // position on its line: offset 17 of `virus --computer "x` gives 18.
  const std::pair<const char*, const char*> bad[] = {
      {"virus\nattack --x 1\n",
       "line 2: an event line starts with \"virus\" or \"log\", not \"attack\""},
      {"log --level\n", "line 1: option --level needs a value (N)"},
      {"virus extra\n", "line 1: unexpected \"extra\""},
      {"virus --computer \"x\n", "line 1: unterminated quote at column 18"},
      {"log --virus-id 3\n", "line 1: unknown option --virus-id"},
  };
  for (const auto& [text, message] : bad) {
    std::vector<Event> none;
    EXPECT_FALSE(ParseReplay(text, 1, &none, &error)) << text;
    EXPECT_EQ(error, message);
  }
}

// Each bad command line must end with kExitUsage and its error stream must contain the message as
// a substring, so messages here may be prefixes.
TEST(CentreTest, UsageErrorsExitWithTwoBeforeLoadingAnything) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "usage: centre"},
      {{"fly"}, "centre: no command \"fly\""},
      {{"--verbose", "info"}, "centre: unknown option --verbose"},
      {{"modify"}, "centre modify: expects 1 argument(s) ID, got 0"},
      {{"delete", "1", "2"}, "centre delete: expects 1 argument(s) ID, got 2"},
      {{"delete", "first"}, "the alert identifier must be a number, not \"first\""},
      {{"send-virus", "--virus-id", "x"}, "--virus-id must be a number"},
      {{"send-log", "--level"}, "option --level needs a value"},
      {{"replay"}, "centre replay: expects 1 argument(s) FILE, got 0"},
      {{"replay", "/nonexistent/events.txt"}, "cannot read /nonexistent/events.txt"},
      {{"replay", "/dev/null"}, "centre replay: /dev/null holds no events"},
      {{"replay", "/dev/null", "--threads", "0"}, "--threads (1-64)"},
      {{"replay", "/dev/null", "--threads", "65"}, "--threads (1-64)"},
      {{"replay", "/dev/null", "--repeat", "0"}, "--repeat (1 or more)"},
      {{"replay", "/dev/null", "--progress", "-1"}, "--progress (0 or more)"},
      {{"replay", "/dev/null", "--alert", "x"}, "centre replay: --alert,"},
      {{"help", "fly"}, "centre: no command \"fly\""},
      {{"--gui", "list"}, "centre: --gui: this build has no display layer"},
      // --no-gui is a global option of its own (the program chose the terminal before the run).
      {{"--no-gui", "fly"}, "centre: no command \"fly\""},
      {{"--no-gui", "--gui", "list"}, "centre: --gui and --no-gui exclude each other"},
  };
  // Empty input and fresh output streams per case keep one run's output from reaching the next
  // check.
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCentre(c.args, in, out, err), kExitUsage) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

// A responder that must not be asked: the runs below end before any modal thing.
class SilentResponder : public mfc::Responder {
 public:
  // ADD_FAILURE records the failure without stopping the test; IDCANCEL hands the run a refusal to
  // go on with.
  void RunPropertySheet(CPropertySheet&) override { ADD_FAILURE() << "a sheet was run"; }
  int AnswerMessageBox(const mfc::MessageBoxRequest&) override {
    ADD_FAILURE() << "a box was shown";
    return IDCANCEL;
  }
};

// RunCentre gets the test's responder for the display; the test checks the usage error for
// --answers with --gui and that the previous responder is current again afterwards.
TEST(CentreTest, GuiTakesTheDisplaysResponderForTheRunOnly) {
  SilentResponder windows;
  mfc::Responder* before = &mfc::CurrentResponder();
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // A person at windows cannot also be a file of answers.
  EXPECT_EQ(RunCentre(std::vector<std::string>{"--gui", "insert", "--answers", "/dev/null"}, in,
                      out, err, &windows),
            kExitUsage);
  EXPECT_NE(err.str().find("--answers and --gui exclude each other"), std::string::npos)
      << err.str();
  // With a display, --gui is taken; the run fails for want of a plug-in folder, and the slot is
  // given back afterwards.
  err.str("");
  EXPECT_EQ(RunCentre(std::vector<std::string>{"--gui", "--plugin-dir", "/nonexistent", "insert"},
                      in, out, err, &windows),
            kExitFailed);
  // No "unknown option" means --plugin-dir and its value were taken as global options even after
  // --gui.
  EXPECT_EQ(err.str().find("unknown option"), std::string::npos) << err.str();
  EXPECT_EQ(&mfc::CurrentResponder(), before);
}

// Each command with --help exits kExitOk and its output starts with the usage line naming it;
// rfind(..., 0) == 0 tests that prefix.
TEST(CentreTest, EveryCommandExplainsItself) {
  for (const char* command :
       {"info", "insert", "modify", "delete", "list", "send-virus", "send-log", "replay"}) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCentre(std::vector<std::string>{command, "--help"}, in, out, err), kExitOk);
    EXPECT_EQ(out.str().rfind(std::string("usage: centre [--plugin-dir DIR] ") + command, 0), 0u)
        << out.str();
  }
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // The send-virus help also shows the option table, with placeholders such as N after the name.
  EXPECT_EQ(RunCentre(std::vector<std::string>{"send-virus", "--help"}, in, out, err), kExitOk);
  EXPECT_NE(out.str().find("--virus-type-code N"), std::string::npos) << out.str();
}

// Checks sample lines of each section's default values, then that every kHelpSettings table
// appears verbatim, as core::SettingsHelp renders it, in the output.
TEST(CentreTest, HelpListsTheSettingsOfTheCentreThePlugInAndTheStandIn) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCentre(std::vector<std::string>{"--help"}, in, out, err), kExitOk);
  const std::string help = out.str();
  // The first line also checks the heading form " of the centre:" directly followed by its
  // settings.
  for (const char* line : {
           " of the centre:\n  SL_CENTRE_PLUGIN_DIR = (empty)\n",
           "  SL_SYSLOG_LOCAL_ADDRESS = 127.0.0.1\n",
           "  SL_SYSLOG_LOCAL_PORT = 415\n",
           "  SL_TRACE_VIEW_DIR = (empty)\n",
           "  SL_REGISTRY = /var/lib/systemlogs/registry.ini\n",
           "  SL_PROFILE_DIR = .\n",
           "  SL_ACP = (locale)\n",
           "  SL_COMMON_APPDATA = /var/lib\n",
       }) {
    EXPECT_NE(help.find(line), std::string::npos) << line << "\nnot in:\n" << help;
  }
  // The log-query module's key is none of the centre's business.
  EXPECT_EQ(help.find("SL_CIPHER_KEY_TEXT"), std::string::npos) << help;
  // Each section is its table, meanings included.
  for (const SettingsSection& section : kHelpSettings) {
    EXPECT_NE(help.find(core::SettingsHelp(section.table)), std::string::npos) << section.heading;
  }
}

}  // namespace
}  // namespace centre
