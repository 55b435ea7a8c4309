// The data grid and its printable form.
#include "platform/vcl/db_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/core/number_format.h"
#include "platform/core/text.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"

namespace vcl {
namespace {

using dataset::Bookmark;
using dataset::ClientDataSet;
using dataset::DataSetState;

// Without multi titles, a title is one part even when it contains bars. With them it splits at '|'
// and keeps empty parts: "Sales|Q1" gives {"Sales", "Q1"}, "A||B" gives {"A", "", "B"}, and ""
// gives {""}. There is always at least one part.
std::vector<std::string> SplitTitle(std::string_view title, bool multi) {
  std::vector<std::string> parts;
  if (!multi) {
    parts.emplace_back(title);
    return parts;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = title.find('|', start);
    // For the last part, bar is npos, and substr with npos takes the rest of the title.
    parts.emplace_back(title.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

bool Editing(const ClientDataSet& data) {
  return data.State() == DataSetState::kEdit || data.State() == DataSetState::kInsert;
}

std::string Pad(std::string_view text, std::size_t width, Alignment alignment) {
  // A text as wide as or wider than width comes back unchanged, never cut. Centring puts the odd
  // extra space on the right: "ab" in 5 columns becomes " ab  ".
  if (text.size() >= width) return std::string(text);
  const std::size_t gap = width - text.size();
  switch (alignment) {
    case Alignment::kRight:
      return std::string(gap, ' ') + std::string(text);
    case Alignment::kCenter:
      return std::string(gap / 2, ' ') + std::string(text) + std::string(gap - gap / 2, ' ');
    case Alignment::kLeft:
      break;
  }
  return std::string(text) + std::string(gap, ' ');
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Left, centre and right texts on one line of `width` columns.
std::string Compose(std::string_view left, std::string_view center, std::string_view right,
                    std::size_t width) {
  // need is the smallest width that leaves two spaces after the left text, plus two before the
  // right one when there is a centre. For example, left "L", centre "Title" and right "P1" need
  // 1+2+5+4 = 12; at width 20 the centre starts at (20-5)/2 = 7.
  const std::size_t need = left.size() + right.size() + (center.empty() ? 2 : center.size() + 4);
  if (need > width) width = need;
  std::string line(width, ' ');
  line.replace(0, left.size(), left);
  std::size_t at = (width - center.size()) / 2;
  // The centre is pushed right so that at least two spaces follow the left text.
  if (at < left.size() + 2) at = left.size() + 2;
  line.replace(at, center.size(), center);
  line.replace(width - right.size(), right.size(), right);
  // Trailing spaces are trimmed, so a line without right text carries no padding.
  return RightTrimmed(line);
}

const std::string& LineAt(const std::vector<std::string>& lines, std::size_t i) {
  static const std::string kEmpty;
  // A list shorter than the others yields empty lines. The static string keeps the returned
  // reference valid.
  return i < lines.size() ? lines[i] : kEmpty;
}

std::vector<std::string> ComposePageText(const PageText& text, std::size_t width) {
  // The block has as many lines as the longest of the three lists.
  const std::size_t n = std::max({text.left.size(), text.center.size(), text.right.size()});
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(
        Compose(LineAt(text.left, i), LineAt(text.center, i), LineAt(text.right, i), width));
  }
  return out;
}

}  // namespace

bool WalkRows(ClientDataSet& data, const std::function<void()>& visit) {
  // Answers false without visiting when the dataset is closed or being edited, since scrolling
  // would then leave the edited record.
  if (!data.Active() || Editing(data)) return false;
  dataset::DataSetEvents& events = data.Events();
  auto beforeScroll = std::move(events.beforeScroll);
  auto afterScroll = std::move(events.afterScroll);
  // The scroll handlers are moved aside and explicitly cleared, and controls are disabled, so the
  // walk fires no user scroll events. The moved-from state of a std::function is not relied on.
  events.beforeScroll = nullptr;
  events.afterScroll = nullptr;
  data.DisableControls();
  const Bookmark here = data.GetBookmark();
  auto restore = [&] {
    // The position is restored only when a bookmark existed and its row still exists; otherwise
    // the dataset stays where the walk left it.
    if (here != dataset::kNoBookmark && data.BookmarkValid(here)) data.GotoBookmark(here);
    events.beforeScroll = std::move(beforeScroll);
    events.afterScroll = std::move(afterScroll);
    data.EnableControls();
  };
  try {
    for (data.First(); !data.Eof(); data.Next()) visit();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return true;
}

// ---- Column

int Column::Index() const {
  // A column is found by address in the grid's list; -1 when it is not there.
  for (int i = 0; i < grid_.ColumnCount(); ++i) {
    if (&grid_.Columns(i) == this) return i;
  }
  return -1;
}

void Column::SetFieldName(std::string_view v) { fieldName_ = std::string(v); }

dataset::Field* Column::GetField() const {
  const ClientDataSet* data = grid_.DataSet();
  // The field is looked up by name on each call, so reopening the dataset or renaming the field
  // takes effect without notice. The grid's DataSet() is nullptr for a closed dataset.
  return data != nullptr && !fieldName_.empty() ? data->FindField(fieldName_) : nullptr;
}

void Column::SetTitle(std::string_view v) { title_ = std::string(v); }

void Column::SetSortMarker(SortMarker marker) {
  // sortMarked_ keeps columns in the order they were first marked. Switching ascending to
  // descending keeps a column's place, and kNone removes it.
  if (marker == sortMarker_) return;
  const bool wasMarked = sortMarker_ != SortMarker::kNone;
  sortMarker_ = marker;
  if (marker == SortMarker::kNone) {
    grid_.RemoveFromSortMarks(this);
  } else if (!wasMarked) {
    // Only a newly marked column is appended, so a column never appears twice.
    grid_.sortMarked_.push_back(this);
  }
}

int Column::SortIndex() const {
  const auto& marked = grid_.sortMarked_;
  const auto it = std::find(marked.begin(), marked.end(), this);
  // The index is 1-based, and unmarked columns answer 0. Marking B and then A gives B 1 and A 2.
  return it == marked.end() ? 0 : static_cast<int>(it - marked.begin()) + 1;
}

void Column::SetVisible(bool v) { visible_ = v; }

void Column::FooterChanged() { grid_.InvalidateFooters(); }

std::string Column::DisplayText() const {
  const dataset::Field* field = GetField();
  return field != nullptr ? DisplayText(*field) : std::string();
}

std::string Column::DisplayText(const dataset::Field& field) const {
  const ClientDataSet& data = field.DataSet();
  // A browsed dataset with no records shows nothing.
  if (data.IsEmpty() && !Editing(data)) return {};
  // The key list maps stored values to the pick texts at the same index, paired only up to the
  // shorter list. With keys {"M", "F"} and picks {"Male", "Female"}, a stored "F" shows "Female".
  // A value with no key shows the field's own display text, and checkbox columns skip the mapping.
  if (!pickList_.empty() && !keyList_.empty() && !checkboxes_) {
    const std::string key = field.Text();
    for (std::size_t i = 0; i < keyList_.size() && i < pickList_.size(); ++i) {
      if (keyList_[i] == key) return pickList_[i];
    }
  }
  return field.DisplayText();
}

CheckState Column::GetCheckState() const {
  const dataset::Field* field = GetField();
  if (field == nullptr || keyList_.empty()) return CheckState::kGrayed;
  const std::string value = field->Text();
  // The first key is the checked value and the second the unchecked one. Anything else, like a
  // null or a third value, is grayed, as is a column with no field or no keys.
  if (value == keyList_[0]) return CheckState::kChecked;
  if (keyList_.size() > 1 && value == keyList_[1]) return CheckState::kUnchecked;
  return CheckState::kGrayed;
}

bool Column::CanModify() const {
  const dataset::Field* field = GetField();
  const DataSource* source = grid_.GetDataSource();
  // Every layer must allow the write: the grid, the column and the field not read-only, the grid
  // allowing updates, an enabled source, and a dataset that has records.
  return field != nullptr && !grid_.ReadOnly() && grid_.AllowUpdate() && !readOnly_ &&
         !field->ReadOnly() && source != nullptr && source->Enabled() &&
         !field->DataSet().IsEmpty();
}

namespace {

// Focus on the grid and the column; the dataset into edit state; the text into the field.
bool WriteCell(Column& column, std::string_view text) {
  DBGrid& grid = column.Grid();
  if (!column.CanModify() || !grid.CanFocus()) return false;
  if (Form* form = grid.ParentForm()) form->SetActiveControl(&grid);
  // The edited column becomes the grid's selected column, as a click into the cell would make it.
  grid.SetSelectedIndex(column.Index());
  dataset::Field* field = column.GetField();
  ClientDataSet& data = field->DataSet();
  // Edit state is entered only from browse; in edit or insert state the text goes straight into
  // the field.
  if (data.State() == DataSetState::kBrowse) data.Edit();
  field->SetText(text);
  return true;
}

}  // namespace

bool Column::UserToggleCheck() {
  if (!checkboxes_ || keyList_.size() < 2) return false;
  // A checked cell gets the second (unchecked) key. An unchecked or grayed cell gets the first
  // key, so a grayed cell becomes checked.
  const bool checked = GetCheckState() == CheckState::kChecked;
  return WriteCell(*this, checked ? keyList_[1] : keyList_[0]);
}

bool Column::UserPick(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pickList_.size()) return false;
  const auto i = static_cast<std::size_t>(index);
  // The index is checked against the pick list. The key at the same index is written when there is
  // one, otherwise the pick text itself: with picks {"A", "B", "C"} and keys {"1", "2"}, index 2
  // writes "C".
  return WriteCell(*this, i < keyList_.size() ? keyList_[i] : pickList_[i]);
}

bool Column::UserType(std::string_view text) { return WriteCell(*this, text); }

bool Column::UserClickEditButton() {
  // Only ellipsis-button columns respond, and only when the column is visible and the grid is
  // showing and enabled.
  if (buttonStyle_ != ColumnButtonStyle::kEllipsis || !visible_ || !grid_.Showing() ||
      !grid_.EnabledChain()) {
    return false;
  }
  grid_.SetSelectedIndex(Index());
  if (onEditButtonClick) onEditButtonClick(*this);
  // Answers true even when no handler is set; the column has been selected either way.
  return true;
}

// ---- DBGrid

class DBGrid::Link : public dataset::DataLink {
 public:
  explicit Link(DBGrid& grid) : grid_(grid) {}
  // The link forwards each data event to the grid and drops the field, because the grid reacts
  // only to the event kind.
  void DataEvent(dataset::DataEvent event, const dataset::Field*) override {
    grid_.DataEvent(event);
  }

 private:
  DBGrid& grid_;
};

DBGrid::DBGrid(Component* owner) : Control(owner), link_(std::make_unique<Link>(*this)) {}

DBGrid::~DBGrid() {
  // The link leaves the source before the grid goes. The free-notification pair is dropped by
  // ~Component.
  if (source_ != nullptr) source_->RemoveLink(link_.get());
}

void DBGrid::SetDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) {
    // The data link and the free-notification pair are swapped together, so the grid never listens
    // to a source that could vanish unannounced.
    source_->RemoveLink(link_.get());
    RemoveFreeNotification(source_);
  }
  source_ = source;
  if (source_ != nullptr) {
    source_->AddLink(link_.get());
    FreeNotification(source_);
  }
  // kActiveChange clears the multi-row selection, so bookmarks of the old dataset do not carry
  // over.
  DataEvent(dataset::DataEvent::kActiveChange);
}

ClientDataSet* DBGrid::DataSet() const {
  ClientDataSet* data = source_ != nullptr ? source_->DataSet() : nullptr;
  // A closed dataset counts as none for every grid operation that goes through DataSet().
  return data != nullptr && data->Active() ? data : nullptr;
}

void DBGrid::Notification(Component* component, Operation operation) {
  Control::Notification(component, operation);
  // The source is still whole here, since ~DataSource sends its notifications first, so RemoveLink
  // in SetDataSource can reach it.
  if (operation == Operation::kRemove && component == source_) SetDataSource(nullptr);
}

// The kept sums need no notice: they carry the dataset's RowsVersion, which every change of the
// rows moves on and a mere change of order does not.
void DBGrid::DataEvent(dataset::DataEvent event) {
  // Events fired while SelectAllRows walks the rows must not clear the selection being built.
  if (walking_) return;
  // Opening or closing the dataset invalidates the kept bookmarks.
  if (event == dataset::DataEvent::kActiveChange) selected_.clear();
}

Column& DBGrid::AddColumn() {
  // Columns are held by unique_ptr, so their addresses stay fixed as the vector grows. sortMarked_
  // and callers keep raw Column pointers.
  columns_.push_back(std::make_unique<Column>(*this));
  return *columns_.back();
}

void DBGrid::DeleteColumn(int index) {
  if (index < 0 || index >= ColumnCount()) return;
  Column* column = columns_[static_cast<std::size_t>(index)].get();
  // The sort mark goes before the column is destroyed, so sortMarked_ never keeps its address.
  RemoveFromSortMarks(column);
  columns_.erase(columns_.begin() + index);
  // A selection past the end is clamped to the last column; deleting the only column leaves -1.
  if (selectedIndex_ >= ColumnCount()) selectedIndex_ = ColumnCount() - 1;
}

void DBGrid::ClearColumns() {
  sortMarked_.clear();
  columns_.clear();
  selectedIndex_ = -1;
}

Column* DBGrid::FindColumn(std::string_view fieldName) const {
  for (const auto& column : columns_) {
    // The first column whose field name matches, ignoring ASCII case.
    if (core::EqualsIgnoreCase(column->FieldName(), fieldName)) return column.get();
  }
  return nullptr;
}

std::vector<Column*> DBGrid::VisibleColumns() const {
  std::vector<Column*> out;
  for (const auto& column : columns_) {
    if (column->Visible()) out.push_back(column.get());
  }
  return out;
}

void DBGrid::SetSelectedIndex(int index) {
  // Any index outside the columns, including -1, means no selection.
  selectedIndex_ = index >= 0 && index < ColumnCount() ? index : -1;
}

Column* DBGrid::SelectedColumn() const {
  return selectedIndex_ >= 0 ? columns_[static_cast<std::size_t>(selectedIndex_)].get() : nullptr;
}

void DBGrid::SetMultiSelect(bool v) {
  multiSelect_ = v;
  // Turning multi-select off drops the selected rows.
  if (!v) selected_.clear();
}

void DBGrid::SetSumListActive(bool v) { sumListActive_ = v; }

// ---- titles

int DBGrid::TitleRowCount() const {
  // The number of title rows is the deepest title among visible columns, and never less than 1.
  // Titles "Sales|Q1|Jan" and "Name" give 3; without multi titles it is always 1.
  std::size_t rows = 1;
  for (const Column* column : VisibleColumns()) {
    rows = std::max(rows, SplitTitle(column->Title(), useMultiTitle_).size());
  }
  return static_cast<int>(rows);
}

// Builds merged header cells. For columns "Sales|Q1", "Sales|Q2" and "Name" there are 2 rows. Row
// 0 gets "Sales" spanning columns 0–1, and "Name" at column 2 spanning both rows. Row 1 gets "Q1"
// and "Q2".
std::vector<TitleCell> DBGrid::TitleCells() const {
  const std::vector<Column*> columns = VisibleColumns();
  const int n = static_cast<int>(columns.size());
  std::vector<std::vector<std::string>> parts;
  for (const Column* column : columns) parts.push_back(SplitTitle(column->Title(), useMultiTitle_));
  const int rows = TitleRowCount();
  // The prefixes are compared over levels 0..level. Callers ensure that both titles have parts at
  // every one of those levels.
  auto samePrefix = [&](int a, int b, int level) {
    for (int l = 0; l <= level; ++l) {
      if (parts[static_cast<std::size_t>(a)][static_cast<std::size_t>(l)] !=
          parts[static_cast<std::size_t>(b)][static_cast<std::size_t>(l)]) {
        return false;
      }
    }
    return true;
  };
  std::vector<TitleCell> cells;
  for (int row = 0; row < rows; ++row) {
    for (int i = 0; i < n;) {
      const auto& mine = parts[static_cast<std::size_t>(i)];
      const int levels = static_cast<int>(mine.size());
      if (row < levels - 1) {
        // A group level: the neighbours that share every level up to this one join the cell.
        int j = i + 1;
        // A neighbour joins only when this row is also a group level in its own title, not its
        // last part, so a column's own caption never merges into a group.
        while (j<n&& static_cast<int>(parts[static_cast<std::size_t>(j)].size()) - 1> row &&
               samePrefix(i, j, row)) {
          ++j;
        }
        cells.push_back({row, 1, i, j - i, mine[static_cast<std::size_t>(row)]});
        i = j;
      } else {
        if (row == levels - 1) {
          // A column's last part spans every row below it; the rows after that emit nothing for
          // the column.
          cells.push_back({row, rows - row, i, 1, mine[static_cast<std::size_t>(row)]});
        }
        ++i;
      }
    }
  }
  return cells;
}

// ---- sort marking

void DBGrid::RemoveFromSortMarks(Column* column) {
  // Only the list changes here; the column's own marker is set by the caller.
  sortMarked_.erase(std::remove(sortMarked_.begin(), sortMarked_.end(), column), sortMarked_.end());
}

void DBGrid::ClearSortMarks() {
  // Markers are reset directly rather than through SetSortMarker, which would erase from
  // sortMarked_ during the loop. No sort-marking handler runs.
  for (Column* column : std::vector<Column*>(sortMarked_)) column->sortMarker_ = SortMarker::kNone;
  sortMarked_.clear();
}

bool DBGrid::UserClickTitle(Column& column, bool ctrl) {
  // The click counts only for a column of this grid with a title button, visible, on a grid that
  // is showing and enabled.
  if (&column.Grid() != this || !column.TitleButton() || !column.Visible() || !Showing() ||
      !EnabledChain()) {
    return false;
  }
  if (autoSortMarking_) {
    const SortMarker now = column.GetSortMarker();
    const SortMarker next =
        now == SortMarker::kAscending ? SortMarker::kDescending : SortMarker::kAscending;
    if (!(multiSortMarking_ && ctrl)) {
      // A plain click (or no multi-marking) clears every other mark. The loop runs over a copy
      // because SetSortMarker(kNone) erases from sortMarked_. With Ctrl the other marks stay.
      for (Column* other : std::vector<Column*>(sortMarked_)) {
        if (other != &column) other->SetSortMarker(SortMarker::kNone);
      }
    }
    column.SetSortMarker(next);
    if (onSortMarkingChanged) onSortMarkingChanged(*this);
  }
  // The title handler runs whether or not automatic marking is on.
  if (onTitleBtnClick) onTitleBtnClick(*this, column);
  return true;
}

// ---- footers

namespace {

// Whether adding up `values` gives the same total in every order: all are finite multiples of
// one power of two 2^e and their magnitudes add up to less than 2^(53+e), so that every partial
// sum in any order is a multiple of 2^e below 2^(53+e) in magnitude, which a double holds
// exactly, and every addition is exact.
bool TotalIsOrderFree(const double* values, std::size_t count) {
  int lowest = std::numeric_limits<int>::max();  // exponent of the lowest set bit over all values
  double magnitudes = 0.0;
  for (std::size_t r = 0; r < count; ++r) {
    const double v = values[r];
    if (v == 0.0) continue;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // These are the 11 exponent bits of an IEEE double; all ones means infinity or not a number.
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0x7ff) return false;  // infinity or not a number
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;  // of the mantissa's unit, for subnormals
    if (biased != 0) {
      mantissa |= std::uint64_t{1} << 52;
      // The value is mantissa × 2^exponent. For 0.25, biased is 1021, so exponent is -54 with
      // mantissa 2^52 and 52 trailing zeros, giving lowest bit -2. For 1.5 the lowest bit is -1.
      // {0.25, 1.5} is order-free: 1.75 < 2^51.
      exponent = biased - 1075;
    }
    lowest = std::min(lowest, exponent + std::countr_zero(mantissa));
    magnitudes += std::fabs(v);
  }
  // Only zeros: the total is +0.0 in any order.
  if (lowest == std::numeric_limits<int>::max()) return true;  // nothing but zeros
  // The running sum of magnitudes is itself rounded, by less than a relative 2^-22 for any count
  // of rows a dataset can hold; the margin covers it.
  return magnitudes * (1.0 + 0x1p-20) < std::ldexp(1.0, 53 + lowest);
}

}  // namespace

// Refreshes the kept totals that FooterSum reads, and records the dataset versions that tell
// FooterSum whether those totals still hold.
void DBGrid::ComputeSums() const {
  ClientDataSet* data = DataSet();
  // A different dataset, or none, discards every kept total, so another dataset's sums are never
  // answered.
  if (data != sumsData_) {
    // Sums of another dataset (or of none) are never shown, not even while this one is edited.
    sums_.clear();
    sumsValid_ = false;
    sumsData_ = data;
  }
  if (data == nullptr) return;
  if (Editing(*data)) return;  // the last sums stay (see the header comment)
  std::vector<dataset::Field*> summed;
  // Each field is summed once, even when several sum columns show it.
  for (const auto& column : columns_) {
    if (column->Footer().valueType != FooterValueType::kSum) continue;
    dataset::Field* field = column->GetField();
    if (field != nullptr && std::find(summed.begin(), summed.end(), field) == summed.end()) {
      summed.push_back(field);
    }
  }
  // The values are gathered by shown position, field after field, then added in the shown order.
  // A null counts as +0.0, which leaves every total as it is: a total that starts at +0.0 is
  // never -0.0, and x + (+0.0) is x for every other x.
  const auto count = static_cast<std::size_t>(data->RecordCount());
  // One block of count values per field: values[i*count + r] holds field i at record r+1. With 2
  // fields and 3 rows, field 1 at record 2 sits at index 4.
  std::vector<double> values(summed.size() * count, 0.0);
  if (!summed.empty()) {
    data->PeekRowsInMemoryOrder([&](int recNo) {
      // The rows are visited in memory order, but each value is stored by its record number, so
      // the additions below run in shown order.
      const auto r = static_cast<std::size_t>(recNo - 1);
      for (std::size_t i = 0; i < summed.size(); ++i) {
        // One read per cell; the conversion fails as Field::AsFloat does.
        const core::Variant value = summed[i]->Value();
        if (value.IsNull()) continue;
        try {
          values[i * count + r] = value.ToDouble();
        } catch (const core::VariantError& e) {
          // A value that cannot become a number raises a dataset error with the same message.
          throw dataset::DataSetError(e.what());
        }
      }
    });
  }
  sums_.clear();
  for (std::size_t i = 0; i < summed.size(); ++i) {
    const double* column = values.data() + i * count;
    double total = 0.0;
    for (std::size_t r = 0; r < count; ++r) total += column[r];
    // Totals are keyed by field index. anyOrder records whether a reorder of the rows could change
    // the total's last bits.
    sums_[summed[i]->Index()] = Sum{total, TotalIsOrderFree(column, count)};
  }
  // The version stamps let FooterSum decide whether this total is still current.
  sumsRows_ = data->RowsVersion();
  sumsView_ = data->ViewVersion();
  sumsValid_ = true;
}

double DBGrid::FooterSum(const Column& column) const {
  if (column.Footer().valueType != FooterValueType::kSum) return 0.0;
  const ClientDataSet* data = DataSet();
  const dataset::Field* field = column.GetField();
  if (data == nullptr || field == nullptr) return 0.0;
  auto it = sums_.find(field->Index());
  // A total is reused when the dataset and its rows are unchanged, and either its order does not
  // matter or the view order is unchanged too. Sorting by another column moves only the view
  // version: 1.5 + 0.25 stays, while a total of 0.1, 0.2 and 0.3 is added again.
  const bool kept = sumsValid_ && sumsData_ == data && sumsRows_ == data->RowsVersion() &&
                    it != sums_.end() && (it->second.anyOrder || sumsView_ == data->ViewVersion());
  if (!kept) {
    ComputeSums();
    it = sums_.find(field->Index());
  }
  // 0 when the field has no kept total, as when the first computation met a dataset in edit state.
  return it == sums_.end() ? 0.0 : it->second.total;
}

std::string DBGrid::FooterText(const Column& column) const {
  const ColumnFooter& footer = column.Footer();
  switch (footer.valueType) {
    case FooterValueType::kNone:
      return {};
    case FooterValueType::kStaticText:
      return footer.value;
    case FooterValueType::kSum:
      // A sum is shown only with the sum list active and the column bound to a field, formatted
      // with the footer's display format.
      if (!sumListActive_ || column.GetField() == nullptr) return {};
      return core::FormatFloat(footer.displayFormat, FooterSum(column));
  }
  return {};
}

// ---- selected rows

std::vector<Bookmark> DBGrid::SelectedRows() const {
  const ClientDataSet* data = DataSet();
  std::vector<Bookmark> out;
  if (data == nullptr) return out;
  // Bookmarks of rows that no longer exist are left out. The rest keep the ascending order of
  // selected_.
  for (Bookmark b : selected_) {
    if (data->BookmarkValid(b)) out.push_back(b);
  }
  return out;
}

bool DBGrid::CurrentRowSelected() const {
  const ClientDataSet* data = DataSet();
  if (data == nullptr) return false;
  const Bookmark b = data->GetBookmark();
  // selected_ is kept sorted, which the binary search relies on.
  return b != dataset::kNoBookmark && std::binary_search(selected_.begin(), selected_.end(), b);
}

bool DBGrid::SelectCurrentRow(bool select) {
  const ClientDataSet* data = DataSet();
  if (!multiSelect_ || data == nullptr) return false;
  const Bookmark b = data->GetBookmark();
  if (b == dataset::kNoBookmark) return false;
  const auto it = std::lower_bound(selected_.begin(), selected_.end(), b);
  const bool present = it != selected_.end() && *it == b;
  // Inserting at the lower bound keeps selected_ sorted and free of duplicates. The call answers
  // true even when the row was already in the requested state.
  if (select && !present) selected_.insert(it, b);
  if (!select && present) selected_.erase(it);
  return true;
}

void DBGrid::SelectAllRows() {
  ClientDataSet* data = DataSet();
  if (!multiSelect_ || data == nullptr) return;
  std::vector<Bookmark> all;
  walking_ = true;
  try {
    WalkRows(*data, [&] { all.push_back(data->GetBookmark()); });
  } catch (...) {
    // walking_ is reset on every path, so later data events are heard again.
    walking_ = false;
    throw;
  }
  walking_ = false;
  // SelectCurrentRow and CurrentRowSelected rely on the sorted order.
  std::sort(all.begin(), all.end());
  selected_ = std::move(all);
}

// ---- PrintDBGrid

PrintDBGrid::PrintDBGrid(Component* owner) : Component(owner) {}

void PrintDBGrid::SetGrid(DBGrid* grid) {
  if (grid_ != nullptr) RemoveFreeNotification(grid_);
  grid_ = grid;
  // The free-notification pair clears grid_ when the grid is destroyed.
  if (grid != nullptr) FreeNotification(grid);
}

void PrintDBGrid::Notification(Component* component, Operation operation) {
  Component::Notification(component, operation);
  if (operation == Operation::kRemove && component == grid_) grid_ = nullptr;
}

std::vector<std::string> PrintDBGrid::Pages() const {
  std::vector<std::string> pages;
  // No grid, or a closed dataset, gives no pages at all.
  if (grid_ == nullptr || grid_->DataSet() == nullptr) return pages;
  ClientDataSet& data = *grid_->DataSet();
  const std::vector<Column*> columns = grid_->VisibleColumns();
  const std::size_t n = columns.size();

  // Cells: the rows as shown, and the footer line.
  std::vector<std::vector<std::string>> rows;
  // Each visit reads the current record, which WalkRows has just moved. The grid's position is
  // restored after the walk.
  WalkRows(data, [&] {
    std::vector<std::string> cells;
    for (const Column* column : columns) {
      if (column->Checkboxes()) {
        const CheckState state = column->GetCheckState();
        // Check cells print as "[x]" (checked), "[ ]" (unchecked) and "[-]" (grayed).
        cells.emplace_back(state == CheckState::kChecked     ? "[x]"
                           : state == CheckState::kUnchecked ? "[ ]"
                                                             : "[-]");
      } else {
        cells.push_back(column->DisplayText());
      }
    }
    rows.push_back(std::move(cells));
  });
  std::vector<std::string> footer;
  bool hasFooter = false;
  // The footer line prints only when the grid has footer rows and at least one footer text is not
  // empty.
  if (grid_->FooterRowCount() > 0) {
    for (const Column* column : columns) {
      footer.push_back(grid_->FooterText(*column));
      hasFooter = hasFooter || !footer.back().empty();
    }
  }
  const std::vector<TitleCell> titles = grid_->TitleCells();

  // Column widths: the widest single-column text, then room for texts that span columns.
  std::vector<std::size_t> widths(n, 0);
  // Widths first come from single-column titles, cells and footers. A spanning title then widens
  // its last column by the shortfall. Columns of 4 and 3 under "Quarterly" have room 4+2+3 = 9, so
  // nothing changes; under "Quarterly sales" (15) the last column grows by 6.
  for (const TitleCell& cell : titles) {
    if (cell.columnSpan == 1) {
      auto& w = widths[static_cast<std::size_t>(cell.firstColumn)];
      w = std::max(w, cell.text.size());
    }
  }
  for (const auto& cells : rows) {
    for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], cells[c].size());
  }
  for (std::size_t c = 0; c < footer.size(); ++c) widths[c] = std::max(widths[c], footer[c].size());
  constexpr std::size_t kGap = 2;
  for (const TitleCell& cell : titles) {
    if (cell.columnSpan == 1) continue;
    const auto first = static_cast<std::size_t>(cell.firstColumn);
    const auto last = first + static_cast<std::size_t>(cell.columnSpan) - 1;
    std::size_t room = kGap * (last - first);
    for (std::size_t c = first; c <= last; ++c) room += widths[c];
    if (cell.text.size() > room) widths[last] += cell.text.size() - room;
  }
  // Columns are joined by two spaces: widths 4, 3 and 5 make 12+4 = 16 characters.
  std::size_t tableWidth = n == 0 ? 0 : kGap * (n - 1);
  for (std::size_t w : widths) tableWidth += w;

  // Each cell is padded to its column's width with the column's alignment, and trailing spaces are
  // trimmed. cells must hold one entry per visible column.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < n; ++c) {
      if (c > 0) out += std::string(kGap, ' ');
      out += Pad(cells[c], widths[c], columns[c]->GetAlignment());
    }
    return RightTrimmed(out);
  };
  std::vector<std::string> titleLines;
  for (int row = 0; row < grid_->TitleRowCount(); ++row) {
    // The cells on this row (those starting here and those reaching down from above), left to
    // right.
    std::vector<const TitleCell*> onRow;
    for (const TitleCell& cell : titles) {
      // A cell covers this row when it starts here or reaches down from a row above.
      if (cell.row <= row && row < cell.row + cell.rowSpan) onRow.push_back(&cell);
    }
    std::sort(onRow.begin(), onRow.end(), [](const TitleCell* a, const TitleCell* b) {
      return a->firstColumn < b->firstColumn;
    });
    std::string out;
    std::size_t column = 0;
    for (const TitleCell* cellPtr : onRow) {
      const TitleCell& cell = *cellPtr;
      const auto first = static_cast<std::size_t>(cell.firstColumn);
      // Columns covered by nothing on this row stay blank up to this cell.
      for (; column < first; ++column) {
        out += std::string(widths[column] + (column > 0 ? kGap : 0), ' ');
      }
      // A spanning cell's width includes the gaps between the columns it covers.
      std::size_t width = kGap * static_cast<std::size_t>(cell.columnSpan - 1);
      for (int k = 0; k < cell.columnSpan; ++k)
        width += widths[first + static_cast<std::size_t>(k)];
      if (column > 0) out += std::string(kGap, ' ');
      // A cell reaching down from above prints blank on the lower rows. Spanning titles are
      // centred, and the others use the column's title alignment.
      out += Pad(cell.row == row ? cell.text : std::string(), width,
                 cell.columnSpan > 1 ? Alignment::kCenter : columns[first]->TitleAlignment());
      column = first + static_cast<std::size_t>(cell.columnSpan);
    }
    titleLines.push_back(RightTrimmed(out));
  }

  // Page headers and footers are laid out at the table width; Compose widens a line that needs
  // more room.
  const std::vector<std::string> header = ComposePageText(pageHeader_, tableWidth);
  const std::vector<std::string> pageFooter = ComposePageText(pageFooter_, tableWidth);
  const std::size_t perPage = static_cast<std::size_t>(rowsPerPage_);
  // Pages come from ceiling division: 45 rows at 20 per page give 3 pages of 20, 20 and 5.
  // rowsPerPage_ must be above zero. With no rows there is still one page, holding the titles.
  const std::size_t pageCount = rows.empty() ? 1 : (rows.size() + perPage - 1) / perPage;
  for (std::size_t p = 0; p < pageCount; ++p) {
    std::vector<std::string> lines = header;
    // A blank line separates the page header from the titles.
    if (!header.empty()) lines.emplace_back();
    lines.insert(lines.end(), titleLines.begin(), titleLines.end());
    lines.push_back(std::string(tableWidth, '-'));
    for (std::size_t r = p * perPage; r < rows.size() && r < (p + 1) * perPage; ++r) {
      lines.push_back(line(rows[r]));
    }
    // The footer totals print only once, under the last page's rows.
    if (hasFooter && p + 1 == pageCount) {
      lines.push_back(std::string(tableWidth, '-'));
      lines.push_back(line(footer));
    }
    if (!pageFooter.empty()) {
      lines.emplace_back();
      lines.insert(lines.end(), pageFooter.begin(), pageFooter.end());
    }
    std::string page;
    // Lines are joined with '\n', with no newline after the last one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) page += '\n';
      page += lines[i];
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

void PrintDBGrid::Preview() {
  PreviewRequest request;
  request.title = title_;
  // The preview shows the same page texts that Print writes.
  request.pages = Pages();
  ShowPreviewFor(this, request);
}

void PrintDBGrid::Print() {
  Printer* printer = PrinterFor(this);
  // Without a printer nothing is started.
  if (printer == nullptr) throw ComponentError("No printer is installed");
  const std::vector<std::string> pages = Pages();
  // The printer uses the grid's font, or a default Font when no grid is set.
  const Font font = grid_ != nullptr ? grid_->GetFont() : Font();
  printer->BeginDoc(title_);
  try {
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p > 0) printer->NewPage();
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = pages[p].find('\n', start);
        // On the last line end is npos, and substr then takes the rest of the page.
        printer->WriteLine(std::string_view(pages[p]).substr(start, end - start), font);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  } catch (...) {
    // A failure mid-document aborts the print job before the exception propagates; EndDoc runs
    // only after every page has been written.
    printer->Abort();
    throw;
  }
  printer->EndDoc();
}

}  // namespace vcl
