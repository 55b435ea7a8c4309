// End to end: the centre program inserts an alert through its scripted wizard, sends a virus
// event and an event-log event, and a plain UDP listener receives exactly the datagrams the
// product's language makes of them.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/datagram_parts.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {

// Lets GoogleTest print a case by its language in failure messages instead of as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.language; }

namespace {

// Per language: the name, its code page, then the expected tag and content (in UTF-8) of the virus
// event and of the event-log event.
const LanguageCase kLanguages[] = {
    {"1252", 1252, "Virus events",
     "Virus: EICAR-Test-File\nAction taken: Quarantined\nVirus type: Worm\n"
     "Detected by: File monitor\nDetails: moved to quarantine\n"
     "Infected file: C:\\Users\\ann\\eicar.com\nEvent time: 2007-03-05 09:03:07\n"
     "Computer: PC01\nIP address: 10.1.2.3\n",
     "Event log events",
     "Event type: Security\nLevel: Warning\nDescription: User alice logged on from 10.0.0.5.\n"
     "Computer: PC01\nIP address: 10.1.2.3\nSource: Security log\n"
     "Event time: 2007-03-05 09:03:07\n"},
    // The event catalogue answers from Kindlist.inf in every language; the rest is Chinese.
    {"936", 936, "病毒事件",
     "病毒名称：EICAR-测试文件\n处理结果：已隔离\n病毒类型：蠕虫\n发现方式：文件监控\n"
     "详细信息：moved to quarantine\n染毒文件：C:\\Users\\ann\\eicar.com\n"
     "事件时间：2007-03-05 09:03:07\n计算机：PC01\nIP 地址：10.1.2.3\n",
     "事件日志事件",
     "事件类型：Security\n级别：警告\n描述：User alice logged on from 10.0.0.5.\n"
     "计算机：PC01\nIP 地址：10.1.2.3\n来源：Security log\n事件时间：2007-03-05 09:03:07\n"},
};

// One test per language case. Each test gets a fresh listener on a port the system chooses.
class CentreEndToEndTest : public ::testing::TestWithParam<LanguageCase> {
 protected:
  // The datagram as "<PRI>|HOST|TAG|CONTENT" in UTF-8, the header's form checked.
  std::string NextDatagram() const {
    // Waits up to five seconds for the next datagram.
    const std::optional<Received> datagram = listener_.Receive(5000);
    if (!datagram) return "<nothing>";
    const sltest::DatagramParts parts = sltest::ParseDatagram(datagram->bytes);
    // An unterminated datagram comes back behind a marker with its raw bytes, so the comparison
    // fails and shows what arrived.
    if (!parts.terminated) return "<not NUL-terminated> " + datagram->bytes;
    // Without a parsed priority only the content is answered, which never matches the "<PRI>|"
    // form the tests expect.
    if (parts.priority < 0) return parts.content;
    // Tag and content are converted from the case's code page so they compare with the UTF-8
    // literals; the host is left as it arrived.
    return "<" + std::to_string(parts.priority) + ">|" + parts.host + "|" +
           core::ToUtf8(parts.tag, GetParam().codePage) + "|" +
           core::ToUtf8(parts.content, GetParam().codePage);
  }

  UdpListener listener_;
};

TEST_P(CentreEndToEndTest, TheCentreCreatesAnAlertAndItsEventsArriveAsDatagrams) {
  const LanguageCase& c = GetParam();
  // A fresh installation for this test's language.
  Installation product(c.language);
  ASSERT_TRUE(listener_.IsOpen());
  const std::string answers = product.Root() + "/answers.txt";
  // The temporary stream is flushed and closed at the end of this statement, before the centre
  // reads the file.
  std::ofstream(answers) << WizardAnswers(listener_.Port());

  ProgramRun run = product.Centre({"insert", "--answers", answers});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("InsertAlert answered 1: created alert 1"), std::string::npos) << run.out;

