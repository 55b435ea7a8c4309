// sl_appserver run as a separate process for end-to-end tests, benchmarks and the demo: started
// with settings of the caller's choosing (environment variables set in the child only), its port
// read from the "listening on ADDRESS:PORT" line it prints, stopped with SIGTERM (killed when it
// does not stop in time). Header-only; no test framework inside.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace sltest {

class AppServerProcess {
 public:
  AppServerProcess() = default;
  ~AppServerProcess() { (void)Stop(); }
  AppServerProcess(const AppServerProcess&) = delete;
  AppServerProcess& operator=(const AppServerProcess&) = delete;

  // Starts `program` with `args` and the environment variables `env` (on top of the caller's);
  // standard error goes to `errorLog`. Waits up to `limit` for the listening line; false (with
  // the reason) when the program exits or does not get there.
  [[nodiscard]] bool Start(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& errorLog, std::string* why,
                           std::chrono::seconds limit = std::chrono::seconds(120)) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      *why = "pipe failed";
      return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
      *why = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      const int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int in = open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0) _exit(126);
      dup2(in, 0);
      dup2(out[1], 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = fdopen(out[0], "r");
    // The read blocks; a watchdog kills the child when the line does not come in time, which
    // ends the read.
    std::atomic<bool> done{false};
    std::thread watchdog([this, limit, &done] {
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!done) kill(pid_, SIGKILL);
    });
    char line[256];
    const bool got = output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr;
    done = true;
    watchdog.join();
    const std::string text = got ? line : "";
    const std::size_t colon = text.rfind(':');
    if (text.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
      *why = "the server did not start (status " + std::to_string(Stop()) + ")";
      return false;
    }
    port_ = std::atoi(text.c_str() + colon + 1);
    return true;
  }

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }

  // SIGTERM, then waits up to `limit` (then SIGKILL). The exit status, or -1 when it did not exit
  // by itself; 0 when nothing runs.
  int Stop(std::chrono::seconds limit = std::chrono::seconds(20)) {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    int result = -1;
    while (true) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (output_ != nullptr) std::fclose(output_);
    output_ = nullptr;
    return result;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::FILE* output_ = nullptr;
};

}  // namespace sltest
