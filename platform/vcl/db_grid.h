// The data grid over a data source, and its printable form.
//
// Columns. A column shows one field: title (with a title button), width, alignment, visibility,
// read-only flag and colour of its own, a pick list with a parallel key list (the field holds the
// key, the cell shows the pick text), check boxes (the first key is "checked", the second
// "unchecked", any other value is grayed), an ellipsis button with its click event, and a footer
// (nothing, the sum of the field over the shown rows in a number picture, or a fixed text).
//
// Titles. With multi-row titles on, a title is split at "|" into levels: neighbouring columns
// whose titles begin with the same levels share those cells, and each title's last level fills
// the rows left below it. `TitleCells` gives the resulting cells; `TitleRowCount` the rows.
//
// Sort marking. Columns carry a marker (none, ascending, descending) and the grid keeps the marked
// columns in marking order. With automatic marking on, a person's click on a title button marks
// that column: a click on an unmarked column marks it ascending, on a marked one turns its
// direction; without multi-column marking (or without Ctrl) every other mark is cleared, with it
// and Ctrl the column is added to (or turned within) the marked ones. Then onSortMarkingChanged
// fires, then onTitleBtnClick. Markers set from code fire nothing.
//
// Footers are computed when asked for. A sum adds the shown rows up in the shown order (float
// totals may differ in the last digit in another order, and the footer shows what the rows
// shown add up to). The values are read in place where the rows lie in memory
// (ClientDataSet::PeekRowsInMemoryOrder) without moving the cursor: no scroll event fires (a
// master's after-scroll would re-query its details for every row) and the other controls on the
// source hear nothing; they are then added in the shown order.
//
// A sum belongs to its field, not to the column, and is kept until the dataset's rows change
// (ClientDataSet::RowsVersion), so rebuilt columns reuse it. A new order of the same rows reuses
// it only when the total cannot depend on the order: every value a multiple of one power of two
// 2^e and the magnitudes adding up to less than 2^(53+e), so that every partial sum in any order
// is exact (whole numbers, quarters and the like; not decimal fractions). A dataset that is being
// edited is not read: the last sums stay.
//
// Selected rows (multi-select on) are bookmarks, kept in bookmark order; they are dropped when the
// dataset closes or reloads, and rows that are no longer visible are left out when read.
//
// Thread safety: none; user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/client_dataset.h"
#include "platform/vcl/component.h"
#include "platform/vcl/db_controls.h"

namespace vcl {

enum class SortMarker { kNone, kAscending, kDescending };
enum class FooterValueType { kNone, kSum, kStaticText };
// kAuto: a drop-down when the column has a pick list, nothing otherwise.
enum class ColumnButtonStyle { kAuto, kNone, kEllipsis };
enum class CheckState { kUnchecked, kChecked, kGrayed };

struct ColumnFooter {
  FooterValueType valueType = FooterValueType::kNone;
  std::string value;          // the fixed text
  std::string displayFormat;  // number picture of a sum (core::FormatFloat); "" general form
  Alignment alignment = Alignment::kLeft;
};

class DBGrid;

class Column {
 public:
  Column(DBGrid& grid) : grid_(grid) {}
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  DBGrid& Grid() const { return grid_; }
  int Index() const;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string_view v);
  // The field in the grid's open dataset; nullptr when there is none.
  dataset::Field* GetField() const;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view v);
  bool TitleButton() const { return titleButton_; }
  void SetTitleButton(bool v) { titleButton_ = v; }
  Alignment TitleAlignment() const { return titleAlignment_; }
  void SetTitleAlignment(Alignment v) { titleAlignment_ = v; }
  SortMarker GetSortMarker() const { return sortMarker_; }
  // From code: no event. Marking appends the column to the marked ones, kNone removes it.
  void SetSortMarker(SortMarker marker);
  // 1-based position among the marked columns; 0 when unmarked.
  int SortIndex() const;

  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }
  Alignment GetAlignment() const { return alignment_; }
  void SetAlignment(Alignment v) { alignment_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  Color GetColor() const { return color_; }
  void SetColor(Color v) { color_ = v; }

  std::vector<std::string>& PickList() { return pickList_; }
  const std::vector<std::string>& PickList() const { return pickList_; }
  std::vector<std::string>& KeyList() { return keyList_; }
  const std::vector<std::string>& KeyList() const { return keyList_; }
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool v) { checkboxes_ = v; }
  ColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(ColumnButtonStyle v) { buttonStyle_ = v; }
  std::function<void(Column&)> onEditButtonClick;

  ColumnFooter& Footer() { return footer_; }
  const ColumnFooter& Footer() const { return footer_; }
  // Changing the footer from code: call to drop a kept sum.
  void FooterChanged();

  // The cell of the current row as shown: "" without field or row; the pick text for a key of
  // the key list; the field's display text otherwise.
  std::string DisplayText() const;
  // The same for the column's field when the caller already holds it (GetField looks the field
  // up by name, which a walk over every cell should not do once per cell).
  std::string DisplayText(const dataset::Field& field) const;
  // Check state of the current row (check-box columns).
  CheckState GetCheckState() const;
  // Whether a person may change the cell (grid and column writable, field writable).
  bool CanModify() const;

  // A person's operations on the current row's cell; false when refused.
  bool UserToggleCheck();
  bool UserPick(int index);
  bool UserType(std::string_view text);
  // The ellipsis button: fires onEditButtonClick; false without such a button or when refused.
  bool UserClickEditButton();

 private:
  friend class DBGrid;
  DBGrid& grid_;
  std::string fieldName_;
  std::string title_;
  bool titleButton_ = false;
  Alignment titleAlignment_ = Alignment::kLeft;
  SortMarker sortMarker_ = SortMarker::kNone;
  int width_ = 64;
  Alignment alignment_ = Alignment::kLeft;
  bool visible_ = true;
  bool readOnly_ = false;
  Color color_ = kClWindow;
  std::vector<std::string> pickList_;
  std::vector<std::string> keyList_;
  bool checkboxes_ = false;
  ColumnButtonStyle buttonStyle_ = ColumnButtonStyle::kAuto;
  ColumnFooter footer_;
};

