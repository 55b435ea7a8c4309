// The query screen's search panel: which properties get controls, their layout, and the
// condition the panel's contents give; the organisation condition.
#include "logquery/forms/frm_base_aa.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"

namespace {

using logquery::TfrmBaseAA;
using logquery::TSysPropDesc;

std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// A property gets a panel control only when both `searchable` and `panel` are set; `dataType` and
// `refKind` are the codes copied into the descriptor.
struct PropRow {
  const char* field;
  const char* label;
  int dataType;
  int refKind;
  int displayWidth;
  bool searchable;
  bool panel;
};

// An entity with a hand-made descriptor; its pick lists are fixed.
class PanelEntity : public logquery::TSysMasterDetail {
 public:
  // PropId counts from 1, and DisplayIndex is the row's index, so display order is array order.
  // RefClass and RefStyle are the same for every property.
  PanelEntity(const PropRow* rows, std::size_t count) : TSysMasterDetail(88) {
    for (std::size_t i = 0; i < count; ++i) {
      auto prop = std::make_unique<TSysPropDesc>();
      prop->PropId = static_cast<int>(i) + 1;
      prop->FieldName = rows[i].field;
      prop->DisplayLabel = Host(rows[i].label);
      prop->DataType = static_cast<std::uint8_t>(rows[i].dataType);
      prop->RefKind = static_cast<std::uint8_t>(rows[i].refKind);
      prop->RefClass = 9;
      prop->RefStyle = 2;
      prop->DisplayWidth = rows[i].displayWidth;
      prop->Visible = true;
      prop->Searchable = rows[i].searchable;
      prop->SearchPanelFlag = rows[i].panel;
      prop->DisplayIndex = static_cast<int>(i);
      ClassDesc().AddProp(std::move(prop));
    }
  }
  // Every property gets the same two items; the second code contains a quote so the search
  // condition's escaping can be checked.
  void FillPickList(const TSysPropDesc&, std::vector<std::string>* items,
                    std::vector<std::string>* codes) override {
    *items = {Host("正常"), Host("停用")};
    *codes = {"1", "O'x"};
  }
};

// The first six rows give panel controls in this order; the last two are excluded for different
// reasons.
const PropRow kRows[] = {
    {"Status", "状态", 1, 1, 8, true, true},       // text drop-down
    {"Level", "级|别", 12, 3, 4, true, true},      // numeric drop-down
    {"Qty", "数量", 11, 0, 10, true, true},        // numeric edit
    {"Name", "名称", 1, 0, 40, true, true},        // text edit
    {"Made", "日期", 23, 0, 10, true, true},       // date range
    {"Valid", "有效", 22, 0, 4, true, true},       // check box
    {"Hidden", "不在面板", 1, 0, 8, true, false},  // searchable, but not on the panel
    {"NoSearch", "不查", 1, 0, 8, false, true},    // not searchable
};

class QueryFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    SetStringByName("UserId", "42");
    SetStringByName("OrgCode", "0101");
    logquery::ModuleLoad();
    form_ = std::make_unique<TfrmBaseAA>(nullptr);
    box_ = vcl::Create<vcl::GroupBox>(form_.get(), "gbSearch", form_.get());
    // A width of 860 gives column width (860 - 60) / 4 = 200, which the layout test checks.
    box_->SetBounds(0, 0, 860, 30);
  }
  void TearDown() override {
    form_.reset();
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  std::unique_ptr<TfrmBaseAA> form_;
  vcl::GroupBox* box_ = nullptr;
  vcl::ScriptedResponder boxes_;
};

