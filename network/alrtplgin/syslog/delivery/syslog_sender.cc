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
    if (endpoint_.Refresh()) CloseLocked();
    if (!trap_.IsOpen() && !trap_.Open(endpoint_.Valid() ? &endpoint_.Address() : nullptr, true)) {
      return 0;
    }
    SOCKADDR_IN destination{};
    if (!destination_.Get(server, port, &destination)) return -1;
    // The first destination of a socket becomes its peer: a send to the peer skips the route
    // lookup that every sendto makes. Sends elsewhere go out with sendto as before; on the wire
    // both are the same datagram from the same address and port.
    if (!peerChosen_) {
      peerChosen_ = true;
      connected_ = trap_.Connect(destination);
      peer_ = destination;
    }
    const bool toPeer = connected_ && destination.sin_addr.s_addr == peer_.sin_addr.s_addr &&
                        destination.sin_port == peer_.sin_port;
    int sent =
        toPeer ? trap_.SendToPeer(data, length) : trap_.SendToAddress(destination, data, length);
    // A connected datagram socket keeps the error of an ICMP answer to an earlier datagram (a
    // server that was not listening) and fails its next send with it, once, without sending;
    // an unconnected one never saw it. That send is made again, so an event is not lost for
    // what happened to the one before.
    if (sent < 0 && connected_ && data != nullptr && length >= 1) {
      sent =
          toPeer ? trap_.SendToPeer(data, length) : trap_.SendToAddress(destination, data, length);
    }
    // A refused destination or a socket gone bad look the same from here; a fresh socket for
    // the next event costs little and cures the second.
    if (sent < 0 && data != nullptr && length >= 1) CloseLocked();
    return sent;
  }

 private:
  void CloseLocked() REQUIRES(lock_) {
    trap_.Close();
    peerChosen_ = false;
    connected_ = false;
  }

  core::Mutex lock_;
  LocalEndpointReader endpoint_ GUARDED_BY(lock_);
  KeptDestination destination_ GUARDED_BY(lock_);
  CUDPTrap trap_ GUARDED_BY(lock_);
  // Whether the open socket has had its first destination, whether it is connected to it, and
  // which it is.
  bool peerChosen_ GUARDED_BY(lock_) = false;
  bool connected_ GUARDED_BY(lock_) = false;
  SOCKADDR_IN peer_ GUARDED_BY(lock_){};
};

ProcessSocket& Socket() {
  static ProcessSocket socket;
  return socket;
}

}  // namespace

int SendSyslogDatagram(const char* server, int port, const char* data, int length) {
  return Socket().Send(server, port, data, length);
}
