// Tests of the data grid model (footers, multi-row titles, sort marking, selected rows, cells), its
// printable form, data sources and the data-aware edit and memo.
#include "platform/vcl/db_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/db_controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"

namespace vcl {
namespace {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::FieldType;

// One dataset record written as text. Fill stores every value through SetAsString, so "2" and
// "1.005" land in the integer and float fields as numbers. An empty qty or price is never written
// and stays null.
struct Row {
  const char* code;
  const char* name;
  const char* qty;    // "" for null
  const char* price;  // "" for null
  const char* flag;
  const char* kind;
};

// Sums used below: Qty 2 + 5 + 1 = 8 with the null row left out, and Price 1.005 + 2 + 0.5 =
// 3.505. Sorted by name the rows run cap, ink, pad, pen. The fourth row's flag "x" and kind "Z"
// match no key list used in the checkbox and pick-list tests.
const std::vector<Row> kRows = {
    {"001", "pen", "2", "1.005", "1", "E"},
    {"002", "ink", "", "2", "0", "P"},
    {"003", "pad", "5", "", "1", "E"},
    {"004", "cap", "1", "0.5", "x", "Z"},
};

// A grid on a form, over a dataset with the rows above.
class VclGridTest : public ::testing::Test {
 protected:
  // The dataset is filled before the source is bound to it, so the grid first sees an open dataset
  // with four rows. The source, the grid and later controls are built with the form as their
  // owner, and the fixture never deletes them itself.
  void SetUp() override {
    Fill(kRows);
    source_ = new DataSource(form_.get());
    source_->SetName("DSMaster");
    source_->SetDataSet(&data_);
    grid_ = new DBGrid(form_.get());
    grid_->SetName("dgrdsearch");
    grid_->SetParent(form_.get());
    grid_->SetDataSource(source_);
    form_->SetVisible(true);
  }

  // Close comes first so CreateDataSet can rebuild the field list on a reload. A reload is also
  // how tests check that sums and selections follow a new set of rows. Note is never written here
  // and stays null on every row until a test sets it.
  void Fill(const std::vector<Row>& rows) {
    data_.Close();
    data_.CreateDataSet({{"Code", FieldType::kString, 10},
                         {"Name", FieldType::kString, 20},
                         {"Qty", FieldType::kInteger},
                         {"Price", FieldType::kFloat},
                         {"Flag", FieldType::kString, 1},
                         {"Kind", FieldType::kString, 1},
                         {"Note", FieldType::kMemo}});
    for (const Row& r : rows) {
      data_.Append();
      data_.FieldByName("Code").SetAsString(r.code);
      data_.FieldByName("Name").SetAsString(r.name);
      if (*r.qty) data_.FieldByName("Qty").SetAsString(r.qty);
      if (*r.price) data_.FieldByName("Price").SetAsString(r.price);
      data_.FieldByName("Flag").SetAsString(r.flag);
      data_.FieldByName("Kind").SetAsString(r.kind);
      data_.Post();
    }
    // After the merge, First puts the cursor on record 1. Most tests start from that record
    // ("001", "pen").
    data_.MergeChangeLog();
    data_.First();
  }

  Column& AddColumn(const std::string& field, const std::string& title = "") {
    Column& column = grid_->AddColumn();
    column.SetFieldName(field);
    column.SetTitle(title.empty() ? field : title);
    column.SetTitleButton(true);
    return column;
  }

