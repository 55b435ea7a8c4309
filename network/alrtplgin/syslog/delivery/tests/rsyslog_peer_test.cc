// Peer test: a real rsyslogd, in the foreground on a loopback port, parses what the plug-in's
// send path delivers. rsyslog reads our layout as RFC 3164: priority, timestamp and host name
// come back as sent; the tag runs from "[" to the first blank (no ":" ends it), the rest is the
// message, line feeds inside are escaped as "#012" and the final line feed and NUL are dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "testing/rsyslogd.h"
#include "testing/scoped_env.h"
#include "testing/udp_listener.h"

namespace {

namespace fs = std::filesystem;
using sltest::Rsyslogd;
using Clock = std::chrono::steady_clock;

// A temporary folder, removed with everything in it on every path out of the test.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/delivery-peer-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

SyslogRecord Record(WORD facility, WORD severity, WORD month, WORD day, WORD hour, WORD minute,
                    WORD second, const char* host, const char* tag, const char* content) {
  SyslogRecord record{};
  record.facility = facility;
  record.severity = severity;
  record.time.wYear = 2007;
  record.time.wMonth = month;
  record.time.wDay = day;
  record.time.wHour = hour;
  record.time.wMinute = minute;
  record.time.wSecond = second;
  std::snprintf(record.host, sizeof(record.host), "%s", host);
  std::snprintf(record.tag, sizeof(record.tag), "%s", tag);
  std::snprintf(record.content, sizeof(record.content), "%s", content);
  return record;
}

int Send(const SyslogRecord& record, int port) {
  char datagram[1024];
  const int length = BuildSyslogMessage(record, datagram, sizeof(datagram));
  return SendSyslogDatagram("127.0.0.1", port, datagram, length);
}

TEST(RsyslogPeerTest, RsyslogParsesTheDatagrams) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_COMMON_APPDATA", "SL_SYSLOG_LOCAL_PORT"};
  if (!Rsyslogd::Installed()) {
    GTEST_SKIP() << "skipped: " << sltest::kRsyslogd
                 << " is missing; install the Debian package rsyslog (scripts/deps.sh does) "
                    "to check the datagrams against a real syslog server";
  }
  const TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  Rsyslogd daemon(dir.Path(),
                  "pri=%pri%|time=%timereported%|host=%hostname%|tag=%syslogtag%|msg=%msg%");
  setenv("SL_COMMON_APPDATA", (dir.Path() + "/appdata").c_str(), 1);
  setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(sltest::FreeLocalSendPort()).c_str(), 1);
  const int port = sltest::FreeUdpPort();
  std::string why;
  ASSERT_TRUE(daemon.Start(port, &why)) << why;

  // rsyslogd binds its port some time after it starts: probe until a probe comes out.
  const SyslogRecord probe = Record(1, 5, 1, 1, 0, 0, 0, "probe", "probe", "ready");
  bool ready = false;
  for (const auto deadline = Clock::now() + std::chrono::seconds(15);
       !ready && Clock::now() < deadline && daemon.Running();) {
    ASSERT_GT(Send(probe, port), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ready = Rsyslogd::ReadFile(daemon.Output()).find("|host=probe|") != std::string::npos;
  }
  ASSERT_TRUE(ready) << "rsyslogd did not come up; its output:\n" << daemon.Console();

  struct Case {
    SyslogRecord record;
    const char* parsed;
  } cases[] = {
      {Record(16, 1, 3, 5, 9, 3, 7, "PC01", "Alarm", "A\nB\n"),
       "pri=129|time=Mar  5 09:03:07|host=PC01|tag=[Alarm]A#012B|msg="},
      {Record(17, 3, 11, 15, 23, 59, 58, "host-2", "EventLog", "Service stopped\n"),
       "pri=139|time=Nov 15 23:59:58|host=host-2|tag=[EventLog]Service|msg= stopped"},
      {Record(17, 6, 6, 1, 0, 0, 0, "PC01", "Alarm", "Virus found: a b.txt\n"),
       "pri=142|time=Jun  1 00:00:00|host=PC01|tag=[Alarm]Virus|msg= found: a b.txt"},
      {Record(16, 1, 12, 31, 12, 0, 0, "PC01", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "x y\n"),
       "pri=129|time=Dec 31 12:00:00|host=PC01|tag=[TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT]x|msg= y"},
  };
  for (const Case& c : cases) ASSERT_GT(Send(c.record, port), 0);

  std::vector<std::string> lines;
  for (const auto deadline = Clock::now() + std::chrono::seconds(10);
       Clock::now() < deadline && lines.size() < std::size(cases);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lines = daemon.Lines("probe");
  }
  daemon.Stop();

  ASSERT_EQ(lines.size(), std::size(cases)) << daemon.Console();
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].parsed) << i;
}

}  // namespace
