// A small designed form of the VCL stand-in shown by the generic form view and driven through its
// widgets: the model follows every step, and the form's own reactions appear in the widgets.
#include "platform/qt/vcl_form.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/qt/tests/gui_support.h"
#ifdef SL_QT_PDF_PREVIEW
#include "platform/qt/pdf_preview.h"
#endif
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace {

using dataset::FieldType;
using vcl::Create;

// Turns a UTF-8 literal into host code page text, the form the model's strings are kept in; Utf8
// does the reverse, so model text can be compared with UTF-8 literals. Qt widget text is compared
// through toStdString, which already yields UTF-8.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }
std::string Utf8(const std::string& host) { return core::HostToUtf8(host); }

// The sample: a query-like form with a tool bar, the standard controls, a grid and a status bar.
struct Sample {
  Sample() {
    // Four fields; the string fields hold at most 10, 20 and 1 characters, and Flag holds the
    // check-box column's key values.
    data.CreateDataSet({{"Code", FieldType::kString, 10},
                        {"Name", FieldType::kString, 20},
                        {"Qty", FieldType::kInteger},
                        {"Flag", FieldType::kString, 1}});
    const struct {
      const char* code;
      const char* name;
      int qty;
      const char* flag;
    } rows[] = {{"001", "pen", 2, "1"},
                {"002", "ink", 7, "0"},
                {"003", "pad", 5, "1"},
                {"004", "cap", 1, "0"}};
    // Each row is appended, filled and posted in turn, so the dataset ends with four records in
    // the order 001 to 004.
    for (const auto& row : rows) {
      data.Append();
      data.FieldByName("Code").SetAsString(row.code);
      data.FieldByName("Name").SetAsString(row.name);
      data.FieldByName("Qty").SetAsInteger(row.qty);
      data.FieldByName("Flag").SetAsString(row.flag);
      data.Post();
    }
    // Folds the appended rows into the stored data so they no longer count as pending changes;
    // First then puts the cursor on 001, which is why a fresh view's current row is row 0.
    data.MergeChangeLog();
    data.First();

    form = std::make_unique<vcl::Form>();
    form->SetName("SampleForm");
    form->SetCaption(Host("日志查询"));
    form->SetBounds(0, 0, 640, 480);
    form->SetVisible(true);
    vcl::Form* f = form.get();

    actions = Create<vcl::ActionList>(f, "alMain");
    search = Create<vcl::Action>(f, "actSearch");
    search->SetCaption(Host("查询"));
    search->SetActionList(actions);
    // Counts each run and writes the record count into panel 1; with the four sample rows the text
    // carries 4.
    search->onExecute = [this](vcl::Action&) {
      ++searches;
      status->SetPanelText(1, Host("找到 ") + std::to_string(data.RecordCount()) + Host(" 行"));
    };
    clear = Create<vcl::Action>(f, "actClear");
    clear->SetCaption(Host("清除"));
    clear->SetActionList(actions);
    // Enables the clear action only while the name edit holds text, so its tool button starts
    // disabled and turns on after typing "err".
    clear->onUpdate = [this](vcl::Action& action) { action.SetEnabled(!name->Text().empty()); };
    clear->onExecute = [this](vcl::Action&) { name->SetText(""); };

    auto* bar = Create<vcl::ToolBar>(f, "tbMain", f);
    bar->SetAlign(vcl::Align::kTop);
    bar->SetHeight(30);
    bar->SetShowCaptions(true);
    // The search and clear buttons take their caption, enabled and visible state from their
    // actions; tbSep only draws a gap.
    Create<vcl::ToolButton>(f, "tbSearch", bar)->SetAction(search);
    Create<vcl::ToolButton>(f, "tbSep", bar)->SetStyle(vcl::ToolButtonStyle::kSeparator);
    Create<vcl::ToolButton>(f, "tbClear", bar)->SetAction(clear);

    status = Create<vcl::StatusBar>(f, "sbMain", f);
    status->SetAlign(vcl::Align::kBottom);
    status->SetHeight(22);
    // Two panels: index 0 is written by the name edit's onChange and index 1 by the search action;
    // the view shows them as panel0 and panel1.
    status->Panels() = {{"", 200}, {"", 200}};

    auto* panel = Create<vcl::Panel>(f, "pnlCondition", f);
    panel->SetAlign(vcl::Align::kTop);
    panel->SetHeight(150);
    Create<vcl::Label>(f, "lblName", panel)->SetCaption(Host("名称："));
    // Bounds are set through FindComponent because the Create result above was used only for the
    // caption.
    static_cast<vcl::Control*>(f->FindComponent("lblName"))->SetBounds(8, 10, 60, 20);
    name = Create<vcl::Edit>(f, "edtName", panel);
    name->SetBounds(70, 8, 150, 22);
    // Writes the label text plus the edit's text into panel 0, so typing "err" shows that prefix
    // followed by "err".
    name->onChange = [this](vcl::Edit& edit) {
      status->SetPanelText(0, Host("名称：") + edit.Text());
    };
    amount = Create<vcl::NumberEdit>(f, "edtAmount", panel);
    amount->SetBounds(230, 8, 80, 22);
    kind = Create<vcl::ComboBox>(f, "cbxKind", panel);
    // A drop-down list allows no free text; index 0 is chosen, so one Down key moves to index 1.
    kind->SetStyle(vcl::ComboStyle::kDropDownList);
    kind->Items() = {Host("全部"), Host("错误"), Host("警告")};
    kind->SetItemIndex(0);
    kind->SetBounds(320, 8, 100, 22);
    all = Create<vcl::CheckBox>(f, "chkAll", panel);
    all->SetCaption(Host("所有日志"));
    all->SetBounds(430, 8, 100, 22);
    auto* group = Create<vcl::GroupBox>(f, "grpOrder", panel);
    group->SetCaption(Host("顺序"));
    group->SetBounds(8, 40, 200, 60);
    newest = Create<vcl::RadioButton>(f, "rbNewest", group);
    newest->SetCaption(Host("最新"));
    newest->SetBounds(10, 22, 80, 22);
    // Both radio buttons sit in grpOrder, so checking oldest later clears newest.
    newest->SetChecked(true);
    oldest = Create<vcl::RadioButton>(f, "rbOldest", group);
    oldest->SetCaption(Host("最早"));
    oldest->SetBounds(100, 22, 80, 22);
    from = Create<vcl::DateTimePicker>(f, "dtpFrom", panel);
    from->SetBounds(230, 40, 120, 22);
    // day stays 0 unless TryEncodeDate succeeds; a failed EXPECT only records the failure and
    // construction goes on.
    core::DateTime day = 0;
    EXPECT_TRUE(core::TryEncodeDate(2026, 12, 1, &day));
    from->SetValue(day);
    note = Create<vcl::Memo>(f, "memNote", panel);
    note->SetBounds(360, 40, 200, 60);
    ok = Create<vcl::Button>(f, "btnOk", panel);
    ok->SetCaption(Host("确定"));
    // A click on this button ends ShowModal with kOk, as the modal test checks.
    ok->SetModalResult(vcl::ModalResult::kOk);
    ok->SetBounds(570, 8, 60, 24);

    // The data source is the only link from the grid to data; the grid reads cells through it.
    source = Create<vcl::DataSource>(f, "dsMain");
    source->SetDataSet(&data);
    grid = Create<vcl::DBGrid>(f, "dgrdSearch", f);
    grid->SetAlign(vcl::Align::kClient);
    grid->SetDataSource(source);
    // With multi titles, a title split by "|" takes two title rows, so TitleRowCount is 2 and the
    // two columns sharing the first part share the upper band.
    grid->SetUseMultiTitle(true);
    grid->SetAutoSortMarking(true);
    grid->SetMultiSortMarking(true);
    grid->SetMultiSelect(true);
    // One footer row: column 0 shows fixed text and column 2 the sum of Qty, 2+7+5+1 = 15.
    grid->SetFooterRowCount(1);
    grid->SetSumListActive(true);
    const struct {
      const char* field;
      const char* title;
    } columns[] = {{"Code", "编号"}, {"Name", "商品|名称"}, {"Qty", "商品|数量"}, {"Flag", "选中"}};
    for (const auto& c : columns) {
      vcl::Column& column = grid->AddColumn();
      column.SetFieldName(c.field);
      column.SetTitle(Host(c.title));
      column.SetTitleButton(true);
      column.SetWidth(110);
    }
    grid->Columns(0).Footer().valueType = vcl::FooterValueType::kStaticText;
    grid->Columns(0).Footer().value = Host("合计：");
    grid->Columns(2).Footer().valueType = vcl::FooterValueType::kSum;
    // Flag shows as a check box; with the key list "1","0", a value of "1" is checked and "0" is
    // unchecked, and a click switches between the two.
    grid->Columns(3).SetCheckboxes(true);
    grid->Columns(3).KeyList() = {"1", "0"};
    // The form sorts its rows by the marked columns, as the screens do.
    grid->onSortMarkingChanged = [this](vcl::DBGrid& g) {
      // Joins the marked columns' field names with semicolons in marking order, e.g. Name then Qty
      // gives "Name;Qty"; with no marked column the index names become empty.
      std::string names;
      for (vcl::Column* column : g.SortMarkedColumns()) {
        names += (names.empty() ? "" : ";") + column->FieldName();
      }
      data.SetIndexFieldNames(names);
    };
  }

  // Declared before form, so the dataset is built first and destroyed after the form and its grid
  // that read it.
  dataset::ClientDataSet data;
  std::unique_ptr<vcl::Form> form;
  // Set by the constructor to components created on the form; the tests reach the model through
  // them.
  vcl::ActionList* actions = nullptr;
  vcl::Action* search = nullptr;
  vcl::Action* clear = nullptr;
  vcl::StatusBar* status = nullptr;
  vcl::Edit* name = nullptr;
  vcl::NumberEdit* amount = nullptr;
  vcl::ComboBox* kind = nullptr;
  vcl::CheckBox* all = nullptr;
  vcl::RadioButton* newest = nullptr;
  vcl::RadioButton* oldest = nullptr;
  vcl::DateTimePicker* from = nullptr;
  vcl::Memo* note = nullptr;
  vcl::Button* ok = nullptr;
  vcl::DataSource* source = nullptr;
  vcl::DBGrid* grid = nullptr;
  // Raised only by the search action's onExecute.
  int searches = 0;
};

template <class Widget>
Widget* Find(QWidget* view, const char* name) {
  // Finds by object name at any depth under the view; on a miss a non-fatal failure is recorded
  // and nullptr returned.
  Widget* widget = view->findChild<Widget*>(name);
  if (widget == nullptr) ADD_FAILURE() << "no widget " << name;
  return widget;
}

void ClickBox(QAbstractButton* box) {
  // Clicks 6 pixels from the left edge at mid height, where the indicator sits in a left-to-right
  // layout.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Clicks the title band of the grid over column `index` (bottom title row).
void ClickTitle(QWidget* view, int index, Qt::KeyboardModifiers modifiers = {}) {
  // The title band and the row table are separate widgets, so the column's x position is taken
  // from the table.
  QWidget* titles = view->findChild<QWidget*>("titles");
  QTableView* rows = view->findChild<QTableView*>("rows");
  // ASSERT in a void helper returns early from the helper only; the calling test keeps running.
  ASSERT_NE(titles, nullptr);
  // Frame width plus the column's start in the viewport plus 10 lands 10 pixels inside column
  // `index`; 5 pixels above the band's bottom hits the lower title row, below a shared upper
  // title.
  const int x = rows->frameWidth() + rows->columnViewportPosition(index) + 10;
  QTest::mouseClick(titles, Qt::LeftButton, modifiers, QPoint(x, titles->height() - 5));
}

QString Cell(QWidget* view, int row, int column) {
  QTableView* rows = view->findChild<QTableView*>("rows");
  // Reads the display text straight from the model, so a cell shows what the dataset holds at that
  // moment.
  return rows->model()->data(rows->model()->index(row, column)).toString();
}

class QtVclFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application must exist before any widget is built, and the code page fixes how Host and
    // Utf8 convert.
    qtui::testing::EnsureApplication();
    core::SetHostCodePage(936);
  }
  Sample sample_;
};

