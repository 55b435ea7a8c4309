// The entity layer against sl_appserver on SQLite with demo data, through the module's own
// HostShare and Linkpool: the log class searched by day, a saved condition edited and saved by
// Post with AutoSave, two entities of a master-detail tree saved in one call, and the rights of
// the administrator and of an ordinary user.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/entity/kv_right.h"
#include "logquery/entity/master_detail.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/net/wire.h"
#include "platform/vcl/message_box.h"
#include "testing/app_client.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace {

using logquery::TSysClassEntity;
using logquery::TSysMasterDetail;

// Converts a UTF-8 literal into the host code page set in SetUp, so Chinese column names and texts
// can be compared with the strings the entity layer holds.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// Each test gets its own temporary directory holding the SQLite file, its own server process with
// demo data, and a ScriptedResponder that records message boxes instead of showing them; an empty
// boxes_.Shown() at the end of a test means no error box came up.
class EntityE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the server starts and the module loads, so Host() and HostToUtf8 convert with the
    // same code page as the module.
    core::SetHostCodePage(936);
    // Port 0 lets the server pick a free port; --init-demo fills the database, with the 500 log
    // rows asked for below.
    StartServer(0, {"--init-demo"});
  }
  // On `port` (0: a free one) with the test's database.
  void StartServer(int port, const std::vector<std::string>& args) {
    // The database file lives in dir_, so a restart on the same port without --init-demo reopens
    // the same data, as the reconnect test needs.
    std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir_.Path("server.db")},
        {"SL_APPSERVER_PORT", std::to_string(port)},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", "500"},
    };
    std::string why;
    // On failure the message carries the reason and the server's error file. An ASSERT here
    // returns only from this helper, so a caller in a test body runs on past a failed start.
    ASSERT_TRUE(server_.Start(APPSERVER_PATH, args, env, dir_.Path("server.err"), &why))
        << why << "\n"
        << sltest::ReadFile(dir_.Path("server.err"));
  }
  // The module is unloaded first, then the HostShare values are cleared and the pooled connections
  // for both object ids on the server's port are freed; only then is the server stopped, and its
  // exit code is ignored. The code page goes back to 0 last.
  void TearDown() override {
    if (logquery::ModuleLoaded()) logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    FreeConnection("127.0.0.1", server_.Port(), net::kIGeneralObjectId);
    (void)server_.Stop();
    core::SetHostCodePage(0);
  }

  // Logs in as `user` and loads the module with that session in HostShare.
  void LogIn(const std::string& user, const std::string& password, const char* userId,
             const char* org) {
    // Unloading any loaded module lets the rights test log in several times in one test, each time
    // loading the module again with the new session.
    if (logquery::ModuleLoaded()) logquery::ModuleUnload();
    // A separate client logs in to get a login id; an empty id is a failure, with the server's
    // error text attached.
    sltest::AppClient client;
    ASSERT_TRUE(client.Connect(server_.Port()));
    std::string error;
    const std::string login = client.Login(user, password, &error);
    ASSERT_FALSE(login.empty()) << error;
    // Clearing HostShare first keeps a previous user's values from leaking into this session.
    ResetHostShare();
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", login.c_str());
    SetStringByName("UserId", userId);
    SetStringByName("OrgCode", org);
    // Loaded only after every session value is in HostShare.
    logquery::ModuleLoad();
  }

  // Members are built in declaration order and destroyed in reverse, so server_ is destroyed
  // before the directory holding its database.
  sltest::TempDir dir_{"sl-entity-e2e"};
  sltest::AppServerProcess server_;
  // Records message boxes and scripted dialog answers for the whole test.
  vcl::ScriptedResponder boxes_;
};

