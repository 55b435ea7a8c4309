// The condition builder and the wizard over hand-made entities (no server): the texts of terms
// and wizard rows, the detail wrapping, the property tree and the messages of refused choices.
#include "logquery/forms/frm_where.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_quide_one.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"

namespace {

using logquery::PropTreeItem;
using logquery::TSysMasterDetail;
using logquery::TSysPropDesc;

// Converts a UTF-8 literal to host code-page text. Captions, signs and messages are compared as
// host strings, so they go through here. Field names and SQL are ASCII and are passed as written.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// One property of a HandEntity, copied field by field into a TSysPropDesc. dataType and refKind
// are narrowed to std::uint8_t there.
struct PropRow {
  int id;
  const char* field;
  const char* caption;
  int dataType;
  bool key;
  bool searchable;
  int refKind;
};

// Builds its class descriptor in the constructor rather than loading it, so no server is needed.
// The fixture gives PropIds out of order so the property tree's ordering by number shows.
class HandEntity : public TSysMasterDetail {
 public:
  HandEntity(int classId, const char* table, const char* caption, std::vector<PropRow> rows)
      : TSysMasterDetail(classId) {
    ClassDesc().Rec().TableName = table;
    ClassDesc().Rec().ClassCaption = Host(caption);
    for (const PropRow& r : rows) {
      auto prop = std::make_unique<TSysPropDesc>();
      prop->PropId = r.id;
      prop->FieldName = r.field;
      prop->Caption = Host(r.caption);
      prop->DataType = static_cast<std::uint8_t>(r.dataType);
      prop->IsKey = r.key;
      prop->Searchable = r.searchable;
      prop->RefKind = static_cast<std::uint8_t>(r.refKind);
      ClassDesc().AddProp(std::move(prop));
    }
  }
  // Every pick-list property gets the same two entries. The builder test picks index 1 and expects
  // "OrgCode='02'", so the term takes the code, not the shown item.
  void FillPickList(const TSysPropDesc&, std::vector<std::string>* items,
                    std::vector<std::string>* codes) override {
    *items = {"01-" + Host("总部"), "02-" + Host("分店")};
    *codes = {"01", "02"};
  }
};

class ConditionBuilderTest : public ::testing::Test {
 protected:
  // The code page is set before any text is converted, and the shared host state is reset before
  // the module loads. In the detail, BillNo is not searchable, so only two of its three properties
  // reach the tree; in the master, Secret is left out, leaving five.
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    logquery::ModuleLoad();
    master_ = std::make_unique<HandEntity>(
        500, "tBill", "单据",
        std::vector<PropRow>{{2, "BillDate", "日期", 21, false, true, 0},
                             {1, "BillNo", "单号", 1, true, true, 0},
                             {3, "Amount", "金额", 12, false, true, 0},
                             {4, "OrgCode", "机构", 1, false, true, 1},
                             {5, "Secret", "隐藏", 1, false, false, 0},
                             {6, "Valid", "有效", 22, false, true, 0}});
    detail_ =
        std::make_unique<HandEntity>(501, "tBillLine", "明细",
                                     std::vector<PropRow>{{1, "BillNo", "单号", 1, true, false, 0},
                                                          {2, "LineNo", "行号", 11, true, true, 0},
                                                          {3, "Goods", "商品", 1, false, true, 0}});
    // MasterKey and DetailKey stay empty here, so the first detail test sees its term refused.
    master_->AddDetail("lines", detail_.get());
  }
  // Undoes SetUp in reverse order, ending with code page 0.
  void TearDown() override {
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  // PropByColumn looks the property up by field name. These tests pass index "0" for the master
  // and "1" for the detail, the same values the tree gives its items.
  PropTreeItem Item(TSysMasterDetail& entity, const char* field, const char* index) {
    return PropTreeItem{&entity, entity.ClassDesc().PropByColumn(field), index};
  }
  // Returns "" when no box was shown, so expectations can be plain UTF-8 literals.
  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text);
  }

  std::unique_ptr<HandEntity> master_, detail_;
  vcl::ScriptedResponder boxes_;
};

