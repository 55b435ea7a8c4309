// Event records built from options, and replay files.
#include "hosts/centre/events.h"

#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <ctime>
#include <sstream>

#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "platform/core/code_page.h"

namespace centre {
namespace {

constexpr OptionDef kCommonOptions[] = {
    {"alert", "ID", "alert definition the event is for (default 1)"},
    {"kind", "N", "kind argument, all 32 bits (default 0 for virus, 1 for log events)"},
    {"time", "T", "event time: seconds since 1970 or \"YYYY-MM-DD HH:MM:SS\" local (default now)"},
    {"computer", "NAME", "computer name (default this host's name)"},
    {"ip", "A.B.C.D", "IPv4 address of the computer (default 127.0.0.1)"},
};

constexpr OptionDef kVirusOptions[] = {
    kCommonOptions[0],
    kCommonOptions[1],
    {"virus-id", "N", "virus identifier, looked up in the common service library (default 1)"},
    {"detection-code", "N", "how it was found, 0-65535 (default 17, file monitor)"},
    {"action-code", "N", "what was done, 0-65535 (default 3, quarantined)"},
    {"virus-type-code", "N", "kind of threat, 0-65535 (default 1, file virus)"},
    kCommonOptions[2],
    {"first-text", "TEXT", "infected object, at most 259 bytes (default /home/user/eicar.com)"},
    {"second-text", "TEXT", "further details, at most 263 bytes (default empty)"},
    kCommonOptions[3],
    kCommonOptions[4],
};

constexpr OptionDef kLogOptions[] = {
    kCommonOptions[0],
    kCommonOptions[1],
    {"type", "N", "event type, -32768-32767, key of the catalogue (default 3)"},
    {"level", "N", "event level: 1 error, 2 warning, 3 information (default 2)"},
    {"event-id", "N", "event identifier, key of the catalogue (default 200)"},
    kCommonOptions[2],
    {"insertions", "TEXT",
     "insertion texts separated by \"|\", at most 259 bytes "
     "(default administrator|127.0.0.1)"},
    {"further-text", "TEXT", "text of its own line, at most 35 bytes (default Security)"},
    kCommonOptions[3],
    kCommonOptions[4],
};

// The buffer starts zeroed and gethostname may fill only all but its last byte, so the name stays
// NUL-terminated even when it is cut short. When the call fails, the name is "localhost".
std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
  return name;
}

// Reads the options shared by both kinds; the caller fills the rest.
class FieldReader {
 public:
  // Keeps a reference to `args`, so a reader must not outlive the ParsedArgs it reads. `error_` is
  // written only on the paths that return false.
  FieldReader(const ParsedArgs& args, std::string* error) : args_(args), error_(error) {}

  // An absent option takes `fallback` unchecked: the range applies only to given values. For
  // example, --detection-code 70000 fails against the maximum 65535. Wide int64_t bounds let one
  // method cover both int16_t and uint32_t fields.
  bool Integer(const char* name, int64_t fallback, int64_t minimum, int64_t maximum, int64_t* out) {
    if (!args_.Has(name)) {
      *out = fallback;
      return true;
    }
    const std::optional<int64_t> value = ParseInteger(args_.Value(name), minimum, maximum);
    if (!value) {
      *error_ = "--" + std::string(name) + " must be a number from " + std::to_string(minimum) +
                " to " + std::to_string(maximum) + ", not \"" + args_.Value(name) + "\"";
      return false;
    }
    *out = *value;
    return true;
  }

  // A text into a fixed field (NUL included), converted to the system code page.
  template <std::size_t N>
  bool Text(const char* name, const std::string& fallback, char (&field)[N]) {
    // The fallback is converted and measured like a given text. The limit counts the converted
    // bytes, because the code page conversion can change the length. N includes the NUL, so a
    // 260-byte field accepts at most 259 bytes.
    const std::string text = SystemText(args_.Value(name, fallback));
    if (text.size() >= N) {
      *error_ = "--" + std::string(name) + " is longer than " + std::to_string(N - 1) + " bytes";
      return false;
    }
    // The copy includes the NUL. Bytes after it keep their earlier value, which is zero when the
    // caller value-initialised the record.
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
  }

  // The default is the current time cut to 32 bits, the width of the record's time field.
  bool Time(uint32_t* out) {
    if (!args_.Has("time")) {
      *out = static_cast<uint32_t>(std::time(nullptr));
      return true;
    }
    const std::optional<uint32_t> seconds = ParseEventTime(args_.Value("time"));
    if (!seconds) {
      *error_ = "--time must be seconds since 1970 or \"YYYY-MM-DD HH:MM:SS\", not \"" +
                args_.Value("time") + "\"";
      return false;
    }
    *out = *seconds;
    return true;
  }

  bool Address(uint32_t* out) {
    const std::optional<uint32_t> address = ParseIpv4(args_.Value("ip", "127.0.0.1"));
    if (!address) {
      *error_ = "--ip must be a dotted IPv4 address, not \"" + args_.Value("ip") + "\"";
      return false;
    }
    *out = *address;
    return true;
  }

  // The kind passes through int64_t so that it can take the full unsigned 32-bit range. The alert
  // is limited to the int range because it is narrowed into Event::alertId.
  bool Head(Event* event, unsigned int defaultKind) {
    int64_t alert = 0;
    int64_t kind = 0;
    if (!Integer("alert", 1, INT32_MIN, INT32_MAX, &alert) ||
        !Integer("kind", defaultKind, 0, UINT32_MAX, &kind)) {
      return false;
    }
    event->alertId = static_cast<int>(alert);
    event->kind = static_cast<unsigned int>(kind);
    return true;
  }

