// The grid's dataset as shown, taken once for an export: the visible columns in order with their
// titles and widths, one row of cells per shown row, and the footer line.
//
// Cells keep the display text and, for number and date fields that show their own value
// (no pick list), the value itself, so that a spreadsheet gets numbers as numbers and dates as
// dates. A null value is an empty cell.
//
// Thread safety: none; the grid belongs to the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vcl {
class DBGrid;
}

namespace gridkit {

enum class CellKind { kEmpty, kText, kNumber, kDate, kTime, kDateTime };

struct Cell {
  CellKind kind = CellKind::kEmpty;
  std::string text;    // as shown, in the table's text encoding ("" for kEmpty)
  double value = 0.0;  // kNumber: the number; kDate/kTime/kDateTime: days since 1899-12-30
};

struct TableColumn {
  std::string title;  // the levels of a multi-row title joined with " / "
  int width = 64;     // pixels
};

struct Table {
  std::vector<TableColumn> columns;
  std::vector<std::vector<Cell>> rows;  // each as wide as `columns`
  std::vector<Cell> footer;             // empty when the grid shows no footer
};

// A text cell (kEmpty for "").
Cell TextCell(std::string text);

enum class TextEncoding { kHost, kUtf8 };

// The grid's open dataset as shown; an empty table when it has none. The dataset's cursor is
// put back on its row. Texts are in the host code page or converted to UTF-8: formats whose
// reserved characters are all ASCII below 0x40 (CSV, text, HTML) are written in the host code page
// and converted once as a whole, which is safe because no byte of a multi-byte character of 936,
// 950 or 1252 is one of those characters, and much cheaper than a conversion per cell.
// kTextCellsOnly leaves the text of number and date cells empty (their value is kept): a
// spreadsheet writes the values, and formatting a text per cell would be wasted.
// kTextsOnly keeps the texts and no values: the delimited forms write texts only, and reading
// each number and date once more would be wasted.
enum class CellTexts { kAll, kTextCellsOnly, kTextsOnly };
Table SnapshotGrid(vcl::DBGrid& grid, TextEncoding encoding, CellTexts texts = CellTexts::kAll);

// The same taking, with each row handed to `sink` instead of kept: the returned table has the
// columns and the footer but no rows. `head` holds the columns when the sink is called. The row is
// one vector refilled for every row, so a sink that writes the cells out allocates nothing per
// row; a sink may move the cells away.
using RowSink = std::function<void(const Table& head, std::vector<Cell>& row)>;
Table SnapshotGrid(vcl::DBGrid& grid, TextEncoding encoding, CellTexts texts, const RowSink& sink);

}  // namespace gridkit
