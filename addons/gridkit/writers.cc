// Export file formats.
#include "addons/gridkit/writers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"

namespace gridkit {

// The first loop stops at the first reserved byte; when it reaches the end, the text goes out
// unquoted. Example: `say "hi"` finds a quote at index 4, appends `say "` and an extra quote, then
// finds one in `hi"`, appends it doubled, and closes. The result is "say ""hi""" in quotes.
void AppendCsvField(std::string& out, std::string_view text) {
  // One pass over the bytes: find_first_of would scan the four reserved bytes for every byte.
  std::size_t i = 0;
  while (i < text.size() && text[i] != '"' && text[i] != ',' && text[i] != '\r' &&
         text[i] != '\n') {
    ++i;
  }
  if (i == text.size()) {
    out.append(text);
    return;
  }
  // Quoted, with each quote doubled: the stretches between quotes go out whole.
  out += '"';
  for (;;) {
    // Each search runs over the shrinking view, so every byte is examined only once.
    const std::size_t quote = text.find('"');
    if (quote == std::string_view::npos) break;
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out += '"';
}

// Only the bytes just appended, from start on, are rewritten, so earlier content of out is never
// touched.
void AppendTabField(std::string& out, std::string_view text) {
  // The form has no quoting: a tab, CR or LF inside a cell becomes a space.
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t k = start; k < out.size(); ++k) {
    char& c = out[k];
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
}

namespace {

// text maps an index to a string_view, so titles and cells share one separator loop. A line always
// ends with CR LF, so a count of zero still writes "\r\n".
template <typename Text>
void AppendLine(std::string& out, Delimited form, std::size_t count, Text text) {
  for (std::size_t i = 0; i < count; ++i) {
    if (form == Delimited::kCsv) {
      if (i > 0) out += ',';
      AppendCsvField(out, text(i));
    } else {
      if (i > 0) out += '\t';
      AppendTabField(out, text(i));
    }
  }
  out += "\r\n";
}

std::string DelimitedText(const Table& table, Delimited form) {
  std::string out;
  // The reserve is only a capacity estimate of about 12 bytes per cell plus 64 for the titles; the
  // output may grow past it.
  out.reserve(table.rows.size() * table.columns.size() * 12 + 64);
  AppendTitleLine(out, form, table.columns);
  for (const std::vector<Cell>& row : table.rows) AppendCellLine(out, form, row);
  // A footer gets a line only when it has cells, so an empty footer leaves no trailing empty
  // record.
  if (!table.footer.empty()) AppendCellLine(out, form, table.footer);
  return out;
}

}  // namespace

void AppendTitleLine(std::string& out, Delimited form, const std::vector<TableColumn>& columns) {
  AppendLine(out, form, columns.size(),
             [&](std::size_t i) -> std::string_view { return columns[i].title; });
}

void AppendCellLine(std::string& out, Delimited form, const std::vector<Cell>& cells) {
  AppendLine(out, form, cells.size(),
             [&](std::size_t i) -> std::string_view { return cells[i].text; });
}

std::string CsvText(const Table& table) { return DelimitedText(table, Delimited::kCsv); }

std::string TabText(const Table& table) { return DelimitedText(table, Delimited::kTab); }

// The code page is read on every call, but the memo is keyed by bytes alone, so stored runs hold
// the conversion of the code page current when they were stored.
void Utf8Appender::Append(std::string& out, std::string_view host) {
  const int codePage = core::HostCodePage();
  // 65001 is the UTF-8 code page, so the whole goes to the converter at once and the memo is never
  // used.
  if (codePage == 65001) {  // already UTF-8: only the whole is checked the same way
    out += core::HostToUtf8(host);
    return;
  }
  // Enough for the different texts of any export; past it runs are converted but not kept.
  constexpr std::size_t kMemoLimit = std::size_t{1} << 14;
  std::size_t pos = 0;
  while (pos < host.size()) {
    std::size_t end = pos;
    while (end < host.size() && static_cast<unsigned char>(host[end]) < 0x80) ++end;
    out.append(host.substr(pos, end - pos));
    pos = end;
    if (pos == host.size()) break;
    // A trail byte of a double-byte character may be ASCII: step by characters, and end the run
    // before the first character that begins with an ASCII byte.
    while (end < host.size() && static_cast<unsigned char>(host[end]) >= 0x80) {
      end += std::max<std::size_t>(1, core::CharLength(host, end, codePage));
    }
    // A lead byte at the very end can report a length that reaches past the text, so end is
    // clamped to size.
    end = std::min(end, host.size());
    const std::string_view run = host.substr(pos, end - pos);
    // The transparent Hash and std::equal_to<> let the string_view be looked up without building a
    // std::string. One is built only when a new run is stored.
    if (const auto it = memo_.find(run); it != memo_.end()) {
      out += it->second;
    } else if (memo_.size() < kMemoLimit) {
      // emplace returns an iterator to the stored conversion, which is appended without converting
      // a second time.
      out += memo_.emplace(std::string(run), core::HostToUtf8(run)).first->second;
    } else {
      out += core::HostToUtf8(run);
    }
    pos = end;
  }
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  // The escape works on bytes: any byte at or above 0x80 passes unchanged, so multibyte text keeps
  // its encoding.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string HtmlText(const Table& table, std::string_view title) {
  std::string out;
  out.reserve(table.rows.size() * table.columns.size() * 24 + 512);
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(out, title);
  out +=
      "</title>\n<style>table{border-collapse:collapse}th,td{border:1px solid #888;"
      "padding:2px 4px;white-space:pre-wrap}th{font-weight:bold}</style>\n</head>\n<body>\n"
      "<table>\n<thead>\n<tr>";
  for (const TableColumn& column : table.columns) {
    out += "<th>";
    AppendHtmlEscaped(out, column.title);
    out += "</th>";
  }
  out += "</tr>\n</thead>\n<tbody>\n";
  // Each row writes only as many cells as it holds, with no padding to the column count. Number
  // cells are right-aligned.
  auto row = [&out](const std::vector<Cell>& cells) {
    out += "<tr>";
    for (const Cell& cell : cells) {
      // The pre-wrap style set above keeps LF inside cells visible, since the escape leaves LF as
      // it is.
      out += cell.kind == CellKind::kNumber ? "<td align=\"right\">" : "<td>";
      AppendHtmlEscaped(out, cell.text);
      out += "</td>";
    }
    out += "</tr>\n";
  };
  for (const std::vector<Cell>& cells : table.rows) row(cells);
  out += "</tbody>\n";
  if (!table.footer.empty()) {
    out += "<tfoot>\n";
    row(table.footer);
    out += "</tfoot>\n";
  }
  out += "</table>\n</body>\n</html>\n";
  return out;
}

void AppendRtfEscaped(std::string& out, std::string_view utf8) {
  // The text is converted to UTF-16 first, so every character beyond ASCII is handled as one or
  // two code units.
  const std::u16string units = core::ToUtf16(utf8, core::kCodePageUtf8);
  for (char16_t u : units) {
    if (u == u'\\' || u == u'{' || u == u'}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == u'\n') {
      out += "\\line ";
    } else if (u == u'\r') {
      // CR is dropped, so a CR LF pair yields a single \line.
      continue;
    } else if (u == u'\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else {
      // RTF takes \uN as a signed 16-bit number; "?" is the one-byte fallback that \uc1 skips.
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%d?", static_cast<int>(static_cast<int16_t>(u)));
      out += buffer;
    }
  }
}

std::string RtfText(const Table& table) {
  std::string out;
  out.reserve(table.rows.size() * table.columns.size() * 24 + 512);
  out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\n";
  std::string rowHead = "\\trowd\\trgaph60";
  int right = 0;
  for (const TableColumn& column : table.columns) {
    // Right edges add up, with widths under 8 px raised to 8 and 15 twips per pixel (1440 / 96).
    // Widths 64 and 100 give 960 and 2460.
    right += std::max(column.width, 8) * 15;  // twips at 96 pixels per inch
    rowHead += "\\cellx" + std::to_string(right);
  }
  rowHead += '\n';
  // The same row head, with every column edge, goes before each row, whatever the row's own cell
  // count. Only the title row is bold.
  auto row = [&](auto count, auto text, bool bold) {
    out += rowHead;
    for (std::size_t i = 0; i < count; ++i) {
      out += bold ? "\\pard\\intbl{\\b " : "\\pard\\intbl{";
      AppendRtfEscaped(out, text(i));
      out += "}\\cell\n";
    }
    out += "\\row\n";
  };
  row(
      table.columns.size(),
      [&](std::size_t i) -> std::string_view { return table.columns[i].title; }, true);
  for (const std::vector<Cell>& cells : table.rows) {
    row(
        cells.size(), [&](std::size_t i) -> std::string_view { return cells[i].text; }, false);
  }
  if (!table.footer.empty()) {
    row(
        table.footer.size(),
        [&](std::size_t i) -> std::string_view { return table.footer[i].text; }, false);
  }
  out += "\\pard\n}\n";
  return out;
}

namespace {

// Splits a serial date-time into parts and folds the milliseconds into fractional seconds, so 30 s
// and 500 ms become 30.5.
lxw_datetime ToLxw(double value) {
  const core::DateParts p = core::DecodeDateTime(value);
  lxw_datetime d;
  d.year = p.year;
  d.month = p.month;
  d.day = p.day;
  d.hour = p.hour;
  d.min = p.minute;
  d.sec = p.second + p.millisecond / 1000.0;
  return d;
}

}  // namespace

// error must point somewhere, since it is written on each failure. Rows are written strictly in
// order for constant_memory: titles in row 0, data from row 1, and the footer right after the last
// data row.
bool WriteXlsx(const Table& table, const std::string& path, std::string* error) {
  lxw_workbook_options options = {};
  // Rows go out in order, so the sheet streams to disk instead of being held as a cell tree.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) {
    *error = "cannot create the workbook";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "yyyy-mm-dd");
  lxw_format* timeFormat = workbook_add_format(book);
  format_set_num_format(timeFormat, "hh:mm:ss");
  lxw_format* dateTimeFormat = workbook_add_format(book);
  format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

  lxw_error failure = LXW_NO_ERROR;
  // Only the first error is kept, and writing goes on, so workbook_close below still runs after a
  // failed cell.
  auto check = [&failure](lxw_error e) {
    if (failure == LXW_NO_ERROR && e != LXW_NO_ERROR) failure = e;
  };
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    // Excel widths count characters of the default font, about 7 pixels each.
    check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                               std::max(table.columns[c].width, 8) / 7.0, nullptr));
  }
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                 table.columns[c].title.c_str(), bold));
  }
  auto writeRow = [&](lxw_row_t r, const std::vector<Cell>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.kind) {
        // Empty cells write nothing and leave the sheet cell blank.
        case CellKind::kEmpty:
          break;
        case CellKind::kText:
          check(worksheet_write_string(sheet, r, col, cell.text.c_str(), nullptr));
          break;
        case CellKind::kNumber:
          check(worksheet_write_number(sheet, r, col, cell.value, nullptr));
          break;
        case CellKind::kDate:
        case CellKind::kTime:
        case CellKind::kDateTime: {
          lxw_format* f = cell.kind == CellKind::kDate   ? dateFormat
                          : cell.kind == CellKind::kTime ? timeFormat
                                                         : dateTimeFormat;
          if (cell.kind == CellKind::kTime) {
            // A bare time is the fraction of a day; the date parts would give 1899-12-30.
            check(worksheet_write_number(sheet, r, col, cell.value, f));
          } else {
            lxw_datetime d = ToLxw(cell.value);
            check(worksheet_write_datetime(sheet, r, col, &d, f));
          }
          break;
        }
      }
    }
  };
  lxw_row_t r = 1;
  for (const std::vector<Cell>& cells : table.rows) writeRow(r++, cells);
  if (!table.footer.empty()) writeRow(r, table.footer);
  // The close result goes through check too, since the file is completed there.
  const lxw_error closed = workbook_close(book);
  check(closed);
  if (failure != LXW_NO_ERROR) {
    *error = lxw_strerror(failure);
    return false;
  }
  return true;
}

}  // namespace gridkit
