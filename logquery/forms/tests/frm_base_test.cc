// The base screens: action list order and captions, the enabling rule over states, rights, rows
// and operation types, the host hooks, extra entities, notices to the host and closing.
#include "logquery/forms/frm_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/message_box.h"

namespace {

using logquery::TfrmBaseA;
using logquery::TOperateStat;

// Converts a UTF-8 literal to the host code page so that captions and box texts compare exactly
// with what the form holds.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// An entity that needs no server: Init only records the language it was given.
class ScriptedEntity : public logquery::TSysMasterDetail {
 public:
  // Stands in for a server-backed entity so the form can create masters and details in tests.
  explicit ScriptedEntity(std::int32_t id) : TSysMasterDetail(id) {}
  bool Init(int langType) override {
    initLang = langType;
    return true;
  }
  // Counts re-queries, which lets a test see that scrolling the master reaches this entity.
  void OpenFromMaster() override { ++requeried; }
  int initLang = -1;
  int requeried = 0;
};

// Puts user 42, organisation 0101 and department D7 into the host share before the form is
// created; the form reads them when it is constructed.
class BaseFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    SetStringByName("UserId", "42");
    SetStringByName("OrgCode", "0101");
    SetStringByName("DepCode", "D7");
    logquery::ModuleLoad();
    form_ = std::make_unique<TfrmBaseA>(nullptr);
    // Every entity the form creates is a ScriptedEntity, so the static_casts to it in the tests
    // hold.
    form_->EntityClass = [](std::int32_t id) { return std::make_unique<ScriptedEntity>(id); };
  }
  void TearDown() override {
    form_.reset();
    // The notice sender is cleared before the module unloads so that a lambda holding a finished
    // test's locals is never called.
    logquery::SetHostNoticeSender({});
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }

  std::unique_ptr<TfrmBaseA> form_;
  vcl::ScriptedResponder boxes_;
};

// Expected facts for one action: its name, its UTF-8 caption, its category, its shortcut text
// (empty for none), and whether it is enabled before any state is set.
struct ActionRow {
  const char* name;
  const char* caption;
  const char* category;
  const char* shortCut;
  bool enabledAtStart;
};

// Listed in the order of the action list, which the test compares index by index.
const ActionRow kActionRows[] = {
    {"actApply", "申请", "Assess", "", false},
    {"actAssess", "审批", "Assess", "", false},
    {"actAccount", "入账", "Assess", "", false},
    {"actConvert", "数据格式转化", "File", "", true},
    {"actConvertToExcel", "Excel文件格式", "File", "", false},
    {"actConvertToText", "文本格式", "File", "", false},
    {"actConvertToHtml", "HTML格式", "File", "", false},
    {"actConvertToOther", "其它格式", "File", "", false},
    {"actPreview", "预览", "File", "", false},
    {"actPrint", "打印", "File", "Ctrl+P", false},
    {"actClose", "关闭", "File", "", true},
    {"actAdd", "增加", "Operate", "Ctrl+A", false},
    {"actEdit", "修改", "Operate", "Ctrl+E", false},
    {"actDelete", "删除", "Operate", "", false},
    {"actSave", "保存", "Operate", "Ctrl+S", false},
    {"actCancel", "取消", "Operate", "", false},
    {"actFirst", "首条", "Operate", "", false},
    {"actPrior", "上条", "Operate", "", false},
    {"actNext", "下条", "Operate", "", false},
    {"actLast", "末条", "Operate", "", false},
    {"actColumn", "选择列", "Operate", "", false},
    {"actSort", "排序", "Operate", "", false},
    {"actQuery", "条件", "Operate", "", false},
    {"actFilt", "过滤", "Operate", "", false},
    {"actFind", "定位", "Operate", "", false},
    {"actRefresh", "刷新", "Operate", "", false},
    {"actRptDesign", "设计打印格式", "Operate", "", false},
    {"actConvertToRtf", "rtf格式", "File", "", false},
    {"actConvertToCvs", "cvs格式", "File", "", false},
    {"ActRefer", "提交", "Assess", "", false},
    {"ActiReference", "参照", "Assess", "", false},
    {"ActCheck", "转审", "Assess", "", false},
    {"actPrintSet", "打印设置", "File", "", false},
    {"actCopy", "复制", "Edit", "Ctrl+C", true},
    {"actPaste", "粘贴", "Edit", "Ctrl+V", true},
    {"actCut", "剪切", "Edit", "Ctrl+X", true},
};

