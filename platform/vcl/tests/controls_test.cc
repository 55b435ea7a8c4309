// Tests of the standard controls, actions and their clients (menus, tool buttons), image lists,
// status bars and the common dialogs answered through the responder.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

namespace vcl {
namespace {

// Each test gets its own form, shown before the test runs, because the User* operations and clicks
// are refused by controls that cannot take the focus. Every component a test makes through Add is
// owned by that form.
class VclControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { form_.SetVisible(true); }

  // Creates a T owned by form_ and names it. Only types derived from Control get a parent: the
  // given one, or the form when none is given. Components that are not controls, such as the
  // action lists and actions below, get only an owner and a name.
  template <typename T>
  T* Add(const std::string& name, Control* parent = nullptr) {
    auto* c = new T(&form_);
    c->SetName(name);
    if constexpr (std::is_base_of_v<Control, T>) c->SetParent(parent ? parent : &form_);
    return c;
  }

  Form form_;
};

// The items and key items are parallel lists: key i belongs to item i, and "All" has an empty key.
// In the case table, setting index 7 is out of range and leaves index -1, text "" and key "".
// Setting the text "nobody" shows nothing in a drop-down list but stays as free text in a
// drop-down. A missing key ("009") clears the selection.
TEST_F(VclControlsTest, ComboBoxItemsAndTheirParallelKeys) {
  auto* combo = Add<ComboBox>("dcmbUserCode");
  combo->Items() = {"All", "001-Ann", "002-Bob"};
  combo->KeyItems() = {"", "001", "002"};
  const struct {
    ComboStyle style;
    std::function<void(ComboBox&)> act;
    int index;
    const char* text;
    const char* key;
  } cases[] = {
      {ComboStyle::kDropDownList, [](ComboBox& c) { c.SetItemIndex(1); }, 1, "001-Ann", "001"},
      {ComboStyle::kDropDownList, [](ComboBox& c) { c.SetItemIndex(7); }, -1, "", ""},
      {ComboStyle::kDropDownList, [](ComboBox& c) { c.SetText("002-Bob"); }, 2, "002-Bob", "002"},
      {ComboStyle::kDropDownList, [](ComboBox& c) { c.SetText("nobody"); }, -1, "", ""},
      {ComboStyle::kDropDown, [](ComboBox& c) { c.SetText("nobody"); }, -1, "nobody", ""},
      {ComboStyle::kDropDown, [](ComboBox& c) { c.SetText("001-Ann"); }, 1, "001-Ann", "001"},
      {ComboStyle::kDropDown, [](ComboBox& c) { (void)c.SetKeyValue("002"); }, 2, "002-Bob", "002"},
      {ComboStyle::kDropDown, [](ComboBox& c) { (void)c.SetKeyValue("009"); }, -1, "", ""},
      {ComboStyle::kDropDownList, [](ComboBox& c) { c.SetItemIndex(0); }, 0, "All", ""},
  };
  // The style is set and the selection cleared before every case. That clearing also empties the
  // shown text, so the free text "nobody" left by a drop-down case cannot leak into the next case.
  for (const auto& c : cases) {
    combo->SetStyle(c.style);
    combo->SetItemIndex(-1);
    c.act(*combo);
    EXPECT_EQ(combo->ItemIndex(), c.index);
    EXPECT_EQ(combo->Text(), c.text);
    EXPECT_EQ(combo->KeyValue(), c.key);
  }
  // An item without key (the key list is shorter) gives no key.
  combo->KeyItems().pop_back();
  // After pop_back the key list has two entries for three items, so index 2 is selected but has no
  // key.
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->KeyValue(), "");
  // Items removed under the selection: nothing is selected any more.
  combo->Items().resize(1);
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Clear empties both parallel lists, not just the shown items.
  combo->Clear();
  EXPECT_TRUE(combo->Items().empty());
  EXPECT_TRUE(combo->KeyItems().empty());
}

