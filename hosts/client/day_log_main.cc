// sl_client_daylog: logs in to sl_appserver the way the business client does (Linkpool,
// HostShare), loads the log-query module's state and prints one day of log rows as the log screen
// reads them: the log class opened from its descriptor and searched with the screen's condition
// and order, each cell shown as the entity shows it, in the entity's order (its index is the
// class's key, so the server's newest-first order does not survive the load). For the demo and for
// looking at a running server by hand until the screens exist.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "hosts/client/login.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/net/wire.h"

namespace {

constexpr const char* kUsage =
    "usage: sl_client_daylog --port N [--user CODE] [--password-file FILE] [--day YYYY-MM-DD]\n"
    "                        [--type E|P] [--limit N]\n"
    "Logs in to sl_appserver on 127.0.0.1 as CODE (default admin), prints the log rows of the\n"
    "day (default: today) of the kind (E system, P operation; default E) in the log entity's\n"
    "order, at most --limit of them (default 20), then logs out. The password is the first line of "
    "FILE ('-':\n"
    "standard input) or, without --password-file, asked on the terminal without echo; it is\n"
    "never taken from the command line. Exit status: 0 success, 1 the server refused or failed,\n"
    "2 wrong usage.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ReadPassword(const std::string& file, std::string* password) {
  if (file == "-") return static_cast<bool>(std::getline(std::cin, *password));
  if (!file.empty()) {
    std::ifstream in(file);
    return in && std::getline(in, *password);
  }
  if (!isatty(STDIN_FILENO)) return false;
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  std::fputs("password: ", stderr);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  const bool read = static_cast<bool>(std::getline(std::cin, *password));
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fputs("\n", stderr);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t port = 0;
  std::int64_t limit = 20;
  std::string user = "admin", passwordFile, type = "E";
  std::string day = core::FormatDateTime("yyyy-mm-dd", core::Today());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      if (!core::ParseDecimal(value, &port)) return Usage();
    } else if (arg == "--user") {
      user = value;
    } else if (arg == "--password-file") {
      passwordFile = value;
    } else if (arg == "--day") {
      day = value;
    } else if (arg == "--type") {
      type = value;
    } else if (arg == "--limit") {
      if (!core::ParseDecimal(value, &limit) || limit < 0) return Usage();
    } else {
      return Usage();
    }
  }
  core::DateTime parsed = 0;
  if (port <= 0 || port > 65535 || (type != "E" && type != "P") || day.size() != 10 ||
      !core::TryStrToDate(day, &parsed)) {
    return Usage();
  }
  std::string password;
  if (!ReadPassword(passwordFile, &password)) {
    std::fputs("sl_client_daylog: no password (see --password-file)\n", stderr);
    return 2;
  }

  core::SetHostCodePage(936);
  std::string error;
  if (!hostclient::LoginToAppServer("127.0.0.1", static_cast<std::int32_t>(port),
                                    core::Utf8ToHost(user), core::Utf8ToHost(password), "DEMO-PC",
                                    &error)) {
    std::fprintf(stderr, "sl_client_daylog: login refused: %s\n", error.c_str());
    return 1;
  }
  password.assign(password.size(), '\0');
  logquery::ModuleLoad();
  // Message boxes of the module go to the terminal responder, the default of this binary.
  int status = 0;
  {
    // As the log screen searches: the day as "Between", the kind, newest first.
    logquery::TSysClassEntity log(1017);
    const std::string condition = "LogTime Between '" + day + " 00:00:00' And '" + day +
                                  " 23:59:59' And LogType = '" + type + "'";
    if (!log.Init(0) || !log.SearchWhere(condition, "LogTime Desc", 0, 1)) {
      std::fputs("sl_client_daylog: the log search failed\n", stderr);
      status = 1;
    } else {
      std::printf("%s log of %s as %s: %d rows\n", type == "E" ? "System" : "Operation",
                  day.c_str(), user.c_str(), log.RecordCount());
      const logquery::TSysClassDesc& desc = log.ClassDesc();
      std::int64_t shown = 0;
      for (log.First(); !log.Eof(); log.Next()) {
        if (shown++ >= limit) {
          std::printf("  ... %lld more\n", static_cast<long long>(log.RecordCount() - limit));
          break;
        }
        std::string line = " ";
        for (int i = 0; i < desc.PropCount(); ++i) {
          const logquery::TSysPropDesc& prop = *desc.PropAt(i);
          if (prop.Visible) line += " | " + core::HostToUtf8(log.DisplayText(prop));
        }
        std::printf("%s\n", line.c_str());
      }
    }
  }
  logquery::ModuleUnload();
  if (!hostclient::LogoutFromAppServer(&error)) {
    std::fprintf(stderr, "sl_client_daylog: logout: %s\n", error.c_str());
  }
  FreeConnection("127.0.0.1", static_cast<std::int32_t>(port), net::kIcommObjectId);
  return status;
}
