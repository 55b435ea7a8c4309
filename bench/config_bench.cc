// Load and whole-file save of a plug-in configuration with 1,000 syslog definitions.
//
// The plug-in's first export in a process, and every one-shot `centre` run, pay the first load and
// save in a fresh process, where nothing is warm: the heap grows page by page and every code
// path runs for the first time. BM_FirstLoadAndSaveInFreshProcess therefore measures each sample
// in a new process (this program run again in a mode of its own, timing itself from before the
// load to after the save), beside BM_ReadAndSplitInFreshProcess, the floor: reading the same file
// and splitting it into lines, measured the same way. Target: at most 10 times the floor. After
// the runs the program prints that ratio and the memory a loaded configuration takes per
// definition (heap bytes in use and resident set, for 1,000 and 10,000 definitions; target: under
// 2 KB). The other benchmarks repeat load and save in one process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "network/alrtplgin/syslog/config/plugin_config.h"
#include "platform/core/text.h"

namespace {

constexpr int kDefinitions = 1000;

struct BenchFolder {
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "config_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// A syslog plug-in configuration kept in `file`, not loaded yet.
class SampleConfig : public CPlugInConfig {
 public:
  explicit SampleConfig(const std::string& file)
      : CPlugInConfig(CSharedPtr<CAlertConfig>(new CSysLogAlertConfig)) {
    SetFilePath(file);
    SetPlugInSectionName("SysLog");
  }
};

// Writes a file of `count` definitions whose values differ, as the wizard would leave them.
bool WriteSample(const std::string& file, int count = kDefinitions) {
  SampleConfig config(file);
  for (int i = 1; i <= count; ++i) {
    CSharedPtr<CAlertConfig> alert = config.GetPrototype()->Clone();
    alert->SetAlertId(i);
    alert->Properties().SetString("Describe", "syslog alert number " + std::to_string(i));
    alert->Properties().SetInt("AlertContent", i % 6);
    alert->Properties().SetString("SysLogServer", "192.168.10." + std::to_string(i % 250));
    alert->Properties().SetInt("UDPPort", 514 + i % 3);
    if (!config.AddAlert(alert)) return false;
  }
  return config.Save();
}

void BM_LoadAndSaveWholeFile(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "SysLog.ini").string();
  if (folder.path.empty() || !WriteSample(file)) {
    state.SkipWithError("cannot write the sample configuration");
    return;
  }
  for (auto _ : state) {
    SampleConfig config(file);
    if (!config.Load() || config.GetAlertCount() != kDefinitions || !config.Save()) {
      state.SkipWithError("load or save failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kDefinitions);
}
BENCHMARK(BM_LoadAndSaveWholeFile)->Unit(benchmark::kMillisecond);

// The two halves apart, to tell where the time goes.
void BM_Load(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "SysLog.ini").string();
  if (folder.path.empty() || !WriteSample(file)) {
    state.SkipWithError("cannot write the sample configuration");
    return;
  }
  for (auto _ : state) {
    SampleConfig config(file);
    if (!config.Load() || config.GetAlertCount() != kDefinitions) {
      state.SkipWithError("load failed");
      return;
    }
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_SaveWholeFile(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "SysLog.ini").string();
  SampleConfig config(file);
  if (folder.path.empty() || !WriteSample(file) || !config.Load()) {
    state.SkipWithError("cannot write the sample configuration");
    return;
  }
  for (auto _ : state) {
    if (!config.Save()) {
      state.SkipWithError("save failed");
      return;
    }
  }
}
BENCHMARK(BM_SaveWholeFile)->Unit(benchmark::kMillisecond);

// ---- Fresh-process samples ---------------------------------------------------------------------

// What a child process reports: one line of numbers.
struct ChildReport {
  long long nanoseconds = -1;    // wall-clock time
  long long cpuNanoseconds = 0;  // processor time of the child (user and system)
  long long heapBytes = 0;       // heap bytes in use after the load, less those before it
  long long residentBytes = 0;   // growth of the resident set over the load
};

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long CpuNow() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long HeapInUse() { return static_cast<long long>(mallinfo2().uordblks); }

long long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return core::LeadingInt(line.c_str() + 6) * 1024LL;
  }
  return 0;
}

// Child mode: the first load and save of `file` in this process.
int FirstLoadAndSave(const char* file) {
  const long long heap = HeapInUse();
  const long long resident = ResidentBytes();
  const long long cpuStart = CpuNow();
  const long long start = Now();
  SampleConfig config(file);
  if (!config.Load() || config.GetAlertCount() != kDefinitions || !config.Save()) return 1;
  const long long elapsed = Now() - start;
  const long long cpu = CpuNow() - cpuStart;
  std::printf("%lld %lld %lld %lld\n", elapsed, cpu, HeapInUse() - heap,
              ResidentBytes() - resident);
  return 0;
}

// Child mode: the floor, reading `file` whole and splitting it into lines.
int ReadAndSplit(const char* file) {
  const long long cpuStart = CpuNow();
  const long long start = Now();
  std::string text;
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + begin, end - begin);
    begin = end + 1;
  }
  const long long elapsed = Now() - start;
  const long long cpu = CpuNow() - cpuStart;
  if (lines.size() < static_cast<std::size_t>(kDefinitions)) return 1;
  std::printf("%lld %lld 0 0\n", elapsed, cpu);
  return 0;
}

