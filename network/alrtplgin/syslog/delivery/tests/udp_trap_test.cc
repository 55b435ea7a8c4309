// CUDPTrap and the send path against a plain UDP listener on 127.0.0.1: the datagram bytes,
// the source port, refusals, a second Create and the bind warning.
#include "network/alrtplgin/syslog/delivery/udp_trap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/diag/module_log.h"
#include "testing/scoped_env.h"
#include "testing/udp_listener.h"

namespace {

namespace fs = std::filesystem;
using sltest::UdpListener;

constexpr int kQuietMs = 200;  // long enough for a datagram on loopback to arrive

class UdpTrapTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT",
                                               "SL_SYSLOG_LOCAL_ADDRESS"};

  // One data folder and one local port serve the whole suite. Every trap binds localPort_ without
  // sharing it, so each test must Close its trap before the next Create, or that Create fails at
  // bind.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/delivery-trap-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Points the module log under the temporary folder; ModuleLog reads the log file from there.
    setenv("SL_COMMON_APPDATA", root_.c_str(), 1);
    localPort_ = sltest::FreeLocalSendPort();
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(localPort_).c_str(), 1);
    unsetenv("SL_SYSLOG_LOCAL_ADDRESS");
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  // Facility 16 and severity 1 give <129>, and month 3 prints as "Mar". snprintf cuts tag and
  // content to their arrays rather than overrunning them.
  static SyslogRecord Record(WORD day, const std::string& tag, const std::string& content) {
    SyslogRecord record{};
    record.facility = 16;
    record.severity = 1;
    record.time.wYear = 2007;
    record.time.wMonth = 3;
    record.time.wDay = day;
    record.time.wHour = 9;
    record.time.wMinute = 3;
    record.time.wSecond = 7;
    std::strcpy(record.host, "PC01");
    std::snprintf(record.tag, sizeof(record.tag), "%s", tag.c_str());
    std::snprintf(record.content, sizeof(record.content), "%s", content.c_str());
    return record;
  }

  // Sends through one trap as the plug-in does; answers what SendTo answered.
  static int SendThroughTrap(const UdpListener& listener, const char* data, int length) {
    // Each call makes, uses and closes its own trap, so the fixed local port is free again for the
    // next case. The answer -2 keeps a Create failure apart from SendTo's -1.
    CUDPTrap trap;
    if (!trap.Create()) return -2;
    const int sent = trap.SendTo("127.0.0.1", listener.Port(), data, length);
    trap.Close();
    return sent;
  }

  // Reads the whole module log as bytes, so CR characters stay in the text that tests search.
  static std::string ModuleLog() {
    const std::string path = _NCQlLogUtility::GetInstance()->GetModuleLog(0)->GetPath();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::string root_;
  static int localPort_;
};

std::string UdpTrapTest::root_;
int UdpTrapTest::localPort_ = 0;

// The head is 33 characters long, so 990 characters of content make exactly 1023 characters plus
// the NUL, filling 1024 bytes. 1500 characters of content are cut to 1023 + NUL. With an out size
// of 100, the output is 99 characters + NUL.
TEST_F(UdpTrapTest, DatagramArrivesByteForByteFromTheLocalPort) {
  const std::string head = "<129>Mar  5 09:03:07 PC01 [Alarm]";
  const std::string fill1500(1500, 'x');
  struct Case {
    const char* name;
    SyslogRecord record;
    int outSize;
    std::string expected;  // NUL included
  } cases[] = {
      {"example", Record(5, "Alarm", "A\nB\n"), 1024, head + "A\nB\n" + '\0'},
      {"two-digit day", Record(15, "Alarm", "A\n"), 1024,
       "<129>Mar 15 09:03:07 PC01 [Alarm]A\n" + std::string(1, '\0')},
      {"tag of 33", Record(5, std::string(33, 'T'), "A\n"), 1024,
       "<129>Mar  5 09:03:07 PC01 [" + std::string(32, 'T') + "]A\n" + '\0'},
      {"text of 1023", Record(5, "Alarm", std::string(1023 - head.size(), 'x')), 1024,
       head + std::string(1023 - head.size(), 'x') + '\0'},
      {"text of 1500", Record(5, "Alarm", fill1500), 1024,
       (head + fill1500).substr(0, 1023) + '\0'},
      {"out size 100", Record(5, "Alarm", fill1500), 100, (head + fill1500).substr(0, 99) + '\0'},
  };
  UdpListener listener;
  for (const Case& c : cases) {
    char out[1024];
    const int length = BuildSyslogMessage(c.record, out, c.outSize);
    // The built length must match the expected datagram, NUL included, before it is sent as the
    // datagram's length.
    ASSERT_EQ(length, static_cast<int>(c.expected.size())) << c.name;
    EXPECT_EQ(SendThroughTrap(listener, out, length), length) << c.name;
    const auto datagram = listener.Receive();
    ASSERT_TRUE(datagram.has_value()) << c.name;
    // The datagram must arrive byte for byte, with its last byte the NUL the builder wrote.
    EXPECT_TRUE(datagram->bytes == c.expected) << c.name;
    EXPECT_EQ(datagram->bytes.back(), '\0') << c.name;
    EXPECT_EQ(datagram->sourceAddress, "127.0.0.1") << c.name;
    // The source port must be the configured local port, not one the system picks.
    EXPECT_EQ(datagram->sourcePort, localPort_) << c.name;
  }
}