TEST_F(QtVclFormTest, StandardControlsFollowedByTheModel) {
  // The view builds a widget for each control of the form and follows the model from then on.
  qtui::FormView view(*sample_.form);
  view.show();
  EXPECT_EQ(view.windowTitle().toStdString(), "日志查询");

  // Typing reaches the edit's onChange, whose status text shows; the clear action's onUpdate
  // enables its tool button.
  auto* clearButton = Find<QToolButton>(&view, "tbClear");
  ASSERT_NE(clearButton, nullptr);
  EXPECT_FALSE(clearButton->isEnabled());
  EXPECT_EQ(clearButton->text().toStdString(), "清除");
  // Three key presses each go through onChange, so the model, panel 0 and the clear action's
  // update all follow.
  QTest::keyClicks(Find<QLineEdit>(&view, "edtName"), "err");
  EXPECT_EQ(sample_.name->Text(), "err");
  EXPECT_EQ(Find<QLabel>(&view, "panel0")->text().toStdString(), "名称：err");
  EXPECT_TRUE(clearButton->isEnabled());
  // Runs the clear action: the edit is emptied in the model and widget, and onUpdate disables the
  // button again.
  QTest::mouseClick(clearButton, Qt::LeftButton);
  EXPECT_EQ(sample_.name->Text(), "");
  EXPECT_EQ(Find<QLineEdit>(&view, "edtName")->text().toStdString(), "");
  EXPECT_FALSE(clearButton->isEnabled());

  // The number edit refuses a letter; the widget snaps back to the model.
  auto* amount = Find<QLineEdit>(&view, "edtAmount");
  // The letter is refused, so both the model and the widget keep "12".
  QTest::keyClicks(amount, "12a");
  EXPECT_EQ(sample_.amount->Text(), "12");
  EXPECT_EQ(amount->text().toStdString(), "12");

  auto* kind = Find<QComboBox>(&view, "cbxKind");
  kind->setFocus();
  QTest::keyClick(kind, Qt::Key_Down);
  EXPECT_EQ(sample_.kind->ItemIndex(), 1);
  EXPECT_EQ(Utf8(sample_.kind->Text()), "错误");

  ClickBox(Find<QCheckBox>(&view, "chkAll"));
  EXPECT_TRUE(sample_.all->Checked());

  // The radio group is the model's: checking one clears the other in both.
  ClickBox(Find<QRadioButton>(&view, "rbOldest"));
  EXPECT_TRUE(sample_.oldest->Checked());
  EXPECT_FALSE(sample_.newest->Checked());
  EXPECT_FALSE(Find<QRadioButton>(&view, "rbNewest")->isChecked());

  // The picker's first section is the year; the arrow key steps it.
  auto* from = Find<QDateTimeEdit>(&view, "dtpFrom");
  from->setFocus();
  // The cursor starts in the first section, the year, so Up turns 2026 into 2027 and leaves month
  // 12 and day 1.
  QTest::keyClick(from, Qt::Key_Up);
  ASSERT_TRUE(sample_.from->Value().has_value());
  const core::DateParts parts = core::DecodeDateTime(*sample_.from->Value());
  EXPECT_EQ(parts.year, 2027);
  EXPECT_EQ(parts.month, 12);
  EXPECT_EQ(parts.day, 1);

  QTest::keyClicks(Find<QPlainTextEdit>(&view, "memNote"), "look");
  // Four typed letters without a line break make exactly one line.
  ASSERT_EQ(sample_.note->Lines().size(), 1u);
  EXPECT_EQ(sample_.note->Lines()[0], "look");

  QTest::mouseClick(Find<QToolButton>(&view, "tbSearch"), Qt::LeftButton);
  EXPECT_EQ(sample_.searches, 1);
  // The status text holds the record count of the four sample rows.
  EXPECT_EQ(Find<QLabel>(&view, "panel1")->text().toStdString(), "找到 4 行");

  // The action's state is live: hidden and disabled actions take their buttons along.
  sample_.search->SetEnabled(false);
  // Action state is pulled into the widgets on Refresh; without it the button would keep its old
  // state.
  view.Refresh();
  EXPECT_FALSE(Find<QToolButton>(&view, "tbSearch")->isEnabled());
  sample_.search->SetVisible(false);
  view.Refresh();
  EXPECT_FALSE(Find<QToolButton>(&view, "tbSearch")->isVisible());
}

