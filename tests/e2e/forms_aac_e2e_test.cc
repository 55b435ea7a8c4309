// A log query screen derived from the query screen with condition bar, on the log class against
// sl_appserver on SQLite with demo data: created, shown, searched, sorted by its titles, filtered,
// located, exported through the grid library, and closed, with its actions' enabled states
// checked on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_base_aac.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/message_box.h"
#include "testing/demo_session.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

// The screen of the error log: a fixed condition of its own, as derived screens set it.
class ErrorLogScreen : public logquery::TfrmBaseAAC {
 public:
  explicit ErrorLogScreen(vcl::Component* owner) : TfrmBaseAAC(owner) {
    SetName("frmErrorLog");
    FixedWhere = "LogType = 'E'";
    OrderText = "LogId";
  }
};

class FormsAacE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(session_.Start(APPSERVER_PATH, dir_, 300, &why)) << why;
    SetUserInfor("admin", "admin");
  }
  void TearDown() override { session_.Stop(); }
  std::string Boxes() const {
    std::string out;
    for (const auto& b : boxes_.Shown()) out += core::HostToUtf8(b.text) + "\n";
    return out;
  }
  std::vector<int> LogIds(logquery::TSysMasterDetail& log) {
    std::vector<int> ids;
    for (log.First(); !log.Eof(); log.Next()) ids.push_back(log.FieldByName("LogId").AsInteger());
    return ids;
  }
  static vcl::MenuItem* FindItem(vcl::MenuItem& parent, vcl::Action* action) {
    for (int i = 0; i < parent.Count(); ++i) {
      if (parent.Items(i)->GetAction() == action) return parent.Items(i);
      if (vcl::MenuItem* found = FindItem(*parent.Items(i), action)) return found;
    }
    return nullptr;
  }

  sltest::TempDir dir_{"sl-forms-aac-e2e"};
  sltest::ScopedEnv library_{"SL_GRIDKIT_LIBRARY", GRIDKIT_PATH};
  sltest::ScopedEnv layouts_{"SL_GRIDKIT_LAYOUT_DIR", dir_.Path("layouts")};
  sltest::DemoSession session_;
  vcl::ScriptedResponder boxes_;
};

