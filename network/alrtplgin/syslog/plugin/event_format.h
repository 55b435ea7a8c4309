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

// The dotted form of an IPv4 address kept in network byte order.
std::string DottedAddress(uint32_t networkOrder);

// Seconds since 1970 UTC as local time, "%Y-%m-%d %H:%M:%S".
std::string EventTimeText(uint32_t seconds);

// The longest prefix of at most `limit` bytes that does not end inside a double-byte character
// of `codePage`.
std::string_view CutText(std::string_view text, std::size_t limit, int codePage);

}  // namespace event_format
