// Debug trace: settings numbers, line format, file names, level filtering and the outputs.
#include "network/alrtplgin/syslog/diag/debug_trace.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/diag/trace_viewer.h"
#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Every line level in these tests is matched against the LEVEL setting by shared bits: LEVEL=1
// lets only this one through, LEVEL=0x20 lets through both this one and kProgress.
constexpr unsigned kFailure = 0x21;   // the service loader's failure lines
constexpr unsigned kProgress = 0x60;  // its progress lines

// A result of zero counts as no value, so "0" gives the default, and so do text without digits and
// a bare "0x". Leading spaces are skipped. "08" reads as decimal 8, and "-1" wraps round to
// 0xFFFFFFFF.
TEST(TraceNumberTest, OctalHexadecimalOrDecimal) {
  struct Case {
    const char* text;
    unsigned defaultValue;
    unsigned expected;
  } cases[] = {
      {"0x20", 7, 32},  {"0X20", 7, 32}, {"040", 7, 32},         {"32", 7, 32}, {"0", 7, 7},
      {"", 7, 7},       {"abc", 7, 7},   {"-1", 0, 0xFFFFFFFFu}, {"08", 7, 8},  {"0x", 7, 7},
      {"0xff", 0, 255}, {"  12", 0, 12}, {"3", 0xFFFFFFFFu, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diag::ParseTraceNumber(c.text, c.defaultValue), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(diag::ParseTraceNumber(nullptr, 5), 5u);
}

// A fixed local time whose fields appear zero-padded in every expected stamp, e.g. milliseconds 45
// as "045".
SYSTEMTIME Time() {
  SYSTEMTIME time{};
  time.wYear = 2007;
  time.wMonth = 3;
  time.wDay = 5;
  time.wHour = 9;
  time.wMinute = 3;
  time.wSecond = 7;
  time.wMilliseconds = 45;
  return time;
}

// Identifiers below 65536 print as at least four decimal digits (77 as 0077). From 65536 on they
// print as 0x and eight hex digits (70000 as 0x00011170). A tag appears only when the level equals
// 1, 4, 8, 64 or 128 exactly, so 0x60 gets none although it holds bit 64.
TEST(TraceLineTest, StampIdentifiersTagAndMessage) {
  struct Case {
    unsigned level;
    DWORD pid;
    DWORD tid;
    std::string expected;
  } cases[] = {
      {0x21, 1234, 1234, "[2007-03-05][09:03:07:045][1234][1234]: msg\r\n"},
      {4, 1234, 77, "[2007-03-05][09:03:07:045][1234][0077]: [ALERT]msg\r\n"},
      {1, 70000, 5, "[2007-03-05][09:03:07:045][0x00011170][0005]: [FATAL]msg\r\n"},
      {8, 65535, 65536, "[2007-03-05][09:03:07:045][65535][0x00010000]: [WAINNING]msg\r\n"},
      {64, 1, 1, "[2007-03-05][09:03:07:045][0001][0001]: [ACTION]msg\r\n"},
      {128, 1, 1, "[2007-03-05][09:03:07:045][0001][0001]: [DETAIL]msg\r\n"},
      {2, 1, 1, "[2007-03-05][09:03:07:045][0001][0001]: msg\r\n"},
      {0x60, 1, 1, "[2007-03-05][09:03:07:045][0001][0001]: msg\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diag::FormatTraceLine(c.level, "msg", Time(), c.pid, c.tid), c.expected)
        << "level " << c.level;
  }
}

// Unlike a short line, a cut line has no CR LF: its 2047 characters are the stamp, the tag and as
// much of the message as fits.
TEST(TraceLineTest, LongMessageIsCutToTheLineSize) {
  const std::string message(3000, 'm');
  const std::string line = diag::FormatTraceLine(1, message.c_str(), Time(), 1, 1);
  const std::string head = "[2007-03-05][09:03:07:045][0001][0001]: [FATAL]";
  ASSERT_EQ(line.size(), 2047u);
  EXPECT_EQ(line, head + std::string(2047 - head.size(), 'm'));
}

// The backup drops the extension after the last "." of the file name and appends "2.log". A dot in
// a folder name, as in log.d, is left alone. An empty log name gives the module path plus ".log".
// A bare name goes into the module's folder. A name with either separator is used as it stands.
TEST(TraceFileTest, NamesOfTheFileAndItsBackup) {
  const std::pair<const char*, const char*> backups[] = {
      {"/var/log/trace.txt", "/var/log/trace2.log"},
      {"/var/log/trace.a.b", "/var/log/trace.a2.log"},
      {"/var/log/trace", "/var/log/trace2.log"},
      {"/var/log.d/trace", "/var/log.d/trace2.log"},
      {"/opt/centre/centre.log", "/opt/centre/centre2.log"},
  };
  for (const auto& [file, backup] : backups) {
    EXPECT_EQ(diag::TraceBackupName(file), backup) << file;
  }
  struct Case {
    const char* logName;
    const char* expected;
  } files[] = {
      {"", "/opt/centre/centre.log"},
      {"trace.txt", "/opt/centre/trace.txt"},
      {"/var/log/trace.txt", "/var/log/trace.txt"},
      {"sub\\trace.txt", "sub\\trace.txt"},
  };
  for (const Case& c : files) {
    EXPECT_EQ(diag::TraceFilePath(c.logName, "/opt/centre/centre"), c.expected) << c.logName;
  }
}

// A record is accepted only when the buffer has exactly sizeof(record) bytes, the size field is
// 2068 and the field one is 1. An over-long line comes back cut to 2047 characters, with no CR LF.
TEST(TraceViewerRecordTest, RoundTripAndRefusals) {
  const diag::TraceViewerRecord record = diag::MakeTraceViewerRecord(12, 34, 0x60, "line\r\n");
  EXPECT_EQ(record.size, 2068u);
  EXPECT_EQ(record.one, 1u);
  diag::TraceViewerRecord parsed{};
  std::string line;
  ASSERT_TRUE(diag::ParseTraceViewerRecord(&record, sizeof(record), &parsed, &line));
  EXPECT_EQ(parsed.processId, 12u);
  EXPECT_EQ(parsed.threadId, 34u);
  EXPECT_EQ(parsed.level, 0x60u);
  EXPECT_EQ(line, "line\r\n");

  EXPECT_FALSE(diag::ParseTraceViewerRecord(&record, sizeof(record) - 1, nullptr, nullptr));
  diag::TraceViewerRecord wrongSize = record;
  wrongSize.size = 2000;
  EXPECT_FALSE(diag::ParseTraceViewerRecord(&wrongSize, sizeof(wrongSize), nullptr, nullptr));
  diag::TraceViewerRecord wrongOne = record;
  wrongOne.one = 0;
  EXPECT_FALSE(diag::ParseTraceViewerRecord(&wrongOne, sizeof(wrongOne), nullptr, nullptr));

  const diag::TraceViewerRecord full = diag::MakeTraceViewerRecord(1, 1, 1, std::string(3000, 'z'));
  ASSERT_TRUE(diag::ParseTraceViewerRecord(&full, sizeof(full), nullptr, &line));
  EXPECT_EQ(line, std::string(2047, 'z'));
}

// The product's data folder comes from the registry stand-in; NEP.INI lives there.
class DebugTraceTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_REGISTRY", "SL_PROFILE_DIR",
                                               "SL_TRACE_VIEW_DIR"};

  // Google Test runs this before any fixture object exists, so each restoredEnv_ snapshot already
  // holds these values, and they stay set for the whole suite.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/diag-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/data");
    setenv("SL_REGISTRY", (root_ + "/registry.ini").c_str(), 1);
    setenv("SL_PROFILE_DIR", root_.c_str(), 1);
    setenv("SL_TRACE_VIEW_DIR", root_.c_str(), 1);
    HKEY key = nullptr;
    // The datapath value names the data folder, which is where the trace looks for NEP.INI and
    // where LOGNAME points.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\Nep", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string data = root_ + "/data";
    EXPECT_EQ(
        RegSetValueExA(key, "datapath", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Removes the settings, the registry file and any trace output made under the temporary root.
  static void TearDownTestSuite() { fs::remove_all(root_); }

  // Each test starts with no settings file, no trace file and no backup, so nothing is left over
  // from an earlier test.
  void TearDown() override {
    fs::remove(Ini());
    fs::remove(TraceFile());
    fs::remove(root_ + "/data/trace2.log");
  }

  static std::string Ini() { return root_ + "/data/NEP.INI"; }
  static std::string TraceFile() { return root_ + "/data/trace.txt"; }

  // NEP.INI with a [DEBUG] section of `keys` and the trace file in the data folder.
  static void WriteIni(const std::string& keys) {
    // LOGNAME always points at TraceFile(), so every case writes to the same file; `keys` follows
    // it in the same [DEBUG] section.
    std::ofstream(Ini()) << "[DEBUG]\nLOGNAME=" << TraceFile() << "\n" << keys;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Which of the loader's two kinds of line reach the trace file.
  static std::string TraceBoth() {
    // Settings are kept between reads (see SettingsAreKeptUntilTheNextRead), so they are reread
    // here to take the file just written.
    DebugTraceRereadSettings();
    // The trailing space of the format is part of the line and of the text searched for below.
    DebugTrace(kFailure, "QlCommonPlug -- failure %d ", 3);
    DebugTrace(kProgress, "QlCommonPlug -- progress %x", 0xab);
    // Answers "failure", "progress", "failure+progress" or "", depending on which of the two lines
    // reached the file.
    const std::string file = Read(TraceFile());
    std::string seen;
    if (file.find(": QlCommonPlug -- failure 3 \r\n") != std::string::npos) seen += "failure";
    if (file.find(": QlCommonPlug -- progress ab\r\n") != std::string::npos) {
      seen += seen.empty() ? "progress" : "+progress";
    }
    return seen;
  }

  static std::string root_;
};

std::string DebugTraceTest::root_;

// LEVEL 0x20, 040 and 32 are the same number and pass both lines. LEVEL 1 passes only 0x21 and
// 0x40 only 0x60. LEVEL 0 and 0x80 pass neither, and -1 passes both. Without LEVEL nothing is
// written.
TEST_F(DebugTraceTest, LevelAndLogChooseTheLinesWritten) {
  struct Case {
    const char* keys;
    const char* written;
  } cases[] = {
      {"LEVEL=0x20\n", "failure+progress"},
      {"LEVEL=040\n", "failure+progress"},
      {"LEVEL=32\n", "failure+progress"},
      {"LEVEL=1\n", "failure"},
      {"LEVEL=0x40\n", "progress"},
      {"LEVEL=0\n", ""},
      {"LEVEL=0x80\n", ""},
      {"LEVEL=-1\n", "failure+progress"},
      {"LEVEL=0x20\nLOG=0\n", "failure+progress"},  // "0" reads as the default, -1
      {"LEVEL=0x20\nLOG=2\n", ""},
      {"LEVEL=0x20\nLOG=3\n", "failure+progress"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteIni(c.keys);
    EXPECT_EQ(TraceBoth(), c.written) << c.keys;
    // Each case reads only its own lines.
    fs::remove(TraceFile());
  }
}

// The trace asks for "NEP.INI"; the data folder of an installation holds "Nep.ini", and file
// names are compared without regard to case, as on the platform the settings come from.
TEST_F(DebugTraceTest, SettingsFileSpelledAsInstalledSwitchesTheTraceOn) {
  // The installed spelling differs from the "NEP.INI" the trace asks for and from Ini(), so
  // finding this file shows that the name is matched without regard to case.
  const std::string installed = root_ + "/data/Nep.ini";
  std::ofstream(installed) << "[DEBUG]\nLOGNAME=" << TraceFile() << "\nLEVEL=0x20\n";
  EXPECT_EQ(TraceBoth(), "failure+progress");
  fs::remove(installed);
}

// With no settings file nothing is written, and the trace file is not even created.
TEST_F(DebugTraceTest, NothingWithoutSettingsFile) {
  EXPECT_EQ(TraceBoth(), "");
  EXPECT_FALSE(fs::exists(TraceFile()));
}

TEST_F(DebugTraceTest, DebuggerOutputOnlyCreatesNoFile) {
  // OUTPUT=2 sends lines to the debugger output, which appears on standard error here, and not to
  // the file named by LOGNAME.
  WriteIni("LEVEL=0x20\nOUTPUT=2\n");
  DebugTraceRereadSettings();
  ::testing::internal::CaptureStderr();
  DebugTrace(kProgress, "to the debugger");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("]: to the debugger\r\n"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(TraceFile()));
}

TEST_F(DebugTraceTest, SettingsAreKeptUntilTheNextRead) {
  WriteIni("LEVEL=0x20\n");
  EXPECT_EQ(TraceBoth(), "failure+progress");
  fs::remove(TraceFile());
  WriteIni("LEVEL=0\n");
  // Within the minute the earlier settings still hold.
  DebugTrace(kFailure, "still on");
  EXPECT_NE(Read(TraceFile()).find("still on"), std::string::npos);
  fs::remove(TraceFile());
  // Only after the reread does LEVEL=0 apply.
  DebugTraceRereadSettings();
  DebugTrace(kFailure, "now off");
  EXPECT_FALSE(fs::exists(TraceFile()));
}

// LOGSIZE=1 sets a limit of 1024 bytes. A file of exactly 1024 bytes is appended to, while one of
// 1025 bytes is moved to trace2.log, replacing the older backup, and the new line starts a fresh
// file.
TEST_F(DebugTraceTest, FileOverTheLimitMovesToTheBackup) {
  struct Case {
    size_t existing;
    bool moves;
  } cases[] = {{1024, false}, {1025, true}};
  for (const Case& c : cases) {
    WriteIni("LEVEL=0x20\nLOGSIZE=1\n");
    std::ofstream(TraceFile(), std::ios::binary) << std::string(c.existing, 'o');
    std::ofstream(root_ + "/data/trace2.log") << "older backup";
    DebugTraceRereadSettings();
    DebugTrace(kFailure, "after");
    const std::string file = Read(TraceFile());
    const std::string backup = Read(root_ + "/data/trace2.log");
    if (c.moves) {
      EXPECT_EQ(backup, std::string(c.existing, 'o'));
      EXPECT_EQ(file.find('o'), std::string::npos) << file;
    } else {
      EXPECT_EQ(backup, "older backup");
      EXPECT_EQ(file.substr(0, c.existing), std::string(c.existing, 'o'));
    }
    // Whether the file was moved or not, the new line is the last one in it.
    EXPECT_EQ(file.substr(file.size() - 9), ": after\r\n") << c.existing;
  }
}

TEST_F(DebugTraceTest, ViewerReceivesTheRecord) {
  // SL_TRACE_VIEW_DIR is the suite's root, so the socket goes directly in it.
  const std::string path = diag::TraceViewerSocketPath();
  ASSERT_EQ(path, root_ + "/QL_DEBUG_VIEW");
  const int viewer = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(viewer, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(viewer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // A send that never arrives fails the test after five seconds instead of blocking it.
  const timeval timeout{5, 0};
  setsockopt(viewer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

  // OUTPUT=4 sends to the viewer only, so the trace file must stay absent.
  WriteIni("LEVEL=0x20\nOUTPUT=4\n");
  DebugTraceRereadSettings();
  DebugTrace(kProgress, "to the viewer");
  char buffer[4096];
  const ssize_t received = ::recv(viewer, buffer, sizeof(buffer), 0);
  ::close(viewer);
  fs::remove(path);

  // One datagram carries a whole record of 2068 bytes, whatever the length of the line.
  ASSERT_EQ(received, 2068);
  diag::TraceViewerRecord record{};
  std::string line;
  ASSERT_TRUE(diag::ParseTraceViewerRecord(buffer, static_cast<size_t>(received), &record, &line));
  EXPECT_EQ(record.processId, GetCurrentProcessId());
  EXPECT_EQ(record.threadId, GetCurrentThreadId());
  EXPECT_EQ(record.level, kProgress);
  const std::string tail = ": to the viewer\r\n";
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_FALSE(fs::exists(TraceFile()));
}

}  // namespace

namespace {

// The viewer folder: chosen per user, made closed when missing, refused when open or foreign.
class TraceViewerFolderTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_TRACE_VIEW_DIR", "XDG_RUNTIME_DIR", "TMPDIR"};

  // Each test gets its own folder, removed in TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/diag-viewer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // A null value removes the variable instead of setting it empty.
  static void Set(const char* name, const char* value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

  std::string root_;
};

// A non-empty override wins, and an empty one counts as unset. An empty XDG_RUNTIME_DIR is
// skipped. A trailing slash of TMPDIR is dropped, and a relative TMPDIR is ignored in favour of
// /tmp. The name carries the effective user id.
TEST_F(TraceViewerFolderTest, OverrideThenRuntimeFolderThenPerUserTemporaryFolder) {
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* override;
    const char* runtime;
    const char* temporary;
    std::string expected;
  } cases[] = {
      {"/o", "/run/user/5", "/t", "/o"},
      {"", "/run/user/5", "/t", "/run/user/5"},
      {nullptr, "", "/t", "/t/sl-trace-" + uid},
      {nullptr, nullptr, "/t/", "/t/sl-trace-" + uid},
      {nullptr, nullptr, "relative", "/tmp/sl-trace-" + uid},
      {nullptr, nullptr, nullptr, "/tmp/sl-trace-" + uid},
  };
  for (const Case& c : cases) {
    Set("SL_TRACE_VIEW_DIR", c.override);
    Set("XDG_RUNTIME_DIR", c.runtime);
    Set("TMPDIR", c.temporary);
    EXPECT_EQ(diag::TraceViewerFolder(), c.expected);
    EXPECT_EQ(diag::TraceViewerSocketPath(), c.expected + "/QL_DEBUG_VIEW");
  }
}

// A missing folder is made with mode 0700. A mode narrower than 0700, such as 0500, is accepted.
// Any group or other bit, and the sticky bit, refuses it, as do another owner, a link, a file and
// a parent that cannot be made.
TEST_F(TraceViewerFolderTest, FolderIsMadeClosedAndRefusedWhenOpenForeignOrALink) {
  const uid_t me = geteuid();
  const uid_t other = me + 1;
  auto folder = [this](const std::string& name, mode_t mode) {
    const std::string path = root_ + "/" + name;
    fs::create_directory(path);
    chmod(path.c_str(), mode);
    return path;
  };
  const std::string closed = folder("closed", 0700);
  const std::string narrower = folder("narrower", 0500);
  fs::create_symlink(closed, root_ + "/link");
  std::ofstream(root_ + "/file") << "x";
  struct Case {
    std::string path;
    uid_t uid;
    bool usable;
    const char* why;
  } cases[] = {
      {root_ + "/missing", me, true, ""},
      {closed, me, true, ""},
      {narrower, me, true, ""},
      {folder("group", 0750), me, false, "is open to other users (mode 0750, wanted 0700)"},
      {folder("world", 01777), me, false, "is open to other users (mode 1777, wanted 0700)"},
      {closed, other, false, "belongs to user"},
      {root_ + "/link", me, false, "is a symbolic link"},
      {root_ + "/file", me, false, "is not a folder"},
      {root_ + "/no/parent", me, false, "cannot be created"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(diag::PrepareTraceViewerFolder(c.path, c.uid, &why), c.usable) << c.path;
    // `why` must start with the expected reason; an empty expectation matches any text.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.path << ": " << why;
  }
  struct stat status;
  // The folder made for the "missing" case has exactly mode 0700 and belongs to this user.
  ASSERT_EQ(stat((root_ + "/missing").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, me);
}

// Only the socket itself, bound by the same user, counts. A link to it, another user id or a
// folder does not.
TEST_F(TraceViewerFolderTest, TraceSendsOnlyToASocketOfTheSameUser) {
  setenv("SL_TRACE_VIEW_DIR", root_.c_str(), 1);
  const std::string path = root_ + "/QL_DEBUG_VIEW";
  const int viewer = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(viewer, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(viewer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_TRUE(diag::IsOwnTraceViewerSocket(path, geteuid()));
  EXPECT_FALSE(diag::IsOwnTraceViewerSocket(path, geteuid() + 1));
  fs::create_symlink(path, root_ + "/link");
  EXPECT_FALSE(diag::IsOwnTraceViewerSocket(root_ + "/link", geteuid()));
  EXPECT_FALSE(diag::IsOwnTraceViewerSocket(root_, geteuid()));
  ::close(viewer);
}

}  // namespace
