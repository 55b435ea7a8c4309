// sl_client against sl_appserver on SQLite with demo data, run as a separate process by script:
// the login and its failures, where the password comes from, and screens of a module driven
// through the program: the test stand-in of the module (small query screens of the module's form
// framework, one control of each kind) and the real sysLog.so.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace {

struct Result {
  // Stays -1 unless the child exited normally: RunClient copies WEXITSTATUS only when WIFEXITED
  // holds, so a child ended by a signal, including the SIGKILL after the deadline, reports -1.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs sl_client with `args`, the environment `env` on top of ours (without any SL_CLIENT_
// variable of the caller) and standard input from `input`.
Result RunClient(const sltest::TempDir& dir, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& input = "",
                 const std::string& program = CLIENT_PATH) {
  // The child's standard streams go through files in the test directory rather than pipes, so the
  // parent only has to poll for the exit and then read both files whole; each run truncates the
  // previous run's files.
  const std::string inPath = dir.Path("client.in");
  const std::string outPath = dir.Path("client.out");
  const std::string errPath = dir.Path("client.err");
  EXPECT_TRUE(sltest::WriteFile(inPath, input));
  const pid_t pid = fork();
  if (pid == 0) {
    // The caller's SL_CLIENT_PASSWORD is removed before `env` is applied, so the "no password
    // anywhere" case sees none, while a case that needs one passes it in `env` and setenv writes
    // it back.
    unsetenv("SL_CLIENT_PASSWORD");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 when a redirect file cannot be opened and 127 when execv returns; _exit skips the
    // parent's exit handlers and stdio buffers that the fork copied.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // argv[0] is the program path itself; the const_cast is only to match execv's char* array, and
    // the strings stay alive in `program` and `args` until execv replaces the process.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Result result;
  int status = 0;
  // Polls with WNOHANG every 10 ms for up to 120 s; on timeout the child is killed and then reaped
  // with a blocking waitpid so no zombie remains, and the output files are still read and
  // returned.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "sl_client did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = sltest::ReadFile(outPath);
  result.err = sltest::ReadFile(errPath);
  return result;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The position of `part` in `text` at or after `from`; npos when missing.
std::size_t After(const std::string& text, const std::string& part, std::size_t from) {
  // An npos `from` is passed straight through, so in a chain of After calls one missing part turns
  // every later result into npos and a single EXPECT_NE at the end checks that all parts appear in
  // the given order.
  return from == std::string::npos ? from : text.find(part, from);
}

class ClientProgramTest : public ::testing::Test {
 protected:
  // Each test gets its own server on a SQLite file inside the temporary directory, filled by
  // --init-demo with 40 demo log rows; the port is requested as 0 and the real one is read back
  // from Port() after the start.
  void SetUp() override {
    const std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir_.Path("server.db")},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", "40"},
    };
    std::string why;
    // On a failed start the reason and whatever the server wrote to server.err are both printed,
    // since the test cannot go on without a server.
    ASSERT_TRUE(server_.Start(APPSERVER_PATH, {"--init-demo"}, env, dir_.Path("server.err"), &why))
        << why << "\n"
        << sltest::ReadFile(dir_.Path("server.err"));
    port_ = std::to_string(server_.Port());
  }
  // The result of Stop is ignored.
  void TearDown() override { (void)server_.Stop(); }

  // Runs a script as admin with the password from the environment; --echo makes the client print
  // each command as "> command", which the tests use as anchors in the output. Every call
  // overwrites the same script.txt.
  Result Script(const std::string& script, const std::vector<std::string>& extra = {},
                const std::string& module = TEST_SCREENS_PATH) {
    EXPECT_TRUE(sltest::WriteFile(dir_.Path("script.txt"), script));
    std::vector<std::string> args = {
        "--port", port_, "--module", module, "--script", dir_.Path("script.txt"), "--echo"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunClient(dir_, args, {{"SL_CLIENT_PASSWORD", "admin123"}});
  }

  // dir_ is declared before server_, so server_ is destroyed first and the directory it writes
  // into outlives it.
  sltest::TempDir dir_{"sl-client-e2e"};
  sltest::AppServerProcess server_;
  std::string port_;
};

TEST_F(ClientProgramTest, LoginTakesThePasswordFromAFileOrTheEnvironment) {
  // The file ends in a newline; the login can only succeed if that newline is not taken as part of
  // the password.
  ASSERT_TRUE(sltest::WriteFile(dir_.Path("pw"), "admin123\n"));
  const Result fromFile =
      RunClient(dir_, {"--port", port_, "--password-file", dir_.Path("pw"), "login"}, {});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_TRUE(Contains(fromFile.out, "UserCode = admin")) << fromFile.out;
  EXPECT_TRUE(Contains(fromFile.out, "UserId = 1")) << fromFile.out;
  EXPECT_TRUE(Contains(fromFile.out, "logged out")) << fromFile.out;

  const Result fromEnv = RunClient(dir_, {"--port", port_, "--user", "zhangsan", "login"},
                                   {{"SL_CLIENT_PASSWORD", "user123"}});
  EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;
  EXPECT_TRUE(Contains(fromEnv.out, "UserName = 张三")) << fromEnv.out;

  // "-" as the password file reads the password from standard input.
  const Result fromStdin =
      RunClient(dir_, {"--port", port_, "--password-file", "-", "login"}, {}, "admin123\n");
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;

  // The password as the first line of standard input, the script as the rest.
  const Result both = RunClient(dir_,
                                {"--port", port_, "--module", TEST_SCREENS_PATH, "--password-file",
                                 "-", "--script", "-", "--echo"},
                                {}, "admin123\nopen log\nclose\n");
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_TRUE(Contains(both.out, "> open log\n")) << both.out;
  EXPECT_TRUE(Contains(both.out, "[main window] closed: tag 1")) << both.out;
  // The first input line is taken as the password and never reaches the script, so with --echo it
  // does not appear in the output.
  EXPECT_FALSE(Contains(both.out, "admin123")) << "the password is no command";
}

struct LoginFailure {
  const char* name;
  std::vector<std::string> args;  // "PORT" is replaced by the server's port
  std::map<std::string, std::string> env;
  // Expected exit status: in the table 1 for failures after the arguments were accepted (login,
  // connection, module load) and 2 for usage errors.
  int status;
  // A part of standard error to look for; a "PORT" inside it is replaced by the server's port as
  // well.
  std::string message;
};

TEST_F(ClientProgramTest, LoginFailuresExitWithAClearMessage) {
  // A port that nothing listens on: bound and closed again.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // ntohs because sin_port is held in network byte order.
  const std::string deadPort = std::to_string(ntohs(address.sin_port));
  close(probe);

  const LoginFailure cases[] = {
      {"wrong password",
       {"--port", "PORT", "login"},
       {{"SL_CLIENT_PASSWORD", "wrong"}},
       1,
       "cannot log in to 127.0.0.1:PORT as admin"},
      {"unknown user",
       {"--port", "PORT", "--user", "nobody", "login"},
       {{"SL_CLIENT_PASSWORD", "admin123"}},
       1,
       "as nobody"},
      {"unreachable port",
       {"--port", deadPort, "login"},
       {{"SL_CLIENT_PASSWORD", "admin123"}},
       1,
       "cannot log in to 127.0.0.1:" + deadPort},
      {"unreachable port, driver",
       {"--port", deadPort, "--module", TEST_SCREENS_PATH},
       {{"SL_CLIENT_PASSWORD", "admin123"}},
       1,
       "cannot log in"},
      {"password on the command line",
       {"--port", "PORT", "--password", "admin123", "login"},
       {},
       2,
       "--password is not taken"},
      {"no password anywhere", {"--port", "PORT", "login"}, {}, 2, "no password"},
      {"bad port",
       {"--port", "70000", "login"},
       {{"SL_CLIENT_PASSWORD", "x"}},
       2,
       "the port must be a number from 1 to 65535"},
      {"unknown option", {"--colour", "red"}, {}, 2, "unknown option --colour"},
      {"missing module",
       {"--port", "PORT", "--module", "/nonexistent/sysLog.so"},
       {{"SL_CLIENT_PASSWORD", "admin123"}},
       1,
       "cannot load the module /nonexistent/sysLog.so"},
  };
  for (const LoginFailure& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "PORT") arg = port_;
    }
    std::string message = c.message;
    if (const std::size_t at = message.find("PORT"); at != std::string::npos) {
      message.replace(at, 4, port_);
    }
    const Result result = RunClient(dir_, args, c.env);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
    EXPECT_TRUE(Contains(result.err, message)) << c.name << ": " << result.err;
    // No failing case may get as far as a login.
    EXPECT_FALSE(Contains(result.out, "logged in")) << c.name;
  }
}

