// The grid services as the screens use them: the library's failures, the readings of the locate
// and filter answers, and the screen's column chooser, filter, locate and exports through the
// real grid library, each export read back by a real reader.
#include "logquery/forms/u_db_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_base_aac.h"
#include "logquery/forms/tests/query_fixture.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/message_box.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using logquery::TUDbGrid;
// Converts a UTF-8 literal to host code-page text.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// Holds a quote, a comma and a newline, which every export must carry through intact for the
// reader to return the value whole.
const char kTricky[] = "say \"hi\", then\nnext";

// Binary mode returns the bytes as written, CRLF and escapes included.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the build's reader script on an export. stderr is merged into the output, and a nonzero
// exit appends "<reader failed>" to the output rather than dropping it.
std::string ReadBack(const std::string& kind, const std::string& path) {
  const std::string command =
      std::string(GRIDKIT_PYTHON) + " " + GRIDKIT_READ_BACK + " " + kind + " '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (pclose(pipe) != 0) out += "<reader failed>";
  return out;
}

class GridServicesTest : public ::testing::Test {
 protected:
  // The user and organisation are set before the module loads. Codes A001, 001b, 001A and x let
  // the locate cases tell a partial match from a whole one and case from no case.
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    SetStringByName("UserId", "42");
    SetStringByName("OrgCode", "0101");
    SetUserInfor("u42", "u42");
    logquery::ModuleLoad();
    data_.CreateDataSet(
        {{"Code", dataset::FieldType::kString, 20}, {"Qty", dataset::FieldType::kInteger}});
    for (const auto& [code, qty] : std::vector<std::pair<std::string, int>>{
             {"A001", 1}, {"001b", 2}, {"001A", 3}, {"x", 4}}) {
      data_.Append();
      data_.Fields(0).SetAsString(code);
      data_.Fields(1).SetAsInteger(qty);
      data_.Post();
    }
    source_.SetDataSet(&data_);
    grid_.SetDataSource(&source_);
    grid_.AddColumn().SetFieldName("Code");
    grid_.AddColumn().SetFieldName("Qty");
  }
  void TearDown() override {
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  // The boxes shown, without the one of the operate type that no server can answer here.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes_.Shown()) {
      const std::string text = core::HostToUtf8(b.text);
      if (text != "查询功能操作类型出错") out.push_back(text);
    }
    return out;
  }

  sltest::TempDir dir_{"sl-udbgrid"};
  // Both variables are set for the fixture's lifetime. The layout directory lies under dir_, which
  // is declared first.
  sltest::ScopedEnv library_{"SL_GRIDKIT_LIBRARY", GRIDKIT_PATH};
  sltest::ScopedEnv layouts_{"SL_GRIDKIT_LAYOUT_DIR", dir_.Path("layouts")};
  dataset::ClientDataSet data_;
  vcl::DataSource source_;
  vcl::DBGrid grid_;
  vcl::ScriptedResponder boxes_;
};

