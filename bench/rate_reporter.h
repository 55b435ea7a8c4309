// A console reporter that also remembers, for each benchmark function, the rates (iterations per
// second of wall time, and per second of the benchmark thread's CPU time) of its repetitions, so
// that a benchmark can print ratios of rates measured in one run: of the best rates, or of the
// median ones. On a busy machine the wall time swings with what else runs; the CPU time spent
// per iteration is the steadier measure of what an iteration costs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.real_accumulated_time <= 0 ||
          run.run_type != Run::RT_Iteration) {
        continue;
      }
      rates_[run.run_name.function_name].push_back(static_cast<double>(run.iterations) /
                                                   run.real_accumulated_time);
      if (run.cpu_accumulated_time > 0) {
        cpuRates_[run.run_name.function_name].push_back(static_cast<double>(run.iterations) /
                                                        run.cpu_accumulated_time);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The best rate of a benchmark, 0 when it did not run.
  double Rate(const std::string& name) const {
    const auto found = rates_.find(name);
    if (found == rates_.end()) return 0;
    return *std::max_element(found->second.begin(), found->second.end());
  }
  // The median rate (the lower middle one of an even count), 0 when it did not run.
  double MedianRate(const std::string& name) const { return Median(rates_, name); }
  // The median rate per second of CPU time, 0 when it did not run.
  double MedianCpuRate(const std::string& name) const { return Median(cpuRates_, name); }

 private:
  using Rates = std::map<std::string, std::vector<double>>;

  static double Median(const Rates& all, const std::string& name) {
    const auto found = all.find(name);
    if (found == all.end()) return 0;
    std::vector<double> rates = found->second;
    const auto middle = rates.begin() + static_cast<std::ptrdiff_t>((rates.size() - 1) / 2);
    std::nth_element(rates.begin(), middle, rates.end());
    return *middle;
  }

  Rates rates_;
  Rates cpuRates_;
};

}  // namespace bench