// Each case goes through BuildTermText. An "=" on a 10-character date becomes a whole-day range;
// any other length or sign compares as written. Every comparison quotes its value, numbers
// included ("Amount>'10'"). 包含 becomes a Like with % on both sides and a trailing space. Only the
// sign goes through Host; the value does not.
TEST_F(ConditionBuilderTest, TermsFollowTheOperatorAndTheDataType) {
  struct Case {
    const char* field;
    const char* sign;
    const char* value;
    const char* expected;
  } cases[] = {
      {"BillDate", "=", "2006-05-01",
       "BillDate>='2006-05-01 00:00:00' and BillDate<='2006-05-01 23:59:59'"},
      // Not a 10-character date: compared as written.
      {"BillDate", "=", "2006-5-1", "BillDate='2006-5-1'"},
      {"BillDate", ">=", "2006-05-01", "BillDate>='2006-05-01'"},
      {"BillNo", "=", "2006-05-01", "BillNo='2006-05-01'"},
      {"Amount", ">", "10", "Amount>'10'"},
      {"Amount", "<", "10", "Amount<'10'"},
      {"Amount", "<=", "10", "Amount<='10'"},
      {"Amount", "<>", "", "Amount<>''"},
      {"BillNo", "包含", "01", "BillNo Like '%01%' "},
      // A quote in a value cannot end the literal.
      {"BillNo", "=", "a' or '1'='1", "BillNo='a'' or ''1''=''1'"},
      {"BillNo", "包含", "x'y", "BillNo Like '%x''y%' "},
  };
  // The streamed case names the failing row, since all cases share one test.
  for (const Case& c : cases) {
    const PropTreeItem item = Item(*master_, c.field, "0");
    EXPECT_EQ(logquery::BuildTermText(item, Host(c.sign), c.value), c.expected)
        << c.field << " " << c.sign << " " << c.value;
  }
}

// PropColumn qualifies the detail field with its table. Keys are paired by position, so with
// "BillNo;BillDate" against "BillNo;LineNo" the second pair is tBill.BillDate= #tBillLine.LineNo#.
// A wizard row on a detail skips the empty middle value and joins a and b with " or " inside the
// same exists.
TEST_F(ConditionBuilderTest, DetailTermsBecomeExistsSubqueriesOnTheKeyPairs) {
  const PropTreeItem goods = Item(*detail_, "Goods", "1");
  EXPECT_EQ(logquery::PropColumn(goods), "tBillLine.Goods");
  // Without MasterKey/DetailKey the key fields count: master has one key, the detail two.
  EXPECT_EQ(logquery::BuildTermText(goods, "=", "G1"), "");
  detail_->MasterKey = "BillNo";
  detail_->DetailKey = "BillNo";
  EXPECT_EQ(logquery::BuildTermText(goods, "=", "G1"),
            "exists( select * from tBillLine where tBill.BillNo= #tBillLine.BillNo# and "
            "tBillLine.Goods='G1')");
  detail_->MasterKey = "BillNo;BillDate";
  detail_->DetailKey = "BillNo;LineNo";
  EXPECT_EQ(logquery::BuildTermText(goods, Host("包含"), "x"),
            "exists( select * from tBillLine where tBill.BillNo= #tBillLine.BillNo# and "
            "tBill.BillDate= #tBillLine.LineNo# and tBillLine.Goods Like '%x%' )");
  EXPECT_EQ(logquery::WizardRowCondition(goods, {"a", "", "b"}),
            "exists( select * from tBillLine where tBill.BillNo= #tBillLine.BillNo# and "
            "tBill.BillDate= #tBillLine.LineNo# and tBillLine.Goods='a' or tBillLine.Goods='b')");
}

// Each non-blank value becomes a term, and the terms are joined with " or ". An all-blank row, " "
// included, gives "". The date value 2006-05-01 gets its whole-day range wrapped in parentheses,
// while "x" is not 10 characters and compares as written.
TEST_F(ConditionBuilderTest, WizardValuesAreAlternativesAndDatesWholeDays) {
  const PropTreeItem no = Item(*master_, "BillNo", "0");
  const PropTreeItem date = Item(*master_, "BillDate", "0");
  EXPECT_EQ(logquery::WizardRowCondition(no, {"1", "2", "3"}),
            "BillNo='1' or BillNo='2' or BillNo='3'");
  EXPECT_EQ(logquery::WizardRowCondition(no, {"", " ", ""}), "");
  EXPECT_EQ(logquery::WizardRowCondition(date, {"2006-05-01", "", "x"}),
            "(BillDate>='2006-05-01 00:00:00' and BillDate<='2006-05-01 23:59:59') or "
            "BillDate='x'");
}

