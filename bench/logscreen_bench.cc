// The log screen's refresh end to end, on a log of LOGSCREEN_BENCH_ROWS rows (1,000,000 by
// default; the SQLite file is kept in the temporary folder and reused while its row count
// matches):
//   RefreshToGrid    the business client's way: a session logged in over the wire (HostShare,
//                    Linkpool), sysLog.so loaded by path and the log query screen created through
//                    its export and shown; one iteration is the click on "actRefresh" for
//                    yesterday's system log of every user, up to the rows in the grid's dataset
//                    and the first screenful of them as the grid shows them (display texts);
//   BareQuery        the same rows read by a plain SQLite connection in this process, built into
//                    the same packet and compressed with zlib: the floor the screen is held to
//                    (target: the refresh at most 1.5 times this);
//   RefreshAndBarePaired  the two one right after the other in every iteration: medians of
//                    each and of the pairs' ratios, the figure that holds on a machine whose
//                    load changes between two benchmarks; "/one_cpu" the same with every
//                    thread of this process on one CPU (bench/one_cpu.h), so that both sides
//                    run on the same CPU.
// The server runs in this process on its own threads and port, so that both sides share one
// machine and one run. After the runs the program prints the refresh's time over the bare time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "appserver/demo_data.h"
#include "appserver/metadata.h"
#include "appserver/result_packet.h"
#include "appserver/server.h"
#include "appserver/server_operations.h"
#include "appserver/server_setup.h"
#include "bench/day_query_pairs.h"
#include "bench/one_cpu.h"
#include "bench/rate_reporter.h"
#include "hosts/client/client_session.h"
#include "hosts/client/screen_host.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace {

