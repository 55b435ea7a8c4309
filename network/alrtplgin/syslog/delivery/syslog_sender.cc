// The serialised send path.
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"

#include <mutex>

#include "network/alrtplgin/syslog/delivery/udp_trap.h"

namespace {

std::mutex& SendMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int SendSyslogDatagram(const char* server, int port, const char* data, int length) {
  std::lock_guard lock(SendMutex());
  CUDPTrap trap;
  if (!trap.Create()) return 0;
  const int sent = trap.SendTo(server, port, data, length);
  trap.Close();
  return sent;
}