TEST_F(ClientProgramTest, AScreenIsOpenedDrivenAndClosedThroughTheModuleExports) {
  // One script walks the whole test screen: the listing of screens, a refresh against the server,
  // a modal detail dialog opened by double click, a confirmation answered from the queue, a menu
  // click and a second screen opened with an explicit function code.
  const Result result = Script(
      "screens\n"
      "open log\n"
      "show\n"
      "click actRefresh\n"
      "show dgrdsearch\n"
      "dblclick dgrdsearch 2\n"
      "show\n"
      "click btnOK\n"
      "answer yes\n"
      "set edtUser someone\n"
      "click btnClear\n"
      "show edtUser\n"
      "click mnuHelp\n"
      "close\n"
      "open netlog 9801\n"
      "quit\n");
  ASSERT_EQ(result.status, 0) << result.out << "\n" << result.err;
  const std::string& out = result.out;
  EXPECT_TRUE(Contains(out, "  log  system and operation log query (CreatefrmsysLogQuery)")) << out;
  // The host's tag and function code reach the screen: its activation notice carries both.
  std::size_t at = After(out, "[main window] opened log: tag 1, function code 9801", 0);
  at = After(out, "[main window] activation: 1|9801", at);
  at = After(out, "== form frmTestLogQuery \"测试日志查询\"", at);
  at = After(out, "radio rdoSystem \"系统日志\" (*)", at);
  // The refresh searched the server: rows of the system log with the descriptor's titles.
  at = After(out, "> show dgrdsearch", at);
  at = After(out, "grid dgrdsearch", at);
  at = After(out, "  titles: ", at);
  at = After(out, "> 1: ", at);
  at = After(out, "  rows: ", at);
  // The double click showed the detail dialog modally; the next commands went to it.
  at = After(out, "[modal] frmTestDetail \"日志明细\"", at);
  at = After(out, "== form frmTestDetail \"日志明细\" (modal)", at);
  at = After(out, "memo memContent", at);
  at = After(out, "[modal] frmTestDetail ended: ok", at);
  // The confirmation took the queued answer and cleared the edit.
  at = After(out, "[message] ", at);
  at = After(out, "[message] answer: yes", at);
  at = After(out, "edit edtUser = \"\"", at);
  at = After(out, "[main window] menu: 1:帮助", at);
  at = After(out, "[main window] closed: tag 1", at);
  at = After(out, "[main window] activation: 2|9801", at);
  at = After(out, "[main window] closed: tag 2", at);
  at = After(out, "logged out", at);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_FALSE(Contains(out, "??")) << out;
}

