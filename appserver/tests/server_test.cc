// The server over the real wire, in-process, on one store (SQLite, or PostgreSQL in the peer
// build): logins and sessions, every operation the server answers itself, the rules it enforces
// on its side, and frames that must not disturb other clients.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "appserver/server_operations.h"
#include "appserver/tests/store_fixture.h"
#include "logquery/crypt/des_crypt.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "testing/app_client.h"

#if defined(APPSERVER_TEST_POSTGRES)
// The PostgreSQL build renames each of this file's five fixtures and parameterized suites, so
// CTest lists the two stores' cases apart. A fixture added below needs its own line here too, or
// both builds report it under the same name.
#define ServerTest PostgresServerTest
#define LoginRefusedTest PostgresLoginRefusedTest
#define NoSessionTest PostgresNoSessionTest
#define ClearLogsTest PostgresClearLogsTest
#define GeneralQueryRefusedTest PostgresGeneralQueryRefusedTest
#endif

namespace appserver_test {
namespace {

using sltest::kIcomm;
using sltest::kIGeneral;
using sltest::U8;
using sltest::W;

// Each test begins with a running server on the demo store, the fixture's own connection db_, and
// client_ logged in as the administrator. So SysSessions holds exactly one session before the test
// body runs, which the login refusals count on.
class ServerTest : public StoreTest {
 protected:
  // Order matters here: the demo data exists before the server is built, the operations are
  // registered into table_ before it is handed to the Server, and the server is started before any
  // client connects to its port.
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in the store fixture ends SetUp here, so no server is built over a store
    // that was never prepared.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateDemo());
    db_ = Open();
    ASSERT_NE(db_, nullptr);
    appserver::RegisterAllOperations(table_);
    // Port 0 lets the system pick a free port; tests read the real one back through
    // server_->Port(), so parallel runs do not collide.
    settings_.port = 0;
    // A frame limit of 1 << 20, that is 1,048,576 bytes, which the oversized frame in
    // BadFramesCloseOnlyTheirConnection goes far past.
    settings_.maxFrameBytes = 1 << 20;
    // The lambda captures this local copy by value, so each connection the factory opens is
    // configured from the settings as they were at this point.
    const appserver::ServerSettings settings = settings_;
    // The factory opens a new Database on the same store as db_, for either SQLite or PostgreSQL
    // as kPostgres selects. Rows the tests write through db_ are therefore read by the server
    // through a separate connection.
    server_ = std::make_unique<appserver::Server>(settings, table_, [settings](std::string* e) {
      return kPostgres ? appserver::OpenPostgres(settings.postgres, {}, e)
                       : appserver::OpenSqlite(settings.sqliteFile, {}, e);
    });
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    ASSERT_TRUE(client_.Connect(server_->Port()));
    // admin_ is the login id that later calls pass as the first argument of operations that need a
    // session.
    admin_ = client_.Login("admin", "admin123", &error);
    ASSERT_FALSE(admin_.empty()) << error;
  }
  // The clock offset is set through a free function rather than on this server, so it is reset
  // here. Otherwise a test that moved the clock and then failed an assertion would carry the
  // offset into the next test.
  void TearDown() override {
    appserver::SetSessionClockOffsetForTesting(0);
    // server_ stays null when SetUp stopped before building it.
    if (server_ != nullptr) server_->Stop();
  }

  // A broken call fails the test, but a reply with ok false is still returned, so each test can
  // check a refusal rather than confuse it with a lost connection. When client is null the call
  // goes through the fixture's own admin connection.
  net::Reply Call(const std::string& object, std::int32_t operation,
                  std::vector<net::Argument> args, sltest::AppClient* client = nullptr) {
    net::Reply reply;
    std::string error;
    EXPECT_TRUE((client != nullptr ? client : &client_)
                    ->Call(object, operation, std::move(args), &reply, &error))
        << error;
    return reply;
  }

  // Answers the first column of the first row, or -1 when there is no row. The params are bound to
  // the ? placeholders in order.
  std::int64_t Count(const std::string& sql, std::vector<core::Variant> params = {}) {
    appserver::ResultSet rows;
    std::string error;
    EXPECT_TRUE(db_->Execute(sql, params, &rows, &error)) << sql << ": " << error;
    return rows.rows.empty() ? -1 : rows.rows[0][0].ToInt64();
  }

  // Packets come back as a compressed byte array. They are decompressed, then decoded. Any other
  // result, such as a refusal text, records a failure and yields an empty packet, so later
  // row-count checks fail instead of indexing nothing.
  static dataset::Packet Unpack(const core::Variant& compressed) {
    dataset::Packet packet;
    core::Variant bytes;
    std::string error;
    EXPECT_TRUE(compressed.IsByteArray()) << "type " << compressed.VarType();
    if (!compressed.IsByteArray()) return packet;
    EXPECT_TRUE(dataset::DecompressPacket(compressed, &bytes, &error)) << error;
    EXPECT_TRUE(dataset::DecodePacket(bytes.Bytes(), &packet, &error)) << error;
    return packet;
  }