// SetText("a") moves the selection from 1 back to 0, so the later UserSelect(1) is a real change.
// The two fired changes are UserSelect(1) and UserType("free"). Index 2 is past the two items,
// typing into a drop-down list is refused, and a disabled combo refuses every selection.
TEST_F(VclControlsTest, ComboBoxChangesFromPeopleFireAndFromCodeDoNot) {
  auto* combo = Add<ComboBox>("Cmbsearch");
  combo->Items() = {"a", "b"};
  int changes = 0;
  combo->onChange = [&](ComboBox&) { ++changes; };
  combo->SetItemIndex(1);
  combo->SetText("a");
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(combo->UserSelect(1));
  EXPECT_EQ(form_.ActiveControl(), combo);
  EXPECT_FALSE(combo->UserSelect(2));
  EXPECT_TRUE(combo->UserType("free"));
  combo->SetStyle(ComboStyle::kDropDownList);
  EXPECT_FALSE(combo->UserType("free"));
  combo->SetEnabled(false);
  EXPECT_FALSE(combo->UserSelect(0));
  EXPECT_EQ(changes, 2);
}

// An edit's onChange fires only when the text actually differs. With MaxLength 3, typing "abcdef"
// is still accepted but cut to "abc". A read-only edit refuses typing and keeps its text.
TEST_F(VclControlsTest, EditsAndNumberEdits) {
  auto* edit = Add<Edit>("Edtsearch");
  int changes = 0;
  edit->onChange = [&](Edit&) { ++changes; };
  edit->SetText("a");
  edit->SetText("a");  // no change, no event
  EXPECT_EQ(changes, 1);
  edit->SetMaxLength(3);
  EXPECT_TRUE(edit->UserType("abcdef"));
  EXPECT_EQ(edit->Text(), "abc");
  edit->SetReadOnly(true);
  EXPECT_FALSE(edit->UserType("x"));
  EXPECT_EQ(edit->Text(), "abc");

  // The accepted texts are an optional leading minus, digits and at most one point. "", a lone "-"
  // and "4." are accepted because they occur while a number is being typed; the first two have no
  // value and "4." reads as 4. Exponents, letters, a leading space and a second point are refused.
  auto* number = Add<NumberEdit>("edtQty");
  const struct {
    const char* typed;
    bool accepted;
    bool hasValue;
    double value;
  } cases[] = {
      {"12", true, true, 12},   {"-3.5", true, true, -3.5}, {"", true, false, 0},
      {"-", true, false, 0},    {"4.", true, true, 4},      {"1e5", false, false, 0},
      {"12a", false, false, 0}, {" 1", false, false, 0},    {"1.2.3", false, false, 0},
  };
  // Each case starts from an empty text set from code. A refused typing therefore leaves the text
  // empty, and Value then has nothing.
  for (const auto& c : cases) {
    number->SetText("");
    EXPECT_EQ(number->UserType(c.typed), c.accepted) << c.typed;
    EXPECT_EQ(number->Value().has_value(), c.hasValue) << c.typed;
    if (c.hasValue) {
      EXPECT_DOUBLE_EQ(*number->Value(), c.value) << c.typed;
    }
  }
  // With two decimal places, 2.5 shows as "2.5": no trailing zero is padded.
  number->SetDecimalPlaces(2);
  number->SetValue(2.5);
  EXPECT_EQ(number->Text(), "2.5");
}

// In the Memo cases, "one\ntwo\rthree" splits at a lone LF and a lone CR and is rejoined with CR
// LF. A trailing break adds no line, so "one\r\n" is the single line "one". "\r\n" gives one empty
// line, whose text is "" just like an empty memo. Empty lines in the middle, as in "a\r\n\r\nb",
// are kept.
TEST_F(VclControlsTest, MemoTextAndLines) {
  auto* memo = Add<Memo>("memError");
  const struct {
    const char* text;
    std::vector<std::string> lines;
    const char* back;
  } cases[] = {
      {"", {}, ""},
      {"one", {"one"}, "one"},
      {"one\r\ntwo", {"one", "two"}, "one\r\ntwo"},
      {"one\ntwo\rthree", {"one", "two", "three"}, "one\r\ntwo\r\nthree"},
      {"one\r\n", {"one"}, "one"},
      {"\r\n", {""}, ""},
      {"a\r\n\r\nb", {"a", "", "b"}, "a\r\n\r\nb"},
  };
  for (const auto& c : cases) {
    memo->SetText(c.text);
    EXPECT_EQ(memo->Lines(), c.lines) << c.text;
    EXPECT_EQ(memo->Text(), c.back) << c.text;
  }
  // A memo takes Enter for itself, and a read-only memo refuses typing just as an edit does.
  EXPECT_TRUE(memo->WantsReturns());
  memo->SetReadOnly(true);
  EXPECT_FALSE(memo->UserType("x"));
}

