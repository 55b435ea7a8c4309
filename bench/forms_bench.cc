// The query screens' grid work on 100,000 rows of a class entity: generating the grid columns,
// summing the footer and sorting by two marked titles (one descending), against the dataset's own
// sort of the same rows on the same fields in the same run (target: at most 1.5 times its time),
// with the footer's kept sums reused across the re-sort where they may be and read afresh;
// and each export of the grid through the grid library, loaded and unloaded around each call as
// the screens do (CSV target: at least 50 MB/s of file written). Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_base_aa.h"
#include "logquery/forms/tests/query_fixture.h"
#include "logquery/forms/u_db_grid.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/message_box.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kRows = 100000;

// Answers every save dialog with one path and reports every box.
class PathResponder : public vcl::Responder {
 public:
  PathResponder() { previous_ = vcl::SetResponder(this); }
  ~PathResponder() override { vcl::SetResponder(previous_); }
  vcl::ModalResult AnswerMessageBox(const vcl::MessageBoxRequest& request) override {
    std::fprintf(stderr, "message: %s\n", core::HostToUtf8(request.text).c_str());
    return vcl::ModalResult::kOk;
  }
  bool RunSaveDialog(vcl::SaveDialog& dialog) override {
    dialog.SetFileName(path);
    return true;
  }
  std::string path;

 private:
  vcl::Responder* previous_ = nullptr;
};

struct Fixture {
  Fixture() {
    core::SetHostCodePage(936);
    ResetHostShare();
    SetUserInfor("bench", "bench");
    logquery::ModuleLoad();
    form = std::make_unique<logquery::TfrmBaseAA>(nullptr);
    form->IsRight = false;
    form->EntityClass = [](std::int32_t id) { return std::make_unique<formtest::LogEntity>(id); };
    form->SetTableMasterID(1017);
    entity = dynamic_cast<formtest::LogEntity*>(form->MasterEntity());
    const char* codes[] = {"张三", "李四", "王五", "say \"hi\", then"};
    for (int i = 0; i < kRows; ++i) {
      entity->rows.push_back({i + 1, core::Utf8ToHost(codes[(i * 7) % 4]) + std::to_string(i % 97),
                              "0101", static_cast<double>((i * 13) % 1000) / 4.0,
                              core::Utf8ToHost("备注")});
    }
    (void)entity->SearchColumns("", "", 0, 1, "");
    grid = vcl::Create<vcl::DBGrid>(form.get(), "dgrd", form.get());
    grid->SetDataSource(form->DSMaster);
    grid->SetFooterRowCount(1);
    grid->SetSumListActive(true);
  }
  ~Fixture() {
    form.reset();
    logquery::ModuleUnload();
  }
  sltest::TempDir dir{"sl-forms-bench"};
  sltest::ScopedEnv library{"SL_GRIDKIT_LIBRARY", GRIDKIT_PATH};
  std::unique_ptr<logquery::TfrmBaseAA> form;
  formtest::LogEntity* entity = nullptr;
  vcl::DBGrid* grid = nullptr;
  PathResponder responder;
};

Fixture& F() {
  static Fixture fixture;
  return fixture;
}

// Columns built, two sort markers set, the rows sorted by them and the footer of Qty read. With
// `freshSums` the kept sums are dropped before each sort: the footer reads every row again, as
// it must when the totals could depend on the order (decimal fractions) or the rows have changed.
void GridColumnsSumsSort(benchmark::State& state, bool freshSums) {
  Fixture& f = F();
  double sum = 0;
  for (auto _ : state) {
    f.form->BuildGridColumns(*f.entity, *f.grid, false);
    vcl::Column* code = f.grid->FindColumn("Code");
    vcl::Column* qty = f.grid->FindColumn("Qty");
    code->SetSortMarker(vcl::SortMarker::kAscending);
    qty->SetSortMarker(vcl::SortMarker::kDescending);
    if (freshSums) f.grid->InvalidateFooters();
    logquery::TUDbGrid::SortByMarkers(*f.grid);
    sum = f.grid->FooterSum(*qty);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = sum;
}

void BM_GridColumnsSumsSort(benchmark::State& state) { GridColumnsSumsSort(state, false); }
void BM_GridColumnsFreshSumsSort(benchmark::State& state) { GridColumnsSumsSort(state, true); }

// The three parts on their own, to see where the time goes.
void BM_BuildGridColumnsOnly(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) f.form->BuildGridColumns(*f.entity, *f.grid, false);
}

