// Message composition: turns an event record of the centre into a SyslogRecord, with the texts of
// the current resource library (the language library the plug-in started with), the event
// catalogue and the common service library's virus names.
//
// Content lines. Each line is a format string resource with one "%s", filled with one value and
// ended by "\n"; the joined text is cut to 1023 bytes. A missing format resource gives an empty
// line (still ended by "\n"), a missing name resource an empty value. Only "%s" (the first one)
// and "%%" are expanded: a format resource is data of another library, so any other conversion
// it holds is printed as it stands instead of reading an argument that is not there.
//
// Times: the syslog header carries the local time of formatting; the content carries the event's
// own time (seconds since 1970 UTC) as local time, "%Y-%m-%d %H:%M:%S" (time zone of TZ).
//
// Thread safety: any thread, with the calling thread's module state pointing at the plug-in
// (every export switches to it first). The catalogue has its own lock.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/resources/resource_holder.h"

// One entry of a code table: a code of the record and the string resource that names it.
struct CodeName {
  int code;
  UINT stringId;
};

// The code tables of a virus event. Codes compare as unsigned 16-bit numbers, so the action
// table's entry for -1 ("unknown action") answers the code 65535, which is what a centre that
// stores -1 into the 16-bit field sends.
extern const std::span<const CodeName> kDetectionNames;  // detectionCode (offset 4)
extern const std::span<const CodeName> kActionNames;     // actionCode (offset 12)
extern const std::span<const CodeName> kVirusTypeNames;  // virusTypeCode (offset 14)

// The longest table that is searched; entries behind it are never found.
inline constexpr std::size_t kMaxCodeTableEntries = 50;

// The string resource of the first entry whose code matches; "" when none matches or the
// resource is missing.
std::string LookupCodeName(std::span<const CodeName> table, uint16_t code);

// The name of an event level: string resources 11 (1, error), 12 (2, warning), 13 (3,
// information); "" for any other level.
std::string LevelName(int level);

// Fills a virus event's record: facility 16, severity 1. Never fails.
void FormatVirusEvent(const VirusEventRecord& record, SyslogRecord* out);

// Fills an event-log event's record: facility 17, severity from the level (1 -> 3, 2 -> 4,
// 3 -> 6, else 1). False, with `out` partly filled, when `catalogue` has no name for the event
// type or no description for the event identifier.
[[nodiscard]] bool FormatLogEvent(const LogEventRecord& record, CResourceHolder& catalogue,
                                  SyslogRecord* out);

// The pieces, for the formatters' own use and for tests.
namespace event_format {

// The string resource `id` of the current resource library; "" when it is missing.
std::string ResourceText(UINT id);

// `format` with its first "%s" replaced by `value` and every "%%" by "%".
std::string FormatLine(std::string_view format, std::string_view value);
// The same, appended to `out`.
void AppendFormatted(std::string& out, std::string_view format, std::string_view value);
// Walks `format` the way FormatLine expands it: `text` receives each literal piece in order, and
// `value` is called (at most once) where the value goes.
template <class Text, class Value>
void ExpandFormat(std::string_view format, Text text, Value value) {
  bool filled = false;
  std::size_t start = 0;
  for (std::size_t percent = format.find('%'); percent != std::string_view::npos;
       percent = format.find('%', start)) {
    if (percent + 1 >= format.size()) break;
    const char next = format[percent + 1];
    if (next == '%') {
      text(format.substr(start, percent + 1 - start));
      start = percent + 2;
    } else if (next == 's' && !filled) {
      text(format.substr(start, percent - start));
      value();
      filled = true;
      start = percent + 2;
    } else {
      text(format.substr(start, percent + 1 - start));
      start = percent + 1;
    }
  }
  text(format.substr(start));
}

// The same as AppendFormatted, for any text with append(std::string_view).
template <class Out>
void AppendFormattedTo(Out& out, std::string_view format, std::string_view value) {
  ExpandFormat(
      format, [&out](std::string_view piece) { out.append(piece); },
      [&out, value] { out.append(value); });
}

// A line format expanded ahead of its value: the line is `head`, then the value when
// `takesValue`, then `tail`, exactly as FormatLine prints it.
struct LineFormat {
  std::string head;
  bool takesValue = false;
  std::string tail;
};
LineFormat SplitFormat(std::string_view format);

// The dotted form of an IPv4 address kept in network byte order.
std::string DottedAddress(uint32_t networkOrder);
// The same, written into `buffer`; the answer views it.
inline constexpr std::size_t kDottedAddressSize = 16;
std::string_view WriteDottedAddress(uint32_t networkOrder, char (&buffer)[kDottedAddressSize]);

// Seconds since 1970 UTC as local time, "%Y-%m-%d %H:%M:%S".
std::string EventTimeText(uint32_t seconds);
// The same, written into `buffer` (room for any year an int holds); the answer views it, and is
// empty when the time has no local form.
inline constexpr std::size_t kEventTimeSize = 32;
std::string_view WriteEventTime(uint32_t seconds, char (&buffer)[kEventTimeSize]);

// The longest prefix of at most `limit` bytes that does not end inside a double-byte character
// of `codePage`.
std::string_view CutText(std::string_view text, std::size_t limit, int codePage);

}  // namespace event_format