// SetChecked(true) fires onClick once, and the repeat fires nothing since the check does not
// change. Click toggles true to false and counts as the second click.
TEST_F(VclControlsTest, CheckBoxesAndRadioGroups) {
  auto* check = Add<CheckBox>("chk");
  int clicks = 0;
  check->onClick = [&](Control&) { ++clicks; };
  check->SetChecked(true);  // a change from code clicks, as the platform does
  check->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(check->Click());
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(clicks, 2);

  // The groups follow the parent. system and operate sit in the group box, while elsewhere has the
  // form as parent, so checking elsewhere leaves system checked. Clicking operate clears system
  // without firing system's onClick. Clicking the already checked operate fires onClick again with
  // no state change.
  auto* group = Add<GroupBox>("LogType");
  auto* system = Add<RadioButton>("rdoSystem", group);
  auto* operate = Add<RadioButton>("rdoOperate", group);
  auto* elsewhere = Add<RadioButton>("rdoElsewhere");  // another parent, another group
  std::vector<std::string> clicked;
  for (RadioButton* r : {system, operate, elsewhere}) {
    r->onClick = [&](Control& c) { clicked.push_back(c.Name()); };
  }
  system->SetChecked(true);
  elsewhere->SetChecked(true);
  EXPECT_TRUE(operate->Click());
  EXPECT_FALSE(system->Checked());
  EXPECT_TRUE(operate->Checked());
  EXPECT_TRUE(elsewhere->Checked());
  EXPECT_TRUE(operate->Click());  // clicking the checked one reports a click again
  EXPECT_TRUE(operate->Checked());
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"rdoSystem", "rdoElsewhere", "rdoOperate", "rdoOperate"}));
}

TEST_F(VclControlsTest, DateTimePickersShowTheirValueInTheShortDateFormat) {
  auto* picker = Add<DateTimePicker>("dtpBgnDate");
  // core's short date format is shared state, so it is saved here and restored at the end of the
  // test. Otherwise the formats this test sets would carry over into later tests.
  const std::string savedFormat = core::ShortDateFormat();
  core::DateTime day = 0;
  // A DateTime counts days, with the time as a fraction of a day. day + 0.5 is 12:00:00 and day +
  // 0.75 is 18:00:00.
  ASSERT_TRUE(core::TryEncodeDate(2004, 1, 31, &day));
  const struct {
    const char* shortFormat;
    DateTimeKind kind;
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", DateTimeKind::kDate, "", day, "2004-01-31"},
      {"yyyy/mm/dd", DateTimeKind::kDate, "", day, "2004/01/31"},
      {"dd.mm.yyyy", DateTimeKind::kDate, "", day, "31.01.2004"},
      {"yyyy-mm-dd", DateTimeKind::kDateTime, "", day + 0.5, "2004-01-31 12:00:00"},
      {"yyyy-mm-dd", DateTimeKind::kTime, "", day + 0.75, "18:00:00"},
      {"yyyy-mm-dd", DateTimeKind::kDate, "yyyy-mm-dd 23:59:59", day, "2004-01-31 23:59:59"},
  };
  // Kind and format are set before the value in every case. An empty format falls back to the
  // kind's default text. The last case's format is used even for a date kind, and its "23:59:59"
  // is copied as written although the value is midnight.
  for (const auto& c : cases) {
    core::SetShortDateFormat(c.shortFormat);
    picker->SetKind(c.kind);
    picker->SetFormat(c.format);
    picker->SetValue(c.value);
    EXPECT_EQ(picker->Text(), c.text) << c.shortFormat;
  }
  // A known format, no custom format and the date kind are set so that the texts below read back
  // exactly as written.
  core::SetShortDateFormat("yyyy-mm-dd");
  picker->SetFormat("");
  picker->SetKind(DateTimeKind::kDate);

  // Texts read back; an empty text empties the picker; a wrong text changes nothing.
  EXPECT_TRUE(picker->SetTextChecked("2004-01-01"));
  EXPECT_EQ(picker->Text(), "2004-01-01");
  // Month 13 is no date, so the text is refused and the previous value stays. The empty text, by
  // contrast, is accepted and empties the picker.
  EXPECT_FALSE(picker->SetTextChecked("2004-13-01"));
  EXPECT_EQ(picker->Text(), "2004-01-01");
  EXPECT_TRUE(picker->SetTextChecked(""));
  EXPECT_FALSE(picker->Value().has_value());
  EXPECT_EQ(picker->Text(), "");
  picker->SetKind(DateTimeKind::kDateTime);
  EXPECT_TRUE(picker->SetTextChecked("2024-03-02 13:05:09"));
  EXPECT_EQ(picker->Text(), "2024-03-02 13:05:09");

  // The handler is attached only after the code-set texts. The count therefore covers only typing:
  // one accepted date, and "tomorrow" refused without an event.
  int changes = 0;
  picker->onChange = [&](DateTimePicker&) { ++changes; };
  EXPECT_TRUE(picker->UserType("2024-03-03 00:00:00"));
  EXPECT_FALSE(picker->UserType("tomorrow"));
  EXPECT_EQ(changes, 1);
  core::SetShortDateFormat(savedFormat);
}