TEST_F(QtVclFormTest, GridSortsSelectsAndTogglesThroughTheWidgets) {
  qtui::FormView view(*sample_.form);
  view.resize(640, 480);
  view.show();
  QTableView* rows = Find<QTableView>(&view, "rows");
  ASSERT_NE(rows, nullptr);
  // Four records and four grid columns, Code, Name, Qty and Flag, before any sort.
  ASSERT_EQ(rows->model()->rowCount(), 4);
  EXPECT_EQ(rows->model()->columnCount(), 4);
  EXPECT_EQ(Cell(&view, 0, 1).toStdString(), "pen");
  EXPECT_EQ(sample_.grid->TitleRowCount(), 2);
  // The footer sum of Qty, 2+7+5+1, converted back to UTF-8.
  EXPECT_EQ(Utf8(sample_.grid->FooterText(sample_.grid->Columns(2))), "15");
  EXPECT_FALSE(qtui::testing::SaveScreenshot(&view, "qt_vcl_form").isEmpty());

  // A title click marks the column and the form sorts by it; Ctrl adds a second column.
  ClickTitle(&view, 1);
  EXPECT_EQ(sample_.grid->Columns(1).GetSortMarker(), vcl::SortMarker::kAscending);
  EXPECT_EQ(Cell(&view, 0, 1).toStdString(), "cap");
  EXPECT_EQ(Cell(&view, 3, 1).toStdString(), "pen");
  // Ctrl keeps the Name mark and adds Qty, so the index becomes "Name;Qty".
  ClickTitle(&view, 2, Qt::ControlModifier);
  EXPECT_EQ(sample_.grid->SortMarkedColumns().size(), 2u);
  EXPECT_EQ(sample_.grid->Columns(2).GetSortMarker(), vcl::SortMarker::kAscending);

  // A click on a row moves the dataset there; Ctrl selects it too.
  const QRect third = rows->visualRect(rows->model()->index(2, 0));
  // A plain click moves the dataset to that row but selects nothing; the same click with Ctrl then
  // selects it.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(sample_.data.FieldByName("Name").AsString(), Cell(&view, 2, 1).toStdString());
  EXPECT_EQ(sample_.grid->SelectedRowCount(), 0);
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
  EXPECT_EQ(sample_.grid->SelectedRowCount(), 1);
  EXPECT_TRUE(sample_.grid->CurrentRowSelected());

  // The check-box column toggles the current row's flag.
  const std::string before = sample_.data.FieldByName("Flag").AsString();
  const QRect check = rows->visualRect(rows->model()->index(2, 3));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, check.center());
  const std::string after = sample_.data.FieldByName("Flag").AsString();
  EXPECT_NE(after, before);
  EXPECT_EQ(rows->model()->data(rows->model()->index(2, 3), Qt::CheckStateRole).toInt(),
            after == "1" ? Qt::Checked : Qt::Unchecked);
  EXPECT_FALSE(qtui::testing::SaveScreenshot(&view, "qt_vcl_form_sorted").isEmpty());
}

