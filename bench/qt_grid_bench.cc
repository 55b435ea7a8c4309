// The grid window over 100,000 rows: the time to show the first screen of rows and to jump to the
// last row, for the form view's grid (which reads the cells from the dataset as they are painted)
// beside a plain QTableView over a minimal table model whose cells were copied into memory
// beforehand (the copy is not timed). The target is at most 1.5 times the plain table's time for
// each. "Shown" means painted: the window is drawn into a picture (QWidget::grab) without a
// display, as the GUI tests run.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qt/vcl_form.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"

namespace {

using dataset::FieldType;

constexpr int kRows = 100000;
constexpr int kWidth = 1000, kHeight = 700;

QApplication& App() {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_grid_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // kept to the end of the process
  return *app;
}

// The plain table's model: rows of ready texts.
class VectorModel : public QAbstractTableModel {
 public:
  explicit VectorModel(const std::vector<std::vector<QString>>& rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() || rows_.empty() ? 0 : static_cast<int>(rows_.front().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }

 private:
  const std::vector<std::vector<QString>>& rows_;
};

struct Fixture {
  Fixture() {
    App();
    core::SetHostCodePage(936);
    data.CreateDataSet({{"LogId", FieldType::kInteger},
                        {"UserCode", FieldType::kString, 10},
                        {"UserName", FieldType::kString, 20},
                        {"LogTime", FieldType::kDateTime},
                        {"LogType", FieldType::kString, 1},
                        {"Amount", FieldType::kFloat},
                        {"Message", FieldType::kString, 100}});
    const char* names[] = {"张三", "李四", "王五", "赵六"};
    const char* messages[] = {"用户登录系统", "修改商品资料，编号 1002", "删除数据", "导出报表"};
    core::DateTime start = 0;
    (void)core::TryEncodeDate(2026, 1, 1, &start);
    for (int i = 0; i < kRows; ++i) {
      data.Append();
      data.Fields(0).SetAsInteger(i + 1);
      data.Fields(1).SetAsString("U" + std::to_string(i % 37));
      data.Fields(2).SetAsString(core::Utf8ToHost(names[i % 4]));
      data.Fields(3).SetAsDateTime(start + i / 1440.0);
      data.Fields(4).SetAsString(i % 3 ? "P" : "E");
      data.Fields(5).SetAsFloat((i % 1000) / 4.0);
      data.Fields(6).SetAsString(core::Utf8ToHost(messages[i % 4]));
      data.Post();
    }
    data.MergeChangeLog();
    data.First();

    form = std::make_unique<vcl::Form>();
    form->SetName("frmBench");
    form->SetBounds(0, 0, kWidth, kHeight);
    form->SetVisible(true);
    auto* source = vcl::Create<vcl::DataSource>(form.get(), "dsBench");
    source->SetDataSet(&data);
    grid = vcl::Create<vcl::DBGrid>(form.get(), "dgrdBench", form.get());
    grid->SetAlign(vcl::Align::kClient);
    grid->SetDataSource(source);
    for (int f = 0; f < data.FieldCount(); ++f) {
      vcl::Column& column = grid->AddColumn();
      column.SetFieldName(data.Fields(f).FieldName());
      column.SetTitle(data.Fields(f).FieldName());
      column.SetWidth(80 + 20 * f);
    }

    // The plain table's copy, as the grid shows the cells.
    copied.reserve(kRows);
    vcl::WalkRows(data, [&] {
      std::vector<QString> row;
      for (int f = 0; f < data.FieldCount(); ++f) {
        row.push_back(QString::fromStdString(core::HostToUtf8(data.Fields(f).DisplayText())));
      }
      copied.push_back(std::move(row));
    });
  }

  dataset::ClientDataSet data;
  std::unique_ptr<vcl::Form> form;
  vcl::DBGrid* grid = nullptr;
  std::vector<std::vector<QString>> copied;
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture;  // the QApplication outlives nothing that needs it
  return *fixture;
}

std::unique_ptr<QTableView> PlainTable(VectorModel& model) {
  auto table = std::make_unique<QTableView>();
  table->setModel(&model);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  for (int c = 0; c < model.columnCount({}); ++c) table->setColumnWidth(c, 80 + 20 * c);
  table->resize(kWidth, kHeight);
  table->show();
  return table;
}

void BM_FormGridFirstScreen(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.data.First();
    qtui::FormView view(*f.form);
    view.resize(kWidth, kHeight);
    view.show();
    const QPixmap picture = view.grab();
    benchmark::DoNotOptimize(picture.cacheKey());
  }
}

void BM_PlainTableFirstScreen(benchmark::State& state) {
  Fixture& f = Shared();
  VectorModel model(f.copied);
  for (auto _ : state) {
    std::unique_ptr<QTableView> table = PlainTable(model);
    const QPixmap picture = table->grab();
    benchmark::DoNotOptimize(picture.cacheKey());
  }
}

// From the first row to the last: the dataset moves and the view follows (Refresh), as when a
// person presses Ctrl+End.
void BM_FormGridJumpToLast(benchmark::State& state) {
  Fixture& f = Shared();
  f.data.First();
  qtui::FormView view(*f.form);
  view.resize(kWidth, kHeight);
  view.show();
  (void)view.grab();
  for (auto _ : state) {
    f.data.Last();
    view.Refresh();
    const QPixmap picture = view.grab();
    benchmark::DoNotOptimize(picture.cacheKey());
    state.PauseTiming();
    f.data.First();
    view.Refresh();
    (void)view.grab();
    state.ResumeTiming();
  }
  if (f.data.RecNo() != 1) state.SkipWithError("the cursor did not come back");
}

void BM_PlainTableJumpToLast(benchmark::State& state) {
  Fixture& f = Shared();
  VectorModel model(f.copied);
  std::unique_ptr<QTableView> table = PlainTable(model);
  (void)table->grab();
  const QModelIndex last = model.index(kRows - 1, 0);
  const QModelIndex first = model.index(0, 0);
  for (auto _ : state) {
    table->setCurrentIndex(last);
    table->scrollTo(last);
    const QPixmap picture = table->grab();
    benchmark::DoNotOptimize(picture.cacheKey());
    state.PauseTiming();
    table->setCurrentIndex(first);
    table->scrollTo(first);
    (void)table->grab();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FormGridFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormGridJumpToLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableJumpToLast)->Unit(benchmark::kMillisecond);

}  // namespace
