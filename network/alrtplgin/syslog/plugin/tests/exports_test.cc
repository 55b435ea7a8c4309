// The five exports as the security centre calls them: SysLog.so loaded from an installed product,
// its wizard answered by this program, its events received on 127.0.0.1.
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "testing/plugin_exports_fixture.h"
#include "testing/scoped_env.h"

namespace exports_test {
namespace {

// What the 1252 language library and the fixture's records give.
constexpr char kVirusContent[] =
    "Virus: EICAR-Test-File\n"
    "Action taken: Quarantined\n"
    "Virus type: Worm\n"
    "Detected by: File monitor\n"
    "Details: moved to quarantine\n"
    "Infected file: C:\\Users\\ann\\eicar.com\n"
    "Event time: 2007-03-05 09:03:07\n"
    "Computer: PC01\n"
    "IP address: 10.1.2.3\n";
constexpr char kLogContent[] =
    "Event type: Security\n"
    "Level: Warning\n"
    "Description: User alice logged on from 10.0.0.5.\n"
    "Computer: PC01\n"
    "IP address: 10.1.2.3\n"
    "Source: Security log\n"
    "Event time: 2007-03-05 09:03:07\n";

// The limit of config/plugin_config.h, which this program does not link.
constexpr int kMaxAlertDefinitionsForTest = 10000;

// Exercises the exported functions of an installed plug-in through the PlugInTest fixture.
// listener_ is the usual destination of definition 1.
class ExportsTest : public PlugInTest {
 protected:
  // The string of the built 1252 language library.
  static std::string LanguageString(unsigned id) {
    // Opened privately and closed again after one lookup. The plug-in under test loads its own
    // copy.
    void* library = dlopen(UIRES_1252_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return "<no library>";
    auto get = reinterpret_cast<const char* (*)(unsigned)>(dlsym(library, "UiresGetString"));
    std::string text = get != nullptr && get(id) != nullptr ? get(id) : "<none>";
    dlclose(library);
    return text;
  }

  // Sends a virus event to `alertId` as a marker: the first datagram that `listener` receives
  // next must be it, which shows that nothing else was sent before.
  void ExpectNothingBeforeMarker(const UdpListener& listener, int alertId) {
    // Only the computer name differs from the default event, so the host of the next datagram
    // tells the marker apart from any earlier send.
    VirusEventRecord marker = VirusEvent();
    CopyText(marker.computerName, sizeof(marker.computerName), "MARKER");
    ASSERT_EQ(Send(0, &marker, alertId), 1);
    EXPECT_EQ(Next(listener).host, "MARKER") << "a datagram came before the marker";
  }

  // A virus event whose computer name is `marker`, handed to `alertId`: the host name that
  // `listener` then receives, or "<nothing>".
  std::string SendMarked(int alertId, const std::string& marker, const UdpListener& listener) {
    VirusEventRecord event = VirusEvent();
    CopyText(event.computerName, sizeof(event.computerName), marker);
    // Returns before receiving when the plug-in reports no send, so a refused event does not wait
    // for the timeout.
    if (Send(0, &event, alertId) != 1) return "<not sent>";
    std::optional<sltest::Datagram> datagram = listener.Receive(1000);
    return datagram ? Parse(datagram->bytes).host : "<nothing>";
  }

  // Every line of the module logs written under the installation.
  std::string ModuleLog() const {
    std::string text;
    const std::filesystem::path folder = install_.Root() + "/appdata/Ostrel/Nep/Log";
    // With an error_code, a missing log folder gives empty text rather than an exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      if (entry.path().extension() == ".log")
        text += sltest::TestInstall::Read(entry.path().string());
    }
    return text;
  }

  // The wizard flag of the probe library, or -1 when it has no probe.
  int WizardFlag() const {
    // Looked up in the loaded plug-in module. Only the probe library exports it.
    auto probe = reinterpret_cast<int (*)()>(dlsym(module_, "ProbeWizardFlag"));
    return probe == nullptr ? -1 : probe();
  }

