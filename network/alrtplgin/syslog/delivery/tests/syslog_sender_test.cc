// The process's send path against a plain UDP listener on 127.0.0.1: the port stays held between
// events, settings and server texts changed at run time are seen, refused local ports.
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "network/alrtplgin/syslog/diag/module_log.h"
#include "testing/scoped_env.h"
#include "testing/udp_listener.h"

namespace {

using sltest::UdpListener;

constexpr int kQuietMs = 200;

class SyslogSenderTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT",
                                               "SL_SYSLOG_LOCAL_ADDRESS"};

  static void SetUpTestSuite() {
    char pattern[] = "/tmp/delivery-sender-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("SL_COMMON_APPDATA", root_.c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root_); }

  void SetUp() override {
    // A port of its own per test, so that no test sees the socket another one left open.
    localPort_ = sltest::FreeLocalSendPort();
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(localPort_).c_str(), 1);
    unsetenv("SL_SYSLOG_LOCAL_ADDRESS");
  }

  // Sends `text` with its NUL; answers what the send path answered.
  static int Send(const UdpListener& listener, const std::string& text,
                  const char* server = "127.0.0.1") {
    return SendSyslogDatagram(server, listener.Port(), text.c_str(),
                              static_cast<int>(text.size()) + 1);
  }

  // Binds `port` of 127.0.0.1 the way another program would (without sharing it); answers the
  // descriptor, or -1 when the port is taken.
  static int BindLikeAnotherProgram(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) return fd;
    ::close(fd);
    return -1;
  }

  static std::size_t BindWarnings() {
    const std::string path = _NCQlLogUtility::GetInstance()->GetModuleLog(0)->GetPath();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    std::size_t count = 0;
    const std::string warning = "[WAR]CUDPTrap::Create()------bind() failed!!!";
    for (std::size_t at = log.find(warning); at != std::string::npos;
         at = log.find(warning, at + 1)) {
      ++count;
    }
    return count;
  }

  static std::string root_;
  int localPort_ = 0;
};

std::string SyslogSenderTest::root_;

TEST_F(SyslogSenderTest, ThePortStaysHeldBetweenEvents) {
  UdpListener listener;
  ASSERT_EQ(Send(listener, "first"), 6);
  // Between two events another program tries to take the port, and must not get it.
  const int intruder = BindLikeAnotherProgram(localPort_);
  if (intruder >= 0) ::close(intruder);
  EXPECT_LT(intruder, 0) << "the port was free between two events";
  EXPECT_EQ(Send(listener, "second"), 7);
  for (const char* expected : {"first", "second"}) {
    const auto datagram = listener.Receive();
    ASSERT_TRUE(datagram.has_value()) << expected;
    EXPECT_EQ(datagram->bytes, std::string(expected) + '\0');
    EXPECT_EQ(datagram->sourceAddress, "127.0.0.1");
    EXPECT_EQ(datagram->sourcePort, localPort_);
  }
}

TEST_F(SyslogSenderTest, LocalSettingsChangedAtRunTimeAreSeen) {
  UdpListener listener;
  const int otherPort = sltest::FreeLocalSendPort();
  struct Step {
    const char* address;  // null: unset
    int port;
  } steps[] = {
      {nullptr, localPort_},     {nullptr, otherPort},  {"127.0.0.2", otherPort},
      {"127.0.0.2", localPort_}, {nullptr, localPort_},
  };
  for (const Step& step : steps) {
    const std::string name =
        std::string(step.address ? step.address : "(unset)") + ":" + std::to_string(step.port);
    if (step.address != nullptr) {
      setenv("SL_SYSLOG_LOCAL_ADDRESS", step.address, 1);
    } else {
      unsetenv("SL_SYSLOG_LOCAL_ADDRESS");
    }
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(step.port).c_str(), 1);
    ASSERT_EQ(Send(listener, name), static_cast<int>(name.size()) + 1) << name;
    const auto datagram = listener.Receive();
    ASSERT_TRUE(datagram.has_value()) << name;
    EXPECT_EQ(datagram->bytes, name + '\0');
    EXPECT_EQ(datagram->sourceAddress, step.address ? step.address : "127.0.0.1") << name;
    EXPECT_EQ(datagram->sourcePort, step.port) << name;
  }
}

