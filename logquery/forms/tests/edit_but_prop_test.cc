// The reference chooser over a hand-made entity whose searches are recorded (no server): the
// columns and items it offers, the condition of "查询", the value it returns.
#include "logquery/forms/edit_but_prop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_base_aa.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"

namespace {

using logquery::TSysPropDesc;

// Converts UTF-8 literals to the host code page set in SetUp, so captions compare in the form the
// controls store them.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// One property of the fake class; chooser becomes EditorFlag, which the first test shows decides
// whether a property gets a column.
struct PropRow {
  int id;
  const char* field;
  const char* caption;
  int dataType;
  bool chooser;
  int displayIndex;
};

// Searches record their condition and load two fixed rows (none for "1=2").
class ChooserEntity : public logquery::TSysClassEntity {
 public:
  ChooserEntity(int classId, std::vector<std::string>* searches)
      : TSysClassEntity(classId), searches_(searches) {
    // GoodsID lacks the flag and never shows. DisplayIndex orders the rest as GoodsName,
    // GoodsCode, Price, Active, the default column order expected below.
    const PropRow rows[] = {{1, "GoodsID", "商品号", 11, false, 3},
                            {2, "GoodsCode", "编码", 1, true, 1},
                            {3, "GoodsName", "名称", 1, true, 0},
                            {4, "Price", "价格", 12, true, 2},
                            {5, "Active", "有效", 22, true, 4}};
    for (const PropRow& r : rows) {
      auto prop = std::make_unique<TSysPropDesc>();
      prop->PropId = r.id;
      prop->FieldName = r.field;
      prop->Caption = Host(r.caption);
      prop->DataType = static_cast<std::uint8_t>(r.dataType);
      prop->EditorFlag = r.chooser;
      prop->DisplayIndex = r.displayIndex;
      prop->DisplayWidth = 10;
      ClassDesc().AddProp(std::move(prop));
    }
  }
  // Records each condition and rebuilds the dataset, always returning true. Anything but "1=2"
  // gives rows 101/C01/N1 and 102/C02/N2 with the cursor on C01, so one Next reaches C02. "1=2"
  // leaves the dataset open but empty.
  bool SearchWhere(std::string_view where, std::string_view, int, int) override {
    searches_->emplace_back(where);
    Close();
    CreateDataSet({{"GoodsID", dataset::FieldType::kInteger, 0},
                   {"GoodsCode", dataset::FieldType::kString, 20},
                   {"GoodsName", dataset::FieldType::kString, 40},
                   {"Price", dataset::FieldType::kFloat, 0},
                   {"Active", dataset::FieldType::kString, 1}});
    if (where != "1=2") {
      for (int i = 1; i <= 2; ++i) {
        Append();
        FieldByName("GoodsID").SetAsInteger(100 + i);
        FieldByName("GoodsCode").SetAsString("C0" + std::to_string(i));
        FieldByName("GoodsName").SetAsString("N" + std::to_string(i));
        dataset::ClientDataSet::Post();
      }
      First();
    }
    return true;
  }

 private:
  std::vector<std::string>* searches_;
};

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    logquery::ModuleLoad();
    saved_ = logquery::TFrmEditButProp::DefaultEntityFactory();
    // The factory is swapped to record each requested class id and to hand out the recording
    // entity; TearDown puts the saved factory back.
    logquery::TFrmEditButProp::DefaultEntityFactory() = [this](std::int32_t classId) {
      classes_.push_back(classId);
      return std::make_unique<ChooserEntity>(classId, &searches_);
    };
  }
  void TearDown() override {
    // Forms released during a test are destroyed before the factory is restored and the module
    // unloads.
    vcl::FreeReleasedForms();
    logquery::TFrmEditButProp::DefaultEntityFactory() = saved_;
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  logquery::TFrmEditButProp::EntityFactory saved_;
  std::vector<std::int32_t> classes_;
  std::vector<std::string> searches_;
  // OnNextForm scripts what happens on the next form shown, standing in for the user of the modal
  // chooser.
  vcl::ScriptedResponder boxes_;
};

TEST_F(ChooserTest, ColumnListNarrowsTheFlaggedPropertiesAndTheItems) {
  // An empty list gives all flagged properties in display order; a given list keeps its own order
  // and drops unflagged GoodsID; names match regardless of case.
  struct Case {
    const char* columns;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {"GoodsName", "GoodsCode", "Price", "Active"}},
      {"GoodsCode;GoodsID;Price", {"GoodsCode", "Price"}},  // GoodsID has no chooser flag
      {"goodsname", {"GoodsName"}},
  };
  for (const Case& c : cases) {
    boxes_.OnNextForm([&](vcl::Form& f) {
      auto& chooser = dynamic_cast<logquery::TFrmEditButProp&>(f);
      EXPECT_EQ(chooser.Caption(), Host("选择数据"));
      std::vector<std::string> fields, items;
      for (int i = 0; i < chooser.dgrdsearch->ColumnCount(); ++i) {
        fields.push_back(chooser.dgrdsearch->Columns(i).FieldName());
      }
      EXPECT_EQ(fields, c.fields) << c.columns;
      for (const std::string& item : chooser.Cmbxm->Items())
        items.push_back(core::HostToUtf8(item));
      EXPECT_EQ(items.size(), c.fields.size());
      EXPECT_EQ(chooser.Cmbfh->Text(), "=");
      // Opening the chooser runs no query, which the empty searches_ at the end confirms for every
      // case.
      EXPECT_FALSE(chooser.Entity()->Active()) << "no rows before a search";
      chooser.BtbnCancelClick();
    });
    std::string value = "kept";
    logquery::ChooseForClass(77, 1, "", c.columns, 2, &value);
    // ChooseForClass empties the caller's value on cancel.
    EXPECT_EQ(value, "") << "cancel empties the result";
  }
  EXPECT_TRUE(searches_.empty());
}