TEST_F(BaseFormTest, ActionsStandInTheirOrderWithCaptionsCategoriesAndShortcuts) {
  const auto& actions = form_->aclBase->Actions();
  ASSERT_EQ(actions.size(), std::size(kActionRows));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const ActionRow& row = kActionRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(actions[i]->Name(), row.name);
    EXPECT_EQ(actions[i]->Caption(), Host(row.caption));
    EXPECT_EQ(actions[i]->Category(), row.category);
    EXPECT_EQ(vcl::ShortCutText(actions[i]->GetShortCut()), row.shortCut);
    EXPECT_EQ(actions[i]->Enabled(), row.enabledAtStart);
  }
  EXPECT_FALSE(form_->actRptDesign->Visible());
  EXPECT_EQ(form_->Navigator(), form_->DSMaster);
  EXPECT_EQ(form_->UserId, "42");
  EXPECT_EQ(form_->OrgCode, "0101");
  EXPECT_EQ(form_->DepID, "D7");
  // The search entity ids are 7 and 8 even though nothing in the test sets them.
  EXPECT_EQ(form_->SearchMasterID, 7);
  EXPECT_EQ(form_->SearchListID, 8);
}

TEST_F(BaseFormTest, LanguageCaptionsComeFromTheHostTable) {
  form_->SetLangCaption();
  // The host table replaces actLast's caption, while actClose and actSave end up with the same
  // text as before.
  EXPECT_EQ(form_->actLast->Caption(), Host("最后"));
  EXPECT_EQ(form_->actClose->Caption(), Host("关闭"));
  EXPECT_EQ(form_->actSave->Caption(), Host("保存"));
}

// The actions whose enabling SetActionStatus decides, in a fixed order for the report.
const char* const kRuled[] = {
    "actQuery",         "actAdd",           "actRefresh",      "actSave",
    "actCancel",        "actFirst",         "actPrior",        "actNext",
    "actLast",          "actEdit",          "actDelete",       "actConvertToExcel",
    "actConvertToText", "actConvertToHtml", "actConvertToRtf", "actConvertToCvs",
    "actPreview",       "actPrint",         "actFind",         "actFilt",
    "actAccount",       "actPrintSet",      "actApply"};

// Where the cursor stands before the rule runs. kClosed closes the dataset instead of moving the
// cursor.
enum class Pos { kFirst, kMiddle, kLast, kClosed };
// One bit per right, so cases combine rights with |. kAll holds all six bits: 1+2+4+8+16+32 = 63.
enum Rights : unsigned {
  kNone = 0,
  kQuery = 1,
  kInsert = 2,
  kUpdate = 4,
  kDelete = 8,
  kPrint = 16,
  kConvert = 32,
  kAll = 63
};

// One case of the enabling rule: the operate state, whether rights are checked, the granted
// rights, the row count and cursor position, the operation type, the print-set right, and exactly
// which of kRuled end up enabled.
struct StatusCase {
  const char* what;
  TOperateStat state;
  bool isRight;
  unsigned rights;
  int rows;
  Pos pos;
  const char* operateType;
  int printSetRight;
  std::set<std::string> enabled;
};

// gtest calls PrintTo to name a failing parameter, so a failure shows the case text instead of raw
// bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

// What the rule enables in query state with all rights, three rows and the cursor on the middle
// row. Other cases are built from it by taking names out. Save and Cancel are missing because, in
// this table, they come on only while adding, editing or deleting.
const std::set<std::string> kAllMiddle = {
    "actQuery",          "actAdd",           "actRefresh",
    "actFirst",          "actPrior",         "actNext",
    "actLast",           "actEdit",          "actDelete",
    "actConvertToExcel", "actConvertToText", "actConvertToHtml",
    "actConvertToRtf",   "actConvertToCvs",  "actPreview",
    "actPrint",          "actFind",          "actFilt",
    "actAccount",        "actPrintSet",      "actApply"};

// The set is taken by value, so the shared constant is copied and stays unchanged.
std::set<std::string> Without(std::set<std::string> s, std::initializer_list<const char*> out) {
  for (const char* name : out) s.erase(name);
  return s;
}

