// Taking the grid as shown.
#include "addons/gridkit/grid_table.h"

#include "addons/gridkit/writers.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/db_grid.h"

namespace gridkit {

namespace {

// Multi-row titles hold their levels split at "|"; a file shows them on one line.
std::string ShownTitle(const vcl::DBGrid& grid, const std::string& title) {
  if (!grid.UseMultiTitle() || title.find('|') == std::string::npos) return title;
  std::string out;
  for (char c : title) {
    if (c == '|') {
      out += " / ";
    } else {
      out += c;
    }
  }
  return out;
}

CellKind ValueKind(const vcl::Column& column, const dataset::Field* field) {
  if (field == nullptr || !column.KeyList().empty() || !column.PickList().empty()) {
    return CellKind::kText;
  }
  switch (dataset::StorageOf(field->DataType())) {
    case dataset::StorageClass::kWhole:
    case dataset::StorageClass::kFloat:
    case dataset::StorageClass::kCurrency:
      return CellKind::kNumber;
    case dataset::StorageClass::kDate:
      if (field->DataType() == dataset::FieldType::kDate) return CellKind::kDate;
      if (field->DataType() == dataset::FieldType::kTime) return CellKind::kTime;
      return CellKind::kDateTime;
    default:
      return CellKind::kText;
  }
}

}  // namespace

Cell TextCell(std::string text) {
  Cell cell;
  cell.kind = text.empty() ? CellKind::kEmpty : CellKind::kText;
  cell.text = std::move(text);
  return cell;
}

Table SnapshotGrid(vcl::DBGrid& grid, TextEncoding encoding, CellTexts texts) {
  Table table;
  Table head = SnapshotGrid(grid, encoding, texts, [&table](const Table&, std::vector<Cell>& row) {
    table.rows.push_back(std::move(row));
  });
  table.columns = std::move(head.columns);
  table.footer = std::move(head.footer);
  return table;
}

Table SnapshotGrid(vcl::DBGrid& grid, TextEncoding encoding, CellTexts texts, const RowSink& sink) {
  // Host texts pass through without a copy; only UTF-8 tables pay for a conversion.
  auto text = [encoding](std::string host) -> std::string {
    if (encoding == TextEncoding::kUtf8) return core::HostToUtf8(host);
    return host;
  };
  Table table;
  dataset::ClientDataSet* data = grid.DataSet();
  if (data == nullptr) return table;
  const std::vector<vcl::Column*> columns = grid.VisibleColumns();
  std::vector<CellKind> kinds;
  std::vector<dataset::Field*> fields;
  std::vector<bool> ownText;  // the field's display text is the cell's (no pick list)
  for (vcl::Column* column : columns) {
    table.columns.push_back({text(ShownTitle(grid, column->Title())), column->Width()});
    fields.push_back(column->GetField());
    kinds.push_back(ValueKind(*column, fields.back()));
    ownText.push_back(fields.back() != nullptr && column->PickList().empty() &&
                      column->KeyList().empty());
  }
  // The rows are read in place (a peek per row, in the shown order): the cursor stays where it is,
  // so no scroll event fires and no control on the source hears of the export. As before, a
  // dataset that is being edited gives no rows.
  const bool editing = data->State() == dataset::DataSetState::kEdit ||
                       data->State() == dataset::DataSetState::kInsert;
  const int count = editing ? 0 : data->RecordCount();
  std::vector<Cell> row;
  for (int recNo = 1; recNo <= count; ++recNo) {
    const dataset::RowPeek peek(*data, recNo);
    row.resize(columns.size());  // a sink that took the cells left the vector empty
    for (std::size_t i = 0; i < columns.size(); ++i) {
      Cell& cell = row[i];
      cell.kind = CellKind::kEmpty;
      cell.text.clear();
      cell.value = 0.0;
      const dataset::Field* field = fields[i];
      if (field != nullptr && field->IsNull()) continue;
      cell.kind = kinds[i];
      const bool wantsValue = texts != CellTexts::kTextsOnly;
      if (wantsValue && cell.kind == CellKind::kNumber) {
        cell.value = field->AsFloat();
      } else if (wantsValue && (cell.kind == CellKind::kDate || cell.kind == CellKind::kTime ||
                                cell.kind == CellKind::kDateTime)) {
        cell.value = field->AsDateTime();
      }
      const bool isValue = cell.kind != CellKind::kText;
      if (isValue && texts == CellTexts::kTextCellsOnly) continue;
      // The column would look its field up by name for every cell; the field is known.
      cell.text = text(ownText[i]         ? field->DisplayText()
                       : field != nullptr ? columns[i]->DisplayText(*field)
                                          : std::string());
      if (!isValue && cell.text.empty()) cell.kind = CellKind::kEmpty;
    }
    sink(table, row);
  }
  if (grid.FooterRowCount() > 0) {
    bool any = false;
    std::vector<Cell> footer;
    for (vcl::Column* column : columns) {
      const vcl::ColumnFooter& f = column->Footer();
      Cell cell = TextCell(text(grid.FooterText(*column)));
      if (f.valueType == vcl::FooterValueType::kSum && grid.SumListActive()) {
        cell.kind = CellKind::kNumber;
        cell.value = grid.FooterSum(*column);
      }
      any = any || cell.kind != CellKind::kEmpty;
      footer.push_back(std::move(cell));
    }
    if (any) table.footer = std::move(footer);
  }
  return table;
}

std::string GridDelimitedText(vcl::DBGrid& grid, Delimited form) {
  std::string out;
  bool titled = false;
  const Table head = SnapshotGrid(
      grid, TextEncoding::kHost, CellTexts::kTextsOnly,
      [&](const Table& h, std::vector<Cell>& row) {
        if (!titled) {
          // A first guess at the size saves most of the regrowing of a large export.
          const int rows = grid.DataSet() != nullptr ? grid.DataSet()->RecordCount() : 0;
          out.reserve(static_cast<std::size_t>(rows) * h.columns.size() * 12 + 64);
          AppendTitleLine(out, form, h.columns);
          titled = true;
        }
        AppendCellLine(out, form, row);
      });
  if (!titled) AppendTitleLine(out, form, head.columns);
  if (!head.footer.empty()) AppendCellLine(out, form, head.footer);
  return out;
}

}  // namespace gridkit