TEST_F(ClientProgramTest, ARefusedScriptCommandStopsTheScriptWithStatusOne) {
  // actDelete is disabled on the test screen, so the second command is refused.
  const Result result = Script("open log\nclick actDelete\nclose\n");
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(Contains(result.out, "?? click actDelete: the action is disabled")) << result.out;
  EXPECT_FALSE(Contains(result.out, "> close")) << "nothing runs after the refusal";
  // The program still closes the screen and logs out.
  EXPECT_TRUE(Contains(result.out, "[main window] closed: tag 1")) << result.out;
  EXPECT_TRUE(Contains(result.out, "logged out")) << result.out;

  // A wrong screen name is a usage error and ends with status 2 rather than 1.
  const Result usage = Script("open nowhere\n");
  EXPECT_EQ(usage.status, 2) << usage.out;
  EXPECT_TRUE(Contains(usage.out, "?? open: no screen \"nowhere\" (log or netlog)")) << usage.out;
}

TEST_F(ClientProgramTest, AMissingExportIsRefusedWithItsName) {
  // A library without the screen exports: the pool library beside the program.
  const std::string library =
      std::string(CLIENT_PATH).substr(0, std::string(CLIENT_PATH).rfind('/')) + "/Linkpool.so";
  const Result result = Script("screens\nopen log\n", {}, library);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(Contains(result.out, "(CreatefrmsysLogQuery, missing)")) << result.out;
  EXPECT_TRUE(Contains(result.out, "(CreatefrmsysNetLogQuery, missing)")) << result.out;
  EXPECT_TRUE(Contains(result.out,
                       "?? the module has no screen log (export CreatefrmsysLogQuery is missing)"))
      << result.out;
}

