// The log screens against sl_appserver on SQLite with demo data: the user list by the
// administrator rule, searches by kind, user and range, the detail dialog, the clearing dialog's
// defaults and the 30-day rule, a clearing found again in the operation log, and operation-log
// entries that the server refuses or never sees landing in KvNetErr.Log, where the viewer finds
// them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/host/module_state.h"
#include "logquery/host/net_error_log.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "logquery/screens/sys_log_detail.h"
#include "logquery/screens/sys_log_query.h"
#include "logquery/screens/sys_net_log_query.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/net/wire.h"
#include "platform/vcl/message_box.h"
#include "testing/app_client.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace {

using logquery::TfrmsysLogQuery;

// Converts UTF-8 text into the host code page set in SetUp.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }
// Converts host-code-page text back to UTF-8, for comparison with the literals.
std::string Utf8(const std::string& host) { return core::HostToUtf8(host); }
// Today minus daysAgo days, in `picture`. Example: Day(89) is the start of the 90-day range the
// searches use, and Day(0, "yyyy/mm/dd") is today in the clearing dialog's format.
std::string Day(int daysAgo, const char* picture = "yyyy-mm-dd") {
  return core::FormatDateTime(picture, core::Today() - daysAgo);
}
// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A demo account together with the HostShare values its session needs.
struct Account {
  const char* code;
  const char* password;
  const char* id;
  // Converted with Host() in LogIn, and shown in the user list as "code-name".
  const char* name;  // UTF-8
  const char* org;
  const char* duty;
};
constexpr Account kAdmin{"admin", "admin123", "1", "系统管理员", "01", "DT01"};
constexpr Account kZhang{"zhangsan", "user123", "3", "张三", "0101", "DT02"};

class LogScreensE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The code page is set before anything converts text; TearDown resets it to 0.
    core::SetHostCodePage(936);
    std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir_.Path("server.db")},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", "900"},
    };
    std::string why;
    ASSERT_TRUE(server_.Start(APPSERVER_PATH, {"--init-demo"}, env, dir_.Path("server.err"), &why))
        << why << "\n"
        << ReadFile(dir_.Path("server.err"));
    // The module is loaded once here. LogIn only rewrites the HostShare values.
    logquery::ModuleLoad();
  }
  void TearDown() override {
    // Frees forms that close actions released, before the module is unloaded.
    vcl::FreeReleasedForms();
    if (logquery::ModuleLoaded()) logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    FreeConnection("127.0.0.1", server_.Port(), net::kIGeneralObjectId);
    (void)server_.Stop();
    core::SetHostCodePage(0);
  }

  // Logs in through a separate client to get a login id, then writes the session into HostShare.
  void LogIn(const Account& account) {
    sltest::AppClient client;
    ASSERT_TRUE(client.Connect(server_.Port()));
    std::string error;
    const std::string login = client.Login(account.code, account.password, &error);
    ASSERT_FALSE(login.empty()) << error;
    ResetHostShare();
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", login.c_str());
    SetStringByName("UserId", account.id);
    SetStringByName("OrgCode", account.org);
    SetStringByName("DutyCode", account.duty);
    // The user code and host-page name; the screen's user list shows them as "code-name".
    SetUserInfor(account.code, Host(account.name).c_str());
  }

  // The log query shown for the logged-in user; `rights` off skips the rights tables.
  std::unique_ptr<TfrmsysLogQuery> Open(bool rights = true) {
    // Screen 9801 is the log query.
    auto form = std::make_unique<TfrmsysLogQuery>(nullptr);
    form->FunCode = "9801";
    // With false, the screen skips the rights tables.
    form->IsRight = rights;
    form->Show();
    // EXPECT rather than ASSERT, so the form is still returned and its destruction stays with the
    // caller.
    EXPECT_TRUE(form->Visible()) << "closed at show: " << LastBox();
    // The screen's own date pickers decide the time range: the panel generated from the
    // descriptor has none for the entry time (it would start on today and narrow the range).
    for (const logquery::TSearchCtrl& ctrl : form->SearchCtrls()) {
      EXPECT_NE(ctrl.fieldName, "LogTime") << ctrl.kindTag;
    }
    return form;
  }
  // Items converted to UTF-8 for comparison with the literals.
  std::vector<std::string> UserItems(const TfrmsysLogQuery& form) const {
    std::vector<std::string> out;
    for (const std::string& item : form.dcmbUserCode->Items()) out.push_back(Utf8(item));
    return out;
  }
  // Values of one field over all loaded rows, in UTF-8. Empty when the entity is not active; the
  // loop leaves the cursor at Eof.
  std::vector<std::string> Column(TfrmsysLogQuery& form, const char* field) const {
    std::vector<std::string> out;
    logquery::TSysMasterDetail& log = *form.MasterEntity();
    if (!log.Active()) return out;
    for (log.First(); !log.Eof(); log.Next())
      out.push_back(Utf8(log.FieldByName(field).AsString()));
    return out;
  }
  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : Utf8(boxes_.Shown().back().text);
  }
  // Scripts the clearing dialog for the next form shown. The values are captured by copy because
  // the handler runs later, inside the action. Without `operate`, the dialog stays on its default,
  // the system log. A failed UserType returns from the handler before OK is clicked.
  void ScriptClearing(bool operate, const std::string& begin, const std::string& end) {
    boxes_.OnNextForm([=](vcl::Form& form) {
      auto& d = dynamic_cast<logquery::TfrmsysClearLogs&>(form);
      if (operate) d.rdoOperate->Click();
      ASSERT_TRUE(d.dtpBgnDate->UserType(begin));
      ASSERT_TRUE(d.dtpEndDate->UserType(end));
      d.bbtnOk->Click();
    });
  }

  sltest::TempDir dir_{"sl-logscreens-e2e"};
  sltest::AppServerProcess server_;
  vcl::ScriptedResponder boxes_;
};