// Each refused case must answer -1, and nothing may reach the listener within kQuietMs.
// "localhost" is refused because only dotted IPv4 text is accepted, with no name lookup. "not
// created" fails because the socket is invalid.
TEST_F(UdpTrapTest, SendToRefusesWithoutSending) {
  UdpListener listener;
  const char data[] = "<129>Mar  5 09:03:07 PC01 [Alarm]A\n";
  struct Case {
    const char* name;
    bool create;
    const char* server;
    const char* data;
    int length;
  } cases[] = {
      {"no data", true, "127.0.0.1", nullptr, 10},
      {"length 0", true, "127.0.0.1", data, 0},
      {"negative length", true, "127.0.0.1", data, -1},
      {"not created", false, "127.0.0.1", data, 10},
      {"host name", true, "localhost", data, 10},
      {"empty server", true, "", data, 10},
      {"no server", true, nullptr, data, 10},
  };
  for (const Case& c : cases) {
    CUDPTrap trap;
    if (c.create) {
      ASSERT_TRUE(trap.Create()) << c.name;
    }
    EXPECT_EQ(trap.SendTo(c.server, listener.Port(), c.data, c.length), -1) << c.name;
    // Close on a trap that was never created returns at once, so the same loop body serves every
    // case.
    trap.Close();
    EXPECT_FALSE(listener.Receive(kQuietMs).has_value()) << c.name;
  }
}

// A second Create answers false but leaves the first socket open and usable. After Close the port
// is released, so Create succeeds again on the same object.
TEST_F(UdpTrapTest, SecondCreateOnAnOpenTrapKeepsItOpen) {
  UdpListener listener;
  CUDPTrap trap;
  ASSERT_TRUE(trap.Create());
  EXPECT_FALSE(trap.Create());
  EXPECT_TRUE(trap.IsOpen());
  EXPECT_EQ(trap.SendTo("127.0.0.1", listener.Port(), "still", 5), 5);
  const auto datagram = listener.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->bytes, "still");
  EXPECT_EQ(datagram->sourcePort, localPort_);
  trap.Close();
  EXPECT_FALSE(trap.IsOpen());
  // Closed, the port is free for the next trap.
  EXPECT_TRUE(trap.Create());
  trap.Close();
}

TEST_F(UdpTrapTest, PortOnlyLowSixteenBitsCount) {
  UdpListener listener;
  CUDPTrap trap;
  ASSERT_TRUE(trap.Create());
  // Only the low 16 bits of the port count, so port + 65536 reaches the same listener.
  EXPECT_EQ(trap.SendTo("127.0.0.1", listener.Port() + 65536, "wrapped", 7), 7);
  trap.Close();
  const auto datagram = listener.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->bytes, "wrapped");
}

// A socket bound to localPort_ without SO_REUSEPORT makes Create's bind fail. SendSyslogDatagram
// then answers 0, not -1, and nothing is sent.
TEST_F(UdpTrapTest, BindFailureIsWarnedAndNothingIsSent) {
  // Someone else holds the local port.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(static_cast<uint16_t>(localPort_));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);

  UdpListener listener;
  CUDPTrap trap;
  EXPECT_FALSE(trap.Create());
  EXPECT_FALSE(trap.IsOpen());
  EXPECT_EQ(SendSyslogDatagram("127.0.0.1", listener.Port(), "lost", 4), 0);
  ::close(holder);
  EXPECT_FALSE(listener.Receive(kQuietMs).has_value());

  const std::string log = ModuleLog();
  // The expected text has the warning's own CRLF followed by a second one.
  EXPECT_NE(log.find("[WAR]CUDPTrap::Create()------bind() failed!!!\r\n\r\n"), std::string::npos)
      << log;
  // socket() succeeded; only bind failed, so only the bind warning may appear.
  EXPECT_EQ(log.find("socket() failed"), std::string::npos) << log;
}

TEST_F(UdpTrapTest, LocalAddressIsASetting) {
  const struct {
    const char* address;
    bool sends;
  } cases[] = {{"127.0.0.2", true}, {"not-an-address", false}};
  UdpListener listener;
  for (const auto& c : cases) {
    setenv("SL_SYSLOG_LOCAL_ADDRESS", c.address, 1);
    const int sent = SendSyslogDatagram("127.0.0.1", listener.Port(), "from", 4);
    // The address is unset right after the send, so later cases and tests bind the default
    // 127.0.0.1.
    unsetenv("SL_SYSLOG_LOCAL_ADDRESS");
    const auto datagram = listener.Receive(c.sends ? 3000 : kQuietMs);
    EXPECT_EQ(sent, c.sends ? 4 : 0) << c.address;
    ASSERT_EQ(datagram.has_value(), c.sends) << c.address;
    if (c.sends) {
      EXPECT_EQ(datagram->sourceAddress, c.address);
      EXPECT_EQ(datagram->sourcePort, localPort_);
    }
  }
}

}  // namespace