TEST_F(ClientProgramTest, TheRealNetworkLogScreenShowsAndClearsTheFileBesideTheProgram) {
  // The screen reads KvNetErr.Log beside the program: the program runs from a folder of its own.
  const std::string bin = dir_.Path("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::filesystem::copy_file(CLIENT_PATH, bin + "/sl_client");
  const std::string logFile = bin + "/KvNetErr.Log";
  ASSERT_TRUE(sltest::WriteFile(logFile,
                                "2026-12-01 10:00:00 first refused entry\n"
                                "2026-12-01 10:00:05 second refused entry\n"));
  // The function code the host gives the screen decides its rights: the demo grants the clearing
  // right (extended right 1) on the log query's code only, so the screen opened with the network
  // log's own code may not clear, and opened with the log query's code it may.
  const std::string script =
      "open netlog\nshow\nshow tlbBase\nclose\n"
      "open netlog 9801\nshow tlbBase\nanswer yes\nclick actClear\nshow memError\nclose\n";
  ASSERT_TRUE(sltest::WriteFile(dir_.Path("script.txt"), script));
  const Result result = RunClient(dir_,
                                  {"--port", port_, "--module", SYSLOG_MODULE_PATH, "--script",
                                   dir_.Path("script.txt"), "--echo"},
                                  {{"SL_CLIENT_PASSWORD", "admin123"}}, "", bin + "/sl_client");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string& out = result.out;
  // Opened without a function code the screen got 9802, and with that code actClear is listed as
  // disabled.
  std::size_t at = After(out, "[main window] opened netlog: tag 1, function code 9802", 0);
  at = After(out, "memo memError (2 lines)", at);
  at = After(out, "| 2026-12-01 10:00:00 first refused entry", at);
  at = After(out, "| 2026-12-01 10:00:05 second refused entry", at);
  at = After(out, "actClear(清除, disabled)", at);
  at = After(out, "[main window] closed: tag 1", at);
  at = After(out, "[main window] opened netlog: tag 2, function code 9801", at);
  at = After(out, "actFont(字体) actClear(清除)\n", at);
  at = After(out, "[message] ", at);
  at = After(out, "[message] answer: yes", at);
  at = After(out, "memo memError (0 lines)", at);
  at = After(out, "[main window] closed: tag 2", at);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(logFile));
  // The file must still exist after clearing and must hold no bytes.
  EXPECT_EQ(std::filesystem::file_size(logFile), 0u) << "clearing leaves an empty file";
}

