// The log query screen in-process: entities that answer from tables of the test (recording every
// search's condition and order), the scripted server for the server date, the clearing and the
// operation log, and the responder working the dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "logquery/entity/master_detail.h"
#include "logquery/screens/sys_log_detail.h"
#include "logquery/screens/sys_log_query.h"
#include "platform/dataset/client_dataset.h"
#include "screens_fixture.h"

namespace {

using logquery::TfrmsysLogQuery;
using screens_test::Date;
using screens_test::Host;
using screens_test::Utf8;

// A row of the users table that the entity with id 2002 draws from. active decides whether the
// "IsActive = 1" search returns it.
struct UserRow {
  int id;
  const char* code;
  const char* name;  // UTF-8
  bool active;
};

// What the entities of one test answer, and what they were asked.
struct World {
  // Decides whether the entity with id 2005 answers one row (UGrpCode 00, UserID 7) or none.
  bool administrator = false;
  std::vector<UserRow> users;
  // The number of rows the entity with id 1017 returns for any condition that is not the
  // empty-grid one.
  int logRows = 3;
  struct Search {
    std::int32_t classId;
    std::string where, order;
  };
  // Every Search call of every entity, in call order. Of filters them by entity id.
  std::vector<Search> searches;

  std::vector<Search> Of(std::int32_t classId) const {
    std::vector<Search> out;
    for (const Search& s : searches) {
      if (s.classId == classId) out.push_back(s);
    }
    return out;
  }
};

// A master-detail entity whose Search builds a fresh in-memory table from World. One class answers
// for every entity id the screen asks EntityClass for.
class TableEntity : public logquery::TSysMasterDetail {
 public:
  TableEntity(std::int32_t id, World* world) : TSysMasterDetail(id), id_(id), world_(world) {}
  bool Init(int) override { return true; }
  bool Search(std::string_view, std::string_view where, int, int, std::string_view order) override {
    // The search is recorded before anything else, so it is counted even when it returns no rows.
    world_->searches.push_back({id_, std::string(where), std::string(order)});
    // Closing before CreateDataSet makes each search replace the previous result instead of adding
    // to it.
    if (Active()) Close();
    if (id_ == 2005) {
      CreateDataSet({{"UGrpCode", dataset::FieldType::kString, 10},
                     {"UserID", dataset::FieldType::kInteger}});
      if (world_->administrator) AddRow({"00", "7"});
    } else if (id_ == 2002) {
      CreateDataSet({{"UserID", dataset::FieldType::kInteger},
                     {"UserCode", dataset::FieldType::kString, 10},
                     {"UserName", dataset::FieldType::kString, 20}});
      for (const UserRow& u : world_->users) {
        // Only two conditions are understood: "IsActive = 1" selects the active users, and "UserID
        // = 'n'" selects the user with that id. Any other condition returns no users.
        const bool wanted =
            where == "IsActive = 1" ? u.active : where == "UserID = '" + std::to_string(u.id) + "'";
        // The code gets a trailing space and the name a leading one. The expected combo texts have
        // neither, so the tests also check that the screen trims them.
        if (wanted) AddRow({std::to_string(u.id), std::string(u.code) + " ", " " + Host(u.name)});
      }
    } else if (id_ == 1017) {
      CreateDataSet({{"LogTime", dataset::FieldType::kString, 20},
                     {"LogType", dataset::FieldType::kString, 1},
                     {"UserCode", dataset::FieldType::kString, 10},
                     {"LogContent", dataset::FieldType::kString, 40}});
      // The condition 1 = 2 empties the grid, and for it no rows come back. Otherwise i counts
      // down from logRows: with 3, the rows are 03:00, 02:00 and 01:00 (entry 3, 2, 1), newest
      // first.
      if (where.find("1 = 2") == std::string_view::npos) {
        for (int i = world_->logRows; i > 0; --i) {
          AddRow({"2026-03-05 0" + std::to_string(i) + ":00:00", "E", "u07",
                  "entry " + std::to_string(i)});
        }
      }
    } else {
      // Any other entity gets an empty table with one column, enough for the screen to bind to.
      CreateDataSet({{"Name", dataset::FieldType::kString, 10}});
    }
    if (!IsEmpty()) First();
    return true;
  }