TEST_F(EntityE2eTest, SearchesOneDayOfTheLogAndShowsItsTexts) {
  LogIn("admin", "admin123", "1", "01");
  TSysClassEntity log(1017);
  // Class 1017 is the log class, stored in table SysLogs.
  ASSERT_TRUE(log.Init(0));
  EXPECT_EQ(log.TableName(), "SysLogs");
  // Yesterday, so the range [from, to) covers one whole day of demo rows.
  const core::DateTime day = core::Today() - 1;
  const std::string from = core::FormatDateTime("yyyy-mm-dd", day);
  const std::string to = core::FormatDateTime("yyyy-mm-dd", day + 1);
  ASSERT_TRUE(log.SearchWhere(Host("[时间] >= '") + from + Host("' and [时间] < '") + to + "'",
                              "LogTime", 0, 1))
      << (boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text));
  EXPECT_EQ(log.ServerCondition(), "LogTime >= '" + from + "' and LogTime < '" + to + "'");
  ASSERT_GT(log.RecordCount(), 0);
  const logquery::TSysPropDesc& time = *log.ClassDesc().PropByColumn("LogTime");
  for (log.First(); !log.Eof(); log.Next()) {
    const std::string shown = log.DisplayText(time);
    // 19 characters is a 10-character date, a space and an 8-character time; only the date part is
    // checked against from.
    ASSERT_EQ(shown.size(), 19u) << shown;
    EXPECT_EQ(shown.substr(0, 10), from);
    // Every loaded row must have a key text.
    EXPECT_FALSE(log.KeyText().empty());
  }
  EXPECT_TRUE(boxes_.Shown().empty());

  // The log screen asks for the newest entry first; the loaded rows keep the server's order.
  ASSERT_TRUE(log.SearchWhere("LogTime >= '" + from + "'", "LogTime Desc", 0, 1));
  ASSERT_GT(log.RecordCount(), 1);
  // "9999" sorts above any text starting with a four-digit year, so the first row always passes.
  // The fixed-width format makes string order match time order.
  std::string previous = "9999";
  for (log.First(); !log.Eof(); log.Next()) {
    const std::string shown = log.DisplayText(time);
    EXPECT_LE(shown, previous) << "row " << log.RecNo();
    previous = shown;
  }
}

// The shared connection dies with the server; the next call's probe fails, the module frees the
// pooled connection once, opens a fresh one and the call goes through with the same session.
TEST_F(EntityE2eTest, ASearchAfterARestartOfTheServerReconnectsThroughTheProbe) {
  LogIn("admin", "admin123", "1", "01");
  TSysClassEntity log(1017);
  ASSERT_TRUE(log.Init(0));
  ASSERT_TRUE(log.SearchWhere("LogType = 'E'", "", 0, 1));
  const int before = log.RecordCount();
  ASSERT_GT(before, 0);
  // The restart below must reuse this port so that the pooled connection points at the new
  // process.
  const int port = server_.Port();
  ASSERT_EQ(server_.Stop(), 0);
  // No --init-demo: the same database file is reopened, so the search finds the same rows as
  // before.
  StartServer(port, {});
  ASSERT_EQ(server_.Port(), port);
  // Snapshot of the pool's call counter; only calls made by the next search are counted.
  const std::uint64_t calls = LinkpoolCallCount();
  ASSERT_TRUE(log.SearchWhere("LogType = 'E'", "", 0, 1))
      << (boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text));
  // Same count proves the data survived the restart and the session still works.
  EXPECT_EQ(log.RecordCount(), before);
  // One FreeConnection and one GetServerInterface, nothing more.
  EXPECT_EQ(LinkpoolCallCount() - calls, 2u);
  EXPECT_TRUE(boxes_.Shown().empty());
}

