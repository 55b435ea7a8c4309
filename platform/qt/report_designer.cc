// The report designer.
#include "platform/qt/report_designer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "addons/rptkit/rptkit_api.h"
#include "platform/core/code_page.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace qtui {
namespace {

// The columns of the column table.
enum ColumnPart { kField, kCaption, kWidth, kAlign, kSum, kDecimals, kParts };

QString Ui(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string Utf8(const QString& text) { return text.trimmed().toStdString(); }

QString AlignText(rptkit::Align align) {
  switch (align) {
    case rptkit::Align::kCenter:
      return QString::fromUtf8("居中");
    case rptkit::Align::kRight:
      return QString::fromUtf8("右");
    case rptkit::Align::kLeft:
      break;
  }
  return QString::fromUtf8("左");
}

}  // namespace

struct ReportDesigner::Impl {
  rptkit::Design design;  // what the widgets do not edit, and the bands not shown
  int shownBand = -1;     // index into design.bands of the band in the widgets

  QLineEdit* title = nullptr;
  QCheckBox* landscape = nullptr;
  QLineEdit* header[3] = {};
  QLineEdit* footer[3] = {};
  QComboBox* band = nullptr;
  QPushButton* removeBand = nullptr;
  QSpinBox* bandTable = nullptr;
  QTableWidget* columns = nullptr;
  QComboBox* groupField = nullptr;
  QLineEdit* groupLabel = nullptr;
  QCheckBox* total = nullptr;
  QLineEdit* totalLabel = nullptr;
  QWidget* bandBox = nullptr;

  void AddColumnRow(const rptkit::DesignColumn& column, bool summed, int decimals) {
    const int row = columns->rowCount();
    columns->insertRow(row);
    columns->setItem(row, kField, new QTableWidgetItem(Ui(column.field)));
    columns->setItem(row, kCaption, new QTableWidgetItem(Ui(column.caption)));
    columns->setItem(row, kWidth, new QTableWidgetItem(QString::number(column.widthMm)));
    auto* align = new QComboBox;
    for (rptkit::Align a : {rptkit::Align::kLeft, rptkit::Align::kCenter, rptkit::Align::kRight}) {
      align->addItem(AlignText(a), static_cast<int>(a));
    }
    align->setCurrentIndex(static_cast<int>(column.align));
    columns->setCellWidget(row, kAlign, align);
    auto* sum = new QTableWidgetItem;
    sum->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    sum->setCheckState(summed ? Qt::Checked : Qt::Unchecked);
    columns->setItem(row, kSum, sum);
    columns->setItem(row, kDecimals, new QTableWidgetItem(QString::number(decimals)));
  }

  // The band's widgets from design.bands[index].
  void LoadBand(int index) {
    shownBand = index;
    columns->setRowCount(0);
    const bool any = index >= 0 && index < static_cast<int>(design.bands.size());
    bandBox->setEnabled(any);
    removeBand->setEnabled(any);
    if (!any) {
      groupField->clearEditText();
      groupLabel->clear();
      total->setChecked(false);
      totalLabel->clear();
      return;
    }
    const rptkit::DesignBand& b = design.bands[static_cast<std::size_t>(index)];
    bandTable->setValue(b.table);
    for (const rptkit::DesignColumn& column : b.columns) {
      const auto sum = std::find_if(b.sums.begin(), b.sums.end(),
                                    [&](const auto& s) { return s.field == column.field; });
      AddColumnRow(column, sum != b.sums.end(), sum != b.sums.end() ? sum->decimals : 2);
    }
    groupField->setEditText(Ui(b.groupField));
    groupLabel->setText(Ui(b.groupLabel));
    total->setChecked(b.total);
    totalLabel->setText(Ui(b.totalLabel));
  }