 private:
  // Values are set as strings by field position, so their order must match the CreateDataSet
  // columns. Integer fields take the text form of the number.
  void AddRow(const std::vector<std::string>& values) {
    Append();
    for (std::size_t i = 0; i < values.size(); ++i) {
      Fields(static_cast<int>(i)).SetAsString(values[i]);
    }
    // Calls ClientDataSet's Post by name, not whatever Post the entity class provides.
    dataset::ClientDataSet::Post();
  }
  std::int32_t id_;
  World* world_;
};

class LogQueryTest : public screens_test::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // User 9 is inactive, so only users 7 and 8 reach an administrator's list. The searches below
    // show that user 7 is the session's user.
    world_.users = {{7, "u07", "王五", true}, {8, "u08", "赵六", true}, {9, "u09", "停用", false}};
    // The server time is 14:20 on 31 March 2026. The screen's default range is that whole day.
    AnswerServerDate(Date(2026, 3, 31, 14, 20, 0));
    // Operation 333 is answered for every test, so each call the screen makes to it succeeds.
    server_.Answer(net::kIcommObjectId, 333,
                   sltest::FakeAppServer::Result(core::Variant(std::int32_t{1})));
  }

  // The screen shown for the session's user with `ext1` (clearing) and query rights.
  std::unique_ptr<TfrmsysLogQuery> Open(bool ext1 = true) {
    auto form = std::make_unique<TfrmsysLogQuery>(nullptr);
    // EntityClass is replaced before Show, so every entity the screen creates while showing is a
    // TableEntity on world_.
    form->EntityClass = [this](std::int32_t id) {
      return std::make_unique<TableEntity>(id, &world_);
    };
    auto right = std::make_unique<logquery::TKvRight>("", "", "");
    // actClear follows ExtRight1, as RightsDecideClearingAndViewing checks.
    right->IsAccess = right->IsQuery = right->IsPrint = true;
    right->ExtRight1 = ext1;
    form->Right = std::move(right);
    form->Show();
    // Flags a screen that closed itself during Show, since the returned form would then be
    // unusable.
    EXPECT_TRUE(form->Visible()) << "closed at show";
    return form;
  }
  // keys picks the hidden key list instead of the shown texts. Either list is turned into UTF-8.
  std::vector<std::string> Items(const vcl::ComboBox& combo, bool keys = false) const {
    std::vector<std::string> out;
    for (const std::string& item : keys ? combo.KeyItems() : combo.Items())
      out.push_back(Utf8(item));
    return out;
  }
  std::string LastLogWhere() const {
    const auto logs = world_.Of(1017);
    return logs.empty() ? "<none>" : Utf8(logs.back().where);
  }
  // Works the clearing dialog: chooses the kind and the two dates, then OK (or cancel).
  void ScriptClearing(bool operate, const char* begin, const char* end, bool ok = true) {
    // Captures by value, because the lambda runs later, during the dialog's ShowModal inside
    // actClear.
    boxes_.OnNextForm([=](vcl::Form& form) {
      auto& d = dynamic_cast<logquery::TfrmsysClearLogs&>(form);
      if (operate) d.rdoOperate->Click();
      ASSERT_TRUE(d.dtpBgnDate->UserType(begin));
      ASSERT_TRUE(d.dtpEndDate->UserType(end));
      (ok ? d.bbtnOk : d.bbtnCancel)->Click();
    });
  }
  // Operation 316 is answered with a null result and two out values, a code and a message. In the
  // tests below, 0 leads to the success box and 1 to the failure box with the message.
  void AnswerClearing(std::int32_t result, const char16_t* message) {
    server_.Answer(
        net::kIGeneralObjectId, 316,
        sltest::FakeAppServer::Result(
            core::Variant(), {core::Variant(result), core::Variant(std::u16string(message))}));
  }

  World world_;
};

