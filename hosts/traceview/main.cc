// qltraceview: the trace viewer. Listens on the debug trace's viewer socket and prints each
// trace line it receives on standard output, one line each (the CR LF of the trace line becomes
// a line feed).
//
// Usage: qltraceview [--count N] [--timeout SECONDS] | --help
//   --count N          stop after N lines (default: never)
//   --timeout SECONDS  stop after that long without a line (default: never)
// The socket is QL_DEBUG_VIEW in the viewer folder: SL_TRACE_VIEW_DIR, else $XDG_RUNTIME_DIR,
// else sl-trace-UID in $TMPDIR or /tmp. The folder is made (mode 0700) when missing and refused
// unless it belongs to the user and is closed to everyone else (trace_viewer.h). The socket is
// removed on exit (also on SIGINT and SIGTERM). Exit status 0, or 1 when the folder is refused,
// another viewer listens already or the socket cannot be made, 2 for wrong arguments.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "network/alrtplgin/syslog/diag/settings.h"
#include "network/alrtplgin/syslog/diag/trace_viewer.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

bool ParseCount(const char* text, long* value) {
  int64_t number = 0;
  if (!core::ParseDecimal(text, &number) || number < 0 || number > LONG_MAX) return false;
  *value = static_cast<long>(number);
  return true;
}

constexpr const char* kUsage = "usage: qltraceview [--count N] [--timeout SECONDS]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\nPrints each line of the plug-in's debug trace as it comes, from the socket QL_DEBUG_VIEW\n"
      "in the viewer folder.\n\n"
      "options:\n"
      "  --count N          stop after N lines (default: never)\n"
      "  --timeout SECONDS  stop after that long without a line (default: never)\n"
      "\nsettings (environment variables; unset or empty means the default):\n",
      stdout);
  std::fputs(core::SettingsHelp(diag::kSettings).c_str(), stdout);
  std::fputs(
      "\nexit status: 0 stopped, 1 the folder was refused, another viewer listens or the\n"
      "socket cannot be made, 2 wrong usage.\n",
      stdout);
  return 0;
}

// Binds the viewer socket; -1 (with a message) when another viewer has it or binding fails.
int Listen(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) {
    std::fprintf(stderr, "qltraceview: socket path too long: %s\n", path.c_str());
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::perror("qltraceview: socket");
    return -1;
  }
  // A socket file that nobody answers on is left over from a viewer that died.
  const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool taken =
      probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (probe >= 0) ::close(probe);
  if (taken) {
    std::fprintf(stderr, "qltraceview: another viewer listens on %s\n", path.c_str());
    ::close(fd);
    return -1;
  }
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    std::fprintf(stderr, "qltraceview: bind %s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  long count = -1;
  long timeoutSeconds = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") return Help();
    if (i + 1 >= argc) return Usage();
    long* target = option == "--count" ? &count : option == "--timeout" ? &timeoutSeconds : nullptr;
    if (target == nullptr || !ParseCount(argv[++i], target)) return Usage();
  }

  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const std::string folder = diag::TraceViewerFolder();
  std::string why;
  if (!diag::PrepareTraceViewerFolder(folder, geteuid(), &why)) {
    std::fprintf(stderr, "qltraceview: refusing the viewer folder %s: it %s\n", folder.c_str(),
                 why.c_str());
    return 1;
  }
  const std::string path = folder + "/" + diag::kTraceViewerClass;
  const int fd = Listen(path);
  if (fd < 0) return 1;
  std::fprintf(stderr, "qltraceview: listening on %s\n", path.c_str());

  long printed = 0;
  int status = 0;
  while (!stopRequested && (count < 0 || printed < count)) {
    pollfd ready{fd, POLLIN, 0};
    const int waitMs = timeoutSeconds < 0 ? -1 : static_cast<int>(timeoutSeconds * 1000);
    const int result = ::poll(&ready, 1, waitMs);
    if (result < 0) {
      if (errno == EINTR) continue;
      std::perror("qltraceview: poll");
      status = 1;
      break;
    }
    if (result == 0) break;
    diag::TraceViewerRecord record;
    const ssize_t received = ::recv(fd, &record, sizeof(record), 0);
    std::string line;
    if (received < 0 ||
        !diag::ParseTraceViewerRecord(&record, static_cast<size_t>(received), nullptr, &line)) {
      continue;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    ++printed;
  }
  ::close(fd);
  ::unlink(path.c_str());
  return status;
}