  // design.bands[shownBand] from the band's widgets.
  void StoreBand() {
    if (shownBand < 0 || shownBand >= static_cast<int>(design.bands.size())) return;
    rptkit::DesignBand& b = design.bands[static_cast<std::size_t>(shownBand)];
    b.table = bandTable->value();
    b.columns.clear();
    b.sums.clear();
    for (int row = 0; row < columns->rowCount(); ++row) {
      rptkit::DesignColumn column;
      column.field = Utf8(columns->item(row, kField)->text());
      column.caption = Utf8(columns->item(row, kCaption)->text());
      bool ok = false;
      column.widthMm = columns->item(row, kWidth)->text().trimmed().toDouble(&ok);
      if (!ok) column.widthMm = -1;  // refused by the language with its own message
      auto* align = static_cast<QComboBox*>(columns->cellWidget(row, kAlign));
      column.align = static_cast<rptkit::Align>(align->currentData().toInt());
      if (columns->item(row, kSum)->checkState() == Qt::Checked) {
        const int decimals = columns->item(row, kDecimals)->text().trimmed().toInt(&ok);
        b.sums.push_back({column.field, ok ? decimals : -1});
      }
      b.columns.push_back(std::move(column));
    }
    b.groupField = Utf8(groupField->currentText());
    b.groupLabel = Utf8(groupLabel->text());
    if (b.groupLabel.empty()) b.groupLabel = rptkit::DesignBand{}.groupLabel;
    b.total = total->isChecked();
    b.totalLabel = Utf8(totalLabel->text());
    if (b.totalLabel.empty()) b.totalLabel = rptkit::DesignBand{}.totalLabel;
  }

  void FillBandList() {
    const QSignalBlocker quiet(band);
    band->clear();
    for (std::size_t i = 0; i < design.bands.size(); ++i) {
      band->addItem(QString::fromUtf8("数据带 %1").arg(i + 1));
    }
    band->setCurrentIndex(shownBand);
  }

  void FillGroupFields() {
    const QString text = groupField->currentText();
    const QSignalBlocker quiet(groupField);
    groupField->clear();
    groupField->addItem(QString());
    for (int row = 0; row < columns->rowCount(); ++row) {
      if (QTableWidgetItem* item = columns->item(row, kField); item != nullptr) {
        groupField->addItem(item->text().trimmed());
      }
    }
    groupField->setEditText(text);
  }

  void SwapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= columns->rowCount() || b >= columns->rowCount()) return;
    StoreBand();
    auto& list = design.bands[static_cast<std::size_t>(shownBand)].columns;
    std::swap(list[static_cast<std::size_t>(a)], list[static_cast<std::size_t>(b)]);
    LoadBand(shownBand);
    columns->setCurrentCell(b, kField);
  }
};

