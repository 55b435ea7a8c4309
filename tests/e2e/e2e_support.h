// End-to-end test support: an installed product in a temporary folder laid out from the build's
// output folder (the plug-in, the language libraries and the shipped catalogue files), the centre
// program run as a separate process against it, and the datagrams the exchanges are expected to
// produce, per language.
//
// Every process a test starts is waited for (and killed when it hangs); the installation and
// everything written into it go with the fixture.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/code_page.h"
#include "testing/test_install.h"
#include "testing/udp_listener.h"

namespace e2e {

using sltest::FreeUdpPort;
using Received = sltest::Datagram;
using sltest::UdpListener;

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// Runs `program` with `args`, standard input from /dev/null, and collects its output. A run that
// takes longer than `limit` is killed.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& scratchDir,
                             std::chrono::seconds limit = std::chrono::seconds(60)) {
  const std::string outPath = scratchDir + "/run.out";
  const std::string errPath = scratchDir + "/run.err";
  ProgramRun run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.err = "<killed: took longer than the limit>\n";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = sltest::TestInstall::Read(outPath);
  run.err = sltest::TestInstall::Read(errPath);
  return run;
}

// The texts one exchange produces in a language, in UTF-8.
struct LanguageCase {
  const char* language;  // of Nep.ini
  int codePage;          // of the language library's texts
  const char* virusTag;
  const char* virusContent;
  const char* logTag;
  const char* logContent;
};

// The wizard's commands that create the alert: description, then on to the syslog server page.
inline std::string WizardAnswers(int port) {
  return "# a new alert that sends to the test's receiver\n"
         "set 1048 End-to-end alert\nnext\nnext\nnext\n"
         "set 1073 127.0.0.1\nset 1074 " +
         std::to_string(port) + "\nnext\nfinish\n";
}

// The options of the two events whose datagrams the cases describe.
inline std::vector<std::string> VirusEventArgs() {
  return {"send-virus",
          "--virus-id",
          "1",
          "--detection-code",
          "17",
          "--action-code",
          "3",
          "--virus-type-code",
          "4",
          "--time",
          "2007-03-05 09:03:07",
          "--first-text",
          "C:\\Users\\ann\\eicar.com",
          "--second-text",
          "moved to quarantine",
          "--computer",
          "PC01",
          "--ip",
          "10.1.2.3"};
}
inline std::vector<std::string> LogEventArgs() {
  return {"send-log",
          "--type",
          "3",
          "--level",
          "2",
          "--event-id",
          "200",
          "--time",
          "1173085387",
          "--insertions",
          "alice|10.0.0.5",
          "--further-text",
          "Security log",
          "--computer",
          "PC01",
          "--ip",
          "10.1.2.3"};
}

// The product laid out from the build's output folder, registered for this process and the
// programs it starts (they inherit the environment), with its own sender port.
class Installation {
 public:
  explicit Installation(const std::string& language) {
    install_.Register();
    install_.SetLanguage(language);
    for (const char* library : {"SysLog.so", "Uires.so", "Uires936.so", "Uires950.so"}) {
      install_.InstallLibrary(BinPath(library), library);
    }
    for (const char* catalogue : {"Kindlist.inf", "Kindlist936.inf", "Kindlist950.inf"}) {
      std::filesystem::copy_file(BinPath(catalogue), install_.InstallDir() + "/" + catalogue);
    }
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(sltest::FreeLocalSendPort()).c_str(), 1);
    setenv("SL_COMMON_APPDATA", (install_.Root() + "/appdata").c_str(), 1);
    setenv("TZ", "UTC0", 1);
    unsetenv("SL_CENTRE_PLUGIN_DIR");
  }

  // A file of the build's output folder, where the centre program lives.
  static std::string BinPath(const std::string& file) {
    return std::filesystem::path(CENTRE_PATH).parent_path() / file;
  }

  // Runs the centre program.
  ProgramRun Centre(const std::vector<std::string>& args) const {
    return RunProgram(CENTRE_PATH, args, install_.Root());
  }

  std::string Root() const { return install_.Root(); }
  std::string PlugInDir() const { return install_.PlugInDir(); }

 private:
  sltest::TestInstall install_;
};

}  // namespace e2e
