// The security centre program: loads the alert plug-in and calls its exports (commands.h). Built
// with the display layer it shows the wizard and message boxes as windows with `--gui`, and on
// its own when a display is present (start_mode.h); `--no-gui` keeps it in the terminal.
#include <iostream>
#include <string>
#include <vector>

#include "hosts/centre/commands.h"
#include "hosts/centre/start_mode.h"

#ifdef CENTRE_WITH_QT
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>

#include "platform/qt/mfc_responder.h"

namespace {

// Whether the display's platform plug-in loads. A plug-in that cannot reach its display ends the
// process when the application object is made, so a child process tries first and tells.
bool PlatformLoads(char* program) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication probe(argc, argv);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef CENTRE_WITH_QT
  // The terminal runs need no display at all: the application object is made only for windows.
  const centre::StartMode mode = centre::ChooseStartMode(args, centre::CurrentStartEnvironment());
  const bool windows = mode == centre::StartMode::kWindows ||
                       (mode == centre::StartMode::kWindowsIfAble && PlatformLoads(argv[0]));
  if (windows) {
    if (mode == centre::StartMode::kWindowsIfAble) args.insert(args.begin(), "--gui");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    qtui::MfcResponder responder;
    return centre::RunCentre(args, std::cin, std::cout, std::cerr, &responder);
  }
#endif
  return centre::RunCentre(args, std::cin, std::cout, std::cerr);
}
