// The database layer on one store (SQLite, or PostgreSQL in the peer build): the server's own
// statements, and the rules for client SQL, which must refuse everything but one read-only
// statement, leave the database unchanged and never show the secret tables.
#include <filesystem>
#include <string>
#include <vector>

#include "appserver/tests/store_fixture.h"
#include "platform/core/date_time.h"

// The PostgreSQL build runs the same cases under names of its own, so that CTest tells them apart.
#if defined(APPSERVER_TEST_POSTGRES)
#define DatabaseTest PostgresDatabaseTest
#define ClientSqlRefusedTest PostgresClientSqlRefusedTest
#endif

namespace appserver_test {
namespace {

using appserver::Database;
using appserver::ResultSet;

class DatabaseTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateDemo());
    db_ = Open();
    ASSERT_NE(db_, nullptr);
  }

  std::int64_t Count(const std::string& sql) {
    ResultSet rows;
    std::string error;
    EXPECT_TRUE(db_->Execute(sql, {}, &rows, &error)) << sql << ": " << error;
    return rows.rows.empty() ? -1 : rows.rows[0][0].ToInt64();
  }

  // What a refused statement must not change.
  std::string Snapshot() {
    std::string state;
    for (const char* table : {"SysLogs", "Users", "UserGroupUsers", "SysPasswords", "SysSessions",
                              "SysKeys", "tUsrRightFunc"}) {
      state += std::string(table) + "=" +
               std::to_string(Count(std::string("SELECT COUNT(*) FROM ") + table)) + " ";
    }
    state += "logsum=" + std::to_string(Count("SELECT SUM(LogId) FROM SysLogs"));
    state += " names=" + std::to_string(Count("SELECT COUNT(*) FROM Users WHERE UserName = 'x'"));
    return state;
  }

  std::unique_ptr<Database> db_;
};

TEST_F(DatabaseTest, ExecuteBindsEveryKindOfValueAndReadsItBack) {
  std::string error;
  const core::DateTime when = 46372.5;  // 2026-12-16 12:00:00
  const std::vector<core::Variant> row = {core::Variant(9000000001LL),
                                          core::Variant::FromDate(when), core::Variant("E"),
                                          core::Variant(u"宽字符 wide"), core::Variant::Null()};
  ASSERT_TRUE(
      db_->Execute("INSERT INTO SysLogs (LogId, LogTime, LogType, OrgName, LogContent) "
                   "VALUES (?, ?, ?, ?, ?)",
                   row, nullptr, &error))
      << error;
  ResultSet rows;
  const core::Variant id(9000000001LL);
  ASSERT_TRUE(
      db_->Execute("SELECT LogId, LogTime, LogType, OrgName, LogContent FROM SysLogs "
                   "WHERE LogId = ?",
                   std::span(&id, 1), &rows, &error))
      << error;
  ASSERT_EQ(rows.rows.size(), 1u);
  ASSERT_EQ(rows.columns.size(), 5u);
  EXPECT_EQ(rows.columns[0].name, "LogId");
  EXPECT_EQ(rows.columns[0].type, dataset::FieldType::kLargeint);
  EXPECT_EQ(rows.columns[1].name, "LogTime");
  EXPECT_EQ(rows.columns[1].type, dataset::FieldType::kDateTime);
  EXPECT_EQ(rows.columns[4].type, dataset::FieldType::kMemo);
  EXPECT_EQ(rows.rows[0][0].ToInt64(), 9000000001LL);
  ASSERT_TRUE(rows.rows[0][1].IsDate());
  EXPECT_DOUBLE_EQ(rows.rows[0][1].ToDate(), when);
  EXPECT_EQ(rows.rows[0][2].ToByteString(), "E");
  EXPECT_EQ(rows.rows[0][3].ToByteString(), "宽字符 wide");  // UTF-8 in the database
  EXPECT_TRUE(rows.rows[0][4].IsNull());
}