TEST_F(VclControlsTest, PageChangesCanBeRefused) {
  // Each SetPageControl call appends the sheet in order and makes the page control its parent. The
  // first sheet appended becomes the shown one, and a control on a hidden sheet cannot take the
  // focus.
  auto* pages = Add<PageControl>("pgcMain");
  auto* first = Add<TabSheet>("tsFirst");
  auto* second = Add<TabSheet>("tsSecond");
  auto* third = Add<TabSheet>("tsThird");
  for (TabSheet* sheet : {first, second, third}) sheet->SetPageControl(pages);
  auto* edit = Add<Edit>("edtOnSecond", second);
  EXPECT_EQ(pages->ActivePage(), first);  // the first sheet is shown
  EXPECT_TRUE(first->Visible());
  EXPECT_FALSE(edit->CanFocus());  // its sheet is hidden

  bool allow = true;
  std::vector<int> changes;
  // onChanging answers from allow, which each case sets. onChange records ActivePageIndex, so it
  // sees the new page.
  pages->onChanging = [&](PageControl&, bool& a) { a = allow; };
  pages->onChange = [&](PageControl& p) { changes.push_back(p.ActivePageIndex()); };
  const struct {
    int index;
    bool allowed;
    std::function<void()> setUp;
    bool result;
    int active;
  } cases[] = {
      {1, true, [] {}, true, 1},
      {1, true, [] {}, false, 1},   // already shown
      {2, false, [] {}, false, 1},  // refused
      {0, true, [&] { first->SetTabVisible(false); }, false, 1},
      {5, true, [] {}, false, 1},
      {2, true, [] {}, true, 2},
  };
  // The cases run in order and share state. The second pick of 1 fails because that page is
  // already shown. A refused pick of 2 keeps page 1 and fires no onChange. The hidden tab set up
  // for 0 stays hidden for the later cases. Index 5 is past the three pages. Only the two
  // successful picks reach changes.
  for (const auto& c : cases) {
    allow = c.allowed;
    c.setUp();
    EXPECT_EQ(pages->UserSelectPage(c.index), c.result) << c.index;
    EXPECT_EQ(pages->ActivePageIndex(), c.active) << c.index;
  }
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));

  // From code: no events; the sheet's controls show with it.
  pages->SetActivePageIndex(1);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_TRUE(edit->CanFocus());
  EXPECT_FALSE(third->Visible());
  // Deleting a sheet takes it out of its control. When that sheet was the active one, no page is
  // shown afterwards; the next sheet is not picked. PageIndex follows the position in the
  // remaining pages, so third moves from 2 to 1.
  delete second;
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(third->PageIndex(), 1);
}

