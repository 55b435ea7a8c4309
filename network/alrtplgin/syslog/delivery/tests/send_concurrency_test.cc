// Eight threads sending at once through the plug-in's send path: every datagram leaves and
// arrives, none fails at bind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "testing/scoped_env.h"
#include "testing/udp_listener.h"

namespace {

constexpr int kThreads = 8;
// 8 threads of 40 sends each make 320 datagrams, the count the receiver waits for.
constexpr int kPerThread = 40;

TEST(SendConcurrencyTest, EightThreadsLoseNoDatagram) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT"};
  char pattern[] = "/tmp/delivery-conc-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The environment is set before any thread starts and not touched while they run.
  setenv("SL_COMMON_APPDATA", pattern, 1);
  // The configured local port is kept so the source port of every received datagram can be checked
  // against it.
  const int localPort = sltest::FreeLocalSendPort();
  setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(localPort).c_str(), 1);

  sltest::UdpListener listener;
  std::set<std::string> received;
  std::set<int> sourcePorts;
  // The receiver starts before any sender. It stops at 320 datagrams or at the first Receive(5000)
  // that comes back empty.
  std::thread receiver([&] {
    while (received.size() < static_cast<size_t>(kThreads * kPerThread)) {
      const auto datagram = listener.Receive(5000);
      if (!datagram) break;
      received.insert(datagram->bytes);
      sourcePorts.insert(datagram->sourcePort);
    }
  });

  std::atomic<int> failures{0};
  // All senders wait on this flag so that their sends overlap on the one lock.
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        const std::string text = "<129>thread " + std::to_string(t) + " event " + std::to_string(i);
        // The length counts the NUL, as the datagrams of BuildSyslogMessage do. The send answers
        // the bytes it sent, so anything other than this length counts as a failure.
        const int length = static_cast<int>(text.size()) + 1;
        if (SendSyslogDatagram("127.0.0.1", listener.Port(), text.c_str(), length) != length) {
          failures.fetch_add(1);
        }
      }
    });
  }
  go.store(true);
  for (std::thread& sender : senders) sender.join();
  receiver.join();
  std::filesystem::remove_all(pattern);

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(received.size(), static_cast<size_t>(kThreads * kPerThread));
  // A single source port shows that every send left from the configured port.
  EXPECT_EQ(sourcePorts, std::set<int>{localPort});
  for (int t = 0; t < kThreads; ++t) {
    const std::string last =
        "<129>thread " + std::to_string(t) + " event " + std::to_string(kPerThread - 1) + '\0';
    EXPECT_EQ(received.count(last), 1u) << t;
  }
}

}  // namespace
