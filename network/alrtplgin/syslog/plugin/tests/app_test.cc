// The application objects: where the configuration lives, that it is loaded once (also when the
// first calls race) and retried after a failure, and which definitions they make.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "network/alrtplgin/syslog/plugin/syslog_app.h"
#include "testing/test_install.h"

namespace {

// A plug-in application whose library file is a path of the test's choosing, counting the
// definitions it is asked for (one per configuration load, for the prototype).
template <class Base>
class TestApp : public Base {
 public:
  explicit TestApp(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

  // The first failFirst calls answer an empty handle, and later ones make a real definition
  // through Base. For example, with failFirst = 1, call 1 fails and call 2 succeeds. The yield
  // lets a racing thread run between the loader's check and its load.
  CSharedPtr<CAlertConfig> CreateAlertConfig() override {
    const int call = ++created;
    // Widens the window between the first check and the load, where racing loads would meet.
    std::this_thread::yield();
    if (call <= failFirst) return CSharedPtr<CAlertConfig>();
    return Base::CreateAlertConfig();
  }

  // Atomic because the concurrent test's threads may each reach CreateAlertConfig. A count above 1
  // in that test means the file was loaded twice.
  std::atomic<int> created{0};
  int failFirst = 0;  // answer empty handles to the first calls

 protected:
  // The configuration's INI path and section name follow from this path. The load test checks that
  // GetFilePath equals the SysLog.ini beside it.
  std::string LibraryFilePath() const override { return libraryPath_; }

 private:
  std::string libraryPath_;
};

// Answers placeholder text instead of failing on a missing configuration or definition, so an
// EXPECT_EQ on it reports what was absent.
std::string Server(const CSharedPtr<CPlugInConfig>& config, int alertId) {
  if (!config) return "<no configuration>";
  CSharedPtr<CAlertConfig> alert = config->FindAlert(alertId);
  std::string server = "<no alert>";
  if (alert) alert->Properties().GetString("SysLogServer", server);
  return server;
}

class SysLogAppTest : public ::testing::Test {
 protected:
  std::string LibraryPath() const { return install_.PlugInDir() + "/SysLog.so"; }
  std::string IniPath() const { return install_.PlugInDir() + "/SysLog.ini"; }

  // A file counting one definition, section [1], whose only key is the server.
  void WriteConfig(const std::string& server) const {
    sltest::TestInstall::Write(IniPath(), "[SysLog]\ncount=1\n[1]\nSysLogServer=" + server + "\n");
  }

  sltest::TestInstall install_;
};

TEST(ConfigLocationTest, IniFileAndSectionComeFromTheLibraryFile) {
  struct Case {
    const char* library;
    const char* ini;
    const char* section;
  };
  // The INI path swaps only the file name's last extension for ".ini", or appends it when there is
  // none. A dot in a folder name ("/x.y/noext") is not taken as an extension. The section is the
  // file name without that extension.
  const Case cases[] = {
      {"/opt/nep/PlugIn/SysLog.so", "/opt/nep/PlugIn/SysLog.ini", "SysLog"},
      {"/opt/nep/PlugIn/Other.so", "/opt/nep/PlugIn/Other.ini", "Other"},
      {"/x/Other.dll", "/x/Other.ini", "Other"},
      {"/x/lib.v2.so", "/x/lib.v2.ini", "lib.v2"},
      {"/x/noext", "/x/noext.ini", "noext"},
      {"/x.y/noext", "/x.y/noext.ini", "noext"},
      {"C:\\Nep\\PlugIn\\SysLog.dll", "C:\\Nep\\PlugIn\\SysLog.ini", "SysLog"},
      {"SysLog.so", "SysLog.ini", "SysLog"},
  };
  for (const Case& c : cases) {
    std::string ini;
    std::string section;
    CAlertWinApp::ConfigLocation(c.library, &ini, &section);
    EXPECT_EQ(ini, c.ini) << c.library;
    EXPECT_EQ(section, c.section) << c.library;
  }
}

// Only the syslog application's definitions carry defaults such as UDPPort 514; the base class's
// definition has no such key.
TEST_F(SysLogAppTest, EachApplicationMakesDefinitionsOfItsOwnClass) {
  CAlertWinApp base;
  CSysLogApp syslog;
  CSharedPtr<CAlertConfig> plain = base.CreateAlertConfig();
  CSharedPtr<CAlertConfig> made = syslog.CreateAlertConfig();
  ASSERT_TRUE(plain);
  ASSERT_TRUE(made);
  EXPECT_FALSE(plain.DynamicCast<CSysLogAlertConfig>());
  EXPECT_TRUE(made.DynamicCast<CSysLogAlertConfig>());
  std::string port;
  EXPECT_TRUE(made->Properties().GetString("UDPPort", port));
  EXPECT_EQ(port, "514");
  EXPECT_FALSE(plain->Properties().GetString("UDPPort", port));
}

// Each load makes one prototype definition, so created stays 1 only if the later loads neither
// read the file again nor replace the object.
TEST_F(SysLogAppTest, ReadsTheConfigurationOnceAndKeepsIt) {
  WriteConfig("10.0.0.1");
  TestApp<CSysLogApp> app(LibraryPath());
  EXPECT_FALSE(app.GetPlugInConfig()) << "nothing before the first load";

  ASSERT_TRUE(app.LoadPlugInConfig());
  CSharedPtr<CPlugInConfig> first = app.GetPlugInConfig();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsLoaded());
  EXPECT_EQ(first->GetFilePath(), IniPath());
  EXPECT_EQ(first->GetPlugInSectionName(), "SysLog");
  EXPECT_EQ(Server(first, 1), "10.0.0.1");
  EXPECT_TRUE(first->FindAlert(1).DynamicCast<CSysLogAlertConfig>());

