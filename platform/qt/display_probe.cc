/*
 * Forks a child that sends its output to /dev/null and builds a QApplication. Only a normal exit
 * with status 0 counts as success. A failed fork, a wait error other than EINTR, or any abnormal
 * end of the child gives false.
 */
#include "platform/qt/display_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>

namespace qtui {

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

}  // namespace qtui
