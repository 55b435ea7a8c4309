// The query screen with its condition bar: the combined condition of its search, the row kept
// across a search, what show builds, the saved-conditions drop-down, and sorting the grid by
// its marked titles.
#include "logquery/forms/frm_base_aac.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_where.h"
#include "logquery/forms/tests/query_fixture.h"
#include "logquery/forms/u_db_grid.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using formtest::LogEntity;
using formtest::LogRow;
using logquery::TfrmBaseAAC;

// Converts a UTF-8 literal to the host code page, so expected captions and items compare byte for
// byte with what the form holds; it depends on the code page SetUp sets.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// Builds one query form per test over scripted entities, with user 42 and organisation 0101 in the
// host share so the organisation condition has a value.
class AacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The code page is set before any Host() conversion or host share string is written, and
    // TearDown only sets it back to 0 after the module is unloaded.
    core::SetHostCodePage(936);
    ResetHostShare();
    SetStringByName("UserId", "42");
    SetUserInfor("u42", Host("张三").c_str());
    SetStringByName("OrgCode", "0101");
    // The module is loaded after the host share values are written and before the form exists, so
    // the form is created against a loaded module that already holds the user and organisation.
    logquery::ModuleLoad();
    form_ = std::make_unique<TfrmBaseAAC>(nullptr);
    form_->SetName("frmLogQuery");
    form_->IsRight = false;
    // Id 7 gets the saved conditions held in saved_ at the moment the entity is made, so a test
    // fills saved_ before Show; every other id gets a LogEntity whose rows the test sets and whose
    // recorded calls it reads.
    form_->EntityClass = [this](std::int32_t id) -> std::unique_ptr<logquery::TSysMasterDetail> {
      if (id == 7) {
        auto saved = std::make_unique<formtest::SavedWhereEntity>(id);
        saved->saved = saved_;
        return saved;
      }
      return std::make_unique<LogEntity>(id);
    };
  }
  void TearDown() override {
    form_.reset();
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  // The dynamic_cast to a reference throws std::bad_cast unless the master came from the LogEntity
  // branch of the factory, so this needs a master id other than 7 set first.
  LogEntity& Master() { return dynamic_cast<LogEntity&>(*form_->MasterEntity()); }
  // The boxes shown, without the one of the operate type that no server can answer here.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes_.Shown()) {
      const std::string text = core::HostToUtf8(b.text);
      if (text != "查询功能操作类型出错") out.push_back(text);
    }
    return out;
  }
  // Looks up the edit that the search panel built for the Code field; it stays nullptr until
  // BuildSearchPanel or Show has built the panel.
  vcl::Edit* PanelEdit() {
    for (const auto& c : form_->SearchCtrls()) {
      if (c.fieldName == "Code") return dynamic_cast<vcl::Edit*>(c.control);
    }
    return nullptr;
  }

  // Members are built in declaration order, so dir_ exists before layouts_ reads its path, and
  // both environment overrides are in place before form_ is created and still in place when it is
  // reset in TearDown.
  sltest::TempDir dir_{"sl-aac"};
  sltest::ScopedEnv library_{"SL_GRIDKIT_LIBRARY", GRIDKIT_PATH};
  sltest::ScopedEnv layouts_{"SL_GRIDKIT_LAYOUT_DIR", dir_.Path("layouts")};
  std::vector<std::pair<std::string, std::string>> saved_;
  std::unique_ptr<TfrmBaseAAC> form_;
  vcl::ScriptedResponder boxes_;
};

// One row of the combined-condition table: each text feeds one part of the condition and expected
// is the whole result.
struct WhereCase {
  const char* name;
  const char* panel;  // the panel's Code edit
  const char* free;   // Edtsearch
  const char* fixed;  // FixedWhere
  const char* ext;    // the host's extra condition
  bool org;           // the organisation condition applies
  const char* expected;
};