  // Members are destroyed in reverse order. The form, with the grid and source it owns, therefore
  // goes before data_, which they still point at.
  ClientDataSet data_;
  std::unique_ptr<Form> form_ = std::make_unique<Form>();
  DataSource* source_ = nullptr;
  DBGrid* grid_ = nullptr;
};

TEST_F(VclGridTest, FooterSumsFollowTheirPicture) {
  const struct {
    const char* field;
    FooterValueType type;
    const char* format;
    const char* value;
    const char* expected;
  } cases[] = {
      {"Price", FooterValueType::kSum, "#0.00", "", "3.51"},  // 1.005+2+0.5, halves away from 0
      {"Price", FooterValueType::kSum, "#0.0000", "", "3.5050"},
      {"Price", FooterValueType::kSum, "#0.000000", "", "3.505000"},
      {"Price", FooterValueType::kSum, "", "", "3.505"},  // general form
      {"Qty", FooterValueType::kSum, "", "", "8"},        // the null row adds nothing
      {"Qty", FooterValueType::kSum, "#0.00", "", "8.00"},
      {"Code", FooterValueType::kStaticText, "", "\xBA\xCF\xBC\xC6\xA3\xBA",
       "\xBA\xCF\xBC\xC6\xA3\xBA"},
      {"Code", FooterValueType::kNone, "#0.00", "x", ""},
      {"Missing", FooterValueType::kSum, "#0.00", "", ""},  // no such field: nothing to sum
  };
  // Both settings are made once and are still in force for every case, even though each case
  // clears and rebuilds its columns.
  grid_->SetSumListActive(true);
  grid_->SetFooterRowCount(1);
  for (const auto& c : cases) {
    grid_->ClearColumns();
    Column& column = AddColumn(c.field);
    // The footer's fields are written directly. FooterChanged then tells the grid they changed
    // before FooterText is read.
    column.Footer().valueType = c.type;
    column.Footer().displayFormat = c.format;
    column.Footer().value = c.value;
    column.FooterChanged();
    EXPECT_EQ(grid_->FooterText(column), c.expected) << c.field << " " << c.format;
  }
}

// Every step checks the footer against the rows shown at that moment. Filtering out 003 (Qty 5)
// leaves 8 - 5 = 3.
TEST_F(VclGridTest, FooterSumsCoverTheShownRowsAndFollowChanges) {
  grid_->SetSumListActive(true);
  Column& qty = AddColumn("Qty");
  qty.Footer().valueType = FooterValueType::kSum;
  EXPECT_EQ(grid_->FooterText(qty), "8");

  // A filter hides rows: they leave the sum.
  data_.SetFilter("Code <> '003'");
  data_.SetFiltered(true);
  EXPECT_EQ(grid_->FooterText(qty), "3");
  data_.SetFiltered(false);
  EXPECT_EQ(grid_->FooterText(qty), "8");

  // A posted edit changes the sum; while the edit is open the last sum stays.
  data_.First();
  // The first row's Qty goes from 2 to 12. The footer keeps 8 until Post, then shows 8 - 2 + 12 =
  // 18.
  data_.Edit();
  data_.FieldByName("Qty").SetAsInteger(12);
  EXPECT_EQ(grid_->FooterText(qty), "8");
  data_.Post();
  EXPECT_EQ(grid_->FooterText(qty), "18");

  // Deleting and appending rows.
  data_.Last();
  data_.Delete();
  EXPECT_EQ(grid_->FooterText(qty), "17");
  data_.Append();
  data_.FieldByName("Qty").SetAsInteger(-20);
  data_.Post();
  EXPECT_EQ(grid_->FooterText(qty), "-3");

  // The sum list switched off shows no sums, only fixed texts.
  grid_->SetSumListActive(false);
  EXPECT_EQ(grid_->FooterText(qty), "");

  // A reload with other rows.
  grid_->SetSumListActive(true);
  Fill({{"9", "x", "7", "1", "1", "E"}});
  EXPECT_EQ(grid_->FooterText(qty), "7");
  // An empty dataset still gives "0", not an empty text.
  Fill({});
  EXPECT_EQ(grid_->FooterText(qty), "0");
}

TEST_F(VclGridTest, SummingKeepsTheCursorAndFiresNoScrollEvents) {
  grid_->SetSumListActive(true);
  Column& price = AddColumn("Price");
  price.Footer().valueType = FooterValueType::kSum;
  price.Footer().displayFormat = "#0.00";
  int afterScroll = 0;
  // The counters show whether the grid's walk over the rows to build the sum moves the cursor in a
  // way the dataset or the source reports.
  data_.Events().afterScroll = [&](ClientDataSet&) { ++afterScroll; };
  int beforeScroll = 0;
  data_.Events().beforeScroll = [&](ClientDataSet&) { ++beforeScroll; };
  // Another control on the same source must not be told the data changed by a sum.
  int dataChanges = 0;
  source_->onDataChange = [&](DataSource&, const dataset::Field*) { ++dataChanges; };
  data_.SetRecNo(3);
  // The counters are reset after SetRecNo, because that move itself fires the scroll events and a
  // data change.
  afterScroll = beforeScroll = dataChanges = 0;
  // The sum is 3.505 shown with "#0.00", as in the first footer test.
  EXPECT_EQ(grid_->FooterText(price), "3.51");
  EXPECT_EQ(data_.RecNo(), 3);
  EXPECT_EQ(data_.FieldByName("Code").AsString(), "003");
  EXPECT_EQ(afterScroll, 0);
  EXPECT_EQ(beforeScroll, 0);
  EXPECT_EQ(dataChanges, 0);
  // The handlers are in place afterwards.
  data_.Next();
  EXPECT_EQ(afterScroll, 1);
  EXPECT_EQ(beforeScroll, 1);
}

TEST_F(VclGridTest, SumsFollowTheShownOrderAndRejectTextThatIsNoNumber) {
  grid_->SetSumListActive(true);
  Column& price = AddColumn("Price");
  price.Footer().valueType = FooterValueType::kSum;
  // Totals are added in the shown order. Stored order: 1e16 + 1 + 1 - 1e16 loses both ones (the
  // spacing of doubles at 1e16 is 2, and 1e16 + 1 rounds to even); sorted by name the ones come
  // first, 1 + 1 + 1e16 is exact, and the sum is 2.
  Fill({{"1", "c", "", "1e16", "", ""},
        {"2", "a", "", "1", "", ""},
        {"3", "b", "", "1", "", ""},
        {"4", "d", "", "-1e16", "", ""}});
  EXPECT_EQ(grid_->FooterSum(price), 0.0);
  data_.SetIndexFieldNames("Name");
  EXPECT_EQ(grid_->FooterSum(price), 2.0);
  // An empty index name list brings back the stored order, and with it the old result of 0.
  data_.SetIndexFieldNames("");
  EXPECT_EQ(grid_->FooterSum(price), 0.0);

  // A sum over a text column whose text is no number fails as reading the field as a number does.
  Column& code = AddColumn("Name");
  code.Footer().valueType = FooterValueType::kSum;
  EXPECT_THROW(grid_->FooterSum(code), dataset::DataSetError);
  // Even when summing throws, the cursor ends up back on record 1.
  EXPECT_EQ(data_.RecNo(), 1);
}

// Sums kept across a new order (whole numbers add up the same in any order) still follow every
// change of the rows made under that order, and columns rebuilt on the same rows read right.
TEST_F(VclGridTest, KeptSumsFollowChangesUnderASortAndRebuiltColumns) {
  grid_->SetSumListActive(true);
  Column* qty = &AddColumn("Qty");
  qty->Footer().valueType = FooterValueType::kSum;
  // This test uses only whole numbers in Qty, so keeping a sum across a change of order gives the
  // same value as adding the rows again.
  EXPECT_EQ(grid_->FooterSum(*qty), 8.0);
  data_.SetIndexFieldNames("Name");  // cap 1, ink -, pad 5, pen 2
  EXPECT_EQ(grid_->FooterSum(*qty), 8.0);
  // Under the Name order the first row is cap: 8 - 1 + 11 = 18.
  data_.First();
  data_.Edit();
  data_.FieldByName("Qty").SetAsInteger(11);
  data_.Post();
  EXPECT_EQ(grid_->FooterSum(*qty), 18.0);
  data_.SetIndexFieldNames("Code");
  EXPECT_EQ(grid_->FooterSum(*qty), 18.0);
  // Filtering out 003 removes pad's 5: 18 - 5 = 13.
  data_.SetFilter("Code <> '003'");
  data_.SetFiltered(true);
  EXPECT_EQ(grid_->FooterSum(*qty), 13.0);
  data_.SetIndexFieldNames("Name");
  // In Name order the filtered rows are cap 11, ink null and pen 2. Deleting pen gives 13 - 2 =
  // 11, and dropping the filter brings pad's 5 back for 16.
  data_.Last();  // pen
  data_.Delete();
  EXPECT_EQ(grid_->FooterSum(*qty), 11.0);
  data_.SetFiltered(false);
  EXPECT_EQ(grid_->FooterSum(*qty), 16.0);

  // Columns rebuilt, on the same field and on another one.
  grid_->ClearColumns();
  Column& price = AddColumn("Price");
  price.Footer().valueType = FooterValueType::kSum;
  qty = &AddColumn("Qty");
  qty->Footer().valueType = FooterValueType::kSum;
  Column& plain = AddColumn("Qty", "again");  // no sum footer: no sum
  EXPECT_EQ(grid_->FooterSum(*qty), 16.0);
  EXPECT_DOUBLE_EQ(grid_->FooterSum(price), 2.5);  // ink 2 and cap 0.5 are left
  EXPECT_EQ(grid_->FooterSum(plain), 0.0);

  // Another dataset on the source: its own sums; while it is being edited, never the sums of
  // the dataset before it.
  ClientDataSet other;
  other.CreateDataSet({{"Qty", FieldType::kInteger}, {"Price", FieldType::kFloat}});
  other.Append();
  other.FieldByName("Qty").SetAsInteger(40);
  other.Post();
  source_->SetDataSet(&other);
  EXPECT_EQ(grid_->FooterSum(*qty), 40.0);
  source_->SetDataSet(&data_);
  // While data_ is in edit state the sum is 0. It is neither the earlier 16 nor the 40 of the
  // other dataset.
  data_.Edit();
  EXPECT_EQ(grid_->FooterSum(*qty), 0.0);
  data_.Cancel();
  EXPECT_EQ(grid_->FooterSum(*qty), 16.0);
  // With no dataset on the source the sum is 0.
  source_->SetDataSet(nullptr);
  EXPECT_EQ(grid_->FooterSum(*qty), 0.0);
}

// Fractions whose total depends on the order are added again in each new shown order.
TEST_F(VclGridTest, FractionsThatDependOnTheOrderAreAddedInTheShownOrder) {
  grid_->SetSumListActive(true);
  Column& price = AddColumn("Price");
  price.Footer().valueType = FooterValueType::kSum;
  // 2^51: the spacing of doubles there is 0.5, so 2^51 + 0.25 rounds back to 2^51 (to even).
  // Stored order: 0.25 + 2^51 + 0.25 - 2^51 loses both quarters; by name they come first. The
  // magnitudes add up to less than 2^53: whole numbers that small would add up the same in any
  // order, quarters do not.
  Fill({{"1", "c", "", "0.25", "", ""},
        {"2", "d", "", "2251799813685248", "", ""},
        {"3", "b", "", "0.25", "", ""},
        {"4", "e", "", "-2251799813685248", "", ""}});
  // Stored order is c 0.25, d 2^51, b 0.25, e -2^51. Each quarter added to 2^51 is lost, so the
  // sum is 0.
  EXPECT_EQ(grid_->FooterSum(price), 0.0);
  // In Name order (b, c, d, e) the quarters add to 0.5 first. 2^51 + 0.5 can be held exactly, so
  // subtracting 2^51 leaves 0.5.
  data_.SetIndexFieldNames("Name");
  EXPECT_EQ(grid_->FooterSum(price), 0.5);
  // Switching to Code and back twice shows that the fractions are added again in each order. A sum
  // from an earlier order is not reused.
  data_.SetIndexFieldNames("Code");
  EXPECT_EQ(grid_->FooterSum(price), 0.0);
  data_.SetIndexFieldNames("Name");
  EXPECT_EQ(grid_->FooterSum(price), 0.5);
}

TEST_F(VclGridTest, MultiRowTitlesShareLeadingLevels) {
  using Cells = std::vector<TitleCell>;
  const struct {
    std::vector<std::string> titles;
    bool multi;
    int rows;
    // As the cases bear out, each expected cell reads as: title row, rows spanned, first column,
    // columns spanned, text. Cells are listed row by row, and left to right within a row.
    Cells expected;
  } cases[] = {
      {{"A", "B"}, true, 1, {{0, 1, 0, 1, "A"}, {0, 1, 1, 1, "B"}}},
      {{"G|A", "G|B", "C"},
       true,
       2,
       {{0, 1, 0, 2, "G"}, {0, 2, 2, 1, "C"}, {1, 1, 0, 1, "A"}, {1, 1, 1, 1, "B"}}},
      {{"G|A", "H|B"},
       true,
       2,
       {{0, 1, 0, 1, "G"}, {0, 1, 1, 1, "H"}, {1, 1, 0, 1, "A"}, {1, 1, 1, 1, "B"}}},
      {{"X|Y|Z", "X|Y|W", "X|V"},
       true,
       3,
       {{0, 1, 0, 3, "X"},
        {1, 1, 0, 2, "Y"},
        {1, 2, 2, 1, "V"},
        {2, 1, 0, 1, "Z"},
        {2, 1, 1, 1, "W"}}},
      // A column between two of the same group splits it.
      {{"G|A", "C", "G|B"},
       true,
       2,
       {{0, 1, 0, 1, "G"},
        {0, 2, 1, 1, "C"},
        {0, 1, 2, 1, "G"},
        {1, 1, 0, 1, "A"},
        {1, 1, 2, 1, "B"}}},
      // Without multi-row titles the bar is just a character.
      {{"G|A", "G|B"}, false, 1, {{0, 1, 0, 1, "G|A"}, {0, 1, 1, 1, "G|B"}}},
  };
  for (const auto& c : cases) {
    grid_->ClearColumns();
    grid_->SetUseMultiTitle(c.multi);
    for (const std::string& title : c.titles) AddColumn("Code", title);
    // Failure messages name each case by its first title.
    EXPECT_EQ(grid_->TitleRowCount(), c.rows) << c.titles[0];
    EXPECT_EQ(grid_->TitleCells(), c.expected) << c.titles[0];
  }
}

TEST_F(VclGridTest, HiddenColumnsTakeNoTitleCell) {
  grid_->SetUseMultiTitle(true);
  AddColumn("Code", "G|A");
  // The hidden column's three-level title does not make the title bar three rows deep. It also
  // takes no column position, so "C" sits at column 1.
  AddColumn("Name", "G|B|deep").SetVisible(false);
  AddColumn("Qty", "G|C");
  EXPECT_EQ(grid_->TitleRowCount(), 2);
  const std::vector<TitleCell> expected = {{0, 1, 0, 2, "G"}, {1, 1, 0, 1, "A"}, {1, 1, 1, 1, "C"}};
  EXPECT_EQ(grid_->TitleCells(), expected);
}

TEST_F(VclGridTest, TitleClicksMarkColumnsForSorting) {
  using M = SortMarker;
  // In the cases, clicks cycle a column between ascending and descending and never return it to
  // none. A click without ctrl, or any click when multi-marking is off, clears the marks of all
  // other columns.
  constexpr M N = M::kNone, A = M::kAscending, D = M::kDescending;
  struct Click {
    int column;
    bool ctrl;
  };
  const struct {
    const char* name;
    bool multi;
    std::vector<Click> clicks;
    std::vector<M> markers;        // of columns 0, 1, 2
    // For "plain click after multi", column 0 was ascending, so the plain click turns it
    // descending and clears column 2.
    std::vector<int> markedOrder;  // column indexes in marking order
  } cases[] = {
      {"one click", false, {{1, false}}, {N, A, N}, {1}},
      {"twice turns", false, {{1, false}, {1, false}}, {N, D, N}, {1}},
      {"three times", false, {{1, false}, {1, false}, {1, false}}, {N, A, N}, {1}},
      {"other column clears", false, {{1, false}, {2, false}}, {N, N, A}, {2}},
      {"ctrl without multi clears", false, {{1, false}, {2, true}}, {N, N, A}, {2}},
      {"ctrl adds", true, {{2, false}, {0, true}}, {A, N, A}, {2, 0}},
      {"ctrl turns within", true, {{2, false}, {0, true}, {2, true}}, {A, N, D}, {2, 0}},
      {"plain click after multi", true, {{2, false}, {0, true}, {0, false}}, {D, N, N}, {0}},
  };
  for (const auto& c : cases) {
    grid_->ClearColumns();
    AddColumn("Code");
    AddColumn("Name");
    AddColumn("Qty");
    // The marking switches are set again in each case, after the columns have been rebuilt.
    grid_->SetAutoSortMarking(true);
    grid_->SetMultiSortMarking(c.multi);
    int changed = 0, titleClicks = 0;
    grid_->onSortMarkingChanged = [&](DBGrid&) { ++changed; };
    grid_->onTitleBtnClick = [&](DBGrid&, Column&) { ++titleClicks; };
    for (const Click& click : c.clicks) {
      EXPECT_TRUE(grid_->UserClickTitle(grid_->Columns(click.column), click.ctrl)) << c.name;
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(grid_->Columns(i).GetSortMarker(), c.markers[static_cast<std::size_t>(i)])
          << c.name << " column " << i;
    }
    std::vector<int> order;
    for (Column* column : grid_->SortMarkedColumns()) order.push_back(column->Index());
    EXPECT_EQ(order, c.markedOrder) << c.name;
    for (std::size_t k = 0; k < order.size(); ++k) {
      // SortIndex counts from 1 in marking order.
      EXPECT_EQ(grid_->Columns(order[k]).SortIndex(), static_cast<int>(k) + 1) << c.name;
    }
    // Every click, including one that turns or clears marks, fires exactly one sort-marking event
    // and one title-click event.
    EXPECT_EQ(changed, static_cast<int>(c.clicks.size())) << c.name;
    EXPECT_EQ(titleClicks, static_cast<int>(c.clicks.size())) << c.name;
  }
}

TEST_F(VclGridTest, TitleClicksWithoutAutoMarkingOrButtonChangeNoMarks) {
  Column& code = AddColumn("Code");
  Column& name = AddColumn("Name");
  name.SetTitleButton(false);
  int changed = 0, titleClicks = 0;
  grid_->onSortMarkingChanged = [&](DBGrid&) { ++changed; };
  grid_->onTitleBtnClick = [&](DBGrid&, Column&) { ++titleClicks; };
  // With auto marking off, a click still counts and fires the title event but leaves the marker
  // unchanged.
  EXPECT_TRUE(grid_->UserClickTitle(code));
  EXPECT_EQ(code.GetSortMarker(), SortMarker::kNone);
  EXPECT_EQ(titleClicks, 1);
  grid_->SetAutoSortMarking(true);
  // A column whose title button is off refuses the click, and no event fires.
  EXPECT_FALSE(grid_->UserClickTitle(name));
  EXPECT_EQ(name.GetSortMarker(), SortMarker::kNone);
  grid_->SetEnabled(false);
  EXPECT_FALSE(grid_->UserClickTitle(code));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(titleClicks, 1);

  // Markers from code fire nothing and keep their order; deleting a column drops its mark.
  grid_->SetEnabled(true);
  // Markers set from code keep the order in which they were set. Name, set first, comes first, and
  // no event fires.
  name.SetSortMarker(SortMarker::kDescending);
  code.SetSortMarker(SortMarker::kAscending);
  ASSERT_EQ(grid_->SortMarkedColumns().size(), 2u);
  EXPECT_EQ(grid_->SortMarkedColumns()[0], &name);
  EXPECT_EQ(changed, 0);
  // The name reference must not be used after this call, because the column is gone.
  grid_->DeleteColumn(name.Index());
  ASSERT_EQ(grid_->SortMarkedColumns().size(), 1u);
  EXPECT_EQ(grid_->SortMarkedColumns()[0], &code);
  grid_->ClearSortMarks();
  EXPECT_TRUE(grid_->SortMarkedColumns().empty());
  EXPECT_EQ(code.GetSortMarker(), SortMarker::kNone);
}

TEST_F(VclGridTest, SelectedRowsAreBookmarks) {
  // The false result means the call did nothing, because multi-select is not yet on.
  EXPECT_FALSE(grid_->SelectCurrentRow(true));  // multi-select off
  grid_->SetMultiSelect(true);
  data_.SetRecNo(3);
  const dataset::Bookmark third = data_.GetBookmark();
  EXPECT_TRUE(grid_->SelectCurrentRow(true));
  data_.SetRecNo(1);
  const dataset::Bookmark first = data_.GetBookmark();
  // Record 1 was not selected, so the toggle selects it.
  EXPECT_TRUE(grid_->ToggleCurrentRow());
  EXPECT_TRUE(grid_->CurrentRowSelected());
  // The list follows dataset order (first before third), not the order in which the rows were
  // selected.
  EXPECT_EQ(grid_->SelectedRows(), (std::vector<dataset::Bookmark>{first, third}));

  // Selecting twice keeps one entry; unselecting removes it.
  EXPECT_TRUE(grid_->SelectCurrentRow(true));
  EXPECT_EQ(grid_->SelectedRowCount(), 2);
  EXPECT_TRUE(grid_->ToggleCurrentRow());
  EXPECT_FALSE(grid_->CurrentRowSelected());
  EXPECT_EQ(grid_->SelectedRows(), (std::vector<dataset::Bookmark>{third}));

  // Rows that a filter hides are left out while hidden.
  data_.SetFilter("Code <> '003'");
  data_.SetFiltered(true);
  // The hidden row is not forgotten: after the filter is lifted it counts again.
  EXPECT_EQ(grid_->SelectedRowCount(), 0);
  data_.SetFiltered(false);
  EXPECT_EQ(grid_->SelectedRowCount(), 1);

  // Every row, and the order of the rows in the dataset.
  grid_->SelectAllRows();
  EXPECT_EQ(grid_->SelectedRowCount(), 4);
  std::vector<std::string> codes;
  // GotoBookmark moves the cursor, so the cursor ends this loop on the last row.
  for (dataset::Bookmark b : grid_->SelectedRows()) {
    data_.GotoBookmark(b);
    codes.push_back(data_.FieldByName("Code").AsString());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"001", "002", "003", "004"}));

