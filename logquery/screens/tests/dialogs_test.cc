// The detail and clearing dialogs of the log query, shown modally with the scripted responder
// working them: the clearing dialog's defaults from the server date, the detail dialog's fields
// and its stepping through the query's dataset, which it never leaves nor edits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logquery/host/app_server_interface.h"
#include "logquery/screens/sys_log_detail.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/db_grid.h"
#include "screens_fixture.h"

namespace {

using logquery::TfrmsysClearLogs;
using logquery::TfrmsysLogDetail;
using screens_test::Date;
using screens_test::Host;
using screens_test::Utf8;

// DetailTest derives from this fixture, so both groups of tests run with the same scripted server,
// dialog responder and recorded notices.
class DialogsTest : public screens_test::ScreensTest {};

TEST_F(DialogsTest, ClearingDialogOpensOnTheServerDateWithTheSystemLogChosen) {
  // The time part 14:20:07 is dropped: both date pickers show only the day, in the slash form
  // checked below.
  AnswerServerDate(Date(2026, 3, 5, 14, 20, 7));
  TfrmsysClearLogs dialog(nullptr);
  // The fields start opposite to the expected values (system false, operate true), so a responder
  // that never ran cannot pass the checks.
  struct Seen {
    std::string begin, end;
    bool system = false, operate = true;
  } seen;
  // The responder runs while the dialog is modal. It copies the state the dialog opened with, then
  // cancels, so ShowModal returns kCancel.
  boxes_.OnNextForm([&seen](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysClearLogs&>(form);
    seen = {d.dtpBgnDate->Text(), d.dtpEndDate->Text(), d.rdoSystem->Checked(),
            d.rdoOperate->Checked()};
    d.bbtnCancel->Click();
  });
  EXPECT_EQ(dialog.ShowModal(), vcl::ModalResult::kCancel);
  EXPECT_EQ(seen.begin, "2026/03/05");
  EXPECT_EQ(seen.end, "2026/03/05");
  EXPECT_TRUE(seen.system);
  EXPECT_FALSE(seen.operate);
  EXPECT_EQ(CallsOf(net::kIcommObjectId, 329), 2);
  EXPECT_EQ(Utf8(dialog.Caption()), "请选择清除日志的范围");
  EXPECT_EQ(dialog.GetPosition(), vcl::Position::kScreenCenter);
  EXPECT_TRUE(notices_.empty()) << "the clearing dialog sends no activation notice";
}

// The controls can still be read after ShowModal returns, so the caller takes the person's choice
// from them.
TEST_F(DialogsTest, ClearingDialogHandsBackWhatThePersonChose) {
  AnswerServerDate(Date(2026, 3, 5, 9, 0, 0));
  TfrmsysClearLogs dialog(nullptr);
  boxes_.OnNextForm([](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysClearLogs&>(form);
    // Clicking the operate button unchecks the system one, as the checks after ShowModal confirm.
    ASSERT_TRUE(d.rdoOperate->Click());
    // Typed with dashes, the begin date reads back as 2025/11/01: the picker turns what is typed
    // into its own slash form.
    ASSERT_TRUE(d.dtpBgnDate->UserType("2025-11-01"));
    ASSERT_TRUE(d.dtpEndDate->UserType("2025/11/30"));
    d.bbtnOk->Click();
  });
  ASSERT_EQ(dialog.ShowModal(), vcl::ModalResult::kOk);
  EXPECT_TRUE(dialog.rdoOperate->Checked());
  EXPECT_FALSE(dialog.rdoSystem->Checked());
  EXPECT_EQ(dialog.dtpBgnDate->Text(), "2025/11/01");
  EXPECT_EQ(dialog.dtpEndDate->Text(), "2025/11/30");
}

// The responder would close with OK if the dialog got that far. The test asserts only that a
// refusal of operation 329 comes out of ShowModal as EServerError.
TEST_F(DialogsTest, ClearingDialogWithoutServerRaisesTheServerError) {
  server_.Answer(net::kIcommObjectId, 329, sltest::FakeAppServer::Refusal(u"登录已过期"));
  TfrmsysClearLogs dialog(nullptr);
  boxes_.OnNextForm([](vcl::Form& form) { form.SetModalResult(vcl::ModalResult::kOk); });
  EXPECT_THROW(dialog.ShowModal(), logquery::EServerError);
}

// Three entries, newest first, as the query loads them.
class DetailTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The columns of a log entry as the detail dialog reads them. LogContent is a memo, so it can
    // hold the two-line text of the newest row.
    log_.CreateDataSet({{"LogTime", dataset::FieldType::kDateTime},
                        {"LogType", dataset::FieldType::kString, 1},
                        {"OrgCode", dataset::FieldType::kString, 10},
                        {"OrgName", dataset::FieldType::kString, 40},
                        {"UserCode", dataset::FieldType::kString, 10},
                        {"UserName", dataset::FieldType::kString, 20},
                        {"Computer", dataset::FieldType::kString, 20},
                        {"LoginPos", dataset::FieldType::kString, 20},
                        {"LogPosition", dataset::FieldType::kString, 40},
                        {"LogContent", dataset::FieldType::kMemo}});
    // Rows are appended newest first (days 3, 2, 1), matching the query's LogTime Desc order, so
    // Next moves to older entries.
    const struct {
      int day;
      const char* user;
      const char* content;
    } rows[] = {{3, "u03", "第三条\r\n两行"}, {2, "u02", "第二条"}, {1, "u01", "第一条"}};
    for (const auto& r : rows) {
      log_.Append();
      log_.FieldByName("LogTime").SetAsDateTime(Date(2026, 3, r.day, 8, 30, 0));
      log_.FieldByName("LogType").SetAsString("E");
      log_.FieldByName("OrgCode").SetAsString("01");
      // Chinese text is stored through Host and read back through Utf8 before it is compared.
      log_.FieldByName("OrgName").SetAsString(Host("总部"));
      log_.FieldByName("UserCode").SetAsString(r.user);
      log_.FieldByName("UserName").SetAsString(Host("用户"));
      log_.FieldByName("Computer").SetAsString("PC-9");
      log_.FieldByName("LoginPos").SetAsString("10.0.0.9");
      log_.FieldByName("LogPosition").SetAsString("TSysClassEntity.Search");
      log_.FieldByName("LogContent").SetAsString(Host(r.content));
      log_.Post();
    }
    // Leaves the cursor on the newest entry, u03, which is where the stepping tests start.
    log_.First();
    // The query screen's grid over the same dataset.
    gridSource_.SetDataSet(&log_);
  }

  dataset::ClientDataSet log_;
  vcl::DataSource gridSource_;
};

