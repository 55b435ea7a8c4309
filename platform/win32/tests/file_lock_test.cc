// Tests of the cross-process write lock and of what rests on it: writers of one INI file or one
// registry file in several processes lose nothing, an interrupted save leaves no temporary file
// after the next one, and saves through a symbolic link replace the link's target.
#include "platform/win32/file_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/atomic_file.h"
#include "platform/win32/posix_io.h"
#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class FileLockTest : public ::testing::Test {
 protected:
  // Whatever the test does to these, the next test starts from the same environment.
  const sltest::ScopedEnvSnapshot restoredEnv_{"SL_REGISTRY"};

  void SetUp() override {
    char pattern[] = "/tmp/file_lock_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unsetenv("SL_REGISTRY");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string ReadText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `body(i)` in `count` child processes at once and answers their exit codes (-1 for a
  // child that did not exit normally). A child's exit code is the number of its failures.
  static std::vector<int> InChildren(int count, const std::function<int(int)>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) _exit(std::min(body(i), 100));
      children.push_back(child);
    }
    std::vector<int> codes;
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
  }

  // Whether a child trying to take the lock of `path` is still waiting after a while, then
  // whether it takes it once the parent's lock of `held` goes.
  static std::string ChildWaitsFor(const std::string& held, const std::string& path) {
    auto lock = std::make_unique<win32::FileWriteLock>(held);
    if (!lock->held()) return "parent lock not held";
    const pid_t child = fork();
    if (child == 0) {
      const win32::FileWriteLock mine(path);
      _exit(mine.held() ? 0 : 1);
    }
    usleep(200 * 1000);
    int status = 0;
    const bool finishedEarly = waitpid(child, &status, WNOHANG) == child;
    lock.reset();
    if (!finishedEarly) waitpid(child, &status, 0);
    if (finishedEarly) return "not excluded";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "waited, then held" : "child failed";
  }

  std::string dir_;
};

constexpr int kProcesses = 4;
constexpr int kKeysEach = 50;

TEST_F(FileLockTest, ProcessesWritingOneIniFileLoseNoKey) {
  const std::string file = Path("shared.ini");
  const std::vector<int> codes = InChildren(kProcesses, [&](int process) {
    int failures = 0;
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "p" + std::to_string(process) + "k" + std::to_string(k);
      if (!WritePrivateProfileStringA("s", key.c_str(), key.c_str(), file.c_str())) ++failures;
    }
    return failures;
  });
  EXPECT_THAT(codes, ::testing::Each(0));
  int lost = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      char value[64];
      GetPrivateProfileStringA("s", key.c_str(), "", value, sizeof value, file.c_str());
      if (key != value) ++lost;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << kProcesses * kKeysEach;
  EXPECT_THAT(Entries(), ElementsAre("shared.ini"));
}

TEST_F(FileLockTest, ProcessesWritingTheRegistryLoseNoValue) {
  const std::string file = Path("reg/registry.ini");
  ASSERT_EQ(setenv("SL_REGISTRY", file.c_str(), 1), 0);
  const std::vector<int> codes = InChildren(kProcesses, [&](int process) {
    int failures = 0;
    for (int k = 0; k < kKeysEach; ++k) {
      // Half of the writes also create a key, the other half only set a value.
      const std::string key = "SOFTWARE\\Test\\" + std::to_string(k % 2 == 0 ? process : 9);
      const std::string name = "p" + std::to_string(process) + "v" + std::to_string(k);
      HKEY handle = nullptr;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                          &handle, nullptr) != ERROR_SUCCESS) {
        ++failures;
        continue;
      }
      if (RegSetValueExA(handle, name.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(name.c_str()),
                         static_cast<DWORD>(name.size() + 1)) != ERROR_SUCCESS) {
        ++failures;
      }
      RegCloseKey(handle);
    }
    return failures;
  });
  EXPECT_THAT(codes, ::testing::Each(0));
  int lost = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "SOFTWARE\\Test\\" + std::to_string(k % 2 == 0 ? p : 9);
      const std::string name = "p" + std::to_string(p) + "v" + std::to_string(k);
      HKEY handle = nullptr;
      char value[64] = {};
      DWORD size = sizeof value;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        ++lost;
        continue;
      }
      if (RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                           &size) != ERROR_SUCCESS ||
          name != value) {
        ++lost;
      }
      RegCloseKey(handle);
    }
  }
  EXPECT_EQ(lost, 0) << "of " << kProcesses * kKeysEach;
}