  // The value of a named field of a packet row, as UTF-8 text.
  static std::string FieldText(const dataset::Packet& packet, std::size_t row,
                               const std::string& field) {
    // Finds the field by name; the values of a row are stored in field order, so the same index f
    // selects the value. A row number past the end throws through at().
    for (std::size_t f = 0; f < packet.fields.size(); ++f) {
      if (packet.fields[f].name != field) continue;
      const core::Variant& value = packet.rows.at(row).values[f];
      // The bytes are in the packet's own code page and are converted to UTF-8, so tests can
      // compare them with UTF-8 literals.
      return value.IsNull() ? "<null>" : core::ToUtf8(value.ToByteString(), packet.codePage);
    }
    // A marker that no expected value equals, so a misspelled field fails with its name in the
    // message.
    return "<no field " + field + ">";
  }

  // The operation table the server dispatches through, filled in SetUp.
  appserver::OperationTable table_;
  // The fixture's own connection, used to set up rows and check what the server wrote.
  std::unique_ptr<appserver::Database> db_;
  std::unique_ptr<appserver::Server> server_;
  // The default connection, logged in as admin_. Call uses it when no client is given.
  sltest::AppClient client_;
  std::string admin_;
};

// Login answers a flat array of 15 key and value pairs in a fixed order. The test checks the order
// of the keys as well as the demo user's values.
TEST_F(ServerTest, LoginAnswersTheSessionValuesInOrder) {
  net::Reply reply = Call(kIcomm, 900, {{W("zhangsan")}, {W("user123")}, {W("ZS-PC")}});
  ASSERT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  ASSERT_TRUE(reply.result.IsVariantArray());
  const char* keys[] = {"LoginId",   "OrgCode",  "OrgName",  "InOrgCode", "DepCode",
                        "DepName",   "UserId",   "UserCode", "UserName",  "KvOrgCode",
                        "KvOrgName", "DutyCode", "OrgType",  "CkCode",    "CkName"};
  // Fifteen keys give 30 elements: key i sits at index 2i and its value at 2i + 1, for example
  // OrgCode at 2 and its value at 3.
  ASSERT_EQ(reply.result.ArrayLength(), 2 * std::size(keys));
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(U8(reply.result.At(static_cast<std::int32_t>(2 * i))), keys[i]);
    values[keys[i]] = U8(reply.result.At(static_cast<std::int32_t>(2 * i + 1)));
  }
  // Each login gets its own 32-character id, different from the administrator's.
  EXPECT_EQ(values["LoginId"].size(), 32u);
  EXPECT_NE(values["LoginId"], admin_);
  EXPECT_EQ(values["UserId"], "3");
  EXPECT_EQ(values["UserName"], "张三");
  EXPECT_EQ(values["OrgCode"], "0101");
  EXPECT_EQ(values["OrgName"], "北京分公司");
  EXPECT_EQ(values["DepName"], "销售部 (Sales)");
  EXPECT_EQ(values["DutyCode"], "DT02");
  EXPECT_EQ(values["KvOrgCode"], "01");
  // The password is kept only as a hash.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysPasswords WHERE PasswordHash LIKE '%user123%'"), 0);
}

// One wrong login. why names the case in failure output.
struct Credentials {
  const char* why;
  const char* user;
  const char* password;
};

class LoginRefusedTest : public ServerTest, public ::testing::WithParamInterface<Credentials> {};

// Every reason gets the same message, so the reply never tells an unknown user from a wrong
// password. No session is added: the count stays at the administrator's one from SetUp.
TEST_P(LoginRefusedTest, AnswersOneMessageForEveryReason) {
  net::Reply reply = Call(kIcomm, 900, {{W(GetParam().user)}, {W(GetParam().password)}, {W("PC")}});
  EXPECT_FALSE(reply.ok) << GetParam().why;
  EXPECT_EQ(U8(core::Variant(reply.error)), "用户名或密码错误 (wrong user code or password)");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysSessions"), 1) << "only the administrator's";
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginRefusedTest,
                         ::testing::Values(Credentials{"wrong password", "admin", "admin124"},
                                           Credentials{"unknown user", "nobody", "admin123"},
                                           Credentials{"inactive user", "bob", "user123"},
                                           Credentials{"empty password", "admin", ""},
                                           Credentials{"another user's password", "admin",
                                                       "user123"}));

// Operations that need a live session, each with otherwise well-formed arguments.
struct Guarded {
  // The object and operation number of a call that needs a session.
  const char* object;
  std::int32_t operation;
  // Which argument slot carries the login.
  int loginIndex;
  // How many arguments the operation expects.
  int argCount;
};

// Every entry carries its login in slot 0.
const Guarded kGuarded[] = {
    {kIcomm, 301, 0, 2}, {kIcomm, 323, 0, 3}, {kIcomm, 326, 0, 5},
    {kIcomm, 333, 0, 3}, {kIcomm, 334, 0, 3}, {kIGeneral, 316, 0, 7},
};

class NoSessionTest : public ServerTest, public ::testing::WithParamInterface<Guarded> {
 protected:
  // Fills every slot with the same text "1", not by reference, then puts the login in its slot, so
  // only the login differs between calls.
  net::Reply CallWith(const std::string& login) {
    std::vector<net::Argument> args(static_cast<std::size_t>(GetParam().argCount),
                                    net::Argument{W("1"), false});
    args[static_cast<std::size_t>(GetParam().loginIndex)].value = W(login);
    return Call(GetParam().object, GetParam().operation, std::move(args));
  }
};