// With no rows, record-bound actions go off; filter and print setup survive only when rights are
// checked. Adding, editing and deleting enable Save and Cancel, and only deleting keeps Apply.
// Operation type "1" removes Add, Edit, Delete and Account both with and without rights checking.
// A closed dataset leaves only the state-driven actions.
const StatusCase kStatusCases[] = {
    {"all rights, middle row", TOperateStat::msQuery, true, kAll, 3, Pos::kMiddle, "0", 1,
     kAllMiddle},
    {"all rights, first row", TOperateStat::msQuery, true, kAll, 3, Pos::kFirst, "0", 1,
     Without(kAllMiddle, {"actFirst", "actPrior"})},
    {"all rights, last row", TOperateStat::msQuery, true, kAll, 3, Pos::kLast, "0", 1,
     Without(kAllMiddle, {"actNext", "actLast"})},
    {"all rights, no rows: filter stays",
     TOperateStat::msQuery,
     true,
     kAll,
     0,
     Pos::kFirst,
     "0",
     1,
     {"actQuery", "actAdd", "actRefresh", "actFilt", "actPrintSet", "actApply"}},
    {"no rights object, no rows: filter goes",
     TOperateStat::msQuery,
     false,
     kAll,
     0,
     Pos::kFirst,
     "0",
     1,
     {"actQuery", "actAdd", "actRefresh", "actApply"}},
    {"no right granted",
     TOperateStat::msQuery,
     true,
     kNone,
     3,
     Pos::kMiddle,
     "0",
     0,
     {"actFirst", "actPrior", "actNext", "actLast", "actApply"}},
    {"query right only",
     TOperateStat::msQuery,
     true,
     kQuery,
     3,
     Pos::kMiddle,
     "0",
     0,
     {"actQuery", "actRefresh", "actFirst", "actPrior", "actNext", "actLast", "actFind", "actFilt",
      "actAccount", "actApply"}},
    {"insert, update, delete only",
     TOperateStat::msQuery,
     true,
     kInsert | kUpdate | kDelete,
     3,
     Pos::kMiddle,
     "0",
     0,
     {"actAdd", "actEdit", "actDelete", "actFirst", "actPrior", "actNext", "actLast", "actApply"}},
    {"print and convert only",
     TOperateStat::msQuery,
     true,
     kPrint | kConvert,
     3,
     Pos::kMiddle,
     "0",
     0,
     {"actFirst", "actPrior", "actNext", "actLast", "actConvertToExcel", "actConvertToText",
      "actConvertToHtml", "actConvertToRtf", "actConvertToCvs", "actPreview", "actPrint",
      "actApply"}},
    {"editing with all rights",
     TOperateStat::msEdit,
     true,
     kAll,
     3,
     Pos::kMiddle,
     "0",
     1,
     {"actSave", "actCancel", "actPrintSet"}},
    {"adding without rights",
     TOperateStat::msAdd,
     false,
     kNone,
     3,
     Pos::kMiddle,
     "0",
     1,
     {"actSave", "actCancel"}},
    {"deleting keeps apply",
     TOperateStat::msDelete,
     false,
     kNone,
     3,
     Pos::kMiddle,
     "0",
     1,
     {"actSave", "actCancel", "actApply"}},
    {"operation type 1 with all rights", TOperateStat::msQuery, true, kAll, 3, Pos::kMiddle, "1", 1,
     Without(kAllMiddle, {"actAdd", "actEdit", "actDelete", "actAccount"})},
    {"operation type 1 without rights", TOperateStat::msQuery, false, kNone, 3, Pos::kMiddle, "1",
     0, Without(kAllMiddle, {"actAdd", "actEdit", "actDelete", "actAccount"})},
    {"closed dataset: only the state rules",
     TOperateStat::msQuery,
     true,
     kAll,
     3,
     Pos::kClosed,
     "0",
     1,
     {"actQuery", "actAdd", "actRefresh", "actApply"}},
};

