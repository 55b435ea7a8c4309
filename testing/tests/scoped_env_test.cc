// Tests of the test support: scoped environment and working-folder changes put things back also
// when a fatal assertion ends the test early, and the test installation has the installed layout.
#include "testing/scoped_env.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/install_layout.h"
#include "testing/temp_dir.h"
#include "testing/udp_listener.h"

namespace {

// Unset comes back as std::nullopt, so the tests can tell an unset variable from one set to the
// empty string.
std::optional<std::string> Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string WorkingFolder() { return std::filesystem::current_path().string(); }

// Each case first puts SL_TESTING_PROBE into its `before` state with plain setenv or unsetenv, so
// the ScopedEnv under test has that state to save and restore.
TEST(ScopedEnvTest, RestoresTheValueFromBefore) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> during;
    std::optional<std::string> later;  // through Set, when given
  };
  // In "unset again", `later` holds an empty string rather than nullopt, so Set runs and sets the
  // variable to "". The destructor must still unset it, because the variable was unset before the
  // object.
  const Case cases[] = {
      {"set over set", "old", "new", std::nullopt},
      {"set over unset", std::nullopt, "new", std::nullopt},
      {"unset over set", "old", std::nullopt, std::nullopt},
      {"set again", "old", "new", "newer"},
      {"unset again", std::nullopt, "new", std::string()},
  };
  for (const Case& c : cases) {
    // Labels any failure inside this iteration with the case name.
    SCOPED_TRACE(c.name);
    if (c.before) {
      setenv("SL_TESTING_PROBE", c.before->c_str(), 1);
    } else {
      unsetenv("SL_TESTING_PROBE");
    }
    {
      // The inner braces end the object's life before the check after them, so that check sees the
      // destructor's work.
      const sltest::ScopedEnv probe("SL_TESTING_PROBE", c.during);
      EXPECT_EQ(Env("SL_TESTING_PROBE"), c.during);
      if (c.later) {
        // Set leaves saved_ alone. The check after the braces therefore expects `before`, not
        // `later`.
        probe.Set(*c.later);
        EXPECT_EQ(Env("SL_TESTING_PROBE"), c.later);
      }
    }
    EXPECT_EQ(Env("SL_TESTING_PROBE"), c.before);
  }
  unsetenv("SL_TESTING_PROBE");
}

TEST(ScopedEnvTest, ZoneIsReadAgainOnBothChanges) {
  // Starts from a zero-offset zone and calls tzset, so localtime_r gives UTC hours before the
  // scoped change.
  setenv("TZ", "UTC0", 1);
  tzset();
  const time_t noon = 1173096000;  // 2007-03-05 12:00:00 UTC
  tm local{};
  {
    // In POSIX TZ strings the offset counts hours west, so "XST-8" is eight hours ahead of UTC:
    // 12:00 UTC reads as hour 20.
    const sltest::ScopedEnv zone("TZ", "XST-8");
    localtime_r(&noon, &local);
    EXPECT_EQ(local.tm_hour, 20);
  }
  // The destructor restores "UTC0" and calls tzset again. Without that call the C library would
  // keep the cached +8 zone and still report 20.
  localtime_r(&noon, &local);
  EXPECT_EQ(local.tm_hour, 12);
}

// Each body ends with a fatal failure while a helper is alive; afterwards the state must be back.
void SetAndFail() {
  // FAIL() returns from this void function, so the helper's destructor runs on that return.
  // EXPECT_FATAL_FAILURE cannot reach the test's local variables, which is why the failing bodies
  // are free functions.
  const sltest::ScopedEnv probe("SL_TESTING_PROBE", "during");
  FAIL() << "ends the test here";
}
void SnapshotAndFail() {
  // One name is changed and the other is newly added while the snapshot lives. Both must come
  // back: the first to "before", the second to unset.
  const sltest::ScopedEnvSnapshot saved({"SL_TESTING_PROBE", "SL_TESTING_OTHER"});
  setenv("SL_TESTING_PROBE", "changed", 1);
  setenv("SL_TESTING_OTHER", "added", 1);
  FAIL() << "ends the test here";
}
void ChangeFolderAndFail() {
  const sltest::ScopedChdir inRoot("/");
  // If the change to "/" failed, this assertion's message would lack "ends the test here", and the
  // outer EXPECT_FATAL_FAILURE would then fail too.
  ASSERT_TRUE(inRoot.ok());
  FAIL() << "ends the test here";
}

