// The exports of Gridkit.so (gridkit_api.h). Each one turns the handles back into the platform
// objects, runs the service and keeps every exception inside the library.
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "addons/gridkit/atomic_file.h"
#include "addons/gridkit/dialogs.h"
#include "addons/gridkit/grid_table.h"
#include "addons/gridkit/gridkit_api.h"
#include "addons/gridkit/layouts.h"
#include "addons/gridkit/settings.h"
#include "addons/gridkit/writers.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/message_box.h"

namespace gridkit {
namespace {

// The handles are the platform pointers behind opaque C types, and these casts only undo that.
vcl::Application* AppOf(GkApplication* app) { return reinterpret_cast<vcl::Application*>(app); }
vcl::DBGrid* GridOf(GkGrid* grid) { return reinterpret_cast<vcl::DBGrid*>(grid); }

// The answer of the last dialog: it must outlive the call, and the caller copies it before the
// library is unloaded.
std::string& LastAnswer() {
  // One string serves both dialog exports. The returned pointer refers to its buffer, so the next
  // dialog call clears or replaces it.
  static std::string answer;
  return answer;
}

// A null C text becomes an empty string, so a missing key or user reaches the layout functions as
// "".
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

template <typename Body>
void Guarded(vcl::Application* app, Body body) {
  // Every export body runs here, so no C++ exception crosses the extern "C" boundary. A
  // std::exception shows its what() text after a fixed prefix, and anything else shows a fixed
  // message.
  try {
    body();
  } catch (const std::exception& e) {
    ShowMessage(app, std::string("表格操作失败：") + e.what(), vcl::MsgIcon::kStop);
  } catch (...) {
    ShowMessage(app, "表格操作失败。", vcl::MsgIcon::kStop);
  }
}

enum class Format { kExcel, kText, kHtml, kCsv, kRtf };

struct FormatInfo {
  const char* extension;
  const char* filter;  // UTF-8
  const char* title;   // UTF-8
};

FormatInfo InfoOf(Format format) {
  switch (format) {
    case Format::kExcel:
      return {"xlsx", "Excel 文件 (*.xlsx)|*.xlsx", "导出到 Excel"};
    case Format::kText:
      return {"txt", "文本文件 (*.txt)|*.txt", "导出到文本文件"};
    case Format::kHtml:
      return {"htm", "HTML 文件 (*.htm;*.html)|*.htm;*.html", "导出到 HTML"};
    case Format::kCsv:
      return {"csv", "CSV 文件 (*.csv)|*.csv", "导出到 CSV"};
    case Format::kRtf:
      return {"rtf", "RTF 文件 (*.rtf)|*.rtf", "导出到 RTF"};
  }
  // Reached only for a value outside the enum.
  return {"", "", ""};
}

// A workbook written by libxlsxwriter is an xlsx package; under an ".xls" name spreadsheet
// programs warn that content and name disagree.
std::string ProposedName(std::string proposed, Format format) {
  // Only Excel names change, and only when the last four characters lowercase to ".xls".
  // "Report.XLS" becomes "Report.XLSx", while "data.xlsx" ends in "xlsx" and stays as it is. Names
  // shorter than four characters are untouched.
  if (format == Format::kExcel && proposed.size() >= 4) {
    std::string tail = proposed.substr(proposed.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (tail == ".xls") proposed += 'x';
  }
  return proposed;
}

// The CSV and text forms from host text: UTF-8 with a byte-order mark, or the host code page.
std::string Encoded(std::string host) {
  // The setting value "host" keeps the host code page bytes unchanged; any other value gives
  // UTF-8.
  if (core::SettingValue(kCsvEncoding) == "host") return host;
  std::string utf8;
  // Chinese text grows by half in UTF-8; the mark goes first rather than moving the text later.
  utf8.reserve(3 + host.size() + host.size() / 4);
  utf8 = "\xEF\xBB\xBF";
  Utf8Appender().Append(utf8, host);
  return utf8;
}

TextEncoding EncodingOf(Format format) {
  // Excel and RTF take UTF-8 cells from the snapshot. HTML, CSV and text take host cells and
  // convert the whole text at most once.
  return format == Format::kExcel || format == Format::kRtf ? TextEncoding::kUtf8
                                                            : TextEncoding::kHost;
}

bool WriteExport(vcl::DBGrid& grid, Format format, const std::string& path, std::string* error) {
  // CSV and text go out row by row as they are taken; the other forms need the whole table.
  switch (format) {
    case Format::kText:
      // GridDelimitedText feeds rows through a sink into one string, so no Table of rows is built
      // for these two forms.
      return WriteTextAtomically(path, Encoded(GridDelimitedText(grid, Delimited::kTab)), error);
    case Format::kCsv:
      return WriteTextAtomically(path, Encoded(GridDelimitedText(grid, Delimited::kCsv)), error);
    default:
      break;
  }
  const Table table =
      SnapshotGrid(grid, EncodingOf(format),
                   format == Format::kExcel ? CellTexts::kTextCellsOnly : CellTexts::kAll);
  switch (format) {
    case Format::kExcel:
      // WriteXlsx writes the workbook straight to the temporary path, which WriteFileAtomically
      // then flushes and renames.
      return WriteFileAtomically(
          path, [&](const std::string& temp, std::string* e) { return WriteXlsx(table, temp, e); },
          error);
    case Format::kText:
    case Format::kCsv:
      return false;  // written above
    case Format::kHtml:
      // The title argument is the file name without folder and extension, converted to host like
      // the cells: "/tmp/Sales.htm" gives "Sales". The finished page is converted to UTF-8 in one
      // pass.
      return WriteTextAtomically(
          path,
          core::HostToUtf8(
              HtmlText(table, core::Utf8ToHost(std::filesystem::path(path).stem().string()))),
          error);
    case Format::kRtf:
      return WriteTextAtomically(path, RtfText(table), error);
  }
  return false;
}

void Export(GkApplication* appHandle, GkGrid* gridHandle, const char* proposed, Format format) {
  vcl::Application* app = AppOf(appHandle);
  Guarded(app, [&] {
    vcl::DBGrid* grid = GridOf(gridHandle);
    // A missing grid or dataset is reported before any save dialog opens.
    if (grid == nullptr || grid->DataSet() == nullptr) {
      ShowMessage(app, "没有可以导出的数据。", vcl::MsgIcon::kInformation);
      return;
    }
    const FormatInfo info = InfoOf(format);
    vcl::SaveDialog dialog;
    dialog.SetTitle(core::Utf8ToHost(info.title));
    dialog.SetFilter(core::Utf8ToHost(info.filter));
    dialog.SetDefaultExt(info.extension);
    dialog.SetFileName(ProposedName(Text(proposed), format));
    // With an application its save dialog is used; otherwise the library's own responder answers.
    const bool confirmed =
        app != nullptr ? app->RunSaveDialog(dialog) : vcl::RunSaveDialogFor(dialog);
    if (!confirmed || dialog.FileName().empty()) return;
    // The dialog answers in the host code page, and the file system gets UTF-8.
    const std::string path = core::HostToUtf8(dialog.FileName());
    std::string error;
    if (!WriteExport(*grid, format, path, &error)) {
      // The message is built in UTF-8, as ShowMessage expects, so the converted path fits into it.
      ShowMessage(app, "导出失败，文件“" + path + "”没有写成：" + error, vcl::MsgIcon::kStop);
    }
  });
}

}  // namespace
}  // namespace gridkit

using gridkit::AppOf;
using gridkit::GridOf;

extern "C" {

const char* xtShowLocate(GkApplication* app, GkGrid* grid) {
  // Cleared first, so a null grid or a throwing dialog answers "" instead of the previous answer.
  gridkit::LastAnswer().clear();
  gridkit::Guarded(AppOf(app), [&] {
    if (GridOf(grid) != nullptr) {
      gridkit::LastAnswer() = gridkit::RunLocateDialog(AppOf(app), *GridOf(grid));
    }
  });
  return gridkit::LastAnswer().c_str();
}

const char* xtShowFilter(GkApplication* app, GkGrid* grid) {
  gridkit::LastAnswer().clear();
  gridkit::Guarded(AppOf(app), [&] {
    if (GridOf(grid) != nullptr) {
      gridkit::LastAnswer() = gridkit::RunFilterDialog(AppOf(app), *GridOf(grid));
    }
  });
  return gridkit::LastAnswer().c_str();
}

void xtShowColumn(GkApplication* app, GkGrid* grid, const char* layoutKey, const char* userCode) {
  gridkit::Guarded(AppOf(app), [&] {
    vcl::DBGrid* g = GridOf(grid);
    // A cancelled chooser changes nothing and saves nothing.
    if (g == nullptr || !gridkit::RunColumnChooser(AppOf(app), *g)) return;
    std::string error;
    // SaveLayout takes the user code before the layout key, the reverse of this export's parameter
    // order.
    if (!gridkit::SaveLayout(gridkit::Text(userCode), gridkit::Text(layoutKey),
                             gridkit::CaptureLayout(*g), &error)) {
      gridkit::ShowMessage(AppOf(app), "列设置没有保存：" + error, vcl::MsgIcon::kStop);
    }
  });
}

void SaveCurrentColumns(GkGrid* grid, const char* layoutKey, const char* userCode) {
  // With no application parameter, messages go through the application that owns the grid, found
  // from the grid itself.
  gridkit::Guarded(vcl::OwningApplication(GridOf(grid)), [&] {
    vcl::DBGrid* g = GridOf(grid);
    if (g == nullptr) return;
    std::string error;
    if (!gridkit::SaveLayout(gridkit::Text(userCode), gridkit::Text(layoutKey),
                             gridkit::CaptureLayout(*g), &error)) {
      gridkit::ShowMessage(vcl::OwningApplication(g), "列设置没有保存：" + error,
                           vcl::MsgIcon::kStop);
    }
  });
}

void LoadCurrentColumns(GkGrid* grid, const char* layoutKey, const char* userCode) {
  gridkit::Guarded(vcl::OwningApplication(GridOf(grid)), [&] {
    vcl::DBGrid* g = GridOf(grid);
    if (g == nullptr) return;
    // Without a stored layout nothing is applied and the grid is left as it is.
    if (auto layout = gridkit::LoadLayout(gridkit::Text(userCode), gridkit::Text(layoutKey))) {
      gridkit::ApplyLayout(*g, *layout);
    }
  });
}

// The five exports differ only in the format passed to Export.
void DbToExcel(GkApplication* app, GkGrid* grid, const char* proposedFileName) {
  gridkit::Export(app, grid, proposedFileName, gridkit::Format::kExcel);
}
void DbToTxt(GkApplication* app, GkGrid* grid, const char* proposedFileName) {
  gridkit::Export(app, grid, proposedFileName, gridkit::Format::kText);
}
void DbToHtml(GkApplication* app, GkGrid* grid, const char* proposedFileName) {
  gridkit::Export(app, grid, proposedFileName, gridkit::Format::kHtml);
}
void DbToCSV(GkApplication* app, GkGrid* grid, const char* proposedFileName) {
  gridkit::Export(app, grid, proposedFileName, gridkit::Format::kCsv);
}
void DbToRtf(GkApplication* app, GkGrid* grid, const char* proposedFileName) {
  gridkit::Export(app, grid, proposedFileName, gridkit::Format::kRtf);
}

}  // extern "C"