TEST_F(QueryFormTest, PanelHoldsTheMarkedSearchablePropertiesInDisplayOrder) {
  PanelEntity entity(kRows, std::size(kRows));
  form_->BuildSearchPanel(entity, *box_);
  const auto& ctrls = form_->SearchCtrls();
  // One kind tag is expected per marked property, in kRows order.
  const std::vector<std::string> tags = {"Tcombobox", "Tcombobox",       "TDBNumberEditEh",
                                         "Tedit",     "TDateTimePicker", "TCheckBox"};
  ASSERT_EQ(ctrls.size(), tags.size());
  for (std::size_t i = 0; i < ctrls.size(); ++i) {
    EXPECT_EQ(ctrls[i].kindTag, tags[i]) << i;
    EXPECT_EQ(ctrls[i].fieldName, kRows[i].field);
  }
  // The '|' in the label is dropped from the caption.
  EXPECT_EQ(ctrls[1].caption, Host("级别"));
  auto* combo = dynamic_cast<vcl::ComboBox*>(ctrls[0].control);
  ASSERT_NE(combo, nullptr);
  // An extra first item keyed "null" is put ahead of the pick list; selecting it adds no
  // condition, as the "all left" case shows.
  EXPECT_EQ(combo->Items(), (std::vector<std::string>{Host("全部"), Host("正常"), Host("停用")}));
  EXPECT_EQ(combo->KeyItems(), (std::vector<std::string>{"null", "1", "O'x"}));
  EXPECT_EQ(combo->ItemIndex(), 0);
  // Untouched, only the date range speaks: both pickers start at today.
  const std::string today = ctrls[4].control->Text();
  EXPECT_FALSE(today.empty());
  EXPECT_EQ(ctrls[4].secondControl->Text(), today);
  EXPECT_EQ(form_->GetSearchWhere(), "Made between '" + today + "' and '" + today + " 23:59:59' ");
}

TEST_F(QueryFormTest, LayoutFollowsTheColumnGrid) {
  PanelEntity entity(kRows, std::size(kRows));
  form_->BuildSearchPanel(entity, *box_);
  const int ch = form_->CharWidth();
  const int col = form_->ColumnWidth();
  ASSERT_EQ(col, (860 - 60) / 4);
  ASSERT_GT(ch, 0);
  // Columns a control spans: chars × character width ÷ column width, rounded, 1 to 4.
  for (std::size_t i = 0; i < form_->SearchCtrls().size(); ++i) {
    const int chars = kRows[i].displayWidth;
    // Example: with a display width of 40 and a character width of 7, 40 × 7 / 200 = 1.4, and
    // adding 0.5 truncates to 1 column. The control is then 1 × 200 - 84 = 116 pixels wide.
    int cols = static_cast<int>(chars * ch / static_cast<double>(col) + 0.5);
    cols = std::max(1, std::min(cols, 4));
    EXPECT_EQ(form_->SearchCtrls()[i].control->Width(), cols * col - 84) << i;
  }
  // The first control sits under its label at the left margin, 30 pixels lower than the top.
  const vcl::Control* first = form_->SearchCtrls()[0].control;
  EXPECT_EQ(first->Left(), 10);
  EXPECT_EQ(first->Top(), 10 + 30 + 20);
  // Controls follow each other with a gap of 4 and wrap to a row 24 lower at the right edge.
  int x = 10;
  int y = 40;
  for (const auto& c : form_->SearchCtrls()) {
    for (const vcl::Control* ctl : {c.control, c.secondControl}) {
      if (ctl == nullptr) continue;
      if (x + ctl->Width() > 10 + 800) {
        x = 10;
        y += 24;
      }
      EXPECT_EQ(ctl->Left(), x);
      EXPECT_EQ(ctl->Top(), y + 20);
      x += ctl->Width() + 4;
    }
  }
  EXPECT_GT(y, 40) << "the fixture must reach a second row";
  // The box ends 50 pixels below the last row's base.
  EXPECT_EQ(box_->Height(), y + 20 + 20 + 10);
}

TEST_F(QueryFormTest, NoMarkedPropertyGivesNoControlsAndNoCondition) {
  // A is searchable but not marked for the panel, and B is marked but not searchable; neither gets
  // a control.
  const PropRow rows[] = {{"A", "甲", 1, 0, 8, true, false}, {"B", "乙", 11, 0, 8, false, true}};
  PanelEntity entity(rows, std::size(rows));
  form_->BuildSearchPanel(entity, *box_);
  EXPECT_TRUE(form_->SearchCtrls().empty());
  EXPECT_EQ(form_->GetSearchWhere(), "");
}

