// Peer test: a real rsyslogd, in the foreground on a loopback port, parses what the plug-in's
// send path delivers. rsyslog reads our layout as RFC 3164: priority, timestamp and host name
// come back as sent; the tag runs from "[" to the first blank (no ":" ends it), the rest is the
// message, line feeds inside are escaped as "#012" and the final line feed and NUL are dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/delivery/tests/udp_listener.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kDaemon[] = "/usr/sbin/rsyslogd";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One rsyslogd with a temporary configuration, stopped and cleaned up by the destructor on
// every path out of the test.
class Rsyslogd {
 public:
  Rsyslogd() {
    char pattern[] = "/tmp/delivery-peer-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
  }
  ~Rsyslogd() {
    Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  Rsyslogd(const Rsyslogd&) = delete;
  Rsyslogd& operator=(const Rsyslogd&) = delete;

  // Starts the daemon listening on 127.0.0.1:`port`; false with the reason in `why`.
  bool Start(int port, std::string* why) {
    if (dir_.empty()) {
      *why = "no temporary folder";
      return false;
    }
    fs::create_directories(dir_ + "/work");
    std::ofstream(dir_ + "/rsyslog.conf")
        << "global(workDirectory=\"" << dir_ << "/work\")\n"
        << "module(load=\"imudp\")\n"
        << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << port << "\")\n"
        << "template(name=\"peer\" type=\"string\" string=\"pri=%pri%|time=%timereported%|"
           "host=%hostname%|tag=%syslogtag%|msg=%msg%\\n\")\n"
        << "action(type=\"omfile\" file=\"" << Output() << "\" template=\"peer\")\n";
    const std::string config = dir_ + "/rsyslog.conf";
    const std::string pidFile = dir_ + "/rsyslogd.pid";
    const std::string console = dir_ + "/console.txt";
    pid_ = fork();
    if (pid_ < 0) {
      *why = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    if (pid_ == 0) {
      // The daemon goes with the test even when the test dies.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl(kDaemon, kDaemon, "-n", "-f", config.c_str(), "-i", pidFile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  bool Running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }

  const std::string& Dir() const { return dir_; }
  std::string Output() const { return dir_ + "/out.log"; }
  std::string Console() const { return Read(dir_ + "/console.txt"); }

  // The output lines that do not come from readiness probes.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream text(Read(Output()));
    for (std::string line; std::getline(text, line);) {
      if (line.find("|host=probe|") == std::string::npos) lines.push_back(line);
    }
    return lines;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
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
  if (access(kDaemon, X_OK) != 0) {
    GTEST_SKIP() << "skipped: " << kDaemon
                 << " is missing; install the Debian package rsyslog (scripts/deps.sh does) "
                    "to check the datagrams against a real syslog server";
  }
  Rsyslogd daemon;
  setenv("SL_COMMON_APPDATA", (daemon.Dir() + "/appdata").c_str(), 1);
  setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(delivery_test::FreeLocalSendPort()).c_str(), 1);
  const int port = delivery_test::FreeUdpPort();
  std::string why;
  ASSERT_TRUE(daemon.Start(port, &why)) << why;

  // rsyslogd binds its port some time after it starts: probe until a probe comes out.
  const SyslogRecord probe = Record(1, 5, 1, 1, 0, 0, 0, "probe", "probe", "ready");
  bool ready = false;
  for (const auto deadline = Clock::now() + std::chrono::seconds(15);
       !ready && Clock::now() < deadline && daemon.Running();) {
    ASSERT_GT(Send(probe, port), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ready = Read(daemon.Output()).find("|host=probe|") != std::string::npos;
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
    lines = daemon.Lines();
  }
  daemon.Stop();

  ASSERT_EQ(lines.size(), std::size(cases)) << daemon.Console();
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].parsed) << i;
}

}  // namespace