TEST_F(DetailTest, ShowsEveryFieldOfTheCurrentEntryReadOnly) {
  log_.Next();  // the second entry is current in the query's grid
  TfrmsysLogDetail dialog(nullptr);
  // The dialog is bound to the dataset itself, so stepping in the dialog moves the cursor the grid
  // shows.
  dialog.SetLogDataSet(&log_);
  struct Field {
    std::string time, type, org, orgName, user, computer, pos, where, content;
    // Starts true, so the check below passes only if both typing attempts were refused.
    bool typed = true;
  } seen;
  boxes_.OnNextForm([&seen](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysLogDetail&>(form);
    seen = {d.edtLogTime->Text(),  d.edtLogType->Text(),     d.edtOrgCode->Text(),
            d.edtOrgName->Text(),  d.edtUserCode->Text(),    d.edtComputer->Text(),
            d.edtLoginPos->Text(), d.edtLogPosition->Text(), d.memLogContent->Text()};
    // UserType reports whether the control accepted the typing. Both the edit and the memo must
    // refuse, so the OR stays false.
    seen.typed = d.edtUserCode->UserType("hacked") || d.memLogContent->UserType("x");
    d.btnOK->Click();
  });
  EXPECT_EQ(dialog.ShowModal(), vcl::ModalResult::kOk);
  // The time is shown as yyyy-mm-dd hh:nn:ss, built from the second row's day 2 and its 08:30.
  EXPECT_EQ(seen.time, "2026-03-02 08:30:00");
  EXPECT_EQ(seen.type, "E");
  EXPECT_EQ(seen.org, "01");
  EXPECT_EQ(Utf8(seen.orgName), "总部");
  EXPECT_EQ(seen.user, "u02");
  EXPECT_EQ(seen.computer, "PC-9");
  EXPECT_EQ(seen.pos, "10.0.0.9");
  EXPECT_EQ(seen.where, "TSysClassEntity.Search");
  EXPECT_EQ(Utf8(seen.content), "第二条");
  EXPECT_FALSE(seen.typed) << "the detail dialog edits nothing";
  // The dataset is still in browse state after the dialog closes, which shows it was never put
  // into edit or insert.
  EXPECT_EQ(log_.State(), dataset::DataSetState::kBrowse);
  EXPECT_EQ(Utf8(dialog.Caption()), "查看系统日志");
  EXPECT_EQ(dialog.ClientWidth(), 396);
  EXPECT_EQ(dialog.ClientHeight(), 322);
  // The detail dialog has the base layout: its activation tells the host, with no tag or code.
  EXPECT_EQ(notices_, std::vector<std::string>{"0|"});
}