// Every case sets every control, so nothing carries over between cases. An empty "from" drops the
// date condition even when "to" is set.
struct WhereCase {
  const char* what;
  int statusItem;    // -1: leave
  int levelItem;     // -1: leave
  const char* qty;   // nullptr: leave
  const char* name;  // nullptr: leave
  const char* from;  // nullptr: leave the pickers at today; "" empties "from"
  const char* to;
  bool valid;
  const char* expected;  // after the date part (today's range) is handled by the case
};

TEST_F(QueryFormTest, SearchConditionCases) {
  // Quotes are doubled inside literals. Numeric drop-down and edit values stay unquoted.
  // Non-numeric text in the numeric edit gives no condition, and an unchecked box gives none
  // either. Parts are joined with " and ", so the date part's trailing space yields a double space
  // before "and Valid".
  const WhereCase cases[] = {
      {"all left", 0, 0, "", "", "", "2004-01-31", false, ""},
      {"text drop-down item", 1, 0, "", "", "", "2004-01-31", false, "Status='1'"},
      {"key with a quote stays one literal", 2, 0, "", "", "", "2004-01-31", false,
       "Status='O''x'"},
      {"numeric drop-down unquoted", 0, 1, "", "", "", "2004-01-31", false, "Level=1"},
      {"numeric edit as typed", 0, 0, "12.5", "", "", "2004-01-31", false, "Qty=12.5"},
      {"numeric edit refuses text", 0, 0, "1 or 1=1", "", "", "2004-01-31", false, ""},
      {"text edit quoted", 0, 0, "", "ab'c", "", "2004-01-31", false, "Name='ab''c'"},
      {"date range", 0, 0, "", "", "2004-01-01", "2004-01-31", false,
       "Made between '2004-01-01' and '2004-01-31 23:59:59' "},
      {"check box", 0, 0, "", "", "", "2004-01-31", true, "Valid='1'"},
      {"all joined with and", 1, 0, "3", "x", "2004-01-01", "2004-01-31", true,
       "Status='1' and Qty=3 and Name='x' and Made between '2004-01-01' and "
       "'2004-01-31 23:59:59'  and Valid='1'"},
  };
  PanelEntity entity(kRows, std::size(kRows));
  form_->BuildSearchPanel(entity, *box_);
  const auto& c = form_->SearchCtrls();
  for (const WhereCase& w : cases) {
    dynamic_cast<vcl::ComboBox*>(c[0].control)->SetItemIndex(w.statusItem);
    dynamic_cast<vcl::ComboBox*>(c[1].control)->SetItemIndex(w.levelItem);
    c[2].control->SetText(w.qty);
    c[3].control->SetText(w.name);
    c[4].control->SetText(w.from);
    c[4].secondControl->SetText(w.to);
    dynamic_cast<vcl::CheckBox*>(c[5].control)->SetChecked(w.valid);
    EXPECT_EQ(form_->GetSearchWhere(), w.expected) << w.what;
  }
}

TEST_F(QueryFormTest, OrganisationConditionOnlyForClassesWithTheColumn) {
  const PropRow withOrg[] = {{"OrgCode", "机构", 1, 0, 8, true, false}};
  const PropRow without[] = {{"Code", "代码", 1, 0, 8, true, false}};
  PanelEntity org(withOrg, 1);
  PanelEntity plain(without, 1);
  // The org code from the shared settings is used only for a class with an OrgCode column. A null
  // entity gives an empty string, and so does an org value of only spaces.
  EXPECT_EQ(form_->GetDefaultWhere(&org), "OrgCode='0101' ");
  EXPECT_EQ(form_->GetDefaultWhere(&plain), "");
  EXPECT_EQ(form_->GetDefaultWhere(nullptr), "");
  form_->OrgCodeValue = "  ";
  EXPECT_EQ(form_->GetDefaultWhere(&org), "");
}