struct TitleCell {
  int row = 0;  // 0 is the top title row
  int rowSpan = 1;
  int firstColumn = 0;  // index among the visible columns
  int columnSpan = 1;
  std::string text;
  friend bool operator==(const TitleCell&, const TitleCell&) = default;
};

class DBGrid : public Control {
 public:
  explicit DBGrid(Component* owner = nullptr);
  ~DBGrid() override;

  DataSource* GetDataSource() const { return source_; }
  void SetDataSource(DataSource* source);
  // The open dataset of the data source; nullptr otherwise.
  dataset::ClientDataSet* DataSet() const;

  // ---- columns
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  Column& Columns(int index) const { return *columns_.at(static_cast<std::size_t>(index)); }
  Column& AddColumn();
  void DeleteColumn(int index);
  void ClearColumns();
  // The first column of that field (ASCII case ignored), or nullptr.
  Column* FindColumn(std::string_view fieldName) const;
  std::vector<Column*> VisibleColumns() const;
  // The column of the cell cursor (-1: none).
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int index);
  Column* SelectedColumn() const;

  // Layout changes in a block (the display repaints once); counted.
  void BeginLayout() { ++layoutLock_; }
  void EndLayout() {
    if (layoutLock_ > 0) --layoutLock_;
  }
  bool LayoutLocked() const { return layoutLock_ > 0; }

  // ---- options
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool AllowInsert() const { return allowInsert_; }
  bool AllowUpdate() const { return allowUpdate_; }
  bool AllowDelete() const { return allowDelete_; }
  void SetAllowedOperations(bool insert, bool update, bool del) {
    allowInsert_ = insert;
    allowUpdate_ = update;
    allowDelete_ = del;
  }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool AutoSortMarking() const { return autoSortMarking_; }
  void SetAutoSortMarking(bool v) { autoSortMarking_ = v; }
  bool MultiSortMarking() const { return multiSortMarking_; }
  void SetMultiSortMarking(bool v) { multiSortMarking_ = v; }
  bool UseMultiTitle() const { return useMultiTitle_; }
  void SetUseMultiTitle(bool v) { useMultiTitle_ = v; }
  // Title rows the design asks for (at least); multi-row titles may need more.
  int TitleLines() const { return titleLines_; }
  void SetTitleLines(int v) { titleLines_ = v; }
  int FooterRowCount() const { return footerRowCount_; }
  void SetFooterRowCount(int v) { footerRowCount_ = v; }
  bool SumListActive() const { return sumListActive_; }
  void SetSumListActive(bool v);
  // The fixed area drawn flat (3D off).
  bool Flat() const { return flat_; }
  void SetFlat(bool v) { flat_ = v; }
  Color FixedColor() const { return fixedColor_; }
  void SetFixedColor(Color v) { fixedColor_ = v; }
  Color FooterColor() const { return footerColor_; }
  void SetFooterColor(Color v) { footerColor_ = v; }

  // ---- titles
  int TitleRowCount() const;
  std::vector<TitleCell> TitleCells() const;

  // ---- sort marking
  const std::vector<Column*>& SortMarkedColumns() const { return sortMarked_; }
  void ClearSortMarks();
  std::function<void(DBGrid&)> onSortMarkingChanged;
  std::function<void(DBGrid&, Column&)> onTitleBtnClick;
  // A person clicks the title of `column` (with Ctrl held or not); false when it has no button
  // or the grid is not showing and enabled.
  bool UserClickTitle(Column& column, bool ctrl = false);

  // ---- footers
  // The footer text of a column: "" for none (and for sums while the sum list is off), the fixed
  // text, or the sum in its picture.
  std::string FooterText(const Column& column) const;
  // The sum of a column's field over the shown rows (0 when there are none).
  double FooterSum(const Column& column) const;
  // Drops the kept sums (the next footer reads the rows again).
  void InvalidateFooters() { sumsValid_ = false; }

  // ---- selected rows
  std::vector<dataset::Bookmark> SelectedRows() const;
  int SelectedRowCount() const { return static_cast<int>(SelectedRows().size()); }
  bool CurrentRowSelected() const;
  // False when multi-select is off or there is no current row.
  bool SelectCurrentRow(bool select);
  bool ToggleCurrentRow() { return SelectCurrentRow(!CurrentRowSelected()); }
  void SelectAllRows();
  void ClearSelection() { selected_.clear(); }

  bool Focusable() const override { return true; }
  bool WantsReturns() const override { return true; }

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  friend class Column;
  class Link;
  void ComputeSums() const;
  void DataEvent(dataset::DataEvent event);
  void RemoveFromSortMarks(Column* column);

  DataSource* source_ = nullptr;
  std::unique_ptr<Link> link_;
  std::vector<std::unique_ptr<Column>> columns_;
  std::vector<Column*> sortMarked_;
  int selectedIndex_ = -1;
  int layoutLock_ = 0;

  bool readOnly_ = false;
  bool allowInsert_ = true, allowUpdate_ = true, allowDelete_ = true;
  bool multiSelect_ = false;
  bool autoSortMarking_ = false;
  bool multiSortMarking_ = false;
  bool useMultiTitle_ = false;
  int titleLines_ = 1;
  int footerRowCount_ = 0;
  bool sumListActive_ = false;
  bool flat_ = false;
  Color fixedColor_ = kClBtnFace;
  Color footerColor_ = kClWindow;

  mutable bool sumsValid_ = false;
  mutable bool walking_ = false;
  struct Sum {
    double total = 0.0;
    bool anyOrder = false;  // the same total in every order of the rows
  };
  // The sums by field index, of sumsData_ at its RowsVersion and ViewVersion when taken.
  mutable std::map<int, Sum> sums_;
  mutable const dataset::ClientDataSet* sumsData_ = nullptr;
  mutable std::uint64_t sumsRows_ = 0, sumsView_ = 0;
  std::vector<dataset::Bookmark> selected_;  // sorted
};