TEST_F(LogQueryTest, AnAdministratorSeesAllAndEveryActiveUser) {
  world_.administrator = true;
  auto form = Open();
  // 全部 comes first, with an empty key. The active users follow as code-name, with the padding
  // trimmed.
  EXPECT_EQ(Items(*form->dcmbUserCode), (std::vector<std::string>{"全部", "u07-王五", "u08-赵六"}));
  EXPECT_EQ(Items(*form->dcmbUserCode, true), (std::vector<std::string>{"全部", "u07", "u08"}));
  // The session's user is preselected, not 全部.
  EXPECT_EQ(Utf8(form->dcmbUserCode->Text()), "u07-王五");
  ASSERT_EQ(world_.Of(2005).size(), 1u);
  // The screen treats a row from this search as the mark of an administrator. That is why the
  // users search then asks for all active users instead of UserID = '7'.
  EXPECT_EQ(world_.Of(2005)[0].where, "UGrpCode = '00' and UserID = '7'");
  ASSERT_EQ(world_.Of(2002).size(), 1u);
  EXPECT_EQ(world_.Of(2002)[0].where, "IsActive = 1");
}

TEST_F(LogQueryTest, AnOrdinaryUserSeesOnlyHimself) {
  world_.administrator = false;
  auto form = Open();
  EXPECT_EQ(Items(*form->dcmbUserCode), std::vector<std::string>{"u07-王五"});
  ASSERT_EQ(world_.Of(2002).size(), 1u);
  EXPECT_EQ(world_.Of(2002)[0].where, "UserID = '7'");
}

TEST_F(LogQueryTest, ShowSetsTheDayOfTheServerAndSearchesNothing) {
  auto form = Open();
  // The range covers the server's day, 00:00:00 to 23:59:59, although the server time is 14:20.
  EXPECT_EQ(form->dtpBgnDate->Text(), "2026-03-31 00:00:00");
  EXPECT_EQ(form->dtpEndDate->Text(), "2026-03-31 23:59:59");
  // Show runs no log search: the grid stays empty until Refresh.
  EXPECT_TRUE(world_.Of(1017).empty());
  EXPECT_EQ(Utf8(form->dgrdsearch->Hint()), "双击网格或点击“查看”查看详细信息");
  EXPECT_TRUE(form->OrgCodeValue.empty());
  EXPECT_EQ(form->CurrentLogType(), "E");
  EXPECT_TRUE(form->actClear->Enabled());
  EXPECT_FALSE(form->actAdd->Visible());
  EXPECT_FALSE(form->fcDBTreeView1->Visible());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LogQueryTest, RefreshSearchesTheUsersDayAndKindNewestFirst) {
  world_.administrator = true;
  auto form = Open();
  ASSERT_TRUE(form->actRefresh->Execute());
  const auto logs = world_.Of(1017);
  ASSERT_EQ(logs.size(), 1u);
  // The parts come in a fixed order: user, time range, kind. The dates are the pickers' texts as
  // they stand.
  EXPECT_EQ(logs[0].where,
            "UserCode = 'u07' And LogTime Between '2026-03-31 00:00:00' And '2026-03-31 "
            "23:59:59' And LogType = 'E'");
  EXPECT_EQ(logs[0].order, "LogTime Desc");
  // Three rows, because World.logRows is 3 and the condition is not 1 = 2.
  EXPECT_EQ(form->MasterEntity()->RecordCount(), 3);
  EXPECT_TRUE(form->actBrower->Enabled());

  // "全部" drops the user but keeps the time range and the kind.
  ASSERT_TRUE(form->dcmbUserCode->UserSelect(0));
  form->actRefresh->Execute();
  EXPECT_EQ(LastLogWhere(),
            "LogTime Between '2026-03-31 00:00:00' And '2026-03-31 23:59:59' And LogType = 'E'");
}