TEST(ScopedEnvTest, FatalFailureStillRestores) {
  setenv("SL_TESTING_PROBE", "before", 1);
  unsetenv("SL_TESTING_OTHER");
  // Passes only when the body records exactly one fatal failure containing the text. That failure
  // is not counted against this test.
  EXPECT_FATAL_FAILURE(SetAndFail(), "ends the test here");
  EXPECT_EQ(Env("SL_TESTING_PROBE"), "before");
  EXPECT_FATAL_FAILURE(SnapshotAndFail(), "ends the test here");
  EXPECT_EQ(Env("SL_TESTING_PROBE"), "before");
  EXPECT_EQ(Env("SL_TESTING_OTHER"), std::nullopt);

  sltest::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // Moves into a fresh folder first, so the inner change to "/" must really come back here.
  // Declared after `dir`, it is destroyed first and leaves the folder before remove_all deletes
  // it.
  const sltest::ScopedChdir inDir(dir.Path());
  ASSERT_TRUE(inDir.ok());
  const std::string before = WorkingFolder();
  EXPECT_FATAL_FAILURE(ChangeFolderAndFail(), "ends the test here");
  EXPECT_EQ(WorkingFolder(), before);
  unsetenv("SL_TESTING_PROBE");
}

TEST(ScopedChdirTest, MissingFolderChangesNothing) {
  const std::string before = WorkingFolder();
  {
    // chdir fails, so changed_ stays false and the destructor leaves the working folder alone.
    const sltest::ScopedChdir nowhere("/nonexistent-sl-testing-folder");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_EQ(WorkingFolder(), before);
  }
  EXPECT_EQ(WorkingFolder(), before);
}

// Answers markers that never equal a path when the key or value is absent. The key is closed
// before the result is built.
std::string RegistryValue(const char* key, const char* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return "<no key>";
  }
  char value[512] = {};
  DWORD size = sizeof(value);
  DWORD type = 0;
  const LONG result =
      RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

TEST(InstallLayoutTest, LaysOutRegistersAndGivesTheEnvironmentBack) {
  // Three variables get known states: SL_ACP differs from the layout's 1252, SL_REGISTRY is unset,
  // and the port is "1". All three must read the same again after the layout is gone.
  setenv("SL_ACP", "936", 1);
  unsetenv("SL_REGISTRY");
  setenv("SL_SYSLOG_LOCAL_PORT", "1", 1);
  std::string root;
  {
    sltest::InstallLayout layout;
    ASSERT_TRUE(layout.IsReady());
    root = layout.Root();
    EXPECT_TRUE(std::filesystem::is_directory(root + "/install/PlugIn"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/data"));
    EXPECT_EQ(Env("SL_REGISTRY"), root + "/registry.ini");
    EXPECT_EQ(Env("SL_ACP"), "1252");
    ASSERT_TRUE(layout.Register());
    EXPECT_EQ(RegistryValue("Software\\Ostrel\\Nep", "installpath"), root + "/install");
    EXPECT_EQ(RegistryValue("Software\\Ostrel\\Nep", "datapath"), root + "/data");
    ASSERT_TRUE(layout.SetLanguage("950"));
    EXPECT_EQ(sltest::ReadFile(root + "/data/Nep.ini"), "[NetLanguage]\nLanguage=950\n");
    // Missing sources show up as a false answer, not as an exception.
    EXPECT_FALSE(layout.InstallLibrary(root + "/no-such-library.so", "Uires.so"));
    EXPECT_FALSE(layout.InstallLanguageFiles(root + "/no-such-build"));
    setenv("SL_SYSLOG_LOCAL_PORT", "2", 1);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(Env("SL_ACP"), "936");
  EXPECT_EQ(Env("SL_REGISTRY"), std::nullopt);
  EXPECT_EQ(Env("SL_SYSLOG_LOCAL_PORT"), "1");
}

TEST(LoopbackListenerTest, ReceivesWhatIsSentToItsPortWithTheSource) {
  sltest::UdpListener listener;
  ASSERT_TRUE(listener.IsOpen());
  sltest::UdpListener sender;  // only for a bound socket of its own
  ASSERT_TRUE(sender.IsOpen());
  EXPECT_NE(listener.Port(), sender.Port());
  // This socket is not bound. sendto binds it to a port the system chooses, and getsockname then
  // reads that port back to compare with the listener's sourcePort.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(listener.Port()));
  // Eleven bytes with a NUL inside. The length argument keeps "two", which the const char*
  // constructor would drop.
  const std::string bytes("<13>one\0two", 11);
  ASSERT_EQ(
      ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
      static_cast<ssize_t>(bytes.size()));
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&from), &length);
  const std::optional<sltest::Datagram> got = listener.Receive(3000);
  ::close(fd);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, bytes);
  EXPECT_EQ(got->sourceAddress, "127.0.0.1");
  EXPECT_EQ(got->sourcePort, ntohs(from.sin_port));
  // The only datagram has been taken, so a 50 ms wait comes back empty.
  EXPECT_FALSE(listener.Receive(50));
  // A port in use cannot be bound a second time.
  const sltest::UdpListener taken(listener.Port());
  EXPECT_FALSE(taken.IsOpen());
  EXPECT_EQ(taken.Port(), 0);
}

}  // namespace
