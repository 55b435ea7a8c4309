// Module log: line format, paths, limits, threshold, roll-over and lost lines.
#include "network/alrtplgin/syslog/diag/module_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Zero-initialising the struct leaves the fields not set here, such as the weekday, at 0, so two
// times built from the same parts always compare and format alike.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                WORD milliseconds) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = milliseconds;
  return time;
}

// Each test gets its own folder under one temporary root, named after the test, so files from
// different tests never meet; the root and everything below it are removed once the whole suite
// ends.
class ModuleLogTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_COMMON_APPDATA"};

  // One common application-data folder for the whole program: the process-wide utility keeps
  // the folder it saw first.
  static void SetUpTestSuite() {
    // mkdtemp replaces the XXXXXX in place and creates the folder, so the pattern must be a
    // writable array rather than a string literal.
    char pattern[] = "/tmp/diag-modlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The common folder is "<root>/appdata", beside the per-test folders, so the log folder the
    // utility creates below it never mixes with files the tests write.
    setenv("SL_COMMON_APPDATA", (root_ + "/appdata").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    dir_ = root_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Splits on CR LF and keeps the CR LF on each piece, so a line can be compared whole with
  // SameLineAs; text after the last CR LF is dropped. Example: "a\r\nb" gives the single line
  // "a\r\n".
  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = Read(path);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end + 2 - start));
    }
    return lines;
  }

  // The tag of each line ("[1]... : [WAR]x" gives "WAR").
  static std::string Tags(const std::string& path) {
    // A line without ": [" adds "?" instead of being skipped, so a malformed line shows up in the
    // compared string. Example: a WAR line then an ERR line give "WAR,ERR".
    std::string tags;
    for (const std::string& line : Lines(path)) {
      const size_t open = line.find(": [");
      if (!tags.empty()) tags += ",";
      tags += open == std::string::npos ? "?" : line.substr(open + 3, 3);
    }
    return tags;
  }

  // The line that FormatModuleLogLine makes of `tag` and `message` at the time printed in
  // `written`, so that a written line can be compared whole.
  static std::string SameLineAs(const std::string& written, const char* tag,
                                const std::string& message) {
    // Only the time is taken from the written line; the parsed pid is ignored and the current
    // process id is used, so a line from another process cannot match. Fewer than eight fields
    // return an "unparsable:" text, which equals no written line and shows it in the failure.
    unsigned pid = 0;
    int year, month, day, hour, minute, second, millis;
    if (std::sscanf(written.c_str(), "[%u]%d-%d-%d %d:%d:%d:%d", &pid, &year, &month, &day, &hour,
                    &minute, &second, &millis) != 8) {
      return "unparsable: " + written;
    }
    return diag::FormatModuleLogLine(
        GetCurrentProcessId(),
        Time(static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(day),
             static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second),
             static_cast<WORD>(millis)),
        tag, message.c_str());
  }

  static std::string root_;
  std::string dir_;
};

std::string ModuleLogTest::root_;

TEST(ModuleLogLineTest, FormatsAndCuts) {
  const std::string x2000(2000, 'x');
  // The year-999 case expects " 999": the year is padded to four places with a space, while the
  // other time fields are padded with zeros.
  struct Case {
    DWORD pid;
    SYSTEMTIME time;
    const char* tag;
    std::string message;
    std::string expected;
  } cases[] = {
      {1234, Time(2007, 3, 5, 9, 3, 7, 45), "WAR", "abc",
       "[1234]2007-03-05 09:03:07:045: [WAR]abc\r\n"},
      {7, Time(2024, 12, 31, 23, 59, 59, 999), "ERR", "", "[7]2024-12-31 23:59:59:999: [ERR]\r\n"},
      {1, Time(999, 1, 2, 0, 0, 0, 0), "DUG", "%d", "[1] 999-01-02 00:00:00:000: [DUG]%d\r\n"},
      // The message keeps 983 characters; with a four-digit process the line is 1021 long.
      {1234, Time(2007, 3, 5, 9, 3, 7, 45), "INF", x2000,
       "[1234]2007-03-05 09:03:07:045: [INF]" + std::string(983, 'x') + "\r\n"},
      // Longer process identifiers make the line too long: its first 1021 characters are kept
      // (with one digit more they end in the line's own CR), then CR LF.
      {12345, Time(2007, 3, 5, 9, 3, 7, 45), "INF", x2000,
       "[12345]2007-03-05 09:03:07:045: [INF]" + std::string(983, 'x') + "\r\r\n"},
      {123456, Time(2007, 3, 5, 9, 3, 7, 45), "INF", x2000,
       "[123456]2007-03-05 09:03:07:045: [INF]" + std::string(983, 'x') + "\r\n"},
      {1234567, Time(2007, 3, 5, 9, 3, 7, 45), "INF", x2000,
       "[1234567]2007-03-05 09:03:07:045: [INF]" + std::string(982, 'x') + "\r\n"},
  };
  // The size is checked first, so a wrong cut is reported as two lengths; the text check prints
  // only the first 60 and last 8 characters. Example: "[1234]2007-03-05 09:03:07:045: [INF]" is 36
  // characters, plus 983 x's and CR LF makes 1021.
  for (const Case& c : cases) {
    const std::string line = diag::FormatModuleLogLine(c.pid, c.time, c.tag, c.message.c_str());
    EXPECT_EQ(line.size(), c.expected.size()) << "pid " << c.pid;
    EXPECT_TRUE(line == c.expected) << "pid " << c.pid << ": " << line.substr(0, 60) << "..."
                                    << line.substr(line.size() < 8 ? 0 : line.size() - 8);
  }
}