TEST_F(LogQueryTest, SwitchingTheKindEmptiesTheGridUntilTheNextRefresh) {
  auto form = Open();
  form->actRefresh->Execute();
  ASSERT_FALSE(form->MasterEntity()->IsEmpty());
  // Switching the kind runs a 1 = 2 search at once. The grid becomes empty instead of keeping rows
  // of the other kind.
  ASSERT_TRUE(form->rdoOperate->Click());
  EXPECT_EQ(form->CurrentLogType(), "P");
  EXPECT_EQ(world_.Of(1017).back().where, "1 = 2");
  EXPECT_TRUE(form->MasterEntity()->IsEmpty());
  form->actRefresh->Execute();
  EXPECT_NE(LastLogWhere().find("And LogType = 'P'"), std::string::npos) << LastLogWhere();
  ASSERT_TRUE(form->rdoSystem->Click());
  EXPECT_EQ(form->CurrentLogType(), "E");
  EXPECT_TRUE(form->MasterEntity()->IsEmpty());
}

TEST_F(LogQueryTest, AStartTextAfterTheEndTextStopsTheSearch) {
  auto form = Open();
  // The texts are compared as strings, so a begin of 09:00:00 after an end of 08:59:59 is refused.
  // A message box shows and focus goes back to the begin picker.
  ASSERT_TRUE(form->dtpBgnDate->UserType("2026-03-31 09:00:00"));
  ASSERT_TRUE(form->dtpEndDate->UserType("2026-03-31 08:59:59"));
  form->actRefresh->Execute();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"开始日期不能大于结束日期！"});
  EXPECT_TRUE(world_.Of(1017).empty());
  EXPECT_EQ(form->ActiveControl(), form->dtpBgnDate);
}

TEST_F(LogQueryTest, DoubleClickShowsTheDetailOfTheCurrentEntryOnlyWithRows) {
  auto form = Open();
  // No rows yet, so a double-click opens no dialog.
  form->dgrdsearch->DblClick();
  EXPECT_TRUE(boxes_.FormsRun().empty()) << "no rows: no detail";
  form->actRefresh->Execute();
  // Entry 2 is current when the dialog opens, so Next in the dialog lands on entry 1.
  form->MasterEntity()->Next();
  dataset::ClientDataSet* shown = nullptr;
  std::string content;
  boxes_.OnNextForm([&](vcl::Form& dialog) {
    auto& d = dynamic_cast<logquery::TfrmsysLogDetail&>(dialog);
    shown = d.LogDataSet();
    d.btnNext->Click();
    content = d.memLogContent->Text();
  });
  form->dgrdsearch->DblClick();
  EXPECT_EQ(boxes_.FormsRun().size(), 1u);
  // The dialog was handed the master entity itself, which is why the grid moved with it.
  EXPECT_EQ(shown, form->MasterEntity());
  EXPECT_EQ(content, "entry 1");
  EXPECT_EQ(form->MasterEntity()->FieldByName("LogContent").AsString(), "entry 1")
      << "the query's grid follows the dialog";
  EXPECT_EQ(form->ComponentsOf<logquery::TfrmsysLogDetail>().size(), 0u) << "freed after use";
}

TEST_F(LogQueryTest, ClearingWithinThirtyDaysIsRefusedBeforeTheServerIsAsked) {
  auto form = Open();
  ScriptClearing(false, "2026-02-01", "2026-03-02");  // 29 days before the server date
  // The 30-day rule is checked against the server date before any confirmation, so operation 316
  // is never called.
  form->actClear->Execute();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"出于安全考虑，最近30天内的日志不允许删除。"});
  EXPECT_EQ(boxes_.Shown()[0].icon, vcl::MsgIcon::kExclamation);
  EXPECT_EQ(CallsOf(net::kIGeneralObjectId, 316), 0);
}