// Both counts are joined as "logs/keys", so one comparison at the end covers both tables.
TEST_P(NoSessionTest, UnknownExpiredAndEndedLoginsAreRefused) {
  const std::string before = std::to_string(Count("SELECT COUNT(*) FROM SysLogs")) + "/" +
                             std::to_string(Count("SELECT COUNT(*) FROM SysKeys"));
  // A well-formed id that matches no session is refused with a message that mentions expiry.
  net::Reply reply = CallWith("0123456789ABCDEF0123456789ABCDEF");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(U8(core::Variant(reply.error)).find("expired"), std::string::npos);
  reply = CallWith("");
  EXPECT_FALSE(reply.ok);
  // Expired: the session clock jumps past the lifetime.
  appserver::SetSessionClockOffsetForTesting(settings_.sessionSeconds + 5);
  reply = CallWith(admin_);
  EXPECT_FALSE(reply.ok) << "expired login accepted";
  // The clock is reset before logout, so the logout call itself is not refused as expired.
  appserver::SetSessionClockOffsetForTesting(0);
  // Ended by logout.
  ASSERT_TRUE(Call(kIcomm, 901, {{W(admin_)}}).ok);
  reply = CallWith(admin_);
  EXPECT_FALSE(reply.ok) << "login accepted after logout";
  const std::string after = std::to_string(Count("SELECT COUNT(*) FROM SysLogs")) + "/" +
                            std::to_string(Count("SELECT COUNT(*) FROM SysKeys"));
  // Not one of the refused calls above wrote a log row or handed out a key.
  EXPECT_EQ(after, before) << "a refused call changed the database";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSessionTest, ::testing::ValuesIn(kGuarded));

// A renewal moves the expiry forward. With L = 3600, the call at 2700 seconds renews the session
// to end at 6300, so the call at 5400 still serves. Without the renewal it would be past the
// original end of 3600.
TEST_F(ServerTest, ASessionServesTheNextCallAndIsRenewed) {
  // Three quarters of the lifetime later the session still serves and is renewed.
  appserver::SetSessionClockOffsetForTesting(settings_.sessionSeconds * 3 / 4);
  // Operation 334 writes a log row, used here as a cheap call that needs a session.
  EXPECT_TRUE(Call(kIcomm, 334, {{W(admin_)}, {W("here")}, {W("renew")}}).ok);
  appserver::SetSessionClockOffsetForTesting(settings_.sessionSeconds * 3 / 2);
  EXPECT_TRUE(Call(kIcomm, 334, {{W(admin_)}, {W("here")}, {W("still")}}).ok);
}

// The probes and the server date are answered without any login argument.
TEST_F(ServerTest, ProbesAndServerDateNeedNoLogin) {
  net::Reply reply = Call(kIcomm, 307, {});
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(Call(kIGeneral, 309, {}).ok);
  reply = Call(kIcomm, 329, {});
  ASSERT_TRUE(reply.ok);
  ASSERT_TRUE(reply.result.IsDate());
  // Dates count days, so 60 / 86400, about 0.000694 of a day, allows one minute of difference.
  EXPECT_NEAR(reply.result.ToDate(), core::Now(), 60.0 / 86400);
}

// Operation numbers are looked up per object: an unknown object, an unknown number, and a number
// that belongs to the other object are all refused.
TEST_F(ServerTest, UnknownObjectsAndOperationsAreRefused) {
  EXPECT_FALSE(Call("{00000000-0000-0000-0000-000000000000}", 307, {}).ok);
  EXPECT_FALSE(Call(kIcomm, 9999, {}).ok);
  EXPECT_FALSE(Call(kIGeneral, 301, {{W(admin_)}, {W("select 1")}}).ok) << "301 is Icomm's";
}

TEST_F(ServerTest, ExecSqlAnswersAPacketInTheDeploymentCodePage) {
  // A normal-mode login with "@" in front is the same session.
  for (const std::string& login : {admin_, "@" + admin_}) {
    net::Reply reply = Call(
        kIcomm, 301, {{W(login)}, {W("select UserCode, UserName from Users where UserID = 1")}});
    ASSERT_TRUE(reply.ok);
    const dataset::Packet packet = Unpack(reply.result);
    // The packet carries its code page, and its byte strings are encoded in that page.
    EXPECT_EQ(packet.codePage, 936);
    ASSERT_EQ(packet.rows.size(), 1u);
    // The name is compared in the packet's encoding, and also through FieldText as UTF-8.
    EXPECT_EQ(packet.rows[0].values[1].ToByteString(), core::FromUtf8("系统管理员", 936));
    EXPECT_EQ(FieldText(packet, 0, "UserCode"), "admin");
  }
}