void BM_SortByMarkersOnly(benchmark::State& state) {
  Fixture& f = F();
  f.form->BuildGridColumns(*f.entity, *f.grid, false);
  f.grid->FindColumn("Code")->SetSortMarker(vcl::SortMarker::kAscending);
  f.grid->FindColumn("Qty")->SetSortMarker(vcl::SortMarker::kDescending);
  for (auto _ : state) logquery::TUDbGrid::SortByMarkers(*f.grid);
}

void BM_FooterSumOnly(benchmark::State& state) {
  Fixture& f = F();
  f.form->BuildGridColumns(*f.entity, *f.grid, false);
  vcl::Column* qty = f.grid->FindColumn("Qty");
  for (auto _ : state) {
    f.grid->InvalidateFooters();
    benchmark::DoNotOptimize(f.grid->FooterSum(*qty));
  }
}

void BM_DatasetOwnSort(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    if (f.entity->FindIndex("Own") != nullptr) f.entity->DeleteIndex("Own");
    f.entity->AddIndex({"Own", "Code;Qty", "Qty", ""});
    f.entity->SetIndexName("Own");
    f.entity->First();
  }
}

void Export(benchmark::State& state, void (*exporter)(vcl::DBGrid&, std::string_view),
            const char* extension) {
  Fixture& f = F();
  f.form->BuildGridColumns(*f.entity, *f.grid, false);
  f.responder.path = f.dir.Path(std::string("export") + extension);
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    exporter(*f.grid, std::string("proposed") + extension);
    bytes = std::filesystem::file_size(f.responder.path);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ExportCsv(benchmark::State& s) { Export(s, &logquery::TUDbGrid::ExportToCsv, ".csv"); }
void BM_ExportText(benchmark::State& s) { Export(s, &logquery::TUDbGrid::ExportToText, ".txt"); }
void BM_ExportHtml(benchmark::State& s) { Export(s, &logquery::TUDbGrid::ExportToHtml, ".htm"); }
void BM_ExportRtf(benchmark::State& s) { Export(s, &logquery::TUDbGrid::ExportToRtf, ".rtf"); }
void BM_ExportXlsx(benchmark::State& s) { Export(s, &logquery::TUDbGrid::ExportToExcel, ".xlsx"); }

BENCHMARK(BM_GridColumnsSumsSort)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_GridColumnsFreshSumsSort)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DatasetOwnSort)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildGridColumnsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByMarkersOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FooterSumOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  F();
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.Rate("BM_GridColumnsSumsSort");
  const double b = reporter.Rate("BM_DatasetOwnSort");
  const double ma = reporter.MedianRate("BM_GridColumnsSumsSort");
  const double mb = reporter.MedianRate("BM_DatasetOwnSort");
  if (a > 0 && b > 0) {
    std::printf(
        "columns + footer sum + sort by markers / dataset's own sort: %.2fx from the best rates, "
        "%.2fx from the medians (target at most 1.5x)\n",
        b / a, mb / ma);
  }
  const double c = reporter.Rate("BM_GridColumnsFreshSumsSort");
  const double mc = reporter.MedianRate("BM_GridColumnsFreshSumsSort");
  if (c > 0 && b > 0) {
    std::printf(
        "the same with the sums read again / dataset's own sort: %.2fx from the best rates, "
        "%.2fx from the medians\n",
        b / c, mb / mc);
  }
  benchmark::Shutdown();
  return 0;
}
