// RealTimeAlert with many alert definitions: the event rate when the plug-in holds 10,000
// definitions and the events alternate between two of them (the first and the last, so that no
// definition is found by luck near the front of the list, and no per-thread memory of the last
// target helps), against the rate of a plug-in that holds one definition. Finding the definition
// must not depend on the number of definitions: target at most 1.1 times the time per event of
// one definition. Prints the ratio from the best and from the median rates.
//
// Two copies of the plug-in are loaded side by side from one installed product laid out in a
// temporary folder from the files beside this program: PlugIn/SysLog.so beside a SysLog.ini of one
// definition, Many/SysLog.so beside one of 10,000; every definition sends to one loopback
// listener. The work per event is otherwise the same (composing the message, one socket per
// datagram), and it dominates, so the program keeps itself to two CPUs as realtime_bench does
// (--no_pin leaves it to the scheduler). The sender binds SL_SYSLOG_LOCAL_PORT; when that is
// unset a free port is chosen.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sched.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_start.h"
#include "bench/rate_reporter.h"
#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/plugin/exports.h"
#include "testing/udp_listener.h"

namespace {

namespace fs = std::filesystem;

constexpr int kManyDefinitions = 10000;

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

// A SysLog.ini of `count` definitions, all sending to 127.0.0.1:`port`.
std::string ConfigText(int count, int port) {
  std::string text = "[SysLog]\ncount=" + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i) {
    text += "[" + std::to_string(i) + "]\nDescribe=alert " + std::to_string(i) +
            "\nSysLogServer=127.0.0.1\nUDPPort=" + std::to_string(port) + "\n";
  }
  return text;
}

struct Plugin {
  void* library = nullptr;
  RealTimeAlertFn realTimeAlert = nullptr;
};

// The installed product with its two copies of the plug-in.
struct Product {
  std::string root;
  Plugin one;
  Plugin many;
  std::string error;
};

Product* product = nullptr;

bool LoadCopy(const fs::path& folder, Plugin* out, std::string* error) {
  out->library = dlopen((folder / "SysLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (out->library == nullptr) {
    *error = dlerror();
    return false;
  }
  out->realTimeAlert = reinterpret_cast<RealTimeAlertFn>(dlsym(out->library, "RealTimeAlert"));
  if (out->realTimeAlert == nullptr) *error = "SysLog.so has no RealTimeAlert";
  return out->realTimeAlert != nullptr;
}

bool Install(Product* out, int listenerPort) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  char pattern[] = "/tmp/alert-lookup-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    out->error = "no temporary folder";
    return false;
  }
  out->root = pattern;
  const fs::path install = fs::path(out->root) / "install";
  const fs::path data = fs::path(out->root) / "data";
  fs::create_directories(install / "PlugIn");
  fs::create_directories(install / "Many");
  fs::create_directories(data);
  std::error_code failed;
  fs::copy_file(bin / "SysLog.so", install / "PlugIn" / "SysLog.so", failed);
  if (!failed) fs::copy_file(bin / "SysLog.so", install / "Many" / "SysLog.so", failed);
  if (!failed) fs::copy_file(bin / "Uires.so", install / "PlugIn" / "Uires.so", failed);
  if (!failed) fs::copy_file(bin / "Kindlist.inf", install / "Kindlist.inf", failed);
  if (failed) {
    out->error = "copying the plug-in's files from " + bin.string() + ": " + failed.message();
    return false;
  }
  std::ofstream(data / "Nep.ini") << "[NetLanguage]\nLanguage=1252\n";
  std::ofstream(install / "PlugIn" / "SysLog.ini") << ConfigText(1, listenerPort);
  std::ofstream(install / "Many" / "SysLog.ini") << ConfigText(kManyDefinitions, listenerPort);
  setenv("SL_REGISTRY", (out->root + "/registry.ini").c_str(), 1);
  setenv("SL_ACP", "1252", 1);
  setenv("SL_COMMON_APPDATA", (out->root + "/appdata").c_str(), 1);
  if (!SetRegistry("Software\\Ostrel\\Nep", "installpath", install.string()) ||
      !SetRegistry("SOFTWARE\\Ostrel\\Nep", "datapath", data.string())) {
    out->error = "cannot write the registry file";
    return false;
  }
  return LoadCopy(install / "PlugIn", &out->one, &out->error) &&
         LoadCopy(install / "Many", &out->many, &out->error);
}