TEST_F(VclControlsTest, TreeViewsAndTreeCombos) {
  auto* tree = Add<TreeView>("fcDBTreeView1");
  TreeNodes& nodes = tree->Items();
  // Data values 1 to 4 tag the nodes for FindData. Count counts all four nodes, not just the
  // single root. A top node has level 0, so east, two steps down, has level 2.
  TreeNode* all = nodes.AddChild(nullptr, "all", 1);
  TreeNode* sales = nodes.AddChild(all, "sales", 2);
  TreeNode* east = nodes.AddChild(sales, "east", 3);
  TreeNode* stock = nodes.AddChild(all, "stock", 4);
  EXPECT_EQ(nodes.Count(), 4);
  std::vector<std::string> order;
  for (TreeNode* n : nodes.All()) order.push_back(n->Text());
  EXPECT_EQ(order, (std::vector<std::string>{"all", "sales", "east", "stock"}));
  EXPECT_EQ(east->Level(), 2);
  EXPECT_EQ(east->Path("/"), "all/sales/east");
  EXPECT_EQ(nodes.FindData(4), stock);
  EXPECT_EQ(nodes.FindText("east"), east);

  std::vector<std::string> changes;
  // onChange receives nullptr when the selection is cleared, logged as "none". Deleting sales
  // takes east with it. That clears the selection, fires one change, and leaves all and stock.
  tree->onChange = [&](TreeView&, TreeNode* n) { changes.push_back(n ? n->Text() : "none"); };
  EXPECT_TRUE(tree->UserSelect(east));
  tree->SetSelected(east);  // no change
  tree->Delete(sales);      // the selection goes with its branch
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(nodes.Count(), 2);
  EXPECT_EQ(changes, (std::vector<std::string>{"east", "none"}));

  // The tree combo's SetText picks the first node with that text and fires nothing. An unknown
  // text clears the selection, so Text is "". UserSelect of stock is refused because stock belongs
  // to the tree view's nodes, and root stays selected.
  auto* combo = Add<TreeCombo>("fcTreeCombo");
  TreeNode* root = combo->Items().AddChild(nullptr, "root");
  TreeNode* leaf = combo->Items().AddChild(root, "leaf");
  int comboChanges = 0;
  combo->onChange = [&](TreeCombo&) { ++comboChanges; };
  combo->SetText("leaf");
  EXPECT_EQ(combo->Selected(), leaf);
  combo->SetText("missing");
  EXPECT_EQ(combo->Text(), "");
  EXPECT_TRUE(combo->UserSelect(root));
  EXPECT_FALSE(combo->UserSelect(stock));  // a node of another tree
  EXPECT_EQ(combo->Text(), "root");
  EXPECT_EQ(comboChanges, 1);
}

// ---- actions and their clients

TEST_F(VclControlsTest, ActionsRunOnlyWhenEnabledAfterTheirUpdate) {
  // Execute runs onUpdate first and runs onExecute only if the action is still enabled. With rule
  // false the action disables itself and runs stays 1. UpdateActions re-enables it through the
  // same handler. FindAction finds "actRefresh" by "ACTREFRESH", so the lookup ignores case.
  // Deleting the action also removes it from its list.
  auto* list = Add<ActionList>("aclBase");
  auto* refresh = Add<Action>("actRefresh");
  refresh->SetActionList(list);
  refresh->SetCaption("refresh");
  refresh->SetCategory("Operate");
  refresh->SetTag(1);
  int runs = 0;
  bool rule = true;
  refresh->onExecute = [&](Action&) { ++runs; };
  refresh->onUpdate = [&](Action& a) { a.SetEnabled(rule); };
  EXPECT_TRUE(refresh->Execute());
  rule = false;
  EXPECT_FALSE(refresh->Execute());
  EXPECT_FALSE(refresh->Enabled());
  rule = true;
  list->UpdateActions();
  EXPECT_TRUE(refresh->Enabled());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(list->FindAction("ACTREFRESH"), refresh);
  EXPECT_EQ(list->ActionCount(), 1);
  delete refresh;
  EXPECT_EQ(list->ActionCount(), 0);

  // An action with no onExecute reports false from Execute.
  auto* bare = Add<Action>("actNothing");  // no handler: nothing runs
  EXPECT_FALSE(bare->Execute());
}

