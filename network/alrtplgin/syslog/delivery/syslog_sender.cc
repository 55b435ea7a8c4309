// The process's syslog socket.
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"

#include <cstddef>
#include <cstring>

#include "network/alrtplgin/syslog/delivery/local_endpoint.h"
#include "network/alrtplgin/syslog/delivery/udp_trap.h"
#include "platform/core/thread_annotations.h"

namespace {

// The last server text and its parsed address. A text too long for the room is parsed each time.
class KeptDestination {
 public:
  bool Get(const char* server, int port, SOCKADDR_IN* out) {
    if (server == nullptr) return false;
    const std::size_t length = std::strlen(server);
    if (!fits_ || length != length_ || std::memcmp(server, text_, length) != 0) {
      fits_ = false;
      valid_ = CUDPTrap::Destination(server, 0, &address_);
      if (length < sizeof(text_)) {
        std::memcpy(text_, server, length);
        length_ = length;
        fits_ = true;
      }
    }
    if (!valid_) return false;
    *out = address_;
    out->sin_port = htons(static_cast<unsigned short>(port & 0xFFFF));
    return true;
  }

 private:
  bool fits_ = false;
  bool valid_ = false;
  std::size_t length_ = 0;
  char text_[64] = {};
  SOCKADDR_IN address_{};
};

class ProcessSocket {
 public:
  ProcessSocket() = default;
  // Runs when the plug-in library unloads (or the process ends) and gives the port back.
  ~ProcessSocket() { trap_.Close(); }
  ProcessSocket(const ProcessSocket&) = delete;
  ProcessSocket& operator=(const ProcessSocket&) = delete;

  int Send(const char* server, int port, const char* data, int length) EXCLUDES(lock_) {
    const core::MutexLock guard(lock_);
    if (endpoint_.Refresh()) trap_.Close();
    if (!trap_.IsOpen() && !trap_.Open(endpoint_.Valid() ? &endpoint_.Address() : nullptr, true)) {
      return 0;
    }
    SOCKADDR_IN destination{};
    if (!destination_.Get(server, port, &destination)) return -1;
    const int sent = trap_.SendToAddress(destination, data, length);
    // A refused destination or a socket gone bad look the same from here; a fresh socket for
    // the next event costs little and cures the second.
    if (sent < 0 && data != nullptr && length >= 1) trap_.Close();
    return sent;
  }

 private:
  core::Mutex lock_;
  LocalEndpointReader endpoint_ GUARDED_BY(lock_);
  KeptDestination destination_ GUARDED_BY(lock_);
  CUDPTrap trap_ GUARDED_BY(lock_);
};

ProcessSocket& Socket() {
  static ProcessSocket socket;
  return socket;
}

}  // namespace

int SendSyslogDatagram(const char* server, int port, const char* data, int length) {
  return Socket().Send(server, port, data, length);
}
