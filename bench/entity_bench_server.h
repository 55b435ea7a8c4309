// sl_appserver with demo data started once per benchmark program, and the module loaded with an
// administrator's session on it, for the benchmarks of the entity layer. The database file stays
// in a temporary folder for the life of the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "hosts/client/host_share_setup.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "testing/app_client.h"
#include "testing/app_server_process.h"
#include "testing/temp_dir.h"

namespace bench {

class EntityBenchServer {
 public:
  // Starts the server with `rows` demo log rows and loads the module; aborts the program when
  // that fails, as a benchmark without its server measures nothing.
  explicit EntityBenchServer(int rows) {
    core::SetHostCodePage(936);
    const std::map<std::string, std::string> env = {
        {"SL_APPSERVER_SQLITE_FILE", dir_.Path("server.db")},
        {"SL_APPSERVER_PORT", "0"},
        {"SL_APPSERVER_WORKERS", "2"},
        {"SL_APPSERVER_DEMO_LOG_ROWS", std::to_string(rows)},
        {"SL_APPSERVER_ROW_LIMIT", "0"},
    };
    std::string why;
    if (!server_.Start(APPSERVER_PATH, {"--init-demo"}, env, dir_.Path("server.err"), &why,
                       std::chrono::seconds(3600))) {
      std::fprintf(stderr, "sl_appserver did not start: %s\n", why.c_str());
      std::exit(1);
    }
    sltest::AppClient client;
    std::string error;
    const std::string login =
        client.Connect(server_.Port()) ? client.Login("admin", "admin123", &error) : "";
    if (login.empty()) {
      std::fprintf(stderr, "login failed: %s\n", error.c_str());
      std::exit(1);
    }
    ResetHostShare();
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", login.c_str());
    SetStringByName("UserId", "1");
    SetStringByName("OrgCode", "01");
    logquery::ModuleLoad();
  }
  ~EntityBenchServer() {
    logquery::ModuleUnload();
    (void)server_.Stop();
  }

 private:
  sltest::TempDir dir_{"sl-entity-bench"};
  sltest::AppServerProcess server_;
};

}  // namespace bench
