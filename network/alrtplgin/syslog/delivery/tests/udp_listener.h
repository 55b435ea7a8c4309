// Test helpers: a plain UDP listener on 127.0.0.1 and a free local port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace delivery_test {

struct Datagram {
  std::string bytes;
  std::string sourceAddress;
  int sourcePort = 0;
};

// Bound to 127.0.0.1 and a port the system chose.
class UdpListener {
 public:
  UdpListener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int buffer = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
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

}  // namespace delivery_test