// Two loops of `slreg set` at once, each run a process of its own.
TEST_F(FileLockTest, ConcurrentSlregRunsLoseNoValue) {
  const std::string file = Path("registry.ini");
  ASSERT_EQ(setenv("SL_REGISTRY", file.c_str(), 1), 0);
  constexpr int kRuns = 25;
  const std::vector<int> codes = InChildren(2, [&](int loop) {
    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
      const std::string name = "l" + std::to_string(loop) + "r" + std::to_string(run);
      const pid_t child = fork();
      if (child == 0) {
        execl(SLREG_PATH, SLREG_PATH, "set", "SOFTWARE\\Test", name.c_str(), name.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return failures;
  });
  EXPECT_THAT(codes, ::testing::Each(0));
  const std::string text = ReadText(file);
  int lost = 0;
  for (int loop = 0; loop < 2; ++loop) {
    for (int run = 0; run < kRuns; ++run) {
      const std::string name = "l" + std::to_string(loop) + "r" + std::to_string(run);
      if (text.find("\n" + name + "=sz:" + name + "\n") == std::string::npos) ++lost;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << 2 * kRuns << "\n" << text;
}

TEST_F(FileLockTest, ExcludesOtherProcessesForEveryKindOfTarget) {
  std::ofstream(Path("plain.ini")) << "x";
  std::ofstream(Path("readonly.ini")) << "x";
  ASSERT_EQ(chmod(Path("readonly.ini").c_str(), 0444), 0);
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/target.ini")) << "x";
  fs::create_symlink("real/target.ini", Path("link.ini"));
  const struct {
    const char* what;
    std::string held;
    std::string asked;
  } cases[] = {
      {"existing file", Path("plain.ini"), Path("plain.ini")},
      {"file that does not exist yet", Path("new.ini"), Path("new.ini")},
      {"read-only file", Path("readonly.ini"), Path("readonly.ini")},
      {"link, then its target", Path("link.ini"), Path("real/target.ini")},
      {"target, then a link to it", Path("real/target.ini"), Path("link.ini")},
      {"name differing in case", Path("plain.ini"), Path("PLAIN.INI")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChildWaitsFor(c.held, c.asked), "waited, then held") << c.what;
  }
  EXPECT_FALSE(fs::exists(Path("new.ini")));
}

// The plug-in holds the lock across its own read-modify-write and still writes keys through
// the profile functions, which take it again.
TEST_F(FileLockTest, IsReentrantWithinAThread) {
  const std::string file = Path("SysLog.ini");
  auto outer = std::make_unique<win32::FileWriteLock>(file);
  ASSERT_TRUE(outer->held());
  {
    const win32::FileWriteLock inner(file);
    EXPECT_TRUE(inner.held());
  }
  ASSERT_TRUE(WritePrivateProfileStringA("1", "Describe", "d", file.c_str()));
  ASSERT_TRUE(win32::ReplaceFileContents(file, "[1]\nDescribe=e\n"));
  // The nested locks have gone; the outer one still keeps other processes out.
  const pid_t child = fork();
  if (child == 0) {
    const win32::FileWriteLock mine(file);
    _exit(mine.held() ? 0 : 1);
  }
  usleep(200 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the child took a lock still held";
  outer.reset();
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadText(file), "[1]\nDescribe=e\n");
}

// One complete version of the file: a header naming the filler byte and length, then the
// filler. A torn write shows as a mismatch.
std::string Version(int number) {
  const char filler = static_cast<char>('a' + number % 26);
  const size_t length = 20000 + static_cast<size_t>(number % 7) * 1000;
  return "[v]\nn=" + std::to_string(number) + "\nfill=" + std::string(1, filler) + "x" +
         std::to_string(length) + "\n" + std::string(length, filler) + "\n";
}

bool IsCompleteVersion(const std::string& text) {
  const size_t n = text.find("\nn=");
  if (n == std::string::npos) return false;
  return text == Version(std::stoi(text.substr(n + 3)));
}

TEST_F(FileLockTest, KilledSavesLeaveOneCompleteVersionAndTheNextSaveRemovesTheirFiles) {
  const std::string file = Path("killed.ini");
  ASSERT_TRUE(win32::ReplaceFileContents(file, Version(0)));
  // A temporary file of another target is no business of this target's saves.
  const std::string foreign =
      Path(".other.ini") + std::string(win32::TempFileBeside::kSaveMarker) + "1.1";
  std::ofstream(foreign) << "foreign";
  std::mt19937 random(12345);
  int leftBehind = 0;
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      for (int i = 1;; ++i) (void)win32::ReplaceFileContents(file, Version(i));
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(IsCompleteVersion(ReadText(file))) << "round " << round;
    leftBehind = 0;
    for (const std::string& name : Entries()) {
      if (name.starts_with(".killed.ini")) ++leftBehind;
    }
  }
  ASSERT_TRUE(win32::ReplaceFileContents(file, Version(1000)));
  EXPECT_EQ(ReadText(file), Version(1000));
  EXPECT_THAT(Entries(), ElementsAre(fs::path(foreign).filename().string(), "killed.ini"))
      << leftBehind << " temporary files were there after the last kill";
}

// A link stays a link: the file it points to is replaced beside itself.
TEST_F(FileLockTest, ReplaceThroughALinkReplacesTheTarget) {
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/data.ini")) << "old";
  ASSERT_EQ(chmod(Path("real/data.ini").c_str(), 0640), 0);
  fs::create_symlink("real/data.ini", Path("link.ini"));
  fs::create_symlink("link.ini", Path("chain.ini"));
  fs::create_symlink("real/later.ini", Path("dangling.ini"));
  const struct {
    std::string link;
    std::string target;
  } cases[] = {
      {Path("link.ini"), Path("real/data.ini")},
      {Path("chain.ini"), Path("real/data.ini")},
      {Path("dangling.ini"), Path("real/later.ini")},
  };
  for (const auto& c : cases) {
    const std::string content = "via " + c.link;
    ASSERT_TRUE(win32::ReplaceFileContents(c.link, content)) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    EXPECT_EQ(ReadText(c.target), content) << c.link;
  }
  EXPECT_EQ(fs::status(Path("real/data.ini")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("loop2.ini", Path("loop1.ini"));
  fs::create_symlink("loop1.ini", Path("loop2.ini"));
  EXPECT_FALSE(win32::ReplaceFileContents(Path("loop1.ini"), "x"));
  EXPECT_TRUE(fs::is_symlink(Path("loop1.ini")));
}

}  // namespace