// Saved conditions answered from rows kept in the test; records the condition it was asked.
class SavedEntity : public logquery::TSysMasterDetail {
 public:
  // Init always succeeds. Each search closes and rebuilds the dataset, keeping only rows whose
  // "tableid=<n>" equals the condition exactly, and records the condition it was asked.
  explicit SavedEntity(std::int32_t id) : TSysMasterDetail(id) {}
  bool Init(int) override { return true; }
  bool SearchWhere(std::string_view where, std::string_view, int, int) override {
    asked.emplace_back(where);
    auto& ds = static_cast<dataset::ClientDataSet&>(*this);
    if (ds.Active()) ds.Close();
    ds.CreateDataSet({{"tableid", dataset::FieldType::kInteger, 0},
                      {"swherename", dataset::FieldType::kString, 40}});
    for (const auto& [table, name] : rows) {
      if ("tableid=" + std::to_string(table) != where) continue;
      ds.Append();
      ds.FieldByName("tableid").SetAsInteger(table);
      ds.FieldByName("swherename").SetAsString(name);
      ds.Post();
    }
    return true;
  }
  // These are static and shared by every instance, so each test must reset them.
  static inline std::vector<std::pair<int, std::string>> rows;
  static inline std::vector<std::string> asked;
};

TEST_F(QueryFormTest, SavedConditionsOfAClassAfterTheLinkedOne) {
  SavedEntity::rows = {{17, "first"}, {18, "other"}, {17, "second"}};
  SavedEntity::asked.clear();
  int created = 0;
  // Every call below must use class 7, and `created` ends at 1: the form builds the
  // saved-conditions entity once and reuses it.
  form_->EntityClass = [&](std::int32_t id) {
    EXPECT_EQ(id, 7);
    ++created;
    return std::make_unique<SavedEntity>(id);
  };
  // The list is replaced, not appended to, so "stale" is gone after the first call.
  std::vector<std::string> items{"stale"};
  form_->LoadSavedWheres(&items, 17);
  EXPECT_EQ(items, (std::vector<std::string>{"first", "second"}));
  // Once a linked condition is set, its item leads the list ahead of the class's saved conditions.
  form_->SetExtWhere(core::Variant("A=1"));
  form_->LoadSavedWheres(&items, 18);
  EXPECT_EQ(items, (std::vector<std::string>{Host("关联条件"), "other"}));
  form_->LoadSavedWheres(&items, -1);  // the master's class, none set: -1
  EXPECT_EQ(items, (std::vector<std::string>{Host("关联条件")}));
  EXPECT_EQ(SavedEntity::asked,
            (std::vector<std::string>{"tableid=17", "tableid=18", "tableid=-1"}));
  EXPECT_EQ(created, 1);
}

TEST_F(QueryFormTest, SelectingTheLinkedConditionEmptiesTheDateRanges) {
  PanelEntity entity(kRows, std::size(kRows));
  form_->BuildSearchPanel(entity, *box_);
  form_->SetExtWhere(core::Variant("Org='01'"));
  vcl::ComboBox combo(form_.get());
  combo.Items() = {"a", "b"};
  vcl::Edit edit(form_.get());
  // The combo is moved to index 1, the edit receives the linked condition, and both date pickers
  // are emptied. With every other control at its default, the panel then gives no condition.
  form_->SelectLinkedWhere(1, combo, edit);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(edit.Text(), "Org='01'");
  EXPECT_EQ(form_->SearchCtrls()[4].control->Text(), "");
  EXPECT_EQ(form_->SearchCtrls()[4].secondControl->Text(), "");
  EXPECT_EQ(form_->GetSearchWhere(), "");
}

struct ColumnRow {
  const char* field;
  int dataType;
  int refKind;
  bool editable;
  bool browsable;
  bool showTotal;
};

// `databaseKind` goes to SetKvDataBaseType; with kind 1, column field names are upper-cased.
struct GridCase {
  const char* what;
  bool selectMode;
  int databaseKind;
};