// Fill makes one root per entity, master first, captioned with the class caption. The children are
// the searchable properties in PropId order, so 单号 (id 1) comes before 日期 (id 2) although 日期 is
// defined first. ItemOf maps a node back to its item, and a root's item has a null prop.
// Children() counts property items only: 5 + 2 = 7.
TEST_F(ConditionBuilderTest, TreeHoldsSearchablePropertiesByNumberUnderEachEntity) {
  vcl::TreeNodes nodes;
  logquery::PropertyTree tree;
  tree.Fill(nodes, *master_);
  ASSERT_EQ(nodes.RootCount(), 2);
  EXPECT_EQ(nodes.Root(0)->Text(), Host("单据"));
  EXPECT_EQ(nodes.Root(1)->Text(), Host("明细"));
  std::vector<std::string> masterChildren;
  for (int i = 0; i < nodes.Root(0)->Count(); ++i) {
    masterChildren.push_back(core::HostToUtf8(nodes.Root(0)->Item(i)->Text()));
  }
  EXPECT_EQ(masterChildren, (std::vector<std::string>{"单号", "日期", "金额", "机构", "有效"}));
  ASSERT_EQ(nodes.Root(1)->Count(), 2);
  // The detail's first child is LineNo (id 2), because BillNo (id 1) is not searchable.
  const PropTreeItem* line = tree.ItemOf(nodes.Root(1)->Item(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->index, "1");
  EXPECT_EQ(line->prop->FieldName, "LineNo");
  EXPECT_EQ(tree.ItemOf(nodes.Root(0))->prop, nullptr);
  EXPECT_EQ(tree.Children().size(), 7u);
}

// Fills CmbName's nodes from the dialog's own tree and entity without showing the form. The
// const_cast is needed because Tree() returns a const reference.
class WhereDialog : public logquery::TfrmWhere {
 public:
  using TfrmWhere::TfrmWhere;
  void FillTree() { const_cast<logquery::PropertyTree&>(Tree()).Fill(CmbName->Items(), Edited()); }
};

// The dialog is not shown in these tests: choices are made as the display layer makes them, the
// selection first and then the change handler.
void Choose(WhereDialog& form, vcl::TreeNode* node) {
  form.CmbName->SetSelected(node);
  form.CmbNameChange();
}

// TableCondition is "tableid=" followed by the class id 500. Each missing choice is refused in
// turn: nothing selected, then a root instead of a property, then sign index -1. None of these
// writes to the memo.
TEST_F(ConditionBuilderTest, BuilderRefusesMissingChoicesAndJoinsTermsWithTheLogicWord) {
  WhereDialog form(nullptr, *master_);
  form.FillTree();
  EXPECT_EQ(form.TableCondition(), "tableid=500");
  form.CmbSign->SetItemIndex(-1);
  form.BtnaddClick();
  EXPECT_EQ(LastBox(), "请选择项目！！");
  Choose(form, form.CmbName->Items().Root(0));
  form.BtnaddClick();
  EXPECT_EQ(LastBox(), "请选择明细项目！！");
  // In PropId order the master's children are 单号(1), 日期(2), 金额(3), 机构(4) and 有效(6), so Item(2) is
  // 金额.
  Choose(form, form.CmbName->Items().Root(0)->Item(2));  // 金额, a number
  form.BtnaddClick();
  EXPECT_EQ(LastBox(), "请选择运算符！！");
  EXPECT_EQ(form.MemWhere->Text(), "");

  // "包含" on a number falls back to "=".
  form.CmbSign->SetItemIndex(form.CmbSign->IndexOf(Host("包含")));
  // For a non-character field, CmbSignChange refuses 包含 with a message and puts the sign back to
  // "=".
  form.CmbSignChange();
  EXPECT_EQ(LastBox(), "只有字符型字段允许使用包含！");
  EXPECT_EQ(form.CmbSign->Text(), "=");
  form.CmbValue->SetText("5");
  form.BtnaddClick();
  EXPECT_EQ(form.MemWhere->Text(), "Amount='5'");

  // The logic stays "开始" while the memo is empty; with text, "开始" is refused.
  Choose(form, form.CmbName->Items().Root(0)->Item(3));  // 机构, a pick list
  ASSERT_EQ(form.CmbValue->Items().size(), 2u);
  form.CmbValue->SetItemIndex(1);
  form.CmbLogic->SetItemIndex(0);
  // Counting the boxes first proves that the refusal of 开始 shows exactly one new box.
  const std::size_t before = boxes_.Shown().size();
  form.BtnaddClick();
  ASSERT_EQ(boxes_.Shown().size(), before + 1);
  EXPECT_EQ(LastBox(), "请选择逻辑运算符！！不能为开始");
  // Index 2 adds " or " and index 1 adds " and ". Every term after the first goes on its own memo
  // line, led by its logic word.
  form.CmbLogic->SetItemIndex(2);
  form.BtnaddClick();
  form.CmbLogic->SetItemIndex(1);
  form.BtnaddClick();
  EXPECT_EQ(form.MemWhere->Lines(),
            (std::vector<std::string>{"Amount='5'", " or OrgCode='02'", " and OrgCode='02'"}));
  // After BtnValueClick the memo holds only OrgCode='02'; none of the earlier lines remain.
  form.BtnValueClick();
  EXPECT_EQ(form.MemWhere->Text(), "OrgCode='02'");
  // With the memo empty, CmbLogicChange forces the logic back to index 0.
  form.MemWhere->SetText("");
  form.CmbLogic->SetItemIndex(1);
  form.CmbLogicChange();
  EXPECT_EQ(form.CmbLogic->ItemIndex(), 0);

  // The wizard's text joins with " and ".
  form.Wizard = [](TSysMasterDetail&) { return std::string("BillNo='9'"); };
  // Wizard is a replaceable callback, so no wizard form runs. Its first text fills the empty memo
  // as it stands; the second goes on a new line led by " and ".
  form.BtnQuideClick();
  EXPECT_EQ(form.MemWhere->Text(), "BillNo='9'");
  form.BtnQuideClick();
  EXPECT_EQ(form.MemWhere->Lines(), (std::vector<std::string>{"BillNo='9'", " and BillNo='9'"}));
}

// RunWizard runs TfrmQuideOne, and OnNextForm hands that form to the lambda, which acts as the
// user. Children 0, 1 and 6 are 单号, 日期 and the detail's 商品: the master's five come first, then
// LineNo and Goods. Next builds one row per checked property, each with three value edits. Rows
// are joined with " and " and each row's values with " or ", with no parentheses around a row.
TEST_F(ConditionBuilderTest, WizardJoinsPropertiesWithAndAndItsValuesWithOr) {
  detail_->MasterKey = "BillNo";
  detail_->DetailKey = "BillNo";
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& w = dynamic_cast<logquery::TfrmQuideOne&>(f);
    EXPECT_FALSE(w.BtnPrior->Visible());
    // Nothing checked: refused, still on page one.
    w.BtnNextClick();
    EXPECT_EQ(LastBox(), "没有选择项目，请先选择");
    EXPECT_EQ(w.PgCBase->ActivePage(), w.TabsOne);
    bool allow = true;
    w.PgCBaseChanging(allow);
    EXPECT_FALSE(allow);
    const auto& children = w.Tree().Children();
    w.SetChecked(children[0], true);  // 单号
    w.SetChecked(children[1], true);  // 日期
    w.SetChecked(children[6], true);  // 明细.商品
    w.BtnNextClick();
    ASSERT_EQ(w.Rows().size(), 3u);
    EXPECT_EQ(w.BtnNext->Caption(), Host("完成"));
    EXPECT_TRUE(w.BtnPrior->Visible());
    EXPECT_EQ(w.Rows()[1].values[2]->Left(), 420);
    EXPECT_EQ(w.Rows()[2].values[0]->Top(), 70);
    // Finishing with an empty memo is refused.
    w.BtnNextClick();
    EXPECT_EQ(LastBox(), "条件为空！请取消，或者形成条件！！");
    w.Rows()[0].values[0]->SetText("A1");
    w.Rows()[0].values[2]->SetText("A2");
    w.Rows()[1].values[1]->SetText("2006-05-01");
    w.Rows()[2].values[0]->SetText("G");
    w.BtnCreateClick();
    w.BtnNextClick();
  });
  // RunWizard returns only after the lambda has finished the form, so the text holds the rows it
  // filled.
  const std::string text = logquery::RunWizard(*master_);
  EXPECT_EQ(text,
            "BillNo='A1' or BillNo='A2' and (BillDate>='2006-05-01 00:00:00' and "
            "BillDate<='2006-05-01 23:59:59') and exists( select * from tBillLine where "
            "tBill.BillNo= #tBillLine.BillNo# and tBillLine.Goods='G')");
  vcl::FreeReleasedForms();
}

TEST_F(ConditionBuilderTest, WizardBackDestroysTheRowsAndCancelKeepsTheGeneratedText) {
  // Children()[2] is 金额 (Amount). BtnPriorClick destroys the rows and restores page one's buttons.
  // BtnCancelClick still returns the text that BtnCreateClick put in the memo.
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& w = dynamic_cast<logquery::TfrmQuideOne&>(f);
    w.SetChecked(w.Tree().Children()[2], true);
    w.BtnNextClick();
    ASSERT_EQ(w.Rows().size(), 1u);
    w.BtnPriorClick();
    EXPECT_TRUE(w.Rows().empty());
    EXPECT_EQ(w.BtnNext->Caption(), Host("下一步"));
    EXPECT_FALSE(w.BtnPrior->Visible());
    w.BtnNextClick();
    w.Rows()[0].values[0]->SetText("7");
    w.BtnCreateClick();
    EXPECT_EQ(w.MemWhere->Text(), "Amount='7'");
    w.BtnCancelClick();
  });
  EXPECT_EQ(logquery::RunWizard(*master_), "Amount='7'");
  vcl::FreeReleasedForms();
}

}  // namespace
