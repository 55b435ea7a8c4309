// The log screen's search through the entity layer against sl_appserver: one day of a demo log
// of ENTITY_BENCH_ROWS rows (1,000,000 by default), searched in the timing mode so that the
// server's part and the entity's part come apart, then the display text of every cell.
//   SearchDayAndShow  counters: rows; whole_ms (search + display texts); entity_ms (loading and
//                     binding the packet + display texts, the entity's own work); entity_share
//                     (entity_ms / whole_ms; target at most 0.25).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/entity_bench_server.h"
#include "logquery/entity/sys_class_entity.h"
#include "platform/core/date_time.h"

namespace {

int Rows() {
  const char* text = std::getenv("ENTITY_BENCH_ROWS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000000;
}

void SearchDayAndShow(benchmark::State& state) {
  static bench::EntityBenchServer server(Rows());
  logquery::TSysClassEntity log(1017);
  log.AutoSave = false;
  const std::string from = core::FormatDateTime("yyyy-mm-dd", core::Today() - 1);
  const std::string to = core::FormatDateTime("yyyy-mm-dd", core::Today());
  const std::string where = "LogTime >= '" + from + "' and LogTime < '" + to + "'";
  double whole = 0, entity = 0;
  int rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!log.SearchColumns("@TIME@", where, 0, 1, "LogTime")) {
      state.SkipWithError("search failed");
      return;
    }
    const auto searched = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (log.First(); !log.Eof(); log.Next()) {
      for (int i = 0; i < log.ClassDesc().PropCount(); ++i) {
        bytes += log.DisplayText(*log.ClassDesc().PropAt(i)).size();
      }
    }
    benchmark::DoNotOptimize(bytes);
    const auto shown = std::chrono::steady_clock::now();
    rows = log.RecordCount();
    // LoadElapsed - CallElapsed: loading and binding the packet, in days * 100000.
    const double loadMs = (log.LoadElapsed - log.CallElapsed) * 864.0;
    const double displayMs = std::chrono::duration<double, std::milli>(shown - searched).count();
    whole += std::chrono::duration<double, std::milli>(shown - start).count();
    entity += loadMs + displayMs;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["whole_ms"] = whole / n;
  state.counters["entity_ms"] = entity / n;
  state.counters["entity_share"] = whole > 0 ? entity / whole : 0;
}
BENCHMARK(SearchDayAndShow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