  // A reload drops them; so does switching multi-select off.
  Fill(kRows);
  EXPECT_EQ(grid_->SelectedRowCount(), 0);
  grid_->SelectAllRows();
  grid_->SetMultiSelect(false);
  EXPECT_EQ(grid_->SelectedRowCount(), 0);
}

TEST_F(VclGridTest, PickListsShowTextsForKeys) {
  Column& kind = AddColumn("Kind");
  // The pick list and the key list pair up by index: key "E" shows "System" and "P" shows
  // "Operate".
  kind.PickList() = {"System", "Operate"};
  kind.KeyList() = {"E", "P"};
  const char* expected[] = {"System", "Operate", "System", "Z"};  // an unknown key shows as is
  int i = 0;
  for (data_.First(); !data_.Eof(); data_.Next()) EXPECT_EQ(kind.DisplayText(), expected[i++]);

  // Picking writes the key, not the text.
  data_.SetRecNo(4);
  // Picking puts the dataset into edit state and writes the key at index 1, "P", into record 4.
  EXPECT_TRUE(kind.UserPick(1));
  EXPECT_EQ(data_.State(), DataSetState::kEdit);
  EXPECT_EQ(data_.FieldByName("Kind").AsString(), "P");
  EXPECT_EQ(kind.DisplayText(), "Operate");
  // Index 2 is past the end of the pick list, so the pick is refused.
  EXPECT_FALSE(kind.UserPick(2));

  // A pick list without keys writes the text itself.
  data_.Cancel();
  Column& name = AddColumn("Name");
  name.PickList() = {"quill", "nib"};
  EXPECT_EQ(name.DisplayText(), "cap");
  EXPECT_TRUE(name.UserPick(1));
  EXPECT_EQ(data_.FieldByName("Name").AsString(), "nib");
}

