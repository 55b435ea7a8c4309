// The print preview window.
#include "platform/qt/pdf_preview.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "platform/core/code_page.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printer.h"

namespace qtui {
namespace {

// The report library's own words when no printer is installed.
constexpr const char* kNoPrinter = "没有装载打印机，请安装打印机！！！";
// The zoom table must stay sorted ascending. The zoom buttons step through it in order, and
// SetZoom clamps to its first and last entries.
constexpr double kScreenDpi = 96.0;
constexpr double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0};

}  // namespace

// Holds the document and the widgets that Update reads. The dialog owns the widgets through Qt
// parenting; the document is owned here.
struct PdfPreview::Impl {
  std::unique_ptr<Poppler::Document> document;
  QLabel* picture = nullptr;
  QSpinBox* number = nullptr;
  QLabel* count = nullptr;
  QComboBox* zoom = nullptr;
  QToolButton *first = nullptr, *previous = nullptr, *next = nullptr, *last = nullptr;
  QPushButton* print = nullptr;
};

PdfPreview::PdfPreview(const QString& path, const std::string& hostTitle, QWidget* parent)
    : QDialog(parent), impl_(std::make_unique<Impl>()), hostTitle_(hostTitle), path_(path) {
  setObjectName("preview");
  setWindowTitle(QString::fromStdString(core::HostToUtf8(hostTitle)));
  // A file that fails to load, or a locked document, leaves the document null. Loaded then returns
  // false and Update shows the error text with the path.
  impl_->document = Poppler::Document::load(path);
  if (impl_->document != nullptr && impl_->document->isLocked()) impl_->document.reset();
  if (impl_->document != nullptr) {
    impl_->document->setRenderHint(Poppler::Document::Antialiasing);
    impl_->document->setRenderHint(Poppler::Document::TextAntialiasing);
  }

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  const auto tool = [this, bar](const char* name, const QString& text) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    bar->addWidget(button);
    return button;
  };
  impl_->first = tool("first", QString::fromUtf8("|◀"));
  impl_->previous = tool("previous", QString::fromUtf8("◀"));
  impl_->number = new QSpinBox(this);
  impl_->number->setObjectName("pageNumber");
  bar->addWidget(impl_->number);
  impl_->count = new QLabel(this);
  impl_->count->setObjectName("pageCount");
  bar->addWidget(impl_->count);
  impl_->next = tool("next", QString::fromUtf8("▶"));
  impl_->last = tool("last", QString::fromUtf8("▶|"));
  bar->addSpacing(12);
  QToolButton* out = tool("zoomOut", "-");
  impl_->zoom = new QComboBox(this);
  impl_->zoom->setObjectName("zoom");
  // Each item holds its factor as data for findData and SetZoom. Its text is the percentage, for
  // example "75%".
  for (double zoom : kZooms) impl_->zoom->addItem(QString("%1%").arg(zoom * 100), zoom);
  bar->addWidget(impl_->zoom);
  QToolButton* in = tool("zoomIn", "+");
  bar->addStretch(1);
  impl_->print = new QPushButton(QString::fromUtf8("打印"), this);
  impl_->print->setObjectName("print");
  impl_->print->setAutoDefault(false);
  bar->addWidget(impl_->print);
  auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
  close->setObjectName("close");
  close->setAutoDefault(false);
  bar->addWidget(close);
  layout->addLayout(bar);

  auto* area = new QScrollArea(this);
  area->setAlignment(Qt::AlignCenter);
  area->setBackgroundRole(QPalette::Dark);
  impl_->picture = new QLabel(area);
  impl_->picture->setObjectName("page");
  impl_->picture->setAlignment(Qt::AlignCenter);
  area->setWidget(impl_->picture);
  area->setWidgetResizable(false);
  layout->addWidget(area, 1);

  connect(impl_->first, &QToolButton::clicked, this, [this] { ShowPage(0); });
  connect(impl_->previous, &QToolButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(impl_->next, &QToolButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(impl_->last, &QToolButton::clicked, this, [this] { ShowPage(PageCount() - 1); });
  // The spin box counts from 1 and page_ from 0. The comparison skips a value that already matches
  // the page shown.
  connect(impl_->number, &QSpinBox::valueChanged, this, [this](int value) {
    if (value - 1 != page_) ShowPage(value - 1);
  });
  connect(impl_->zoom, &QComboBox::activated, this,
          [this](int index) { SetZoom(impl_->zoom->itemData(index).toDouble()); });
  // Zoom out picks the largest entry below the current zoom by more than 1e-9, so 1.0 goes to 0.75
  // and 0.5 stays put. The tolerance keeps an equal value from counting as smaller.
  connect(out, &QToolButton::clicked, this, [this] {
    const auto smaller = std::find_if(std::rbegin(kZooms), std::rend(kZooms),
                                      [this](double zoom) { return zoom < zoom_ - 1e-9; });
    if (smaller != std::rend(kZooms)) SetZoom(*smaller);
  });
  connect(in, &QToolButton::clicked, this, [this] {
    const auto larger = std::find_if(std::begin(kZooms), std::end(kZooms),
                                     [this](double zoom) { return zoom > zoom_ + 1e-9; });
    if (larger != std::end(kZooms)) SetZoom(*larger);
  });
  // Print's result is not needed here; each failure has already been shown in a message box.
  connect(impl_->print, &QPushButton::clicked, this, [this] { (void)Print(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 900);
  // Update at the end shows page 0 at zoom_, or the load error.
  Update();
}

PdfPreview::~PdfPreview() = default;

bool PdfPreview::Loaded() const { return impl_->document != nullptr; }

int PdfPreview::PageCount() const {
  return impl_->document != nullptr ? impl_->document->numPages() : 0;
}

void PdfPreview::ShowPage(int page) {
  // Clamped to the valid pages: with 5 pages, ShowPage(7) shows page 4. With no pages, max(0, -1)
  // keeps page_ at 0.
  page_ = std::clamp(page, 0, std::max(0, PageCount() - 1));
  Update();
}

void PdfPreview::SetZoom(double zoom) {
  // Clamped to the table's ends, 0.5 to 3.0.
  zoom_ = std::clamp(zoom, kZooms[0], kZooms[std::size(kZooms) - 1]);
  Update();
}

// Returns a null image when there is no document, the page is out of range, or the page cannot be
// loaded.
QImage PdfPreview::RenderPage(int page, double dpi) const {
  if (impl_->document == nullptr || page < 0 || page >= PageCount()) return {};
  std::unique_ptr<Poppler::Page> shown = impl_->document->page(page);
  if (shown == nullptr) return {};
  return shown->renderToImage(dpi, dpi);
}

void PdfPreview::Update() {
  const int pages = PageCount();
  {
    const QSignalBlocker quiet(impl_->number);
    // The range is 1 to pages, or 0 to 0 when empty. Signals are blocked so setting it does not
    // call ShowPage again.
    impl_->number->setRange(pages > 0 ? 1 : 0, std::max(pages, 0));
    impl_->number->setValue(pages > 0 ? page_ + 1 : 0);
  }
  impl_->count->setText(QString("/ %1").arg(pages));
  impl_->first->setEnabled(page_ > 0);
  impl_->previous->setEnabled(page_ > 0);
  impl_->next->setEnabled(page_ + 1 < pages);
  impl_->last->setEnabled(page_ + 1 < pages);
  impl_->print->setEnabled(pages > 0);
  {
    const QSignalBlocker quiet(impl_->zoom);
    // An exact match on the double is found because zoom_ always comes from the table's own
    // values.
    const int index = impl_->zoom->findData(zoom_);
    if (index >= 0) impl_->zoom->setCurrentIndex(index);
  }
  if (impl_->document == nullptr) {
    impl_->picture->setText(QString::fromUtf8("不能打开预览文件：") + path_);
    impl_->picture->adjustSize();
    return;
  }
  // Rendered at 96 dpi times the zoom, so 1.5 gives 144 dpi. The label is resized to the image
  // because the scroll area does not resize it.
  const QImage image = RenderPage(page_, kScreenDpi * zoom_);
  impl_->picture->setPixmap(QPixmap::fromImage(image));
  impl_->picture->resize(image.size());
}

// Printing needs, in order, a loaded document, a current printer and an accepted print dialog. A
// printer failure and a thrown exception are each shown as a warning, and every failure returns
// false.
bool PdfPreview::Print() {
  if (!Loaded()) return false;
  vcl::Printer* printer = vcl::CurrentPrinter();
  if (printer == nullptr) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(kNoPrinter));
    return false;
  }
  vcl::PrintDialog dialog;
  if (!dialog.Execute()) return false;
  try {
    // A copy count below 1 from the dialog still prints one copy.
    if (printer->PrintDocument(path_.toStdString(), hostTitle_, std::max(1, dialog.Copies()))) {
      return true;
    }
    QMessageBox::warning(this, windowTitle(),
                         QString::fromUtf8("打印机“%1”不能打印这个文件。")
                             .arg(QString::fromStdString(core::HostToUtf8(printer->Name()))));
  } catch (const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(core::HostToUtf8(e.what())));
  }
  return false;
}

// Each string becomes at least one PDF page, split into lines at '\n' and converted from the host
// code page to UTF-8. Lines go down one line height apart from the top margin. An empty line only
// advances y, so "a\n\nb" leaves a gap. Any exception gives false.
bool WriteTextPagesPdf(const std::vector<std::string>& pages, const std::string& path) {
  try {
    vcl::PdfDocument document(path, vcl::PageSetup{});
    const vcl::Font font;
    const double left = document.Setup().marginLeftMm * vcl::kPointsPerMm;
    const double top = document.Setup().marginTopMm * vcl::kPointsPerMm;
    const double step = document.LineHeight(font);
    const double bottom =
        document.PageHeight() - document.Setup().marginBottomMm * vcl::kPointsPerMm;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p > 0) document.NewPage();
      double y = top;
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = pages[p].find('\n', start);
        // On the last line end is npos, so the substring takes the rest of the text.
        const std::string line = core::HostToUtf8(pages[p].substr(start, end - start));
        if (y + step > bottom) {  // a page longer than the paper goes on over the next
          document.NewPage();
          y = top;
        }
        if (!line.empty()) document.Text(left, y, line, font);
        y += step;
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    document.Finish();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qtui