TEST_F(VclControlsTest, ToolButtonsAndMenuItemsShowAndRunTheirAction) {
  // ActionComponent tells the handler which client ran the action, so runFrom logs the button and
  // then the menu item.
  auto* print = Add<Action>("actPrint");
  print->SetCaption("print");
  print->SetImageIndex(5);
  std::vector<const Component*> runFrom;
  print->onExecute = [&](Action& a) { runFrom.push_back(a.ActionComponent()); };

  auto* bar = Add<ToolBar>("tlbBase");
  auto* button = Add<ToolButton>("tbtnPrint", bar);
  button->SetCaption("designed");
  button->SetAction(print);
  auto* separator = Add<ToolButton>("tbtnSep", bar);
  separator->SetStyle(ToolButtonStyle::kSeparator);
  auto* item = Add<MenuItem>("mniPrint");
  item->SetAction(print);
  EXPECT_EQ(bar->Buttons(), (std::vector<ToolButton*>{button, separator}));

  // While linked, the button shows the action's caption instead of its own "designed" and takes
  // the action's image index. A disabled action makes both clients refuse clicks. A hidden action
  // hides the menu item and disables the button's click. A hidden tool bar blocks its buttons even
  // though the action is enabled and visible.
  EXPECT_EQ(button->Text(), "print");
  EXPECT_EQ(item->Caption(), "print");
  EXPECT_EQ(button->ImageIndex(), 5);
  EXPECT_TRUE(button->Click());
  EXPECT_TRUE(item->Click());
  EXPECT_FALSE(separator->Click());
  print->SetEnabled(false);
  EXPECT_FALSE(button->EffectiveEnabled());
  EXPECT_FALSE(button->Click());
  EXPECT_FALSE(item->Click());
  print->SetEnabled(true);
  print->SetVisible(false);
  EXPECT_FALSE(item->Visible());
  EXPECT_FALSE(button->Click());
  print->SetVisible(true);
  bar->SetVisible(false);  // a hidden tool bar's buttons do nothing
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(runFrom, (std::vector<const Component*>{button, item}));

  // Without action: the button's own caption and click.
  button->SetAction(nullptr);
  bar->SetVisible(true);
  int clicks = 0;
  button->onClick = [&](Control&) { ++clicks; };
  EXPECT_EQ(button->Text(), "designed");
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(clicks, 1);
}

TEST_F(VclControlsTest, DropDownButtonsOpenTheirPopup) {
  auto* popup = Add<PopupMenu>("PopMPrint");
  // These menu items are owned by the form and get no name. The caption "-" makes a separator,
  // whose click does nothing.
  auto* plain = new MenuItem(&form_);
  plain->SetCaption("grid");
  auto* line = new MenuItem(&form_);
  line->SetCaption("-");
  auto* format = new MenuItem(&form_);
  format->SetCaption("format A");
  popup->Items().Add(plain);
  popup->Items().Add(line);
  popup->Items().Add(format);
  std::vector<std::string> clicked;
  for (MenuItem* m : {plain, line, format}) {
    m->onClick = [&](MenuItem& i) { clicked.push_back(i.Caption()); };
  }
  int popups = 0;
  popup->onPopup = [&](PopupMenu&) { ++popups; };

  auto* bar = Add<ToolBar>("tlbBase");
  auto* button = Add<ToolButton>("tbtnPrint", bar);
  // Only a drop-down styled button with a menu returns its popup from DropDown. By then onPopup
  // has fired once and PopupComponent is the button.
  EXPECT_EQ(button->DropDown(), nullptr);  // not a drop-down button
  button->SetStyle(ToolButtonStyle::kDropDown);
  button->SetDropdownMenu(popup);
  EXPECT_EQ(button->DropDown(), popup);
  EXPECT_EQ(popup->PopupComponent(), button);
  EXPECT_EQ(popups, 1);

  // Disabling format refuses its click. Items(0) is "grid", so only "format A" and "grid" are
  // logged, in click order.
  EXPECT_EQ(popup->Items().FindByCaption("format A"), format);
  EXPECT_TRUE(popup->Items().FindByCaption("format A")->Click());
  EXPECT_FALSE(line->Click());  // separators do nothing
  format->SetEnabled(false);
  EXPECT_FALSE(format->Click());
  EXPECT_TRUE(popup->Items().Items(0)->Click());
  EXPECT_EQ(clicked, (std::vector<std::string>{"format A", "grid"}));
  EXPECT_EQ(format->GetPopupMenu(), popup);

  // Items added at run time and cleared again (the print-format items are rebuilt that way).
  popup->Items().Remove(format);
  EXPECT_EQ(popup->Items().Count(), 2);
  delete format;
  popup->Items().Clear();
  EXPECT_EQ(popup->Items().Count(), 0);
  EXPECT_EQ(form_.ComponentsOf<MenuItem>().size(), 0u);
  delete button;
  EXPECT_EQ(popup->PopupComponent(), nullptr);
}

