// sl_appserver as a process: start-up with demo data, a clean stop on SIGTERM, sessions and the
// key generator shared by two server processes on one database, and the exit statuses of bad
// settings and an unreachable database. SQLite always; PostgreSQL in the peer build.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/core/date_time.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "testing/app_client.h"
#include "testing/app_server_process.h"
#include "testing/postgres_server.h"
#include "testing/temp_dir.h"

#if defined(APPSERVER_TEST_POSTGRES)
// In the PostgreSQL build the fixture and its tests take another suite name, and SetUp takes the
// PostgreSQL branch.
#define AppServerE2eTest PostgresAppServerE2eTest
#endif

namespace {

using sltest::kIcomm;
using sltest::U8;
using sltest::W;

// Runs the program to its end with `arg`; its exit status and standard output.
int RunOnce(const std::string& arg, std::string* out) {
  // Standard error goes to /dev/null, so `out` collects standard output only. `arg` reaches the
  // shell unquoted.
  std::FILE* pipe = popen((std::string(APPSERVER_PATH) + " " + arg + " 2>/dev/null").c_str(), "r");
  // A failed popen answers -1, the same as a program ended by a signal. Callers only compare
  // against 0 or 2.
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AppServerE2eTest : public ::testing::Test {
 protected:
  // Each test gets its own database: a SQLite file in its own temporary folder, or a freshly
  // started PostgreSQL server.
  void SetUp() override {
#if defined(APPSERVER_TEST_POSTGRES)
    std::string why;
    // An assertion failing in SetUp skips the test body.
    ASSERT_TRUE(postgres_.Start(&why)) << why;
    env_["SL_APPSERVER_POSTGRES"] = postgres_.ConnectionString();
#else
    env_["SL_APPSERVER_SQLITE_FILE"] = dir_.Path("server.db");
#endif
    // Port "0" lets the server choose its port, which the tests read back through Port().
    env_["SL_APPSERVER_PORT"] = "0";
    env_["SL_APPSERVER_WORKERS"] = "4";
    env_["SL_APPSERVER_DEMO_LOG_ROWS"] = "500";
  }

  // Only the first start in a test passes --init-demo. A second process or a restart reuses the
  // same env_, and so the same database and data.
  bool StartServer(sltest::AppServerProcess* server, std::vector<std::string> args = {}) {
    std::string why;
    const bool ok = server->Start(APPSERVER_PATH, args, env_, dir_.Path("server.err"), &why);
    // EXPECT rather than ASSERT, with the server's stderr file added to the message. Callers wrap
    // the answer in ASSERT_TRUE to stop the test.
    EXPECT_TRUE(ok) << why << "\n" << sltest::ReadFile(dir_.Path("server.err"));
    return ok;
  }

  sltest::TempDir dir_{"sl-appserver-e2e"};
  std::map<std::string, std::string> env_;
#if defined(APPSERVER_TEST_POSTGRES)
  sltest::PostgresServer postgres_;
#endif
};

TEST_F(AppServerE2eTest, ServesADayOfLogRowsAndStopsCleanlyOnSigterm) {
  sltest::AppServerProcess server;
  ASSERT_TRUE(StartServer(&server, {"--init-demo"}));
  sltest::AppClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  std::string error;
  const std::string login = client.Login("admin", "admin123", &error);
  ASSERT_FALSE(login.empty()) << error;
  // Yesterday's date, used as the bounds 00:00:00 to 23:59:59 of the query below.
  const std::string day = core::FormatDateTime("yyyy-mm-dd", core::Today() - 1);
  net::Reply reply;
  ASSERT_TRUE(
      client.Call(kIcomm, 301,
                  {{W(login)},
                   {W("select LogTime, UserCode, LogContent from SysLogs where LogTime "
                      "Between '" +
                      day + " 00:00:00' And '" + day + " 23:59:59' order by LogTime Desc")}},
                  &reply));
  ASSERT_TRUE(reply.ok);
  core::Variant bytes;
  dataset::Packet packet;
  // The result is first decompressed to bytes, then decoded into rows. Either step fails with its
  // reason in `error`.
  ASSERT_TRUE(dataset::DecompressPacket(reply.result, &bytes, &error)) << error;
  ASSERT_TRUE(dataset::DecodePacket(bytes.Bytes(), &packet, &error)) << error;
  ASSERT_FALSE(packet.rows.empty()) << "500 rows over 90 days leave none for a day?";
  for (const auto& row : packet.rows) {
    // Column 0 is LogTime, the first selected column, and every row must fall on `day`.
    EXPECT_EQ(core::FormatDateTime("yyyy-mm-dd", row.values[0].ToDate()), day);
  }
  client.Close();
  // Timed from before Stop: the server must end with status 0 within five seconds and write
  // "stopping on" to its stderr.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0) << sltest::ReadFile(dir_.Path("server.err"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(sltest::ReadFile(dir_.Path("server.err")).find("stopping on"), std::string::npos);
}

// Two server processes on one database: a login made through one serves on the other, and the
// key generator never hands out a number twice across them.
TEST_F(AppServerE2eTest, TwoProcessesShareSessionsAndKeys) {
  sltest::AppServerProcess first, second;
  ASSERT_TRUE(StartServer(&first, {"--init-demo"}));
  ASSERT_TRUE(StartServer(&second));
  sltest::AppClient one, two;
  ASSERT_TRUE(one.Connect(first.Port()));
  ASSERT_TRUE(two.Connect(second.Port()));
  // The login is made through the first process only.
  const std::string login = one.Login("zhangsan", "user123");
  ASSERT_FALSE(login.empty());
  std::set<std::int64_t> keys;
  std::vector<std::thread> threads;
  // One vector per thread, so the threads share no container. They are merged into `keys` only
  // after join.
  std::vector<std::int64_t> got[2];
  for (int side = 0; side < 2; ++side) {
    // `side` is captured by value so each thread keeps its own index; the rest is shared by
    // reference.
    threads.emplace_back([&, side] {
      sltest::AppClient client;
      if (!client.Connect(side == 0 ? first.Port() : second.Port())) return;
      for (int i = 0; i < 40; ++i) {
        net::Reply reply;
        if (!client.Call(
                kIcomm, 323,
                {{W(login)}, {core::Variant(std::int32_t{1023})}, {core::Variant(std::int32_t{2})}},
                &reply) ||
            !reply.ok) {
          // A thread that meets a failure stops early, and the shortfall shows up as a size other
          // than 40 below.
          return;
        }
        got[side].push_back(std::stoll(U8(reply.result)));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& values : got) {
    EXPECT_EQ(values.size(), 40u);
    keys.insert(values.begin(), values.end());
  }
  // Eighty distinct values out of 2 × 40 leaves no room for a duplicate, within one process or
  // across both.
  EXPECT_EQ(keys.size(), 80u) << "a key was handed out twice";
  // The session lives in the database: the other process knows it, and a logout through one
  // ends it for both.
  net::Reply reply;
  // The second process accepts a login it never issued itself.
  ASSERT_TRUE(two.Call(kIcomm, 333, {{W(login)}, {W("title")}, {W("via the second")}}, &reply));
  EXPECT_TRUE(reply.ok);
  ASSERT_TRUE(one.Call(kIcomm, 901, {{W(login)}}, &reply));
  ASSERT_TRUE(two.Call(kIcomm, 333, {{W(login)}, {W("title")}, {W("after logout")}}, &reply));
  // After the call through the first process, the second process now refuses the same login.
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_EQ(second.Stop(), 0);
}

// A restart in the middle of a session: the client's next call fails on the dead connection, a
// fresh connection to the restarted server goes on with the same login, since sessions live in
// the database.
TEST_F(AppServerE2eTest, ASessionOutlivesARestartOfTheServer) {
  sltest::AppServerProcess server;
  ASSERT_TRUE(StartServer(&server, {"--init-demo"}));
  sltest::AppClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  const std::string login = client.Login("alice", "user123");
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(server.Stop(), 0);
  net::Reply reply;
  // The server has stopped, so the call on the old connection fails.
  EXPECT_FALSE(client.Call(kIcomm, 307, {}, &reply)) << "the old connection is gone";
  // The same object starts again without --init-demo on the same database. The session rows made
  // before the stop are still there.
  ASSERT_TRUE(StartServer(&server));
  // A new connection is needed. With port 0 the restarted server may listen on a different port.
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(client.Call(kIcomm, 307, {}, &reply));
  EXPECT_TRUE(reply.ok);
  ASSERT_TRUE(
      client.Call(kIcomm, 333, {{W(login)}, {W("title")}, {W("after the restart")}}, &reply));
  EXPECT_TRUE(reply.ok) << U8(core::Variant(reply.error));
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(AppServerE2eTest, BadSettingsAndAnUnreachableDatabaseEndWithAMessage) {
  struct Case {
    const char* name;
    const char* value;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"SL_APPSERVER_PORT", "70000", 2, "SL_APPSERVER_PORT"},
      {"SL_APPSERVER_WORKERS", "none", 2, "SL_APPSERVER_WORKERS"},
      {"SL_APPSERVER_POSTGRES", "host=127.0.0.1 port=1 connect_timeout=5", 1,
       "cannot connect to PostgreSQL"},
      {"SL_APPSERVER_SQLITE_FILE", "/nonexistent-folder/x.db", 1, "cannot open the SQLite file"},
  };
  for (const Case& c : cases) {
    // Each case starts from the fixture's settings without the PostgreSQL connection, then sets
    // its own variable. In either build, only the PostgreSQL row then points at PostgreSQL.
    std::map<std::string, std::string> env = env_;
    env.erase("SL_APPSERVER_POSTGRES");
    env[c.name] = c.value;
    std::string why;
    sltest::AppServerProcess server;
    // A stderr file per case, named after the variable, so one case's messages never mix with
    // another's.
    const std::string log = dir_.Path(std::string(c.name) + ".err");
    EXPECT_FALSE(server.Start(APPSERVER_PATH, {}, env, log, &why)) << c.name;
    // Bad settings must end with status 2 and an unreachable database with status 1. Start's `why`
    // carries the status as "status N".
    EXPECT_NE(why.find("status " + std::to_string(c.status)), std::string::npos) << why;
    EXPECT_NE(sltest::ReadFile(log).find(c.says), std::string::npos) << sltest::ReadFile(log);
  }
  std::string help;
  // --help ends with 0 and lists the variables. An unknown option ends with 2, the same as a bad
  // setting.
  EXPECT_EQ(RunOnce("--help", &help), 0);
  EXPECT_NE(help.find("SL_APPSERVER_SQLITE_FILE"), std::string::npos);
  EXPECT_NE(help.find("SL_CODE_PAGE"), std::string::npos);
  std::string wrong;
  EXPECT_EQ(RunOnce("--bogus", &wrong), 2);
}

}  // namespace
