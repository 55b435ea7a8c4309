// Alert dispatch by event kind.
#include "network/alrtplgin/syslog/plugin/event_dispatch.h"

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/plugin/event_format.h"

namespace {

int Send(const char* datagram, int length, const SyslogTarget& target) {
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
  // Printed straight into the datagram: the record in between was a kilobyte copied twice more.
  char datagram[kSyslogDatagramLimit];
  const int length = PrintVirusEvent(record, datagram, sizeof(datagram));
  // A socket that could not be opened (0) or a failed send (-1) reports the event not sent.
  return Send(datagram, length, target) > 0 ? 1 : 0;
}

int ReportLogEvent(const LogEventRecord& record, const SyslogTarget& target,
                   CResourceHolder& catalogue) {
  char datagram[kSyslogDatagramLimit];
  const int length = PrintLogEvent(record, catalogue, datagram, sizeof(datagram));
  if (length == 0) return 0;
  return Send(datagram, length, target);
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