// The grid holds no copy of the rows: what the dataset holds now is what a cell shows, painting
// never moves the cursor or fires a scroll event, and an inserted row appears after the others.
TEST_F(QtVclFormTest, GridReadsCellsFromTheDataSetWhenItPaints) {
  qtui::FormView view(*sample_.form);
  view.resize(640, 480);
  view.show();
  QTableView* rows = Find<QTableView>(&view, "rows");
  ASSERT_NE(rows, nullptr);
  int scrolls = 0;
  // Counts cursor moves so the paint below can be shown not to move the dataset.
  sample_.data.Events().afterScroll = [&scrolls](dataset::ClientDataSet&) { ++scrolls; };
  // RecNo counts from 1, so record 2 is view row 1.
  sample_.data.SetRecNo(2);
  view.Refresh();
  // Reset after Refresh so only moves caused by painting are counted.
  scrolls = 0;
  EXPECT_FALSE(view.grab().isNull());  // paints every row on screen
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(sample_.data.RecNo(), 2);
  EXPECT_EQ(rows->currentIndex().row(), 1);

  // Changed behind the view's back (no refresh): the next read shows it.
  sample_.data.DisableControls();
  sample_.data.SetRecNo(3);
  sample_.data.Edit();
  sample_.data.FieldByName("Name").SetAsString("pencil");
  sample_.data.Post();
  sample_.data.SetRecNo(2);
  sample_.data.EnableControls();
  EXPECT_EQ(Cell(&view, 2, 1).toStdString(), "pencil");
  EXPECT_EQ(Cell(&view, 1, 1).toStdString(), "ink");

  // The inserted, unposted row appears last, at row 4, and becomes current; Cancel drops it and
  // the count returns to 4.
  sample_.data.Insert();
  sample_.data.FieldByName("Code").SetAsString("009");
  view.Refresh();
  ASSERT_EQ(rows->model()->rowCount(), 5);
  EXPECT_EQ(Cell(&view, 4, 0).toStdString(), "009");
  EXPECT_EQ(Cell(&view, 1, 1).toStdString(), "ink");  // the others show their stored values
  EXPECT_EQ(rows->currentIndex().row(), 4);
  sample_.data.Cancel();
  view.Refresh();
  EXPECT_EQ(rows->model()->rowCount(), 4);
}

