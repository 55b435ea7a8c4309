// Rptkit.so: the report object behind "CreateReport".
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addons/rptkit/design.h"
#include "addons/rptkit/render.h"
#include "addons/rptkit/rptkit_api.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace rptkit {
namespace {

// The library's own texts (UTF-8; shown in the host code page).
constexpr const char* kNoPrinter = "没有装载打印机，请安装打印机！！！";
// Shown by Find for a handle that LoadFormat never answered or that FreeFormat has already
// dropped.
constexpr const char* kBadHandle = "打印格式没有装入。";
// Shown by LoadFormat when the row pointer is null, the dataset is not active, or it holds no row.
constexpr const char* kNoFormatRow = "没有可用的打印格式。";
// Shown by Design when the format row has no design column; LoadFormat instead reads such a row as
// an empty design.
constexpr const char* kNoDesignField = "打印格式没有保存设计的字段 PrnDesign。";

// Numbers the temporary PDFs of Preview and PrintTo alike. It is shared and atomic, so every call
// in this process takes a different number, and the process id in the name keeps separate
// processes apart.
std::atomic<unsigned> gPreviewSerial{0};

// Answers the local date for "{date}" as year-month-day with dashes. localtime_r fills a local
// struct rather than shared static storage, and the ten characters plus the terminator fit the
// 16-byte buffer.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return buffer;
}

// One loaded format: the design parsed from the row (texts in UTF-8), the row itself, which Design
// writes back to and which is not owned here, and the tables in the order they were added, table N
// feeding band N.
struct Format {
  Design design;
  dataset::ClientDataSet* row = nullptr;
  std::vector<dataset::ClientDataSet*> tables;
};

class Report final : public IReport {
 public:
  // The reference count starts at 1, which is the reference that CreateReport hands out.
  explicit Report(vcl::Application* application) : application_(application) {}

