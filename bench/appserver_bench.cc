// Application server benchmark over the real wire, on a log of APPSERVER_BENCH_ROWS rows
// (1,000,000 by default; the SQLite file is kept in the temporary folder and reused while its row
// count matches):
//   DayQueryOverWire      the log screen's day query (one day, one type, newest first) as the
//                         module's SearchClass sends it (304 with the log class's descriptor),
//                         answered as a compressed packet, inflated and loaded into a client
//                         dataset;
//   DayQueryBare          the same rows read by a plain connection in this process (SQLite, or
//                         libpq on PostgreSQL), built into the same packet and compressed: the
//                         floor the wire is held to (target: the wire at most 1.5 times this);
//   DayQueryClientSql     the same through the connection's client-SQL path (read-only
//                         transaction, row limit), for information;
//   DayQueryPaired        the wire and the bare query one right after the other in every
//                         iteration: medians of each and of the pairs' ratios, the figure that
//                         holds on a machine whose load changes between two benchmarks;
//                         "/one_cpu": the same with every thread of this process on one CPU
//                         (bench/one_cpu.h), so that both sides run on the same CPU (the
//                         database server's processes keep theirs);
//   ConcurrentClients     64 clients, each on its own connection, doing probe + day query for 10
//                         seconds: calls per second, p50 and p99 latency of the pair, errors.
// APPSERVER_BENCH_POSTGRES=1 runs all three on a PostgreSQL 15 server started for the run as
// well (filled with the same rows; slow to set up). After the runs the program prints, for each
// store, the day query's time over the wire / its bare time against the target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appserver/demo_data.h"
#include "appserver/metadata.h"
#include "appserver/result_packet.h"
#include "appserver/schema.h"
#include "appserver/server.h"
#include "appserver/server_operations.h"
#include "appserver/server_setup.h"
#include "bench/day_query_pairs.h"
#include "bench/one_cpu.h"
#include "bench/rate_reporter.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "testing/app_client.h"
#include "testing/postgres_server.h"