TEST(ModuleLogLineTest, LevelTags) {
  // Levels 1 to 4 map to ERR, WAR, INF and DUG; 0 and 5, one step outside that range, give an
  // empty string, not a null pointer, since EXPECT_STREQ compares them with "".
  const std::pair<int, const char*> cases[] = {{0, ""},    {1, "ERR"}, {2, "WAR"},
                                               {3, "INF"}, {4, "DUG"}, {5, ""}};
  for (const auto& [level, tag] : cases) {
    EXPECT_STREQ(diag::ModuleLogLevelTag(level), tag) << level;
  }
}

TEST(ModuleLogPathTest, BaseNameOfModuleWithLogExtension) {
  // The folder alone is 301 characters, so the first 259 characters of the joined path lie
  // entirely inside the folder, and neither the module name nor ".log" is kept.
  const std::string longFolder = "/" + std::string(300, 'f');
  struct Case {
    std::string folder;
    std::string module;
    std::string expected;
  } cases[] = {
      {"/data/Log", "/opt/centre/centre.exe", "/data/Log/centre.log"},
      {"/data/Log", "/opt/centre/centre", "/data/Log/centre.log"},
      {"/data/Log", "/usr/lib/plugins/SysLog.so", "/data/Log/SysLog.log"},
      {"/data/Log", "C:\\Program Files\\centre.exe", "/data/Log/centre.log"},
      {"/data/Log", "archive.tar.gz", "/data/Log/archive.tar.log"},
      // A "." in a folder is no extension.
      {"/home/a.b/Log", "/opt/x.d/centre", "/home/a.b/Log/centre.log"},
      {longFolder, "centre.exe", (longFolder + "/centre.exe").substr(0, 259)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diag::ModuleLogPath(c.folder, c.module), c.expected) << c.module;
  }
}

TEST(ModuleLogPathTest, RollName) {
  // Only a dot in the file name counts: its extension is replaced by .wtx, and a name without one
  // gets .wtx appended.
  const std::pair<const char*, const char*> cases[] = {
      {"/l/centre.log", "/l/centre.wtx"},
      {"/l/centre", "/l/centre.wtx"},
      {"/a.b/centre", "/a.b/centre.wtx"},
      {"/l/x.y.log", "/l/x.y.wtx"},
  };
  for (const auto& [path, roll] : cases) EXPECT_EQ(diag::ModuleLogRollName(path), roll) << path;
}

TEST_F(ModuleLogTest, SettersClampLevelAndSizeLimit) {
  _NCQlModuleLog log(7, 2, 204800);
  // The size limit is clamped to the range 102400 to 10485760; anything below it, including -5, is
  // stored as 102400.
  const std::pair<int, int> sizes[] = {
      {1000, 102400},       {102400, 102400},     {102401, 102401}, {10485759, 10485759},
      {10485760, 10485760}, {20000000, 10485760}, {-5, 102400}};
  for (const auto& [set, stored] : sizes) {
    log.SetSizeLimit(set);
    EXPECT_EQ(log.GetSizeLimit(), stored) << set;
  }
  // Levels above 9 are stored as 9; 0 is kept as it is.
  const std::pair<int, int> levels[] = {{12, 9}, {9, 9}, {3, 3}, {0, 0}};
  for (const auto& [set, stored] : levels) {
    log.SetLevel(set);
    EXPECT_EQ(log.GetLevel(), stored) << set;
  }
}

