// The design of a print format: a small declarative text that says what a report prints.
//
// The text is UTF-8, one statement a line. Blank lines and lines whose first non-blank character
// is '#' are ignored. A statement is a keyword (ASCII, any case) and its arguments separated by
// blanks; a TEXT argument is the rest of the line (leading blanks dropped) and may contain
// blanks. Widths and margins are millimetres.
//
//   title TEXT                       the report title, large and bold, atop the first page
//   page portrait|landscape [W H]    orientation and, optionally, the paper size (default A4)
//   margins LEFT TOP RIGHT BOTTOM    page margins (default 15 each)
//   font NAME SIZE [bold]            the font of the report (default SimSun 9)
//   header left|center|right TEXT    a page header text, on every page
//   footer left|center|right TEXT    a page footer text, on every page
//   band N                           starts the detail band of the N-th table handed to the
//                                    report (1 = the first); every band statement below belongs
//                                    to it. A band without columns prints every field.
//   column FIELD WIDTH [left|center|right] [TEXT]
//                                    a column of the band: the field's display text in WIDTH
//                                    millimetres under the caption TEXT (default the field name)
//   group FIELD [TEXT]               rows are grouped on the field's value (a new group starts
//                                    whenever it changes, so the table should be ordered on it);
//                                    after each group a sum line captioned TEXT (default "小计")
//   sum FIELD [DECIMALS]             the field is summed on the group lines and the total line,
//                                    with DECIMALS places (default 2); it must be a column
//   total [TEXT]                     the band ends with a total line captioned TEXT ("合计")
//
// In title, header and footer texts "{page}" is the page number, "{pages}" the page count,
// "{date}" the print date (yyyy-mm-dd) and "{title}" the title; other braces print as they are.
//
// Example:
//   title 销售汇总
//   page landscape
//   footer center 第 {page} 页，共 {pages} 页
//   band 1
//   column Region 30 left 地区
//   column Amount 25 right 金额
//   group Region 地区小计
//   sum Amount 2
//   total 合计
//
// A text that breaks a rule is refused as a whole with a DesignError naming the line; nothing
// of it is used. Limits keep a hostile text from exhausting memory: 64 KiB of text, 1,000 bytes
// a line, 16 bands, 64 columns a band.
//
// Thread safety: pure functions over values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rptkit {

enum class Align { kLeft, kCenter, kRight };

struct DesignColumn {
  std::string field;
  double widthMm = 0;
  Align align = Align::kLeft;
  std::string caption;
  friend bool operator==(const DesignColumn&, const DesignColumn&) = default;
};

struct DesignBand {
  int table = 1;  // 1-based number of the table handed to the report
  std::vector<DesignColumn> columns;
  std::string groupField;  // empty: no groups
  std::string groupLabel = "小计";
  struct Sum {
    std::string field;
    int decimals = 2;
    friend bool operator==(const Sum&, const Sum&) = default;
  };
  std::vector<Sum> sums;
  bool total = false;
  std::string totalLabel = "合计";
  friend bool operator==(const DesignBand&, const DesignBand&) = default;
};

struct PageText {
  std::string left, center, right;
  bool Empty() const { return left.empty() && center.empty() && right.empty(); }
  friend bool operator==(const PageText&, const PageText&) = default;
};

struct Design {
  std::string title;
  bool landscape = false;
  double paperWidthMm = 210, paperHeightMm = 297;
  double marginLeftMm = 15, marginTopMm = 15, marginRightMm = 15, marginBottomMm = 15;
  std::string fontName = "SimSun";
  int fontSize = 9;
  bool fontBold = false;
  PageText header, footer;
  std::vector<DesignBand> bands;
  friend bool operator==(const Design&, const Design&) = default;
};

// A design text that cannot be read: `line` is 1-based (0 for the text as a whole), `what` the
// reason in UTF-8 Chinese, ready to be shown.
class DesignError : public std::runtime_error {
 public:
  DesignError(int line, const std::string& message);
  int Line() const { return line_; }

 private:
  int line_;
};

inline constexpr std::size_t kMaxDesignBytes = 64 * 1024;
inline constexpr std::size_t kMaxLineBytes = 1000;
inline constexpr std::size_t kMaxBands = 16;
inline constexpr std::size_t kMaxColumns = 64;

// Reads a design; raises DesignError.
Design ParseDesign(std::string_view text);
// The text of a design, which ParseDesign reads back to an equal design.
std::string FormatDesign(const Design& design);
// Replaces {page}, {pages}, {date} and {title} in a page text.
std::string ExpandPageText(std::string_view text, int page, int pages, std::string_view date,
                           std::string_view title);

}  // namespace rptkit
