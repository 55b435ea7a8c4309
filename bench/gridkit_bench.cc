// Gridkit exports of a 100,000-row grid through the loaded library, as the module calls them:
// CSV (target at least 50 MB/s of file written) and xlsx, against libxlsxwriter writing the same
// cells (taken once, outside the timing) directly with the same workbook options, the target
// being at most 1.5 times its time. Files go to a temporary folder.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addons/gridkit/gridkit_api.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "testing/temp_dir.h"

namespace {

using dataset::FieldType;

constexpr int kRows = 100000;

// Answers every save dialog with one path and every box with OK.
class PathResponder : public vcl::Responder {
 public:
  // Installs itself as the vcl responder and keeps the one it replaced, which the destructor puts
  // back, so the dialog answers hold only while this object lives; RunExport makes one per
  // benchmark run.
  explicit PathResponder(std::string path) : path_(std::move(path)) {
    previous_ = vcl::SetResponder(this);
  }
  ~PathResponder() override { vcl::SetResponder(previous_); }
  vcl::ModalResult AnswerMessageBox(const vcl::MessageBoxRequest& request) override {
    std::fprintf(stderr, "message: %s\n", core::HostToUtf8(request.text).c_str());
    return vcl::ModalResult::kOk;
  }
  // Ignores the file name the export proposes and answers with `path_`, returning true as if the
  // user accepted, so every export writes into the temporary folder.
  bool RunSaveDialog(vcl::SaveDialog& dialog) override {
    dialog.SetFileName(path_);
    return true;
  }
  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
  vcl::Responder* previous_ = nullptr;
};

// The destructor resets `form` before `dlclose` and before `data` and `app` are destroyed.
// `source` and `grid` are never deleted here; they are created with the form as their owner.
struct Fixture {
  Fixture() {
    core::SetHostCodePage(936);
    // A failed load is only printed; the fixture goes on with `library` null.
    library = dlopen(GRIDKIT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::fprintf(stderr, "%s\n", dlerror());
    data.CreateDataSet({{"LogId", FieldType::kInteger},
                        {"UserCode", FieldType::kString, 10},
                        {"UserName", FieldType::kString, 20},
                        {"LogTime", FieldType::kDateTime},
                        {"LogType", FieldType::kString, 1},
                        {"Amount", FieldType::kFloat},
                        {"Message", FieldType::kString, 100}});
    const char* names[] = {"张三", "李四", "王五", "赵六"};
    const char* messages[] = {"用户登录系统", "修改商品资料，编号 1002", "删除数据",
                              "导出报表, \"月度\" 汇总"};
    core::DateTime start = 0;
    (void)core::TryEncodeDate(2026, 1, 1, &start);
    for (int i = 0; i < kRows; ++i) {
      data.Append();
      data.Fields(0).SetAsInteger(i + 1);
      data.Fields(1).SetAsString("U" + std::to_string(i % 37));
      data.Fields(2).SetAsString(core::Utf8ToHost(names[i % 4]));
      // One minute per row, since a day holds 1440 minutes: row 1440 falls one day after row 0,
      // and 100,000 rows span about 69.4 days.
      data.Fields(3).SetAsDateTime(start + i / 1440.0);
      // Rows 0, 3, 6, … get "E"; the other two of every three get "P".
      data.Fields(4).SetAsString(i % 3 ? "P" : "E");
      // Values run from 0 to 249.75 in steps of 0.25, which binary floating point holds exactly.
      data.Fields(5).SetAsFloat((i % 1000) / 4.0);
      data.Fields(6).SetAsString(core::Utf8ToHost(messages[i % 4]));
      data.Post();
    }
    data.MergeChangeLog();
    data.First();
    source = new vcl::DataSource(form.get());
    source->SetDataSet(&data);
    grid = new vcl::DBGrid(form.get());
    grid->SetDataSource(source);
    // Widths run 80, 90, … 140 for the seven fields; BM_XlsxDirect divides the same figures by
    // 7.0.
    for (int f = 0; f < data.FieldCount(); ++f) {
      vcl::Column& c = grid->AddColumn();
      c.SetFieldName(data.Fields(f).FieldName());
      c.SetTitle(data.Fields(f).FieldName());
      c.SetWidth(80 + 10 * f);
    }
  }
  ~Fixture() {
    form.reset();
    if (library != nullptr) dlclose(library);
  }

  void* library = nullptr;
  vcl::Application app;
  dataset::ClientDataSet data;
  std::unique_ptr<vcl::Form> form = std::make_unique<vcl::Form>(&app);
  vcl::DataSource* source = nullptr;
  vcl::DBGrid* grid = nullptr;
  sltest::TempDir dir{"gridkit-bench"};
};

// Built on the first call, which comes from a benchmark body before its timed loop, and kept until
// the program exits, so every benchmark shares one grid and dataset.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// `name` is handed to the export as its proposed file name, while the responder makes it write to
// `path`, the same name inside the temporary folder.
void RunExport(benchmark::State& state, const char* function, const char* name) {
  Fixture& f = Shared();
  auto fn = reinterpret_cast<GkExportFn>(dlsym(f.library, function));
  if (fn == nullptr) {
    state.SkipWithError("function missing");
    return;
  }
  const std::string path = f.dir.Path(name);
  PathResponder responder(path);
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    // The export receives the host's application and grid objects as opaque handles.
    fn(reinterpret_cast<GkApplication*>(&f.app), reinterpret_cast<GkGrid*>(f.grid), name);
    // Sizes add up over iterations so that SetBytesProcessed yields the rate of file written;
    // `file_MB` below is the size of one file. `file_size` throws if no file was written.
    bytes += std::filesystem::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_GridkitCsv(benchmark::State& state) { RunExport(state, "DbToCSV", "rows.csv"); }
void BM_GridkitText(benchmark::State& state) { RunExport(state, "DbToTxt", "rows.txt"); }
void BM_GridkitHtml(benchmark::State& state) { RunExport(state, "DbToHtml", "rows.htm"); }
void BM_GridkitRtf(benchmark::State& state) { RunExport(state, "DbToRtf", "rows.rtf"); }
void BM_GridkitXlsx(benchmark::State& state) { RunExport(state, "DbToExcel", "rows.xlsx"); }

// The same cells written straight through libxlsxwriter: taken once, then only the writing is
// timed, with the workbook options, formats and widths the export uses.
void BM_XlsxDirect(benchmark::State& state) {
  Fixture& f = Shared();
  // `id` is held as a double because `worksheet_write_number` takes one; names and messages are
  // converted to UTF-8 here, and the ASCII user code and type are taken as they are.
  struct Row {
    double id, amount;
    std::string user, name, type, message;
    lxw_datetime time;
  };
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (f.data.First(); !f.data.Eof(); f.data.Next()) {
    const core::DateParts p = core::DecodeDateTime(f.data.Fields(3).AsDateTime());
    rows.push_back(
        {f.data.Fields(0).AsFloat(), f.data.Fields(5).AsFloat(), f.data.Fields(1).AsString(),
         core::HostToUtf8(f.data.Fields(2).AsString()), f.data.Fields(4).AsString(),
         core::HostToUtf8(f.data.Fields(6).AsString()),
         lxw_datetime{p.year, p.month, p.day, p.hour, p.minute, static_cast<double>(p.second)}});
  }
  // The walk moved the shared cursor; this puts it back on the first row, where the fixture left
  // it.
  f.data.First();
  const std::string path = f.dir.Path("direct.xlsx");
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter flushes each row as it goes, so cells must come in row
    // order; the header row 0 is written before rows 1 onward.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    for (lxw_col_t c = 0; c < 7; ++c) {
      // The grid's pixel widths turned into character units: column 0 gets 80 / 7 ≈ 11.43.
      worksheet_set_column(sheet, c, c, (80 + 10 * c) / 7.0, nullptr);
      worksheet_write_string(sheet, 0, c, f.data.Fields(c).FieldName().c_str(), bold);
    }
    lxw_row_t r = 1;
    for (Row& row : rows) {
      worksheet_write_number(sheet, r, 0, row.id, nullptr);
      worksheet_write_string(sheet, r, 1, row.user.c_str(), nullptr);
      worksheet_write_string(sheet, r, 2, row.name.c_str(), nullptr);
      worksheet_write_datetime(sheet, r, 3, &row.time, date);
      worksheet_write_string(sheet, r, 4, row.type.c_str(), nullptr);
      worksheet_write_number(sheet, r, 5, row.amount, nullptr);
      worksheet_write_string(sheet, r, 6, row.message.c_str(), nullptr);
      ++r;
    }
    // Closing is what writes the file, so its size is read only after this call.
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("workbook_close failed");
    bytes += std::filesystem::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_GridkitCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridkitText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridkitHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridkitRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridkitXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxDirect)->Unit(benchmark::kMillisecond);

}  // namespace
