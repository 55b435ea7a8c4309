// Tests of the slreg tool's command line: which NUMBER texts set-dword takes and what it stores.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Key every case writes under; each case uses a value name of its own.
constexpr char kKey[] = "SOFTWARE\\Test";

class SlregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/slreg_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The child started by SetDword inherits SL_REGISTRY, so the tool and Stored use the same
    // file.
    ASSERT_EQ(setenv("SL_REGISTRY", (dir_ + "/registry.ini").c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv("SL_REGISTRY");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The exit status of `slreg set-dword KEY NAME number`; its messages go to /dev/null.
  static int SetDword(const char* name, const char* number) {
    // The child sends its messages to /dev/null and runs the tool; 126 marks a failed redirection
    // and 127 a failed exec, apart from the tool's own 0 and 2. _exit keeps the child from running
    // the parent's exit handlers.
    const pid_t child = fork();
    if (child == 0) {
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execl(SLREG_PATH, SLREG_PATH, "set-dword", kKey, name, number, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, as when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The stored DWORD, or -1 when there is none.
  static long long Stored(const char* name) {
    HKEY key = nullptr;
    // No registry file or no key yet gives -1 as well.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD type = REG_NONE;
    DWORD number = 0;
    DWORD size = sizeof number;
    const LSTATUS status =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(key);
    // Only a four-byte REG_DWORD counts as stored.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != 4) return -1;
    // As long long, 4294967295 stays apart from the -1 that means no value.
    return number;
  }

  std::string dir_;
};

// A text that is refused must leave no value behind, which Stored reports as -1; a text that is
// taken must store exactly its number, so "010" is decimal ten.
TEST_F(SlregTest, SetDwordTakesDecimalOrHexadecimalFromZeroToTheLargestDword) {
  constexpr int kOk = 0;
  constexpr int kBadUsage = 2;
  const struct {
    const char* name;
    const char* text;
    int exitCode;
    long long stored;  // -1: no value
  } cases[] = {
      {"decimal", "936", kOk, 936},
      {"zero", "0", kOk, 0},
      {"leading zeros, not octal", "010", kOk, 10},
      {"lower hex", "0x1f", kOk, 31},
      {"upper hex", "0XFF", kOk, 255},
      {"largest", "4294967295", kOk, 4294967295LL},
      {"largest hex", "0xFFFFFFFF", kOk, 4294967295LL},
      {"plus sign", "+7", kOk, 7},
      {"plus sign hex", "+0x10", kOk, 16},
      {"minus zero", "-0", kOk, 0},
      {"negative", "-1", kBadUsage, -1},
      {"one past the largest", "4294967296", kBadUsage, -1},
      {"one past the largest hex", "0x100000000", kBadUsage, -1},
      {"many digits", "99999999999999999999999", kBadUsage, -1},
      {"empty", "", kBadUsage, -1},
      {"bare prefix", "0x", kBadUsage, -1},
      {"hex digit without prefix", "1f", kBadUsage, -1},
      {"trailing text", "12x", kBadUsage, -1},
      {"leading blank", " 7", kBadUsage, -1},
      {"trailing blank", "7 ", kBadUsage, -1},
      {"sign only", "+", kBadUsage, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetDword(c.name, c.text), c.exitCode) << c.name;
    EXPECT_EQ(Stored(c.name), c.stored) << c.name;
  }
}

}  // namespace
