// Taking the grid as shown.
#include "addons/gridkit/grid_table.h"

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
  auto text = [encoding](std::string host) {
    return encoding == TextEncoding::kUtf8 ? core::HostToUtf8(host) : host;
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
  table.rows.reserve(static_cast<std::size_t>(data->RecordCount()));
  vcl::WalkRows(*data, [&] {
    std::vector<Cell> row(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      Cell& cell = row[i];
      const dataset::Field* field = fields[i];
      if (field != nullptr && field->IsNull()) continue;
      cell.kind = kinds[i];
      if (cell.kind == CellKind::kNumber) {
        cell.value = field->AsFloat();
      } else if (cell.kind == CellKind::kDate || cell.kind == CellKind::kTime ||
                 cell.kind == CellKind::kDateTime) {
        cell.value = field->AsDateTime();
      }
      const bool isValue = cell.kind != CellKind::kText;
      if (isValue && texts == CellTexts::kTextCellsOnly) continue;
      // The column would look its field up by name for every cell; the field is known.
      cell.text = text(ownText[i] ? field->DisplayText() : columns[i]->DisplayText());
      if (!isValue && cell.text.empty()) cell.kind = CellKind::kEmpty;
    }
    table.rows.push_back(std::move(row));
  });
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

}  // namespace gridkit
