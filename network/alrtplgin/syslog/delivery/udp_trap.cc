// CUDPTrap over the WinSock subset.
#include "network/alrtplgin/syslog/delivery/udp_trap.h"

#include <cstdlib>

#include "network/alrtplgin/syslog/delivery/local_endpoint.h"
#include "network/alrtplgin/syslog/delivery/settings.h"
#include "network/alrtplgin/syslog/diag/module_log.h"

// Both settings are read from the environment on every call, so changes made at run time count. A
// refused endpoint reaches Open as null and fails there with the bind warning. The port is not
// shared.
bool CUDPTrap::Create() {
  // A trap that is already open answers false and keeps its socket.
  if (socket_ != INVALID_SOCKET) return false;
  SOCKADDR_IN local{};
  const bool valid = ParseLocalEndpoint(std::getenv(delivery::kLocalAddress.name),
                                        std::getenv(delivery::kLocalPort.name), &local);
  return Open(valid ? &local : nullptr, false);
}

bool CUDPTrap::Open(const SOCKADDR_IN* local, bool sharePort) {
  if (socket_ != INVALID_SOCKET) return false;
  int type = SOCK_DGRAM;
#ifdef SOCK_CLOEXEC
  // A program the host starts must not keep the sender's port bound after the host let go of it.
  type |= SOCK_CLOEXEC;
#endif
  socket_ = socket(AF_INET, type, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) {
    QlLogWarning(_NCQlLogUtility::GetInstance(), "CUDPTrap::Create()------socket() failed!!!\r\n");
    return false;
  }
  // bound starts as "an endpoint was given"; the bind below can only clear it.
  bool bound = local != nullptr;
#ifdef SO_REUSEPORT
  // SO_REUSEPORT is set only when binding and when sharing is asked for; its result is not
  // checked.
  if (bound && sharePort) {
    const int on = 1;
    // Without the option the bind below fails against another process's shared socket, which
    // is the warning that follows; nothing else to report here.
    setsockopt(socket_, SOL_SOCKET, SO_REUSEPORT, reinterpret_cast<const char*>(&on), sizeof(on));
  }
#else
  (void)sharePort;
#endif
  // The && skips bind when local is null. A refused endpoint therefore takes the same path as a
  // failed bind: the socket is closed and the bind warning is logged.
  bound = bound &&
          bind(socket_, reinterpret_cast<const SOCKADDR*>(local), sizeof(*local)) != SOCKET_ERROR;
  if (!bound) {
    closesocket(socket_);
    // Resetting to INVALID_SOCKET leaves the trap not open, so IsOpen answers false and a later
    // Create can try again.
    socket_ = INVALID_SOCKET;
    QlLogWarning(_NCQlLogUtility::GetInstance(), "CUDPTrap::Create()------bind() failed!!!\r\n");
    return false;
  }
  return true;
}

bool CUDPTrap::Destination(const char* server, int port, SOCKADDR_IN* out) {
  const auto address = server != nullptr ? inet_addr(server) : INADDR_NONE;
  if (address == INADDR_NONE) return false;
  SOCKADDR_IN destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = static_cast<decltype(destination.sin_addr.s_addr)>(address);
  // port & 0xFFFF keeps the low 16 bits: 65536 + p gives p, and -1 gives 65535.
  destination.sin_port = htons(static_cast<unsigned short>(port & 0xFFFF));
  *out = destination;
  return true;
}

int CUDPTrap::SendTo(const char* server, int port, const char* data, int length) {
  // Missing data or a closed socket is refused before the server text is parsed.
  if (data == nullptr || length < 1 || socket_ == INVALID_SOCKET) return -1;
  SOCKADDR_IN destination{};
  if (!Destination(server, port, &destination)) return -1;
  return SendToAddress(destination, data, length);
}

int CUDPTrap::SendToAddress(const SOCKADDR_IN& destination, const char* data, int length) {
  // The same checks are repeated because SendToAddress can be called directly with a destination
  // from Destination.
  if (data == nullptr || length < 1 || socket_ == INVALID_SOCKET) return -1;
  const int sent = static_cast<int>(sendto(socket_, data, length, 0,
                                           reinterpret_cast<const SOCKADDR*>(&destination),
                                           sizeof(destination)));
  // SOCKET_ERROR becomes -1; any other result is the number of bytes sent.
  return sent == SOCKET_ERROR ? -1 : sent;
}

bool CUDPTrap::Connect(const SOCKADDR_IN& peer) {
  if (socket_ == INVALID_SOCKET) return false;
  // connect on a datagram socket only records the default peer; nothing is sent here.
  return connect(socket_, reinterpret_cast<const SOCKADDR*>(&peer), sizeof(peer)) != SOCKET_ERROR;
}

int CUDPTrap::SendToPeer(const char* data, int length) {
  if (data == nullptr || length < 1 || socket_ == INVALID_SOCKET) return -1;
  // send needs the peer set by Connect; any error answers -1.
  const int sent = static_cast<int>(send(socket_, data, length, 0));
  return sent == SOCKET_ERROR ? -1 : sent;
}

void CUDPTrap::Close() {
  if (socket_ == INVALID_SOCKET) return;
  LINGER linger{};
  linger.l_onoff = 1;
  // A linger time of 0 discards unsent data at close.
  linger.l_linger = 0;
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger),
             sizeof(linger));
  // A datagram socket that was never connected answers "not connected" here; the close below
  // is what matters.
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
  // The reset makes a second Close a no-op and lets Create open the trap again.
  socket_ = INVALID_SOCKET;
}