class BaseFormStatusTest : public BaseFormTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(BaseFormStatusTest, EnablesExactlyWhatTheRulesSay) {
  const StatusCase& c = GetParam();
  // The print-set right is placed in the host before the rule runs; the cases pass 1 or 0.
  SetPrintSetRight(c.printSetRight);
  dataset::ClientDataSet rows;
  rows.CreateDataSet({{"Code", dataset::FieldType::kString, 10}});
  for (int i = 0; i < c.rows; ++i) {
    rows.Append();
    rows.FieldByName("Code").SetAsString("r" + std::to_string(i));
    rows.Post();
  }
  rows.First();
  // With three rows, one Next from the first row lands on a row that is neither first nor last.
  if (c.pos == Pos::kMiddle) rows.Next();
  if (c.pos == Pos::kLast) rows.Last();
  if (c.pos == Pos::kClosed) rows.Close();
  vcl::DataSource source;
  source.SetDataSet(&rows);
  // Points the form's navigation at this local dataset so the rule sees its rows and cursor.
  form_->uSetNavigator(&source);

  form_->IsRight = c.isRight;
  // Each rights flag comes from one bit. For example, kPrint | kConvert (48) sets only IsPrint and
  // IsConvert.
  auto right = std::make_unique<logquery::TKvRight>("", "", "");
  right->IsQuery = (c.rights & kQuery) != 0;
  right->IsInsert = (c.rights & kInsert) != 0;
  right->IsUpdate = (c.rights & kUpdate) != 0;
  right->IsDelete = (c.rights & kDelete) != 0;
  right->IsPrint = (c.rights & kPrint) != 0;
  right->IsConvert = (c.rights & kConvert) != 0;
  form_->Right = std::move(right);
  form_->OperateType = c.operateType;
  // Apply is only ever switched off by the rule; start it on to see that.
  form_->actApply->SetEnabled(true);
  // Setting the state is what runs the enabling rule.
  form_->SetOperateStat(c.state);

  std::set<std::string> enabled;
  // Only the actions in kRuled are compared; any others the rule may touch are ignored.
  for (const char* name : kRuled) {
    if (form_->aclBase->FindAction(name)->Enabled()) enabled.insert(name);
  }
  EXPECT_EQ(enabled, c.enabled) << c.what;
  // Navigation goes back to DSMaster so the form does not keep pointing at source and rows, which
  // are destroyed at the end of this scope.
  form_->uSetNavigator(form_->DSMaster);
}

INSTANTIATE_TEST_SUITE_P(Table, BaseFormStatusTest, ::testing::ValuesIn(kStatusCases));

// The steps run in order on one form, so each starts from the state the step before left: Add
// moves to adding, Save back to query, Edit to editing, Cancel back to query, and Refresh stays in
// query.
TEST_F(BaseFormTest, ActionsMoveTheOperateState) {
  struct Step {
    // A pointer to member lets the table name each action before the form exists; line by line it
    // is applied to form_ in the loop.
    vcl::Action* TfrmBaseA::*action;
    TOperateStat after;
  };
  const Step steps[] = {{&TfrmBaseA::actAdd, TOperateStat::msAdd},
                        {&TfrmBaseA::actSave, TOperateStat::msQuery},
                        {&TfrmBaseA::actEdit, TOperateStat::msEdit},
                        {&TfrmBaseA::actCancel, TOperateStat::msQuery},
                        {&TfrmBaseA::actRefresh, TOperateStat::msQuery}};
  // Rights are not checked, so only the state and the row decide which actions can execute.
  form_->IsRight = false;
  dataset::ClientDataSet rows;
  rows.CreateDataSet({{"Code", dataset::FieldType::kString, 10}});
  rows.Append();
  rows.FieldByName("Code").SetAsString("a");
  rows.Post();
  vcl::DataSource source;
  source.SetDataSet(&rows);
  form_->uSetNavigator(&source);
  form_->SetOperateStat(TOperateStat::msQuery);
  for (const Step& step : steps) {
    vcl::Action* action = form_.get()->*step.action;
    EXPECT_TRUE(action->Execute()) << action->Name();
    EXPECT_EQ(form_->OperateStat(), step.after) << action->Name();
  }
  form_->uSetNavigator(form_->DSMaster);
}

// An entity with fields Code and Name and one record, opened without a server.
void OpenRecord(logquery::TSysClassEntity& entity, const char* code, const char* name) {
  auto& ds = static_cast<dataset::ClientDataSet&>(entity);
  ds.CreateDataSet(
      {{"Code", dataset::FieldType::kString, 10}, {"Name", dataset::FieldType::kString, 20}});
  ds.Append();
  ds.FieldByName("Code").SetAsString(code);
  ds.FieldByName("Name").SetAsString(name);
  ds.Post();
}