TEST_F(LogQueryTest, ClearingAnOldRangeCallsTheServerAndLogsTheOperation) {
  auto form = Open();
  AnswerClearing(0, u"");
  // The operate kind with an end date 31 days before the server date passes the rule. Yes then
  // confirms.
  ScriptClearing(true, "2026-01-01", "2026-02-28");  // 31 days before
  boxes_.Answer(vcl::ModalResult::kYes);
  form->actClear->Execute();
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"您确实要进行操作日志清除吗？", "清除操作日志成功！"}));
  ASSERT_EQ(CallsOf(net::kIGeneralObjectId, 316), 1);
  std::vector<std::string> sent;
  std::vector<std::string> logged;
  // Only the wide-string arguments of operations 316 and 333 are collected, in call order, so
  // arguments of other types do not shift the comparison.
  for (const sltest::RecordedCall& call : server_.Calls()) {
    if (call.operation != 316 && call.operation != 333) continue;
    auto& out = call.operation == 316 ? sent : logged;
    for (const net::Argument& arg : call.args) {
      if (arg.value.VarType() == core::kVarWideString) {
        out.push_back(core::FromUtf16(arg.value.ToWideString(), core::kCodePageUtf8));
      }
    }
  }
  // The kind goes out as P, and the dates go in the dialog's slash form, not the dashes they were
  // typed with.
  EXPECT_EQ(sent, (std::vector<std::string>{"L-7", "01", "P", "2026/01/01", "2026/02/28", ""}));
  EXPECT_EQ(logged, (std::vector<std::string>{"L-7", "系统日志查询", "清除操作日志成功。"}));
  // The master entity stays closed: Show never searched, and clearing does not refresh.
  EXPECT_EQ(form->MasterEntity()->Active() ? 1 : 0, 0) << "the grid is not refreshed";
}

TEST_F(LogQueryTest, AServerRefusalShowsItsText) {
  auto form = Open();
  AnswerClearing(1, u"没有清除日志的权限");
  ScriptClearing(false, "2025-01-01", "2025-12-31");
  boxes_.Answer(vcl::ModalResult::kYes);
  form->actClear->Execute();
  // The server's message follows the failure text after a CR.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"您确实要进行系统日志清除吗？",
                                               "清除系统日志失败。\r没有清除日志的权限"}));
  EXPECT_EQ(boxes_.Shown()[1].icon, vcl::MsgIcon::kStop);
  // Operation 333 is called after a successful clearing, not after a refusal.
  EXPECT_EQ(CallsOf(net::kIcommObjectId, 333), 0);
}

TEST_F(LogQueryTest, NoAndCancelClearNothing) {
  auto form = Open();
  ScriptClearing(false, "2025-01-01", "2025-12-31");
  // No at the confirmation stops before the server. The second run cancels the dialog itself, so
  // its confirmation never shows: one box, two dialogs run.
  boxes_.Answer(vcl::ModalResult::kNo);
  form->actClear->Execute();
  ScriptClearing(false, "2025-01-01", "2025-12-31", false);
  form->actClear->Execute();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"您确实要进行系统日志清除吗？"});
  EXPECT_EQ(CallsOf(net::kIGeneralObjectId, 316), 0);
  EXPECT_EQ(boxes_.FormsRun().size(), 2u);
}

TEST_F(LogQueryTest, RightsDecideClearingAndViewing) {
  auto form = Open(/*ext1=*/false);
  EXPECT_FALSE(form->actClear->Enabled());
  form->actRefresh->Execute();
  EXPECT_FALSE(form->actClear->Enabled());
  EXPECT_TRUE(form->actBrower->Enabled());
  form->Right->IsQuery = false;
  // Changes to Right reach the actions through SetActionStatus.
  form->SetActionStatus();
  EXPECT_FALSE(form->actBrower->Enabled());
  // Without rights the rows alone decide.
  form->IsRight = false;
  form->SetActionStatus();
  EXPECT_TRUE(form->actClear->Enabled());
  EXPECT_TRUE(form->actBrower->Enabled());
  // With rights off, viewing follows the rows. The kind switch empties the grid, so viewing turns
  // off while clearing stays on.
  form->rdoOperate->Click();
  form->SetActionStatus();
  EXPECT_FALSE(form->actBrower->Enabled());
  EXPECT_TRUE(form->actClear->Enabled());
}

}  // namespace
