// The PDF printer: cairo surfaces, pango layouts and the hand-over to `lp`.
#include "platform/vcl/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/core/code_page.h"

// environ is passed unchanged to the spawned lp, so the child gets this process's environment,
// including PATH and locale.
extern char** environ;

namespace vcl {
namespace {

// The face asked for first, then the CJK faces a Debian set-up installs, then any sans face:
// fontconfig takes each glyph from the first face of the list that has it.
std::string FamilyList(const Font& font) {
  // Commas are dropped from the face name. "Arial, Bold" becomes "Arial Bold," followed by the
  // fallback list. An empty name yields the fallback list alone, with no leading comma.
  std::string families;
  for (char c : font.name) {
    // A comma would start another family; the name comes from designs and forms.
    if (c != ',') families += c;
  }
  if (!families.empty()) families += ',';
  families += "Noto Sans CJK SC,WenQuanYi Micro Hei,WenQuanYi Zen Hei,AR PL UMing CN,sans-serif";
  return families;
}

PangoFontDescription* Describe(const Font& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FamilyList(font).c_str());
  // A size of zero or below falls back to 9 points. Pango sizes are in PANGO_SCALE units, so the
  // point size is multiplied by it.
  const int size = font.size > 0 ? font.size : 9;
  pango_font_description_set_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(
      desc, (font.style & kFsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc, (font.style & kFsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// A process-wide counter shared by every PdfPrinter for document file names. It is atomic, so
// printers on separate threads do not draw the same serial.
std::atomic<unsigned> gDocumentSerial{0};

}  // namespace

// Owns the PDF surface, the cairo context drawing on it and one pango layout made from that
// context. The destructor releases them in reverse order of creation: layout, then context, then
// surface.
struct PdfDocument::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;

  ~Impl() {
    if (layout != nullptr) g_object_unref(layout);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }

  // Prepares the layout for one text; answers it.
  PangoLayout* Prepare(std::string_view utf8, const Font& font, TextAlign align, double width) {
    PangoFontDescription* desc = Describe(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Pango wants valid UTF-8; a bad byte would make it drop the whole text.
    const std::string text = core::ToUtf8(utf8, core::kCodePageUtf8);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // Clears attributes left by the previous text. Without this, an underlined text would leave
    // every later plain text underlined.
    pango_layout_set_attributes(layout, nullptr);
    if (font.style & (kFsUnderline | kFsStrikeOut)) {
      PangoAttrList* attrs = pango_attr_list_new();
      if (font.style & kFsUnderline) {
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      }
      if (font.style & kFsStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(1));
      pango_layout_set_attributes(layout, attrs);
      // The layout holds its own reference to the list, so dropping ours here does not free the
      // attributes in use.
      pango_attr_list_unref(attrs);
    }
    // A positive width sets the box in pango units (100 pt becomes 100 * PANGO_SCALE), turns on
    // ellipsizing at the end and aligns the text inside the box.
    if (width > 0) {
      pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      pango_layout_set_alignment(layout, align == TextAlign::kCenter  ? PANGO_ALIGN_CENTER
                                         : align == TextAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
    } else {
      // A width of -1 means no limit, so measurements report the natural width of the whole text.
      pango_layout_set_width(layout, -1);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    }
    return layout;
  }
};

PdfDocument::PdfDocument(const std::string& path, const PageSetup& setup)
    : impl_(std::make_unique<Impl>()), setup_(setup) {
  // Millimetres become points: A4 at 210 × 297 mm gives about 595.3 × 841.9 pt.
  double w = setup.widthMm * kPointsPerMm, h = setup.heightMm * kPointsPerMm;
  if (w <= 0 || h <= 0) throw std::runtime_error("page size must be positive");
  const bool landscape = setup.orientation == Orientation::kLandscape;
  // The orientation alone decides which side is longer, whatever order widthMm and heightMm come
  // in. A landscape A4 is always 841.9 wide by 595.3 high.
  width_ = landscape ? std::max(w, h) : std::min(w, h);
  height_ = landscape ? std::min(w, h) : std::max(w, h);
  impl_->surface = cairo_pdf_surface_create(path.c_str(), width_, height_);
  // cairo answers a surface in an error state rather than failing outright, so the status is
  // checked before any drawing. If this throws, the already-built Impl still destroys that
  // surface.
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create " + path + ": " +
                             cairo_status_to_string(cairo_surface_status(impl_->surface)));
  }
  impl_->cr = cairo_create(impl_->surface);
  impl_->layout = pango_cairo_create_layout(impl_->cr);
}

PdfDocument::~PdfDocument() {
  try {
    // Finish returns at once when EndDoc already finished the document. Otherwise it closes the
    // last page and writes the file here, and any error is swallowed.
    Finish();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not raise
  }
}

void PdfDocument::Text(double x, double y, std::string_view utf8, const Font& font, TextAlign align,
                       double width) {
  PangoLayout* layout = impl_->Prepare(utf8, font, align, width);
  cairo_t* cr = impl_->cr;
  // Colours keep red in the low byte, green in the next and blue in the third, so 0x0000FF draws
  // pure red. kClDefault or any negative colour draws black.
  const Color c = font.color == kClDefault || font.color < 0 ? 0 : font.color;
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
  // pango_cairo_show_layout places the layout's top-left corner at the current point. That is why
  // y is the top of the text, not its baseline.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

double PdfDocument::TextWidth(std::string_view utf8, const Font& font) {
  // Width 0 removes the box and the ellipsis, so the full natural width is measured.
  PangoLayout* layout = impl_->Prepare(utf8, font, TextAlign::kLeft, 0);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  return static_cast<double>(w) / PANGO_SCALE;
}

double PdfDocument::LineHeight(const Font& font) {
  // The sample mixes a capital, a descender and a CJK character. The height is therefore the
  // logical line height including whatever fallback face the CJK glyph pulls in.
  PangoLayout* layout = impl_->Prepare("Ag中", font, TextAlign::kLeft, 0);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  return static_cast<double>(h) / PANGO_SCALE;
}

void PdfDocument::Line(double x1, double y1, double x2, double y2, double lineWidth) {
  cairo_t* cr = impl_->cr;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, lineWidth);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

void PdfDocument::NewPage() {
  // cairo_show_page emits the current page and starts a blank one of the same size. pages_ starts
  // at 1 because the first page exists from construction.
  cairo_show_page(impl_->cr);
  ++pages_;
}

void PdfDocument::Finish() {
  if (finished_) return;
  // The flag is set before the cairo calls, so a failure here is raised once and the destructor
  // does not repeat the work.
  finished_ = true;
  cairo_show_page(impl_->cr);
  cairo_surface_finish(impl_->surface);
  const cairo_status_t status = cairo_surface_status(impl_->surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("PDF not written: ") + cairo_status_to_string(status));
  }
}

// ---- lp

void SubmitToQueue(const std::string& queue, const std::string& file, std::string_view title,
                   int copies) {
  // Zero or negative copies are sent as one.
  const std::string copiesText = std::to_string(copies > 0 ? copies : 1);
  std::string titleText(title);
  // An argument ends at a NUL; a title cannot carry one through.
  titleText.erase(std::remove(titleText.begin(), titleText.end(), '\0'), titleText.end());
  // The "--" ends lp's options, so a file path beginning with "-" is still read as the file.
  std::vector<std::string> args = {"lp", "-d",      queue, "-n", copiesText,
                                   "-t", titleText, "--",  file};
  std::vector<char*> argv;
  // argv points into the strings held in args, so args must stay alive until posix_spawnp has run.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp answers the error number itself rather than setting errno, hence strerror(rc).
  const int rc = posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) throw std::runtime_error(std::string("cannot run lp: ") + std::strerror(rc));
  int status = 0;
  // A signal during the wait gives EINTR. The loop waits again so that lp's exit status is still
  // collected.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lp: wait failed");
  }
  // A child ended by a signal, rather than by exiting, is reported with status -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("lp refused the document for queue " + queue + " (status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  }
}

// ---- PdfPrinter

PdfPrinter::PdfPrinter(std::string name, std::string folder, std::string queue)
    : name_(std::move(name)), folder_(std::move(folder)), queue_(std::move(queue)) {
  // An empty folder is resolved to the system temporary folder once, here.
  if (folder_.empty()) folder_ = std::filesystem::temp_directory_path().string();
}

PdfPrinter::~PdfPrinter() {
  if (doc_ != nullptr) Abort();
}

std::string PdfPrinter::NewDocumentPath() {
  // The throwing overload is used, so a folder that cannot be created raises
  // std::filesystem::filesystem_error.
  std::filesystem::create_directories(folder_);
  for (;;) {
    // Names look like print-PID-SERIAL.pdf. The process id keeps processes sharing a folder apart,
    // and the loop skips serials whose file already exists, such as one left by an earlier process
    // with the same id.
    const unsigned serial = ++gDocumentSerial;
    std::filesystem::path path =
        std::filesystem::path(folder_) /
        ("print-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".pdf");
    if (!std::filesystem::exists(path)) return path.string();
  }
}

void PdfPrinter::BeginDoc(std::string_view title) {
  if (doc_ != nullptr) throw std::runtime_error("a document is already being printed");
  // The path is chosen before the PdfDocument opens it. If the constructor throws, doc_ stays null
  // and BeginDoc can be called again.
  docPath_ = NewDocumentPath();
  docTitle_ = std::string(title);
  doc_ = std::make_unique<PdfDocument>(docPath_, setup_);
  // y_ is the top of the next line, in points from the top of the page.
  y_ = setup_.marginTopMm * kPointsPerMm;
}

void PdfPrinter::WriteLine(std::string_view line, const Font& font) {
  if (doc_ == nullptr) throw std::runtime_error("no document begun");
  const std::string utf8 = core::HostToUtf8(line);
  // A fixed pitch of 1.2 times the font size: the lines of a page are counted by their writers
  // (a grid page holds a fixed number of rows), so the pitch must not depend on which face the
  // fallback happened to pick.
  const double height = (font.size > 0 ? font.size : 9) * 1.2;
  const double top = setup_.marginTopMm * kPointsPerMm;
  const double bottom = doc_->PageHeight() - setup_.marginBottomMm * kPointsPerMm;
  // A line that does not fit goes to the next page, unless it is the first of its page.
  if (y_ + height > bottom && y_ > top) {
    doc_->NewPage();
    y_ = top;
  }
  // Lines of the text device are laid out in columns of spaces: keep them as they are.
  doc_->Text(setup_.marginLeftMm * kPointsPerMm, y_, utf8, font);
  y_ += height;
}

void PdfPrinter::NewPage() {
  if (doc_ == nullptr) throw std::runtime_error("no document begun");
  doc_->NewPage();
  y_ = setup_.marginTopMm * kPointsPerMm;
}

void PdfPrinter::EndDoc() {
  if (doc_ == nullptr) throw std::runtime_error("no document begun");
  // doc_ is moved out first, so the printer stops counting as printing whatever Finish does. On
  // failure the partial file is removed and the error is passed on.
  std::unique_ptr<PdfDocument> doc = std::move(doc_);
  try {
    doc->Finish();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(docPath_, ignored);
    throw;
  }
  // The document is released before lp is given the file.
  doc.reset();
  // The path is recorded before PrintFile runs, so it stays listed even when the queue refuses it.
  documents_.push_back(docPath_);
  PrintFile(docPath_, docTitle_, 1);
}

void PdfPrinter::Abort() {
  if (doc_ == nullptr) return;
  // Destroying the document runs its quiet Finish; the written file is then deleted.
  doc_.reset();  // finishes quietly
  std::error_code ignored;
  std::filesystem::remove(docPath_, ignored);
}

void PdfPrinter::PrintFile(const std::string& path, std::string_view title, int copies) {
  // Titles are host text like every text of the user-interface side; the queue takes UTF-8.
  if (!queue_.empty()) SubmitToQueue(queue_, path, core::HostToUtf8(title), copies);
}

bool PdfPrinter::PrintDocument(const std::string& pdfPath, std::string_view title, int copies) {
  const std::string path = NewDocumentPath();
  std::error_code error;
  // The error_code overload reports failure through error instead of throwing.
  std::filesystem::copy_file(pdfPath, path, error);
  if (error) throw std::runtime_error("cannot copy " + pdfPath + ": " + error.message());
  documents_.push_back(path);
  PrintFile(path, title, copies);
  return true;
}

// ---- settings

std::unique_ptr<PdfPrinter> PrinterFromSettings() {
  const std::string name = core::SettingValue(kPrinterName);
  if (name.empty()) return nullptr;
  return std::make_unique<PdfPrinter>(name, core::SettingValue(kPrinterDir),
                                      core::SettingValue(kPrinterQueue));
}

PdfPrinter* InstallConfiguredPrinter() {
  // The static owner keeps the installed printer alive across calls until process exit. SetPrinter
  // receives the new pointer before the assignment destroys the old printer, so the slot is never
  // left pointing at a destroyed one.
  static std::unique_ptr<PdfPrinter> installed;
  std::unique_ptr<PdfPrinter> next = PrinterFromSettings();
  PdfPrinter* raw = next.get();
  SetPrinter(raw);
  installed = std::move(next);
  return raw;
}

}  // namespace vcl