  run = product.Centre({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Matched as one string, so the column spacing of the list output must stay exactly as written.
  EXPECT_NE(run.out.find("1  virus events           127.0.0.1:" + std::to_string(listener_.Port()) +
                         "        End-to-end alert"),
            std::string::npos)
      << run.out;

  run = product.Centre(VirusEventArgs());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Events are sent one run at a time, so each datagram is read right after the run that caused
  // it.
  EXPECT_EQ(NextDatagram(), std::string("<129>|PC01|") + c.virusTag + "|" + c.virusContent);

  run = product.Centre(LogEventArgs());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(NextDatagram(), std::string("<140>|PC01|") + c.logTag + "|" + c.logContent);

  // Nothing else came; after the alert is deleted, nothing is sent any more.
  run = product.Centre({"delete", "1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  run = product.Centre(VirusEventArgs());
  // With the alert deleted, the event is not sent: status 1 and "answered 0: not sent".
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("answered 0: not sent"), std::string::npos) << run.out;
  // A short wait proves that nothing else arrived.
  EXPECT_FALSE(listener_.Receive(300)) << "an unexpected datagram arrived";
}

// Counts the lines of `text` that start with `prefix`.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
  // Checks the prefix at the start of each line, including a last line without a newline. Empty
  // text counts 0. For example, "progress: 1\nx\nprogress: 2" counts 2.
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, prefix.size(), prefix) == 0) ++count;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return count;
}

TEST_P(CentreEndToEndTest, ReplayHandsEveryEventOverOnEveryThreadAndCountsTheAnswers) {
  Installation product(GetParam().language);
  ASSERT_TRUE(listener_.IsOpen());
  const std::string answers = product.Root() + "/answers.txt";
  std::ofstream(answers) << WizardAnswers(listener_.Port());
  ProgramRun run = product.Centre({"insert", "--answers", answers});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string events = product.Root() + "/events.txt";
  std::ofstream(events)
      << "# one of each\n"
         "virus --virus-id 1 --detection-code 17 --action-code 3 --virus-type-code 4 "
         "--time \"2007-03-05 09:03:07\" --first-text eicar.com --second-text \"in quarantine\" "
         "--computer PC01 --ip 10.1.2.3\n"
         "log --type 3 --level 2 --event-id 200 --time 1173085387 --insertions alice|10.0.0.5 "
         "--further-text \"Security log\" --computer PC01 --ip 10.1.2.3\n";

  // Two events repeated three times gives six events, shared by two threads.
  run = product.Centre({"replay", events, "--repeat", "3", "--threads", "2", "--progress", "2"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("replayed 6 events in "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" on 2 thread(s): 6 sent or accepted, 0 not sent (0), 0 failed (-1)\n"),
            std::string::npos)
      << run.out;
  // Two threads may both see the same count, so only the last line is certain.
  EXPECT_NE(run.out.find("progress: 6/6 events\n"), std::string::npos) << run.out;
  int virus = 0;
  int log = 0;
  // The threads interleave, so the six datagrams are counted by header prefix rather than expected
  // in order.
  for (int i = 0; i < 6; ++i) {
    const std::string datagram = NextDatagram();
    virus += datagram.rfind("<129>|PC01|", 0) == 0 ? 1 : 0;
    log += datagram.rfind("<140>|PC01|", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(virus, 3);
  EXPECT_EQ(log, 3);

  // No alert 2: every answer is 0, and the exit status says so.
  run = product.Centre({"replay", events, "--alert", "2", "--progress", "0"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(": 0 sent or accepted, 2 not sent (0), 0 failed (-1)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(LinesStartingWith(run.out, "progress: "), 0) << run.out;

  // Without --progress one thread prints a line for every tenth of the events.
  run = product.Centre({"replay", events, "--alert", "2", "--repeat", "10"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "progress: "), 10) << run.out;
  EXPECT_NE(run.out.find("progress: 2/20 events\nprogress: 4/20 events\n"), std::string::npos)
      << run.out;
  EXPECT_FALSE(listener_.Receive(300)) << "an unexpected datagram arrived";
}

TEST_P(CentreEndToEndTest, TheCentreRefusesAPlugInThatCannotStart) {
  Installation product(GetParam().language);
  // Code page 1252 uses the plain name; other cases append their language, for example
  // "Uires936.so".
  const std::string library =
      std::string("Uires") + (GetParam().codePage == 1252 ? "" : GetParam().language) + ".so";
  // Without that library the plug-in cannot start, so "info" must end with status 1 and say why on
  // stderr.
  std::filesystem::remove(product.PlugInDir() + "/" + library);
  const ProgramRun run = product.Centre({"info"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("refusing the plug-in"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Languages, CentreEndToEndTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& run) {
                           // Test names end in the case's code page, for example "CodePage936".
                           return std::string("CodePage") + run.param.language;
                         });

}  // namespace
}  // namespace e2e
