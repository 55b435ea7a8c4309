// Message composition: turns an event record of the centre into a SyslogRecord, with the texts of
// the current resource library (the language library the plug-in started with), the event
// catalogue and the common service library's virus names.
//
// Content lines. Each line is a format string resource with one "%s", filled with one value and
// ended by "\n" (see LineFormat in resources/string_table.h for what a format may hold); the
// joined text is cut to 1023 bytes, never inside a double-byte character of the resource
// library's code page. A missing format resource gives an empty line (still ended by "\n"), a
// missing name resource an empty value.
//
// Code tables of a virus event: each code names a string resource; a code that matches no entry
// has an empty name. Codes compare as unsigned 16-bit numbers, so the action table's entry for -1
// ("unknown action") answers the code 65535, which is what a centre that stores -1 into the
// 16-bit field sends.
//
// Times: the syslog header carries the local time of formatting; the content carries the event's
// own time (seconds since 1970 UTC) as local time, "%Y-%m-%d %H:%M:%S" (time zone of TZ).
//
// Thread safety: any thread, with the calling thread's module state pointing at the plug-in
// (every export switches to it first). The catalogue has its own lock. Composing a message takes
// no memory from the heap beyond the catalogue's answers.
#pragma once

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/resources/resource_holder.h"

// Fills a virus event's record: facility 16, severity 1. Never fails.
void FormatVirusEvent(const VirusEventRecord& record, SyslogRecord* out);

// Fills an event-log event's record: facility 17, severity from the level (1 -> 3, 2 -> 4,
// 3 -> 6, else 1). False, with `out` partly filled, when `catalogue` has no name for the event
// type or no description for the event identifier.
[[nodiscard]] bool FormatLogEvent(const LogEventRecord& record, CResourceHolder& catalogue,
                                  SyslogRecord* out);

// The datagrams of the two events printed straight into `out`: the same bytes, and the same
// length, as BuildSyslogMessage(out, outSize) of the record that FormatVirusEvent or
// FormatLogEvent fills (both take the time of formatting), without the record's content in
// between. 0 when `out` is null or `outSize` below 1, and for a log event where FormatLogEvent
// fails (nothing to send then).
int PrintVirusEvent(const VirusEventRecord& record, char* out, int outSize);
int PrintLogEvent(const LogEventRecord& record, CResourceHolder& catalogue, char* out, int outSize);
