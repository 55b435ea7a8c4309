// Virus names from the common service library, and the loader's trace: without the library the
// unknown-virus text answers and the trace says so; once the library is in the current folder
// it is found, both services are obtained once, and names come in the product's language.
//
// This program is built into a folder of its own, away from the QLCOMMON.so of the build, and
// runs in a temporary folder, so that the test decides when the library can be found.
#include "network/alrtplgin/syslog/plugin/virus_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "network/alrtplgin/syslog/diag/debug_trace.h"
#include "platform/core/code_page.h"
#include "platform/mfc/module_state.h"
#include "testing/test_install.h"

namespace {

namespace fs = std::filesystem;

class VirusNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Register();
    install_.SetLanguage("936");
    resources_ = LoadLibraryA(UIRES_1252_PATH);
    ASSERT_NE(resources_, nullptr);
    AfxSetResourceHandle(resources_);
    previousFolder_ = fs::current_path();
    fs::current_path(install_.Root());
  }
  void TearDown() override {
    fs::current_path(previousFolder_);
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(resources_);
  }

  // Switches the trace on for `level` into a file of its own, emptied.
  void TraceLevel(unsigned level) {
    sltest::TestInstall::Write(TracePath(), "");
    sltest::TestInstall::Write(install_.DataDir() + "/NEP.INI",
                               "[DEBUG]\nLEVEL=" + std::to_string(level) +
                                   "\nLOG=1\nOUTPUT=1\nLOGNAME=" + TracePath() + "\n");
    DebugTraceRereadSettings();
  }
  std::string TracePath() const { return install_.Root() + "/trace.log"; }
  // Whether the trace holds a line ending in `text` (UTF-8, traced in the host code page).
  bool Traced(const std::string& text) const {
    return sltest::TestInstall::Read(TracePath()).find(": " + core::Utf8ToHost(text) + "\r\n") !=
           std::string::npos;
  }
  int TracedLines() const {
    const std::string trace = sltest::TestInstall::Read(TracePath());
    return static_cast<int>(std::count(trace.begin(), trace.end(), '\n'));
  }

  sltest::TestInstall install_;
  HMODULE resources_ = nullptr;
  fs::path previousFolder_;
};

TEST_F(VirusNameTest, TheLoaderTracesAndKeepsWhatItFinds) {
  const std::string notFound = "QlCommonPlug -- 未找到相应通用动态链接库";
  struct Absent {
    unsigned level;
    bool traced;
  };
  // No library anywhere: the unknown-virus text, and a failure line for failure levels only.
  for (const Absent& c :
       {Absent{0x20, true}, Absent{0x01, true}, Absent{0x40, false}, Absent{0x80, false}}) {
    SCOPED_TRACE(c.level);
    TraceLevel(c.level);
    EXPECT_EQ(VirusName(1), "Unknown virus");
    EXPECT_EQ(Traced(notFound), c.traced);
  }

  // The library in the current folder is found at the next request.
  const fs::path built = fs::path(QLCOMMON_PATH).parent_path();
  for (const char* file :
       {"QLCOMMON.so", "VirusName.dat", "VirusName936.dat", "VirusName950.dat"}) {
    fs::copy_file(built / file, fs::path(install_.Root()) / file);
  }
  TraceLevel(0x40);
  EXPECT_EQ(VirusName(1), core::FromUtf8("EICAR-测试文件", 936));
  for (const char* line :
       {"QlCommonPlug -- 找到相应通用动态链接库", "QlCommonPlug -- 运行相应接口 接口类型 10 获得",
        "QlCommonPlug -- 运行相应接口 接口类型 16 获得"}) {
    const std::string trace = sltest::TestInstall::Read(TracePath());
    EXPECT_NE(trace.find(core::Utf8ToHost(line)), std::string::npos) << line;
  }
  EXPECT_EQ(TracedLines(), 6) << "found, interface, object: once for each service";

  // Both services are kept: later names ask the library nothing more.
  TraceLevel(0x60);
  EXPECT_EQ(VirusName(100), core::FromUtf8("蠕虫.Win32.Quillwort.a", 936));
  EXPECT_EQ(VirusName(99), "Unknown virus") << "an identifier the library does not know";
  // The same lookup into a caller's buffer leaves the unknown-virus text to the caller.
  char buffer[kVirusNameSize];
  EXPECT_EQ(FindVirusName(100, buffer), core::FromUtf8("蠕虫.Win32.Quillwort.a", 936));
  EXPECT_EQ(FindVirusName(99, buffer), "");
  EXPECT_EQ(TracedLines(), 0);
}

}  // namespace