TEST_F(ModuleLogTest, UtilityKeepsOneLogPerSelectorInTheLogFolder) {
  _NCQlLogUtility utility;
  const std::string folder = root_ + "/appdata/Ostrel/Nep/Log";
  // The log folder is the common folder plus "Ostrel/Nep/Log", and it already exists once a
  // utility has been constructed.
  EXPECT_EQ(diag::ModuleLogFolder(), folder);
  EXPECT_TRUE(fs::is_directory(folder));

  _NCQlModuleLog* host = utility.GetModuleLog(0);
  _NCQlModuleLog* library = utility.GetModuleLog(1);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(host, library);
  // Asking again for the same selector returns the log object made the first time, not a new one.
  EXPECT_EQ(utility.GetModuleLog(0), host);
  EXPECT_EQ(utility.GetModuleLog(1), library);
  EXPECT_EQ(host->GetLevel(), 2);
  EXPECT_EQ(host->GetSizeLimit(), 204800);
  // The test program is both the host program and the module that holds the logging code.
  EXPECT_EQ(host->GetPath(), folder + "/syslog_diag_module_log_test.log");
  EXPECT_EQ(library->GetPath(), folder + "/syslog_diag_module_log_test.log");
}

TEST_F(ModuleLogTest, ThresholdChoosesTheLevelsWritten) {
  const std::pair<int, const char*> cases[] = {{0, ""},
                                               {1, "ERR"},
                                               {2, "WAR,ERR"},
                                               {3, "WAR,ERR,INF"},
                                               {4, "WAR,ERR,INF,DUG"},
                                               {9, "WAR,ERR,INF,DUG"}};
  _NCQlLogUtility utility;
  _NCQlModuleLog* log = utility.GetModuleLog(0);
  ASSERT_EQ(log->GetLevel(), 2);
  for (const auto& [threshold, tags] : cases) {
    // Each threshold writes to its own file, so tags from earlier rounds do not build up; Close
    // before reading makes sure buffered lines have reached the file.
    const std::string path = dir_ + "/threshold" + std::to_string(threshold) + ".log";
    log->SetPath(path.c_str());
    log->SetLevel(threshold);
    QlLogWarning(&utility, "warning %d", threshold);
    QlLogError(&utility, "error");
    QlLogInformation(&utility, "information");
    QlLogDebug(&utility, "debug");
    log->Close();
    // Tags appear in the order the lines were logged, warning first. Threshold 0 writes nothing,
    // and 9 writes the same lines as 4.
    EXPECT_EQ(Tags(path), tags) << "threshold " << threshold;
  }
}

TEST_F(ModuleLogTest, WrittenLineHasTheFormatAndTheCutMessage) {
  _NCQlLogUtility utility;
  const std::string path = dir_ + "/centre.log";
  utility.GetModuleLog(0)->SetPath(path.c_str());
  const std::string x2000(2000, 'x');
  QlLogWarning(&utility, "%s=%d", "a", 5);
  QlLogError(&utility, "%s", x2000.c_str());
  utility.GetModuleLog(0)->Flush();

  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], SameLineAs(lines[0], "WAR", "a=5"));
  EXPECT_EQ(lines[1], SameLineAs(lines[1], "ERR", std::string(983, 'x')));
  // rfind with position 0 checks that the line begins with "[pid]", which SameLineAs cannot check
  // because it always uses the current pid.
  EXPECT_EQ(lines[0].rfind("[" + std::to_string(GetCurrentProcessId()) + "]", 0), 0u);
}