int Rows() {
  const char* text = std::getenv("LOGSCREEN_BENCH_ROWS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000000;
}

std::string Yesterday() { return core::FormatDateTime("yyyy-mm-dd", core::Today() - 1); }

// The screen's search for the system log of every user over one day, as plain SQL: the columns
// of the log class, the screen's range and type, newest first.
std::string BareSql() {
  const std::string day = Yesterday();
  return "select LogId, LogTime, LogType, OrgCode, OrgName, UserCode, UserName, Computer, "
         "LoginPos, LogPosition, LogContent from SysLogs where LogTime Between '" +
         day + " 00:00:00' And '" + day + " 23:59:59' And LogType = 'E' order by LogTime Desc";
}

// Rows of the grid a person sees at once.
constexpr int kScreenRows = 30;

class Setup {
 public:
  bool Prepare() {
    core::SetHostCodePage(936);
    settings_.workers = 4;
    settings_.port = 0;
    settings_.sqliteFile = (std::filesystem::temp_directory_path() /
                            ("sl-logscreen-bench-v1-" + std::to_string(Rows()) + ".db"))
                               .string();
    std::string error;
    factory_ = appserver::MakeDatabaseFactory(settings_);
    auto db = factory_(&error);
    if (db == nullptr || !appserver::PrepareDatabase(*db, settings_, false, nullptr, &error)) {
      return Fail(error);
    }
    appserver::ResultSet count;
    if (!db->Execute("SELECT COUNT(*) FROM SysLogs", {}, &count, &error)) return Fail(error);
    if (count.rows[0][0].ToInt64() != Rows()) {
      std::fprintf(stderr, "filling %d log rows into %s...\n", Rows(),
                   settings_.sqliteFile.c_str());
      if (!db->Execute("DELETE FROM SysLogs", {}, nullptr, &error)) return Fail(error);
      settings_.demoLogRows = 0;
      bool inserted = false;
      if (!appserver::PrepareDatabase(*db, settings_, true, &inserted, &error) ||
          !db->Begin(&error) || !appserver::InsertDemoLogRows(*db, Rows(), 11, &error) ||
          !db->Commit(&error) ||
          !db->Execute("PRAGMA wal_checkpoint(TRUNCATE)", {}, nullptr, &error)) {
        return Fail(error);
      }
    }
    // The log class's descriptor and the rights of the screen (replaces earlier demo metadata).
    if (!appserver::InsertDemoMetadata(*db, &error)) return Fail(error);
    bare_ = std::move(db);
    appserver::RegisterAllOperations(table_);
    server_ = std::make_unique<appserver::Server>(settings_, table_, factory_);
    if (!server_->Start(&error)) return Fail(error);

    // The client program's own session and screen host.
    hostclient::ClientSessionOptions options;
    options.port = server_->Port();
    options.userCode = "admin";
    options.password = "admin123";
    options.computerName = "bench";
    if (!session_.Open(options, &error)) return Fail("login: " + error);
    if (!host_.Load(SYSLOG_MODULE_PATH, &error)) return Fail(error);
    form_ = host_.Open(hostclient::kScreens[0], "9801", &error);
    if (form_ == nullptr) return Fail(error);
    refresh_ = form_->Find<vcl::Action>("actRefresh");
    grid_ = form_->Find<vcl::DBGrid>("dgrdsearch");
    auto* users = form_->Find<vcl::ComboBox>("dcmbUserCode");
    auto* begin = form_->Find<vcl::DateTimePicker>("dtpBgnDate");
    auto* end = form_->Find<vcl::DateTimePicker>("dtpEndDate");
    auto* system = form_->Find<vcl::RadioButton>("rdoSystem");
    if (refresh_ == nullptr || grid_ == nullptr || users == nullptr || begin == nullptr ||
        end == nullptr || system == nullptr || !system->Checked()) {
      return Fail("the log query screen lacks its controls: " + log_.str());
    }
    // Every user (the first item, as the administrator sees the list), yesterday's whole day.
    if (!users->UserSelect(0) || !begin->UserType(Yesterday() + " 00:00:00") ||
        !end->UserType(Yesterday() + " 23:59:59")) {
      return Fail("the screen refused the search values");
    }
    return true;
  }

  // One click on refresh up to the rows shown; the number of rows, -1 when nothing was loaded.
  int Refresh() {
    if (!refresh_->Execute()) return -1;
    application_.ProcessMessages();
    dataset::ClientDataSet* data = grid_->DataSet();
    if (data == nullptr || !data->Active()) return -1;
    const std::vector<vcl::Column*> columns = grid_->VisibleColumns();
    std::size_t shown = 0;
    data->First();
    for (int row = 0; row < kScreenRows && !data->Eof(); ++row, data->Next()) {
      for (const vcl::Column* column : columns) shown += column->DisplayText().size();
    }
    data->First();
    benchmark::DoNotOptimize(shown);
    return data->RecordCount();
  }

  appserver::Database& Bare() { return *bare_; }

 private:
  bool Fail(const std::string& error) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", error.c_str());
    return false;
  }

  appserver::ServerSettings settings_;
  appserver::DatabaseFactory factory_;
  appserver::OperationTable table_;
  std::unique_ptr<appserver::Database> bare_;
  std::unique_ptr<appserver::Server> server_;
  std::ostringstream log_;  // the main-window stand-in's notices
  vcl::Application application_;
  hostclient::ScreenHost host_{application_, log_};
  hostclient::ClientSession session_;
  vcl::Form* form_ = nullptr;
  vcl::Action* refresh_ = nullptr;
  vcl::DBGrid* grid_ = nullptr;
};

Setup* GetSetup() {
  // Never destroyed: the screen belongs to the application object and the module stays loaded
  // until the process ends.
  static Setup* setup = [] {
    auto* made = new Setup;
    if (!made->Prepare()) std::exit(1);
    return made;
  }();
  return setup;
}

int gScreenRows = -1;
int gBareRows = -1;

void RefreshToGrid(benchmark::State& state) {
  Setup* setup = GetSetup();
  int rows = setup->Refresh();  // the first refresh builds the columns; not timed
  for (auto _ : state) {
    rows = setup->Refresh();
    if (rows < 0) {
      state.SkipWithError("the refresh loaded nothing");
      return;
    }
  }
  gScreenRows = rows;
  state.counters["rows"] = rows;
}