// The parts join with " and " in the order panel, free, fixed, ext, org. Free text is trimmed and
// bracketed, and a blank one counts as absent. The organisation part stands alone when nothing
// else is present and is bracketed otherwise. In "all parts" the quote in A'1 is doubled, giving
// Code='A''1'.
const WhereCase kWhereCases[] = {
    {"nothing", "", "", "", "", false, ""},
    {"org alone", "", "  ", "", "", true, "OrgCode='0101' "},
    {"fixed alone", "", "", "LogType='E'", "", false, "LogType='E'"},
    {"fixed and org", "", "", "LogType='E'", "", true, "LogType='E' and (OrgCode='0101' )"},
    {"panel alone", "A1", "", "", "", false, "Code='A1'"},
    {"free or stays inside", "", " a=1 or b=2 ", "", "", false, "(a=1 or b=2)"},
    {"panel and free", "A1", "a=1 or b=2", "", "", false, "Code='A1' and (a=1 or b=2)"},
    {"all parts", "A'1", "a=1 or b=2", "X=1", "Y=2", true,
     "Code='A''1' and (a=1 or b=2) and X=1 and Y=2 and (OrgCode='0101' )"},
    {"ext without panel", "", "", "", "Y=2", true, "Y=2 and (OrgCode='0101' )"},
};

TEST_F(AacTest, CombinedConditionJoinsThePresentParts) {
  form_->SetTableMasterID(501);
  form_->BuildSearchPanel(*form_->MasterEntity(), *form_->GBwhere);
  ASSERT_NE(PanelEdit(), nullptr);
  // The same form serves every case, so each pass sets all parts, the empty ones included, to keep
  // one case's values out of the next.
  for (const WhereCase& c : kWhereCases) {
    PanelEdit()->SetText(c.panel);
    form_->Edtsearch->SetText(c.free);
    form_->FixedWhere = c.fixed;
    form_->SetExtWhere(core::Variant(std::string(c.ext)));
    form_->OrgCodeValue = c.org ? "0101" : "";
    EXPECT_EQ(form_->CombinedWhere(), c.expected) << c.name;
  }
}