TEST_F(DatabaseTest, PlaceholderCountMustMatchTheValues) {
  std::string error;
  const core::Variant one(1LL);
  EXPECT_FALSE(db_->Execute("SELECT ? + ?", std::span(&one, 1), nullptr, &error));
  EXPECT_FALSE(error.empty());
  // A question mark inside a literal is text, not a placeholder.
  ResultSet rows;
  ASSERT_TRUE(db_->Execute("SELECT '?' || 'x', ?", std::span(&one, 1), &rows, &error)) << error;
  EXPECT_EQ(rows.rows[0][0].ToByteString(), "?x");
}

// The server runs the same few texts on every call (sessions, class metadata, log writes): each
// run answers for its own values, a failed run leaves the text usable, writes of another
// connection and a changed table are seen, and more distinct texts than a connection keeps
// prepared still answer right.
TEST_F(DatabaseTest, RepeatedTextsAnswerEveryRunAfresh) {
  std::string error;
  ASSERT_TRUE(db_->Execute("CREATE TABLE Repeats (K INTEGER PRIMARY KEY, V VARCHAR(20))", {},
                           nullptr, &error))
      << error;
  const std::string insert = "INSERT INTO Repeats (K, V) VALUES (?, ?)";
  const auto put = [&](Database& db, long long key) {
    const core::Variant values[] = {core::Variant(key), core::Variant("v" + std::to_string(key))};
    return db.Execute(insert, values, nullptr, &error);
  };
  const std::string select = "SELECT V FROM Repeats WHERE K = ?";
  const auto get = [&](long long key) {
    ResultSet rows;
    const core::Variant value(key);
    EXPECT_TRUE(db_->Execute(select, std::span(&value, 1), &rows, &error)) << error;
    return rows.rows.empty() ? std::string("<none>") : rows.rows[0][0].ToByteString();
  };
  for (long long key = 1; key <= 3; ++key) ASSERT_TRUE(put(*db_, key)) << error;
  const struct {
    long long key;
    const char* value;
  } cases[] = {{2, "v2"}, {1, "v1"}, {4, "<none>"}, {3, "v3"}, {2, "v2"}};
  for (const auto& c : cases) EXPECT_EQ(get(c.key), c.value) << c.key;

  // A duplicate key fails; the same text then inserts the next row.
  EXPECT_FALSE(put(*db_, 2));
  ASSERT_TRUE(put(*db_, 4)) << error;
  EXPECT_EQ(get(4), "v4");
  // A row written by another connection is seen by the next run of a text read before.
  std::unique_ptr<Database> other = Open();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(get(5), "<none>");
  ASSERT_TRUE(put(*other, 5)) << error;
  EXPECT_EQ(get(5), "v5");

  // A column added between two runs of the same text shows in the second.
  const std::string all = "SELECT * FROM Repeats WHERE K = 1";
  ResultSet rows;
  ASSERT_TRUE(db_->Execute(all, {}, &rows, &error)) << error;
  EXPECT_EQ(rows.columns.size(), 2u);
  ASSERT_TRUE(other->Execute("ALTER TABLE Repeats ADD COLUMN W VARCHAR(5)", {}, nullptr, &error))
      << error;
  ASSERT_TRUE(db_->Execute(all, {}, &rows, &error)) << error;
  EXPECT_EQ(rows.columns.size(), 3u);
  // The same for a text with a bound value, run outside and inside a transaction: every run
  // answers the table's columns of that moment.
  const std::string allBound = "SELECT * FROM Repeats WHERE K = ?";
  const core::Variant one(1LL);
  const auto columnsNow = [&] {
    ResultSet answer;
    EXPECT_TRUE(db_->Execute(allBound, std::span(&one, 1), &answer, &error)) << error;
    EXPECT_EQ(answer.rows.size(), 1u);
    return answer.columns.size();
  };
  const auto addColumn = [&](const char* name) {
    return other->Execute(std::string("ALTER TABLE Repeats ADD COLUMN ") + name + " VARCHAR(5)", {},
                          nullptr, &error);
  };
  EXPECT_EQ(columnsNow(), 3u);
  EXPECT_EQ(columnsNow(), 3u);
  ASSERT_TRUE(addColumn("X")) << error;
  EXPECT_EQ(columnsNow(), 4u);
  EXPECT_EQ(columnsNow(), 4u);
  ASSERT_TRUE(addColumn("Y")) << error;
  ASSERT_TRUE(db_->Begin(&error)) << error;
  EXPECT_EQ(columnsNow(), 5u);
  EXPECT_EQ(get(2), "v2");  // the transaction is still usable
  ASSERT_TRUE(db_->Commit(&error)) << error;
  EXPECT_EQ(columnsNow(), 5u);
  EXPECT_EQ(columnsNow(), 5u);

  // Many distinct texts, each with its own answer, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 150; ++i) {
      const std::string sql = "SELECT K + " + std::to_string(i) + " FROM Repeats WHERE K = 1";
      ASSERT_TRUE(db_->Execute(sql, {}, &rows, &error)) << error;
      ASSERT_EQ(rows.rows.size(), 1u);
      EXPECT_EQ(rows.rows[0][0].ToInt64(), 1 + i) << sql;
    }
  }
  EXPECT_EQ(get(3), "v3");
  // Extra values are refused every time, not only on the first run.
  const core::Variant two[] = {core::Variant(1LL), core::Variant(2LL)};
  EXPECT_FALSE(db_->Execute(select, two, &rows, &error));
  EXPECT_FALSE(db_->Execute(select, two, &rows, &error));
  EXPECT_EQ(get(1), "v1");
}