void BareQuery(benchmark::State& state) {
  Setup* setup = GetSetup();
  const std::string sql = BareSql();
  int rows = 0;
  for (auto _ : state) {
    std::string error;
    rows = bench::BareDayQuery(setup->Bare(), sql, &error);
    if (rows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  gBareRows = rows;
  state.counters["rows"] = static_cast<double>(rows);
}

// Medians of the paired runs for the summary: as they come, on one CPU.
bench::PairSummary gPaired[2];

// The refresh and the bare query one right after the other in every iteration. On a shared
// machine the load changes more between two benchmarks than the wire costs; a pair sees the same
// machine, so the median of the pairs' ratios is the figure that holds from run to run.
// With `oneCpu` every thread of this process runs on one CPU (bench/one_cpu.h): on a shared
// virtual machine two CPUs may run the same work at speeds half apart.
void RefreshAndBarePaired(benchmark::State& state, bool oneCpu) {
  Setup* setup = GetSetup();
  std::optional<bench::OneCpu> pinned;
  if (oneCpu) pinned.emplace();
  const std::string sql = BareSql();
  (void)setup->Refresh();  // the first refresh builds the columns; not timed
  bench::PairTimes times;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int screenRows = setup->Refresh();
    const Clock::time_point between = Clock::now();
    std::string error;
    const int bareRows = bench::BareDayQuery(setup->Bare(), sql, &error);
    const Clock::time_point end = Clock::now();
    if (screenRows < 0 || bareRows < 0 || screenRows != bareRows) {
      state.SkipWithError(("the two sides did not read the same rows " + error).c_str());
      return;
    }
    times.Add(std::chrono::duration<double, std::milli>(between - start).count(),
              std::chrono::duration<double, std::milli>(end - between).count());
  }
  bench::PairSummary& paired = gPaired[oneCpu ? 1 : 0];
  paired = times.Summary(oneCpu ? pinned->cpu() : -1);
  state.counters["screen_ms"] = paired.sideMs;
  state.counters["bare_ms"] = paired.bareMs;
  state.counters["ratio"] = paired.ratio;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("RefreshToGrid", RefreshToGrid)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BareQuery", BareQuery)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RefreshAndBarePaired", RefreshAndBarePaired, false)
      ->UseRealTime()
      ->MinTime(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RefreshAndBarePaired/one_cpu", RefreshAndBarePaired, true)
      ->UseRealTime()
      ->MinTime(3)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  const double screen = reporter.Rate("RefreshToGrid");
  const double bare = reporter.Rate("BareQuery");
  if (screen > 0 && bare > 0) {
    // Rates are refreshes per second, so bare / screen is the screen's time over the bare time.
    std::printf(
        "one day of system log (%d rows on the screen, %d bare) of %d: refresh to grid %.2f ms, "
        "bare query + packet + zlib %.2f ms, ratio %.2f (target: at most 1.5)\n",
        gScreenRows, gBareRows, Rows(), 1000.0 / screen, 1000.0 / bare, bare / screen);
    if (gScreenRows != gBareRows) std::printf("the two sides did not read the same rows!\n");
  } else {
    std::printf("ratio not available\n");
  }
  for (const bench::PairSummary& paired : gPaired) {
    if (paired.ratio <= 0) continue;
    const std::string where =
        paired.cpu >= 0 ? ", this process on CPU " + std::to_string(paired.cpu) : "";
    std::printf(
        "refresh and bare in turn (medians%s): refresh to grid %.2f ms, bare %.2f ms, ratio %.2f "
        "(target: at most 1.5)\n",
        where.c_str(), paired.sideMs, paired.bareMs, paired.ratio);
  }
  benchmark::Shutdown();
  return gScreenRows >= 0 && gScreenRows != gBareRows ? 1 : 0;
}