TEST_F(AacTest, SearchSendsTheConditionAndKeepsTheCurrentRow) {
  form_->SetTableMasterID(501);
  form_->OrderText = "LogId";
  form_->SearchColumns = "ignored";
  // SetLangCaption empties SearchColumns, so the search below asks for the columns "".
  form_->SetLangCaption();
  EXPECT_TRUE(form_->SearchColumns.empty()) << "the column list is emptied and stays empty";
  LogEntity& log = Master();
  log.rows = {{1, "a", "0101", 1, ""}, {2, "b", "0101", 2, ""}, {3, "c", "0101", 3, ""}};
  form_->FixedWhere = "LogType='P'";
  form_->actRefreshExecute();
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].columns, "");
  // Only the fixed condition and the host organisation are present, so the condition is the fixed
  // text followed by the bracketed organisation part.
  EXPECT_EQ(log.calls[0].where, "LogType='P' and (OrgCode='0101' )");
  EXPECT_EQ(log.calls[0].option, 0);
  EXPECT_EQ(log.calls[0].mode, 1);
  EXPECT_EQ(log.calls[0].order, "LogId");
  // No total is set here, so the count panel shows only the three rows.
  EXPECT_EQ(core::HostToUtf8(form_->StatusBar1->PanelText(1)), "记录数：3");
  EXPECT_EQ(core::HostToUtf8(form_->StatusBar1->PanelText(0)), "浏览");

  // The row with key 2 comes back third after the next search: the cursor follows it.
  log.Locate("LogId", core::Variant(std::int32_t{2}));
  log.rows = {{5, "e", "0101", 5, ""}, {3, "c", "0101", 3, ""}, {2, "b", "0101", 2, ""}};
  // A total of 5000 against three rows shown switches the count panel to its shown-and-total form.
  log.total = 5000;
  form_->actRefreshExecute();
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.FieldByName("LogId").AsInteger(), 2);
  EXPECT_EQ(core::HostToUtf8(form_->StatusBar1->PanelText(1)), "显示记录数：3  总记录数：5000");

  // A row that is gone leaves the cursor where the search put it.
  log.rows = {{7, "g", "0101", 7, ""}, {8, "h", "0101", 8, ""}};
  // With a total of -1 the panel shows no total. Key 2 is not among these rows, so the cursor
  // stays on key 7, and no box is shown for the miss.
  log.total = -1;
  form_->actRefreshExecute();
  EXPECT_EQ(log.FieldByName("LogId").AsInteger(), 7);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(AacTest, ShowBuildsPanelColumnsAndHidesTheTree) {
  // Each pair is a caption in the host code page and a condition. The captions fill the drop-down
  // in this order.
  saved_ = {{Host("今天"), "LogTime>'2026-01-01'"}, {Host("错误"), "LogType='E'"}};
  form_->SetTableMasterID(501);
  form_->Show();
  ASSERT_TRUE(form_->Visible());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(form_->PrnSelectDBGridEh, form_->dgrdsearch);
  // No function code, no stored formats (and no server asked): only the plain grid items.
  ASSERT_EQ(form_->PopMPrint->Items().Count(), 1);
  EXPECT_EQ(form_->PopMPrint->Items().Items(0)->Caption(), Host("打印"));
  ASSERT_EQ(form_->PopMPrev->Items().Count(), 1);
  EXPECT_EQ(form_->PopMPrev->Items().Items(0)->Caption(), Host("预览"));
  EXPECT_EQ(form_->SearchCtrls().size(), 1u);
  // Once the panel holds a control, the condition bar grows past its fixed height.
  EXPECT_GT(form_->GBwhere->Height(), TfrmBaseAAC::kConditionBarHeight);
  ASSERT_EQ(form_->dgrdsearch->ColumnCount(), 5);
  EXPECT_EQ(form_->dgrdsearch->Columns(3).Footer().valueType, vcl::FooterValueType::kSum);
  EXPECT_FALSE(form_->fcDBTreeView1->Visible());
  EXPECT_FALSE(form_->Splitter1->Visible());
  EXPECT_TRUE(form_->actRefresh->Enabled());
  EXPECT_TRUE(form_->actColumn->Enabled());
  for (vcl::Action* a : {form_->actAdd, form_->actEdit, form_->actDelete}) {
    EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_FALSE(a->Visible()) << a->Name();
  }
  EXPECT_EQ(form_->Cmbsearch->Items(), (std::vector<std::string>{Host("今天"), Host("错误")}));
  EXPECT_TRUE(Master().calls.empty()) << "no extra condition: no search at show";

  // Picking a saved condition puts its text into the free edit; no selection empties it.
  ASSERT_TRUE(form_->Cmbsearch->UserSelect(1));
  EXPECT_EQ(form_->Edtsearch->Text(), "LogType='E'");
  form_->Cmbsearch->SetItemIndex(-1);
  form_->CmbsearchChange();
  EXPECT_EQ(form_->Edtsearch->Text(), "");
  // The condition builder's button opens the builder over the master; what it saved shows in
  // the drop-down afterwards.
  bool opened = false;
  // This handler runs for the next form opened, which must be the condition builder over the
  // master. It adds a saved condition and closes, and the drop-down must then list that condition
  // after the two from saved_.
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto* builder = dynamic_cast<logquery::TfrmWhere*>(&f);
    ASSERT_NE(builder, nullptr) << f.Name();
    EXPECT_EQ(&builder->Edited(), form_->MasterEntity());
    opened = true;
    auto* saved = dynamic_cast<formtest::SavedWhereEntity*>(form_->SavedWheres());
    ASSERT_NE(saved, nullptr);
    saved->saved.emplace_back(Host("新的"), "LogId>9");
    f.Close();
  });
  form_->SpeedButton1->Click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(form_->Cmbsearch->Items(),
            (std::vector<std::string>{Host("今天"), Host("错误"), Host("新的")}));
}

// A host extra condition that is set before Show is selected, copied into the free edit and
// searched once during Show.
TEST_F(AacTest, HostExtraConditionIsSelectedAndSearchedAtShow) {
  form_->SetTableMasterID(501);
  form_->SetExtWhere(core::Variant(std::string("LogId in (1,2) or LogId=9")));
  Master().rows = {{1, "a", "0101", 1, ""}};
  form_->Show();
  ASSERT_EQ(form_->Cmbsearch->ItemIndex(), 0);
  EXPECT_EQ(form_->Cmbsearch->Text(), Host("关联条件"));
  EXPECT_EQ(form_->Edtsearch->Text(), "LogId in (1,2) or LogId=9");
  ASSERT_EQ(Master().calls.size(), 1u);
  // The host text appears twice: bracketed as the free text, then unbracketed as the host's extra
  // part, followed by the organisation part.
  EXPECT_EQ(Master().calls[0].where,
            "(LogId in (1,2) or LogId=9) and LogId in (1,2) or LogId=9 and (OrgCode='0101' )");
  form_->Cmbsearch->SetItemIndex(-1);
  form_->CmbsearchChange();
  // Choosing item 0 again after clearing puts the host text back into the free edit.
  form_->Cmbsearch->SetItemIndex(0);
  form_->CmbsearchChange();
  EXPECT_EQ(form_->Edtsearch->Text(), "LogId in (1,2) or LogId=9");
}