TEST_F(ModuleLogTest, RollsOverWhenTheFileExceedsTheLimit) {
  struct Case {
    size_t existing;
    bool rolls;
  } cases[] = {{204800, false}, {204801, true}};
  for (const Case& c : cases) {
    const std::string path = dir_ + "/centre" + std::to_string(c.existing) + ".log";
    const std::string roll = dir_ + "/centre" + std::to_string(c.existing) + ".wtx";
    // The log is pre-filled with 'o' bytes, and the roll file holds "previous", so the test can
    // tell whether the roll file was replaced.
    std::ofstream(path, std::ios::binary) << std::string(c.existing, 'o');
    std::ofstream(roll, std::ios::binary) << "previous";

    _NCQlLogUtility utility;
    utility.GetModuleLog(0)->SetPath(path.c_str());
    QlLogWarning(&utility, "next");
    utility.GetModuleLog(0)->Close();

    const std::string log = Read(path);
    const std::string rolled = Read(roll);
    // The filler has no '[', so the first '[' marks where the new line begins.
    const size_t line = log.find('[');
    ASSERT_NE(line, std::string::npos) << c.existing;
    // "[WAR]next\r\n" is 11 characters, hence the last 11 bytes.
    EXPECT_EQ(log.substr(log.size() - 11), "[WAR]next\r\n") << c.existing;
    // The file before the line: empty after a roll-over, the old content otherwise.
    EXPECT_EQ(line, c.rolls ? 0 : c.existing);
    EXPECT_EQ(log.find_first_not_of('o'), line);
    EXPECT_EQ(rolled.size(), c.rolls ? c.existing : std::string("previous").size());
    // After a roll-over the .wtx file holds only the old 'o' bytes, so "previous" is gone; without
    // one it still starts with "previous".
    EXPECT_EQ(rolled.find_first_not_of('o'), c.rolls ? std::string::npos : 0);
  }
}

TEST_F(ModuleLogTest, MakeDirectoryPathCreatesLevelsAndRefusesFiles) {
  std::ofstream(dir_ + "/plain") << "a file";
  struct Case {
    std::string path;
    bool result;
    std::string made;  // a folder that must exist afterwards
  } cases[] = {
      {dir_ + "/a/b/c", true, dir_ + "/a/b/c"},
      {dir_ + "/d/e/", true, dir_ + "/d/e"},
      {dir_ + "\\f\\g", true, dir_ + "/f/g"},
      {dir_ + "/a/b/c", true, dir_ + "/a/b/c"},  // existing levels are kept
      {dir_ + "/plain/x", false, ""},
      {dir_ + "/plain", false, ""},
      {"no-separator", false, ""},
      {"no-such-drive/x", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDirectoryPath(c.path.c_str()), c.result) << c.path;
    if (!c.made.empty()) {
      EXPECT_TRUE(fs::is_directory(c.made)) << c.made;
    }
  }
  EXPECT_FALSE(MakeDirectoryPath(nullptr));
  // The refused case must not create anything below the plain file.
  EXPECT_FALSE(fs::exists(dir_ + "/plain/x"));
}

TEST_F(ModuleLogTest, FolderThatCannotBeCreatedIsLoggedAsError) {
  // The process-wide instance's log is redirected, because the failure from MakeDirectoryPath is
  // expected to appear in that log.
  _NCQlModuleLog* log = _NCQlLogUtility::GetInstance()->GetModuleLog(0);
  const std::string path = dir_ + "/errors.log";
  log->SetPath(path.c_str());
  // A name longer than a file system allows cannot be created, not even by root.
  const std::string tooLong = dir_ + "/" + std::string(300, 'n') + "/x";
  EXPECT_FALSE(MakeDirectoryPath(tooLong.c_str()));
  log->Close();
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 1u);
  // The message names the folder level that failed, without the trailing "/x".
  const std::string expected =
      "[ERR]CreateDirectory(" + dir_ + "/" + std::string(300, 'n') + ") FAIL! LastErr = ";
  EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
  // The recorded error number must not be 0.
  EXPECT_EQ(lines[0].find("LastErr = 0\r\n"), std::string::npos) << lines[0];
}

TEST_F(ModuleLogTest, UnwritableLogFolderLosesLinesWithoutFailing) {
  // The common folder is a file: no log folder can be made below it.
  const std::string file = dir_ + "/appdata-is-a-file";
  std::ofstream(file) << "x";
  // The value is saved and set back by hand before the final check. restoredEnv_ restores it again
  // when the test ends.
  const std::string saved = getenv("SL_COMMON_APPDATA");
  setenv("SL_COMMON_APPDATA", file.c_str(), 1);
  {
    _NCQlLogUtility utility;
    const std::string path = utility.GetModuleLog(0)->GetPath();
    // The path is still worked out below the file, even though that folder can never be made.
    EXPECT_EQ(path, file + "/Ostrel/Nep/Log/syslog_diag_module_log_test.log");
    QlLogError(&utility, "lost");
    QlLogWarning(&utility, "lost too");
    // Logging to a folder that cannot be created loses the lines without crashing and creates no
    // file.
    EXPECT_FALSE(fs::exists(path));
  }
  setenv("SL_COMMON_APPDATA", saved.c_str(), 1);
  // The file standing in for the common folder must be left untouched.
  EXPECT_EQ(Read(file), "x");
}

}  // namespace