TEST_F(SyslogSenderTest, ServerTextsChangedBetweenEventsAreSeen) {
  UdpListener first;
  UdpListener second;
  struct Step {
    const UdpListener* listener;
    const char* server;
    bool sends;
  } steps[] = {
      {&first, "127.0.0.1", true},  {&second, "127.0.0.1", true}, {&first, "localhost", false},
      {&first, "127.0.0.1", true},  {&second, "", false},         {&second, nullptr, false},
      {&second, "127.0.0.1", true}, {&first, "127.1", true},
  };
  int step = 0;
  for (const Step& s : steps) {
    const std::string text = "step " + std::to_string(step++);
    const int sent = Send(*s.listener, text, s.server);
    EXPECT_EQ(sent, s.sends ? static_cast<int>(text.size()) + 1 : -1) << text;
    const auto datagram = s.listener->Receive(s.sends ? 3000 : kQuietMs);
    ASSERT_EQ(datagram.has_value(), s.sends) << text;
    if (s.sends) {
      EXPECT_EQ(datagram->bytes, text + '\0');
    }
  }
}

// The socket keeps its first destination as its peer. A server that is not listening answers a
// datagram with ICMP "port unreachable", which the socket reports on its next send; that next
// event must still be sent, to the peer and to any other destination.
TEST_F(SyslogSenderTest, AServerThatWasNotListeningDoesNotCostTheNextEvent) {
  UdpListener other;
  int closedPort = 0;
  {
    const UdpListener gone;
    closedPort = gone.Port();
  }
  ASSERT_NE(closedPort, 0);
  for (const bool toPeer : {true, false}) {
    const std::string name = toPeer ? "to the peer" : "to another server";
    // Nobody listens on the port: the datagram leaves, and the ICMP answer comes back.
    EXPECT_EQ(SendSyslogDatagram("127.0.0.1", closedPort, "lost", 5), 5) << name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (toPeer) {
      UdpListener back(closedPort);
      ASSERT_TRUE(back.IsOpen()) << "port " << closedPort << " was taken meanwhile";
      EXPECT_EQ(Send(back, name), static_cast<int>(name.size()) + 1);
      const auto datagram = back.Receive();
      ASSERT_TRUE(datagram.has_value()) << name;
      EXPECT_EQ(datagram->bytes, name + '\0');
      EXPECT_EQ(datagram->sourcePort, localPort_);
    } else {
      EXPECT_EQ(Send(other, name), static_cast<int>(name.size()) + 1);
      const auto datagram = other.Receive();
      ASSERT_TRUE(datagram.has_value()) << name;
      EXPECT_EQ(datagram->bytes, name + '\0');
      EXPECT_EQ(datagram->sourcePort, localPort_);
    }
  }
}

TEST_F(SyslogSenderTest, LocalPortsOutsideTheRangeAreRefusedWithTheBindWarning) {
  UdpListener listener;
  struct Case {
    const char* port;
    bool sends;
  } cases[] = {
      {"70000", false},       {"-1", false}, {"65536", false},
      {"99999999999", false}, {"0", true},  // any free port
  };
  for (const Case& c : cases) {
    setenv("SL_SYSLOG_LOCAL_PORT", c.port, 1);
    const std::size_t warningsBefore = BindWarnings();
    const int sent = Send(listener, c.port);
    const auto datagram = listener.Receive(c.sends ? 3000 : kQuietMs);
    EXPECT_EQ(sent, c.sends ? static_cast<int>(std::string(c.port).size()) + 1 : 0) << c.port;
    EXPECT_EQ(datagram.has_value(), c.sends) << c.port;
    EXPECT_EQ(BindWarnings(), warningsBefore + (c.sends ? 0 : 1)) << c.port;
  }
}

TEST_F(SyslogSenderTest, APortTakenBeforeTheFirstEventIsWarnedAndFreedLater) {
  UdpListener listener;
  const int holder = BindLikeAnotherProgram(localPort_);
  ASSERT_GE(holder, 0);
  const std::size_t warningsBefore = BindWarnings();
  EXPECT_EQ(Send(listener, "lost"), 0);
  EXPECT_EQ(BindWarnings(), warningsBefore + 1);
  EXPECT_FALSE(listener.Receive(kQuietMs).has_value());
  ::close(holder);
  // Once the other program lets go, the next event binds the port.
  EXPECT_EQ(Send(listener, "after"), 6);
  const auto datagram = listener.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->bytes, std::string("after") + '\0');
  EXPECT_EQ(datagram->sourcePort, localPort_);
}

}  // namespace
