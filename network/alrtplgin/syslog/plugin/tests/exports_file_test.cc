// The exports and SysLog.ini as others see it: a change starts from the file as it is now, not
// from what this process read before, and a configuration file that is a symbolic link is
// written through the link by every export.
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>

#include "testing/plugin_exports_fixture.h"

namespace exports_test {
namespace {

namespace fs = std::filesystem;

class ExportsFileTest : public PlugInTest {
 protected:
  // The host name of the virus event sent to `alertId`, as `listener` receives it.
  std::string SendMarkedTo(int alertId, const UdpListener& listener) const {
    const VirusEventRecord event = VirusEvent();
    if (Send(0, &event, alertId) != 1) return "<not sent>";
    std::optional<sltest::Datagram> datagram = listener.Receive(1000);
    return datagram ? Parse(datagram->bytes).host : "<nothing>";
  }

  UdpListener first_;
  UdpListener second_;
  UdpListener third_;
};

struct ChangeCase {
  const char* what;
  std::function<int()> call;
  int answer;
  // (section, key, value) the file must hold afterwards.
  std::vector<std::array<std::string, 3>> expected;
};

// What another process saved after this one read the file: a changed description of
// definition 1 and a third definition. Each change of this process must keep both.
TEST_F(ExportsFileTest, AChangeStartsFromTheFileAsItIsNow) {
  const ChangeCase cases[] = {
      {"InsertAlert",
       [this] { return Insert(NewAlertAnswers("mine", 4444)); },
       4,
       {{"SysLog", "count", "4"},
        {"1", "Describe", "edited elsewhere"},
        {"3", "Describe", "added elsewhere"},
        {"4", "Describe", "mine"},
        {"4", "UDPPort", "4444"}}},
      // The wizard changed the port only: the description another process gave definition 1
      // while the wizard ran stays.
      {"ModifyAlert(1)",
       [this] { return Modify(1, ModifyAnswers(4444)); },
       1,
       {{"SysLog", "count", "3"},
        {"1", "Describe", "edited elsewhere"},
        {"1", "UDPPort", "4444"},
        {"3", "Describe", "added elsewhere"}}},
      {"DeleteAlert(2)",
       [this] { return Delete(2); },
       1,
       {{"SysLog", "count", "2"},
        {"1", "Describe", "edited elsewhere"},
        {"2", "Describe", "added elsewhere"}}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig({first_.Port(), second_.Port()});
    Load();
    ASSERT_EQ(SendMarkedTo(1, first_), "PC01") << "the configuration is loaded";
    WriteConfig({first_.Port(), second_.Port(), third_.Port()});
    std::string text = Ini();
    text.replace(text.find("Describe=alert 1"), 16, "Describe=edited elsewhere");
    text.replace(text.find("Describe=alert 3"), 16, "Describe=added elsewhere");
    sltest::TestInstall::Write(IniPath(), text);

    EXPECT_EQ(c.call(), c.answer) << transcript_;
    const std::string after = Ini();
    for (const auto& [section, key, value] : c.expected) {
      EXPECT_EQ(IniValue(after, section, key), value) << section << " " << key << "\n" << after;
    }
    // The events of the definition the other process added go where the file says.
    const int addedId = c.what[0] == 'D' ? 2 : 3;
    EXPECT_EQ(SendMarkedTo(addedId, third_), "PC01");
    Unload();
    std::remove(IniPath().c_str());
  }
}

// SysLog.ini is a link to a file in a folder of its own: every export writes the file the link
// names and leaves the link in place, so that there is one configuration, not two.
TEST_F(ExportsFileTest, ALinkedConfigurationIsWrittenThroughTheLinkByEveryExport) {
  const std::string shared = install_.Root() + "/shared";
  fs::create_directories(shared);
  const std::string real = shared + "/SysLog.ini";
  const ChangeCase cases[] = {
      {"InsertAlert",
       [this] { return Insert(NewAlertAnswers("mine", 4444)); },
       3,
       {{"SysLog", "count", "3"}, {"3", "Describe", "mine"}}},
      {"ModifyAlert(2)",
       [this] { return Modify(2, ModifyAnswers(4444)); },
       1,
       {{"SysLog", "count", "2"}, {"2", "UDPPort", "4444"}}},
      {"DeleteAlert(1)",
       [this] { return Delete(1); },
       1,
       {{"SysLog", "count", "1"}, {"1", "Describe", "alert 2"}}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig({first_.Port(), second_.Port()});
    fs::rename(IniPath(), real);
    fs::create_symlink("../../shared/SysLog.ini", IniPath());
    Load();
    EXPECT_EQ(c.call(), c.answer) << transcript_;
    EXPECT_TRUE(fs::is_symlink(IniPath())) << "the link stays a link";
    const std::string after = sltest::TestInstall::Read(real);
    for (const auto& [section, key, value] : c.expected) {
      EXPECT_EQ(IniValue(after, section, key), value) << section << " " << key << "\n" << after;
    }
    // A second change goes the same way.
    EXPECT_EQ(Insert(NewAlertAnswers("later", 5555)),
              std::stoi(IniValue(after, "SysLog", "count")) + 1);
    EXPECT_TRUE(fs::is_symlink(IniPath()));
    EXPECT_EQ(IniValue(sltest::TestInstall::Read(real), "SysLog", "count"),
              std::to_string(std::stoi(IniValue(after, "SysLog", "count")) + 1));
    Unload();
    std::error_code ignored;
    fs::remove(IniPath(), ignored);
    fs::remove(real, ignored);
  }
}

// Answers the wizard from a text after running `during` first, as another call of the host
// would while the wizard is open.
class CallDuringWizard : public mfc::Responder {
 public:
  CallDuringWizard(const std::string& answers, std::function<void()> during)
      : in_(answers), driver_(in_, out_), during_(std::move(during)) {}
  void RunPropertySheet(CPropertySheet& sheet) override {
    during_();
    driver_.RunPropertySheet(sheet);
  }
  int AnswerMessageBox(const mfc::MessageBoxRequest& request) override {
    return driver_.AnswerMessageBox(request);
  }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  mfc::TextResponder driver_;
  std::function<void()> during_;
};

// A deletion in the same process while the wizard of ModifyAlert runs: the edit follows the
// definition to its new position, or is dropped when the definition itself went. The deletion
// reads the file again, which must not make the edited definition a stranger.
TEST_F(ExportsFileTest, AnEditFollowsItsDefinitionPastADeletionWhileTheWizardRuns) {
  const struct {
    const char* what;
    int deleted;
    int answer;
    const char* section;  // where the new port lands, "" for nowhere
  } cases[] = {
      {"an earlier definition deleted", 1, 1, "1"},
      {"the definition itself deleted", 2, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig({first_.Port(), second_.Port(), third_.Port()});
    Load();
    CallDuringWizard responder(ModifyAnswers(4444), [&] { EXPECT_EQ(Delete(c.deleted), 1); });
    mfc::Responder* previous = mfc::SetResponder(&responder);
    const int answer = Export<ModifyAlertFn>("ModifyAlert")(2);
    mfc::SetResponder(previous);
    EXPECT_EQ(answer, c.answer);
    const std::string after = Ini();
    EXPECT_EQ(IniValue(after, "SysLog", "count"), "2");
    EXPECT_EQ(after.find("UDPPort=4444") != std::string::npos, c.section[0] != '\0') << after;
    if (c.section[0] != '\0') {
      EXPECT_EQ(IniValue(after, c.section, "UDPPort"), "4444") << after;
      EXPECT_EQ(IniValue(after, c.section, "Describe"), "alert 2") << after;
    }
    Unload();
    std::remove(IniPath().c_str());
  }
}

}  // namespace
}  // namespace exports_test
