// Reading and writing the design text.
#include "addons/rptkit/design.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rptkit {
namespace {

// Reads the line-based design text into a Design and writes a Design back as text. ParseDesign
// checks size and UTF-8 first, then cuts each line into words with Words, whose Fail throws a
// DesignError carrying the line number. Band-level statements attach to the most recent band
// through a pointer into design.bands, so they must follow a band line. FormatDesign writes
// statements in an order ParseDesign accepts, and ExpandPageText fills the four brace placeholders
// when pages are printed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A line cut into words, with the rest of the line after each word kept for TEXT arguments.
class Words {
 public:
  // Only a view is held, so the line must outlive this object; the column branch parses its tail
  // from a local std::string declared before the Words that reads it.
  Words(std::string_view line, int number) : line_(line), number_(number) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
  }
  // Returns the run of non-blank bytes at the cursor, and fails instead of returning an empty
  // word, so callers may read the first character without a check.
  std::string_view Next(const char* what) {
    SkipBlanks();
    if (pos_ >= line_.size()) Fail(std::string("缺少") + what);
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  // Takes everything left, trimmed at both ends, and moves the cursor to the end, so an End() that
  // follows passes; an all-blank rest gives an empty string.
  std::string Rest() {
    SkipBlanks();
    std::string_view rest = line_.substr(pos_);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    pos_ = line_.size();
    return std::string(rest);
  }
  // The whole word must be consumed, so "12mm" is refused. The isfinite test also refuses "inf"
  // and "nan", which from_chars accepts and which would otherwise pass both range comparisons.
  double Number(const char* what, double low, double high) {
    const std::string_view word = Next(what);
    double value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
      Fail(std::string(what) + "不是数字：“" + std::string(word) + "”");
    }
    if (value < low || value > high) {
      char range[64];
      std::snprintf(range, sizeof range, "%g 到 %g", low, high);
      Fail(std::string(what) + "超出范围（" + range + "）：“" + std::string(word) + "”");
    }
    return value;
  }
  // from_chars reports an int overflow as an error code, so a huge word fails as "not an integer"
  // rather than as out of range.
  int Integer(const char* what, int low, int high) {
    const std::string_view word = Next(what);
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) {
      Fail(std::string(what) + "不是整数：“" + std::string(word) + "”");
    }
    if (value < low || value > high) {
      Fail(std::string(what) + "超出范围（" + std::to_string(low) + " 到 " + std::to_string(high) +
           "）：“" + std::string(word) + "”");
    }
    return value;
  }
  // Called after statements with a fixed argument list, so stray trailing words are refused
  // instead of silently ignored.
  void End() {
    if (!AtEnd()) Fail("多余的内容：“" + Rest() + "”");
  }
  [[noreturn]] void Fail(const std::string& message) const { throw DesignError(number_, message); }

 private:
  // Blanks include '\r', so the CR of a CRLF line end is skipped like a space.
  void SkipBlanks() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
  }
  std::string_view line_;
  int number_;
  std::size_t pos_ = 0;
};

// Case-insensitive; on an unknown word *align is left as it was, and the caller decides what that
// means.
bool ParseAlign(std::string_view word, Align* align) {
  const std::string w = Lower(word);
  if (w == "left")
    *align = Align::kLeft;
  else if (w == "center")
    *align = Align::kCenter;
  else if (w == "right")
    *align = Align::kRight;
  else
    return false;
  return true;
}

// The inverse of ParseAlign, producing the lower-case words it reads back.
const char* AlignName(Align align) {
  return align == Align::kCenter ? "center" : align == Align::kRight ? "right" : "left";
}

// A field name: letters, digits, '_' and any non-ASCII byte (field names may be Chinese).
void CheckField(Words& words, std::string_view field) {
  // Next never returns an empty word, so at least one byte is always checked.
  for (char c : field) {
    const auto u = static_cast<unsigned char>(c);
    const bool ok = (u >= 0x80) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                    (c >= 'A' && c <= 'Z') || c == '_';
    if (!ok) words.Fail("字段名不合法：“" + std::string(field) + "”");
  }
}

