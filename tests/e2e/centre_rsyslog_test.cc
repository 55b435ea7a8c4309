// Peer: the centre's events, sent by the plug-in, parsed by a real rsyslogd on a loopback port.
// rsyslog reads the datagrams as RFC 3164: priority and host come back as sent, the tag runs from
// "[" to the first blank, line feeds inside the message are escaped as "#012" and the final line
// feed (and the NUL) are dropped.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/rsyslogd.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using sltest::kRsyslogd;
using sltest::Rsyslogd;

using Clock = std::chrono::steady_clock;

// What rsyslog's fields show for a datagram "<pri>... host [tag]content".
std::string Parsed(int priority, const std::string& tag, const std::string& content) {
  std::string text = "[" + tag + "]" + content;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::string escaped;
  for (char c : text) escaped += c == '\n' ? std::string("#012") : std::string(1, c);
  const std::size_t blank = escaped.find(' ');
  return "pri=" + std::to_string(priority) + "|host=PC01|tag=" + escaped.substr(0, blank) +
         "|msg=" + escaped.substr(blank);
}

// Sends a readiness probe from host "probe" straight to the daemon.
void Probe(int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const char probe[] = "<13>Jan  1 00:00:00 probe [probe]ready";
  ::sendto(fd, probe, sizeof(probe) - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  ::close(fd);
}

TEST(CentreRsyslogTest, RsyslogReceivesTheCentresEvents) {
  if (!Rsyslogd::Installed()) {
    GTEST_SKIP() << "skipped: " << kRsyslogd << " is missing; install the Debian package rsyslog "
                 << "(scripts/deps.sh does) to check the datagrams against a real syslog server";
  }
  Installation product("1252");
  Rsyslogd daemon(product.Root() + "/rsyslog",
                  "pri=%pri%|host=%hostname%|tag=%syslogtag%|msg=%msg%");
  const int port = FreeUdpPort();
  std::string why;
  ASSERT_TRUE(daemon.Start(port, &why)) << why;
  bool ready = false;
  for (const auto deadline = Clock::now() + std::chrono::seconds(15);
       !ready && Clock::now() < deadline && daemon.Running();) {
    Probe(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ready = Rsyslogd::ReadFile(daemon.Output()).find("|host=probe|") != std::string::npos;
  }
  ASSERT_TRUE(ready) << "rsyslogd did not come up; its output:\n" << daemon.Console();

  const std::string answers = product.Root() + "/answers.txt";
  std::ofstream(answers) << WizardAnswers(port);
  ProgramRun run = product.Centre({"insert", "--answers", answers});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  run = product.Centre(VirusEventArgs());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  run = product.Centre(LogEventArgs());
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const std::vector<std::string> expected = {
      Parsed(129, "Virus events",
             "Virus: EICAR-Test-File\nAction taken: Quarantined\nVirus type: Worm\n"
             "Detected by: File monitor\nDetails: moved to quarantine\n"
             "Infected file: C:\\Users\\ann\\eicar.com\nEvent time: 2007-03-05 09:03:07\n"
             "Computer: PC01\nIP address: 10.1.2.3\n"),
      Parsed(140, "Event log events",
             "Event type: Security\nLevel: Warning\n"
             "Description: User alice logged on from 10.0.0.5.\nComputer: PC01\n"
             "IP address: 10.1.2.3\nSource: Security log\nEvent time: 2007-03-05 09:03:07\n"),
  };
  std::vector<std::string> lines;
  for (const auto deadline = Clock::now() + std::chrono::seconds(10);
       Clock::now() < deadline && lines.size() < expected.size();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lines = daemon.Lines("probe");
  }
  daemon.Stop();
  EXPECT_EQ(daemon.Lines("probe"), expected) << daemon.Console();
}

}  // namespace
}  // namespace e2e
