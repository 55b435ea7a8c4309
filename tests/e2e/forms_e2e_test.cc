// A query screen on the log class against sl_appserver on SQLite with demo data: shown for the
// administrator (whose duty makes the log screen read-only), its search panel generated from the
// server's descriptor, searched, and its actions enabled as the rows and rights say.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logquery/forms/frm_base_aa.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"
#include "testing/demo_session.h"
#include "testing/temp_dir.h"

namespace {

class FormsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(session_.Start(APPSERVER_PATH, dir_, 300, &why)) << why;
  }
  void TearDown() override { session_.Stop(); }

  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text);
  }

  sltest::TempDir dir_{"sl-forms-e2e"};
  sltest::DemoSession session_;
  vcl::ScriptedResponder boxes_;
};

TEST_F(FormsE2eTest, LogScreenIsShownSearchedAndEnablesItsActions) {
  auto form = std::make_unique<logquery::TfrmBaseAA>(nullptr);
  auto* box = vcl::Create<vcl::GroupBox>(form.get(), "gbSearch", form.get());
  box->SetBounds(0, 0, 900, 30);
  form->FunCode = "9801";
  form->SetTableMasterID(1017);
  ASSERT_NE(form->MasterEntity(), nullptr);
  ASSERT_TRUE(form->MasterEntity()->Initialized()) << LastBox();
  form->Show();
  ASSERT_TRUE(form->Visible()) << "closed during show: " << LastBox();
  EXPECT_TRUE(boxes_.Shown().empty()) << LastBox();
  // The administrator's duty holds function type 1 for the log screen.
  EXPECT_EQ(form->OperateType, "1");
  ASSERT_NE(form->Right, nullptr);
  EXPECT_TRUE(form->Right->IsAccess);
  EXPECT_TRUE(form->Right->IsQuery);

  logquery::TSysMasterDetail& log = *form->MasterEntity();
  form->BuildSearchPanel(log, *box);
  std::string where = form->GetSearchWhere();
  const std::string org = form->GetDefaultWhere(&log);
  if (!org.empty()) where = where.empty() ? org : where + " and " + org;
  // Whatever the panel holds, the condition must be one the server accepts; the log types are
  // then narrowed so that rows come back for certain.
  where = where.empty() ? "LogType = 'E'" : "(" + where + ") or LogType = 'E'";
  ASSERT_TRUE(log.SearchWhere(where, "LogTime", 0, 1)) << where << ": " << LastBox();
  ASSERT_GT(log.RecordCount(), 1);
  log.First();
  form->SetActionStatus();

  const std::map<std::string, bool> expected = {
      {"actQuery", true},          {"actRefresh", true},  {"actFind", true},  {"actFilt", true},
      {"actPrint", true},          {"actPreview", true},  {"actNext", true},  {"actLast", true},
      {"actFirst", false},         {"actPrior", false},   {"actAdd", false},  {"actEdit", false},
      {"actDelete", false},        {"actAccount", false}, {"actSave", false}, {"actCancel", false},
      {"actConvertToExcel", true}, {"actClose", true}};
  for (const auto& [name, enabled] : expected) {
    EXPECT_EQ(form->aclBase->FindAction(name)->Enabled(), enabled) << name;
  }
  log.Next();
  EXPECT_TRUE(form->actPrior->Enabled()) << "moving the master re-runs the rule";

  std::vector<std::intptr_t> closed;
  form->SetTag(3);
  form->CloseCallback = [&](std::intptr_t tag) { closed.push_back(tag); };
  form->actClose->Execute();
  EXPECT_EQ(closed, std::vector<std::intptr_t>{3});
  EXPECT_TRUE(form->Released());
  form.release();  // released: freed by the queue below
  vcl::FreeReleasedForms();
}

}  // namespace
