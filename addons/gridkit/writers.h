// The file formats of the exports, written from a taken table (grid_table.h). CSV, text and HTML
// keep the table's bytes (their reserved characters are ASCII); RTF and xlsx take UTF-8 tables.
//
//   CSV   RFC 4180: fields separated by ",", records ended by CR LF, a field that holds a quote,
//         a comma, a CR or a LF is quoted with its quotes doubled. Title line first, footer last.
//   text  tab-separated, records ended by CR LF; a tab, CR or LF inside a cell becomes a space
//         (the form has no quoting).
//   HTML  one UTF-8 document with a table (thead titles, tbody rows, tfoot footer); every text
//         escaped (& < > " ').
//   RTF   one table; characters beyond ASCII as \uN? escapes (UTF-16 code units, so characters
//         beyond the BMP as surrogate pairs), "\", "{" and "}" escaped, line breaks as \line.
//   xlsx  through libxlsxwriter: titles bold in the first row, numbers as numbers, dates and times
//         as date cells with a date picture, other cells as text, column widths from the grid.
//
// Thread safety: pure functions over their arguments.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addons/gridkit/grid_table.h"

namespace gridkit {

std::string CsvText(const Table& table);
std::string TabText(const Table& table);

// The lines of CsvText and TabText one at a time (each with its CR LF), for writing rows as they
// are taken.
enum class Delimited { kCsv, kTab };
void AppendTitleLine(std::string& out, Delimited form, const std::vector<TableColumn>& columns);
void AppendCellLine(std::string& out, Delimited form, const std::vector<Cell>& cells);

// The CSV or tab-separated text of the grid as shown, in the host code page: the bytes of
// CsvText/TabText(SnapshotGrid(grid, TextEncoding::kHost)), written row by row as the rows are
// taken instead of keeping the table (defined with SnapshotGrid).
std::string GridDelimitedText(vcl::DBGrid& grid, Delimited form);
std::string HtmlText(const Table& table, std::string_view title);
std::string RtfText(const Table& table);

// Writes the workbook to `path` (replacing it); false with a message on failure, in which case
// `path` may hold a partial file (the caller writes to a temporary file).
[[nodiscard]] bool WriteXlsx(const Table& table, const std::string& path, std::string* error);

// Appends host-code-page text as UTF-8: the bytes of core::HostToUtf8 of the whole, without the
// cost of converting a large export through the converter. Runs of ASCII are copied; each run of
// other characters is converted on its own and remembered, so that the few texts an export
// repeats on every row go through the converter once. Runs end on character boundaries
// (core::CharLength) and the host code pages convert without state across characters, so the
// pieces add up to the whole. One appender per export: the remembered runs belong to the host
// code page of the moment.
class Utf8Appender {
 public:
  void Append(std::string& out, std::string_view host);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> memo_;
};

// Escapes for one CSV field and one HTML text (exposed for the tests).
void AppendCsvField(std::string& out, std::string_view text);
void AppendTabField(std::string& out, std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);
void AppendRtfEscaped(std::string& out, std::string_view utf8);

}  // namespace gridkit
