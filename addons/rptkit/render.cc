// Layout of a design over its tables, and PDF drawing.
#include "addons/rptkit/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/code_page.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/printer.h"

namespace rptkit {
namespace {

// Turns a parsed Design and its data tables into a Layout of pages holding positioned texts and
// rules in points, then draws a page range of that layout into a PDF. Builder keeps a vertical
// cursor y_ and the index of the page being written. Build places the title, then each band's
// captions, rows, group lines and total line, starting pages through Room. Finish runs last
// because page texts need the final page count. DrawPdf only replays a Layout, so one layout can
// be drawn in several ranges.
constexpr double kTitleScale = 1.6;

vcl::PageSetup SetupOf(const Design& design) {
  vcl::PageSetup setup;
  setup.widthMm = design.paperWidthMm;
  setup.heightMm = design.paperHeightMm;
  setup.orientation = design.landscape ? vcl::Orientation::kLandscape : vcl::Orientation::kPortrait;
  setup.marginLeftMm = design.marginLeftMm;
  setup.marginTopMm = design.marginTopMm;
  setup.marginRightMm = design.marginRightMm;
  setup.marginBottomMm = design.marginBottomMm;
  return setup;
}

// With 2 decimals, -0.001 formats as "-0.00" and is printed as "0.00"; a value such as -0.01 keeps
// its sign.
std::string FormatSum(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // A negative total that rounds to zero prints as zero.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// x and width are in points. The last visible column's width may be cut to end at the right
// margin.
struct PlacedColumn {
  DesignColumn column;
  dataset::Field* field = nullptr;
  double x = 0, width = 0;
};

class Builder {
 public:
  // Page sides follow the orientation exactly as ParseDesign's printable check does. A row is 1.6
  // times the font size in points, so size 9 gives 14.4, and a header or footer reserves 1.5 rows.
  Builder(const Design& design, const std::string& date) : design_(design), date_(date) {
    const vcl::PageSetup setup = SetupOf(design);
    const double w = setup.widthMm * vcl::kPointsPerMm, h = setup.heightMm * vcl::kPointsPerMm;
    pageWidth_ = design.landscape ? std::max(w, h) : std::min(w, h);
    pageHeight_ = design.landscape ? std::min(w, h) : std::max(w, h);
    left_ = design.marginLeftMm * vcl::kPointsPerMm;
    right_ = pageWidth_ - design.marginRightMm * vcl::kPointsPerMm;
    row_ = design.fontSize * 1.6;
    contentTop_ = design.marginTopMm * vcl::kPointsPerMm;
    contentBottom_ = pageHeight_ - design.marginBottomMm * vcl::kPointsPerMm;
    if (!design.header.Empty()) contentTop_ += row_ * 1.5;
    if (!design.footer.Empty()) contentBottom_ -= row_ * 1.5;
  }

  // Bands name tables by 1-based number. A band whose table is out of range, null or inactive is
  // skipped without an error.
  Layout Build(const std::vector<dataset::ClientDataSet*>& tables) {
    NewPage();
    if (!design_.title.empty()) {
      const double h = row_ * kTitleScale * 1.3;
      Text(left_, y_, right_ - left_, design_.title, Align::kCenter, true, kTitleScale);
      y_ += h;
    }
    for (const DesignBand& band : design_.bands) {
      const std::size_t index = static_cast<std::size_t>(band.table - 1);
      if (index >= tables.size() || tables[index] == nullptr || !tables[index]->Active()) continue;
      Band(band, *tables[index]);
    }
    Finish();
    return std::move(layout_);
  }

 private:
  // Each page gets its header and footer rules here; their texts are added later by Finish.
  void NewPage() {
    layout_.pages.emplace_back();
    current_ = layout_.pages.size() - 1;
    y_ = contentTop_;
    if (!design_.header.Empty()) {
      const double ruleY = contentTop_ - row_ * 0.4;
      layout_.pages.back().lines.push_back({left_, ruleY, right_, ruleY});
    }
    if (!design_.footer.Empty()) {
      const double ruleY = contentBottom_ + row_ * 0.4;
      layout_.pages.back().lines.push_back({left_, ruleY, right_, ruleY});
    }
  }

  void Text(double x, double y, double width, std::string text, Align align, bool bold = false,
            double scale = 1) {
    // Empty texts add no entry, so empty captions, labels and page texts leave no trace in the
    // layout.
    if (text.empty()) return;
    layout_.pages[current_].texts.push_back({x, y, width, std::move(text), align, bold, scale});
  }

  // Makes room for `height` points; answers whether a new page was begun.
  bool Room(double height) {
    // When the cursor is already at the top of the content, no new page is begun, so a block
    // taller than a whole page is placed anyway instead of opening pages without end.
    if (y_ + height <= contentBottom_ || y_ <= contentTop_) return false;
    NewPage();
    return true;
  }

  void Captions(const std::vector<PlacedColumn>& columns) {
    for (const PlacedColumn& c : columns) {
      Text(c.x, y_, c.width, c.column.caption, c.column.align, true);
    }
    y_ += row_;
    // The rule sits just above the new cursor, under the caption row.
    layout_.pages.back().lines.push_back({left_, y_ - row_ * 0.15, right_, y_ - row_ * 0.15});
  }

  void Band(const DesignBand& band, dataset::ClientDataSet& data) {
    std::vector<DesignColumn> wanted = band.columns;
    // With no designed columns, field width in mm is twice the field size, clamped to 20..60: size
    // 4 gives 20, size 15 gives 30, size 50 gives 60.
    if (wanted.empty()) {
      // No columns designed: every field, as wide as its size allows within reason.
      for (int i = 0; i < data.FieldCount(); ++i) {
        const dataset::Field& f = data.Fields(i);
        DesignColumn c;
        c.field = f.FieldName();
        c.caption = core::HostToUtf8(f.FieldName());
        c.widthMm = std::clamp(static_cast<double>(f.Size()) * 2.0, 20.0, 60.0);
        wanted.push_back(std::move(c));
      }
    }
    std::vector<PlacedColumn> columns;
    double x = left_;
    for (const DesignColumn& c : wanted) {
      dataset::Field* field = data.FindField(core::Utf8ToHost(c.field));
      // A missing field throws before the edge test below. Columns after the first one that starts
      // past the right margin are neither checked nor printed.
      if (field == nullptr) {
        throw RenderError("打印格式的字段“" + c.field + "”在第 " + std::to_string(band.table) +
                          " 个数据表中不存在");
      }
      if (x >= right_) break;  // columns past the paper's edge are not printed
      // The cursor advances by the full designed width, so after a clipped column the next one
      // starts past the margin and the loop stops.
      const double width = std::min(c.widthMm * vcl::kPointsPerMm, right_ - x);
      columns.push_back({c, field, x, width});
      x += c.widthMm * vcl::kPointsPerMm;
    }
    dataset::Field* groupField = nullptr;
    if (!band.groupField.empty()) {
      groupField = data.FindField(core::Utf8ToHost(band.groupField));
      if (groupField == nullptr) {
        throw RenderError("打印格式的分组字段“" + band.groupField + "”在第 " +
                          std::to_string(band.table) + " 个数据表中不存在");
      }
    }
    // Sums by column index.
    std::map<std::size_t, int> sumDecimals;
    // A sum applies to every placed column showing that field. A sum whose column was cut off at
    // the edge has no entry and is not printed.
    for (const DesignBand::Sum& s : band.sums) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column.field == s.field) sumDecimals[i] = s.decimals;
      }
    }
    std::map<std::size_t, double> groupSums, totals;