TEST_F(VclControlsTest, ImageListsStatusBarsAndButtonsModalResults) {
  auto* images = Add<ImageList>("ImgBase");
  // Add returns the new image's index. An empty name adds nothing and returns -1, so "print.ico"
  // gets index 1.
  EXPECT_EQ(images->Add("close.ico"), 0);
  EXPECT_EQ(images->Add(""), -1);
  EXPECT_EQ(images->Add("print.ico"), 1);
  images->SetSize(16, 16);  // same size: kept
  EXPECT_EQ(images->Count(), 2);
  images->SetSize(32, 32);  // another size clears, as the platform does
  EXPECT_EQ(images->Width(), 32);
  EXPECT_EQ(images->Count(), 0);

  auto* status = Add<StatusBar>("StatusBar1");
  // Panels are text and width pairs. Index 3 is past the three panels and throws
  // std::out_of_range.
  status->Panels() = {{"", 100}, {"", 300}, {"", 50}};
  status->SetPanelText(1, "records: 5");
  EXPECT_EQ(status->PanelText(1), "records: 5");
  EXPECT_THROW(status->SetPanelText(3, "x"), std::out_of_range);

  auto* ok = Add<BitBtn>("bbtnOk");
  ok->SetModalResult(ModalResult::kOk);
  auto* speed = Add<SpeedButton>("SpeedButton1");
  int speedClicks = 0;
  speed->onClick = [&](Control&) { ++speedClicks; };
  // A speed button still clicks even though it never takes the focus. The OK button's modal result
  // becomes the form's modal result after its click.
  EXPECT_TRUE(speed->Click());
  EXPECT_FALSE(speed->CanFocus());
  EXPECT_EQ(speedClicks, 1);
  EXPECT_TRUE(ok->Click());
  EXPECT_EQ(form_.GetModalResult(), ModalResult::kOk);
}

// ---- dialogs

TEST(VclDialogTest, DialogsAreAnsweredByTheResponderAndKeepTheirValuesWhenCancelled) {
  // Scripts queue in order, and each Execute consumes the next one of its dialog kind. A script
  // returning true keeps its changes. A script returning false cancels, and the dialog keeps its
  // values from before the Execute, such as "Mono", size 12, and 1 copy.
  ScriptedResponder responder;
  FontDialog font;
  font.GetFont().name = "before";
  responder.OnNextFontDialog([](FontDialog& d) {
    d.GetFont().name = "Mono";
    d.GetFont().size = 12;
    return true;
  });
  responder.OnNextFontDialog([](FontDialog& d) {
    d.GetFont().name = "changed but cancelled";
    return false;
  });
  EXPECT_TRUE(font.Execute());
  EXPECT_EQ(font.GetFont().name, "Mono");
  EXPECT_FALSE(font.Execute());
  EXPECT_EQ(font.GetFont().name, "Mono");
  EXPECT_EQ(font.GetFont().size, 12);

  PrintDialog print;
  responder.OnNextPrintDialog([](PrintDialog& d) {
    d.SetCopies(3);
    return false;
  });
  EXPECT_FALSE(print.Execute());
  EXPECT_EQ(print.Copies(), 1);

  SaveDialog save;
  save.SetFileName("grid.csv");
  responder.OnNextSaveDialog([](SaveDialog& d) {
    d.SetFileName("/tmp/out.csv");
    return true;
  });
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/out.csv");
  // With no script left the dialog is cancelled and counted.
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/out.csv");
  EXPECT_EQ(responder.UnscriptedModal(), 1);
  EXPECT_EQ(responder.PendingScripts(), 0u);
}

TEST(VclDialogTest, ATerminalWithoutDisplayCancelsFormsAndDialogsAndPrintsPreviews) {
  // The terminal responder reads from in, writes to out and, with false, has no display.
  // SetResponder returns the responder it replaces, which is put back before the output is
  // checked.
  std::istringstream in;
  std::ostringstream out;
  TerminalResponder terminal(in, out, false);
  Responder* previous = SetResponder(&terminal);
  Form form;
  form.SetCaption("detail");
  // Without a display, a modal form returns Cancel and every dialog returns false; each writes one
  // line naming itself. A preview prints its caption in brackets and then its pages, with a
  // form-feed line between pages.
  EXPECT_EQ(form.ShowModal(), ModalResult::kCancel);
  FontDialog font;
  EXPECT_FALSE(font.Execute());
  SaveDialog save;
  save.SetFileName("a.txt");
  EXPECT_FALSE(save.Execute());
  terminal.ShowPreview({"doc", {"page one", "page two"}});
  SetResponder(previous);
  EXPECT_EQ(out.str(),
            "[detail] (no display: Cancel)\n"
            "(font dialog, no display: Cancel)\n"
            "(save a.txt, no display: Cancel)\n"
            "[doc]\npage one\n\f\npage two\n");
}

}  // namespace
}  // namespace vcl
