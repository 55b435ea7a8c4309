// A console reporter that also remembers, for each benchmark function, its best rate (iterations
// per second of wall time) over its repetitions, so that a benchmark can print ratios of rates
// measured in one run. Socket work is noisy: the best of several repetitions is the steadiest.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
      double& best = rates_[run.run_name.function_name];
      best = std::max(best, static_cast<double>(run.iterations) / run.real_accumulated_time);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Rate(const std::string& name) const {
    const auto found = rates_.find(name);
    return found == rates_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace bench