// The two cases are a missing library file and an empty library path. Every one of the seven calls
// shows exactly one stop box with the same message, writes no file and sets no filter.
TEST_F(GridServicesTest, LibraryAndFunctionFailuresAreShownAndNothingElseHappens) {
  struct Case {
    const char* library;
    const char* message;
  };
  const Case cases[] = {{"/nonexistent/Gridkit.so", "DLL文件打开失败，请查找！"},
                        {EMPTY_LIBRARY_PATH, "函数连接错误！"}};
  for (const Case& c : cases) {
    sltest::ScopedEnv library("SL_GRIDKIT_LIBRARY", c.library);
    vcl::ScriptedResponder boxes;
    const std::string file = dir_.Path("out.csv");
    EXPECT_FALSE(TUDbGrid::ShowLocate(grid_));
    TUDbGrid::ShowFilter(grid_);
    EXPECT_FALSE(TUDbGrid::ShowColumns(grid_, "k", "u"));
    TUDbGrid::SaveColumns(grid_, "k", "u");
    TUDbGrid::LoadColumns(grid_, "k", "u");
    TUDbGrid::ExportToCsv(grid_, file);
    TUDbGrid::ExportToExcel(grid_, file);
    ASSERT_EQ(boxes.Shown().size(), 7u) << c.library;
    for (const auto& b : boxes.Shown()) {
      EXPECT_EQ(core::HostToUtf8(b.text), c.message);
      EXPECT_EQ(b.icon, vcl::MsgIcon::kStop);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(data_.Filtered());
  }
  // A bare file name is looked up in the program's folder, not on the loader's path.
  sltest::ScopedEnv bare("SL_GRIDKIT_LIBRARY", "NoSuchGridkit.so");
  // Only a leading "/" is checked: the bare name is resolved to an absolute path.
  EXPECT_EQ(logquery::GridkitLibraryPath().substr(0, 1), "/");
}

// Each search starts with the cursor on the last row, so a failed one leaves recNo 4. With
// "L|Code|001|0|1" the hit is row 2 (001b), not row 1 (A001) or row 3 (001A). So the partial match
// takes a value that begins the field, searching from the first row.
TEST_F(GridServicesTest, LocateAnswersAreReadFieldByField) {
  struct Case {
    const char* answer;
    bool found;
    int recNo;            // afterwards
    const char* message;  // "" none
  };
  const Case cases[] = {
      {"L|Code|001|0|1", true, 2, ""},                          // partial, any case
      {"L|Code|001a|1|1", false, 4, "没有找到相应的数据行！"},  // case counts
      {"L|Code|001a|0|0", true, 3, ""},                         // whole value, any case
      {"L|Code|001|0|0", false, 4, "没有找到相应的数据行！"},   // whole value only
      {"", false, 4, ""},                                       // cancelled
      {"L", false, 4, ""},                                      // cancelled
      {"L|Qty|abc|0|0", false, 4, "数据类型不一致！"},          // does not fit the field
  };
  for (const Case& c : cases) {
    data_.Last();
    vcl::ScriptedResponder boxes;
    EXPECT_EQ(TUDbGrid::ApplyLocateAnswer(grid_, c.answer), c.found) << c.answer;
    EXPECT_EQ(data_.RecNo(), c.recNo) << c.answer;
    if (*c.message) {
      ASSERT_EQ(boxes.Shown().size(), 1u) << c.answer;
      EXPECT_EQ(core::HostToUtf8(boxes.Shown()[0].text), c.message);
      EXPECT_EQ(boxes.Shown()[0].icon, vcl::MsgIcon::kInformation);
    } else {
      EXPECT_TRUE(boxes.Shown().empty()) << c.answer;
    }
  }
}

// "F|" plus a condition sets the filter and turns filtering on; Qty>2 keeps rows 3 and 4. An empty
// answer changes nothing. A condition that does not parse shows a stop box and keeps the old
// filter. "F|" alone clears it.
TEST_F(GridServicesTest, FilterAnswersBecomeTheDatasetsFilter) {
  TUDbGrid::ApplyFilterAnswer(grid_, "F|Qty>2");
  EXPECT_TRUE(data_.Filtered());
  EXPECT_EQ(data_.RecordCount(), 2);
  TUDbGrid::ApplyFilterAnswer(grid_, "");  // cancelled: unchanged
  EXPECT_EQ(data_.Filter(), "Qty>2");
  TUDbGrid::ApplyFilterAnswer(grid_, "F|Qty >> 2");
  ASSERT_EQ(Boxes(), std::vector<std::string>{"错误的过滤条件!"});
  EXPECT_EQ(boxes_.Shown()[0].icon, vcl::MsgIcon::kStop);
  EXPECT_EQ(data_.Filter(), "Qty>2") << "a wrong filter leaves the rows as they were";
  EXPECT_EQ(data_.RecordCount(), 2);
  TUDbGrid::ApplyFilterAnswer(grid_, "F|");  // cleared
  EXPECT_EQ(data_.RecordCount(), 4);
}

// The library's dialogs come to the responder as forms named frmGkLocate and frmGkFilter. Field
// index 0 with "001" moves from the last row to 001b, and Qty < 3 keeps 2 rows. On a closed
// dataset no dialog runs, so FormsRun stays at the earlier 3.
TEST_F(GridServicesTest, DialogsOfTheLibraryAnswerThroughTheResponder) {
  boxes_.OnNextForm([](vcl::Form& form) {
    EXPECT_EQ(form.Name(), "frmGkLocate");
    form.Find<vcl::ComboBox>("cboField")->SetItemIndex(0);
    form.Find<vcl::Edit>("edtValue")->SetText("001");
    form.SetModalResult(vcl::ModalResult::kOk);
  });
  data_.Last();
  EXPECT_TRUE(TUDbGrid::ShowLocate(grid_));
  EXPECT_EQ(data_.FieldByName("Code").AsString(), "001b");

  boxes_.OnNextForm([](vcl::Form& form) {
    EXPECT_EQ(form.Name(), "frmGkFilter");
    form.Find<vcl::Memo>("memCondition")->SetText("Qty < 3");
    form.SetModalResult(vcl::ModalResult::kOk);
  });
  TUDbGrid::ShowFilter(grid_);
  EXPECT_EQ(data_.RecordCount(), 2);

  boxes_.OnNextForm([](vcl::Form& form) { form.SetModalResult(vcl::ModalResult::kCancel); });
  EXPECT_FALSE(TUDbGrid::ShowLocate(grid_)) << "cancelled";
  EXPECT_TRUE(boxes_.Shown().empty());

  // Closed dataset: no dialog at all.
  data_.Close();
  EXPECT_FALSE(TUDbGrid::ShowLocate(grid_));
  TUDbGrid::ShowFilter(grid_);
  EXPECT_TRUE(boxes_.FormsRun().size() == 3u);
}

// ---- the screen's grid actions

class ScreenExportTest : public GridServicesTest {
 protected:
  // EntityClass makes the saved-conditions entity for id 7 and a LogEntity for every other id.
  // Show creates the master entity, and its rows are loaded only by actRefreshExecute.
  void SetUp() override {
    GridServicesTest::SetUp();
    form_ = std::make_unique<logquery::TfrmBaseAAC>(nullptr);
    form_->SetName("frmLog");
    form_->IsRight = false;
    form_->Setfrmcaption(Host("日志"));
    form_->EntityClass = [](std::int32_t id) -> std::unique_ptr<logquery::TSysMasterDetail> {
      if (id == 7) return std::make_unique<formtest::SavedWhereEntity>(id);
      return std::make_unique<formtest::LogEntity>(id);
    };
    form_->SetTableMasterID(501);
    form_->Show();
    auto& log = dynamic_cast<formtest::LogEntity&>(*form_->MasterEntity());
    log.rows = {{1, Host("张三"), "0101", 3, ""}, {2, kTricky, "0101", 4, ""}};
    form_->actRefreshExecute();
    form_->OrgCodeValue.clear();
  }
  void TearDown() override {
    form_.reset();
    GridServicesTest::TearDown();
  }
  // Clicks the popup item of `action` with the popup opened on the screen's grid; the save
  // dialog answers `path` and records the proposed name.
  void ExportFromPopup(vcl::Action* action, const std::string& path) {
    // Returning true accepts the dialog with the substituted path.
    boxes_.OnNextSaveDialog([this, path](vcl::SaveDialog& dialog) {
      proposed_ = core::HostToUtf8(dialog.FileName());
      dialog.SetFileName(path);
      return true;
    });
    // Opening the popup on dgrdsearch is what lets the export actions run;
    // ExportOutsideTheGridPopupDoesNothing shows that no export starts otherwise.
    form_->PopDbgrid->Popup(form_->dgrdsearch);
    vcl::MenuItem* item = FindItem(form_->PopDbgrid->Items(), action);
    // ASSERT_* here returns from this helper only, and the calling test goes on.
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Click()) << action->Name();
  }
  // Searches depth-first through nested submenus for the item bound to action.
  static vcl::MenuItem* FindItem(vcl::MenuItem& parent, vcl::Action* action) {
    for (int i = 0; i < parent.Count(); ++i) {
      if (parent.Items(i)->GetAction() == action) return parent.Items(i);
      if (vcl::MenuItem* found = FindItem(*parent.Items(i), action)) return found;
    }
    return nullptr;
  }
  std::unique_ptr<logquery::TfrmBaseAAC> form_;
  std::string proposed_;
};

