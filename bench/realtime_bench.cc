// RealTimeAlert throughput: events per second that the plug-in turns into datagrams for one alert
// (find the definition, compose the message from the language library and the event catalogue,
// print it, send it through the process's socket), for a short virus event and for an event-log
// event whose datagram fills the whole 1024 bytes, against the socket work alone: a raw sendto
// loop on one reused socket with a datagram of the virus event's size, the plug-in's send path
// with a ready datagram (SendSyslogDatagram), and, for comparison with the former way of sending,
// plain POSIX calls opening, binding and closing one socket per datagram. All send to one
// listener on 127.0.0.1. Prints after the runs, from the best and from the median rates:
// RealTimeAlert for a virus event / raw reused socket (target: at least 0.8), and the cost of an
// event-log event of 1024 bytes / that of a virus event (target: at most 1.1).
//
// The socket work is most of the time, and on a shared machine it varies by a tenth or more from
// one moment to the next, as much as the cost measured. To steady it the program runs on two
// CPUs of those it may use (sender and receiver, which then do not move around); --no_pin leaves
// it on all of them.
//
// The plug-in is loaded from an installed product laid out in a temporary folder from the files
// beside this program (SysLog.so, Uires.so, QLCOMMON.so and its data) and an event catalogue of
// its own. The sender binds SL_SYSLOG_LOCAL_PORT; when that is unset a free port is chosen, so no
// privilege is needed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_start.h"
#include "bench/rate_reporter.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/plugin/exports.h"
#include "platform/core/text.h"
#include "testing/udp_listener.h"

namespace {

namespace fs = std::filesystem;
using Listener = sltest::DrainListener;
using bench::RateReporter;

bool SetRegistry(const char* key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool set =
      RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return set;
}

// The installed product and the loaded plug-in.
struct Product {
  std::string root;
  void* library = nullptr;
  RealTimeAlertFn realTimeAlert = nullptr;
  std::string error;
};

Product* product = nullptr;
Listener* listener = nullptr;
long datagramSize = 0;     // of the virus event below, as the plug-in prints it
long logDatagramSize = 0;  // of the event-log event below

// A catalogue whose description, filled with the event's insertions, runs past what a datagram
// holds, so that the event-log datagram is cut to the full 1024 bytes.
std::string LogCatalogue() {
  std::string description;
  for (int i = 0; i < 12; ++i) {
    description += "An account was logged on: user %1 from workstation %2, logon type %3. ";
  }
  return "[EventType]\n3=Security\n[EventID]\n4624=" + description + "\n";
}

// An event-log event with its computer name behind the fixed part.
struct LogEvent {
  LogEvent() : bytes(kLogEventComputerNameOffset + 16, '\0') {
    LogEventRecord record{};
    record.eventType = 3;
    record.eventLevel = 3;
    record.eventId = 4624;
    record.eventTime = 1173085387;
    std::snprintf(record.insertions, sizeof(record.insertions), "%s|%s|%s", "alice",
                  "WORKSTATION-0042.example.internal", "10");
    std::snprintf(record.furtherText, sizeof(record.furtherText), "Security log");
    record.ipAddress = htonl(0x0A010203);
    std::memcpy(bytes.data(), &record, sizeof(record));
    std::memcpy(bytes.data() + kLogEventComputerNameOffset, "PC01", 5);
  }
  std::vector<char> bytes;
};

bool Install(Product* out, int listenerPort) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  char pattern[] = "/tmp/realtime-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    out->error = "no temporary folder";
    return false;
  }
  out->root = pattern;
  const fs::path install = fs::path(out->root) / "install";
  const fs::path data = fs::path(out->root) / "data";
  fs::create_directories(install / "PlugIn");
  fs::create_directories(data);
  std::error_code failed;
  fs::copy_file(bin / "SysLog.so", install / "PlugIn" / "SysLog.so", failed);
  if (!failed) fs::copy_file(bin / "Uires.so", install / "PlugIn" / "Uires.so", failed);
  if (failed) {
    out->error = "copying the plug-in's files from " + bin.string() + ": " + failed.message();
    return false;
  }
  std::ofstream(data / "Nep.ini") << "[NetLanguage]\nLanguage=1252\n";
  std::ofstream(install / "Kindlist.inf") << LogCatalogue();
  std::ofstream(install / "PlugIn" / "SysLog.ini")
      << "[SysLog]\ncount=1\n[1]\nDescribe=bench\nSysLogServer=127.0.0.1\nUDPPort=" << listenerPort
      << "\n";
  setenv("SL_REGISTRY", (out->root + "/registry.ini").c_str(), 1);
  setenv("SL_ACP", "1252", 1);
  setenv("SL_COMMON_APPDATA", (out->root + "/appdata").c_str(), 1);
  if (!SetRegistry("Software\\Ostrel\\Nep", "installpath", install.string()) ||
      !SetRegistry("SOFTWARE\\Ostrel\\Nep", "datapath", data.string())) {
    out->error = "cannot write the registry file";
    return false;
  }
  out->library = dlopen((install / "PlugIn" / "SysLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (out->library == nullptr) {
    out->error = dlerror();
    return false;
  }
  out->realTimeAlert = reinterpret_cast<RealTimeAlertFn>(dlsym(out->library, "RealTimeAlert"));
  if (out->realTimeAlert == nullptr) out->error = "SysLog.so has no RealTimeAlert";
  return out->realTimeAlert != nullptr;
}

