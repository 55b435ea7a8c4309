// The print preview window and the report designer, driven through their widgets: a generated
// PDF with Chinese and English text page by page, zoomed and printed to the printer stand-in; the
// report library's Preview and Design (loaded by file name, as the screens load it) reaching the
// windows through the responder, and the design text the format row got.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <string>

#include "addons/rptkit/design.h"
#include "addons/rptkit/rptkit_api.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qt/pdf_preview.h"
#include "platform/qt/report_designer.h"
#include "platform/qt/tests/gui_support.h"
#include "platform/qt/vcl_form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/printer.h"
#include "testing/temp_dir.h"

namespace {

using dataset::FieldType;

// The conversion uses the host code page that SetUp sets, so expected window titles and field
// values match what the library reads and writes.
std::string Host(const std::string& utf8) { return core::Utf8ToHost(utf8); }

// Pixels of `image` that are not (nearly) white.
int InkedPixels(const QImage& image) {
  // Counts pixels whose gray level (0 to 255) is below 200, so anti-aliased edges near white are
  // not counted as ink.
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 200) ++inked;
    }
  }
  return inked;
}

// A missing widget records a non-fatal failure and returns null, so the test keeps running and
// later checks report what follows.
template <class Widget>
Widget* Find(QWidget* parent, const char* name) {
  Widget* widget = parent->findChild<Widget*>(name);
  if (widget == nullptr) ADD_FAILURE() << "no widget " << name;
  return widget;
}

// Replaces the edit's text as a person does: ASCII from the keyboard, Chinese committed by the
// input method.
void Type(QLineEdit* edit, const QString& text) {
  // ASSERT_NE in a void helper returns only from Type, not from the calling test.
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  // Select-all followed by Delete clears the old text before typing.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (const QChar c : text) {
    // Characters below 0x80 arrive as key clicks. Every other character is committed through an
    // input-method event, one character per event.
    if (c.unicode() < 0x80) {
      QTest::keyClicks(edit, QString(c));
    } else {
      QInputMethodEvent event;
      event.setCommitString(QString(c));
      QApplication::sendEvent(edit, &event);
    }
  }
  // Comparing the final text catches any character the edit dropped or changed while typing.
  EXPECT_EQ(edit->text(), text);
}

class QtReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtui::testing::EnsureApplication();
    core::SetHostCodePage(936);
    previousResponder_ = vcl::SetResponder(&windows_);
    previousPrinter_ = vcl::SetPrinter(&printer_);
  }
  void TearDown() override {
    vcl::SetPrinter(previousPrinter_);
    vcl::SetResponder(previousResponder_);
  }

  // Two pages: Chinese and English text on the first, one line on the second.
  std::string SamplePdf() {
    // Finish completes the file before any preview opens it. The font size and positions are
    // chosen so each page carries enough ink for the 200-pixel checks.
    const std::string path = dir_.Path("sample.pdf");
    vcl::PdfDocument document(path, vcl::PageSetup{});
    vcl::Font font;
    font.size = 24;
    document.Text(60, 80, "日志查询 Log query", font);
    document.Text(60, 140, "第一页 page one", font);
    document.NewPage();
    document.Text(60, 80, "第二页 page two", font);
    document.Finish();
    return path;
  }

  // dir_ is declared before printer_ because printer_'s initializer calls dir_.Path for its output
  // folder.
  sltest::TempDir dir_{"qt-report-test"};
  qtui::VclResponder windows_;
  vcl::Responder* previousResponder_ = nullptr;
  vcl::PdfPrinter printer_{"Office", dir_.Path("printed"), ""};
  vcl::Printer* previousPrinter_ = nullptr;
};