  // The name is compared exactly; null or any other name answers null without touching the count.
  IReport* QueryInterface(const char* name) override {
    if (name == nullptr || std::string(name) != "IReport") return nullptr;
    AddRef();
    return this;
  }
  unsigned long AddRef() override { return ++references_; }
  // Answers the count left after this release; at zero the object deletes itself, so the caller
  // must not touch it afterwards. The count is atomic, which is what lets AddRef and Release come
  // from any thread.
  unsigned long Release() override {
    const unsigned long left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // The design text and the title are read now, so later changes to the row reach this handle only
  // through Design. A row without the design column reads as an empty design, which Effective
  // turns into every table printed.
  ReportHandle LoadFormat(dataset::ClientDataSet* row) override {
    return Guard<ReportHandle>(0, [&]() -> ReportHandle {
      if (row == nullptr || !row->Active() || row->IsEmpty()) {
        Show(kNoFormatRow);
        return 0;
      }
      auto format = std::make_unique<Format>();
      format->row = row;
      std::string text;
      if (const dataset::Field* field = row->FindField(kDesignField)) {
        text = core::HostToUtf8(field->AsString());
      }
      // ParseDesign raises DesignError on a refused text; Guard then shows its message and answers
      // 0, and no handle is taken.
      format->design = ParseDesign(text);
      if (format->design.title.empty()) {
        if (const dataset::Field* name = row->FindField("PopName")) {
          format->design.title = core::HostToUtf8(name->AsString());
        }
      }
      // Handles count up from 1 and are never reused, because lastHandle_ only grows; 0 stays free
      // to mean failure.
      const ReportHandle handle = ++lastHandle_;
      formats_[handle] = std::move(format);
      return handle;
    });
  }
  void Reserved4() override {}
  // Unlike the other operations it shows no message for an unknown handle; it only answers false.
  bool FreeFormat(ReportHandle handle) override { return formats_.erase(handle) != 0; }
  bool AddTable(ReportHandle handle, dataset::ClientDataSet* table) override {
    return Add(handle, table);
  }
  void Reserved7() override {}
  bool AddDataSet(ReportHandle handle, dataset::ClientDataSet* table) override {
    return Add(handle, table);
  }
  void Reserved9() override {}

  bool Preview(ReportHandle handle) override {
    return Guard<bool>(false, [&] {
      Format* format = Find(handle);
      if (format == nullptr) return false;
      // Effective answers a copy, so the stored design gains no bands and later AddTable calls
      // still widen an empty design.
      const rptkit::Design design = Effective(*format);
      const Layout layout = LayOut(design, format->tables, Today());
      // The PDF holds every page, since DrawPdf gets no range, and it is handed to the display
      // rather than removed here.
      const std::string path = (std::filesystem::temp_directory_path() /
                                ("rptkit-preview-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++gPreviewSerial) + ".pdf"))
                                   .string();
      DrawPdf(design, layout, path);
      vcl::PreviewRequest request;
      request.title = core::Utf8ToHost(format->design.title);
      request.file = path;
      // Each page's text lines are converted to the host code page and joined with newlines into
      // one string per page.
      for (const LaidPage& page : layout.pages) {
        std::string text;
        for (const std::string& line : page.textLines) {
          if (!text.empty()) text += '\n';
          text += core::Utf8ToHost(line);
        }
        request.pages.push_back(std::move(text));
      }
      // Without an application the request goes to the current responder, the same way Show routes
      // its messages.
      if (application_ != nullptr) {
        application_->ShowPreview(request);
      } else {
        vcl::CurrentResponder().ShowPreview(request);
      }
      return true;
    });
  }

  // Passing 0 for both ends prints the whole report.
  bool Print(ReportHandle handle, int copies) override { return PrintTo(handle, 0, 0, copies); }

  bool PrintTo(ReportHandle handle, int firstPage, int lastPage, int copies) override {
    return Guard<bool>(false, [&] {
      Format* format = Find(handle);
      if (format == nullptr) return false;
      // The printer is checked before the layout, so a missing printer is reported without reading
      // the tables.
      vcl::Printer* printer =
          application_ != nullptr ? application_->InstalledPrinter() : vcl::CurrentPrinter();
      if (printer == nullptr) {
        Show(kNoPrinter);
        return false;
      }
      const rptkit::Design design = Effective(*format);
      const Layout layout = LayOut(design, format->tables, Today());
      const std::string path = (std::filesystem::temp_directory_path() /
                                ("rptkit-print-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++gPreviewSerial) + ".pdf"))
                                   .string();
      // A range that holds no page raises RenderError here, before anything is sent to the
      // printer.
      DrawPdf(design, layout, path, firstPage, lastPage);
      bool printed = false;
      // The temporary PDF is removed whether PrintDocument answers or raises; the exception is
      // then raised again for Guard to show.
      try {
        // A copy count of zero or less prints one copy.
        printed = printer->PrintDocument(path, core::Utf8ToHost(format->design.title),
                                         copies > 0 ? copies : 1);
      } catch (...) {
        std::filesystem::remove(path);
        throw;
      }
      std::filesystem::remove(path);
      // The printer's name comes in the host code page and is converted to UTF-8 first, so Show
      // can convert the whole message back.
      if (!printed) Show("打印机“" + core::HostToUtf8(printer->Name()) + "”不能打印报表。");
      return printed;
    });
  }

  bool Design(ReportHandle handle) override {
    return Guard<bool>(false, [&] {
      Format* format = Find(handle);
      if (format == nullptr) return false;
      dataset::Field* field = format->row->FindField(kDesignField);
      if (field == nullptr) {
        Show(kNoDesignField);
        return false;
      }
      // The stored text is taken as is, in the host code page. Only an empty text is replaced by
      // the loaded design written out with FormatDesign, so the designer does not open blank.
      std::string current = field->AsString();
      if (current.empty()) current = core::Utf8ToHost(FormatDesign(format->design));
      // The designer: a modal form with the text, run by the application's responder.
      auto form = std::make_unique<vcl::Form>(application_);
      form->SetName(kDesignFormName);
      form->SetCaption(core::Utf8ToHost("打印格式设计"));
      auto* memo = new vcl::Memo(form.get());
      memo->SetName(kDesignMemoName);
      memo->SetParent(form.get());
      // Splits the text at each newline. The loop runs while start is at most the size, so
      // "a\nb\n" gives "a", "b", "" and an empty text gives one empty line; the memo always gets
      // at least one line.
      std::size_t start = 0;
      while (start <= current.size()) {
        std::size_t end = current.find('\n', start);
        if (end == std::string::npos) end = current.size();
        memo->Lines().push_back(current.substr(start, end - start));
        start = end + 1;
      }
      // A cancelled form answers false and leaves both the row and the handle untouched.
      if (form->ShowModal() != vcl::ModalResult::kOk) return false;
      std::string edited;
      for (const std::string& line : memo->Lines()) {
        if (!edited.empty()) edited += '\n';
        edited += line;
      }
      // Parsing comes before Edit. A refused text raises here, Guard answers false, and the row is
      // neither put in edit state nor changed.
      rptkit::Design design = ParseDesign(core::HostToUtf8(edited));  // shows why it cannot be read
      // A row already in edit or insert state is written in that state; Post then leaves it posted
      // but not saved.
      if (format->row->State() == dataset::DataSetState::kBrowse) format->row->Edit();
      field->SetAsString(edited);
      format->row->Post();
      // A design without a title keeps the title the handle had, which may have come from PopName.
      if (design.title.empty()) design.title = format->design.title;
      format->design = std::move(design);
      return true;
    });
  }

 private:
  ~Report() override = default;

  // A design without bands prints every table with every field.
  static rptkit::Design Effective(const Format& format) {
    // Example: a design with no bands and two tables gets band 1 over table 1 and band 2 over
    // table 2, each with no columns. Tables beyond kMaxBands are left out.
    rptkit::Design design = format.design;
    if (design.bands.empty()) {
      for (std::size_t i = 0; i < format.tables.size() && i < kMaxBands; ++i) {
        DesignBand band;
        band.table = static_cast<int>(i + 1);
        design.bands.push_back(band);
      }
    }
    return design;
  }

  // Shows kBadHandle itself, so on null its callers only answer false.
  Format* Find(ReportHandle handle) {
    const auto it = formats_.find(handle);
    if (it == formats_.end()) {
      Show(kBadHandle);
      return nullptr;
    }
    return it->second.get();
  }

  // An unknown handle shows a message; a null table answers false without one.
  bool Add(ReportHandle handle, dataset::ClientDataSet* table) {
    Format* format = Find(handle);
    if (format == nullptr || table == nullptr) return false;
    format->tables.push_back(table);
    return true;
  }

  // Messages are taken in UTF-8 and converted here. The caption is the application's title, or
  // "Rptkit" when there is no application.
  void Show(const std::string& utf8) {
    const std::string text = core::Utf8ToHost(utf8);
    const std::string caption = application_ != nullptr ? application_->Title() : "Rptkit";
    if (application_ != nullptr) {
      application_->MessageBox(text, caption, vcl::MsgButtons::kOk, vcl::MsgIcon::kStop);
    } else {
      vcl::MessageBoxRequest request;
      request.caption = caption;
      request.text = text;
      request.icon = vcl::MsgIcon::kStop;
      vcl::CurrentResponder().AnswerMessageBox(request);
    }
  }

  // Runs an operation; every failure becomes a message and `failed`, so that nothing raises
  // across the library's boundary.
  template <typename T, typename F>
  T Guard(T failed, F&& operation) {
    // Each exception's what() is shown as UTF-8, which is how RenderError and DesignError texts
    // are written.
    try {
      return operation();
    } catch (const std::exception& e) {
      Show(e.what());
    } catch (...) {
      Show("报表发生未知错误。");
    }
    return failed;
  }

  vcl::Application* application_;
  std::atomic<unsigned long> references_{1};
  // Owns each loaded Format; FreeFormat erases the entry and so frees it.
  std::map<ReportHandle, std::unique_ptr<Format>> formats_;
  ReportHandle lastHandle_ = 0;
};

}  // namespace
}  // namespace rptkit

// On a null out-parameter nothing is written. Otherwise *report is cleared first, so a failed
// allocation leaves it null and answers false.
extern "C" __attribute__((visibility("default"))) bool CreateReport(rptkit::IReport** report,
                                                                    vcl::Application* application) {
  if (report == nullptr) return false;
  *report = nullptr;
  try {
    *report = new rptkit::Report(application);
  } catch (...) {
    return false;
  }
  return true;
}