TEST_F(VclGridTest, CheckBoxColumnsUseTheirKeyValues) {
  Column& flag = AddColumn("Flag");
  flag.SetCheckboxes(true);
  // The first key is the checked value and the second the unchecked one. Any other value, such as
  // row 4's "x", shows grayed.
  flag.KeyList() = {"1", "0"};
  const CheckState expected[] = {CheckState::kChecked, CheckState::kUnchecked, CheckState::kChecked,
                                 CheckState::kGrayed};
  int i = 0;
  for (data_.First(); !data_.Eof(); data_.Next()) EXPECT_EQ(flag.GetCheckState(), expected[i++]);

  data_.First();
  // Each toggle writes the opposite key into the current row's field.
  EXPECT_TRUE(flag.UserToggleCheck());
  EXPECT_EQ(data_.FieldByName("Flag").AsString(), "0");
  EXPECT_TRUE(flag.UserToggleCheck());
  EXPECT_EQ(data_.FieldByName("Flag").AsString(), "1");
  // The toggled edit is posted before the cursor moves on to record 4.
  data_.Post();
  data_.SetRecNo(4);  // grayed: a click checks it
  EXPECT_TRUE(flag.UserToggleCheck());
  EXPECT_EQ(data_.FieldByName("Flag").AsString(), "1");
}