// Child mode: the memory of a loaded configuration of `count` definitions.
int LoadedMemory(const char* file, int count) {
  const long long heap = HeapInUse();
  const long long resident = ResidentBytes();
  SampleConfig config(file);
  if (!config.Load() || config.GetAlertCount() != count) return 1;
  std::printf("0 0 %lld %lld\n", HeapInUse() - heap, ResidentBytes() - resident);
  return 0;
}

// Runs this program again with `arguments` and reads its report; nanoseconds -1 on failure.
ChildReport RunChild(const std::vector<std::string>& arguments) {
  ChildReport report;
  int output[2];
  if (pipe(output) != 0) return report;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(output[0], buffer, sizeof(buffer))) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return report;
  }
  if (std::sscanf(text.c_str(), "%lld %lld %lld %lld", &report.nanoseconds, &report.cpuNanoseconds,
                  &report.heapBytes, &report.residentBytes) != 4) {
    report.nanoseconds = -1;
  }
  return report;
}

// The sample file of the fresh-process benchmarks, written once per run.
std::string SampleFile(int count) {
  static BenchFolder folder;
  static std::map<int, std::string> written;
  auto found = written.find(count);
  if (found != written.end()) return found->second;
  const std::string file = (folder.path / ("SysLog" + std::to_string(count) + ".ini")).string();
  if (folder.path.empty() || !WriteSample(file, count)) return std::string();
  return written[count] = file;
}

// The children's processor times in seconds, by mode: on a busy machine a child waits for a CPU
// now and then, which its wall-clock time counts and its processor time does not.
std::map<std::string, std::vector<double>> childCpuTimes;

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// Each iteration is one child process; its own wall-clock measurement is the iteration's time.
void RunFreshProcesses(benchmark::State& state, const char* mode) {
  const std::string file = SampleFile(kDefinitions);
  if (file.empty()) {
    state.SkipWithError("cannot write the sample configuration");
    return;
  }
  for (auto _ : state) {
    const ChildReport report = RunChild({mode, file});
    if (report.nanoseconds < 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(report.nanoseconds) * 1e-9);
    childCpuTimes[mode].push_back(static_cast<double>(report.cpuNanoseconds) * 1e-9);
  }
}

void BM_FirstLoadAndSaveInFreshProcess(benchmark::State& state) {
  RunFreshProcesses(state, "--first-load-and-save");
}
BENCHMARK(BM_FirstLoadAndSaveInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);

void BM_ReadAndSplitInFreshProcess(benchmark::State& state) {
  RunFreshProcesses(state, "--read-and-split");
}
BENCHMARK(BM_ReadAndSplitInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);

// Keeps the mean time per iteration of each repetition, by benchmark.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      times_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                   static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the repetitions' mean times in seconds, 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times[(times.size() - 1) / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

void PrintMemory(int count) {
  const std::string file = SampleFile(count);
  const ChildReport report =
      file.empty() ? ChildReport{} : RunChild({"--loaded-memory", file, std::to_string(count)});
  if (report.nanoseconds < 0) {
    std::printf("memory of %d definitions: not measured (the child process failed)\n", count);
    return;
  }
  std::printf(
      "memory of %d loaded definitions: heap %.0f bytes and resident set %.0f bytes per "
      "definition (target: under 2048)\n",
      count, static_cast<double>(report.heapBytes) / count,
      static_cast<double>(report.residentBytes) / count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--first-load-and-save") == 0) {
    return FirstLoadAndSave(argv[2]);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--read-and-split") == 0) return ReadAndSplit(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "--loaded-memory") == 0) {
    return LoadedMemory(argv[2], core::LeadingInt(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double first = reporter.Median("BM_FirstLoadAndSaveInFreshProcess");
  const double floor = reporter.Median("BM_ReadAndSplitInFreshProcess");
  if (first > 0 && floor > 0) {
    std::printf(
        "\nfresh process, medians of the repetitions (wall clock): first load and save "
        "%.2f ms, read and split %.3f ms; ratio %.1f (target: at most 10)\n",
        first * 1e3, floor * 1e3, first / floor);
    const double firstCpu = MedianOf(childCpuTimes["--first-load-and-save"]);
    const double floorCpu = MedianOf(childCpuTimes["--read-and-split"]);
    if (floorCpu > 0) {
      std::printf(
          "fresh process, medians of every sample (processor time): first load and save "
          "%.2f ms, read and split %.3f ms; ratio %.1f\n",
          firstCpu * 1e3, floorCpu * 1e3, firstCpu / floorCpu);
    }
  }
  PrintMemory(kDefinitions);
  PrintMemory(10 * kDefinitions);
  benchmark::Shutdown();
  return 0;
}