// Without SetTableMasterID, Show reports the omission and builds neither grid columns nor search
// controls.
TEST_F(AacTest, MissingMasterIdIsReportedAndNothingIsGenerated) {
  form_->Show();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"没有给TableMasterID付值"});
  EXPECT_EQ(form_->dgrdsearch->ColumnCount(), 0);
  EXPECT_TRUE(form_->SearchCtrls().empty());
}

TEST_F(AacTest, ColumnLayoutIsSavedAtCloseAndLoadedAtShow) {
  form_->SetTableMasterID(501);
  form_->Show();
  ASSERT_EQ(form_->dgrdsearch->ColumnCount(), 5);
  form_->dgrdsearch->Columns(2).SetVisible(false);
  form_->dgrdsearch->Columns(1).SetWidth(123);
  // Closing releases the form and writes the column layout to the layout directory, which the next
  // form reads.
  form_->Close();
  ASSERT_TRUE(form_->Released());
  EXPECT_TRUE(Boxes().empty());

  // A second form with the same name and master id picks up the saved layout: column 2 stays
  // hidden, column 1 keeps width 123, and the untouched column 3 stays visible.
  auto again = std::make_unique<TfrmBaseAAC>(nullptr);
  again->SetName("frmLogQuery");
  again->IsRight = false;
  // The copied factory still captures this fixture, so its saved_ and entity types apply to the
  // new form too.
  again->EntityClass = form_->EntityClass;
  again->SetTableMasterID(501);
  again->Show();
  EXPECT_FALSE(again->dgrdsearch->Columns(2).Visible());
  EXPECT_EQ(again->dgrdsearch->Columns(1).Width(), 123);
  EXPECT_TRUE(again->dgrdsearch->Columns(3).Visible());

  // Another user's layout is separate.
  SetUserInfor("other", "x");
  // The layout saved under user u42 is not applied for user "other", so column 2 is visible again.
  auto third = std::make_unique<TfrmBaseAAC>(nullptr);
  third->SetName("frmLogQuery");
  third->IsRight = false;
  third->EntityClass = form_->EntityClass;
  third->SetTableMasterID(501);
  third->Show();
  EXPECT_TRUE(third->dgrdsearch->Columns(2).Visible());
}

TEST_F(AacTest, ClickingATitleSortsTheGrid) {
  form_->SetTableMasterID(501);
  Master().rows = {{1, "b", "0101", 1, ""}, {2, "c", "0101", 2, ""}, {3, "a", "0101", 3, ""}};
  form_->Show();
  // Show ran no search because there is no extra condition, so the rows are loaded by an explicit
  // refresh.
  form_->actRefreshExecute();
  vcl::Column* code = form_->dgrdsearch->FindColumn("Code");
  ASSERT_NE(code, nullptr);
  // The first click on the Code title sorts b, c, a ascending into a, b, c. The second click on
  // the same title turns the sort descending, so c comes first.
  ASSERT_TRUE(form_->dgrdsearch->UserClickTitle(*code));
  std::string order;
  for (Master().First(); !Master().Eof(); Master().Next()) {
    order += Master().FieldByName("Code").AsString();
  }
  EXPECT_EQ(order, "abc");
  ASSERT_TRUE(form_->dgrdsearch->UserClickTitle(*code));  // turned: descending
  Master().First();
  EXPECT_EQ(Master().FieldByName("Code").AsString(), "c");
}

// ---- sorting by the marked titles