namespace {

using sltest::kIcomm;
using sltest::W;

int Rows() {
  const char* text = std::getenv("APPSERVER_BENCH_ROWS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000000;
}

// The rows of yesterday's system log, newest first, as plain SQL (the bare side).
std::string DayQuery() {
  const std::string day = core::FormatDateTime("yyyy-mm-dd", core::Today() - 1);
  return "select LogId, LogTime, LogType, OrgCode, OrgName, UserCode, UserName, Computer, "
         "LoginPos, LogPosition, LogContent from SysLogs where LogTime Between '" +
         day + " 00:00:00' And '" + day + " 23:59:59' And LogType = 'E' order by LogTime Desc";
}

class Store {
 public:
  explicit Store(bool postgres) : postgres_(postgres) {}

  bool Prepare() {
    settings_.workers = 16;
    settings_.port = 0;
    std::string error;
    if (postgres_) {
      if (!pg_.Start(&error)) return Fail(error);
      settings_.postgres = pg_.ConnectionString();
    } else {
      settings_.sqliteFile = (std::filesystem::temp_directory_path() /
                              ("sl-appserver-bench-v2-" + std::to_string(Rows()) + ".db"))
                                 .string();
    }
    factory_ = appserver::MakeDatabaseFactory(settings_);
    auto db = factory_(&error);
    if (db == nullptr || !appserver::PrepareDatabase(*db, settings_, false, nullptr, &error)) {
      return Fail(error);
    }
    appserver::ResultSet count;
    if (!db->Execute("SELECT COUNT(*) FROM SysLogs", {}, &count, &error)) return Fail(error);
    if (count.rows[0][0].ToInt64() != Rows()) {
      std::fprintf(stderr, "filling %d log rows...\n", Rows());
      if (!db->Execute("DELETE FROM SysLogs", {}, nullptr, &error)) return Fail(error);
      settings_.demoLogRows = 0;
      bool inserted = false;
      if (!appserver::PrepareDatabase(*db, settings_, true, &inserted, &error) ||
          !db->Begin(&error) || !appserver::InsertDemoLogRows(*db, Rows(), 7, &error) ||
          !db->Commit(&error)) {
        return Fail(error);
      }
      // Statistics for the planner, and on SQLite the bulk insert moved out of the WAL.
      const char* settle = postgres_ ? "ANALYZE" : "PRAGMA wal_checkpoint(TRUNCATE)";
      if (!db->Execute(settle, {}, nullptr, &error)) return Fail(error);
    }
    // The log class's descriptor for the searches (replaces earlier demo metadata).
    if (!appserver::InsertDemoMetadata(*db, &error)) return Fail(error);
    bare_ = std::move(db);
    appserver::RegisterAllOperations(table_);
    server_ = std::make_unique<appserver::Server>(settings_, table_, factory_);
    if (!server_->Start(&error)) return Fail(error);
    sltest::AppClient client;
    if (!client.Connect(server_->Port())) return Fail("cannot connect");
    login_ = client.Login("admin", "admin123", &error);
    if (login_.empty()) return Fail(error);
    WarmUp();
    return true;
  }

  // Every worker's connection runs the day query a few times first: a fresh connection pays for
  // its page cache and memory map once, which is not what a running server does per call.
  void WarmUp();

  int Port() const { return server_->Port(); }
  const std::string& Login() const { return login_; }
  appserver::Database& Bare() { return *bare_; }

 private:
  bool Fail(const std::string& error) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", error.c_str());
    return false;
  }

  bool postgres_;
  sltest::PostgresServer pg_;
  appserver::ServerSettings settings_;
  appserver::DatabaseFactory factory_;
  appserver::OperationTable table_;
  std::unique_ptr<appserver::Database> bare_;
  std::unique_ptr<appserver::Server> server_;
  std::string login_;
};

Store* GetStore(bool postgres) {
  static Store* stores[2] = {nullptr, nullptr};
  Store*& store = stores[postgres ? 1 : 0];
  if (store == nullptr) {
    store = new Store(postgres);
    if (!store->Prepare()) std::exit(1);
  }
  return store;
}

// The condition and order of the log screen's day query for yesterday's system log.
std::string DayCondition() {
  const std::string day = core::FormatDateTime("yyyy-mm-dd", core::Today() - 1);
  return "LogTime Between '" + day + " 00:00:00' And '" + day + " 23:59:59' And LogType = 'E'";
}

// The descriptor of the log class as the client holds it (302).
core::Variant LogDescriptor(sltest::AppClient& client, const std::string& login) {
  net::Reply reply;
  if (!client.Call(
          kIcomm, 302,
          {{W(login)}, {core::Variant(std::int32_t{1017})}, {core::Variant(std::int32_t{0})}},
          &reply) ||
      !reply.ok) {
    return {};
  }
  return reply.result;
}

// One day query through the wire as SearchClass sends it (304, normal mode) into a loaded
// dataset; the number of rows, -1 on failure.
int QueryOverWire(sltest::AppClient& client, const std::string& login,
                  const core::Variant& descriptor, const std::string& condition) {
  net::Reply reply;
  if (!client.Call(kIcomm, 304,
                   {{W("@" + login)}, {descriptor}, {W("")}, {W(condition)}, {W("LogTime Desc")}},
                   &reply) ||
      !reply.ok || !reply.result.IsVariantArray() || reply.result.ArrayLength() != 2) {
    return -1;
  }
  core::Variant packet;
  std::string error;
  if (!dataset::DecompressPacket(reply.result.At(reply.result.LowBound()), &packet, &error)) {
    return -1;
  }
  dataset::ClientDataSet data;
  if (!data.LoadFromPacket(packet.Bytes(), &error)) return -1;
  return data.RecordCount();
}

void Store::WarmUp() {
  std::vector<std::thread> threads;
  for (int c = 0; c < 2 * settings_.workers; ++c) {
    threads.emplace_back([this] {
      sltest::AppClient client;
      if (!client.Connect(Port())) return;
      const core::Variant descriptor = LogDescriptor(client, login_);
      for (int i = 0; i < 3; ++i) (void)QueryOverWire(client, login_, descriptor, DayCondition());
    });
  }
  for (std::thread& t : threads) t.join();
}

void DayQueryOverWire(benchmark::State& state, bool postgres) {
  Store* store = GetStore(postgres);
  sltest::AppClient client;
  if (!client.Connect(store->Port())) {
    state.SkipWithError("cannot connect");
    return;
  }
  const core::Variant descriptor = LogDescriptor(client, store->Login());
  const std::string condition = DayCondition();
  int rows = 0;
  for (auto _ : state) {
    rows = QueryOverWire(client, store->Login(), descriptor, condition);
    if (rows < 0) {
      state.SkipWithError("the query failed");
      return;
    }
  }
  state.counters["rows"] = rows;
}

// The anchor reads through the store's own connection class, which on PostgreSQL is libpq's
// PQexec and the conversion of its text values, with none of the server around it: no wire, no
// session, no descriptor, no client-SQL transaction.
void DayQueryBare(benchmark::State& state, bool postgres) {
  Store* store = GetStore(postgres);
  const std::string sql = DayQuery();
  int rows = 0;
  for (auto _ : state) {
    std::string error;
    rows = bench::BareDayQuery(store->Bare(), sql, &error);
    if (rows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The same rows through the connection's path for client SQL (one read-only statement in a
// transaction of its own, under the row limit), packet and compression as above: how much of the
// difference between the wire and the anchor is that path's own.
void DayQueryClientSql(benchmark::State& state, bool postgres) {
  Store* store = GetStore(postgres);
  const std::string sql = DayQuery();
  int rows = 0;
  for (auto _ : state) {
    std::string error;
    rows = bench::BareDayQuery(store->Bare(), sql, &error, /*clientSql=*/true);
    if (rows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The paired runs' medians, per store (and " one_cpu"), for the summary.
std::map<std::string, bench::PairSummary>& PairedResults() {
  static std::map<std::string, bench::PairSummary> results;
  return results;
}

// The wire and the anchor one right after the other in every iteration. On a shared machine the
// load changes more between two benchmarks than the wire costs; a pair sees the same machine, so
// the median of the pairs' ratios is the figure that holds from run to run.
void DayQueryPaired(benchmark::State& state, bool postgres, bool oneCpu) {
  Store* store = GetStore(postgres);
  std::optional<bench::OneCpu> pinned;
  if (oneCpu) pinned.emplace();
  sltest::AppClient client;
  if (!client.Connect(store->Port())) {
    state.SkipWithError("cannot connect");
    return;
  }
  const core::Variant descriptor = LogDescriptor(client, store->Login());
  const std::string condition = DayCondition();
  const std::string sql = DayQuery();
  bench::PairTimes times;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int wireRows = QueryOverWire(client, store->Login(), descriptor, condition);
    const Clock::time_point between = Clock::now();
    std::string error;
    const int bareRows = bench::BareDayQuery(store->Bare(), sql, &error);
    const Clock::time_point end = Clock::now();
    if (bareRows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (wireRows != bareRows) {
      state.SkipWithError("the wire and the anchor answered different rows");
      return;
    }
    times.Add(std::chrono::duration<double, std::milli>(between - start).count(),
              std::chrono::duration<double, std::milli>(end - between).count());
  }
  bench::PairSummary& paired =
      PairedResults()[std::string(postgres ? "postgres" : "sqlite") + (oneCpu ? " one_cpu" : "")];
  paired = times.Summary(oneCpu ? pinned->cpu() : -1);
  state.counters["wire_ms"] = paired.sideMs;
  state.counters["bare_ms"] = paired.bareMs;
  state.counters["ratio"] = paired.ratio;
}

void ConcurrentClients(benchmark::State& state, bool postgres) {
  Store* store = GetStore(postgres);
  constexpr int kClients = 64;
  const auto kDuration = std::chrono::seconds(10);
  const std::string condition = DayCondition();
  for (auto _ : state) {
    std::atomic<long> errors{0};
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<std::thread> threads;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    for (int c = 0; c < kClients; ++c) {
      threads.emplace_back([&, c] {
        sltest::AppClient client;
        if (!client.Connect(store->Port())) {
          ++errors;
          return;
        }
        const core::Variant descriptor = LogDescriptor(client, store->Login());
        while (std::chrono::steady_clock::now() < end) {
          const auto start = std::chrono::steady_clock::now();
          net::Reply probe;
          if (!client.Call(kIcomm, 307, {}, &probe) || !probe.ok ||
              QueryOverWire(client, store->Login(), descriptor, condition) < 0) {
            ++errors;
            continue;
          }
          latencies[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
        }
      });
    }
    for (std::thread& t : threads) t.join();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    const auto at = [&all](double q) {
      return all.empty() ? 0.0
                         : all[static_cast<std::size_t>(q * static_cast<double>(all.size() - 1))];
    };
    state.counters["pairs_per_s"] = static_cast<double>(all.size()) / 10.0;
    state.counters["calls_per_s"] = 2.0 * static_cast<double>(all.size()) / 10.0;
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["errors"] = static_cast<double>(errors.load());
  }
}

bool WithPostgres() {
  const char* text = std::getenv("APPSERVER_BENCH_POSTGRES");
  return text != nullptr && std::string(text) == "1";
}

const bool registered = [] {
  for (const bool postgres : {false, true}) {
    if (postgres && !WithPostgres()) break;
    const std::string store = postgres ? "/postgres" : "/sqlite";
    benchmark::RegisterBenchmark(("DayQueryOverWire" + store).c_str(), DayQueryOverWire, postgres)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DayQueryBare" + store).c_str(), DayQueryBare, postgres)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DayQueryClientSql" + store).c_str(), DayQueryClientSql, postgres)
        ->Unit(benchmark::kMillisecond);
    for (const bool oneCpu : {false, true}) {
      benchmark::RegisterBenchmark(("DayQueryPaired" + store + (oneCpu ? "/one_cpu" : "")).c_str(),
                                   DayQueryPaired, postgres, oneCpu)
          ->UseRealTime()
          ->MinTime(3)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("ConcurrentClients" + store).c_str(), ConcurrentClients, postgres)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* store : {"sqlite", "postgres"}) {
    for (const bool oneCpu : {false, true}) {
      const auto paired = PairedResults().find(std::string(store) + (oneCpu ? " one_cpu" : ""));
      if (paired == PairedResults().end()) continue;
      const std::string where =
          oneCpu ? ", this process on CPU " + std::to_string(paired->second.cpu) : "";
      std::printf(
          "%s day query, wire and bare in turn (medians%s): over the wire %.2f ms, bare %.2f ms, "
          "wire / bare %.2f (target: at most 1.5)\n",
          store, where.c_str(), paired->second.sideMs, paired->second.bareMs, paired->second.ratio);
    }
    const double wire = reporter.Rate(std::string("DayQueryOverWire/") + store);
    const double bare = reporter.Rate(std::string("DayQueryBare/") + store);
    if (wire <= 0 || bare <= 0) {
      if (wire > 0 || bare > 0) std::printf("%s: ratio not available\n", store);
      continue;
    }
    // Rates are queries per second, so bare / wire is the wire's time over the bare time.
    std::printf(
        "%s day query: over the wire %.2f ms, bare %.2f ms, wire / bare %.2f (target: at most "
        "1.5)\n",
        store, 1000.0 / wire, 1000.0 / bare, bare / wire);
    const double clientSql = reporter.Rate(std::string("DayQueryClientSql/") + store);
    if (clientSql > 0) {
      std::printf("  through the client-SQL path without the wire: %.2f ms (%.2f of bare)\n",
                  1000.0 / clientSql, bare / clientSql);
    }
  }
  benchmark::Shutdown();
  return 0;
}
