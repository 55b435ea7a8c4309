// qltraceview against the debug trace: the lines traced with the viewer output switched on come
// out of the viewer program; a second viewer refuses to start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "network/alrtplgin/syslog/diag/debug_trace.h"
#include "network/alrtplgin/syslog/diag/trace_viewer.h"
#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The user that plays another user of the machine.
constexpr uid_t kOtherUser = 65534;

// One qltraceview with its standard output on a pipe; killed and reaped by the destructor.
// `asOtherUser` runs it as kOtherUser through setpriv.
class Viewer {
 public:
  explicit Viewer(const char* count, bool asOtherUser = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], 1);
      close(pipeFds[0]);
      close(pipeFds[1]);
      if (asOtherUser) {
        const std::string id = std::to_string(kOtherUser);
        const std::string reuid = "--reuid=" + id;
        const std::string regid = "--regid=" + id;
        execlp("setpriv", "setpriv", reuid.c_str(), regid.c_str(), "--clear-groups", "--",
               QLTRACEVIEW_PROGRAM, "--count", count, "--timeout", "3",
               static_cast<char*>(nullptr));
      } else {
        execl(QLTRACEVIEW_PROGRAM, QLTRACEVIEW_PROGRAM, "--count", count, "--timeout", "10",
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  ~Viewer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Everything printed until the program exits (at most `seconds`), then its exit status.
  std::string Output(int seconds, int* status) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
      char buffer[4096];
      const ssize_t got = read(out_, buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    *status = -1;
    // The pipe closes while the program exits; it is reaped a moment later.
    for (int raw = 0; pid_ > 0 && Clock::now() < deadline;) {
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

bool WaitForSocket(const std::string& path) {
  for (const auto deadline = Clock::now() + std::chrono::seconds(5); Clock::now() < deadline;) {
    if (fs::is_socket(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(TraceViewTest, PrintsTracedLinesAndRefusesASecondViewer) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_TRACE_VIEW_DIR", "SL_REGISTRY", "SL_PROFILE_DIR"};
  char pattern[] = "/tmp/traceview-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  setenv("SL_TRACE_VIEW_DIR", root.c_str(), 1);
  setenv("SL_REGISTRY", (root + "/registry.ini").c_str(), 1);
  setenv("SL_PROFILE_DIR", root.c_str(), 1);
  // No data folder in the registry: NEP.INI is looked for in the profile folder.
  std::ofstream(root + "/NEP.INI") << "[DEBUG]\nLEVEL=0x20\nOUTPUT=4\n";
  const std::string socket = diag::TraceViewerSocketPath();

  {
    Viewer viewer("2");
    ASSERT_TRUE(WaitForSocket(socket)) << socket;
    Viewer second("1");
    int secondStatus = 0;
    second.Output(5, &secondStatus);
    EXPECT_EQ(secondStatus, 1);

    DebugTraceRereadSettings();
    DebugTrace(0x60, "QlCommonPlug -- first");
    DebugTrace(0x21, "QlCommonPlug -- second %d", 2);
    DebugTrace(0x80, "not traced at this level");
    int status = 0;
    const std::string out = viewer.Output(10, &status);
    EXPECT_EQ(status, 0);
    const size_t first = out.find(": QlCommonPlug -- first\n");
    const size_t second2 = out.find(": QlCommonPlug -- second 2\n");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second2, std::string::npos) << out;
    EXPECT_LT(first, second2);
    EXPECT_EQ(out.find("not traced"), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(socket));
  fs::remove_all(root);
}

// Another user who makes the trace folder first and listens in it receives nothing: the trace
// sends only into a folder and to a socket of its own user.
TEST(TraceViewTest, AnotherUsersViewerReceivesNothing) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_REGISTRY", "SL_PROFILE_DIR", "XDG_RUNTIME_DIR",
                                              "TMPDIR", "SL_TRACE_VIEW_DIR"};
  ASSERT_EQ(geteuid(), 0u) << "runs the other user's viewer through setpriv, which needs root";
  char pattern[] = "/tmp/traceview-foreign-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  chmod(root.c_str(), 0755);
  setenv("SL_REGISTRY", (root + "/registry.ini").c_str(), 1);
  setenv("SL_PROFILE_DIR", root.c_str(), 1);
  std::ofstream(root + "/NEP.INI") << "[DEBUG]\nLEVEL=0x20\nOUTPUT=4\n";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", root.c_str(), 1);
  struct Case {
    const char* name;
    bool overridden;  // the trace is pointed at the folder, else it is the default one
  } cases[] = {{"shared", true}, {"sl-trace-0", false}};
  for (const Case& c : cases) {
    const std::string folder = root + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    // The other user's viewer takes the folder as its own.
    setenv("SL_TRACE_VIEW_DIR", folder.c_str(), 1);
    Viewer viewer("1", /*asOtherUser=*/true);
    ASSERT_TRUE(WaitForSocket(folder + "/QL_DEBUG_VIEW")) << c.name;
    if (!c.overridden) unsetenv("SL_TRACE_VIEW_DIR");
    ASSERT_EQ(diag::TraceViewerFolder(), folder);

    DebugTraceRereadSettings();
    DebugTrace(0x60, "QlCommonPlug -- private");
    int status = -1;
    const std::string out = viewer.Output(10, &status);
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(status, 0) << c.name;  // ended by its timeout, with nothing received
  }
  unsetenv("TMPDIR");
  fs::remove_all(root);
}

// The viewer refuses a folder of another user, and one open to others.
TEST(TraceViewTest, ViewerRefusesAFolderThatIsNotClosedAndItsOwn) {
  const sltest::ScopedEnvSnapshot restoredEnv{"SL_TRACE_VIEW_DIR"};
  char pattern[] = "/tmp/traceview-refuse-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  chmod(root.c_str(), 0755);
  struct Case {
    const char* name;
    mode_t mode;
    bool asOtherUser;
  } cases[] = {{"roots", 0700, true}, {"open", 0777, false}};
  for (const Case& c : cases) {
    const std::string folder = root + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), c.mode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    setenv("SL_TRACE_VIEW_DIR", folder.c_str(), 1);
    Viewer viewer("1", c.asOtherUser);
    int status = -1;
    viewer.Output(5, &status);
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_FALSE(fs::exists(folder + "/QL_DEBUG_VIEW")) << c.name;
  }
  fs::remove_all(root);
}

TEST(TraceViewTest, CountsAreWholeDecimalNumbersFromZero) {
  char pattern[] = "/tmp/traceview-count-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("SL_TRACE_VIEW_DIR", pattern, 1);
  constexpr int kDone = 0;  // a count of 0 ends the viewer as soon as it listens
  constexpr int kBadUsage = 2;
  const struct {
    const char* count;
    int status;
  } cases[] = {
      {"0", kDone},      {"+0", kDone},      {"-0", kDone},     {"000", kDone},
      {"-1", kBadUsage}, {" 0", kBadUsage},  {"0 ", kBadUsage}, {"", kBadUsage},
      {"x", kBadUsage},  {"0x0", kBadUsage}, {"1x", kBadUsage}, {"99999999999999999999", kBadUsage},
  };
  for (const auto& c : cases) {
    Viewer viewer(c.count);
    int status = -1;
    viewer.Output(5, &status);
    EXPECT_EQ(status, c.status) << "[" << c.count << "]";
  }
  fs::remove_all(pattern);
}

// --help answers without making the folder or listening, and names the viewer's setting.
TEST(TraceViewTest, HelpPrintsTheUsageAndTheSettingOfTheFolder) {
  char pattern[] = "/tmp/traceview-help-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/viewer";
  setenv("SL_TRACE_VIEW_DIR", folder.c_str(), 1);
  std::FILE* pipe = popen(QLTRACEVIEW_PROGRAM " --help", "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
    out.append(buffer, got);
  }
  const int raw = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  EXPECT_EQ(out.rfind("usage: qltraceview [--count N] [--timeout SECONDS]\n", 0), 0u) << out;
  EXPECT_NE(out.find("\n  SL_TRACE_VIEW_DIR = (empty)\n      folder of the trace viewer's socket "
                     "QL_DEBUG_VIEW"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(folder));
  fs::remove_all(pattern);
}

}  // namespace