  UdpListener listener_;
};

// Answers the wizard from a text like the fixture's driver, noting the probe library's wizard
// flag as the wizard starts.
class FlagWatcher : public mfc::Responder {
 public:
  // Wraps the text-driven responder, so the answers play out as usual and only the flag
  // observation is added.
  FlagWatcher(const std::string& answers, std::function<int()> flag)
      : in_(answers), driver_(in_, out_), flag_(std::move(flag)) {}
  void RunPropertySheet(CPropertySheet& sheet) override {
    // The flag is read when the property sheet starts, before any answer is given.
    seen_.push_back(flag_());
    driver_.RunPropertySheet(sheet);
  }
  int AnswerMessageBox(const mfc::MessageBoxRequest& request) override {
    return driver_.AnswerMessageBox(request);
  }
  const std::vector<int>& Seen() const { return seen_; }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  mfc::TextResponder driver_;
  std::function<int()> flag_;
  std::vector<int> seen_;
};

TEST_F(ExportsTest, GetPlugInInfoCopiesTheDescriptionIntoTheBuffer) {
  Load();
  // 205 is the string GetPlugInInfo is expected to copy. The checks only need it to be longer than
  // 10 bytes.
  const std::string description = LanguageString(205);
  ASSERT_GT(description.size(), 10u);
  struct Case {
    int size;
    std::string expected;
  };
  // The buffer size counts the terminating NUL. A size of exactly length+1 holds the whole text, 7
  // holds 6 characters, and 1 holds only the NUL.
  const Case cases[] = {
      {512, description},
      {static_cast<int>(description.size()) + 1, description},
      {7, description.substr(0, 6)},
      {1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Info(c.size), c.expected) << c.size;
  // A null buffer and a zero size both answer 0. A zero size also leaves the byte at the pointer
  // untouched.
  EXPECT_EQ(Export<GetPlugInInfoFn>("GetPlugInInfo")(nullptr, 64), 0);
  char untouched = '#';
  EXPECT_EQ(Export<GetPlugInInfoFn>("GetPlugInInfo")(&untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
}

TEST_F(ExportsTest, InsertAlertAppendsTheNextIdentifierAndRewritesTheFile) {
  struct Case {
    int existing;
    int expectedId;
  };
  // With no file, the first insertion gets identifier 1. With three definitions, it gets 4, and
  // the earlier sections keep their values.
  for (const Case& c : {Case{0, 1}, Case{3, 4}}) {
    SCOPED_TRACE(c.existing);
    // Three definitions all pointing at port 9. They exist only so the new identifier follows
    // them.
    if (c.existing > 0) WriteConfig(std::vector<int>(static_cast<std::size_t>(c.existing), 9));
    Load();
    ASSERT_EQ(Insert(NewAlertAnswers("Mail server", listener_.Port())), c.expectedId)
        << transcript_;
    const std::string ini = Ini();
    const std::string section = std::to_string(c.expectedId);
    EXPECT_EQ(IniValue(ini, "SysLog", "count"), std::to_string(c.expectedId));
    EXPECT_EQ(IniValue(ini, section, "Describe"), "Mail server");
    EXPECT_EQ(IniValue(ini, section, "UDPPort"), std::to_string(listener_.Port()));
    if (c.existing > 0) {
      EXPECT_EQ(IniValue(ini, "3", "Describe"), "alert 3");
    }

    // The new definition works at once.
    const VirusEventRecord event = VirusEvent();
    EXPECT_EQ(Send(0, &event, c.expectedId), 1);
    EXPECT_EQ(Next(listener_).host, "PC01");
    Unload();
    // The file is removed so the next case starts from no configuration at all.
    std::remove(IniPath().c_str());
  }
}

TEST_F(ExportsTest, CancellingTheWizardChangesNothing) {
  WriteConfig({listener_.Port(), 9});
  const std::string before = Ini();
  Load();
  // A cancelled insertion answers -1 and a cancelled modification answers 0. Neither changes the
  // file.
  EXPECT_EQ(Insert("set 1048 Abandoned\nnext\ncancel\n"), -1) << transcript_;
  EXPECT_EQ(Modify(1, "next\nnext\nnext\nset 1074 9999\ncancel\n"), 0) << transcript_;
  // Empty answers run out at once, and running out is treated as a cancel.
  EXPECT_EQ(Insert(""), -1) << "the end of the answers cancels";
  EXPECT_EQ(Ini(), before);

  // Nor did the kept configuration change: alert 1 still sends where it did.
  const VirusEventRecord event = VirusEvent();
  EXPECT_EQ(Send(0, &event, 1), 1);
  EXPECT_EQ(Next(listener_).host, "PC01");
}

TEST_F(ExportsTest, ModifyAlertStoresTheEditedCopy) {
  UdpListener moved;
  WriteConfig({listener_.Port(), 9});
  Load();
  const VirusEventRecord event = VirusEvent();
  ASSERT_EQ(Send(0, &event, 1), 1);
  EXPECT_EQ(Next(listener_).host, "PC01") << "before the change";
  // The edited copy keeps its description, and the other definition keeps its port 9.
  ASSERT_EQ(Modify(1, ModifyAnswers(moved.Port())), 1) << transcript_;
  EXPECT_EQ(IniValue(Ini(), "1", "UDPPort"), std::to_string(moved.Port()));
  EXPECT_EQ(IniValue(Ini(), "1", "Describe"), "alert 1");
  EXPECT_EQ(IniValue(Ini(), "2", "UDPPort"), "9");

  EXPECT_EQ(Send(0, &event, 1), 1);
  EXPECT_EQ(Next(moved).host, "PC01") << "the changed port, not the one of the last send";
}

TEST_F(ExportsTest, DeletingRenumbersTheDefinitionsBehind) {
  UdpListener second;
  UdpListener third;
  WriteConfig({listener_.Port(), second.Port(), third.Port()});
  Load();
  const VirusEventRecord event = VirusEvent();
  ASSERT_EQ(Send(0, &event, 2), 1);
  EXPECT_EQ(Next(second).host, "PC01") << "before the deletion";
  // Deleting 2 moves definition 3 into section 2 and lowers the count to 2. Section 3 no longer
  // exists.
  ASSERT_EQ(Delete(2), 1);
  const std::string ini = Ini();
  EXPECT_EQ(IniValue(ini, "SysLog", "count"), "2");
  EXPECT_EQ(IniValue(ini, "2", "UDPPort"), std::to_string(third.Port()));
  EXPECT_EQ(IniValue(ini, "3", "UDPPort"), "<none>");

  EXPECT_EQ(Send(0, &event, 2), 1);
  EXPECT_EQ(Next(third).host, "PC01") << "the former definition 3 answers to 2";
  // Identifier 3 now names nothing, so the send answers 0.
  EXPECT_EQ(Send(0, &event, 3), 0);

  // A modification of an absent definition answers 0 without opening the wizard.
  EXPECT_EQ(Modify(3, ModifyAnswers(9)), 0);
  EXPECT_EQ(transcript_, "") << "no wizard for a definition that is gone";
  // Deleting an absent definition answers 1 and leaves the file as it was.
  EXPECT_EQ(Delete(3), 1) << "deleting what is not there succeeds";
  EXPECT_EQ(Ini(), ini);
}

TEST_F(ExportsTest, RealTimeAlertDispatchesOnTheLow16BitsOfTheKind) {
  WriteConfig({listener_.Port()});
  Load();
  const VirusEventRecord virus = VirusEvent();
  const LogEvent log(3, 2, 200, "alice|10.0.0.5");
  struct Case {
    unsigned kind;
    const void* record;
    int result;  // -2: the datagram's length
    bool sends;
  };
  // Only the low 16 bits of the kind count: 0x10000 acts as 0 (virus) and 0x10001 as 1 (log
  // event), which answers the datagram's length. Kinds 2, 3 and 4, and 0x10004 too, answer 1
  // without sending, whatever the record. Kinds 5 and 0xFFFF answer 0. Kinds 0 and 1 with a null
  // record answer 0.
  const Case cases[] = {
      {0x10000, &virus, 1, true}, {0x10001, log.Data(), -2, true}, {2, nullptr, 1, false},
      {3, &virus, 1, false},      {4, nullptr, 1, false},          {0x10004, nullptr, 1, false},
      {5, &virus, 0, false},      {0xFFFF, &virus, 0, false},      {0, nullptr, 0, false},
      {1, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int result = Send(c.kind, c.record, 1);
    if (!c.sends) {
      EXPECT_EQ(result, c.result);
      ExpectNothingBeforeMarker(listener_, 1);
      continue;
    }
    std::optional<sltest::Datagram> datagram = listener_.Receive();
    ASSERT_TRUE(datagram);
    // -2 stands for the received datagram's length, which differs between formats.
    EXPECT_EQ(result, c.result == -2 ? static_cast<int>(datagram->bytes.size()) : c.result);
    EXPECT_EQ(Parse(datagram->bytes).content, c.record == &virus ? kVirusContent : kLogContent);
  }
}

TEST_F(ExportsTest, EventsForUnknownDefinitionsAreNotSent) {
  WriteConfig({listener_.Port()});
  Load();
  const VirusEventRecord virus = VirusEvent();
  // Identifiers 0, -1 and one past the count name no definition. Kind 2, which otherwise answers
  // 1, answers 0 for them too.
  for (int alertId : {0, 2, -1}) {
    EXPECT_EQ(Send(0, &virus, alertId), 0) << alertId;
    EXPECT_EQ(Send(2, nullptr, alertId), 0) << alertId;
  }
  ExpectNothingBeforeMarker(listener_, 1);
}

TEST_F(ExportsTest, ASocketThatCannotBeOpenedAnswersZero) {
  WriteConfig({listener_.Port()});
  Load();
  // Another socket holds the sender's fixed local port, so the plug-in's bind fails.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // SL_SYSLOG_LOCAL_PORT gives the local port the sender binds. Taking it first makes the
  // plug-in's bind fail.
  local.sin_port = htons(static_cast<uint16_t>(std::atoi(std::getenv("SL_SYSLOG_LOCAL_PORT"))));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
  const VirusEventRecord virus = VirusEvent();
  const LogEvent log(3, 2, 200, "alice|10.0.0.5");
  EXPECT_EQ(Send(0, &virus, 1), 0);
  EXPECT_EQ(Send(1, log.Data(), 1), 0);
  ::close(holder);
  // The holding socket is already closed, so the marker can be sent again.
  ExpectNothingBeforeMarker(listener_, 1);
}

TEST_F(ExportsTest, ADefinitionThatIsNotASyslogOneSendsNothing) {
  iniName_ = "AlertProbe.ini";
  section_ = "AlertProbe";
  WriteConfig({listener_.Port()});
  Load(ALERT_PROBE_PATH, "AlertProbe.so");
  // The probe library appends a definition that is not a syslog one and answers its identifier.
  const int baseId = Export<int (*)(int)>("ProbeAppendBaseAlert")(listener_.Port());
  ASSERT_EQ(baseId, 2);
  const VirusEventRecord virus = VirusEvent();
  const LogEvent log(3, 2, 200, "alice|10.0.0.5");
  EXPECT_EQ(Send(0, &virus, baseId), 0);
  EXPECT_EQ(Send(1, log.Data(), baseId), 0);
  // Kind 4, which answers 1 for a syslog definition, answers 0 here.
  EXPECT_EQ(Send(4, nullptr, baseId), 0);
  ExpectNothingBeforeMarker(listener_, 1);
}

TEST_F(ExportsTest, VirusEventsComposeEveryLine) {
  WriteConfig({listener_.Port()});
  Load();
  // Virus 424242 gives the unknown-virus text. Codes 99, 55 and 15 have no entries, so their lines
  // keep the label with an empty value.
  VirusEventRecord unknownCodes = VirusEvent(424242);
  unknownCodes.detectionCode = 99;
  unknownCodes.actionCode = 55;
  unknownCodes.virusTypeCode = 15;
  // Action 0xFFFF is the one unknown code with its own text, "Unknown action".
  VirusEventRecord minusOne = VirusEvent(100);
  minusOne.actionCode = 0xFFFF;
  struct Case {
    const char* name;
    VirusEventRecord record;
    std::string content;
  };
  const Case cases[] = {
      {"known codes", VirusEvent(), kVirusContent},
      {"unknown codes and virus", unknownCodes,
       "Virus: Unknown virus\nAction taken: \nVirus type: \nDetected by: \n"
       "Details: moved to quarantine\nInfected file: C:\\Users\\ann\\eicar.com\n"
       "Event time: 2007-03-05 09:03:07\nComputer: PC01\nIP address: 10.1.2.3\n"},
      {"action 65535", minusOne,
       "Virus: Worm.Win32.Quillwort.a\nAction taken: Unknown action\nVirus type: Worm\n"
       "Detected by: File monitor\nDetails: moved to quarantine\n"
       "Infected file: C:\\Users\\ann\\eicar.com\nEvent time: 2007-03-05 09:03:07\n"
       "Computer: PC01\nIP address: 10.1.2.3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Send(0, &c.record, 1), 1);
    const Message message = Next(listener_);
    // Syslog priority is facility × 8 + severity: 16 × 8 + 1 = 129.
    EXPECT_EQ(message.priority, 129);
    EXPECT_EQ(message.host, "PC01");
    EXPECT_EQ(message.tag, "Virus events");
    EXPECT_EQ(message.content, c.content);
    EXPECT_TRUE(message.terminated);
  }
}

TEST_F(ExportsTest, EventLogEventsTakeTheirTextsFromTheCatalogue) {
  WriteConfig({listener_.Port()});
  Load();
  struct Case {
    int16_t type;
    int16_t level;
    uint32_t eventId;
    const char* insertions;
    int priority;  // -1: nothing is sent and the result is 0
    const char* firstLines;
  };
  // Priorities follow from facility 17 and the level's severity: Warning 17×8+4 = 140, Error 139,
  // Information 142. Levels without a name give severity 1, so 137. Event type -1 still has a
  // name, "Audit". Event type 4 and event 999 have none, so nothing is sent.
  const Case cases[] = {
      {3, 2, 200, "alice|10.0.0.5", 140,
       "Event type: Security\nLevel: Warning\nDescription: User alice logged on from 10.0.0.5.\n"},
      {3, 1, 201, "bob", 139,
       "Event type: Security\nLevel: Error\nDescription: User bob logged off.\n"},
      {3, 3, 201, "", 142,
       "Event type: Security\nLevel: Information\nDescription: User %1 logged off.\n"},
      {-1, 7, 201, "carol", 137,
       "Event type: Audit\nLevel: \nDescription: User carol logged off.\n"},
      {3, 0, 201, "dave", 137,
       "Event type: Security\nLevel: \nDescription: User dave logged off.\n"},
      {4, 2, 200, "alice|10.0.0.5", -1, "unknown event type"},
      {3, 2, 999, "alice|10.0.0.5", -1, "unknown event identifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLines);
    const LogEvent event(c.type, c.level, c.eventId, c.insertions);
    const int result = Send(1, event.Data(), 1);
    if (c.priority < 0) {
      EXPECT_EQ(result, 0);
      ExpectNothingBeforeMarker(listener_, 1);
      continue;
    }
    std::optional<sltest::Datagram> datagram = listener_.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(result, static_cast<int>(datagram->bytes.size()));
    const Message message = Parse(datagram->bytes);
    EXPECT_EQ(message.priority, c.priority);
    EXPECT_EQ(message.tag, "Event log events");
    EXPECT_EQ(message.content, std::string(c.firstLines) +
                                   "Computer: PC01\nIP address: 10.1.2.3\nSource: Security log\n"
                                   "Event time: 2007-03-05 09:03:07\n");
  }
}

TEST_F(ExportsTest, ALongComputerNameIsCutInTheHeaderOnly) {
  WriteConfig({listener_.Port()});
  Load();
  const std::string name = "WORKSTATION-OF-THE-ACCOUNTING-DEPARTMENT-ON-FLOOR-3-BUILDING";
  ASSERT_EQ(name.size(), 60u);
  const LogEvent event(3, 2, 200, "alice|10.0.0.5", name);
  ASSERT_GT(Send(1, event.Data(), 1), 0);
  const Message message = Next(listener_);
  // The 60-byte name is cut to 49 bytes in the header host only. The content's computer line keeps
  // all 60.
  EXPECT_EQ(message.host, name.substr(0, 49));
  EXPECT_NE(message.content.find("\nComputer: " + name + "\n"), std::string::npos)
      << message.content;
}

TEST_F(ExportsTest, TheHeaderCarriesTheTimeOfSendingTheContentTheEventTime) {
  WriteConfig({listener_.Port()});
  Load();
  struct Case {
    const char* zone;
    const char* eventTime;
  };
  for (const Case& c :
       {Case{"UTC0", "2007-03-05 09:03:07"}, Case{"CST-8", "2007-03-05 17:03:07"}}) {
    SCOPED_TRACE(c.zone);
    // CST-8 is eight hours ahead of UTC, so the same event time reads 17:03:07 instead of
    // 09:03:07.
    const sltest::ScopedEnv zone("TZ", c.zone);
    const VirusEventRecord event = VirusEvent();
    SYSTEMTIME before{};
    SYSTEMTIME after{};
    GetLocalTime(&before);
    ASSERT_EQ(Send(0, &event, 1), 1);
    GetLocalTime(&after);
    const Message message = Next(listener_);
    EXPECT_NE(message.content.find(std::string("\nEvent time: ") + c.eventTime + "\n"),
              std::string::npos)
        << message.content;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Formats a local time like the header stamp: abbreviated month, day padded with a space to
    // two places, then hh:mm:ss.
    const auto stamp = [](const SYSTEMTIME& t) {
      char text[32];
      std::snprintf(text, sizeof(text), "%s %2d %02d:%02d:%02d", kMonths[t.wMonth - 1], t.wDay,
                    t.wHour, t.wMinute, t.wSecond);
      return std::string(text);
    };
    // The stamp is compared as text against the local times read just before and just after the
    // send. It must be the time of sending, not the event time.
    EXPECT_TRUE(message.stamp >= stamp(before) && message.stamp <= stamp(after))
        << message.stamp << " not between " << stamp(before) << " and " << stamp(after);
  }
}

TEST_F(ExportsTest, MissingFormatsGiveEmptyLinesAndMissingNamesEmptyValues) {
  // Replaces the language library with one lacking several texts. The plug-in describes itself as
  // "Sparse texts".
  install_.InstallLibrary(UIRES_SPARSE_PATH, "Uires.so");
  WriteConfig({listener_.Port()});
  Load();
  EXPECT_EQ(Info(64), "Sparse texts");
  const VirusEventRecord event = VirusEvent(424242);
  ASSERT_EQ(Send(0, &event, 1), 1);
  const Message message = Next(listener_);
  EXPECT_EQ(message.tag, "Virus events");
  // A line whose whole format is missing comes out empty, '\n' only. A line whose format exists
  // but whose name is missing keeps its label with an empty value.
  EXPECT_EQ(message.content,
            "\nAction taken: \nVirus type: Worm\n\n\n\n\nComputer: PC01\nIP address: 10.1.2.3\n");
}

TEST_F(ExportsTest, APlugInWithoutItsLanguageLibraryAnswersFailureEverywhere) {
  // Removes the language library from the plug-in folder before loading.
  std::remove((install_.PlugInDir() + "/Uires.so").c_str());
  WriteConfig({listener_.Port()});
  Load();
  const VirusEventRecord virus = VirusEvent();
  EXPECT_EQ(Info(64), "");
  // Without the library, every export fails: insertion answers -2, the others 0. No wizard runs,
  // and the file keeps its count of 1.
  EXPECT_EQ(Insert(NewAlertAnswers("x", 9)), -2);
  EXPECT_EQ(Modify(1, ModifyAnswers(9)), 0);
  EXPECT_EQ(transcript_, "") << "no wizard";
  EXPECT_EQ(Delete(1), 0);
  EXPECT_EQ(Send(0, &virus, 1), 0);
  EXPECT_EQ(Send(2, nullptr, 1), 0);
  EXPECT_EQ(IniValue(Ini(), "SysLog", "count"), "1");
  EXPECT_FALSE(listener_.Receive(200)) << "nothing was sent";
}

TEST_F(ExportsTest, AFailedSaveLeavesTheDefinitionsAsTheyWere) {
  UdpListener second;
  UdpListener moved;
  struct Case {
    const char* name;
    std::function<int()> call;
    int answer;
  };
  const Case cases[] = {
      {"DeleteAlert(1)", [this] { return Delete(1); }, 0},
      {"InsertAlert", [&] { return Insert(NewAlertAnswers("Abandoned", moved.Port())); }, -3},
      {"ModifyAlert(1)", [&] { return Modify(1, ModifyAnswers(moved.Port())); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig({listener_.Port(), second.Port()});
    // The stand-in treats a file without write bits as read-only for root as well.
    ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
    const std::string before = Ini();
    // Logs written before this case are skipped by searching from this length onward, so only an
    // error from this change counts.
    const std::size_t logged = ModuleLog().size();
    Load();
    EXPECT_EQ(c.call(), c.answer) << transcript_;
    EXPECT_EQ(Ini(), before);
    const std::string log = ModuleLog();
    EXPECT_NE(log.find("[ERR]", logged), std::string::npos) << "the failure is logged: " << log;

    // The identifiers the host holds still name what they named, and nothing else exists.
    EXPECT_EQ(SendMarked(1, "ONE", listener_), "ONE");
    EXPECT_EQ(SendMarked(2, "TWO", second), "TWO");
    const VirusEventRecord event = VirusEvent();
    EXPECT_EQ(Send(0, &event, 3), 0);
    EXPECT_FALSE(moved.Receive(200)) << "nothing went to the server of the failed change";

    // Nor does the next successful save write the change that failed.
    ASSERT_EQ(chmod(IniPath().c_str(), 0644), 0);
    // Write access is restored, so this insertion saves and takes identifier 3. The abandoned
    // insertion left no trace that this save would write.
    EXPECT_EQ(Insert(NewAlertAnswers("Later", 9)), 3) << transcript_;
    const std::string after = Ini();
    EXPECT_EQ(IniValue(after, "SysLog", "count"), "3");
    EXPECT_EQ(IniValue(after, "1", "UDPPort"), std::to_string(listener_.Port()));
    EXPECT_EQ(IniValue(after, "2", "UDPPort"), std::to_string(second.Port()));
    EXPECT_EQ(IniValue(after, "3", "Describe"), "Later");
    EXPECT_EQ(after.find("Abandoned"), std::string::npos);
    Unload();
    std::remove(IniPath().c_str());
  }
}

TEST_F(ExportsTest, TheWizardFlagIsSetBeforeTheWizardRuns) {
  iniName_ = "AlertProbe.ini";
  section_ = "AlertProbe";
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"InsertAlert", [this] { return Export<InsertAlertFn>("InsertAlert")(); }},
      {"ModifyAlert", [this] { return Export<ModifyAlertFn>("ModifyAlert")(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig({listener_.Port()});
    Load(ALERT_PROBE_PATH, "AlertProbe.so");
    // The flag starts at 0, and sending or deleting does not touch it.
    EXPECT_EQ(WizardFlag(), 0) << "at load";
    const VirusEventRecord event = VirusEvent();
    ASSERT_EQ(Send(0, &event, 1), 1);
    // Definition 2 does not exist here. Deleting it still answers 1.
    ASSERT_EQ(Delete(2), 1);
    EXPECT_EQ(WizardFlag(), 0) << "exports without a wizard leave it";
    ASSERT_TRUE(listener_.Receive());

    // Cancelled at once: the flag is set for the wizard whatever its end.
    FlagWatcher watcher("cancel\n", [this] { return WizardFlag(); });
    // The previous responder is restored right after the call, so later exports use the fixture's
    // own driver.
    mfc::Responder* previous = mfc::SetResponder(&watcher);
    const int answer = c.call();
    mfc::SetResponder(previous);
    EXPECT_EQ(answer, c.name[0] == 'I' ? -1 : 0);
    // The property sheet started once, and the flag was already 1 when it did.
    EXPECT_EQ(watcher.Seen(), std::vector<int>{1});
    EXPECT_EQ(WizardFlag(), 1) << "and stays set";
    Unload();
  }
}

TEST_F(ExportsTest, ACountBeyondTheLimitIsRefusedAndTheFirstDefinitionsServe) {
  WriteConfig({listener_.Port()});
  const std::string text = Ini();
  std::string huge = text;
  // Raises the count to 2147483647 while the file still holds only one section.
  huge.replace(huge.find("count=1"), 7, "count=2147483647");
  sltest::TestInstall::Write(IniPath(), huge);
  Load();
  EXPECT_EQ(SendMarked(1, "FIRST", listener_), "FIRST");
  // Kind 2 answers 1 for any syslog definition, 0 for an unknown identifier.
  EXPECT_EQ(Send(2, nullptr, kMaxAlertDefinitionsForTest), 1) << "a definition of defaults";
  // Identifier 10000 is the last one served; 10001 is refused. Definitions with no section answer
  // as defaults.
  EXPECT_EQ(Send(2, nullptr, kMaxAlertDefinitionsForTest + 1), 0);
  const std::string log = ModuleLog();
  EXPECT_NE(log.find("counts 2147483647 alert definitions; only the first 10000 are used"),
            std::string::npos)
      << log;

  // Rewriting the file would lose the definitions behind the limit.
  EXPECT_EQ(Insert(NewAlertAnswers("One more", 9)), -3) << transcript_;
  // Both the insertion and the deletion would rewrite the file and drop the counted definitions
  // past the limit, so both are refused and the file stays byte for byte.
  EXPECT_EQ(Delete(1), 0);
  EXPECT_EQ(Ini(), huge);
  EXPECT_EQ(SendMarked(1, "STILL", listener_), "STILL");
}

TEST_F(ExportsTest, NoMoreDefinitionsThanTheLimitAreInserted) {
  WriteConfig(std::vector<int>(static_cast<std::size_t>(kMaxAlertDefinitionsForTest), 9));
  Load();
  // At 10000 definitions an insertion answers -3 and logs that the file is full.
  EXPECT_EQ(Insert(NewAlertAnswers("One too many", 9)), -3) << transcript_;
  EXPECT_EQ(IniValue(Ini(), "SysLog", "count"), std::to_string(kMaxAlertDefinitionsForTest));
  EXPECT_NE(ModuleLog().find("holds the most alert definitions"), std::string::npos);
  // After one deletion the count is 9999, so the next insertion gets identifier 10000.
  ASSERT_EQ(Delete(kMaxAlertDefinitionsForTest), 1);
  EXPECT_EQ(Insert(NewAlertAnswers("Fits again", 9)), kMaxAlertDefinitionsForTest) << transcript_;
}

}  // namespace
}  // namespace exports_test