TEST(BaseFormReplaceWhereTest, Cases) {
  struct Case {
    const char* templ;
    const char* expected;
  };
  // Bracketed names are matched without regard to case and replaced with the record's value as
  // stored, while the rest of the template is uppercased. An unknown name stays in place,
  // uppercased, and a name may repeat: "[Missing]=[Code][Code]" gives "[MISSING]=abab".
  const Case cases[] = {
      {"code='[Code]'", "CODE='ab'"},
      {"[code] like 'x%' and name='[NAME]'", "ab LIKE 'X%' AND NAME='Mixed b'"},
      {"[Missing]=[Code][Code]", "[MISSING]=abab"},
      {"no fields here", "NO FIELDS HERE"},
      {"", ""},
  };
  logquery::TSysClassEntity entity(1);
  OpenRecord(entity, "ab", "Mixed b");
  for (const Case& c : cases) {
    EXPECT_EQ(TfrmBaseA::ReplaceWhere(&entity, c.templ), c.expected) << c.templ;
  }
  // A null entity and an entity that was never opened both give an empty text.
  EXPECT_EQ(TfrmBaseA::ReplaceWhere(nullptr, "[Code]"), "");
  logquery::TSysClassEntity closed(1);
  EXPECT_EQ(TfrmBaseA::ReplaceWhere(&closed, "[Code]"), "");
}

TEST_F(BaseFormTest, SetWhereParamExpandsAgainstTheMaster) {
  form_->SetTableMasterID(12);
  OpenRecord(*form_->MasterEntity(), "ab", "n");
  core::Variant value("x=[code]");
  // The variant is rewritten in place from the master's current record, so "x=[code]" becomes
  // "X=ab". An empty string stays an empty string and a null stays null.
  form_->SetWhereParam(value);
  EXPECT_EQ(value.ToByteString(), "X=ab");
  core::Variant empty(std::string{});
  form_->SetWhereParam(empty);
  EXPECT_TRUE(empty.IsString());
  EXPECT_EQ(empty.ToByteString(), "");
  core::Variant null = core::Variant::Null();
  form_->SetWhereParam(null);
  EXPECT_TRUE(null.IsNull());
}

TEST_F(BaseFormTest, SetWhereParamWithoutAnOpenMasterGivesNull) {
  core::Variant value("x=[code]");
  // Without SetTableMasterID there is no open master, and the variant becomes null.
  form_->SetWhereParam(value);
  EXPECT_TRUE(value.IsNull());
}

TEST_F(BaseFormTest, ExtWhereAndWorkflowCondition) {
  form_->SetExtWhere(core::Variant("Org='01'"));
  EXPECT_EQ(form_->ExtWhere(), "Org='01'");
  form_->SetExtWhere(core::Variant::Null());
  EXPECT_EQ(form_->ExtWhere(), "");

  // A 272-byte record filled with 0xEE. The condition's length sits at offset 46 and its text
  // starts at offset 47, so WflWhere reads "State=2" and none of the filler.
  std::vector<std::uint8_t> record(272, 0xEE);
  const std::string cond = "State=2";
  record[46] = static_cast<std::uint8_t>(cond.size());
  std::copy(cond.begin(), cond.end(), record.begin() + 47);
  form_->SetWflMenu(core::Variant::FromBytes(record));
  EXPECT_EQ(form_->WflWhere(), cond);
  form_->SetWflMenu(core::Variant::Null());
  EXPECT_EQ(form_->WflWhere(), "");

  // A length byte that runs past the record is cut at the record's end, not read beyond it.
  std::vector<std::uint8_t> shortRecord(50, 'a');
  // From offset 47 a 50-byte record holds 3 bytes of 'a'. The result is the 225 bytes from offset
  // 47 up to 272, the 222 missing ones as zeros, rather than the 255 the length byte claims.
  shortRecord[46] = 255;
  EXPECT_EQ(logquery::WflConditionOf(core::Variant::FromBytes(shortRecord)),
            std::string("aaa") + std::string(272 - 47 - 3, '\0'));
}