// A refused 301 is still an ok reply. Its result is a wide-string reason instead of a packet, so a
// caller has to check the type of the result. None of the three statements may remove a log row.
TEST_F(ServerTest, ExecSqlRefusalComesBackAsATextResult) {
  const std::int64_t before = Count("SELECT COUNT(*) FROM SysLogs");
  for (const char* sql : {"delete from SysLogs", "select 1; delete from SysLogs",
                          "select PasswordHash from SysPasswords"}) {
    net::Reply reply = Call(kIcomm, 301, {{W(admin_)}, {W(sql)}});
    ASSERT_TRUE(reply.ok) << "a refusal of 301 is a result, not an error reply";
    EXPECT_EQ(reply.result.VarType(), core::kVarWideString) << sql;
    EXPECT_FALSE(U8(reply.result).empty());
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysLogs"), before);
}

TEST_F(ServerTest, NamedRightsQueriesAnswerFlagsAndExtendedRights) {
  const std::string rights =
      " select (Case When Sum(Cast(R.IsAccess as int))>0 then '1' else '0' end) as IsAccess,   "
      "(Case When Sum(Cast(R.IsDelete as int))>0 then '1' else '0' end) as IsDelete  from "
      "tUsrRightFunc R, tUsrUserSub S, tUsrUserGrp G where R.UGrpCode=S.UGrpCode and "
      "R.UGrpCode=G.UGrpCode and S.UserID='3'  and R.FunCode='9801'  and exists(select UserID "
      "from tUsrRightOrg where UserID='3' and OrgCode='0101') ";
  // The query name is passed by reference, and the packet comes back in the second by-reference
  // slot.
  net::Reply reply = Call(kIcomm, 326,
                          {{W(admin_)},
                           {W("GetOprRightData"), true},
                           {W(rights)},
                           {core::Variant(), true},
                           {core::Variant(false)}});
  ASSERT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  // 1 here and the single row below show that the rights query found this user's grants.
  EXPECT_EQ(reply.result.ToInt32(), 1);
  ASSERT_EQ(reply.byRef.size(), 2u);
  dataset::Packet packet = Unpack(reply.byRef[1]);
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(FieldText(packet, 0, "IsAccess"), "1");
  EXPECT_EQ(FieldText(packet, 0, "IsDelete"), "0");

  const std::string extended =
      " select R.FunExCode from tUsrRightFuncEx R, tUsrUserSub S, tUsrUserGrp G where "
      "R.UGrpCode=S.UGrpCode and R.UGrpCode=G.UGrpCode and S.UserID='1'  and R.FunCode='9801' ";
  reply = Call(kIcomm, 326,
               {{W(admin_)},
                {W("GetOprRightExData"), true},
                {W(extended)},
                {core::Variant(), true},
                {core::Variant(false)}});
  ASSERT_TRUE(reply.ok);
  packet = Unpack(reply.byRef.at(1));
  std::set<std::string> codes;
  for (std::size_t r = 0; r < packet.rows.size(); ++r)
    codes.insert(FieldText(packet, r, "FunExCode"));
  // Both extended right codes come back, in whatever order the store gives them.
  EXPECT_EQ(codes, (std::set<std::string>{"1", "2"}));

  reply = Call(kIcomm, 326,
               {{W(admin_)},
                {W("DropEverything"), true},
                {W("select 1")},
                {core::Variant(), true},
                {core::Variant(false)}});
  // Any name other than the two rights queries is an error reply, whatever its SQL.
  EXPECT_FALSE(reply.ok) << "only the two named queries are served";
}

// Many clients at once, each on its own connection: no number is handed out twice.
TEST_F(ServerTest, KeyGeneratorNeverRepeatsUnderConcurrentCallers) {
  // 8 clients times 25 calls gives 200 keys, all for class 7, property 1.
  constexpr int kClients = 8;
  constexpr int kCalls = 25;
  std::vector<std::vector<std::int64_t>> got(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    // Each thread has its own connection but shares the administrator's login.
    threads.emplace_back([&, c] {
      sltest::AppClient client;
      if (!client.Connect(server_->Port())) return;
      for (int i = 0; i < kCalls; ++i) {
        net::Reply reply;
        if (!client.Call(
                kIcomm, 323,
                {{W(admin_)}, {core::Variant(std::int32_t{7})}, {core::Variant(std::int32_t{1})}},
                &reply) ||
            !reply.ok) {
          // A failed call ends the thread early. The size check below then reports the short list.
          return;
        }
        // The key comes back as text and is parsed to a number.
        got[static_cast<std::size_t>(c)].push_back(std::stoll(U8(reply.result)));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::int64_t> all;
  for (const auto& values : got) {
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kCalls));
    // Each client sees its own keys strictly rising.
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
    all.insert(values.begin(), values.end());
  }
  // 200 distinct values mean no key was handed out twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kClients * kCalls)) << "a number came twice";
  // One unbroken run, after the keys the class's table already holds.
  EXPECT_GE(*all.begin(), 1);
  // 200 distinct integers whose largest and smallest differ by 199 form one run with no gaps.
  EXPECT_EQ(*all.rbegin() - *all.begin(), kClients * kCalls - 1);
  // A class without metadata has a sequence of its own, from 1.
  net::Reply reply =
      Call(kIcomm, 323,
           {{W(admin_)}, {core::Variant(std::int32_t{9999})}, {core::Variant(std::int32_t{2})}});
  // Class 9999 has no metadata, so its sequence is its own and starts at 1.
  EXPECT_EQ(U8(reply.result), "1");
}

// TestKeys holds Id values 5 and 41 and Code texts '41' and '7'. Class 9002 maps property 1 to Id,
// 2 to Code, and 3 to a column the table lacks.
TEST_F(ServerTest, KeyGeneratorStartsAfterTheKeysTheTableHolds) {
  std::string error;
  for (const char* sql :
       {"CREATE TABLE TestKeys (Id INTEGER PRIMARY KEY, Code VARCHAR(10))",
        "INSERT INTO TestKeys (Id, Code) VALUES (5, '41'), (41, '7')",
        "INSERT INTO tSysClass (ClassID, TableName, KeyFields) VALUES (9002, 'TestKeys', 'Id')",
        "INSERT INTO tSysProp (ClassID, PropId, FieldName) VALUES (9002, 1, 'Id'), "
        "(9002, 2, 'Code'), (9002, 3, 'Missing')"}) {
    ASSERT_TRUE(db_->Execute(sql, {}, nullptr, &error)) << sql << ": " << error;
  }
  // The property number picks the tSysProp row, and its FieldName names the column that is
  // counted.
  const auto next = [&](std::int32_t property) {
    return U8(Call(kIcomm, 323,
                   {{W(admin_)}, {core::Variant(std::int32_t{9002})}, {core::Variant(property)}})
                  .result);
  };
  // The highest Id is 41, so the first key is 42 and the next 43.
  EXPECT_EQ(next(1), "42");
  EXPECT_EQ(next(1), "43");
  // A text column holding numbers counts by its highest text; a column that does not exist
  // starts at 1.
  EXPECT_EQ(next(2), "8");
  EXPECT_EQ(next(3), "1");
}

// Log rows take the user, organisation and computer from the calling session, not from the
// arguments. The user logs in on its own connection with its own computer name.
TEST_F(ServerTest, LogWritesCarryTheSession) {
  sltest::AppClient user;
  ASSERT_TRUE(user.Connect(server_->Port()));
  const std::string login = user.Login("zhangsan", "user123", nullptr, "张三的电脑");
  ASSERT_FALSE(login.empty());
  // Operation 333 writes a 'P' row; the 334 call below writes an 'E' row.
  net::Reply reply = Call(kIcomm, 333, {{W(login)}, {W("系统日志查询")}, {W("删除数据")}}, &user);
  ASSERT_TRUE(reply.ok);
  EXPECT_GE(reply.result.ToInt32(), 0);
  ASSERT_TRUE(
      Call(kIcomm, 334, {{W(login)}, {W("TSysClassEntity.Save")}, {W("disk full")}}, &user).ok);
  appserver::ResultSet rows;
  std::string error;
  // The check expects exactly the two new rows above LogId 300, in the order they were written.
  ASSERT_TRUE(
      db_->Execute("SELECT LogType, UserCode, UserName, OrgCode, OrgName, Computer, "
                   "LoginPos, LogPosition, LogContent, LogTime FROM SysLogs "
                   "WHERE LogId > 300 ORDER BY LogId",
                   {}, &rows, &error))
      << error;
  ASSERT_EQ(rows.rows.size(), 2u);
  const std::vector<std::string> expected[] = {
      {"P", "zhangsan", "张三", "0101", "北京分公司", "张三的电脑", "127.0.0.1", "系统日志查询",
       "删除数据"},
      {"E", "zhangsan", "张三", "0101", "北京分公司", "张三的电脑", "127.0.0.1",
       "TSysClassEntity.Save", "disk full"}};
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t f = 0; f < expected[r].size(); ++f) {
      EXPECT_EQ(rows.rows[r][f].ToByteString(), expected[r][f]) << "row " << r << " field " << f;
    }
    // LogTime is set by the server to within a minute of now.
    EXPECT_NEAR(rows.rows[r][9].ToDate(), core::Now(), 60.0 / 86400);
  }
}

TEST_F(ServerTest, WorkflowStatusAnswersNothingUntilAWorkflowWritesRows) {
  // The call passes no login, so the workflow lookup for class 2002 is checked without a session.
  // Three slots are by reference.
  const auto call = [&] {
    return Call(kIcomm, 330,
                {{W("1")},
                 {W(""), true},
                 {W("01")},
                 {W("9801")},
                 {W("")},
                 {core::Variant(std::int32_t{2002})},
                 {W("0")},
                 {W("")},
                 {core::Variant(), true},
                 {W(""), true}});
  };
  net::Reply reply = call();
  ASSERT_TRUE(reply.ok);
  // Without status rows the answer is 0.
  EXPECT_EQ(reply.result.ToInt32(), 0);
  std::string error;
  ASSERT_TRUE(
      db_->Execute("INSERT INTO tWflStatus (ClassId, KeyField, KeyValue, StateName) "
                   "VALUES (2002, 'UserID', '3', '待审批')",
                   {}, nullptr, &error))
      << error;
  reply = call();
  ASSERT_TRUE(reply.ok);
  // With one status row, the answer is 1. The key field name comes back in the first by-reference
  // slot and the rows in the second.
  EXPECT_EQ(reply.result.ToInt32(), 1);
  ASSERT_EQ(reply.byRef.size(), 3u);
  EXPECT_EQ(U8(reply.byRef[0]), "UserID");
  const dataset::Packet packet = Unpack(reply.byRef[1]);
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(FieldText(packet, 0, "UserID"), "3");
  EXPECT_EQ(FieldText(packet, 0, "StateName"), "待审批");
}

// Clearing logs: who may, which rows go, and the 30-day rule on the server's date.
struct Clearing {
  // why names the case in failure output.
  const char* why;
  const char* user;
  const char* password;
  const char* kind;
  // The range runs from beginDaysAgo to endDaysAgo days before today.
  int beginDaysAgo;
  int endDaysAgo;
  // Whether the server should clear the rows.
  bool allowed;
  const char* orgOnly;  // non-null: only this organisation's rows go
};

// The 30-day rule: an end 31 days ago is allowed, while 29 days ago or today is refused. The
// auditor may clear only organisation "01". The user without the right, and the kind "X", are
// refused.
const Clearing kClearings[] = {
    {"administrator, old range", "admin", "admin123", "E", 60, 31, true, nullptr},
    {"operation log", "admin", "admin123", "P", 60, 31, true, nullptr},
    {"end 29 days ago", "admin", "admin123", "E", 60, 29, false, nullptr},
    {"end today", "admin", "admin123", "P", 10, 0, false, nullptr},
    {"extended right 1, own organisation only", "auditor", "audit123", "E", 80, 35, true, "01"},
    {"no right", "zhangsan", "user123", "E", 60, 31, false, nullptr},
    {"unknown kind", "admin", "admin123", "X", 60, 31, false, nullptr},
};

class ClearLogsTest : public ServerTest, public ::testing::WithParamInterface<Clearing> {};

TEST_P(ClearLogsTest, FollowsTheRights) {
  const Clearing& c = GetParam();
  sltest::AppClient user;
  ASSERT_TRUE(user.Connect(server_->Port()));
  const std::string login = user.Login(c.user, c.password);
  ASSERT_FALSE(login.empty());
  const core::DateTime today = core::Today();
  // The begin date uses slashes and the end date uses dashes, so the server must read both
  // spellings.
  const std::string begin = core::FormatDateTime("yyyy/mm/dd", today - c.beginDaysAgo);
  const std::string end = core::FormatDateTime("yyyy-mm-dd", today - c.endDaysAgo);
  // The upper bound is the day after the end, exclusive. For endDaysAgo 31 it counts rows up to
  // the last second of the day 31 days ago.
  const std::vector<core::Variant> range = {core::Variant(c.kind),
                                            core::Variant::FromDate(today - c.beginDaysAgo),
                                            core::Variant::FromDate(today - c.endDaysAgo + 1)};
  const std::string inRange = "FROM SysLogs WHERE LogType = ? AND LogTime >= ? AND LogTime < ?";
  const std::int64_t total = Count("SELECT COUNT(*) FROM SysLogs");
  const std::int64_t matching = Count("SELECT COUNT(*) " + inRange, range);
  std::vector<core::Variant> orgRange = range;
  // Without an organisation, "" keeps four values bound; ofOrg is then not used.
  orgRange.emplace_back(c.orgOnly != nullptr ? c.orgOnly : "");
  const std::int64_t ofOrg = Count("SELECT COUNT(*) " + inRange + " AND OrgCode = ?", orgRange);
  if (c.allowed) {
    // An allowed case with no rows in range would pass without clearing anything.
    ASSERT_GT(matching, 0) << "the demo log should have rows in the range";
  }

  // The last two slots are by reference. The status starts nonzero, so a 0 after the call can only
  // have been written by the server.
  net::Reply reply = Call(kIGeneral, 316,
                          {{W(login)},
                           {W("01")},
                           {W(c.kind)},
                           {W(begin)},
                           {W(end)},
                           {core::Variant(std::int32_t{-7}), true},
                           {W(""), true}},
                          &user);
  // A refusal of 316 is reported in the status and text slots, not as an error reply.
  ASSERT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  ASSERT_EQ(reply.byRef.size(), 2u);
  if (!c.allowed) {
    EXPECT_NE(reply.byRef[0].ToInt32(), 0) << c.why;
    EXPECT_FALSE(U8(reply.byRef[1]).empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SysLogs"), total) << c.why;
    return;
  }
  EXPECT_EQ(reply.byRef[0].ToInt32(), 0) << U8(reply.byRef[1]);
  // Only the organisation's rows go for the auditor; otherwise every row of the kind in the range
  // goes.
  const std::int64_t gone = c.orgOnly != nullptr ? ofOrg : matching;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysLogs"), total - gone) << c.why;
  if (c.orgOnly != nullptr) {
    EXPECT_EQ(Count("SELECT COUNT(*) " + inRange, range), matching - ofOrg);
  } else {
    EXPECT_EQ(Count("SELECT COUNT(*) " + inRange, range), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearLogsTest, ::testing::ValuesIn(kClearings));

// Converts the text to the deployment code page, then enciphers it. The default key is the one the
// server accepts; another key gives a login it must refuse.
std::string Encipher(const std::string& utf8, const std::string& key = "19990415") {
  logquery::TUDesCrypt cipher;
  return cipher.EncryptTextWithKey(core::FromUtf8(utf8, 936), key);
}

// Operation 349 takes every argument enciphered. It answers the row count, with the packet in the
// second by-reference slot.
TEST_F(ServerTest, GeneralQueryDeciphersItsArguments) {
  net::Reply reply = Call(kIGeneral, 349,
                          {{W(""), true},
                           {W(Encipher(admin_))},
                           {W(Encipher("tSysDutyFun"))},
                           {W(Encipher("FunType"))},
                           {W(Encipher("FunCode='9801' and DutyCode='DT01'"))},
                           {core::Variant(), true}});
  ASSERT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  EXPECT_EQ(reply.result.ToInt32(), 1);
  ASSERT_EQ(reply.byRef.size(), 2u);
  const dataset::Packet packet = Unpack(reply.byRef[1]);
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(FieldText(packet, 0, "FunType"), "1");

  // Chinese text in a condition survives the code page round trip; no row is 0.
  reply = Call(kIGeneral, 349,
               {{W(""), true},
                {W(Encipher(admin_))},
                {W(Encipher("Users"))},
                {W(Encipher("UserCode, UserName"))},
                {W(Encipher("UserName = '张三'"))},
                {core::Variant(), true}});
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.result.ToInt32(), 1);
  reply = Call(kIGeneral, 349,
               {{W(""), true},
                {W(Encipher(admin_))},
                {W(Encipher("Users"))},
                {W(Encipher("UserCode"))},
                {W(Encipher("UserName = 'nobody'"))},
                {core::Variant(), true}});
  // A condition that matches nothing answers 0.
  EXPECT_EQ(reply.result.ToInt32(), 0);
}

TEST_F(ServerTest, GeneralQueryNeedsTheCipherAndAValidLogin) {
  // The login in the clear, or under another key, is no login.
  for (const std::string& login : {admin_, Encipher(admin_, "20000101")}) {
    net::Reply reply = Call(kIGeneral, 349,
                            {{W(""), true},
                             {W(login)},
                             {W(Encipher("Users"))},
                             {W(Encipher("UserCode"))},
                             {W(Encipher(""))},
                             {core::Variant(), true}});
    EXPECT_FALSE(reply.ok);
  }
}

struct GeneralRefused {
  const char* why;
  const char* table;
  const char* columns;
  const char* condition;
};

class GeneralQueryRefusedTest : public ServerTest,
                                public ::testing::WithParamInterface<GeneralRefused> {};

// A refused query answers a negative count and a reason in the first by-reference slot, and the
// Users table keeps its rows.
TEST_P(GeneralQueryRefusedTest, AnswersMinusOneAndChangesNothing) {
  const std::int64_t users = Count("SELECT COUNT(*) FROM Users");
  const GeneralRefused& c = GetParam();
  net::Reply reply = Call(kIGeneral, 349,
                          {{W(""), true},
                           {W(Encipher(admin_))},
                           {W(Encipher(c.table))},
                           {W(Encipher(c.columns))},
                           {W(Encipher(c.condition))},
                           {core::Variant(), true}});
  ASSERT_TRUE(reply.ok);
  EXPECT_LT(reply.result.ToInt32(), 0) << c.why;
  ASSERT_EQ(reply.byRef.size(), 2u);
  EXPECT_FALSE(U8(reply.byRef[0]).empty()) << "the error text says why";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Users"), users);
}

// The table name, the column list and the condition are each checked on their own: a statement
// hidden in any of them, a secret table, or an unknown table is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralQueryRefusedTest,
    ::testing::Values(
        GeneralRefused{"table name with a statement", "Users; DELETE FROM Users", "UserCode", ""},
        GeneralRefused{"column list with an expression", "Users", "UserCode, (SELECT 1)", ""},
        GeneralRefused{"second statement in the condition", "Users", "UserCode",
                       "1=1; DELETE FROM Users"},
        GeneralRefused{"secret table", "SysPasswords", "PasswordHash", ""},
        GeneralRefused{"secret table through the condition", "Users", "UserCode",
                       "UserID IN (SELECT UserID FROM SysSessions)"},
        GeneralRefused{"unknown table", "NoSuchTable", "a", ""}));

TEST_F(ServerTest, PrintStampRaisesTheCountersOfTheMatchingRowsOnly) {
  std::string error;
  // The class table as the metadata keeps it (only the columns this operation reads).
  ASSERT_TRUE(
      db_->Execute("CREATE TABLE IF NOT EXISTS tSysClass (ClassID INTEGER PRIMARY KEY, "
                   "TableName TEXT NOT NULL, KeyFields TEXT NOT NULL DEFAULT '')",
                   {}, nullptr, &error))
      << error;
  ASSERT_TRUE(
      db_->Execute("CREATE TABLE TestBills (BillNo VARCHAR(20), Part INTEGER, "
                   "PrnDate VARCHAR(30), PrnTimes INTEGER, PRIMARY KEY (BillNo, Part))",
                   {}, nullptr, &error))
      << error;
  ASSERT_TRUE(
      db_->Execute("INSERT INTO tSysClass (ClassID, TableName, KeyFields) "
                   "VALUES (9001, 'TestBills', 'BillNo, Part')",
                   {}, nullptr, &error))
      << error;
  // B1 has two parts, one with a NULL counter. B2 starts at 5 and is never matched by the first
  // stamp.
  ASSERT_TRUE(
      db_->Execute("INSERT INTO TestBills (BillNo, Part, PrnTimes) VALUES ('B1', 1, 0), "
                   "('B1', 2, NULL), ('B2', 1, 5), ('B3', 1, 0)",
                   {}, nullptr, &error))
      << error;
  const auto stamp = [&](const std::string& condition) {
    // The date and the counter step are passed by reference. The third by-reference slot answers
    // how many rows were stamped.
    return Call(kIcomm, 341,
                {{W(admin_)},
                 {W(""), true},
                 {core::Variant(std::int32_t{9001})},
                 {W("PrnDate")},
                 {W("PrnTimes")},
                 {core::Variant::FromDate(46372.5), true},
                 {core::Variant(std::int32_t{1}), true},
                 {W(condition)}});
  };
  // Renders each row as BillNo, Part, "=", then the counter or "null", then "@" and the date when
  // one is set, so one string comparison covers the whole table.
  const auto counts = [&] {
    appserver::ResultSet rows;
    std::string e;
    EXPECT_TRUE(
        db_->Execute("SELECT BillNo, Part, PrnTimes, PrnDate FROM TestBills "
                     "ORDER BY BillNo, Part",
                     {}, &rows, &e))
        << e;
    std::string text;
    for (const auto& row : rows.rows) {
      text += row[0].ToByteString() + row[1].ToByteString() + "=" +
              (row[2].IsNull() ? "null" : row[2].ToByteString()) +
              (row[3].IsNull() ? "" : "@" + row[3].ToByteString()) + " ";
    }
    return text;
  };
  net::Reply reply = stamp("BillNo='B1' or BillNo='B3'");
  ASSERT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  ASSERT_EQ(reply.byRef.size(), 3u);
  // Parts 1 and 2 of B1 and part 1 of B3 make three. The NULL counter becomes 1, like the zeros.
  EXPECT_EQ(reply.byRef[2].ToInt32(), 3) << "rows stamped";
  EXPECT_EQ(counts(),
            "B11=1@2026-12-16 12:00:00 B12=1@2026-12-16 12:00:00 B21=5 "
            "B31=1@2026-12-16 12:00:00 ");
  ASSERT_TRUE(stamp("BillNo='B3'").ok);
  // A second stamp of B3 raises its counter to 2 and leaves the other rows alone.
  EXPECT_NE(counts().find("B31=2@"), std::string::npos);
  // The condition is client SQL: a second statement is refused and nothing changes.
  const std::string before = counts();
  reply = stamp("1=1; DELETE FROM TestBills");
  EXPECT_FALSE(reply.ok);
  // A condition that reads the secret sessions table is refused like a second statement.
  reply = stamp("BillNo IN (SELECT LoginId FROM SysSessions)");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(counts(), before);
}

// Writes raw bytes on a fresh connection and answers whether the server then closed it.
bool ServerClosesAfter(int port, const std::vector<std::uint8_t>& bytes, bool halfClose) {
  sltest::AppClient raw;
  if (!raw.Connect(port)) return false;
  if (send(raw.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  // Shutting the write side lets the server see the stream end inside a frame.
  if (halfClose) shutdown(raw.Fd(), SHUT_WR);
  char buffer[64];
  // recv answers 0 only when the server closed the connection; data or an error both count as not
  // closed.
  return recv(raw.Fd(), buffer, sizeof buffer, 0) == 0;
}

TEST_F(ServerTest, BadFramesCloseOnlyTheirConnection) {
  // Each frame's comment says what it tests. Only the third, the truncated one, is sent with a
  // half close.
  const std::vector<std::uint8_t> frames[] = {
      {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // malformed body
      {0xFF, 0xFF, 0xFF, 0x7F},                    // length far beyond the limit
      {100, 0, 0, 0, 1, 2, 3},                     // truncated, then the client stops sending
  };
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    EXPECT_TRUE(ServerClosesAfter(server_->Port(), frames[i], i == 2)) << "frame " << i;
    // The logged-in client keeps being served in between.
    net::Reply reply = Call(kIcomm, 301, {{W(admin_)}, {W("select count(*) as N from Users")}});
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(Unpack(reply.result).rows.size(), 1u);
  }
  // One refusal is counted for each of the three frames.
  EXPECT_EQ(server_->RefusedFrames(), 3u);
}

// A client that stalls inside a frame holds the one worker that reads it; every other connection,
// more of them than there are workers, keeps being answered by the rest.
TEST_F(ServerTest, AStalledFrameHoldsOneWorkerOnly) {
  // Only two workers serve the seven connections opened below.
  appserver::ServerSettings settings = settings_;
  settings.workers = 2;
  appserver::Server small(settings, table_, [settings](std::string* e) {
    return kPostgres ? appserver::OpenPostgres(settings.postgres, {}, e)
                     : appserver::OpenSqlite(settings.sqliteFile, {}, e);
  });
  std::string error;
  ASSERT_TRUE(small.Start(&error)) << error;
  // Every client gives up after a few seconds instead of hanging the test.
  const auto connect = [&small](sltest::AppClient& client) {
    if (!client.Connect(small.Port())) return false;
    // A five-second receive timeout makes a starved client fail its call instead of hanging the
    // test.
    const timeval timeout{5, 0};
    return setsockopt(client.Fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
  };
  // Opened before the stall, so that they are idle connections when it starts.
  constexpr int kClients = 6;
  // Six clients, three times the number of workers, all opened before the stall begins.
  std::vector<sltest::AppClient> clients(kClients);
  for (sltest::AppClient& client : clients) ASSERT_TRUE(connect(client));
  sltest::AppClient stalled;
  ASSERT_TRUE(connect(stalled));
  // A frame cut short: the stalled client sends these bytes and then stops.
  const std::uint8_t partial[] = {100, 0, 0, 0, 1, 2, 3};
  ASSERT_EQ(send(stalled.Fd(), partial, sizeof partial, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof partial));
  std::vector<int> answered(kClients, 0);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < 20; ++i) {
        net::Reply reply;
        // Operation 307 needs no login, so each call tests only that a worker answers.
        if (!clients[static_cast<std::size_t>(c)].Call(kIcomm, 307, {}, &reply) || !reply.ok) {
          return;
        }
        ++answered[static_cast<std::size_t>(c)];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // All 120 calls were answered while one worker was held by the stalled frame.
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(answered[static_cast<std::size_t>(c)], 20) << c;
  // Once the stalled client goes, its cut frame is refused and the server stops at once.
  stalled.Close();
  small.Stop();
  // The cut frame counts as one refusal once its client is gone.
  EXPECT_EQ(small.RefusedFrames(), 1u);
}

}  // namespace
}  // namespace appserver_test