TEST_F(LogScreensE2eTest, TheUserListFollowsTheAdministratorRule) {
  LogIn(kAdmin);
  auto admin = Open();
  const std::vector<std::string> all = UserItems(*admin);
  ASSERT_FALSE(all.empty());
  // The first item is the entry for every user.
  EXPECT_EQ(all[0], "全部");
  for (const char* user : {"admin-系统管理员", "zhangsan-张三", "alice-Alice Smith"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), user), all.end()) << user;
  }
  // Only active users are listed.
  EXPECT_EQ(std::find(all.begin(), all.end(), "bob-Bob Jones"), all.end()) << "bob is inactive";
  // The administrator's list starts on himself.
  EXPECT_EQ(Utf8(admin->dcmbUserCode->Text()), "admin-系统管理员");
  admin.reset();

  LogIn(kZhang);
  // The ordinary user, without the rights tables, sees only himself.
  auto ordinary = Open(/*rights=*/false);
  EXPECT_EQ(UserItems(*ordinary), std::vector<std::string>{"zhangsan-张三"});
  EXPECT_EQ(Utf8(ordinary->dcmbUserCode->Text()), "zhangsan-张三");
}

TEST_F(LogScreensE2eTest, SearchesByKindUserAndRange) {
  LogIn(kAdmin);
  auto form = Open();
  // By default the range is all of today.
  EXPECT_EQ(form->dtpBgnDate->Text(), Day(0) + " 00:00:00");
  EXPECT_EQ(form->dtpEndDate->Text(), Day(0) + " 23:59:59");
  ASSERT_TRUE(form->dtpBgnDate->UserType(Day(89) + " 00:00:00"));
  // Index 0 is 全部, every user.
  ASSERT_TRUE(form->dcmbUserCode->UserSelect(0));  // 全部
  ASSERT_TRUE(form->actRefresh->Execute()) << LastBox();
  std::vector<std::string> types = Column(*form, "LogType");
  ASSERT_GT(types.size(), 10u) << Utf8(form->CombinedWhere());
  // The default kind is the system log, so every row has type E.
  EXPECT_EQ(std::count(types.begin(), types.end(), "E"), static_cast<long>(types.size()));
  const std::vector<std::string> times = Column(*form, "LogTime");
  // Sorted ascending when read backwards means newest first. Indexing times[0..3] is covered by
  // the size check above.
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()))
      << "newest first: " << times[0] << ", " << times[1] << ", " << times[2] << ", " << times[3];
  std::vector<std::string> users = Column(*form, "UserCode");
  EXPECT_GT(std::set<std::string>(users.begin(), users.end()).size(), 1u) << "全部: every user";

  ASSERT_TRUE(form->rdoOperate->Click());
  // Clicking the operation kind clears the loaded rows before any refresh.
  EXPECT_TRUE(form->MasterEntity()->IsEmpty()) << "switching the kind empties the grid";
  form->actRefresh->Execute();
  types = Column(*form, "LogType");
  ASSERT_FALSE(types.empty());
  // The operation log holds type P rows only.
  EXPECT_EQ(std::count(types.begin(), types.end(), "P"), static_cast<long>(types.size()));

  // One user only.
  ASSERT_TRUE(form->dcmbUserCode->UserSelect(form->dcmbUserCode->IndexOf(Host("zhangsan-张三"))));
  form->actRefresh->Execute();
  users = Column(*form, "UserCode");
  ASSERT_FALSE(users.empty());
  EXPECT_EQ(std::count(users.begin(), users.end(), "zhangsan"), static_cast<long>(users.size()));

  // A start after the end stops the search: the rows stay as they were.
  const int before = form->MasterEntity()->RecordCount();
  ASSERT_TRUE(form->dtpBgnDate->UserType(Day(0) + " 00:00:01"));
  ASSERT_TRUE(form->dtpEndDate->UserType(Day(0) + " 00:00:00"));
  form->actRefresh->Execute();
  EXPECT_EQ(LastBox(), "开始日期不能大于结束日期！");
  EXPECT_EQ(form->MasterEntity()->RecordCount(), before);
}

