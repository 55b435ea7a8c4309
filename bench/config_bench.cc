// Load and whole-file save of a plug-in configuration with 1,000 syslog definitions.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "network/alrtplgin/syslog/config/plugin_config.h"

namespace {

constexpr int kDefinitions = 1000;

struct BenchFolder {
  BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "config_bench_XXXXXX").string();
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

// Writes a file of `kDefinitions` definitions whose values differ, as the wizard would leave them.
bool WriteSample(const std::string& file) {
  SampleConfig config(file);
  for (int i = 1; i <= kDefinitions; ++i) {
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

}  // namespace