  std::string SystemText(const std::string& utf8) const {
    // The texts are already UTF-8, so conversion is skipped when the ANSI code page is UTF-8.
    const int codePage = static_cast<int>(GetACP());
    return codePage == core::kCodePageUtf8 ? utf8 : core::FromUtf8(utf8, codePage);
  }

 private:
  const ParsedArgs& args_;
  std::string* error_;
};

template <class Record>
void StoreRecord(const Record& record, std::size_t size, Event* event) {
  event->record.assign(size, 0);
  std::memcpy(event->record.data(), &record, sizeof(record));
}

}  // namespace

std::span<const OptionDef> VirusEventOptions() { return kVirusOptions; }
std::span<const OptionDef> LogEventOptions() { return kLogOptions; }

// Options are read in the order of the condition below, and the first invalid one stops the build,
// so only one error is reported. `event` may already hold the head fields when this returns false.
bool MakeVirusEvent(const ParsedArgs& args, Event* event, std::string* error) {
  FieldReader read(args, error);
  VirusEventRecord record{};
  int64_t virusId = 0;
  int64_t detection = 0;
  int64_t action = 0;
  int64_t virusType = 0;
  if (!read.Head(event, kVirusEvent) || !read.Integer("virus-id", 1, 0, UINT32_MAX, &virusId) ||
      !read.Integer("detection-code", 17, 0, UINT16_MAX, &detection) ||
      !read.Integer("action-code", 3, 0, UINT16_MAX, &action) ||
      !read.Integer("virus-type-code", 1, 0, UINT16_MAX, &virusType) ||
      !read.Time(&record.eventTime) ||
      !read.Text("first-text", "/home/user/eicar.com", record.firstText) ||
      !read.Text("second-text", "", record.secondText) ||
      !read.Text("computer", HostName().substr(0, sizeof(record.computerName) - 1),
                 record.computerName) ||
      !read.Address(&record.ipAddress)) {
    return false;
  }
  record.virusId = static_cast<uint32_t>(virusId);
  record.detectionCode = static_cast<uint16_t>(detection);
  record.actionCode = static_cast<uint16_t>(action);
  record.virusTypeCode = static_cast<uint16_t>(virusType);
  StoreRecord(record, sizeof(record), event);
  return true;
}

// The event level is checked only against the int16_t range, not against the values 1 to 3. The
// computer name has no fixed field, so it is not read through Text.
bool MakeLogEvent(const ParsedArgs& args, Event* event, std::string* error) {
  FieldReader read(args, error);
  LogEventRecord record{};
  int64_t type = 0;
  int64_t level = 0;
  int64_t eventId = 0;
  if (!read.Head(event, kEventLogEvent) || !read.Integer("type", 3, INT16_MIN, INT16_MAX, &type) ||
      !read.Integer("level", 2, INT16_MIN, INT16_MAX, &level) ||
      !read.Integer("event-id", 200, 0, UINT32_MAX, &eventId) || !read.Time(&record.eventTime) ||
      !read.Text("insertions", "administrator|127.0.0.1", record.insertions) ||
      !read.Text("further-text", "Security", record.furtherText) ||
      !read.Address(&record.ipAddress)) {
    return false;
  }
  record.eventType = static_cast<int16_t>(type);
  record.eventLevel = static_cast<int16_t>(level);
  record.eventId = static_cast<uint32_t>(eventId);
  // The computer name follows the fixed part and may be of any length.
  const std::string computer = read.SystemText(args.Value("computer", HostName()));
  StoreRecord(record, kLogEventComputerNameOffset + computer.size() + 1, event);
  // This copy must come after StoreRecord, which sizes and zero-fills the vector it writes into.
  std::memcpy(event->record.data() + kLogEventComputerNameOffset, computer.c_str(),
              computer.size() + 1);
  return true;
}

// Events are appended as each line succeeds. A failure returns early, so the events of earlier
// lines stay in `events`.
bool ParseReplay(const std::string& text, int defaultAlert, std::vector<Event>* events,
                 std::string* error) {
  std::istringstream lines(text);
  int lineNumber = 0;
  const auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  for (std::string line; std::getline(lines, line);) {
    ++lineNumber;
    // Removing a trailing carriage return lets files with CRLF line ends parse like LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    if (!SplitWords(line, &words, &why)) return fail(why);
    // A line counts as a comment when its first word starts with "#", so "#virus --alert 2" is
    // skipped as well as "# note".
    if (words.empty() || words.front().front() == '#') continue;
    const std::string kindWord = words.front();
    const bool virus = kindWord == "virus";
    if (!virus && kindWord != "log") {
      return fail("an event line starts with \"virus\" or \"log\", not \"" + kindWord + "\"");
    }
    // Once the kind word is dropped, the rest of the line is parsed with exactly that kind's
    // option table. An option of the other kind is refused by ParseArgs.
    words.erase(words.begin());
    ParsedArgs args;
    if (!ParseArgs(words, virus ? VirusEventOptions() : LogEventOptions(), &args, &why)) {
      return fail(why);
    }
    if (!args.positional.empty()) return fail("unexpected \"" + args.positional.front() + "\"");
    if (args.help) return fail("--help is not an event option");
    // The replay's alert is filled in only where the line has none. With `defaultAlert` 4, "log
    // --level 1" goes to alert 4, while "log --alert 2" keeps alert 2.
    if (!args.Has("alert")) args.values.emplace("alert", std::to_string(defaultAlert));
    Event event;
    if (!(virus ? MakeVirusEvent(args, &event, &why) : MakeLogEvent(args, &event, &why))) {
      return fail(why);
    }
    events->push_back(std::move(event));
  }
  return true;
}

}  // namespace centre