TEST_F(QtVclFormTest, PickListCellOfTheCurrentRowEditsWithAList) {
  // Column 1 gets a pick list of the four names; the list's order, not the sort, decides which
  // entry Down reaches.
  sample_.grid->Columns(1).PickList() = {"pen", "ink", "pad", "cap"};
  qtui::FormView view(*sample_.form);
  view.resize(640, 480);
  view.show();
  QTableView* rows = Find<QTableView>(&view, "rows");
  ASSERT_NE(rows, nullptr);
  const QRect second = rows->visualRect(rows->model()->index(1, 1));
  // The first click moves there; only a click on the current row's cell opens the list.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(sample_.data.RecNo(), 2);
  EXPECT_EQ(rows->findChild<QComboBox*>("pickList"), nullptr);
  // A second click on the now current row's cell opens a combo named pickList, starting at the
  // cell's value "ink".
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
  auto* list = rows->findChild<QComboBox*>("pickList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentText().toStdString(), "ink");
  list->setFocus();
  // One step down picks "pad"; the record is written at once and the dataset stays in edit state,
  // while row 0 keeps "pen".
  QTest::keyClick(list, Qt::Key_Down);  // "pad"
  EXPECT_EQ(sample_.data.FieldByName("Name").AsString(), "pad");
  EXPECT_EQ(sample_.data.State(), dataset::DataSetState::kEdit);
  EXPECT_EQ(Cell(&view, 1, 1).toStdString(), "pad");
  EXPECT_EQ(Cell(&view, 0, 1).toStdString(), "pen");
  // A column without a pick list does not edit.
  EXPECT_FALSE(rows->model()->flags(rows->model()->index(1, 0)) & Qt::ItemIsEditable);
}

// A right click on the grid opens its popup menu with the items' states; a chosen item runs its
// action. The ellipsis button shows in the current row only and reports that row's click.
TEST_F(QtVclFormTest, PopupMenuAndEllipsisButtonReachTheModel) {
  vcl::Form* f = sample_.form.get();
  auto* popup = Create<vcl::PopupMenu>(f, "popGrid");
  int popped = 0;
  popup->onPopup = [&popped](vcl::PopupMenu&) { ++popped; };
  // Makes a menu item on the form, binds the action or sets the caption when given, and adds it to
  // the popup; a caption of "-" gives a separator line.
  auto item = [&](const char* name, vcl::Action* action, const char* caption) {
    auto* i = Create<vcl::MenuItem>(f, name);
    if (action != nullptr) i->SetAction(action);
    if (caption != nullptr) i->SetCaption(Host(caption));
    popup->Items().Add(i);
    return i;
  };
  item("mniSearch", sample_.search, nullptr);
  item("mniLine", nullptr, "-");
  item("mniClear", sample_.clear, nullptr);
  item("mniHidden", nullptr, "hidden")->SetVisible(false);
  sample_.grid->SetPopupMenu(popup);
  // An empty name makes the clear action's update handler disable it, which its menu item must
  // reflect.
  sample_.name->SetText("");  // the clear action is disabled by its update handler
  vcl::Column& name = sample_.grid->Columns(1);
  name.SetButtonStyle(vcl::ColumnButtonStyle::kEllipsis);
  std::vector<std::string> ellipsisRows;
  name.onEditButtonClick = [&](vcl::Column&) {
    ellipsisRows.push_back(sample_.data.FieldByName("Code").AsString());
  };

  qtui::FormView view(*sample_.form);
  view.resize(640, 480);
  view.show();
  QTableView* rows = Find<QTableView>(&view, "rows");
  ASSERT_NE(rows, nullptr);
  const QPoint at = rows->visualRect(rows->model()->index(0, 0)).center();
  // Sends the context menu event straight to the viewport at the centre of cell (0,0), as a right
  // click there would.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows->viewport()->mapToGlobal(at));
  QApplication::sendEvent(rows->viewport(), &event);
  auto* menu = view.findChild<QMenu*>("popGrid");
  ASSERT_NE(menu, nullptr) << "the right click opened no menu";
  EXPECT_EQ(popped, 1);
  const QList<QAction*> actions = menu->actions();
  // Four items were added but the hidden one gives no menu entry.
  ASSERT_EQ(actions.size(), 3) << "search, a line, clear; the hidden item is left out";
  EXPECT_EQ(actions[0]->text(), QString::fromUtf8("查询"));
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[2]->isEnabled()) << "follows the disabled action";
  actions[0]->trigger();
  EXPECT_EQ(sample_.searches, 1);
  menu->close();

  // The ellipsis: one button, in the current row; a click elsewhere moves it.
  const auto buttons = [&] { return rows->findChildren<QToolButton*>("ellipsis"); };
  ASSERT_EQ(buttons().size(), 1);
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                    rows->visualRect(rows->model()->index(2, 0)).center());
  // Clicking row index 2 moves the dataset to record 3, code 003.
  ASSERT_EQ(sample_.data.RecNo(), 3);
  ASSERT_EQ(buttons().size(), 1);
  QToolButton* button = buttons().front();
  // The button's parent is placed over the current row's Name cell.
  EXPECT_TRUE(rows->visualRect(rows->model()->index(2, 1))
                  .contains(button->parentWidget()->geometry().center()))
      << "the button sits in the current row's cell of its column";
  QTest::mouseClick(button, Qt::LeftButton);
  // The handler ran once, with the dataset on 003.
  EXPECT_EQ(ellipsisRows, std::vector<std::string>{"003"});
  EXPECT_EQ(sample_.grid->SelectedIndex(), 1);
}