TEST_F(LogScreensE2eTest, TheDetailDialogStopsAtTheLastEntry) {
  LogIn(kAdmin);
  auto form = Open();
  // Loads the 90-day system log for every user, so there are enough rows to step through.
  ASSERT_TRUE(form->dtpBgnDate->UserType(Day(89) + " 00:00:00"));
  form->dcmbUserCode->UserSelect(0);
  form->actRefresh->Execute();
  logquery::TSysMasterDetail& log = *form->MasterEntity();
  ASSERT_GT(log.RecordCount(), 2);
  log.Last();
  // Starts on the second-to-last row. Three Next clicks record that row, then the last row, then
  // the last row again, so times[1] equals times[2].
  log.Prior();
  std::vector<std::string> times;
  boxes_.OnNextForm([&times](vcl::Form& dialog) {
    auto& d = dynamic_cast<logquery::TfrmsysLogDetail&>(dialog);
    for (int i = 0; i < 3; ++i) {
      times.push_back(d.edtLogTime->Text());
      d.btnNext->Click();
    }
    d.btnOK->Click();
  });
  // actBrower opens the detail dialog scripted above; the dialog's position carries over to the
  // grid.
  ASSERT_TRUE(form->actBrower->Execute());
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NE(times[0], "");
  EXPECT_EQ(times[1], times[2]) << "past the last entry the dialog stays on it";
  EXPECT_EQ(log.RecNo(), log.RecordCount()) << "the grid stands on the last entry too";
}

TEST_F(LogScreensE2eTest, ClearingKeepsTheLastThirtyDaysAndIsFoundInTheOperationLog) {
  LogIn(kAdmin);
  auto form = Open();
  ASSERT_TRUE(form->actClear->Enabled());
  std::string defaults;
  // The handler only reads the defaults and clicks nothing.
  boxes_.OnNextForm([&defaults](vcl::Form& dialog) {
    auto& d = dynamic_cast<logquery::TfrmsysClearLogs&>(dialog);
    defaults = d.dtpBgnDate->Text() + "|" + d.dtpEndDate->Text() + "|" +
               (d.rdoSystem->Checked() ? "E" : "P");
  });
  form->actClear->Execute();
  // Both dates default to today in the dialog's own format, and the kind to the system log.
  EXPECT_EQ(defaults, Day(0, "yyyy/mm/dd") + "|" + Day(0, "yyyy/mm/dd") + "|E");

  // An end 29 days ago falls inside the last 30 days, so the clearing is refused.
  ScriptClearing(false, Day(89), Day(29));
  form->actClear->Execute();
  EXPECT_EQ(LastBox(), "出于安全考虑，最近30天内的日志不允许删除。");

  // 31 days ago is outside the kept range. The Yes answer confirms the question that comes before
  // the deletion.
  ScriptClearing(false, Day(89), Day(31));
  boxes_.Answer(vcl::ModalResult::kYes);
  form->actClear->Execute();
  EXPECT_EQ(LastBox(), "清除系统日志成功！");

  // Nothing of the system log is left in the cleared range; the last 31 days are kept.
  ASSERT_TRUE(form->dtpBgnDate->UserType(Day(89) + " 00:00:00"));
  ASSERT_TRUE(form->dtpEndDate->UserType(Day(31) + " 23:59:59"));
  form->dcmbUserCode->UserSelect(0);
  form->actRefresh->Execute();
  EXPECT_TRUE(form->MasterEntity()->IsEmpty());
  ASSERT_TRUE(form->dtpEndDate->UserType(Day(0) + " 23:59:59"));
  form->actRefresh->Execute();
  EXPECT_FALSE(form->MasterEntity()->IsEmpty());

  // The clearing itself is today's operation log entry of the screen.
  form->rdoOperate->Click();
  ASSERT_TRUE(form->dtpBgnDate->UserType(Day(0) + " 00:00:00"));
  form->actRefresh->Execute();
  const std::vector<std::string> contents = Column(*form, "LogContent");
  EXPECT_NE(std::find(contents.begin(), contents.end(), "清除系统日志成功。"), contents.end());
}