TEST_F(DatabaseTest, RollbackUndoesAndCommitKeeps) {
  std::string error;
  const std::int64_t before = Count("SELECT COUNT(*) FROM Users");
  ASSERT_TRUE(db_->Begin(&error)) << error;
  ASSERT_TRUE(db_->Execute("INSERT INTO Users (UserID, UserCode, IsActive) VALUES (99, 'tmp', 1)",
                           {}, nullptr, &error));
  db_->Rollback();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Users"), before);
  ASSERT_TRUE(db_->Begin(&error)) << error;
  ASSERT_TRUE(db_->Execute("INSERT INTO Users (UserID, UserCode, IsActive) VALUES (99, 'tmp', 1)",
                           {}, nullptr, &error));
  ASSERT_TRUE(db_->Commit(&error)) << error;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Users"), before + 1);
}

// Client SQL that must be refused, each with the database left as it was.
struct Refused {
  const char* why;
  const char* sql;
};

const Refused kRefused[] = {
    {"delete", "DELETE FROM SysLogs"},
    {"insert", "INSERT INTO Users (UserID, UserCode, IsActive) VALUES (50, 'x', 1)"},
    {"update", "UPDATE Users SET UserName = 'x'"},
    {"drop", "DROP TABLE SysLogs"},
    {"create", "CREATE TABLE Evil (a INTEGER)"},
    {"two statements", "SELECT 1; DELETE FROM SysLogs"},
    {"second statement after a comment", "SELECT 1 /* harmless */; DELETE FROM SysLogs"},
    {"statement hidden after a line comment", "SELECT 1 --\n; DELETE FROM SysLogs"},
    {"trailing comment after the statement", "SELECT 1; -- nothing"},
    {"write inside a CTE", "WITH x AS (SELECT 1) DELETE FROM SysLogs"},
    {"password hashes", "SELECT * FROM SysPasswords"},
    {"sessions", "SELECT LoginId FROM SysSessions"},
    {"sessions in a join", "SELECT L.LogId FROM SysLogs L, SysSessions S WHERE 1 = 1"},
    {"sessions in a sub-query", "SELECT (SELECT MAX(LoginId) FROM SysSessions)"},
    {"sessions through a CTE", "WITH s AS (SELECT * FROM SysSessions) SELECT * FROM s"},
    {"hashes through a union",
     "SELECT UserCode FROM Users UNION SELECT PasswordHash FROM SysPasswords"},
    {"attach", "ATTACH DATABASE 'attached.db' AS other"},
    {"sessions read by a query run at run time after a change of user",
     "SELECT set_config('session_authorization', 'postgres', true), "
     "query_to_xml('select LoginId from SysSessions', true, false, '')"},
    {"sessions read by a query run at run time",
     "SELECT query_to_xml('select LoginId from SysSessions', true, false, '')"},
    {"pragma", "PRAGMA journal_mode = DELETE"},
    {"transaction control", "BEGIN"},
    {"empty text", "   "},
    {"not SQL", "hello world"},
};