TEST_F(FormsAacE2eTest, LogScreenIsSearchedSortedFilteredLocatedExportedAndClosed) {
  auto form = std::make_unique<ErrorLogScreen>(nullptr);
  form->FunCode = "9801";
  form->SetTableMasterID(1017);
  ASSERT_NE(form->MasterEntity(), nullptr);
  ASSERT_TRUE(form->MasterEntity()->Initialized()) << Boxes();
  form->Show();
  ASSERT_TRUE(form->Visible()) << "closed during show: " << Boxes();
  EXPECT_TRUE(boxes_.Shown().empty()) << Boxes();
  logquery::TSysMasterDetail& log = *form->MasterEntity();

  // Generated from the server's descriptor: the log class keeps its columns out of the search
  // panel (the log screen has its own user, type and time controls there).
  EXPECT_TRUE(form->SearchCtrls().empty());
  ASSERT_GT(form->dgrdsearch->ColumnCount(), 3);
  std::string columns;
  for (int i = 0; i < form->dgrdsearch->ColumnCount(); ++i) {
    columns += form->dgrdsearch->Columns(i).FieldName() + " ";
  }
  ASSERT_NE(form->dgrdsearch->FindColumn("LogTime"), nullptr) << columns;
  ASSERT_NE(form->dgrdsearch->FindColumn("UserCode"), nullptr) << columns;
  EXPECT_FALSE(form->fcDBTreeView1->Visible());
  EXPECT_TRUE(form->actRefresh->Enabled());

  ASSERT_TRUE(form->actRefresh->Execute());
  EXPECT_TRUE(boxes_.Shown().empty()) << Boxes();
  ASSERT_GT(log.RecordCount(), 3);
  for (log.First(); !log.Eof(); log.Next()) {
    ASSERT_EQ(log.FieldByName("LogType").AsString(), "E") << "the fixed condition applies";
  }
  const std::string counts = core::HostToUtf8(form->StatusBar1->PanelText(1));
  EXPECT_NE(counts.find(std::to_string(log.RecordCount())), std::string::npos) << counts;
  EXPECT_EQ(core::HostToUtf8(form->StatusBar1->PanelText(0)), "浏览");

  log.First();
  form->SetActionStatus();
  const std::map<std::string, bool> expected = {
      {"actRefresh", true},        {"actFind", true},         {"actFilt", true},
      {"actPrint", true},          {"actPreview", true},      {"actNext", true},
      {"actFirst", false},         {"actAdd", false},         {"actEdit", false},
      {"actDelete", false},        {"actSave", false},        {"actCancel", false},
      {"actConvertToExcel", true}, {"actConvertToCvs", true}, {"actClose", true}};
  for (const auto& [name, enabled] : expected) {
    EXPECT_EQ(form->aclBase->FindAction(name)->Enabled(), enabled) << name;
  }

  // A refresh keeps the current row.
  log.MoveBy(2);
  const int kept = log.FieldByName("LogId").AsInteger();
  ASSERT_TRUE(form->actRefresh->Execute());
  EXPECT_EQ(log.FieldByName("LogId").AsInteger(), kept);

  // Sorted by title clicks: the time ascending, then descending.
  vcl::Column* timeColumn = form->dgrdsearch->FindColumn("LogTime");
  ASSERT_TRUE(form->dgrdsearch->UserClickTitle(*timeColumn));
  ASSERT_TRUE(form->dgrdsearch->UserClickTitle(*timeColumn));
  EXPECT_EQ(timeColumn->GetSortMarker(), vcl::SortMarker::kDescending);
  std::vector<double> times;
  for (log.First(); !log.Eof(); log.Next()) {
    times.push_back(log.FieldByName("LogTime").AsDateTime());
  }
  for (std::size_t i = 1; i < times.size(); ++i) ASSERT_GE(times[i - 1], times[i]) << i;
  std::vector<int> ids = LogIds(log);
  std::sort(ids.begin(), ids.end());
  ASSERT_GT(ids.size(), 3u);

  // Filtered through the library's dialog.
  const int middle = ids[ids.size() / 2];
  boxes_.OnNextForm([middle](vcl::Form& dialog) {
    dialog.Find<vcl::Memo>("memCondition")->SetText("LogId > " + std::to_string(middle));
    dialog.SetModalResult(vcl::ModalResult::kOk);
  });
  ASSERT_TRUE(form->actFilt->Execute());
  const std::vector<int> filtered = LogIds(log);
  EXPECT_EQ(filtered.size(), ids.size() / 2);
  for (int id : filtered) EXPECT_GT(id, middle);

  // Located: the first shown row of the last row's user, found by the user code.
  log.Last();
  const std::string user = log.FieldByName("UserCode").AsString();
  int expectedRow = 0;
  for (log.First(); !log.Eof(); log.Next()) {
    if (log.FieldByName("UserCode").AsString() == user) {
      expectedRow = log.RecNo();
      break;
    }
  }
  boxes_.OnNextForm([&user](vcl::Form& dialog) {
    ASSERT_TRUE(dialog.Find<vcl::ComboBox>("cboField")->SetKeyValue("UserCode"));
    dialog.Find<vcl::Edit>("edtValue")->SetText(user);
    dialog.Find<vcl::CheckBox>("chkPartialKey")->SetChecked(false);
    dialog.SetModalResult(vcl::ModalResult::kOk);
  });
  log.Last();
  ASSERT_TRUE(form->actFind->Execute());
  EXPECT_EQ(log.RecNo(), expectedRow);
  EXPECT_EQ(log.FieldByName("UserCode").AsString(), user);

  // Exported from the grid's popup as CSV and read back.
  const std::string csv = dir_.Path("log.csv");
  std::string proposed;
  boxes_.OnNextSaveDialog([&](vcl::SaveDialog& dialog) {
    proposed = dialog.FileName();
    dialog.SetFileName(csv);
    return true;
  });
  form->PopDbgrid->Popup(form->dgrdsearch);
  vcl::MenuItem* item = FindItem(form->PopDbgrid->Items(), form->actConvertToCvs);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->Click());
  EXPECT_EQ(proposed, form->Caption() + "dgrdsearch.csv");
  ASSERT_TRUE(std::filesystem::exists(csv)) << Boxes();
  const std::string command = std::string(PYTHON) +
                              " -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], "
                              "encoding='utf-8-sig', newline=''))); print(len(r))\" '" +
                              csv + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  // Titles, the filtered rows and the footer line.
  EXPECT_EQ(std::stoi(line), static_cast<int>(filtered.size()) + 2);
  EXPECT_TRUE(boxes_.Shown().empty()) << Boxes();

  // Closed: the callback gets the Tag, the layout is saved for the user.
  std::vector<std::intptr_t> closed;
  form->SetTag(5);
  form->CloseCallback = [&](std::intptr_t tag) { closed.push_back(tag); };
  ASSERT_TRUE(form->actClose->Execute());
  EXPECT_EQ(closed, std::vector<std::intptr_t>{5});
  EXPECT_TRUE(form->Released());
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("layouts/admin.layout")));
  form.release();  // released: freed by the queue below
  vcl::FreeReleasedForms();
}

}  // namespace