TEST_F(DetailTest, SteppingPastTheLastEntryStaysOnItAndTheGridFollows) {
  TfrmsysLogDetail dialog(nullptr);
  dialog.SetLogDataSet(&log_);
  std::vector<std::string> users;
  boxes_.OnNextForm([&users](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysLogDetail&>(form);
    users.push_back(d.edtUserCode->Text());
    // Three steps forward from u03 give u02, u01 and then u01 again, because Next on the last
    // entry leaves the cursor there.
    for (int i = 0; i < 3; ++i) {
      d.btnNext->Click();
      users.push_back(d.edtUserCode->Text());
    }
    // Prior from the last entry goes back to u02, and the memo follows the same move.
    d.btnPrior->Click();
    users.push_back(d.edtUserCode->Text());
    users.push_back(Utf8(d.memLogContent->Text()));
    d.btnCancel->Click();
  });
  EXPECT_EQ(dialog.ShowModal(), vcl::ModalResult::kCancel);
  EXPECT_EQ(users, (std::vector<std::string>{"u03", "u02", "u01", "u01", "u02", "第二条"}));
  // The query's grid shows the same dataset, so it stands on the entry the dialog left.
  EXPECT_EQ(gridSource_.DataSet()->FieldByName("UserCode").AsString(), "u02");
  // The count stays at three: stepping neither appended nor deleted rows.
  EXPECT_EQ(log_.RecordCount(), 3);
}

TEST_F(DetailTest, SteppingBeforeTheFirstEntryStaysOnIt) {
  TfrmsysLogDetail dialog(nullptr);
  dialog.SetLogDataSet(&log_);
  std::string user;
  boxes_.OnNextForm([&user](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysLogDetail&>(form);
    d.btnPrior->Click();
    user = d.edtUserCode->Text();
    EXPECT_EQ(Utf8(d.memLogContent->Text()), "第三条\r\n两行");
    // The CR LF inside the content splits it into two memo lines.
    EXPECT_EQ(d.memLogContent->Lines().size(), 2u);
  });
  dialog.ShowModal();
  EXPECT_EQ(user, "u03");
}

TEST_F(DetailTest, WithoutDatasetTheFieldsStayEmpty) {
  TfrmsysLogDetail dialog(nullptr);
  // The sentinel text shows that the responder ran. Without SetLogDataSet, Next has nothing to
  // move and the edits stay empty.
  std::string user = "unset";
  boxes_.OnNextForm([&user](vcl::Form& form) {
    auto& d = dynamic_cast<TfrmsysLogDetail&>(form);
    d.btnNext->Click();
    user = d.edtUserCode->Text();
  });
  dialog.ShowModal();
  EXPECT_EQ(user, "");
}

}  // namespace