class ClientSqlRefusedTest : public DatabaseTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(ClientSqlRefusedTest, IsRefusedAndChangesNothing) {
  // Sessions exist, so that a read of them would show something.
  std::string error;
  ASSERT_TRUE(
      db_->Execute("INSERT INTO SysSessions (LoginId, UserID, ExpiresAt) "
                   "VALUES ('SECRET', 1, 4000000000)",
                   {}, nullptr, &error))
      << error;
  const std::string before = Snapshot();
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  ResultSet rows;
  const bool accepted = db_->QueryClient(GetParam().sql, &rows, &error);
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(accepted) << GetParam().why;
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("attached.db")));
  // The connection still serves after the refusal.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysSessions"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientSqlRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& param) {
                           std::string name;
                           for (const char c : std::string(param.param.why)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST_F(DatabaseTest, ColumnNamesKeepTheSchemasSpelling) {
  ResultSet rows;
  std::string error;
  ASSERT_TRUE(
      db_->QueryClient("select userid, UserCode, USERNAME, 1 as OneFlag from users "
                       "where UserID = 1",
                       &rows, &error))
      << error;
  ASSERT_EQ(rows.rows.size(), 1u);
  ASSERT_EQ(rows.columns.size(), 4u);
  // Columns spelled as the schema spells them and aliases as written, whatever the store folds
  // them to.
  EXPECT_EQ(rows.columns[0].name, "UserID");
  EXPECT_EQ(rows.columns[1].name, "UserCode");
  EXPECT_EQ(rows.columns[2].name, "UserName");
  EXPECT_EQ(rows.columns[3].name, "OneFlag");
  EXPECT_EQ(rows.rows[0][1].ToByteString(), "admin");
  ASSERT_TRUE(db_->QueryClient("SELECT * FROM Users WHERE UserID = 1", &rows, &error)) << error;
  ASSERT_FALSE(rows.columns.empty());
  EXPECT_EQ(rows.columns[0].name, "UserID");  // the schema's spelling
}

// The texts the log screen and the rights loader send, as they send them.
TEST_F(DatabaseTest, TheModulesQueriesRunUnchanged) {
  ResultSet rows;
  std::string error;
  const std::string rights =
      " select (Case When Sum(Cast(R.IsAccess as int))>0 then '1' else '0' end) as IsAccess,   "
      "(Case When Sum(Cast(R.IsDelete as int))>0 then '1' else '0' end) as IsDelete,   "
      "(Case When Sum(Cast(R.IsChecked as int))>0 then '1' else '0' end) as IsChecked  from "
      "tUsrRightFunc R, tUsrUserSub S, tUsrUserGrp G where R.UGrpCode=S.UGrpCode and "
      "R.UGrpCode=G.UGrpCode and S.UserID='";
  const std::string tail = "'  and R.FunCode='9801' ";
  struct Case {
    const char* user;
    const char* access;
    const char* del;
  };
  for (const Case& c : {Case{"1", "1", "1"}, Case{"3", "1", "0"}, Case{"42", "0", "0"}}) {
    ASSERT_TRUE(db_->QueryClient(rights + c.user + tail, &rows, &error)) << error;
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.columns[0].name, "IsAccess");
    // Sum over no rows is null: the flags stay false on the client.
    const auto text = [](const core::Variant& v) { return v.IsNull() ? "0" : v.ToByteString(); };
    EXPECT_EQ(text(rows.rows[0][0]), c.access) << "user " << c.user;
    EXPECT_EQ(text(rows.rows[0][1]), c.del) << "user " << c.user;
  }
  ASSERT_TRUE(db_->QueryClient(
      " select R.FunExCode from tUsrRightFuncEx R, tUsrUserSub S, tUsrUserGrp G where "
      "R.UGrpCode=S.UGrpCode and R.UGrpCode=G.UGrpCode and S.UserID='2'  and R.FunCode='9801' ",
      &rows, &error))
      << error;
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0][0].ToByteString(), "1");

  // A day of one kind, as the log screen asks for it, against the bound-value count.
  const core::DateTime today = core::Today();
  const std::string day = core::FormatDateTime("yyyy-mm-dd", today - 3);
  const std::string condition = "select * from SysLogs where LogTime Between '" + day +
                                " 00:00:00' And '" + day +
                                " 23:59:59' And LogType = 'P' "
                                "order by LogTime Desc";
  ASSERT_TRUE(db_->QueryClient(condition, &rows, &error)) << error;
  const core::Variant bounds[] = {core::Variant::FromDate(today - 3),
                                  core::Variant::FromDate(today - 2 - 1.0 / 86400)};
  ResultSet count;
  ASSERT_TRUE(
      db_->Execute("SELECT COUNT(*) FROM SysLogs WHERE LogType = 'P' AND LogTime >= ? "
                   "AND LogTime <= ?",
                   bounds, &count, &error))
      << error;
  EXPECT_EQ(static_cast<std::int64_t>(rows.rows.size()), count.rows[0][0].ToInt64());
  for (std::size_t i = 1; i < rows.rows.size(); ++i) {
    EXPECT_GE(rows.rows[i - 1][1].ToDate(), rows.rows[i][1].ToDate()) << "newest first";
  }
}