TEST_F(BaseFormTest, EntitiesAreLinkedAndKeyed) {
  form_->SetMasterKey("BillNo");
  form_->SetDetailKey("HeadNo");
  // The extra entity is added before the master exists, yet the master created afterwards must
  // still link it as detail "extra" with master key A.
  ASSERT_TRUE(form_->DoAddCDSToList(30, "A", "B", "extra"));
  form_->SetTableListID(21);
  form_->SetTableMasterID(20);
  auto* master = form_->MasterEntity();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(form_->DSMaster->DataSet(), master);
  EXPECT_EQ(form_->DSList->DataSet(), form_->ListEntity());
  EXPECT_FALSE(master->AutoSave);
  // Init received language 0.
  EXPECT_EQ(static_cast<ScriptedEntity*>(master)->initLang, 0);
  EXPECT_EQ(master->Detail("1"), form_->ListEntity());
  EXPECT_EQ(master->Detail("extra"), form_->GetCDSList("extra"));
  EXPECT_EQ(form_->ListEntity()->MasterKey, "BillNo");
  EXPECT_EQ(form_->ListEntity()->DetailKey, "HeadNo");
  EXPECT_EQ(form_->GetCDSList("extra")->MasterKey, "A");
  EXPECT_EQ(form_->GetCDSList("nothing"), nullptr);

  // A negative id fails without a box. A name already in the list fails with exactly one box that
  // names it.
  EXPECT_FALSE(form_->DoAddCDSToList(-1, "", "", "neg"));
  EXPECT_EQ(form_->GetCDSList("neg"), nullptr);
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_FALSE(form_->DoAddCDSToList(31, "", "", "extra"));
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, Host("extra：已经存在"));

  // Scrolling the master re-queries the list and the extra entity.
  OpenRecord(*master, "1", "a");
  OpenRecord(*form_->ListEntity(), "x", "y");
  const int before = static_cast<ScriptedEntity*>(form_->ListEntity())->requeried;
  // Moving the master's cursor makes the list and the extra entity re-query.
  master->First();
  EXPECT_GT(static_cast<ScriptedEntity*>(form_->ListEntity())->requeried, before);
  EXPECT_GT(static_cast<ScriptedEntity*>(form_->GetCDSList("extra"))->requeried, 0);
}

TEST_F(BaseFormTest, NoticesReachTheHostOnlyWithAMainWindow) {
  std::vector<std::string> sent;
  logquery::SetHostNoticeSender([&](std::string_view handle, std::string_view text) {
    sent.push_back(std::string(handle) + ">" + std::string(text));
  });
  form_->SetTag(12);
  form_->FunCode = "0301";
  // Before MainHandle is in the host share, Activate sends nothing. After it is set, Activate
  // sends the handle, then the tag and FunCode joined by '|'.
  form_->Activate();
  EXPECT_TRUE(sent.empty());
  form_->Deactivate();
  SetStringByName("MainHandle", "777");
  form_->Activate();
  vcl::MenuItem item;
  item.SetCaption("  Report - daily ");
  // A menu click sends "1:" and the caption's leading text: "  Report - daily " goes out as
  // "1:Report". An empty caption sends nothing, and Deactivate sent nothing.
  form_->HostMenuClick(item);
  item.SetCaption("Plain");
  form_->HostMenuClick(item);
  item.SetCaption("");
  form_->HostMenuClick(item);
  EXPECT_EQ(sent, (std::vector<std::string>{"777>12|0301", "777>1:Report", "777>1:Plain"}));
}

TEST_F(BaseFormTest, ClosingFreesTheFormAndCallsBackWithItsTag) {
  std::vector<std::intptr_t> called;
  // The form is created with new and never deleted by the test: closing releases it, and
  // FreeReleasedForms destroys it, as onDestroy shows.
  auto* form = new TfrmBaseA(nullptr);
  bool destroyed = false;
  form->onDestroy = [&](vcl::Form&) { destroyed = true; };
  form->SetTag(5);
  // On close the callback receives the form's tag, 5, exactly once.
  form->CloseCallback = [&](std::intptr_t tag) { called.push_back(tag); };
  EXPECT_TRUE(form->actClose->Execute());
  EXPECT_EQ(called, std::vector<std::intptr_t>{5});
  EXPECT_TRUE(form->Released());
  vcl::FreeReleasedForms();
  EXPECT_TRUE(destroyed);
}

}  // namespace