class SortTest : public ::testing::Test {
 protected:
  // Four rows with repeated codes and quantities, so that sorts on more than one column and ties
  // show up. Note is a memo field.
  void SetUp() override {
    data_.CreateDataSet({{"Code", dataset::FieldType::kString, 10},
                         {"Qty", dataset::FieldType::kInteger},
                         {"Note", dataset::FieldType::kMemo}});
    const struct {
      const char* code;
      int qty;
      const char* note;
    } rows[] = {{"b", 1, "z"}, {"a", 2, "y"}, {"b", 3, "x"}, {"a", 1, "w"}};
    for (const auto& r : rows) {
      data_.Append();
      data_.Fields(0).SetAsString(r.code);
      data_.Fields(1).SetAsInteger(r.qty);
      data_.Fields(2).SetAsString(r.note);
      data_.Post();
    }
    source_.SetDataSet(&data_);
    grid_.SetDataSource(&source_);
    for (const char* f : {"Code", "Qty", "Note"}) grid_.AddColumn().SetFieldName(f);
  }
  // Lists the code and quantity of each row from the first row on, so the rows in insertion order
  // read "b1 a2 b3 a1 ".
  std::string Order() {
    std::string out;
    for (data_.First(); !data_.Eof(); data_.Next()) {
      out += data_.Fields(0).AsString() + std::to_string(data_.Fields(1).AsInteger()) + " ";
    }
    return out;
  }
  dataset::ClientDataSet data_;
  vcl::DataSource source_;
  vcl::DBGrid grid_;
};

TEST_F(SortTest, MarkedColumnsSortInMarkingOrderWithTheirDirections) {
  using M = vcl::SortMarker;
  // Each case lists the marks in the order they are made, the expected index fields joined with
  // ';', the fields among them that sort descending, and the resulting row order.
  struct Case {
    const char* name;
    std::vector<std::pair<int, M>> marks;
    const char* fields;
    const char* desc;
    const char* order;
  };
  // In "qty first", Qty descending then Code gives 3, 2, 1, 1, and the tie on 1 puts a before b:
  // "b3 a2 a1 b1 ". In "memo ignored" only Qty reaches the index.
  const Case cases[] = {
      {"one ascending", {{0, M::kAscending}}, "Code", "", "a2 a1 b1 b3 "},
      {"second descending",
       {{0, M::kAscending}, {1, M::kDescending}},
       "Code;Qty",
       "Qty",
       "a2 a1 b3 b1 "},
      {"qty first", {{1, M::kDescending}, {0, M::kAscending}}, "Qty;Code", "Qty", "b3 a2 a1 b1 "},
      {"memo ignored", {{2, M::kAscending}, {1, M::kAscending}}, "Qty", "", "b1 a1 a2 b3 "},
  };
  for (const Case& c : cases) {
    // Marks from the previous case are cleared so that only this case's marks count.
    grid_.ClearSortMarks();
    for (const auto& [index, marker] : c.marks) grid_.Columns(index).SetSortMarker(marker);
    // Starting from the last row shows that the sort puts the cursor back on row 1 rather than
    // leaving it where it was.
    data_.Last();
    logquery::TUDbGrid::SortByMarkers(grid_);
    // The sort is done through an index named SortIndexEh, which is also made the current index.
    const dataset::IndexDef* index = data_.FindIndex("SortIndexEh");
    ASSERT_NE(index, nullptr) << c.name;
    EXPECT_EQ(index->fields, c.fields) << c.name;
    EXPECT_EQ(index->descFields, c.desc) << c.name;
    EXPECT_EQ(data_.IndexName(), "SortIndexEh") << c.name;
    EXPECT_EQ(data_.RecNo(), 1) << c.name << ": back on the first row";
    EXPECT_EQ(Order(), c.order) << c.name;
  }
  // Nothing marked (or only the memo): natural order, no index left.
  grid_.ClearSortMarks();
  // With only the memo marked there is nothing to index, so no index is left and insertion order
  // comes back.
  grid_.Columns(2).SetSortMarker(M::kDescending);
  logquery::TUDbGrid::SortByMarkers(grid_);
  EXPECT_EQ(data_.FindIndex("SortIndexEh"), nullptr);
  EXPECT_EQ(Order(), "b1 a2 b3 a1 ");
}

TEST_F(SortTest, ClosedDatasetIsLeftAlone) {
  // A marked column on a closed dataset still yields no index.
  grid_.Columns(0).SetSortMarker(vcl::SortMarker::kAscending);
  data_.Close();
  logquery::TUDbGrid::SortByMarkers(grid_);
  EXPECT_EQ(data_.FindIndex("SortIndexEh"), nullptr);
}

}  // namespace
