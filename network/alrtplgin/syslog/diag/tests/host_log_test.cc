// Module log inside a host program that exports its own log utility: the plug-in's lines go to
// the host's log and the plug-in creates no utility of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "network/alrtplgin/syslog/diag/module_log.h"
#include "testing/scoped_env.h"

namespace {

_NCQlLogUtility* hostCalls = nullptr;
int hostCallCount = 0;

__attribute__((noinline)) _NCQlLogUtility* HostUtility() {
  static _NCQlLogUtility utility;
  ++hostCallCount;
  hostCalls = &utility;
  return &utility;
}

}  // namespace

// The host's export (the test links with -rdynamic).
extern "C" __attribute__((visibility("default"), used)) _NCQlLogUtility* HostLogUtility() {
  return HostUtility();
}
SL_EXPORT_HOST_LOG_UTILITY(HostLogUtility);

namespace {

namespace fs = std::filesystem;

class HostLogTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_COMMON_APPDATA"};

  static void SetUpTestSuite() {
    char pattern[] = "/tmp/diag-hostlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("SL_COMMON_APPDATA", root_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::string root_;
};

std::string HostLogTest::root_;

TEST_F(HostLogTest, ExportNameMatchesTheHostSpelling) {
  const FARPROC found = GetProcAddress(GetModuleHandleA(nullptr), diag::kHostLogUtilityElfExport);
  EXPECT_EQ(reinterpret_cast<void*>(found), reinterpret_cast<void*>(&HostLogUtility));
}

TEST_F(HostLogTest, PluginWritesThroughTheHostsUtility) {
  _NCQlLogUtility* instance = _NCQlLogUtility::GetInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance, hostCalls);
  // Remembered: the host is asked once.
  const int calls = hostCallCount;
  EXPECT_EQ(_NCQlLogUtility::GetInstance(), instance);
  EXPECT_EQ(hostCallCount, calls);

  const std::string path = instance->GetModuleLog(0)->GetPath();
  EXPECT_EQ(path, root_ + "/Ostrel/Nep/Log/syslog_diag_host_log_test.log");
  QlLogWarning(_NCQlLogUtility::GetInstance(), "from the plug-in %d", 7);
  instance->GetModuleLog(0)->Flush();
  const std::string log = Read(path);
  EXPECT_NE(log.find("[WAR]from the plug-in 7\r\n"), std::string::npos) << log;
}

}  // namespace
