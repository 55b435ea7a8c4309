// A real rsyslogd in the foreground with a configuration of its own, receiving UDP
// on a loopback port and writing every message through a template of the caller's that shows the
// parsed fields, one line each ("pri=%pri%|host=%hostname%|..."). Stopped (SIGTERM, then
// SIGKILL) by the destructor; it also goes with the test process if that dies first.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sltest {

inline constexpr char kRsyslogd[] = "/usr/sbin/rsyslogd";

class Rsyslogd {
 public:
  // `dir` holds the configuration, work files and output; `fields` is the output template, with
  // rsyslog's property names, without the line end.
  Rsyslogd(std::string dir, std::string fields)
      : dir_(std::move(dir)), fields_(std::move(fields)) {}
  ~Rsyslogd() { Stop(); }
  Rsyslogd(const Rsyslogd&) = delete;
  Rsyslogd& operator=(const Rsyslogd&) = delete;

  static bool Installed() { return access(kRsyslogd, X_OK) == 0; }

  // Starts the daemon on 127.0.0.1:`port`; false with the reason in `why`.
  bool Start(int port, std::string* why) {
    std::filesystem::create_directories(dir_ + "/work");
    std::ofstream(dir_ + "/rsyslog.conf")
        << "global(workDirectory=\"" << dir_ << "/work\")\n"
        << "module(load=\"imudp\")\n"
        << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << port << "\")\n"
        << "template(name=\"fields\" type=\"string\" string=\"" << fields_ << "\\n\")\n"
        << "action(type=\"omfile\" file=\"" << Output() << "\" template=\"fields\")\n";
    const std::string config = dir_ + "/rsyslog.conf";
    const std::string pidFile = dir_ + "/rsyslogd.pid";
    const std::string console = dir_ + "/console.txt";
    pid_ = fork();
    if (pid_ < 0) {
      *why = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl(kRsyslogd, kRsyslogd, "-n", "-f", config.c_str(), "-i", pidFile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  std::string Output() const { return dir_ + "/out.log"; }
  std::string Console() const { return ReadFile(dir_ + "/console.txt"); }

  // The output lines, except those of hosts named `skipHost`.
  std::vector<std::string> Lines(const std::string& skipHost) const {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(Output()));
    for (std::string line; std::getline(text, line);) {
      if (line.find("|host=" + skipHost + "|") == std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
  std::string fields_;
  pid_t pid_ = -1;
};

}  // namespace sltest