// The log screen's user list: the administrators' group membership (class 2005), then the active
// users (class 2002) with their codes and names as display texts.
TEST_F(EntityE2eTest, UserListClassesAreSearchedAsTheLogScreenSearchesThem) {
  LogIn("admin", "admin123", "1", "01");
  // Group membership: only user 1 belongs to group 00, so user 2 gets no row.
  TSysClassEntity groups(2005);
  ASSERT_TRUE(groups.Init(0));
  ASSERT_TRUE(groups.SearchWhere("UGrpCode = '00' and UserID = '1'", "", 0, 1));
  EXPECT_EQ(groups.RecordCount(), 1);
  ASSERT_TRUE(groups.SearchWhere("UGrpCode = '00' and UserID = '2'", "", 0, 1));
  EXPECT_EQ(groups.RecordCount(), 0);

  TSysClassEntity users(2002);
  ASSERT_TRUE(users.Init(0));
  ASSERT_TRUE(users.SearchWhere("IsActive = 1", "", 0, 1));
  const logquery::TSysPropDesc& code = *users.ClassDesc().PropByColumn("UserCode");
  std::vector<std::string> codes;
  // DisplayText of the UserCode property gives the plain code compared below.
  for (users.First(); !users.Eof(); users.Next()) codes.push_back(users.DisplayText(code));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "admin"), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "bob"), codes.end()) << "bob is inactive";
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(EntityE2eTest, SavedConditionEditedAndSavedByPost) {
  LogIn("admin", "admin123", "1", "01");
  // The doubled quote in O''Brien checks that a text with quotes goes through saving and reading
  // back unchanged.
  const std::string text = "LogType = 'E' and UserCode = 'O''Brien'";
  {
    // In its own scope, so this entity is gone before `again` reads the row from the server.
    TSysClassEntity saved(7);
    ASSERT_TRUE(saved.SearchWhere("tableid = 1017", "", 0, 1));
    ASSERT_GE(saved.RecordCount(), 1);
    // Moves to the saved condition named "Operation log" among those of table 1017.
    ASSERT_TRUE(saved.Locate("swherename", core::Variant("Operation log")));
    saved.Edit();
    saved.FieldByName("swheretxt").SetText(text);
    saved.Post();  // AutoSave: saved at once
    EXPECT_EQ(saved.State(), dataset::DataSetState::kBrowse);
    EXPECT_EQ(saved.ChangeCount(), 0);
  }
  // A fresh entity, so the compared text comes from the server, not from an edit still held in
  // memory.
  TSysClassEntity again(7);
  ASSERT_TRUE(again.SearchWhere("tableid = 1017 and swherename = 'Operation log'", "", 0, 1));
  ASSERT_EQ(again.RecordCount(), 1);
  EXPECT_EQ(again.FieldByName("swheretxt").AsString(), text);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(EntityE2eTest, MasterDetailTreeSavedInOneCall) {
  LogIn("admin", "admin123", "1", "01");
  // Class 7 is the master, with class 1023 attached under the name "Formats".
  TSysMasterDetail head(7);
  TSysMasterDetail formats(1023);
  head.AddDetail("Formats", &formats);
  ASSERT_TRUE(head.SearchWhere("tableid = 1017", "", 0, 1));
  ASSERT_TRUE(formats.SearchWhere("1=1", "", 0, 1));
  ASSERT_GE(formats.RecordCount(), 1);
  // Both entities are edited before one DoSave on the master. Zero change counts in both
  // afterwards mean the detail was saved in the same call.
  head.Edit();
  head.FieldByName("swheretxt").SetText("LogType = 'P'");
  formats.Edit();
  formats.FieldByName("PopName").SetText(Host("日志列表二"));
  ASSERT_TRUE(head.DoSave("")) << (boxes_.Shown().empty()
                                       ? ""
                                       : core::HostToUtf8(boxes_.Shown().back().text));
  EXPECT_EQ(head.ChangeCount(), 0);
  EXPECT_EQ(formats.ChangeCount(), 0);

  // A separate entity on class 1023 confirms the detail's new PopName reached the server.
  TSysClassEntity check(1023);
  ASSERT_TRUE(check.SearchWhere("1=1", "", 0, 1));
  EXPECT_TRUE(check.Locate("PopName", core::Variant(Host("日志列表二"))));
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(EntityE2eTest, RightsOfTheAdministratorAndOfAnOrdinaryUser) {
  const struct {
    const char* user;
    const char* password;
    const char* id;
    const char* org;
    bool flags[8];
    bool ext[5];
  } cases[] = {
      {"admin", "admin123", "1", "01", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0}},
      {"zhangsan", "user123", "3", "0101", {1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}},
      // An organisation the user may not work for gives no rights.
      {"zhangsan", "user123", "3", "0102", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    LogIn(c.user, c.password, c.id, c.org);
    // Rights of the logged-in user id for function 9801.
    const auto right = logquery::TKvRight::CreateRight(c.id, "9801", "");
    // OrgCode follows the login's org even in the case with no rights.
    EXPECT_EQ(right->OrgCode, c.org);
    const bool flags[] = {right->IsAccess, right->IsInsert, right->IsUpdate,  right->IsDelete,
                          right->IsQuery,  right->IsPrint,  right->IsConvert, right->IsChecked};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(flags[i], c.flags[i]) << c.user << " " << i;
    const bool ext[] = {right->ExtRight1, right->ExtRight2, right->ExtRight3, right->ExtRight4,
                        right->ExtRight5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ext[i], c.ext[i]) << c.user << " ext " << i + 1;
  }
}

}  // namespace
