// The report library Rptkit.so as its callers see it: one export, "CreateReport", which fills a
// reference-counted report object.
//
// The object's operations are virtual functions in a fixed order, so that a caller built apart
// from the library reaches them by their place in the table: the three reference-counting
// operations, then LoadFormat (3), a reserved slot (4), FreeFormat (5), AddTable (6), a reserved
// slot (7), AddDataSet (8), a reserved slot (9), Preview (10), Print (11), PrintTo (12) and
// Design (13). Never reorder them; new operations go at the end.
//
// A format is loaded from the current row of a print-format dataset: its design text is the
// column `kDesignField` (design.h tells the language; an empty design prints every field of every
// table), and its "PopName" is the title when the design has none. LoadFormat answers a handle
// (0 when the design cannot be read: the reason has been shown); the tables are added to the
// handle in order (band N of the design prints the N-th); the outputs render the report:
// - Preview: a PDF in the temporary folder, handed to the display (the responder's ShowPreview
//   receives its path in `PreviewRequest::file` and the pages as text);
// - Print (copies) and PrintTo (first page, last page, copies; 0 for the first or last page):
//   the PDF goes to the installed printer (dialogs.h `Printer::PrintDocument`);
// - Design: the design text is edited in the modal form "frmRptDesign" (memo "memDesign");
//   when the form is confirmed and the text reads, it is written back to the format row (which
//   is left posted, for the caller to save), else the reason is shown and nothing changes.
// Every failure is shown as a message box on the application handed to CreateReport (in the
// host code page) and answered as false; nothing raises across the library's boundary.
//
// Thread safety: the user-interface thread only; AddRef and Release may be called from any
// thread.
#pragma once

#include <cstdint>

namespace dataset {
class ClientDataSet;
}
namespace vcl {
class Application;
}

namespace rptkit {

using ReportHandle = std::intptr_t;

// The column of the print-format row that keeps the design text (host code page).
inline constexpr const char* kDesignField = "PrnDesign";
// The designer's modal form and the memo in it that holds the design text: a display layer
// recognises the form by these names and may show a designer of its own over the same text.
inline constexpr const char* kDesignFormName = "frmRptDesign";
inline constexpr const char* kDesignMemoName = "memDesign";

class IReport {
 public:
  // Answers this object (with a reference added) for the name "IReport", else null.
  virtual IReport* QueryInterface(const char* name) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  virtual ReportHandle LoadFormat(dataset::ClientDataSet* format) = 0;
  virtual void Reserved4() = 0;
  virtual bool FreeFormat(ReportHandle handle) = 0;
  virtual bool AddTable(ReportHandle handle, dataset::ClientDataSet* table) = 0;
  virtual void Reserved7() = 0;
  virtual bool AddDataSet(ReportHandle handle, dataset::ClientDataSet* table) = 0;
  virtual void Reserved9() = 0;
  virtual bool Preview(ReportHandle handle) = 0;
  virtual bool Print(ReportHandle handle, int copies) = 0;
  virtual bool PrintTo(ReportHandle handle, int firstPage, int lastPage, int copies) = 0;
  virtual bool Design(ReportHandle handle) = 0;

 protected:
  // Released, never deleted by callers. Declared last, so that its slots follow Design.
  virtual ~IReport() = default;
};

// "CreateReport": stores a new report object with one reference in *report (the caller
// releases it) and answers true; answers false and stores null when `report` is null.
// `application` (may be null) is where messages, the preview and the designer are shown.
using CreateReportFunction = bool (*)(IReport** report, vcl::Application* application);

}  // namespace rptkit

extern "C" bool CreateReport(rptkit::IReport** report, vcl::Application* application);