    // The label goes in the first column without a sum. If every column has a sum, the label takes
    // column 0 and that column's sum is left out.
    auto sumLine = [&](const std::string& label, const std::map<std::size_t, double>& sums) {
      if (Room(row_)) Captions(columns);
      std::size_t labelColumn = 0;
      while (labelColumn < columns.size() && sumDecimals.count(labelColumn) != 0) ++labelColumn;
      if (labelColumn == columns.size()) labelColumn = 0;
      if (!columns.empty()) {
        Text(columns[labelColumn].x, y_, columns[labelColumn].width, label,
             columns[labelColumn].column.align, true);
      }
      for (const auto& [i, decimals] : sumDecimals) {
        if (i == labelColumn && sumDecimals.size() == columns.size()) continue;
        const auto found = sums.find(i);
        Text(columns[i].x, y_, columns[i].width,
             FormatSum(found == sums.end() ? 0 : found->second, decimals), Align::kRight, true);
      }
      y_ += row_;
    };

    // Asks for three rows, so the captions are not left alone at the foot of a page.
    Room(row_ * 3);
    Captions(columns);
    bool haveGroup = false;
    std::string currentGroup;
    std::string failure;
    // A failed value is recorded instead of thrown inside the callback. Every later row is then
    // ignored, and the error is thrown once the walk returns.
    vcl::WalkRows(data, [&] {
      if (!failure.empty()) return;
      if (groupField != nullptr) {
        const std::string value = groupField->DisplayText();
        // A change of group value prints a subtotal only when the band has sums; without sums,
        // groups leave no visible trace.
        if (haveGroup && value != currentGroup && !sumDecimals.empty()) {
          sumLine(band.groupLabel, groupSums);
          groupSums.clear();
        }
        haveGroup = true;
        currentGroup = value;
      }
      // A row that starts a new page repeats the captions above it.
      if (Room(row_)) Captions(columns);
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const PlacedColumn& c = columns[i];
        Text(c.x, y_, c.width, core::HostToUtf8(c.field->DisplayText()), c.column.align);
        // Null values add nothing to the sums, and a value that cannot be read as a number stops
        // the whole band.
        if (sumDecimals.count(i) != 0 && !c.field->IsNull()) {
          double value = 0;
          try {
            value = c.field->AsFloat();
          } catch (const std::exception&) {
            failure = "打印格式的合计字段“" + c.column.field + "”不是数值：“" +
                      core::HostToUtf8(c.field->DisplayText()) + "”";
            return;
          }
          groupSums[i] += value;
          totals[i] += value;
        }
      }
      y_ += row_;
    });
    if (!failure.empty()) throw RenderError(failure);
    // The last group never sees a change of value, so its subtotal is printed here.
    if (groupField != nullptr && haveGroup && !sumDecimals.empty()) {
      sumLine(band.groupLabel, groupSums);
    }
    if (band.total) {
      layout_.pages.back().lines.push_back({left_, y_ - row_ * 0.1, right_, y_ - row_ * 0.1});
      sumLine(band.totalLabel, totals);
    }
    // Half a row separates one band from the next.
    y_ += row_ * 0.5;
  }

  // Runs once every page exists, so {pages} is known. It adds header and footer texts to each page
  // and builds textLines, the page's plain text, one entry for each printed line.
  void Finish() {
    const int pages = static_cast<int>(layout_.pages.size());
    for (int p = 0; p < pages; ++p) {
      LaidPage& page = layout_.pages[static_cast<std::size_t>(p)];
      auto pageText = [&](const PageText& t, double y) {
        const double width = right_ - left_;
        const std::string date = date_;
        Text(left_, y, width, ExpandPageText(t.left, p + 1, pages, date, design_.title),
             Align::kLeft);
        Text(left_, y, width, ExpandPageText(t.center, p + 1, pages, date, design_.title),
             Align::kCenter);
        Text(left_, y, width, ExpandPageText(t.right, p + 1, pages, date, design_.title),
             Align::kRight);
      };
      current_ = static_cast<std::size_t>(p);
      if (!design_.header.Empty())
        pageText(design_.header, design_.marginTopMm * vcl::kPointsPerMm);
      if (!design_.footer.Empty()) pageText(design_.footer, contentBottom_ + row_ * 0.5);
      // The title may use {pages}: expand it now that the count is known.
      for (PlacedText& t : page.texts) {
        // Only the title is placed with a scale other than 1, so the scale is what marks it here.
        if (t.scale != 1) t.text = ExpandPageText(t.text, p + 1, pages, date_, design_.title);
      }
      std::vector<const PlacedText*> order;
      for (const PlacedText& t : page.texts) order.push_back(&t);
      // Texts are ordered by y, compared after rounding to tenths of a point, then by x. The
      // stable sort keeps insertion order for texts at the same spot.
      std::stable_sort(order.begin(), order.end(), [](const PlacedText* a, const PlacedText* b) {
        return std::lround(a->y * 10) != std::lround(b->y * 10) ? a->y < b->y : a->x < b->x;
      });
      double lineY = -1;
      for (const PlacedText* t : order) {
        // Texts whose y lies within 0.05 of the line's first text are joined with two spaces, as
        // in "地区  金额".
        if (page.textLines.empty() || std::fabs(t->y - lineY) > 0.05) {
          page.textLines.push_back(t->text);
          lineY = t->y;
        } else {
          page.textLines.back() += "  " + t->text;
        }
      }
    }
  }

  const Design& design_;
  std::string date_;
  Layout layout_;
  std::size_t current_ = 0;  // the page that Text() writes to
  double pageWidth_ = 0, pageHeight_ = 0, left_ = 0, right_ = 0, row_ = 0;
  double contentTop_ = 0, contentBottom_ = 0, y_ = 0;
};

}  // namespace