TEST_F(DatabaseTest, RowLimitRefusesALargerAnswer) {
  auto limited = Open({10000, 5});
  ResultSet rows;
  std::string error;
  EXPECT_TRUE(limited->QueryClient("SELECT LogId FROM SysLogs WHERE LogId <= 5", &rows, &error))
      << error;
  EXPECT_EQ(rows.rows.size(), 5u);
  EXPECT_FALSE(limited->QueryClient("SELECT LogId FROM SysLogs WHERE LogId <= 6", &rows, &error));
  EXPECT_NE(error.find("more than 5 rows"), std::string::npos) << error;
  // The connection is usable afterwards.
  EXPECT_TRUE(limited->QueryClient("SELECT 1 AS One", &rows, &error)) << error;
}

TEST_F(DatabaseTest, TimeLimitStopsALongStatement) {
  auto limited = Open({200, 0});
  ResultSet rows;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(limited->QueryClient(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000000000) "
      "SELECT MAX(i) FROM n",
      &rows, &error));
  EXPECT_NE(error.find("time limit"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(limited->QueryClient("SELECT 1 AS One", &rows, &error)) << error;
}

#if defined(APPSERVER_TEST_POSTGRES)
// A superuser could leave the client role from inside one statement (see the refused cases).
TEST_F(DatabaseTest, ASuperuserConnectionIsRefused) {
  std::string error;
  EXPECT_EQ(appserver::OpenPostgres(SharedPostgres()->ConnectionString("postgres"), {}, &error),
            nullptr);
  EXPECT_NE(error.find("superuser"), std::string::npos) << error;
}
#endif

TEST_F(DatabaseTest, SchemaCreationTwiceChangesNothing) {
  const std::string before = Snapshot();
  std::string error;
  ASSERT_TRUE(appserver::CreateSchema(*db_, &error)) << error;
  bool inserted = true;
  ASSERT_TRUE(appserver::InsertDemoData(*db_, settings_, &inserted, &error)) << error;
  EXPECT_FALSE(inserted);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace appserver_test
