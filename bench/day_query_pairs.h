// What the two day-query benchmarks (appserver_bench, logscreen_bench) share: the bare anchor
// and the bookkeeping of runs in pairs (one side, then the anchor, in every iteration).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appserver/database.h"
#include "appserver/result_packet.h"
#include "platform/dataset/packet_compression.h"

namespace bench {

// The anchor: the rows read by a plain connection in this process, built into the packet the
// server sends and compressed; its rows are freed before it returns, as the other side frees
// its own. `clientSql` reads through the connection's client-SQL path (read-only transaction,
// row limit) instead. The number of rows, -1 (with `error`) on failure.
inline int BareDayQuery(appserver::Database& db, const std::string& sql, std::string* error,
                        bool clientSql = false) {
  appserver::ResultSet result;
  std::vector<std::uint8_t> packet;
  const bool read =
      clientSql ? db.QueryClient(sql, &result, error) : db.Execute(sql, {}, &result, error);
  if (!read || !appserver::BuildPacket(result, 936, &packet, error)) return -1;
  benchmark::DoNotOptimize(dataset::DeflateBytes(packet));
  return static_cast<int>(result.rows.size());
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Medians of the runs in pairs; the ratio is the median of the pairs' own ratios, the figure
// that holds on a machine whose load changes more between two benchmarks than the wire costs.
struct PairSummary {
  double sideMs = 0;
  double bareMs = 0;
  double ratio = 0;
  int cpu = -1;  // the one CPU of the run (bench/one_cpu.h), or -1
};

class PairTimes {
 public:
  void Add(double sideMs, double bareMs) {
    side_.push_back(sideMs);
    bare_.push_back(bareMs);
    ratios_.push_back(sideMs / bareMs);
  }
  PairSummary Summary(int cpu) const {
    return {Median(side_), Median(bare_), Median(ratios_), cpu};
  }

 private:
  std::vector<double> side_;
  std::vector<double> bare_;
  std::vector<double> ratios_;
};

}  // namespace bench
