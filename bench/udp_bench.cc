// Syslog sender throughput: datagrams per second through the plug-in's send path (one socket per
// process, SendSyslogDatagram) and through one CUDPTrap per datagram (create, send, close, the
// former way) against a raw sendto loop on one reused socket, all to the same listener on
// 127.0.0.1; prints the ratios after the runs. The send path keeps the local port bound once it
// has run, so it is registered last: a trap run after it could not bind the port.
//
// The trap binds SL_SYSLOG_LOCAL_PORT; when that is unset, a free port is chosen so that the
// benchmark runs without privilege.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/rate_reporter.h"
#include "network/alrtplgin/syslog/delivery/syslog_message.h"
#include "network/alrtplgin/syslog/delivery/syslog_sender.h"
#include "network/alrtplgin/syslog/delivery/udp_trap.h"
#include "testing/udp_listener.h"

namespace {

using Listener = sltest::DrainListener;
using bench::RateReporter;

Listener* listener = nullptr;

// A datagram of the size a virus event gives.
std::vector<char> Datagram() {
  SyslogRecord record{};
  record.facility = 16;
  record.severity = 1;
  record.time.wMonth = 3;
  record.time.wDay = 5;
  record.time.wHour = 9;
  std::strcpy(record.host, "PC01");
  std::strcpy(record.tag, "Alarm");
  std::snprintf(record.content, sizeof(record.content), "%s",
                "Virus found\nName: EICAR-Test-File\nFile: /home/user/download/eicar.com\n"
                "Action: quarantined\nTime: 2007-03-05 09:03:07\n");
  std::vector<char> out(1024);
  out.resize(static_cast<size_t>(BuildSyslogMessage(record, out.data(), 1024)));
  return out;
}

void BM_TrapCreateSendClose(benchmark::State& state) {
  const std::vector<char> data = Datagram();
  for (auto _ : state) {
    CUDPTrap trap;
    if (!trap.Create()) {
      state.SkipWithError("CUDPTrap::Create failed (local port taken?)");
      break;
    }
    const int sent =
        trap.SendTo("127.0.0.1", listener->Port(), data.data(), static_cast<int>(data.size()));
    trap.Close();
    if (sent != static_cast<int>(data.size())) {
      state.SkipWithError("SendTo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawSendtoReusedSocket(benchmark::State& state) {
  const std::vector<char> data = Datagram();
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  destination.sin_port = htons(static_cast<uint16_t>(listener->Port()));
  for (auto _ : state) {
    if (::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof(destination)) != static_cast<ssize_t>(data.size())) {
      state.SkipWithError("sendto failed");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

void BM_SendPath(benchmark::State& state) {
  const std::vector<char> data = Datagram();
  const int length = static_cast<int>(data.size());
  for (auto _ : state) {
    if (SendSyslogDatagram("127.0.0.1", listener->Port(), data.data(), length) != length) {
      state.SkipWithError("SendSyslogDatagram failed (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TrapCreateSendClose);
BENCHMARK(BM_RawSendtoReusedSocket);
BENCHMARK(BM_SendPath);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SL_SYSLOG_LOCAL_PORT") == nullptr) {
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(sltest::FreeLocalSendPort()).c_str(), 1);
  }
  // A failed Create writes a warning to the module log: keep it out of the system's folders.
  std::string logFolder;
  if (std::getenv("SL_COMMON_APPDATA") == nullptr) {
    char pattern[] = "/tmp/udp-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      logFolder = pattern;
      setenv("SL_COMMON_APPDATA", pattern, 1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  int status = 0;
  {
    Listener drain;
    listener = &drain;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool all = true;
    for (const char* name : {"BM_TrapCreateSendClose", "BM_RawSendtoReusedSocket", "BM_SendPath"}) {
      all = all && reporter.Rate(name) > 0;
    }
    if (all) {
      for (const bool cpu : {false, true}) {
        auto rate = [&](const char* name) {
          return cpu ? reporter.MedianCpuRate(name) : reporter.Rate(name);
        };
        const double trap = rate("BM_TrapCreateSendClose");
        const double raw = rate("BM_RawSendtoReusedSocket");
        const double path = rate("BM_SendPath");
        std::printf("\n%s: send path %.0f, CUDPTrap create-send-close %.0f, raw sendto %.0f\n",
                    cpu ? "median datagrams per second of CPU time" : "best datagrams per second",
                    path, trap, raw);
        std::printf("send path / raw: %.3f; CUDPTrap / raw: %.3f; send path / CUDPTrap: %.2f\n",
                    path / raw, trap / raw, path / trap);
      }
    } else {
      std::printf("\nratios not available: a benchmark did not run or failed\n");
      status = 1;
    }
    listener = nullptr;
  }
  benchmark::Shutdown();
  if (!logFolder.empty()) std::filesystem::remove_all(logFolder);
  return status;
}
