// Start-up and the sample event shared by the plug-in benchmarks that measure sends: a fixed local
// send port, the process kept to two CPUs (unless --no_pin) so that the socket work varies less,
// and shuffled repetitions unless the command line chooses otherwise. Then Google Benchmark's own
// arguments.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "testing/udp_listener.h"

namespace bench {

// Keeps the process (and the threads it starts later) on the last two CPUs it may use; answers
// them as text, or an empty text when it has fewer or the kernel refuses.
inline std::string PinToTwoCpus() {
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

// The virus event both send benchmarks hand to RealTimeAlert: PC01 (10.1.2.3), a worm found by
// the file monitor and quarantined.
inline VirusEventRecord SampleVirusEvent() {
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

// Does the start-up above and initialises Google Benchmark; false when the command line holds an
// argument nobody knows (already reported).
inline bool StartSendBenchmarks(int argc, char** argv) {
  if (std::getenv("SL_SYSLOG_LOCAL_PORT") == nullptr) {
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(sltest::FreeLocalSendPort()).c_str(), 1);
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
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  const bool chosen = std::any_of(arguments.begin() + 1, arguments.end(), [](const char* argument) {
    return std::strncmp(argument, "--benchmark_enable_random_interleaving",
                        std::strlen("--benchmark_enable_random_interleaving")) == 0;
  });
  if (!chosen) arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

}  // namespace bench
