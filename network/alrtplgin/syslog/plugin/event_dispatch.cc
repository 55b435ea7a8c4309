// Alert dispatch by event kind.
#include "network/alrtplgin/syslog/plugin/event_dispatch.h"

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/plugin/event_format.h"

namespace {

int Send(const SyslogRecord& record, const SyslogTarget& target) {
  char datagram[kSyslogDatagramLimit];
  const int length = BuildSyslogMessage(record, datagram, sizeof(datagram));
  return SendSyslogDatagram(target.server.c_str(), target.port, datagram, length);
}

}  // namespace

SyslogTarget ReadSyslogTarget(const CAlertConfig& alert) {
  SyslogTarget target;
  alert.Properties().GetString("SysLogServer", target.server);
  alert.Properties().GetInt("UDPPort", target.port);
  return target;
}

int ReportVirusEvent(const VirusEventRecord& record, const SyslogTarget& target) {
  // Not cleared first: the formatter sets every field, and clearing its 1 KB showed up in the
  // per-event cost.
  SyslogRecord message;
  FormatVirusEvent(record, &message);
  // A socket that could not be opened (0) or a failed send (-1) reports the event not sent.
  return Send(message, target) > 0 ? 1 : 0;
}

int ReportLogEvent(const LogEventRecord& record, const SyslogTarget& target,
                   CResourceHolder& catalogue) {
  // Not cleared first either: a formatting that succeeds sets every field, and one that fails
  // sends nothing.
  SyslogRecord message;
  if (!FormatLogEvent(record, catalogue, &message)) return 0;
  return Send(message, target);
}

int DispatchEvent(uint32_t kind, const void* record, const SyslogTarget& target,
                  CResourceHolder& catalogue) {
  switch (static_cast<uint16_t>(kind)) {
    case kVirusEvent:
      if (record == nullptr) return 0;
      return ReportVirusEvent(*static_cast<const VirusEventRecord*>(record), target);
    case kEventLogEvent:
      if (record == nullptr) return 0;
      return ReportLogEvent(*static_cast<const LogEventRecord*>(record), target, catalogue);
    case kAttackEvent:
    case kLeakEvent:
    case kFirewallEvent:
      return 1;
    default:
      return 0;
  }
}