  // Edited by hand after the first call: the plug-in keeps what it read.
  WriteConfig("10.9.9.9");
  ASSERT_TRUE(app.LoadPlugInConfig());
  ASSERT_TRUE(app.LoadPlugInConfig());
  EXPECT_EQ(app.GetPlugInConfig().Get(), first.Get());
  EXPECT_EQ(Server(app.GetPlugInConfig(), 1), "10.0.0.1");
  EXPECT_EQ(app.created, 1);
}

// Each thread counts itself in and spins until all 16 have started, so the first loads land almost
// together. Twenty rounds give the race more chances. Every thread must see the same configuration
// object.
TEST_F(SysLogAppTest, ConcurrentFirstCallsLoadOneConfiguration) {
  WriteConfig("10.0.0.1");
  constexpr int kThreads = 16;
  for (int round = 0; round < 20; ++round) {
    TestApp<CSysLogApp> app(LibraryPath());
    std::atomic<int> waiting{kThreads};
    std::vector<CPlugInConfig*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // The last thread to arrive brings waiting to 0 and releases all the spinning threads at
        // once.
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        if (app.LoadPlugInConfig()) seen[i] = app.GetPlugInConfig().Get();
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(app.created, 1) << "round " << round << ": the file was loaded more than once";
    for (CPlugInConfig* config : seen) {
      ASSERT_NE(config, nullptr);
      EXPECT_EQ(config, seen[0]) << "an export worked on a copy that another load replaced";
    }
  }
}

// With failFirst = 1 the first load gets no prototype and fails, yet its configuration object
// stays held. The retry builds a new object and makes a second prototype, so created ends at 2,
// while the old handle stays usable.
TEST_F(SysLogAppTest, AFailedLoadIsRetriedWithAFreshConfiguration) {
  WriteConfig("10.0.0.1");
  TestApp<CSysLogApp> app(LibraryPath());
  app.failFirst = 1;  // no prototype: the definitions cannot be cloned
  EXPECT_FALSE(app.LoadPlugInConfig());
  CSharedPtr<CPlugInConfig> failed = app.GetPlugInConfig();
  ASSERT_TRUE(failed) << "a failed configuration stays held";
  EXPECT_FALSE(failed->IsLoaded());

  EXPECT_TRUE(app.LoadPlugInConfig());
  CSharedPtr<CPlugInConfig> loaded = app.GetPlugInConfig();
  EXPECT_NE(loaded.Get(), failed.Get());
  EXPECT_EQ(Server(loaded, 1), "10.0.0.1");
  EXPECT_FALSE(failed->IsLoaded()) << "the old handle stays valid";
  EXPECT_EQ(app.created, 2);
}

// Uses the base application: a SysLog.ini that does not exist loads as zero definitions, not as a
// failure.
TEST_F(SysLogAppTest, AMissingFileIsAnEmptyConfiguration) {
  TestApp<CAlertWinApp> app(LibraryPath());
  ASSERT_TRUE(app.LoadPlugInConfig());
  EXPECT_EQ(app.GetPlugInConfig()->GetAlertCount(), 0);
}

// With no library path there is nowhere to derive the INI from, so the load fails and no
// configuration is held.
TEST_F(SysLogAppTest, UnknownLibraryFileLoadsNothing) {
  TestApp<CSysLogApp> app("");
  EXPECT_FALSE(app.LoadPlugInConfig());
  EXPECT_FALSE(app.GetPlugInConfig());
}

}  // namespace
