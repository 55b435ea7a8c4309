// Test helpers: a plain UDP listener on 127.0.0.1 and free local ports.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>

namespace delivery_test {

struct Datagram {
  std::string bytes;
  std::string sourceAddress;
  int sourcePort = 0;
};

// A UDP socket bound to 127.0.0.1 and a port the system chose, with a receive queue of
// `queueBytes`; sets `port` and answers the descriptor.
inline int OpenLoopbackReceiver(int queueBytes, int* port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof(queueBytes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// Bound to 127.0.0.1 and a port the system chose.
class UdpListener {
 public:
  UdpListener() { fd_ = OpenLoopbackReceiver(4 << 20, &port_); }
  ~UdpListener() { ::close(fd_); }
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  int Port() const { return port_; }

  // The next datagram, or nothing when none arrives within `timeoutMs`.
  std::optional<Datagram> Receive(int timeoutMs = 3000) const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) != 1) return std::nullopt;
    char buffer[65536];
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    const ssize_t received = ::recvfrom(fd_, buffer, sizeof(buffer), 0,
                                        reinterpret_cast<sockaddr*>(&source), &length);
    if (received < 0) return std::nullopt;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &source.sin_addr, address, sizeof(address));
    return Datagram{std::string(buffer, static_cast<size_t>(received)), address,
                    ntohs(source.sin_port)};
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A UDP port of 127.0.0.1 that was free a moment ago.
inline int FreeUdpPort() {
  UdpListener probe;
  return probe.Port();
}

// A port for the sender's fixed local port (SL_SYSLOG_LOCAL_PORT). It lies below the kernel's
// ephemeral range (32768 and up by default): a port from that range can be handed to a listener
// of a test running beside this one, and the sender, which binds its port again for every
// datagram, would then fail for as long as that listener lives.
inline int FreeLocalSendPort() {
  std::minstd_rand random(static_cast<unsigned>(::getpid()) * 7919u +
                          static_cast<unsigned>(std::random_device{}()));
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int port = 20000 + static_cast<int>(random() % 12000);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);  // free on every local address
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    if (free) return port;
  }
  return FreeUdpPort();
}

}  // namespace delivery_test