// The CSV total row sums Qty 3 + 4 = 7, printed as "7.00". The proposed file name starts with the
// caption and grid name. Because the .txt case runs last, the name's extension is the one for the
// action clicked.
TEST_F(ScreenExportTest, ExportsFromThePopupAreReadBackByRealReaders) {
  const std::string header = R"(["编号","代码","机构","数量","备注"])";
  const std::string tricky = R"("say \"hi\", then\nnext")";
  struct Case {
    vcl::Action* logquery::TfrmBaseAAC::*action;
    const char* extension;  // of the name chosen in the save dialog
    const char* reader;
    std::vector<std::string> expectedLines;  // the reader's lines that must appear
  };
  const Case cases[] = {
      {&logquery::TfrmBaseAAC::actConvertToCvs,
       ".csv",
       "csv",
       {header, R"(["1","张三","0101","3",""])", tricky, R"(["合计：","","","7.00",""])"}},
      {&logquery::TfrmBaseAAC::actConvertToHtml, ".htm", "html", {header, "张三", tricky}},
      {&logquery::TfrmBaseAAC::actConvertToExcel,
       ".xlsx",
       "xlsx",
       {R"(["S:编号","S:代码","S:机构","S:数量","S:备注"])", "s:张三",
        R"("s:say \"hi\", then\nnext")"}},
      {&logquery::TfrmBaseAAC::actConvertToText, ".txt", "tsv", {"张三"}},
  };
  for (const Case& c : cases) {
    vcl::Action* action = form_.get()->*c.action;
    const std::string path = dir_.Path(std::string("out") + c.extension);
    ExportFromPopup(action, path);
    EXPECT_EQ(proposed_.substr(0, std::string("日志dgrdsearch").size()), "日志dgrdsearch")
        << proposed_;
    ASSERT_TRUE(std::filesystem::exists(path)) << action->Name();
    const std::string text = ReadBack(c.reader, path);
    EXPECT_EQ(text.find("<reader failed>"), std::string::npos) << text;
    for (const std::string& line : c.expectedLines) {
      EXPECT_NE(text.find(line), std::string::npos) << c.reader << ": " << line << "\n" << text;
    }
    EXPECT_TRUE(form_->IsAutoSearch) << "restored after the export";
  }
  EXPECT_EQ(proposed_, "日志dgrdsearch.txt");
  // RTF: the Chinese text as Unicode escapes (张 is U+5F20 = 24352).
  const std::string rtf = dir_.Path("out.rtf");
  ExportFromPopup(form_->actConvertToRtf, rtf);
  EXPECT_EQ(proposed_, "日志dgrdsearch.rtf");
  EXPECT_NE(ReadFile(rtf).find("\\u24352"), std::string::npos) << ReadFile(rtf);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(ScreenExportTest, ExportOutsideTheGridPopupDoesNothing) {
  bool asked = false;
  boxes_.OnNextSaveDialog([&asked](vcl::SaveDialog&) {
    asked = true;
    return false;
  });
  // Executing the actions directly, as a tool button would, must open no save dialog.
  form_->actConvertToCvs->Execute();
  form_->actConvertToExcel->Execute();
  // From a tool button, and from the popup opened on something that is not a grid.
  form_->PopDbgrid->Popup(form_->Edtsearch);
  ASSERT_TRUE(FindItem(form_->PopDbgrid->Items(), form_->actConvertToRtf)->Click());
  EXPECT_FALSE(asked) << "no export may start";
}

TEST_F(ScreenExportTest, ColumnFilterAndLocateActOnTheGrid) {
  // Without the popup the first focusable grid whose popup is PopDbgrid is taken.
  boxes_.OnNextForm([](vcl::Form& form) {
    EXPECT_EQ(form.Name(), "frmGkColumns");
    form.Find<vcl::CheckBox>("chkColumn2")->SetChecked(false);
    form.SetModalResult(vcl::ModalResult::kOk);
  });
  form_->actColumn->Execute();
  EXPECT_FALSE(form_->dgrdsearch->Columns(2).Visible());
  // The chosen layout is kept under the form's name + grid name for the user.
  const std::string layouts = ReadFile(dir_.Path("layouts/u42.layout"));
  EXPECT_NE(layouts.find("frmLogdgrdsearch"), std::string::npos) << layouts;

  // LogId = 2 leaves 1 row. In the next dialog, kIgnore with an empty condition clears the filter,
  // bringing back both rows.
  boxes_.OnNextForm([](vcl::Form& form) {
    form.Find<vcl::Memo>("memCondition")->SetText("LogId = 2");
    form.SetModalResult(vcl::ModalResult::kOk);
  });
  form_->actFilt->Execute();
  EXPECT_EQ(form_->MasterEntity()->RecordCount(), 1);

  boxes_.OnNextForm([](vcl::Form& form) {
    form.Find<vcl::Memo>("memCondition")->SetText("");
    form.SetModalResult(vcl::ModalResult::kIgnore);  // clear the filter
  });
  form_->actFilt->Execute();
  EXPECT_EQ(form_->MasterEntity()->RecordCount(), 2);

  // "say" finds kTricky, so the cursor moves from the first row to LogId 2.
  boxes_.OnNextForm([](vcl::Form& form) {
    auto* field = form.Find<vcl::ComboBox>("cboField");
    field->SetKeyValue("Code");
    form.Find<vcl::Edit>("edtValue")->SetText("say");
    form.SetModalResult(vcl::ModalResult::kOk);
  });
  form_->MasterEntity()->First();
  form_->actFind->Execute();
  EXPECT_EQ(form_->MasterEntity()->FieldByName("LogId").AsInteger(), 2);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

}  // namespace