Layout LayOut(const Design& design, const std::vector<dataset::ClientDataSet*>& tables,
              const std::string& date) {
  Builder builder(design, date);
  return builder.Build(tables);
}

// first and last are 1-based. first below 1 means page 1, and last 0 or less means the last page.
// With 5 pages, (0, 0) draws 1 to 5, (2, 9) draws 2 to 5, and (7, 0) throws.
int DrawPdf(const Design& design, const Layout& layout, const std::string& path, int first,
            int last) {
  const int count = static_cast<int>(layout.pages.size());
  const int from = std::max(first, 1);
  const int to = last <= 0 ? count : std::min(last, count);
  if (from > to) {
    throw RenderError("打印的页码范围（" + std::to_string(from) + " 到 " +
                      (last <= 0 ? std::string("末页") : std::to_string(last)) +
                      "）内没有页，报表共 " + std::to_string(count) + " 页");
  }
  vcl::PdfDocument doc(path, SetupOf(design));
  int drawn = 0;
  for (int p = from; p <= to; ++p) {
    // A new page is asked for only between drawn pages, never before the first.
    if (drawn > 0) doc.NewPage();
    const LaidPage& page = layout.pages[static_cast<std::size_t>(p - 1)];
    for (const PlacedLine& line : page.lines) doc.Line(line.x1, line.y1, line.x2, line.y2);
    for (const PlacedText& t : page.texts) {
      vcl::Font font;
      font.name = design.fontName;
      // Fonts are whole points: the title of a size 9 font is 9 × 1.6 = 14.4, drawn at 14.
      font.size = static_cast<int>(std::lround(design.fontSize * t.scale));
      // A bold design font makes every text bold, whatever the text's own flag says.
      font.style = (t.bold || design.fontBold) ? static_cast<unsigned>(vcl::kFsBold) : 0u;
      const vcl::TextAlign align = t.align == Align::kCenter  ? vcl::TextAlign::kCenter
                                   : t.align == Align::kRight ? vcl::TextAlign::kRight
                                                              : vcl::TextAlign::kLeft;
      doc.Text(t.x, t.y, t.text, font, align, t.width);
    }
    ++drawn;
  }
  doc.Finish();
  // Returns the number of pages drawn, to - from + 1.
  return drawn;
}

}  // namespace rptkit