TEST_F(QtReportTest, PreviewShowsPagesNavigatesZoomsAndPrints) {
  qtui::PdfPreview preview(QString::fromStdString(SamplePdf()), Host("日志"));
  preview.show();
  ASSERT_TRUE(preview.Loaded());
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_EQ(preview.windowTitle().toStdString(), "日志");
  // The count label shows the total as "/ N", next to the 1-based page spin box.
  EXPECT_EQ(Find<QLabel>(&preview, "pageCount")->text().toStdString(), "/ 2");

  // A rendered page carries ink; a page past the end is no picture.
  const QImage first = preview.RenderPage(0, 72);
  ASSERT_FALSE(first.isNull());
  EXPECT_GT(InkedPixels(first), 200);
  EXPECT_TRUE(preview.RenderPage(2, 72).isNull());
  auto* page = Find<QLabel>(&preview, "page");
  ASSERT_NE(page, nullptr);
  EXPECT_GT(InkedPixels(page->pixmap().toImage()), 200);
  EXPECT_FALSE(qtui::testing::SaveScreenshot(&preview, "qt_pdf_preview").isEmpty());

  auto* next = Find<QToolButton>(&preview, "next");
  auto* previous = Find<QToolButton>(&preview, "previous");
  // The first page disables "previous". After "next" reaches the last page, "next" is disabled and
  // "previous" is enabled.
  EXPECT_FALSE(previous->isEnabled());
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(preview.CurrentPage(), 1);
  EXPECT_EQ(Find<QSpinBox>(&preview, "pageNumber")->value(), 2);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(previous->isEnabled());
  QTest::mouseClick(Find<QToolButton>(&preview, "first"), Qt::LeftButton);
  EXPECT_EQ(preview.CurrentPage(), 0);
  auto* number = Find<QSpinBox>(&preview, "pageNumber");
  // Select-all makes the typed "2" replace "1" rather than append to it. The spin box is 1-based,
  // so it shows page index 1.
  number->selectAll();
  QTest::keyClicks(number, "2");
  EXPECT_EQ(preview.CurrentPage(), 1);

  // Zoom: the picture grows with it.
  const QSize before = page->pixmap().size();
  QTest::mouseClick(Find<QToolButton>(&preview, "zoomIn"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(preview.Zoom(), 1.25);
  EXPECT_EQ(Find<QComboBox>(&preview, "zoom")->currentText().toStdString(), "125%");
  EXPECT_NEAR(page->pixmap().width(), before.width() * 1.25, 2);
  QTest::mouseClick(Find<QToolButton>(&preview, "zoomOut"), Qt::LeftButton);
  QTest::mouseClick(Find<QToolButton>(&preview, "zoomOut"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(preview.Zoom(), 0.75);

  // Print: the copies from the print dialog, the same PDF to the printer stand-in.
  qtui::testing::WhenModalShown([](QWidget* modal) {
    auto* copies = modal->findChild<QSpinBox*>("copies");
    ASSERT_NE(copies, nullptr);
    copies->setValue(2);
    static_cast<QDialog*>(modal)->accept();
  });
  QTest::mouseClick(Find<QPushButton>(&preview, "print"), Qt::LeftButton);
  ASSERT_EQ(printer_.Documents().size(), 1u);
  // The printed PDF is opened again to confirm that the printer received both pages.
  qtui::PdfPreview printed(QString::fromStdString(printer_.Documents().back()), "");
  EXPECT_EQ(printed.PageCount(), 2);

  // Cancelled, nothing prints; without a printer the window says so.
  qtui::testing::WhenModalShown([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(preview.Print());
  vcl::SetPrinter(nullptr);
  QString said;
  qtui::testing::AnswerNextBox(QMessageBox::Ok, &said);
  EXPECT_FALSE(preview.Print());
  EXPECT_EQ(said.toStdString(), "没有装载打印机，请安装打印机！！！");
  EXPECT_EQ(printer_.Documents().size(), 1u);
}

TEST_F(QtReportTest, UnreadableFileLeavesTheWindowWithoutPages) {
  const std::string path = dir_.Path("broken.pdf");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Only a PDF header line is written, so poppler cannot read the file. The window then has no
  // pages and a disabled print button.
  std::fputs("%PDF-1.4 not really", file);
  std::fclose(file);
  qtui::PdfPreview preview(QString::fromStdString(path), "");
  EXPECT_FALSE(preview.Loaded());
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_FALSE(Find<QPushButton>(&preview, "print")->isEnabled());
  EXPECT_FALSE(preview.Print());
}

// Rptkit.so with a format row and a table of sales, through the responder of this binary.
class QtRptkitTest : public QtReportTest {
 protected:
  void SetUp() override {
    QtReportTest::SetUp();
    // RTLD_NOW resolves every symbol at load time. CreateReport fills report_ and receives
    // application_.
    library_ = dlopen(RPTKIT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto create = reinterpret_cast<rptkit::CreateReportFunction>(dlsym(library_, "CreateReport"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create(&report_, &application_));
    // The format row holds a name and the design text in the host code page: a title, band 1, and
    // two columns (Region 30 mm left, Amount 25 mm right).
    format_.CreateDataSet(
        {{"PopName", FieldType::kString, 20}, {rptkit::kDesignField, FieldType::kMemo}});
    format_.Append();
    format_.FieldByName("PopName").SetAsString(Host("销售单"));
    format_.FieldByName(rptkit::kDesignField)
        .SetAsString(Host("title 销售 Sales\nband 1\ncolumn Region 30 left 地区\n"
                          "column Amount 25 right 金额\n"));
    format_.Post();
    sales_.CreateDataSet({{"Region", FieldType::kString, 10}, {"Amount", FieldType::kFloat}});
    // 120 rows fill more than one page, which the preview test checks with a page count of at
    // least 2.
    for (int i = 0; i < 120; ++i) {  // more than a page
      sales_.Append();
      sales_.FieldByName("Region").SetAsString(Host(i < 60 ? "华东" : "华北"));
      sales_.FieldByName("Amount").SetAsFloat(i + 0.5);
      sales_.Post();
    }
    // The sales table is rewound to its first row before the format is loaded. A handle of 0 would
    // mean the format was refused.
    sales_.First();
    handle_ = report_->LoadFormat(&format_);
    ASSERT_NE(handle_, 0);
    ASSERT_TRUE(report_->AddDataSet(handle_, &sales_));
  }
  void TearDown() override {
    if (report_ != nullptr) {
      // Release is expected to return 0 references. The library is closed only after that, because
      // the report's code lives in it.
      EXPECT_EQ(report_->Release(), 0u);
    }
    if (library_ != nullptr) dlclose(library_);
    QtReportTest::TearDown();
  }

  std::string DesignText() const {
    return core::HostToUtf8(format_.FieldByName(rptkit::kDesignField).AsString());
  }

  vcl::Application application_;
  void* library_ = nullptr;
  rptkit::IReport* report_ = nullptr;
  rptkit::ReportHandle handle_ = 0;
  dataset::ClientDataSet format_, sales_;
};

TEST_F(QtRptkitTest, PreviewOfTheReportShowsItsPdfPages) {
  int pages = 0;
  QImage picture;
  // Preview blocks while its window is open, so the page count and picture are captured inside the
  // modal callback and checked after Preview returns.
  qtui::testing::WhenModalShown([&](QWidget* modal) {
    auto* window = dynamic_cast<qtui::PdfPreview*>(modal);
    ASSERT_NE(window, nullptr) << modal->metaObject()->className();
    pages = window->PageCount();
    picture = window->RenderPage(0, 50);
    EXPECT_EQ(modal->windowTitle().toStdString(), "销售 Sales");
    (void)qtui::testing::SaveScreenshot(modal, "qt_report_preview");
    QTest::mouseClick(Find<QPushButton>(modal, "close"), Qt::LeftButton);
  });
  EXPECT_TRUE(report_->Preview(handle_));
  EXPECT_GE(pages, 2);
  EXPECT_GT(InkedPixels(picture), 200);
}

TEST_F(QtRptkitTest, DesignerEditsTheDesignTextOfTheFormatRow) {
  qtui::testing::WhenModalShown([](QWidget* modal) {
    auto* designer = dynamic_cast<qtui::ReportDesigner*>(modal);
    ASSERT_NE(designer, nullptr) << modal->metaObject()->className();
    EXPECT_EQ(Find<QLineEdit>(modal, "title")->text().toStdString(), "销售 Sales");
    auto* columns = Find<QTableWidget>(modal, "columns");
    ASSERT_EQ(columns->rowCount(), 2);
    EXPECT_EQ(columns->item(1, 1)->text().toStdString(), "金额");

    Type(Find<QLineEdit>(modal, "title"), QString::fromUtf8("季度销售"));
    Type(Find<QLineEdit>(modal, "footerCenter"), QString::fromUtf8("第 {page} 页"));
    Type(Find<QLineEdit>(modal, "headerRight"), "{date}");
    // The check boxes are clicked near their top-left corner rather than at the widget centre.
    QTest::mouseClick(Find<QCheckBox>(modal, "landscape"), Qt::LeftButton, {}, QPoint(6, 6));

    // A third column, moved up to second place, centred.
    QTest::mouseClick(Find<QPushButton>(modal, "addColumn"), Qt::LeftButton);
    ASSERT_EQ(columns->rowCount(), 3);
    columns->item(2, 0)->setText("Qty");
    columns->item(2, 1)->setText(QString::fromUtf8("数量"));
    columns->item(2, 2)->setText("18.5");
    // The alignment combo lists left, centre, right, so index 1 is centre.
    static_cast<QComboBox*>(columns->cellWidget(2, 3))->setCurrentIndex(1);
    QTest::mouseClick(Find<QPushButton>(modal, "columnUp"), Qt::LeftButton);
    EXPECT_EQ(columns->item(1, 0)->text().toStdString(), "Qty");

    // Sums of amount with no decimals, grouped on the region, and a total line.
    columns->item(2, 4)->setCheckState(Qt::Checked);
    columns->item(2, 5)->setText("0");
    auto* group = Find<QComboBox>(modal, "groupField");
    // The group field combo is filled from the column table's field names, so Region is among its
    // items.
    const int region = group->findText("Region");
    ASSERT_GE(region, 0);
    group->setCurrentIndex(region);
    Type(Find<QLineEdit>(modal, "groupLabel"), QString::fromUtf8("地区小计"));
    QTest::mouseClick(Find<QCheckBox>(modal, "total"), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_FALSE(qtui::testing::SaveScreenshot(modal, "qt_report_designer").isEmpty());
    QTest::mouseClick(Find<QPushButton>(modal, "ok"), Qt::LeftButton);
  });
  ASSERT_TRUE(report_->Design(handle_));

  const rptkit::Design got = rptkit::ParseDesign(DesignText());
  EXPECT_EQ(got.title, "季度销售");
  EXPECT_TRUE(got.landscape);
  EXPECT_EQ(got.footer.center, "第 {page} 页");
  EXPECT_EQ(got.header.right, "{date}");
  ASSERT_EQ(got.bands.size(), 1u);
  const rptkit::DesignBand& band = got.bands[0];
  ASSERT_EQ(band.columns.size(), 3u);
  // The parsed text keeps the column order set in the window, and the new column's 18.5 mm width.
  EXPECT_EQ(band.columns[0], (rptkit::DesignColumn{"Region", 30, rptkit::Align::kLeft, "地区"}));
  EXPECT_EQ(band.columns[1], (rptkit::DesignColumn{"Qty", 18.5, rptkit::Align::kCenter, "数量"}));
  EXPECT_EQ(band.columns[2], (rptkit::DesignColumn{"Amount", 25, rptkit::Align::kRight, "金额"}));
  EXPECT_EQ(band.groupField, "Region");
  EXPECT_EQ(band.groupLabel, "地区小计");
  ASSERT_EQ(band.sums.size(), 1u);
  EXPECT_EQ(band.sums[0], (rptkit::DesignBand::Sum{"Amount", 0}));
  EXPECT_TRUE(band.total);
  // The format row is back in browse state, meaning the new text was posted.
  EXPECT_EQ(format_.State(), dataset::DataSetState::kBrowse);  // posted, for the caller to save
}

TEST_F(QtRptkitTest, RefusedDesignKeepsTheWindowOpenAndCancelChangesNothing) {
  const std::string before = DesignText();
  QString said;
  qtui::testing::WhenModalShown([&said](QWidget* modal) {
    ASSERT_NE(dynamic_cast<qtui::ReportDesigner*>(modal), nullptr);
    auto* columns = Find<QTableWidget>(modal, "columns");
    // "wide" is not a number, so the width is stored as -1 and the design language refuses it. The
    // window shows a warning and stays open.
    columns->item(0, 2)->setText("wide");  // no width
    // The box answer is registered before clicking OK, because the warning runs its own modal loop
    // nested inside the designer's loop.
    qtui::testing::AnswerNextBox(QMessageBox::Ok, &said);
    QTest::mouseClick(Find<QPushButton>(modal, "ok"), Qt::LeftButton);
    EXPECT_TRUE(modal->isVisible());
    // A column without a field is refused with the designer's own reason.
    columns->item(0, 2)->setText("30");
    QTest::mouseClick(Find<QPushButton>(modal, "addColumn"), Qt::LeftButton);
    QString second;
    qtui::testing::AnswerNextBox(QMessageBox::Ok, &second);
    QTest::mouseClick(Find<QPushButton>(modal, "ok"), Qt::LeftButton);
    EXPECT_NE(second.indexOf(QString::fromUtf8("没有字段名")), -1) << second.toStdString();
    EXPECT_TRUE(modal->isVisible());
    QTest::mouseClick(Find<QPushButton>(modal, "cancel"), Qt::LeftButton);
  });
  // Cancel makes Design return false and leaves the memo text unchanged.
  EXPECT_FALSE(report_->Design(handle_));
  EXPECT_FALSE(said.isEmpty());
  EXPECT_EQ(DesignText(), before);
}

}  // namespace
