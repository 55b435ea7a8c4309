// The log query part of the main job (scripts/demo_logquery.sh) against a started sl_appserver on
// SQLite with demo data: the script must pass, and what it claims must be so in its transcripts,
// in the database and in KvNetErr.Log beside its client. A step that goes wrong must end the
// script with a non-zero status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/code_page.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` and the environment `env` on top of ours, without the caller's
// SL_CLIENT_PASSWORD; output to files in `dir`.
Outcome RunProgram(const sltest::TempDir& dir, const std::string& program,
                   const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
  const std::string outPath = dir.Path("run.out");
  const std::string errPath = dir.Path("run.err");
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("SL_CLIENT_PASSWORD");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Outcome run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = sltest::ReadFile(outPath);
  run.err = sltest::ReadFile(errPath);
  return run;
}

// The first line of what `sql` answers on the database `db`, through the sqlite3 program.
std::string Query(const std::string& db, const std::string& sql) {
  const std::string command = "sqlite3 '" + db + "' \"" + sql + "\"";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string text = read ? line : "<nothing>";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The position of `part` in `text` at or after `from`; npos when missing.
std::size_t After(const std::string& text, const std::string& part, std::size_t from) {
  return from == std::string::npos ? from : text.find(part, from);
}

std::string BinDir() {
  const std::string client = CLIENT_PATH;
  return client.substr(0, client.rfind('/'));
}

class DemoLogQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", db_},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", "10000"},
    };
    std::string why;
    ASSERT_TRUE(server_.Start(APPSERVER_PATH, {"--init-demo"}, env, dir_.Path("server.err"), &why))
        << why << "\n"
        << sltest::ReadFile(dir_.Path("server.err"));
  }
  void TearDown() override { (void)server_.Stop(); }

  Outcome Demo(const std::map<std::string, std::string>& env = {}) {
    return RunProgram(dir_, "/bin/bash",
                      {DEMO_SCRIPT, "--bin", BinDir(), "--port", std::to_string(server_.Port()),
                       "--db", db_, "--dir", dir_.Path()},
                      env);
  }

  sltest::TempDir dir_{"sl-demo-logquery-e2e"};
  std::string db_ = dir_.Path("server.db");
  sltest::AppServerProcess server_;
};

TEST_F(DemoLogQueryTest, EveryStepShowsWhatItClaims) {
  const std::string oldE = Query(db_,
                                 "SELECT COUNT(*) FROM SysLogs WHERE LogType = 'E' AND "
                                 "LogTime < datetime('now', '-31 days')");
  ASSERT_NE(oldE, "0") << "the demo data must have system log entries older than 30 days";

  const Outcome run = Demo();
  ASSERT_EQ(run.status, 0) << run.out << "\n" << run.err;

  // The first script: a search, the detail, the refused and the accepted clearing, the entry of
  // the clearing in today's operation log, in that order.
  const std::string log = sltest::ReadFile(dir_.Path("logquery.out"));
  std::size_t at = After(log, "> click actRefresh", 0);
  at = After(log, "  rows: ", at);
  at = After(log, "> dblclick dgrdsearch 1", at);
  at = After(log, "memo memLogContent", at);
  at = After(log, "ended: cancel", at);
  at = After(log, "出于安全考虑，最近30天内的日志不允许删除。", at);
  at = After(log, "[message] answer: yes", at);
  at = After(log, "清除系统日志成功！", at);
  // The demo rows' contents end in " #ID"; the screen's own entry of the clearing does not.
  at = After(log, "> show dgrdsearch", at);
  at = After(log, "| P | 01 | 总公司 | admin | 系统管理员 | ", at);
  at = After(log, " | 系统日志查询 | 清除系统日志成功。\n", at);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_FALSE(Contains(log, "??")) << log;

  // The accepted clearing really emptied its range of system log entries (up to 31 days ago)
  // and kept the last 30 days; its own operation log entry is in the database.
  EXPECT_EQ(Query(db_,
                  "SELECT COUNT(*) FROM SysLogs WHERE LogType = 'E' AND "
                  "date(LogTime) BETWEEN date('now', '-89 days') AND date('now', '-31 days')"),
            "0");
  EXPECT_NE(Query(db_,
                  "SELECT COUNT(*) FROM SysLogs WHERE LogType = 'E' AND "
                  "LogTime > datetime('now', '-29 days')"),
            "0");
  EXPECT_EQ(Query(db_,
                  "SELECT COUNT(*) FROM SysLogs WHERE LogType = 'P' AND "
                  "LogContent = '清除系统日志成功。'"),
            "1");

  // The second script: the operation log cleared while the server refused its entry; the entry is
  // in KvNetErr.Log beside the client, in the host code page, and the viewer showed it.
  const std::string net = sltest::ReadFile(dir_.Path("netlog.out"));
  at = After(net, "清除操作日志成功！", 0);
  at = After(net, "[main window] opened netlog", at);
  at = After(net, "  | 清除操作日志成功。", at);
  EXPECT_NE(at, std::string::npos) << net;
  core::SetHostCodePage(936);
  const std::string file = sltest::ReadFile(dir_.Path("client/KvNetErr.Log"));
  EXPECT_TRUE(Contains(file, core::Utf8ToHost("登录号：admin\r\n"))) << file;
  EXPECT_TRUE(Contains(file, core::Utf8ToHost("位置：记录操作日志\r\n"))) << file;
  EXPECT_TRUE(Contains(file, core::Utf8ToHost("清除操作日志成功。\r\n"))) << file;
  core::SetHostCodePage(0);
  EXPECT_EQ(Query(db_, "SELECT COUNT(*) FROM SysLogs WHERE LogContent = '清除操作日志成功。'"), "0")
      << "the server refused that entry";
  // The refusal was the demo's own and is gone: operation-log rows are taken again.
  EXPECT_EQ(Query(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), "0");
  EXPECT_TRUE(Contains(run.out, "KvNetErr.Log beside the client:")) << run.out;
}

TEST_F(DemoLogQueryTest, AFailingStepEndsTheScriptWithStatusOne) {
  // A refused login: the first client run fails, and nothing after it runs.
  const Outcome wrongPassword = Demo({{"SL_CLIENT_PASSWORD", "wrong"}});
  EXPECT_EQ(wrongPassword.status, 1) << wrongPassword.out;
  EXPECT_TRUE(Contains(wrongPassword.err, "cannot log in")) << wrongPassword.err;
  EXPECT_FALSE(Contains(wrongPassword.out, "The network error log")) << wrongPassword.out;

  // A server that is not there.
  const Outcome unreachable = RunProgram(
      dir_, "/bin/bash",
      {DEMO_SCRIPT, "--bin", BinDir(), "--port", "1", "--db", db_, "--dir", dir_.Path()}, {});
  EXPECT_EQ(unreachable.status, 1) << unreachable.out;
  EXPECT_TRUE(Contains(unreachable.err, "the client ended with status 1")) << unreachable.err;

  // Bad usage.
  const Outcome usage = RunProgram(dir_, "/bin/bash", {DEMO_SCRIPT, "--port", "1"}, {});
  EXPECT_EQ(usage.status, 2) << usage.err;
  EXPECT_TRUE(Contains(usage.err, "usage:")) << usage.err;
}

}  // namespace