// Each line sets one slot only, so left, center and right come from separate lines. A repeated
// position overwrites the slot, and an empty TEXT clears it.
void SetPageText(Words& words, PageText& text) {
  Align align = Align::kLeft;
  const std::string_view where = words.Next("位置（left、center 或 right）");
  if (!ParseAlign(where, &align)) words.Fail("位置不合法：“" + std::string(where) + "”");
  std::string value = words.Rest();
  (align == Align::kLeft     ? text.left
   : align == Align::kCenter ? text.center
                             : text.right) = std::move(value);
}

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx
    // 3, 11110xxx 4. A lone continuation byte gets 0 and is refused.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Leads 0xC0 and 0xC1 are refused, and so is a sequence that runs past the end of the text.
    if (n == 0 || (n > 1 && c < 0xC2) || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// %.17g keeps enough digits that reading the text back gives the same double, which the round trip
// of FormatDesign and ParseDesign depends on.
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

DesignError::DesignError(int line, const std::string& message)
    : std::runtime_error(line > 0
                             ? "打印格式无法读取：第 " + std::to_string(line) + " 行，" + message
                             : "打印格式无法读取：" + message),
      line_(line) {}

Design ParseDesign(std::string_view text) {
  if (text.size() > kMaxDesignBytes) throw DesignError(0, "内容超过 64 KB");
  if (!ValidUtf8(text)) throw DesignError(0, "内容不是有效的 UTF-8 文字");
  Design design;
  DesignBand* band = nullptr;
  int number = 0;
  std::size_t start = 0;
  // The <= lets a text without a final newline still yield its last line. A final newline, or an
  // empty text, yields one more empty line, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.size() > kMaxLineBytes) throw DesignError(number, "行太长");
    if (line.find('\0') != std::string_view::npos) throw DesignError(number, "含有空字符");
    Words words(line, number);
    if (words.AtEnd()) continue;
    const std::string_view first = words.Next("关键字");
    // Only the first character of the first word is tested, so "#note" and "# note" are both
    // comments.
    if (first[0] == '#') continue;
    const std::string keyword = Lower(first);

    // The pointer is set again right after each emplace_back, and nothing else grows bands, so
    // vector growth never leaves it dangling.
    auto needBand = [&]() -> DesignBand& {
      if (band == nullptr) words.Fail("“" + keyword + "”必须写在 band 之后");
      return *band;
    };

    if (keyword == "title") {
      design.title = words.Rest();
    } else if (keyword == "page") {
      const std::string orientation = Lower(words.Next("方向（portrait 或 landscape）"));
      if (orientation == "portrait")
        design.landscape = false;
      else if (orientation == "landscape")
        design.landscape = true;
      else
        words.Fail("方向不合法：“" + orientation + "”");
      // The paper size is optional but comes as a pair: a width without a height fails in Number
      // with "missing".
      if (!words.AtEnd()) {
        design.paperWidthMm = words.Number("纸宽", 50, 2000);
        design.paperHeightMm = words.Number("纸高", 50, 2000);
      }
      words.End();
    } else if (keyword == "margins") {
      design.marginLeftMm = words.Number("左边距", 0, 100);
      design.marginTopMm = words.Number("上边距", 0, 100);
      design.marginRightMm = words.Number("右边距", 0, 100);
      design.marginBottomMm = words.Number("下边距", 0, 100);
      words.End();
    } else if (keyword == "font") {
      const std::string_view name = words.Next("字体名");
      // The font name is a single word, so a name containing blanks cannot be written.
      design.fontName = std::string(name);
      design.fontSize = words.Integer("字号", 4, 72);
      // A later font line without "bold" clears the bold set by an earlier one.
      design.fontBold = false;
      if (!words.AtEnd()) {
        const std::string style = Lower(words.Next("字形"));
        if (style != "bold") words.Fail("字形不合法：“" + style + "”");
        design.fontBold = true;
      }
      words.End();
    } else if (keyword == "header") {
      SetPageText(words, design.header);
    } else if (keyword == "footer") {
      SetPageText(words, design.footer);
    } else if (keyword == "band") {
      // The table number is bounded by kMaxBands, so it always lies in 1..16.
      const int table = words.Integer("数据表序号", 1, static_cast<int>(kMaxBands));
      words.End();
      if (design.bands.size() >= kMaxBands) words.Fail("数据带太多");
      design.bands.emplace_back();
      band = &design.bands.back();
      band->table = table;
    } else if (keyword == "column") {
      DesignBand& b = needBand();
      if (b.columns.size() >= kMaxColumns) words.Fail("列太多");
      DesignColumn column;
      column.field = std::string(words.Next("字段名"));
      CheckField(words, column.field);
      column.widthMm = words.Number("列宽", 1, 1000);
      // The alignment is optional. "column Amount 25 right 金额" sets right and caption 金额, while
      // "column Amount 25 金额" keeps left and takes the whole rest as caption.
      if (!words.AtEnd()) {
        const std::string rest = words.Rest();
        Words tail(rest, number);
        const std::string_view maybeAlign = tail.Next("对齐");
        if (ParseAlign(maybeAlign, &column.align)) {
          column.caption = tail.Rest();
        } else {
          column.caption = rest;
        }
      }
      // Runs when there is no tail and also when the tail was only an alignment word.
      if (column.caption.empty()) column.caption = column.field;
      b.columns.push_back(std::move(column));
    } else if (keyword == "group") {
      DesignBand& b = needBand();
      if (!b.groupField.empty()) words.Fail("一个数据带只能分一次组");
      b.groupField = std::string(words.Next("分组字段"));
      CheckField(words, b.groupField);
      const std::string label = words.Rest();
      // An empty label keeps the default caption instead of clearing it.
      if (!label.empty()) b.groupLabel = label;
    } else if (keyword == "sum") {
      DesignBand& b = needBand();
      DesignBand::Sum sum;
      sum.field = std::string(words.Next("合计字段"));
      CheckField(words, sum.field);
      if (!words.AtEnd()) sum.decimals = words.Integer("小数位数", 0, 6);
      words.End();
      bool isColumn = false;
      // The field must be a column declared above this sum line in the same band, so the order of
      // lines matters.
      for (const DesignColumn& c : b.columns) isColumn = isColumn || c.field == sum.field;
      if (!isColumn) words.Fail("合计字段“" + sum.field + "”不是本数据带的列");
      for (const DesignBand::Sum& s : b.sums) {
        if (s.field == sum.field) words.Fail("字段“" + sum.field + "”重复合计");
      }
      b.sums.push_back(std::move(sum));
    } else if (keyword == "total") {
      DesignBand& b = needBand();
      b.total = true;
      const std::string label = words.Rest();
      if (!label.empty()) b.totalLabel = label;
    } else {
      words.Fail("未知的关键字“" + std::string(first) + "”");
    }
  }
  // Orientation decides which paper side is the width. A4 landscape with default margins gives 297
  // - 15 - 15 = 267 mm wide and 210 - 30 = 180 mm high.
  const double printableWidth =
      (design.landscape ? std::max(design.paperWidthMm, design.paperHeightMm)
                        : std::min(design.paperWidthMm, design.paperHeightMm)) -
      design.marginLeftMm - design.marginRightMm;
  const double printableHeight =
      (design.landscape ? std::min(design.paperWidthMm, design.paperHeightMm)
                        : std::max(design.paperWidthMm, design.paperHeightMm)) -
      design.marginTopMm - design.marginBottomMm;
  if (printableWidth < 20 || printableHeight < 40) throw DesignError(0, "边距太大，页面放不下内容");
  return design;
}