TEST_F(QueryFormTest, GridColumnsFollowTheDescriptor) {
  // Secret is not browsable, so its nine rows give eight columns. Select mode adds a leading
  // check-box column, and `offset` shifts the rest by one.
  const ColumnRow cols[] = {
      {"Code", 1, 0, false, true, false},   {"Amount", 13, 0, true, true, true},
      {"Rate", 18, 0, false, true, true},   {"Count", 11, 0, false, true, true},
      {"Kind", 1, 1, true, true, false},    {"Ref", 1, 2, true, true, false},
      {"Flag", 22, 0, true, true, false},   {"Note", 26, 0, true, true, false},
      {"Secret", 1, 0, true, false, false},
  };
  const GridCase cases[] = {{"plain", false, 0}, {"select mode, upper-case kind", true, 1}};
  for (const GridCase& g : cases) {
    SCOPED_TRACE(g.what);
    SetKvDataBaseType(g.databaseKind);
    std::vector<PropRow> rows;
    for (const ColumnRow& c : cols)
      rows.push_back({c.field, c.field, c.dataType, c.refKind, 5, false, false});
    PanelEntity entity(rows.data(), rows.size());
    entity.ClassDesc().SetSelectMode(g.selectMode);
    for (std::size_t i = 0; i < std::size(cols); ++i) {
      TSysPropDesc* p = entity.ClassDesc().PropAt(static_cast<int>(i));
      p->Editable = cols[i].editable;
      p->Browsable = cols[i].browsable;
      p->ShowTotal = cols[i].showTotal;
    }
    vcl::DBGrid grid(form_.get());
    form_->BuildGridColumns(entity, grid, true);
    const int offset = g.selectMode ? 1 : 0;
    ASSERT_EQ(grid.ColumnCount(), 8 + offset);
    if (g.selectMode) {
      EXPECT_EQ(grid.Columns(0).FieldName(), "Is_Sel$");
      EXPECT_EQ(grid.Columns(0).Title(), Host("选择"));
      EXPECT_TRUE(grid.Columns(0).Checkboxes());
    }
    // The first grid column carries the static total caption in its footer, whether that column is
    // the select column or Code.
    EXPECT_EQ(grid.Columns(0).Footer().valueType, vcl::FooterValueType::kStaticText);
    EXPECT_EQ(grid.Columns(0).Footer().value, Host("合计："));
    auto col = [&](int i) -> vcl::Column& { return grid.Columns(i + offset); };
    EXPECT_EQ(col(0).FieldName(), g.databaseKind == 1 ? "CODE" : "Code");
    EXPECT_TRUE(col(0).ReadOnly());
    // The column width is the display width of 5 times the width of "H".
    EXPECT_EQ(col(0).Width(), 5 * form_->MeasureText("H"));
    // Editable properties are not read-only. Data type 13 gets right alignment and a two-decimal
    // sum, type 18 a four-decimal format, and type 11 a sum with no format.
    EXPECT_FALSE(col(1).ReadOnly());
    EXPECT_EQ(col(1).GetAlignment(), vcl::Alignment::kRight);
    EXPECT_EQ(col(1).Footer().valueType, vcl::FooterValueType::kSum);
    EXPECT_EQ(col(1).Footer().displayFormat, "#0.00");
    EXPECT_EQ(col(2).Footer().displayFormat, "#0.0000");
    EXPECT_EQ(col(3).Footer().valueType, vcl::FooterValueType::kSum);
    EXPECT_EQ(col(3).Footer().displayFormat, "");
    // Reference kind 1 gets the pick list and kind 2 an ellipsis button. Data type 22 gets centred
    // check boxes, and type 26 an ellipsis button.
    EXPECT_EQ(col(4).PickList(), (std::vector<std::string>{Host("正常"), Host("停用")}));
    EXPECT_EQ(col(5).ButtonStyle(), vcl::ColumnButtonStyle::kEllipsis);
    EXPECT_TRUE(col(6).Checkboxes());
    EXPECT_EQ(col(6).GetAlignment(), vcl::Alignment::kCenter);
    EXPECT_EQ(col(7).ButtonStyle(), vcl::ColumnButtonStyle::kEllipsis);
  }
}

}  // namespace
