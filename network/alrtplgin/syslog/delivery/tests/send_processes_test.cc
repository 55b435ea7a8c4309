// Two processes, eight threads each, sending at once through the send path from the same local
// port: every datagram leaves and arrives, none is lost at bind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr int kProcesses = 2;
constexpr int kThreads = 8;
constexpr int kPerThread = 200;

std::string Text(int process, int thread, int event) {
  return "<129>process " + std::to_string(process) + " thread " + std::to_string(thread) +
         " event " + std::to_string(event);
}

// The body of a sending process: answers the number of sends that failed.
int SendAll(int process, int listenerPort, int startPipe) {
  // Both processes wait on the pipe so that their sends overlap.
  char go = 0;
  if (::read(startPipe, &go, 1) != 1) return kThreads * kPerThread;
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string text = Text(process, t, i);
        const int length = static_cast<int>(text.size()) + 1;
        if (SendSyslogDatagram("127.0.0.1", listenerPort, text.c_str(), length) != length) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  return failures.load();
}

TEST(SendProcessesTest, TwoProcessesOfEightThreadsLoseNoDatagram) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT"};
  char pattern[] = "/tmp/delivery-procs-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("SL_COMMON_APPDATA", pattern, 1);
  const int localPort = sltest::FreeLocalSendPort();
  setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(localPort).c_str(), 1);
  sltest::UdpListener listener;

  // Forked before this process starts any thread or sends anything, so each child opens its
  // own socket.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      const int failures = SendAll(p, listener.Port(), start[0]);
      ::_exit(failures > 125 ? 125 : failures);
    }
    children.push_back(child);
  }
  ::close(start[0]);

  const std::size_t expected = static_cast<std::size_t>(kProcesses * kThreads * kPerThread);
  std::set<std::string> received;
  std::set<int> sourcePorts;
  std::thread receiver([&] {
    while (received.size() < expected) {
      const auto datagram = listener.Receive(5000);
      if (!datagram) break;
      received.insert(datagram->bytes);
      sourcePorts.insert(datagram->sourcePort);
    }
  });
  const char go[kProcesses] = {};
  EXPECT_EQ(::write(start[1], go, sizeof(go)), static_cast<ssize_t>(sizeof(go)));
  ::close(start[1]);

  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "sends that failed in one process (at most 125 shown)";
  }
  receiver.join();
  std::filesystem::remove_all(pattern);

  EXPECT_EQ(received.size(), expected);
  EXPECT_EQ(sourcePorts, std::set<int>{localPort});
  for (int p = 0; p < kProcesses; ++p) {
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(received.count(Text(p, t, kPerThread - 1) + '\0'), 1u) << p << " " << t;
    }
  }
}

}  // namespace