// Page, margins and font lines are always written, even with default values. Column lines always
// carry an explicit alignment, so a caption that happens to be an alignment word is not taken as
// one when read back.
std::string FormatDesign(const Design& d) {
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\n"; };
  if (!d.title.empty()) line("title " + d.title);
  line(std::string("page ") + (d.landscape ? "landscape " : "portrait ") + Number(d.paperWidthMm) +
       " " + Number(d.paperHeightMm));
  line("margins " + Number(d.marginLeftMm) + " " + Number(d.marginTopMm) + " " +
       Number(d.marginRightMm) + " " + Number(d.marginBottomMm));
  line("font " + d.fontName + " " + std::to_string(d.fontSize) + (d.fontBold ? " bold" : ""));
  auto pageText = [&](const char* keyword, const PageText& t) {
    if (!t.left.empty()) line(std::string(keyword) + " left " + t.left);
    if (!t.center.empty()) line(std::string(keyword) + " center " + t.center);
    if (!t.right.empty()) line(std::string(keyword) + " right " + t.right);
  };
  pageText("header", d.header);
  pageText("footer", d.footer);
  for (const DesignBand& b : d.bands) {
    line("band " + std::to_string(b.table));
    for (const DesignColumn& c : b.columns) {
      line("column " + c.field + " " + Number(c.widthMm) + " " + AlignName(c.align) + " " +
           c.caption);
    }
    if (!b.groupField.empty()) line("group " + b.groupField + " " + b.groupLabel);
    for (const DesignBand::Sum& s : b.sums) {
      line("sum " + s.field + " " + std::to_string(s.decimals));
    }
    if (b.total) line("total " + b.totalLabel);
  }
  return out;
}

// With page 3, "第 {page} 页" becomes "第 3 页". An unknown name such as "{x}" is copied a byte at a
// time, and a '{' with no '}' after it prints as it is.
std::string ExpandPageText(std::string_view text, int page, int pages, std::string_view date,
                           std::string_view title) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        // An unknown name resumes scanning at the byte after '{', so in "{x{page}" the inner
        // "{page}" is still replaced.
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool known = true;
        if (name == "page")
          out += std::to_string(page);
        else if (name == "pages")
          out += std::to_string(pages);
        else if (name == "date")
          out += date;
        else if (name == "title")
          out += title;
        else
          known = false;
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace rptkit