TEST_F(VclGridTest, ReadOnlyGridsColumnsAndFieldsRefuseChanges) {
  Column& name = AddColumn("Name");
  const struct {
    const char* what;
    std::function<void()> setUp;
    bool allowed;
  } cases[] = {
      {"writable", [] {}, true},
      {"grid read-only", [&] { grid_->SetReadOnly(true); }, false},
      {"no updates", [&] { grid_->SetAllowedOperations(true, false, true); }, false},
      {"column read-only", [&] { name.SetReadOnly(true); }, false},
      {"field read-only", [&] { data_.FieldByName("Name").SetReadOnly(true); }, false},
      {"source disabled", [&] { source_->SetEnabled(false); }, false},
      {"grid disabled", [&] { grid_->SetEnabled(false); }, false},
      {"grid hidden", [&] { grid_->SetVisible(false); }, false},
  };
  // Each case first puts back every switch the cases change and cancels any edit a previous case
  // left open. It then starts from the first row, "pen".
  for (const auto& c : cases) {
    grid_->SetReadOnly(false);
    grid_->SetAllowedOperations(true, true, true);
    grid_->SetEnabled(true);
    grid_->SetVisible(true);
    name.SetReadOnly(false);
    data_.FieldByName("Name").SetReadOnly(false);
    source_->SetEnabled(true);
    if (data_.State() != DataSetState::kBrowse) data_.Cancel();
    data_.First();
    c.setUp();
    // A refused typing attempt must leave the stored value unchanged, "pen". An allowed one leaves
    // "new" in an open edit, which the next case cancels.
    EXPECT_EQ(name.UserType("new"), c.allowed) << c.what;
    EXPECT_EQ(data_.FieldByName("Name").AsString(), c.allowed ? "new" : "pen") << c.what;
  }
}