// Calls `visit` on every shown row of `data` in order, with the controls disabled and the scroll
// events held back, and puts the cursor back on its row. Nothing when the dataset is closed or
// being edited. Answers whether it walked.
bool WalkRows(dataset::ClientDataSet& data, const std::function<void()>& visit);

struct PageText {
  std::vector<std::string> left, center, right;
};

// The printable form of a grid. The document is the page header, the title rows, one line per
// shown row, the footer line and the page footer, as fixed-width text columns (text widths in
// bytes, which for the double-byte code pages is also their width on a fixed-pitch device); long
// grids are cut into pages of `RowsPerPage` rows, each with the header, titles and page footer,
// the footer line on the last.
class PrintDBGrid : public Component {
 public:
  explicit PrintDBGrid(Component* owner = nullptr);

  DBGrid* GetGrid() const { return grid_; }
  void SetGrid(DBGrid* grid);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view v) { title_ = std::string(v); }
  PageText& PageHeader() { return pageHeader_; }
  PageText& PageFooter() { return pageFooter_; }
  // Margins in millimetres (left, top, right, bottom).
  struct Margins {
    double left = 10, top = 10, right = 10, bottom = 10;
  };
  Margins& PageMargins() { return margins_; }
  int RowsPerPage() const { return rowsPerPage_; }
  void SetRowsPerPage(int v) { rowsPerPage_ = v > 0 ? v : 1; }

  // The document as text pages (no grid or no open dataset: no pages).
  std::vector<std::string> Pages() const;
  // Hands the pages to the responder's preview.
  void Preview();
  // Writes the pages to the installed printer; raises ComponentError when none is installed.
  void Print();

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  DBGrid* grid_ = nullptr;
  std::string title_;
  PageText pageHeader_, pageFooter_;
  Margins margins_;
  int rowsPerPage_ = 50;
};

}  // namespace vcl
