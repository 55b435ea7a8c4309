// The receiver of sl_syslog_listen: a plain UDP listener on 127.0.0.1 that binds a port (0: one
// the system chooses), hands out each datagram with its source, and renders a syslog datagram
// as one readable line.
//
// Ownership: the listener owns its socket. Thread safety: one thread receives at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace syslog_listen {

struct Received {
  std::string bytes;
  int sourcePort = 0;
};

class UdpListener {
 public:
  explicit UdpListener(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    const int queueBytes = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof(queueBytes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof(address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~UdpListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  // False when the port could not be bound.
  bool IsOpen() const { return fd_ >= 0; }
  int Port() const { return port_; }

  // The next datagram, or nothing when none arrives within `timeoutMs` (-1: wait for ever).
  std::optional<Received> Receive(int timeoutMs) const {
    pollfd ready{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&ready, 1, timeoutMs) != 1) return std::nullopt;
    char buffer[65536];
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    const ssize_t received =
        ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&source), &length);
    if (received < 0) return std::nullopt;
    return Received{std::string(buffer, static_cast<size_t>(received)), ntohs(source.sin_port)};
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One line for a syslog datagram: the trailing NUL dropped, line feeds shown as "#012" and other
// control bytes as "#ddd" (as syslog servers escape them), the bytes otherwise as they came.
inline std::string DatagramLine(const std::string& bytes) {
  std::string text = bytes;
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::string line;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "#%03o", byte);
      line += escaped;
    } else {
      line += c;
    }
  }
  return line;
}

// A UDP port of 127.0.0.1 that was free a moment ago.
inline int FreeUdpPort() {
  UdpListener probe;
  return probe.Port();
}

}  // namespace syslog_listen