ReportDesigner::ReportDesigner(const rptkit::Design& design, QWidget* parent)
    : QDialog(parent), impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.design = design;
  setObjectName("reportDesigner");
  setWindowTitle(QString::fromUtf8("打印格式设计"));
  auto* layout = new QVBoxLayout(this);

  auto* page = new QGroupBox(QString::fromUtf8("页面"), this);
  auto* pageGrid = new QGridLayout(page);
  d.title = new QLineEdit(Ui(design.title), page);
  d.title->setObjectName("title");
  pageGrid->addWidget(new QLabel(QString::fromUtf8("标题"), page), 0, 0);
  pageGrid->addWidget(d.title, 0, 1, 1, 3);
  d.landscape = new QCheckBox(QString::fromUtf8("横向"), page);
  d.landscape->setObjectName("landscape");
  d.landscape->setChecked(design.landscape);
  pageGrid->addWidget(d.landscape, 0, 4);
  const char* places[] = {"Left", "Center", "Right"};
  const std::string* headerTexts[] = {&design.header.left, &design.header.center,
                                      &design.header.right};
  const std::string* footerTexts[] = {&design.footer.left, &design.footer.center,
                                      &design.footer.right};
  pageGrid->addWidget(new QLabel(QString::fromUtf8("页眉（左、中、右）"), page), 1, 0);
  pageGrid->addWidget(new QLabel(QString::fromUtf8("页脚（左、中、右）"), page), 2, 0);
  for (int i = 0; i < 3; ++i) {
    d.header[i] = new QLineEdit(Ui(*headerTexts[i]), page);
    d.header[i]->setObjectName(QString("header") + places[i]);
    pageGrid->addWidget(d.header[i], 1, 1 + i);
    d.footer[i] = new QLineEdit(Ui(*footerTexts[i]), page);
    d.footer[i]->setObjectName(QString("footer") + places[i]);
    pageGrid->addWidget(d.footer[i], 2, 1 + i);
  }
  layout->addWidget(page);

  auto* bands = new QHBoxLayout;
  d.band = new QComboBox(this);
  d.band->setObjectName("band");
  bands->addWidget(new QLabel(QString::fromUtf8("数据带"), this));
  bands->addWidget(d.band, 1);
  auto* addBand = new QPushButton(QString::fromUtf8("增加数据带"), this);
  addBand->setObjectName("addBand");
  bands->addWidget(addBand);
  d.removeBand = new QPushButton(QString::fromUtf8("删除数据带"), this);
  d.removeBand->setObjectName("removeBand");
  bands->addWidget(d.removeBand);
  layout->addLayout(bands);

  auto* bandBox = new QGroupBox(QString::fromUtf8("明细"), this);
  d.bandBox = bandBox;
  auto* bandLayout = new QVBoxLayout(bandBox);
  auto* tableRow = new QHBoxLayout;
  d.bandTable = new QSpinBox(bandBox);
  d.bandTable->setObjectName("bandTable");
  d.bandTable->setRange(1, static_cast<int>(rptkit::kMaxBands));
  tableRow->addWidget(new QLabel(QString::fromUtf8("打印第几个数据表"), bandBox));
  tableRow->addWidget(d.bandTable);
  tableRow->addStretch(1);
  bandLayout->addLayout(tableRow);
  d.columns = new QTableWidget(0, kParts, bandBox);
  d.columns->setObjectName("columns");
  d.columns->setHorizontalHeaderLabels(
      {QString::fromUtf8("字段"), QString::fromUtf8("标题"), QString::fromUtf8("宽度（毫米）"),
       QString::fromUtf8("对齐"), QString::fromUtf8("合计"), QString::fromUtf8("小数位")});
  d.columns->horizontalHeader()->setStretchLastSection(true);
  d.columns->setSelectionBehavior(QAbstractItemView::SelectRows);
  d.columns->setSelectionMode(QAbstractItemView::SingleSelection);
  bandLayout->addWidget(d.columns, 1);
  auto* columnButtons = new QHBoxLayout;
  const auto button = [&](const char* name, const char* text) {
    auto* push = new QPushButton(QString::fromUtf8(text), bandBox);
    push->setObjectName(name);
    push->setAutoDefault(false);
    columnButtons->addWidget(push);
    return push;
  };
  QPushButton* addColumn = button("addColumn", "增加列");
  QPushButton* removeColumn = button("removeColumn", "删除列");
  QPushButton* up = button("columnUp", "上移");
  QPushButton* down = button("columnDown", "下移");
  columnButtons->addStretch(1);
  bandLayout->addLayout(columnButtons);
  auto* groupRow = new QFormLayout;
  d.groupField = new QComboBox(bandBox);
  d.groupField->setObjectName("groupField");
  d.groupField->setEditable(true);
  groupRow->addRow(QString::fromUtf8("分组字段"), d.groupField);
  d.groupLabel = new QLineEdit(bandBox);
  d.groupLabel->setObjectName("groupLabel");
  groupRow->addRow(QString::fromUtf8("小计标题"), d.groupLabel);
  d.total = new QCheckBox(QString::fromUtf8("打印总计行"), bandBox);
  d.total->setObjectName("total");
  d.totalLabel = new QLineEdit(bandBox);
  d.totalLabel->setObjectName("totalLabel");
  groupRow->addRow(d.total, d.totalLabel);
  bandLayout->addLayout(groupRow);
  layout->addWidget(bandBox, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &ReportDesigner::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ReportDesigner::reject);
  connect(d.band, &QComboBox::currentIndexChanged, this, [this](int index) {
    impl_->StoreBand();
    impl_->LoadBand(index);
    impl_->FillGroupFields();
  });
  connect(addBand, &QPushButton::clicked, this, [this] {
    Impl& i = *impl_;
    if (i.design.bands.size() >= rptkit::kMaxBands) return;
    i.StoreBand();
    rptkit::DesignBand band;
    band.table = static_cast<int>(i.design.bands.size()) + 1;
    i.design.bands.push_back(band);
    i.LoadBand(static_cast<int>(i.design.bands.size()) - 1);
    i.FillBandList();
    i.FillGroupFields();
  });
  connect(d.removeBand, &QPushButton::clicked, this, [this] {
    Impl& i = *impl_;
    if (i.shownBand < 0) return;
    i.design.bands.erase(i.design.bands.begin() + i.shownBand);
    i.LoadBand(std::min(i.shownBand, static_cast<int>(i.design.bands.size()) - 1));
    i.FillBandList();
    i.FillGroupFields();
  });
  connect(addColumn, &QPushButton::clicked, this, [this] {
    Impl& i = *impl_;
    if (i.columns->rowCount() >= static_cast<int>(rptkit::kMaxColumns)) return;
    rptkit::DesignColumn column;
    column.widthMm = 25;
    i.AddColumnRow(column, false, 2);
    i.columns->setCurrentCell(i.columns->rowCount() - 1, kField);
  });
  connect(removeColumn, &QPushButton::clicked, this, [this] {
    Impl& i = *impl_;
    const int row = i.columns->currentRow();
    if (row < 0) return;
    i.columns->removeRow(row);
    i.FillGroupFields();
  });
  connect(up, &QPushButton::clicked, this, [this] {
    const int row = impl_->columns->currentRow();
    impl_->SwapRows(row, row - 1);
  });
  connect(down, &QPushButton::clicked, this, [this] {
    const int row = impl_->columns->currentRow();
    impl_->SwapRows(row, row + 1);
  });
  connect(d.columns, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == kField) impl_->FillGroupFields();
  });

  d.LoadBand(design.bands.empty() ? -1 : 0);
  d.FillBandList();
  d.FillGroupFields();
  resize(720, 560);
}