TEST_F(LogScreensE2eTest, OperationLogEntriesTheServerDoesNotTakeGoToKvNetErrLog) {
  LogIn(kAdmin);
  auto form = Open();
  // The error file sits beside the program and is shared with other tests, so only the bytes added
  // after `start` are checked.
  const std::string path = logquery::TUSystem().ExeDir() + "KvNetErr.Log";
  // 0 when the file does not exist yet.
  const auto sizeNow = [&path] {
    return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
  };
  const auto start = sizeNow();
  form->LogOperation(Host("e2e accepted"));
  // An entry the server accepted is not written to the file.
  EXPECT_EQ(sizeNow(), start) << "an entry the server took is not kept locally";

  const std::string login = logquery::GetCurLoginId();
  // A login id the server does not know makes it refuse the next entry.
  SetStringByName("LoginId", "no-such-login");
  form->LogOperation(Host("e2e refused"));
  // The pooled connection is freed, so the next call must connect to port 1, where it fails.
  SetStringByName("AppServerPort", "1");  // nothing listens there
  FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
  form->LogOperation(Host("e2e unreachable"));
  // Only what this test appended; the checks below look for the login, the place and each reason.
  const std::string added = Utf8(ReadFile(path).substr(start));
  EXPECT_NE(added.find("登录号：admin\r\n"), std::string::npos) << added;
  EXPECT_NE(added.find("位置：记录操作日志\r\n原因：\re2e refused\r\n"), std::string::npos)
      << added;
  EXPECT_NE(added.find("原因：\re2e unreachable\r\n"), std::string::npos) << added;
  EXPECT_EQ(added.find("e2e accepted"), std::string::npos);

  // The viewer, on the file beside the program, shows them.
  auto viewer = std::make_unique<logquery::TfrmsysNetLogQuery>(nullptr);
  // Without a path, the viewer reads the shared file beside the program.
  EXPECT_EQ(viewer->LogPath(), path);
  const std::vector<std::string>& lines = viewer->memError->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "e2e unreachable"), lines.end());
  viewer.reset();
  // Restores the real session so later calls reach the server again.
  SetStringByName("LoginId", login.c_str());
  SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());

  // A copy of the file, read-only, in a viewer of its own (the file beside the program is shared
  // with the other programs of the folder): not reloaded while open, cleared to an empty file.
  const std::string copy = dir_.Path("KvNetErr.Log");
  std::filesystem::copy_file(path, copy);
  // Made read-only before the viewer opens it.
  ASSERT_EQ(chmod(copy.c_str(), 0444), 0);
  auto own = std::make_unique<logquery::TfrmsysNetLogQuery>(nullptr, copy);
  own->FunCode = "9801";
  own->Show();
  ASSERT_TRUE(own->Visible()) << LastBox();
  const std::string shown = own->memError->Text();
  // Made writable only long enough to append a later entry, then read-only again.
  ASSERT_EQ(chmod(copy.c_str(), 0644), 0);
  logquery::AppendNetErrorLog(copy, "admin", Host("记录操作日志"), "e2e later", core::Now());
  ASSERT_EQ(chmod(copy.c_str(), 0444), 0);
  own->SetActionStatus();
  // The memo still shows the text read when the viewer was created, without the appended entry.
  EXPECT_EQ(own->memError->Text(), shown) << "read once, at creation";
  ASSERT_TRUE(own->actClear->Enabled()) << "the administrator holds the clearing right";
  boxes_.Answer(vcl::ModalResult::kYes);
  // After the confirmation, the clearing leaves the read-only copy in place as an empty file.
  own->actClear->Execute();
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(std::filesystem::file_size(copy), 0u);
  EXPECT_TRUE(own->memError->Text().empty());
  // Printing is disabled once the memo is empty.
  EXPECT_FALSE(own->actPrint->Enabled());
}

}  // namespace