TEST_F(VclGridTest, EllipsisButtonsFireTheirColumnsEvent) {
  Column& note = AddColumn("Note");
  Column& name = AddColumn("Name");
  // Only the Note column gets an ellipsis button. The Name column's handler exists, but its click
  // is refused and the handler never runs.
  note.SetButtonStyle(ColumnButtonStyle::kEllipsis);
  std::vector<std::string> clicked;
  note.onEditButtonClick = [&](Column& c) { clicked.push_back(c.FieldName()); };
  name.onEditButtonClick = [&](Column& c) { clicked.push_back(c.FieldName()); };
  grid_->SetReadOnly(true);  // read-only grids still open their editors (read-only)
  // The click also makes the clicked column the selected column.
  EXPECT_TRUE(note.UserClickEditButton());
  EXPECT_EQ(grid_->SelectedColumn(), &note);
  EXPECT_FALSE(name.UserClickEditButton());
  grid_->SetEnabled(false);
  EXPECT_FALSE(note.UserClickEditButton());
  EXPECT_EQ(clicked, std::vector<std::string>{"Note"});
}

TEST_F(VclGridTest, DoubleClickAndHintAreThereForTheScreens) {
  int clicks = 0;
  grid_->onDblClick = [&](Control&) { ++clicks; };
  grid_->SetHint("double-click for details");
  // A visible grid reports the double click and fires its handler. A hidden grid refuses it
  // without firing.
  EXPECT_TRUE(grid_->DblClick());
  grid_->SetVisible(false);
  EXPECT_FALSE(grid_->DblClick());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(grid_->Hint(), "double-click for details");
}

TEST_F(VclGridTest, ADestroyedDataSourceLeavesTheGridEmpty) {
  AddColumn("Code");
  EXPECT_EQ(grid_->Columns(0).DisplayText(), "001");
  // Deleting the source unhooks it from the grid. The grid then has no source and no dataset, and
  // its columns show empty text.
  delete source_;
  source_ = nullptr;
  EXPECT_EQ(grid_->GetDataSource(), nullptr);
  EXPECT_EQ(grid_->DataSet(), nullptr);
  EXPECT_EQ(grid_->Columns(0).DisplayText(), "");
  // Moving the dataset after the source is gone must not reach the deleted source.
  data_.Next();  // the dataset no longer talks to the grid
}

