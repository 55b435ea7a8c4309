// Alert dispatch: what RealTimeAlert does with an event once it has found a syslog alert
// definition. Virus and event-log events are composed (event_format.h), printed as one syslog
// datagram and sent to the definition's server and port through the plug-in's serialised send
// path (delivery/syslog_sender.h); attack, leak and firewall events are accepted and dropped.
// The definition's schedule and limit settings play no part: every event is sent at once.
//
// Thread safety: any thread, with the plug-in's module state current. The target is a copy, so
// a definition deleted or changed meanwhile is never read.
#pragma once

#include <cstdint>
#include <string>

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/resources/resource_holder.h"

// Where a definition sends its datagrams.
struct SyslogTarget {
  std::string server;  // dotted IPv4 address; anything else makes every send fail
  int port = 0;
};

// "SysLogServer" and "UDPPort" of the definition (a missing key reads as "" and 0).
SyslogTarget ReadSyslogTarget(const CAlertConfig& alert);

// Sends a virus event: 1 when the datagram left, 0 when it did not.
int ReportVirusEvent(const VirusEventRecord& record, const SyslogTarget& target);

// Sends an event-log event: the bytes sent, -1 when the send failed, 0 (nothing sent) when the
// socket could not be opened or the catalogue lacks the event's type name or description.
int ReportLogEvent(const LogEventRecord& record, const SyslogTarget& target,
                   CResourceHolder& catalogue);

// By the low 16 bits of `kind`: 0 ReportVirusEvent, 1 ReportLogEvent, 2 to 4 answer 1 and send
// nothing, anything else answers 0. A missing record of kind 0 or 1 answers 0.
int DispatchEvent(uint32_t kind, const void* record, const SyslogTarget& target,
                  CResourceHolder& catalogue);
