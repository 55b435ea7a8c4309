// Loopback UDP receivers for tests and benchmarks: a listener that hands out each datagram with
// its source, a draining listener that only counts (for senders that must never meet a full
// receive queue), and free ports of 127.0.0.1.
//
// Ownership: each listener owns its socket. Thread safety: one thread receives from a UdpListener
// at a time; DrainListener's counters may be read from any thread. Errors: a socket that cannot be
// bound leaves the listener closed (IsOpen() false, Port() 0); nothing throws.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace sltest {

struct Datagram {
  std::string bytes;
  std::string sourceAddress;
  int sourcePort = 0;
};

// A UDP socket bound to 127.0.0.1 and `port` (0: one the system chooses) with a receive queue of
// `queueBytes`; sets `boundPort` and answers the descriptor, or -1 when it cannot be bound.
inline int OpenLoopbackReceiver(int queueBytes, int port, int* boundPort) {
  *boundPort = 0;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof(queueBytes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *boundPort = ntohs(address.sin_port);
  return fd;
}

class UdpListener {
 public:
  explicit UdpListener(int port = 0, int queueBytes = 4 << 20) {
    fd_ = OpenLoopbackReceiver(queueBytes, port, &port_);
  }
  ~UdpListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Port() const { return port_; }

  // The next datagram, or nothing when none arrives within `timeoutMs` (-1: wait for ever).
  std::optional<Datagram> Receive(int timeoutMs = 3000) const {
    pollfd ready{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&ready, 1, timeoutMs) != 1) return std::nullopt;
    char buffer[65536];
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    const ssize_t received =
        ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&source), &length);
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

// Drains every datagram on a thread of its own and counts them.
class DrainListener {
 public:
  explicit DrainListener(int queueBytes = 8 << 20) {
    fd_ = OpenLoopbackReceiver(queueBytes, 0, &port_);
    if (fd_ < 0) return;
    drain_ = std::thread([this] {
      char buffer[2048];
      while (!stop_.load()) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) != 1) continue;
        const ssize_t size = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (size > 0) {
          lastSize_.store(size);
          received_.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  ~DrainListener() {
    stop_.store(true);
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  DrainListener(const DrainListener&) = delete;
  DrainListener& operator=(const DrainListener&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Port() const { return port_; }
  long Received() const { return received_.load(); }
  // The size of the last datagram received.
  long LastSize() const { return lastSize_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> received_{0};
  std::atomic<long> lastSize_{0};
  std::thread drain_;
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

}  // namespace sltest
