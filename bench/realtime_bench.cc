// RealTimeAlert throughput: events per second that the plug-in turns into datagrams for one alert
// (find the definition, compose the message from the language library, print it, then one
// socket per datagram: open, bind, send, close) against the socket work alone, measured as the
// sender benchmark (udp_bench) does: the plug-in's send path with a ready datagram of the same
// size (SendSyslogDatagram: one CUDPTrap per datagram), and plain POSIX calls doing the same.
// All send to one listener on 127.0.0.1. Prints the ratios after the runs: what formatting and
// dispatch cost on top of the socket work (target: at most 10%), from the best and from the
// median rates.
//
// The socket work is most of the time, and on a shared machine it varies by a tenth or more from
// one moment to the next, as much as the cost measured. To steady it the program runs on two
// CPUs of those it may use (sender and receiver, which then do not move around); --no_pin leaves
// it on all of them.
//
// The plug-in is loaded from an installed product laid out in a temporary folder from the files
// beside this program (SysLog.so, Uires.so, Kindlist.inf, QLCOMMON.so and its data). The sender
// binds SL_SYSLOG_LOCAL_PORT; when that is unset a free port is chosen, so no privilege is needed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/drain_listener.h"
#include "bench/rate_reporter.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/delivery/tests/udp_listener.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/plugin/exports.h"

namespace {

namespace fs = std::filesystem;
using bench::Listener;
using bench::RateReporter;

bool SetRegistry(const char* key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool set = RegSetValueExA(handle, name, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()),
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
long datagramSize = 0;  // of the event below, as the plug-in prints it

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
  if (!failed) fs::copy_file(bin / "Kindlist.inf", install / "Kindlist.inf", failed);
  if (failed) {
    out->error = "copying the plug-in's files from " + bin.string() + ": " + failed.message();
    return false;
  }
  std::ofstream(data / "Nep.ini") << "[NetLanguage]\nLanguage=1252\n";
  std::ofstream(install / "PlugIn" / "SysLog.ini")
      << "[SysLog]\ncount=1\n[1]\nDescribe=bench\nSysLogServer=127.0.0.1\nUDPPort="
      << listenerPort << "\n";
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

VirusEventRecord VirusEvent() {
  VirusEventRecord record{};
  record.detectionCode = 17;
  record.virusId = 100;
  record.actionCode = 3;
  record.virusTypeCode = 4;
  record.eventTime = 1173085387;
  std::snprintf(record.firstText, sizeof(record.firstText), "/home/user/download/eicar.com");
  std::snprintf(record.secondText, sizeof(record.secondText), "moved to quarantine");
  std::snprintf(record.computerName, sizeof(record.computerName), "PC01");
  record.ipAddress = htonl(0x0A010203);
  return record;
}

void BM_RealTimeAlertVirusEvent(benchmark::State& state) {
  const VirusEventRecord record = VirusEvent();
  for (auto _ : state) {
    if (product->realTimeAlert(0, &record, 1) != 1) {
      state.SkipWithError("RealTimeAlert did not send (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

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
  local.sin_port = htons(static_cast<uint16_t>(std::atoi(std::getenv("SL_SYSLOG_LOCAL_PORT"))));
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  destination.sin_port = htons(static_cast<uint16_t>(listener->Port()));
  const linger discard{1, 0};
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const bool sent =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        ::sendto(fd, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<sockaddr*>(&destination), sizeof(destination)) ==
            static_cast<ssize_t>(datagram.size());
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

// Each benchmark runs fifteen short repetitions, and the repetitions of the three are run in a
// shuffled order so that a slow spell of the machine does not fall on one of them alone.
BENCHMARK(BM_RealTimeAlertVirusEvent)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_SendSyslogDatagram)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_RawSocketPerDatagram)->Repetitions(15)->MinTime(0.1);


// Keeps the process (and the threads it starts later) on the last two CPUs it may use; answers
// them as text, or an empty text when it has fewer or the kernel refuses.
std::string PinToTwoCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return std::string();
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  std::string names;
  int count = 0;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && count < 2; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    names = std::to_string(cpu) + (count == 0 ? "" : " and ") + names;
    ++count;
  }
  if (count < 2 || sched_setaffinity(0, sizeof(chosen), &chosen) != 0) return std::string();
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SL_SYSLOG_LOCAL_PORT") == nullptr) {
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(delivery_test::FreeLocalSendPort()).c_str(), 1);
  }
  std::vector<char*> arguments(argv, argv + argc);
  const auto noPin = std::find_if(arguments.begin() + 1, arguments.end(), [](const char* argument) {
    return std::strcmp(argument, "--no_pin") == 0;
  });
  if (noPin != arguments.end()) {
    arguments.erase(noPin);
  } else {
    const std::string cpus = PinToTwoCpus();
    std::printf("%s\n", cpus.empty() ? "running on all CPUs (cannot pick two)"
                                     : ("running on CPUs " + cpus).c_str());
  }
  // Shuffled repetitions unless the command line says otherwise.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  const bool chosen = std::any_of(arguments.begin() + 1, arguments.end(), [](const char* argument) {
    return std::strncmp(argument, "--benchmark_enable_random_interleaving",
                        std::strlen("--benchmark_enable_random_interleaving")) == 0;
  });
  if (!chosen) arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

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
      // One event first, to learn the size of its datagram for the raw benchmark.
      const VirusEventRecord record = VirusEvent();
      const long before = drain.Received();
      if (installed.realTimeAlert(0, &record, 1) == 1) {
        while (drain.Received() == before) std::this_thread::yield();
      }
      datagramSize = drain.LastSize();
      std::printf("datagram of one virus event: %ld bytes\n", datagramSize);
      RateReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double events = reporter.Rate("BM_RealTimeAlertVirusEvent");
      const double sender = reporter.Rate("BM_SendSyslogDatagram");
      const double raw = reporter.Rate("BM_RawSocketPerDatagram");
      if (events > 0 && sender > 0 && raw > 0) {
        std::printf("\nbest rates per second: RealTimeAlert %.0f events; socket per datagram: "
                    "sender %.0f, plain calls %.0f\n",
                    events, sender, raw);
        std::printf("ratio sender / RealTimeAlert: %.3f; formatting and dispatch add %.1f%% to the "
                    "socket work (target: at most 10%%)\n",
                    sender / events, 100.0 * (sender / events - 1.0));
        std::printf("ratio plain calls / RealTimeAlert: %.3f (%.1f%% on top of the plain calls)\n",
                    raw / events, 100.0 * (raw / events - 1.0));
        const double medianEvents = reporter.MedianRate("BM_RealTimeAlertVirusEvent");
        const double medianSender = reporter.MedianRate("BM_SendSyslogDatagram");
        std::printf("median rates: RealTimeAlert %.0f events, sender %.0f datagrams per second; "
                    "formatting and dispatch add %.1f%% (target: at most 10%%)\n",
                    medianEvents, medianSender, 100.0 * (medianSender / medianEvents - 1.0));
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