ReportDesigner::~ReportDesigner() = default;

rptkit::Design ReportDesigner::Current() const {
  Impl& d = *impl_;
  d.StoreBand();
  rptkit::Design design = d.design;
  design.title = Utf8(d.title->text());
  design.landscape = d.landscape->isChecked();  // the paper's size stays: the printer turns it
  design.header = {Utf8(d.header[0]->text()), Utf8(d.header[1]->text()), Utf8(d.header[2]->text())};
  design.footer = {Utf8(d.footer[0]->text()), Utf8(d.footer[1]->text()), Utf8(d.footer[2]->text())};
  return design;
}

std::string ReportDesigner::Text() const {
  const rptkit::Design design = Current();
  for (std::size_t b = 0; b < design.bands.size(); ++b) {
    for (const rptkit::DesignColumn& column : design.bands[b].columns) {
      if (column.field.empty()) {
        throw rptkit::DesignError(0, "数据带 " + std::to_string(b + 1) + " 有一列没有字段名");
      }
    }
  }
  std::string text = rptkit::FormatDesign(design);
  (void)rptkit::ParseDesign(text);  // the same rules as when the report reads it
  return text;
}

void ReportDesigner::accept() {
  try {
    (void)Text();
  } catch (const rptkit::DesignError& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
    return;
  }
  QDialog::accept();
}

bool RunReportDesigner(vcl::Form& form) {
  if (form.Name() != rptkit::kDesignFormName) return false;
  auto* memo = dynamic_cast<vcl::Memo*>(form.FindComponent(rptkit::kDesignMemoName));
  if (memo == nullptr) return false;
  std::string text;
  for (const std::string& line : memo->Lines()) text += line + "\n";
  rptkit::Design design;
  try {
    design = rptkit::ParseDesign(core::HostToUtf8(text));
  } catch (const rptkit::DesignError&) {
    return false;  // the plain text, so that the person can mend it
  }
  ReportDesigner window(design);
  if (window.exec() != QDialog::Accepted) {
    form.SetModalResult(vcl::ModalResult::kCancel);
    return true;
  }
  const std::string edited = core::Utf8ToHost(window.Text());
  memo->Lines().clear();
  std::size_t start = 0;
  while (start < edited.size()) {
    std::size_t end = edited.find('\n', start);
    if (end == std::string::npos) end = edited.size();
    memo->Lines().push_back(edited.substr(start, end - start));
    start = end + 1;
  }
  form.SetModalResult(vcl::ModalResult::kOk);
  return true;
}

}  // namespace qtui
