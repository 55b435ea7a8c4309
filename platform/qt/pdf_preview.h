// The print preview window: a PDF shown page by page, with page navigation, zoom and print.
//
// The report library hands its preview over as a rendered PDF (vcl::PreviewRequest::file); the
// grid's printable form hands over text pages only, which are drawn into a PDF first with the
// printer's own drawing (vcl::PdfDocument), so that both previews look like what the printer
// makes. Pages are rendered with poppler when the window needs them, one at a time.
//
// Print asks for the copies with the print dialog of the VCL stand-in (the responder's) and hands
// the same PDF to the installed printer (vcl::Printer::PrintDocument); without a printer the
// window says so, as the report library does.
//
// Widgets (object names, for tests and style sheets): "first", "previous", "next", "last" (tool
// buttons), "pageNumber" (spin box, 1-based), "pageCount" (label), "zoom" (combo box),
// "zoomIn", "zoomOut", "print", "close" (buttons), "page" (the label that holds the picture).
//
// Thread safety: the user-interface thread, with a QApplication alive.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace qtui {

class PdfPreview : public QDialog {
 public:
  // `title` is UTF-8 for the window and the host code page for the printer (as the request has
  // it). A file that cannot be read leaves the window with no page and says why in its place.
  PdfPreview(const QString& path, const std::string& hostTitle, QWidget* parent = nullptr);
  ~PdfPreview() override;

  bool Loaded() const;
  int PageCount() const;
  // 0-based; out-of-range numbers are clamped.
  int CurrentPage() const { return page_; }
  void ShowPage(int page);
  // 1.0 is 100 % (72 points an inch at the screen's 96 dots an inch, as a printed page).
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // The page at `dpi`; a null image when there is no such page.
  QImage RenderPage(int page, double dpi) const;
  // Prints the document; false when nothing was printed (cancelled, no printer, refused).
  bool Print();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int page_ = 0;
  double zoom_ = 1.0;
  std::string hostTitle_;
  QString path_;
  void Update();
};

// Draws text pages (lines joined with "\n", host code page) into a PDF at `path` with the printer
// stand-in's drawing; false when it cannot be written.
bool WriteTextPagesPdf(const std::vector<std::string>& pages, const std::string& path);

}  // namespace qtui
