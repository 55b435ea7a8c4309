// A loopback receiver for the sender benchmarks: drains every datagram on a thread of its own so
// that the senders never meet a full receive queue, and counts them.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "network/alrtplgin/syslog/delivery/tests/udp_listener.h"

namespace bench {

class Listener {
 public:
  Listener() {
    fd_ = delivery_test::OpenLoopbackReceiver(8 << 20, &port_);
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
  ~Listener() {
    stop_.store(true);
    drain_.join();
    ::close(fd_);
  }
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

}  // namespace bench
