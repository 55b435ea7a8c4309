// Laying a design out over its tables, and drawing the pages into a PDF.
//
// The layout walks each band's table once (the cursor is put back afterwards) and places every
// text on a page; only then are the pages drawn, so that "{pages}" is known on the first page.
// Field texts come from the datasets in the host code page and are converted to UTF-8 here.
//
// Thread safety: none; the tables belong to the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "addons/rptkit/design.h"
#include "platform/dataset/client_dataset.h"

namespace rptkit {

struct PlacedText {
  double x = 0, y = 0, width = 0;  // points from the page's top-left corner
  std::string text;                // UTF-8
  Align align = Align::kLeft;
  bool bold = false;
  double scale = 1;  // font size relative to the design's
};

struct PlacedLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct LaidPage {
  std::vector<PlacedText> texts;
  std::vector<PlacedLine> lines;
  // The texts as lines of plain text (cells separated by two blanks), for text previews.
  std::vector<std::string> textLines;
};

struct Layout {
  std::vector<LaidPage> pages;
};

// A problem of the tables that a design cannot print (a missing field, a text in a sum column),
// in UTF-8 Chinese, ready to be shown.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `date` is printed for "{date}". Raises RenderError.
Layout LayOut(const Design& design, const std::vector<dataset::ClientDataSet*>& tables,
              const std::string& date);
// Draws pages `first`..`last` (1-based, inclusive; 0 for the first and the last) into a PDF.
// Answers the number of pages drawn. Raises RenderError when the range holds no page and
// std::runtime_error when the file cannot be written.
int DrawPdf(const Design& design, const Layout& layout, const std::string& path, int first = 0,
            int last = 0);

}  // namespace rptkit