// Trace: "all" searches the fixed condition alone; the contains operator gives a like with % on
// both sides and a trailing space; <> doubles the quote in x'y; an empty term falls back to the
// fixed condition. The column is named by its caption in brackets, not by its field.
TEST_F(ChooserTest, SearchJoinsTheFixedConditionWithTheTermAndReturnsTheChosenValue) {
  auto prop = std::make_unique<TSysPropDesc>();
  prop->RefClass = 77;
  prop->RefStyle = 2;  // GoodsCode comes back
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& chooser = dynamic_cast<logquery::TFrmEditButProp&>(f);
    chooser.BtbnAllClick();
    chooser.Cmbxm->SetItemIndex(1);  // 编码
    chooser.Cmbfh->SetItemIndex(chooser.Cmbfh->IndexOf(Host("包含")));
    chooser.EdtValue->SetText("01");
    chooser.BtbnsearchClick();
    chooser.Cmbfh->SetItemIndex(chooser.Cmbfh->IndexOf("<>"));
    chooser.EdtValue->SetText("x'y");
    chooser.BtbnsearchClick();
    chooser.EdtValue->SetText("");
    chooser.BtbnsearchClick();
    chooser.Entity()->Next();
    chooser.BtbnOkClick();
  });
  std::string value;
  logquery::ChooseForProp(*prop, &value, "IsActive='1'", "", 2);
  EXPECT_EQ(classes_, std::vector<std::int32_t>{77});
  EXPECT_EQ(searches_, (std::vector<std::string>{
                           "IsActive='1'",
                           "IsActive='1' and [" + Host("编码") + "] like '%01%' ",
                           "IsActive='1' and [" + Host("编码") + "]<>'x''y'",
                           "IsActive='1'",
                       }));
  // Next moved from C01 to C02, and RefStyle 2 returns GoodsCode.
  EXPECT_EQ(value, "C02");
}

TEST_F(ChooserTest, ConfirmingAnEmptyResultReturnsNothingAndKindFourUsesTheParentReference) {
  logquery::TSysClassDesc owner(0, 5);
  auto parent = std::make_unique<TSysPropDesc>();
  parent->PropId = 1;
  parent->RefClass = 88;
  owner.AddProp(std::move(parent));
  auto child = std::make_unique<TSysPropDesc>();
  child->PropId = 2;
  child->RefClass = 1;  // the parent reference's number
  child->RefStyle = 3;
  TSysPropDesc* kid = owner.AddProp(std::move(child));
  // Kind 4 reads the child's RefClass 1 as the parent property's number and takes that property's
  // RefClass 88; kind 2 takes RefClass as it stands.
  EXPECT_EQ(logquery::ChooserClassOf(*kid, 4), 88);
  EXPECT_EQ(logquery::ChooserClassOf(*kid, 2), 1);

  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& chooser = dynamic_cast<logquery::TFrmEditButProp&>(f);
    EXPECT_EQ(chooser.Kind(), 4);
    chooser.Cmbxm->SetItemIndex(0);
    chooser.EdtValue->SetText("none");
    // The direct "1=2" search empties the rows, so OK has no record and the value comes back
    // empty.
    chooser.Entity()->SearchWhere("1=2", "", 0, 1);
    chooser.BtbnOkClick();
  });
  std::string value = "before";
  logquery::ChooseForProp(*kid, &value, "", "", 4);
  EXPECT_EQ(classes_, std::vector<std::int32_t>{88});
  EXPECT_EQ(value, "");
}

TEST_F(ChooserTest, AFailingChooserLeavesTheCallersValue) {
  // A factory yielding no entity means no chooser can be built, and the caller's value stays
  // untouched.
  logquery::TFrmEditButProp::DefaultEntityFactory() = [](std::int32_t) {
    return std::unique_ptr<logquery::TSysClassEntity>();
  };
  std::string value = "before";
  logquery::ChooseForClass(1, 1, "", "", 2, &value);
  EXPECT_EQ(value, "before");
}

// The query form's reference ellipsis goes through this chooser with the property's kind and
// the reference condition: a chosen value is handed back, a cancelled choice hands back nothing.
TEST_F(ChooserTest, QueryFormReferenceButtonOpensTheChooser) {
  logquery::TfrmBaseAA form(nullptr);
  logquery::TSysClassEntity owner(5);
  TSysPropDesc prop;
  prop.RefClass = 77;
  prop.RefStyle = 2;  // GoodsCode comes back
  prop.RefKind = 2;
  for (const bool confirm : {true, false}) {
    searches_.clear();
    classes_.clear();
    boxes_.OnNextForm([&](vcl::Form& f) {
      auto& chooser = dynamic_cast<logquery::TFrmEditButProp&>(f);
      EXPECT_EQ(chooser.Kind(), 2);
      chooser.BtbnAllClick();
      chooser.Entity()->Next();
      if (confirm) {
        chooser.BtbnOkClick();
      } else {
        chooser.BtbnCancelClick();
      }
    });
    std::string value = "kept";
    // ChooseReference returns whether the choice was confirmed, and on cancel it keeps "kept",
    // unlike ChooseForClass, which empties the value.
    EXPECT_EQ(form.ChooseReference(owner, prop, "IsActive='1'", &value), confirm);
    EXPECT_EQ(classes_, std::vector<std::int32_t>{77});
    EXPECT_EQ(searches_, std::vector<std::string>{"IsActive='1'"});
    EXPECT_EQ(value, confirm ? "C02" : "kept");
  }
}

}  // namespace