// ---- printable form

class RecordingPrinter : public Printer {
 public:
  // Every printer call is logged as one entry: one entry per written line, "<page>" for each page
  // break, and markers for begin, end and abort. Fonts are ignored.
  std::string Name() const override { return "recorder"; }
  void BeginDoc(std::string_view title) override { log.push_back("begin " + std::string(title)); }
  void WriteLine(std::string_view line, const Font&) override { log.emplace_back(line); }
  void NewPage() override { log.emplace_back("<page>"); }
  void EndDoc() override { log.emplace_back("end"); }
  void Abort() override { log.emplace_back("abort"); }
  std::vector<std::string> log;
};

class VclPrintGridTest : public VclGridTest {
 protected:
  // Three columns are built. Code and Name share the "Item" group, and Qty has a one-level title.
  // Qty is right-aligned and summed, and the Code column's footer carries the fixed text "Total".
  // The page header's center holds two lines, the second empty.
  void SetUp() override {
    VclGridTest::SetUp();
    AddColumn("Code", "Item|Code");
    AddColumn("Name", "Item|Name");
    Column& qty = AddColumn("Qty", "Qty");
    qty.SetAlignment(Alignment::kRight);
    qty.Footer().valueType = FooterValueType::kSum;
    grid_->Columns(0).Footer().valueType = FooterValueType::kStaticText;
    grid_->Columns(0).Footer().value = "Total";
    grid_->SetUseMultiTitle(true);
    grid_->SetSumListActive(true);
    grid_->SetFooterRowCount(1);
    print_ = new PrintDBGrid(form_.get());
    print_->SetGrid(grid_);
    print_->SetTitle("Stock");
    print_->PageHeader().center = {"Stock list", ""};
    print_->PageFooter().left = {"Printed by: me"};
    print_->PageFooter().right = {"2024-03-02 13:05:09"};
  }

  PrintDBGrid* print_ = nullptr;
};

TEST_F(VclPrintGridTest, PagesHoldHeaderTitlesRowsFooterAndPageFooter) {
  // With the default rows per page, all four rows fit on one page.
  const std::vector<std::string> pages = print_->Pages();
  ASSERT_EQ(pages.size(), 1u);
  // Qty's one-level title spans both title rows, so it prints on the first one beside "Item".
  // Ink's null Qty prints nothing at all, with no trailing spaces. Separators frame the rows, and
  // the page footer puts its left and right texts on one line.
  const std::string expected =
      "   Stock list\n"
      "\n"
      "\n"
      "   Item      Qty\n"
      "Code   Name\n"
      "----------------\n"
      "001    pen     2\n"
      "002    ink\n"
      "003    pad     5\n"
      "004    cap     1\n"
      "----------------\n"
      "Total          8\n"
      "\n"
      "Printed by: me  2024-03-02 13:05:09";
  EXPECT_EQ(pages[0], expected);
}

TEST_F(VclPrintGridTest, LongGridsAreCutIntoPagesWithTheFooterOnTheLast) {
  // With three rows per page, rows 001 to 003 fill page 1 and 004 goes to page 2. The title rows
  // are repeated on each page, but the footer line with the total appears only on the last page.
  print_->SetRowsPerPage(3);
  const std::vector<std::string> pages = print_->Pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("003    pad"), std::string::npos);
  EXPECT_EQ(pages[0].find("004"), std::string::npos);
  EXPECT_EQ(pages[0].find("Total"), std::string::npos);
  EXPECT_NE(pages[1].find("004    cap"), std::string::npos);
  EXPECT_NE(pages[1].find("Total          8"), std::string::npos);
  for (const std::string& page : pages) EXPECT_NE(page.find("Code   Name"), std::string::npos);
}

TEST_F(VclPrintGridTest, PreviewGoesToTheResponderAndPrintToThePrinter) {
  ScriptedResponder responder;
  // Preview hands the responder the title and exactly the pages that Pages() returns.
  print_->Preview();
  ASSERT_EQ(responder.Previews().size(), 1u);
  EXPECT_EQ(responder.Previews()[0].title, "Stock");
  EXPECT_EQ(responder.Previews()[0].pages, print_->Pages());

  ASSERT_EQ(CurrentPrinter(), nullptr);
  // Without a current printer, Print throws.
  EXPECT_THROW(print_->Print(), ComponentError);

  RecordingPrinter printer;
  // SetPrinter returns the printer it replaces, so the old one can be put back after printing.
  Printer* previous = SetPrinter(&printer);
  print_->SetRowsPerPage(3);
  print_->Print();
  SetPrinter(previous);
  ASSERT_GE(printer.log.size(), 4u);
  EXPECT_EQ(printer.log.front(), "begin Stock");
  EXPECT_EQ(printer.log.back(), "end");
  // Two pages give exactly one page break. Each row is written as a separate line, so the first
  // row appears exactly once.
  EXPECT_EQ(std::count(printer.log.begin(), printer.log.end(), "<page>"), 1);
  EXPECT_EQ(std::count(printer.log.begin(), printer.log.end(), "001    pen     2"), 1);
}