void BM_OneDefinition(benchmark::State& state) {
  const VirusEventRecord record = bench::SampleVirusEvent();
  for (auto _ : state) {
    if (product->one.realTimeAlert(0, &record, 1) != 1) {
      state.SkipWithError("RealTimeAlert did not send (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TenThousandDefinitionsAlternating(benchmark::State& state) {
  const VirusEventRecord record = bench::SampleVirusEvent();
  int alertId = 1;
  for (auto _ : state) {
    alertId = alertId == 1 ? kManyDefinitions : 1;
    if (product->many.realTimeAlert(0, &record, alertId) != 1) {
      state.SkipWithError("RealTimeAlert did not send (local port taken?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Fifteen short repetitions each, shuffled so that a slow spell of the machine does not fall on
// one of them alone.
BENCHMARK(BM_OneDefinition)->Repetitions(15)->MinTime(0.1);
BENCHMARK(BM_TenThousandDefinitionsAlternating)->Repetitions(15)->MinTime(0.1);

// Both plug-ins send once to the listener before the measurement, which also makes each read
// its configuration file then, not inside the first repetition.
bool Warm(const Product& installed, sltest::DrainListener& drain) {
  const VirusEventRecord record = bench::SampleVirusEvent();
  const long before = drain.Received();
  if (installed.one.realTimeAlert(0, &record, 1) != 1 ||
      installed.many.realTimeAlert(0, &record, kManyDefinitions) != 1 ||
      installed.many.realTimeAlert(0, &record, kManyDefinitions + 1) != 0) {
    return false;
  }
  while (drain.Received() < before + 2) std::this_thread::yield();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::StartSendBenchmarks(argc, argv)) return 1;

  int status = 0;
  {
    sltest::DrainListener drain;
    Product installed;
    product = &installed;
    if (!Install(&installed, drain.Port())) {
      std::fprintf(stderr, "alert_lookup_bench: %s\n", installed.error.c_str());
      status = 1;
    } else if (!Warm(installed, drain)) {
      std::fprintf(stderr, "alert_lookup_bench: the plug-ins did not send their first events\n");
      status = 1;
    } else {
      bench::RateReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double one = reporter.Rate("BM_OneDefinition");
      const double many = reporter.Rate("BM_TenThousandDefinitionsAlternating");
      if (one > 0 && many > 0) {
        std::printf(
            "\nbest rates per second: one definition %.0f events, 10,000 definitions "
            "alternating %.0f events\n",
            one, many);
        std::printf("time per event, 10,000 alternating / one: %.3f (target: at most 1.1)\n",
                    one / many);
        const double medianOne = reporter.MedianRate("BM_OneDefinition");
        const double medianMany = reporter.MedianRate("BM_TenThousandDefinitionsAlternating");
        std::printf(
            "median rates: one definition %.0f, 10,000 alternating %.0f; ratio %.3f "
            "(target: at most 1.1)\n",
            medianOne, medianMany, medianOne / medianMany);
      } else {
        std::printf("\nratio not available: a benchmark did not run or failed\n");
        status = 1;
      }
    }
    if (installed.many.library != nullptr) dlclose(installed.many.library);
    if (installed.one.library != nullptr) dlclose(installed.one.library);
    product = nullptr;
    if (!installed.root.empty()) fs::remove_all(installed.root);
  }
  benchmark::Shutdown();
  return status;
}