TEST_F(QtVclFormTest, ADestroyedFormLeavesTheViewBlank) {
  qtui::FormView view(*sample_.form);
  view.show();
  QWidget* edit = Find<QLineEdit>(&view, "edtName");
  // WidgetOf maps a model control to the widget the view built for it.
  ASSERT_EQ(view.WidgetOf(sample_.name), edit);
  // Kept only as a lookup key; it is not read after the form is freed.
  const vcl::Control* name = sample_.name;
  // Destroying the form must make the view drop its mapping and hide the widgets.
  sample_.form.reset();
  EXPECT_EQ(view.WidgetOf(name), nullptr);
  EXPECT_FALSE(edit->isVisible());
  // Refresh and resize must run without reading the freed form.
  view.Refresh();  // nothing left to read
  view.resize(300, 200);
}

TEST_F(QtVclFormTest, ModalFormEndsWithTheButtonsResult) {
  qtui::VclResponder windows;
  // Swaps in the Qt responder for this test and keeps the previous one to restore at the end.
  vcl::Responder* previous = vcl::SetResponder(&windows);
  sample_.form->SetVisible(false);
  // Registers a callback run when the next modal window shows; it clicks OK, whose modal result
  // ends ShowModal.
  qtui::testing::WhenModalShown([](QWidget* dialog) {
    QPushButton* ok = dialog->findChild<QPushButton*>("btnOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().toStdString(), "确定");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(sample_.form->ShowModal(), vcl::ModalResult::kOk);

  // Message boxes: the chosen button is the answer.
  vcl::Application application;
  QString shown;
  // Answers the next message box with No and captures the text it showed.
  qtui::testing::AnswerNextBox(QMessageBox::No, &shown);
  EXPECT_EQ(application.MessageBox(Host("删除这些日志吗？"), Host("提示"), vcl::MsgButtons::kYesNo,
                                   vcl::MsgIcon::kQuestion),
            vcl::ModalResult::kNo);
  EXPECT_EQ(shown.toStdString(), "删除这些日志吗？");
  vcl::SetResponder(previous);
}

TEST_F(QtVclFormTest, CommonDialogsHandTheChoiceToTheModel) {
  qtui::VclResponder windows;
  vcl::Responder* previous = vcl::SetResponder(&windows);
  vcl::Application application;

  vcl::FontDialog font(&application);
  // Starts from the dialog's font with size 9 and a color; the dialog offers no color, so the
  // color must come back unchanged.
  vcl::Font start = font.GetFont();
  start.size = 9;
  start.color = 0x0000FF;
  font.SetFont(start);
  QFont shown;
  qtui::testing::WhenModalShown([&shown](QWidget* modal) {
    auto* dialog = qobject_cast<QFontDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    QFont chosen = dialog->currentFont();
    chosen.setPointSize(14);
    chosen.setItalic(true);
    dialog->setCurrentFont(chosen);
    // Read back after setting, since the installed fonts may not offer the requested family or
    // italic; the model must match what was shown.
    shown = dialog->currentFont();  // what the installed fonts made of it
    dialog->accept();
  });
  EXPECT_TRUE(font.Execute());
  EXPECT_EQ(font.GetFont().size, 14);
  EXPECT_EQ(Utf8(font.GetFont().name), shown.family().toStdString());
  // The italic bit is expected only when the resolved font is italic.
  EXPECT_EQ(font.GetFont().style, shown.italic() ? unsigned{vcl::kFsItalic} : 0u);
  EXPECT_EQ(font.GetFont().color, 0x0000FF);  // not the dialog's to change
  // Escape cancels: Execute returns false and the font keeps size 14 from the accepted run.
  qtui::testing::WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(font.Execute());
  EXPECT_EQ(font.GetFont().size, 14);

  vcl::PrintDialog print(&application);
  qtui::testing::WhenModalShown([](QWidget* modal) {
    auto* copies = modal->findChild<QSpinBox*>("copies");
    ASSERT_NE(copies, nullptr);
    // Selecting all first makes the typed "3" replace the value instead of adding to it.
    copies->selectAll();
    QTest::keyClicks(copies, "3");
    ClickBox(modal->findChild<QCheckBox*>("collate"));
    static_cast<QDialog*>(modal)->accept();
  });
  EXPECT_TRUE(print.Execute());
  EXPECT_EQ(print.Copies(), 3);
  EXPECT_TRUE(print.Collate());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  vcl::SaveDialog save(&application);
  save.SetInitialDir(folder.path().toStdString());
  // The filter is "description|pattern"; the test expects the Qt name filter to equal the part
  // before the bar.
  save.SetFilter(Host("文本文件 (*.txt)|*.txt"));
  save.SetDefaultExt("txt");
  qtui::testing::WhenModalShown([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QString::fromUtf8("文本文件 (*.txt)")});
    // The name has no extension, so the default extension makes it logs.txt.
    dialog->selectFile(folder.filePath("logs"));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), folder.filePath("logs.txt").toStdString());

  // A title and two text pages, one converted to the host code page and one plain ASCII.
  vcl::PreviewRequest preview{Host("日志"), {Host("第一页"), "page 2"}};
  qtui::testing::WhenModalShown([](QWidget* modal) {
#ifdef SL_QT_PDF_PREVIEW
    // The text pages are drawn into a PDF and shown as pages.
    auto* window = dynamic_cast<qtui::PdfPreview*>(modal);
    ASSERT_NE(window, nullptr) << modal->metaObject()->className();
    EXPECT_EQ(window->PageCount(), 2);
    EXPECT_EQ(modal->windowTitle().toStdString(), "日志");
    QTest::keyClick(modal, Qt::Key_Escape);
#else
    auto* pages = modal->findChild<QTabWidget*>("pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(pages->widget(0))->toPlainText().toStdString(),
              "第一页");
    EXPECT_EQ(modal->windowTitle().toStdString(), "日志");
    QTest::keyClick(modal, Qt::Key_Escape);
#endif
  });
  // Goes through the current responder, the Qt one set above, to reach the preview window the
  // callback checks.
  vcl::CurrentResponder().ShowPreview(preview);
  vcl::SetResponder(previous);
}

}  // namespace