TEST_F(VclPrintGridTest, NoGridOrClosedDatasetPrintsNothing) {
  // A closed dataset gives no pages at all, not a page holding only headers.
  data_.Close();
  EXPECT_TRUE(print_->Pages().empty());
  // Deleting the grid clears the print component's link to it. grid_ must not be used after this
  // point.
  delete grid_;
  EXPECT_EQ(print_->GetGrid(), nullptr);
  EXPECT_TRUE(print_->Pages().empty());
}

// ---- data sources and data-aware controls

class VclDataAwareTest : public VclGridTest {};

TEST_F(VclDataAwareTest, DataSourceTellsDataAndStateChanges) {
  std::vector<std::string> events;
  // A data change reported without a field comes from a cursor move. A change reported with a
  // field names the field that was set.
  source_->onDataChange = [&](DataSource&, const dataset::Field* field) {
    events.push_back(field != nullptr ? "data " + field->FieldName() : "data");
  };
  source_->onStateChange = [&](DataSource& s) {
    events.push_back(s.State() == DataSetState::kEdit ? "state edit" : "state other");
  };
  data_.Next();
  data_.Edit();
  data_.FieldByName("Name").SetAsString("zz");
  data_.Post();
  // The first event comes from Next, a move, so it carries no field.
  EXPECT_EQ(events.front(), "data");
  EXPECT_NE(std::find(events.begin(), events.end(), "state edit"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "data Name"), events.end());

  events.clear();
  // A disabled source reports none of the moves, edits or cancels that follow.
  source_->SetEnabled(false);
  data_.Next();
  data_.Edit();
  data_.Cancel();
  EXPECT_TRUE(events.empty());
}

TEST_F(VclDataAwareTest, EditAndMemoFollowTheCurrentRecord) {
  auto* edit = new DBEdit(form_.get());
  edit->SetParent(form_.get());
  edit->SetDataSource(source_);
  edit->SetDataField("Name");
  auto* memo = new DBMemo(form_.get());
  memo->SetParent(form_.get());
  memo->SetDataSource(source_);
  memo->SetDataField("Note");
  data_.Edit();
  // The memo text is stored with "\r\n" line breaks on the first row, which is the current row
  // here.
  data_.FieldByName("Note").SetAsString("one\r\ntwo");
  data_.Post();

  const struct {
    int recNo;
    const char* name;
  } cases[] = {{1, "pen"}, {3, "pad"}, {2, "ink"}, {4, "cap"}};
  for (const auto& c : cases) {
    data_.SetRecNo(c.recNo);
    EXPECT_EQ(edit->Text(), c.name);
  }
  data_.First();
  // The memo splits the stored text at "\r\n" into two lines.
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"one", "two"}));

  // A change made elsewhere shows at once; so does a field change of code.
  data_.Edit();
  // The edit shows the changed text before Post, and Cancel brings back the stored name.
  data_.FieldByName("Name").SetAsString("quill");
  EXPECT_EQ(edit->Text(), "quill");
  data_.Cancel();
  EXPECT_EQ(edit->Text(), "pen");

  // Typing writes the field through the dataset's edit state.
  EXPECT_TRUE(edit->UserType("nib"));
  EXPECT_EQ(data_.State(), DataSetState::kEdit);
  EXPECT_EQ(data_.FieldByName("Name").AsString(), "nib");
  EXPECT_EQ(form_->ActiveControl(), edit);
  data_.Post();
  // The memo's "\n" is stored as "\r\n".
  EXPECT_TRUE(memo->UserType("a\nb"));
  EXPECT_EQ(data_.FieldByName("Note").AsString(), "a\r\nb");
  data_.Post();

  // Read-only controls and fields refuse typing.
  edit->SetReadOnly(true);
  EXPECT_FALSE(edit->UserType("x"));
  edit->SetReadOnly(false);
  // A read-only field refuses typing even though the control is writable. The field stays
  // read-only until the reload below rebuilds the fields.
  data_.FieldByName("Name").SetReadOnly(true);
  EXPECT_FALSE(edit->UserType("x"));
  EXPECT_EQ(data_.FieldByName("Name").AsString(), "nib");

  // Another field, no field, a closed or empty dataset.
  edit->SetDataField("Code");
  EXPECT_EQ(edit->Text(), "001");
  // A field name the dataset does not have shows empty text.
  edit->SetDataField("Nothing");
  EXPECT_EQ(edit->Text(), "");
  edit->SetDataField("Code");
  // An empty dataset and a closed one both show empty text, and typing is refused.
  Fill({});
  EXPECT_EQ(edit->Text(), "");
  data_.Close();
  EXPECT_EQ(edit->Text(), "");
  EXPECT_FALSE(edit->UserType("x"));
}

TEST_F(VclDataAwareTest, DisabledSourcesAndDestroyedSourcesStopFollowing) {
  auto* edit = new DBEdit(form_.get());
  edit->SetParent(form_.get());
  edit->SetDataSource(source_);
  edit->SetDataField("Code");
  // While the source is disabled the edit keeps showing "001", even though the cursor has moved on
  // to record 2.
  source_->SetEnabled(false);
  data_.Next();
  EXPECT_EQ(edit->Text(), "001");
  source_->SetEnabled(true);
  // After the source is enabled again, the next move to record 3 shows at once.
  data_.Next();
  EXPECT_EQ(edit->Text(), "003");

  // Deleting the source clears the edit's link to it and empties its text. Moving the dataset
  // afterwards must not reach the deleted source.
  delete source_;
  source_ = nullptr;
  EXPECT_EQ(edit->GetDataSource(), nullptr);
  EXPECT_EQ(edit->Text(), "");
  data_.Next();  // nothing listens any more
}

}  // namespace
}  // namespace vcl