// The day `daysBack` days before today, "yyyy-mm-dd" in local time (the server's demo log lies
// in the last 90 days).
std::string Day(int daysBack) {
  // Goes back daysBack times 86400 seconds from now in time_t arithmetic, then formats the local
  // date; 16 characters leave room for the 10 of "yyyy-mm-dd" and the terminator.
  std::time_t now = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(ClientProgramTest, TheRealLogQueryIsSearchedAndItsDetailShownFromAScript) {
  // The begin date 89 days back stays inside the demo's 90 days; "#1" chooses a user entry by
  // position; the last refresh sets today 00:00:01 as begin and today 00:00:00 as end, so the
  // start lies after the end and the screen must refuse the search with a message.
  const std::string script =
      "open log\n"
      "show\n"
      "set dtpBgnDate \"" +
      Day(89) +
      " 00:00:00\"\n"
      "choose dcmbUserCode #1\n"
      "click actRefresh\n"
      "show dgrdsearch\n"
      "dblclick dgrdsearch 1\n"
      "show\n"
      "close\n"
      "choose dcmbUserCode zhangsan-张三\n"
      "click actRefresh\n"
      "show dgrdsearch\n"
      "set dtpBgnDate \"" +
      Day(0) +
      " 00:00:01\"\n"
      "set dtpEndDate \"" +
      Day(0) +
      " 00:00:00\"\n"
      "click actRefresh\n"
      "quit\n";
  const Result result = Script(script, {}, SYSLOG_MODULE_PATH);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string& out = result.out;
  // The real module's load installed its notice sender: the activation reaches the main window.
  std::size_t at = After(out, "[main window] opened log: tag 1, function code 9801", 0);
  at = After(out, "[main window] activation: 1|9801", at);
  // The screen's own date pickers decide the range: the search panel has none for the time.
  at = After(out, "> show\n", at);
  // The text between "> show\n" and "> set dtpBgnDate" is what the first show printed, where the
  // date pickers must appear and the search panel's time fields must not.
  const std::size_t shown = After(out, "> set dtpBgnDate", at);
  ASSERT_NE(shown, std::string::npos) << out;
  EXPECT_TRUE(Contains(out.substr(at, shown - at), "dtpBgnDate")) << out.substr(at, shown - at);
  EXPECT_FALSE(Contains(out.substr(at, shown - at), "dtpSearchFrom")) << out.substr(at, shown - at);
  at = After(out, "> show dgrdsearch", at);
  at = After(out, "> 1: ", at);
  at = After(out, "[modal] ", at);
  at = After(out, "(modal)", at);
  at = After(out, "memo memLogContent", at);
  at = After(out, "ended: cancel", at);
  // The second grid listing runs up to the next date setting and must hold only zhangsan's rows.
  const std::size_t secondGrid = After(out, "> show dgrdsearch", at);
  const std::size_t secondEnd = After(out, "> set dtpBgnDate", secondGrid);
  ASSERT_NE(secondEnd, std::string::npos) << out;
  const std::string zhangsan = out.substr(secondGrid, secondEnd - secondGrid);
  EXPECT_TRUE(Contains(zhangsan, "| zhangsan |")) << zhangsan;
  EXPECT_FALSE(Contains(zhangsan, "| wangwu |")) << "one user's rows only: " << zhangsan;
  // The message is searched after the second listing, so it belongs to the refresh with the
  // reversed dates.
  at = After(out, "[message] ", secondEnd);
  at = After(out, "开始日期不能大于结束日期！", at);
  at = After(out, "[main window] closed: tag 1", at);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_FALSE(Contains(out, "??")) << out;
}

// Help needs no server and no password, so this test uses a plain TempDir instead of the fixture.
TEST(ClientProgramHelpTest, EveryCommandHasHelp) {
  sltest::TempDir dir("sl-client-help");
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {
      {{"--help"}, "usage: sl_client [OPTIONS] [run]"},
      {{"help"}, "sl_client [OPTIONS] login"},
      {{"help", "login"}, "usage: sl_client [OPTIONS] login"},
      {{"login", "--help"}, "--password-file FILE"},
      {{"run", "--help"}, "SL_CLIENT_PASSWORD"},
  };
  for (const Case& c : cases) {
    const Result result = RunClient(dir, c.args, {});
    EXPECT_EQ(result.status, 0) << c.expected << result.err;
    EXPECT_TRUE(Contains(result.out, c.expected)) << result.out;
  }
  // A help topic that names no command is a usage error with status 2.
  const Result bad = RunClient(dir, {"help", "dance"}, {});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "no command \"dance\"")) << bad.err;
}

}  // namespace
