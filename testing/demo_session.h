// sl_appserver on SQLite with demo data in a test's folder, logged in as the demo administrator,
// with the business client's session in HostShare and the module loaded on it: what the
// end-to-end tests of the screens start from. Header-only; the test links the host share, the
// connection library and the module.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/net/wire.h"
#include "testing/app_client.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace sltest {

class DemoSession {
 public:
  DemoSession() = default;
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;
  ~DemoSession() { Stop(); }

  // Starts `program` with `logRows` demo log rows, its database and error output in `dir`, and
  // `moreEnv` over its other settings, waiting up to `limit` for it to listen (filling a large
  // log takes a while); on failure `*why` says what went wrong (with the server's error output).
  [[nodiscard]] bool Start(const std::string& program, const TempDir& dir, int logRows,
                           std::string* why, const std::map<std::string, std::string>& moreEnv = {},
                           std::chrono::seconds limit = std::chrono::seconds(120)) {
    core::SetHostCodePage(936);
    std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir.Path("server.db")},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", std::to_string(logRows)},
    };
    for (const auto& [name, value] : moreEnv) env[name] = value;
    if (!server_.Start(program, {"--init-demo"}, env, dir.Path("server.err"), why, limit)) {
      *why += "\n" + ReadFile(dir.Path("server.err"));
      return false;
    }
    started_ = true;
    AppClient client;
    if (!client.Connect(server_.Port())) {
      *why = "no connection to the server";
      return false;
    }
    const std::string login = client.Login("admin", "admin123", why);
    if (login.empty()) return false;
    ResetHostShare();
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", login.c_str());
    SetStringByName("UserId", "1");
    SetStringByName("OrgCode", "01");
    SetStringByName("DutyCode", "DT01");
    logquery::ModuleLoad();
    return true;
  }

  // Unloads the module, clears the session, frees the pooled connections and stops the server.
  void Stop() {
    if (logquery::ModuleLoaded()) logquery::ModuleUnload();
    if (!started_) return;
    started_ = false;
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    FreeConnection("127.0.0.1", server_.Port(), net::kIGeneralObjectId);
    (void)server_.Stop();
    core::SetHostCodePage(0);
  }

  int Port() const { return server_.Port(); }

 private:
  AppServerProcess server_;
  bool started_ = false;
};

}  // namespace sltest