void BM_RealTimeAlertVirusEvent(benchmark::State& state) {
  const VirusEventRecord record = bench::SampleVirusEvent();
  for (auto _ : state) {
    if (product->realTimeAlert(0, &record, 1) != 1) {
      state.SkipWithError("RealTimeAlert did not send (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RealTimeAlertLogEvent1024(benchmark::State& state) {
  const LogEvent event;
  for (auto _ : state) {
    if (product->realTimeAlert(1, event.bytes.data(), 1) != logDatagramSize) {
      state.SkipWithError("RealTimeAlert did not send the whole log event");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The raw rate of the socket work: one socket, opened once, sendto in a loop, with a datagram of
// `size` bytes.
void RawSendto(benchmark::State& state, long size) {
  const std::string datagram(static_cast<std::size_t>(size), 'x');
  const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  destination.sin_port = htons(static_cast<uint16_t>(listener->Port()));
  for (auto _ : state) {
    if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof(destination)) != static_cast<ssize_t>(datagram.size())) {
      state.SkipWithError("sendto failed");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
void BM_RawSendtoReusedSocket(benchmark::State& state) { RawSendto(state, datagramSize); }
// The same with the event-log event's datagram: how much of the difference between the two
// events is the socket's own.
void BM_RawSendtoReusedSocket1024(benchmark::State& state) { RawSendto(state, logDatagramSize); }

// The socket work of one event through the plug-in's send path, as the sender benchmark
// measures it.
void BM_SendSyslogDatagram(benchmark::State& state) {
  const std::string datagram(static_cast<std::size_t>(datagramSize), 'x');
  for (auto _ : state) {
    const int length = static_cast<int>(datagram.size());
    if (SendSyslogDatagram("127.0.0.1", listener->Port(), datagram.data(), length) != length) {
      state.SkipWithError("SendSyslogDatagram failed (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The same socket calls without the sender's classes.
void BM_RawSocketPerDatagram(benchmark::State& state) {
  const std::string datagram(static_cast<std::size_t>(datagramSize), 'x');
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int localPort = core::LeadingInt(std::getenv("SL_SYSLOG_LOCAL_PORT"));
  local.sin_port = htons(static_cast<uint16_t>(localPort));
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  destination.sin_port = htons(static_cast<uint16_t>(listener->Port()));
  const linger discard{1, 0};
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The plug-in's socket and the send path's hold the port, shared.
    const int share = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &share, sizeof(share));
    const bool sent =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof(destination)) == static_cast<ssize_t>(datagram.size());
    if (fd >= 0) {
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &discard, sizeof(discard));
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
    if (!sent) {
      state.SkipWithError("socket, bind or sendto failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Each benchmark runs fifteen short repetitions, and the repetitions of all of them are run in a
// shuffled order so that a slow spell of the machine does not fall on one of them alone.
BENCHMARK(BM_RealTimeAlertVirusEvent)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_RealTimeAlertLogEvent1024)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_RawSendtoReusedSocket)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_RawSendtoReusedSocket1024)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_SendSyslogDatagram)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_RawSocketPerDatagram)->Repetitions(15)->MinTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::StartSendBenchmarks(argc, argv)) return 1;

  int status = 0;
  {
    Listener drain;
    listener = &drain;
    Product installed;
    product = &installed;
    if (!Install(&installed, drain.Port())) {
      std::fprintf(stderr, "realtime_bench: %s\n", installed.error.c_str());
      status = 1;
    } else {
      // One event of each kind first, to learn the sizes of their datagrams.
      const VirusEventRecord record = bench::SampleVirusEvent();
      long before = drain.Received();
      if (installed.realTimeAlert(0, &record, 1) == 1) {
        while (drain.Received() == before) std::this_thread::yield();
      }
      datagramSize = drain.LastSize();
      const LogEvent log;
      before = drain.Received();
      if (installed.realTimeAlert(1, log.bytes.data(), 1) > 0) {
        while (drain.Received() == before) std::this_thread::yield();
      }
      logDatagramSize = drain.LastSize();
      std::printf("datagrams: virus event %ld bytes, event-log event %ld bytes\n", datagramSize,
                  logDatagramSize);
      RateReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const char* names[] = {"BM_RealTimeAlertVirusEvent", "BM_RealTimeAlertLogEvent1024",
                             "BM_RawSendtoReusedSocket",   "BM_RawSendtoReusedSocket1024",
                             "BM_SendSyslogDatagram",      "BM_RawSocketPerDatagram"};
      bool all = true;
      for (const char* name : names) all = all && reporter.Rate(name) > 0;
      if (all) {
        for (const int kind : {0, 1, 2}) {
          auto rate = [&](const char* name) {
            return kind == 0   ? reporter.Rate(name)
                   : kind == 1 ? reporter.MedianRate(name)
                               : reporter.MedianCpuRate(name);
          };
          const char* what = kind == 0   ? "best rates per second:"
                             : kind == 1 ? "median rates per second:"
                                         : "median rates per second of the sender's CPU time:";
          const double virus = rate("BM_RealTimeAlertVirusEvent");
          const double log1024 = rate("BM_RealTimeAlertLogEvent1024");
          const double reused = rate("BM_RawSendtoReusedSocket");
          const double reused1024 = rate("BM_RawSendtoReusedSocket1024");
          const double sender = rate("BM_SendSyslogDatagram");
          const double perDatagram = rate("BM_RawSocketPerDatagram");
          std::printf(
              "\n%s RealTimeAlert virus %.0f, event log (1024 bytes) "
              "%.0f; raw reused socket %.0f; send path %.0f; raw socket per datagram "
              "%.0f\n",
              what, virus, log1024, reused, sender, perDatagram);
          std::printf("  RealTimeAlert virus / raw reused socket: %.3f (target: at least 0.8)\n",
                      virus / reused);
          std::printf(
              "  cost of a 1024-byte event-log event / a virus event: %.3f (target: at "
              "most 1.1)\n",
              virus / log1024);
          std::printf("  the same of the raw socket alone, %ld bytes / %ld bytes: %.3f\n",
                      logDatagramSize, datagramSize, reused / reused1024);
          std::printf(
              "  send path / raw reused socket: %.3f; RealTimeAlert virus / raw socket "
              "per datagram: %.3f\n",
              sender / reused, virus / perDatagram);
        }
      } else {
        std::printf("\nratio not available: a benchmark did not run or failed\n");
        status = 1;
      }
    }
    if (installed.library != nullptr) dlclose(installed.library);
    product = nullptr;
    listener = nullptr;
    if (!installed.root.empty()) fs::remove_all(installed.root);
  }
  benchmark::Shutdown();
  return status;
}
