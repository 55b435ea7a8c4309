// The printer of a display-less process: every document becomes a PDF.
//
// A printer is installed when the setting SL_PRINTER names one (`InstallConfiguredPrinter`);
// with the setting empty the slot of dialogs.h stays empty and the screens say that no printer
// is installed. A finished document is written to the printer's folder (SL_PRINTER_DIR) and,
// when SL_PRINTER_QUEUE names a print queue, handed to that queue with `lp` (run directly, never
// through a shell, so that a title or a file name cannot become a command).
//
// Drawing is cairo with pango: texts are shaped (Chinese included) and glyphs missing from the
// requested face fall back through fontconfig to an installed CJK face. Coordinates are PDF
// points (1/72 inch) from the top-left corner of the page. Texts given to `PdfDocument` are
// UTF-8; texts given to the `Printer` interface are 8-bit text in the host code page, as
// everywhere on the user-interface side, and are converted here.
//
// Thread safety: a PdfDocument or a PdfPrinter belongs to one thread; separate objects may be
// used from separate threads (cairo and pango keep no shared mutable state that we touch).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/component.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printer_settings.h"

namespace vcl {

enum class Orientation { kPortrait, kLandscape };
enum class TextAlign { kLeft, kCenter, kRight };

// Paper and margins in millimetres; A4 by default.
struct PageSetup {
  double widthMm = 210, heightMm = 297;
  Orientation orientation = Orientation::kPortrait;
  double marginLeftMm = 15, marginTopMm = 15, marginRightMm = 15, marginBottomMm = 15;
};

inline constexpr double kPointsPerMm = 72.0 / 25.4;

// A PDF being drawn. The first page exists from construction; `Finish` closes the file (the
// destructor finishes too, without raising). Drawing errors and a file that cannot be written
// raise std::runtime_error.
class PdfDocument {
 public:
  PdfDocument(const std::string& path, const PageSetup& setup);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Page size in points after the orientation is applied.
  double PageWidth() const { return width_; }
  double PageHeight() const { return height_; }
  const PageSetup& Setup() const { return setup_; }

  // Draws `utf8` with its top at `y`. With a width above 0 the text is aligned in the box
  // [x, x + width] and cut (with an ellipsis) when it does not fit; with 0 it starts at `x`.
  void Text(double x, double y, std::string_view utf8, const Font& font,
            TextAlign align = TextAlign::kLeft, double width = 0);
  // Width and line height in points of a text in `font`.
  double TextWidth(std::string_view utf8, const Font& font);
  double LineHeight(const Font& font);
  void Line(double x1, double y1, double x2, double y2, double lineWidth = 0.5);
  void NewPage();
  int PageCount() const { return pages_; }
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PageSetup setup_;
  double width_ = 0, height_ = 0;
  int pages_ = 1;
  bool finished_ = false;
};

// Runs `lp` on `file` for `queue` without a shell: lp -d QUEUE -n COPIES -t TITLE -- FILE.
// `lp` is looked up in PATH. Raises std::runtime_error when it cannot be started or fails.
void SubmitToQueue(const std::string& queue, const std::string& file, std::string_view title,
                   int copies);

// The printer: a text device (dialogs.h) whose documents are PDFs, and the place where ready
// PDFs (from the report library) are printed.
class PdfPrinter : public Printer {
 public:
  // `folder` empty: the temporary folder. `queue` empty: no print queue.
  PdfPrinter(std::string name, std::string folder, std::string queue);
  ~PdfPrinter() override;

  std::string Name() const override { return name_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Queue() const { return queue_; }
  PageSetup& Setup() { return setup_; }

  // The text device: lines go down the page in their fonts, 1.2 times the font size apart; a
  // full page continues on the next.
  void BeginDoc(std::string_view title) override;
  void WriteLine(std::string_view line, const Font& font) override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const { return doc_ != nullptr; }
  // A finished PDF (wherever it is) is copied into the printer's folder as a new document and
  // printed from there (PrintFile). Answers true.
  bool PrintDocument(const std::string& pdfPath, std::string_view title, int copies) override;

  // A new file name in the printer's folder for a document (the folder is created when
  // missing). The title never takes part in it: titles come from outside.
  std::string NewDocumentPath();
  // Prints a finished PDF that is already in the printer's folder: hands it to the queue when
  // there is one (`copies` times), with the title (host code page) converted to UTF-8. Raises
  // std::runtime_error when the queue refuses it.
  void PrintFile(const std::string& path, std::string_view title, int copies = 1);
  // Every document finished by this printer, oldest first.
  const std::vector<std::string>& Documents() const { return documents_; }

 private:
  std::string name_, folder_, queue_;
  PageSetup setup_;
  std::unique_ptr<PdfDocument> doc_;
  std::string docPath_, docTitle_;
  double y_ = 0;
  std::vector<std::string> documents_;
};

// A printer made from the settings; nullptr when SL_PRINTER is empty.
std::unique_ptr<PdfPrinter> PrinterFromSettings();
// Puts the printer of the settings into this binary's slot (or empties the slot when the
// setting is empty) and answers it. The printer lives until the next call or the end of the
// process.
PdfPrinter* InstallConfiguredPrinter();

}  // namespace vcl
