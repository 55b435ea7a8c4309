// sl_syslog_listen: a small syslog receiver on 127.0.0.1 for the demo and for trying the centre
// by hand. Each datagram becomes one line (see DatagramLine) on standard output or appended to a
// file; it stops after --count datagrams, after --timeout seconds without one, or on SIGTERM or
// SIGINT.
//
//   sl_syslog_listen [--port N] [--out FILE] [--count N] [--timeout SECONDS]
//   sl_syslog_listen --free-port
//
// With --port 0 (the default) the system chooses the port; the first line on standard error
// names it: "listening on 127.0.0.1:PORT". --free-port prints a UDP port of 127.0.0.1 that is
// free at the moment and exits, for scripts that must name a port before anything listens.
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/syslog_listen/udp_listener.h"
#include "platform/core/text.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

constexpr const char* kUsage =
    "usage: sl_syslog_listen [--port N] [--out FILE] [--count N] [--timeout SECONDS]\n"
    "       sl_syslog_listen --free-port\n";

int Usage(const char* why) {
  std::fprintf(stderr, "sl_syslog_listen: %s\n%s", why, kUsage);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\nReceives syslog datagrams on 127.0.0.1 and prints one line each.\n\n"
      "options:\n"
      "  --port N           UDP port to listen on, 0 to 65535 (default 0: the system chooses;\n"
      "                     the first line on standard error names it)\n"
      "  --out FILE         append the lines to FILE instead of standard output\n"
      "  --count N          stop after N datagrams (default 0: never)\n"
      "  --timeout SECONDS  stop after that long without a datagram (default 0: never)\n"
      "  --free-port        print a UDP port of 127.0.0.1 that is free now, and exit\n"
      "\nsettings: none. The plug-in's SL_SYSLOG_LOCAL_PORT is the port it sends from; the\n"
      "port it sends to is the alert definition's, which is --port here.\n",
      stdout);
  return 0;
}

bool Number(const char* text, long minimum, long maximum, long* out) {
  std::int64_t value = 0;
  if (!core::ParseDecimal(text, &value) || value < minimum || value > maximum) return false;
  *out = static_cast<long>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  long count = 0;
  long timeout = 0;
  std::string outPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Help();
    if (arg == "--free-port") {
      const int free = syslog_listen::FreeUdpPort();
      if (free <= 0) return 1;
      std::printf("%d\n", free);
      return 0;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const char* value = argv[++i];
    if (arg == "--port") {
      if (!Number(value, 0, 65535, &port)) return Usage("--port takes 0 to 65535");
    } else if (arg == "--count") {
      if (!Number(value, 0, 1L << 30, &count)) return Usage("--count takes a number");
    } else if (arg == "--timeout") {
      if (!Number(value, 0, 86400, &timeout)) return Usage("--timeout takes seconds");
    } else if (arg == "--out") {
      outPath = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  syslog_listen::UdpListener listener(static_cast<int>(port));
  if (!listener.IsOpen()) {
    std::fprintf(stderr, "sl_syslog_listen: cannot bind 127.0.0.1:%ld: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  std::FILE* out = outPath.empty() ? stdout : std::fopen(outPath.c_str(), "a");
  if (out == nullptr) {
    std::fprintf(stderr, "sl_syslog_listen: cannot open %s\n", outPath.c_str());
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::fprintf(stderr, "listening on 127.0.0.1:%d\n", listener.Port());

  long received = 0;
  long idleMs = 0;
  constexpr int kSliceMs = 200;
  while (!stopRequested && (count == 0 || received < count)) {
    const std::optional<syslog_listen::Received> datagram = listener.Receive(kSliceMs);
    if (!datagram) {
      idleMs += kSliceMs;
      if (timeout > 0 && idleMs >= timeout * 1000) break;
      continue;
    }
    idleMs = 0;
    ++received;
    std::fprintf(out, "%s\n", syslog_listen::DatagramLine(datagram->bytes).c_str());
    std::fflush(out);
  }
  if (out != stdout) std::fclose(out);
  return 0;
}
