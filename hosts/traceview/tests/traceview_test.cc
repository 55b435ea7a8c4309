// qltraceview against the debug trace: the lines traced with the viewer output switched on come
// out of the viewer program; a second viewer refuses to start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "network/alrtplgin/syslog/diag/debug_trace.h"
#include "network/alrtplgin/syslog/diag/trace_viewer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One qltraceview with its standard output on a pipe; killed and reaped by the destructor.
class Viewer {
 public:
  explicit Viewer(const char* count) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], 1);
      close(pipeFds[0]);
      close(pipeFds[1]);
      execl(QLTRACEVIEW_PROGRAM, QLTRACEVIEW_PROGRAM, "--count", count, "--timeout", "10",
            static_cast<char*>(nullptr));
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
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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

}  // namespace
