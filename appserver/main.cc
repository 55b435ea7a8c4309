// sl_appserver: the application server program. Reads its settings, opens the database (creating
// the schema and, when asked, the demo data), serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "appserver/server.h"
#include "appserver/server_setup.h"
#include "appserver/settings.h"

namespace {

// Parses the command line, loads the settings, prepares the database once on a short-lived
// connection, then starts the server and blocks the main thread in sigwait until SIGTERM or SIGINT
// before stopping it. Exit codes follow kUsage: 2 for a wrong argument or bad setting, 1 for a
// database or listener failure, and 0 after a stop.
constexpr const char* kUsage =
    "usage: sl_appserver [--init-demo] [--help]\n"
    "\n"
    "Serves the Icomm and IGeneral objects of the log-query module over TCP, backed by SQLite\n"
    "(default) or PostgreSQL. Creates its tables on first start. --init-demo fills an empty\n"
    "database with demo data (users, rights, a log) first. Stops on SIGTERM or SIGINT.\n"
    "Prints \"listening on ADDRESS:PORT\" once it accepts calls.\n"
    "\n"
    "Exit status: 0 after a clean stop, 1 when the database or the listener fails, 2 for wrong\n"
    "usage or a bad setting.\n"
    "\n"
    "Settings (environment variables):\n";

}  // namespace

int main(int argc, char** argv) {
  bool initDemo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // The usage text is followed by the help for the server's own settings and then for the core
      // settings.
      std::printf("%s%s%s", kUsage, core::SettingsHelp(appserver::kSettings).c_str(),
                  core::SettingsHelp(core::kSettings).c_str());
      return 0;
    }
    if (arg == "--init-demo") {
      initDemo = true;
      continue;
    }
    std::fprintf(stderr, "sl_appserver: unknown argument \"%s\" (see --help)\n", arg.c_str());
    // Any argument other than --help, -h or --init-demo is wrong usage and stops before the
    // settings are read.
    return 2;
  }
  appserver::ServerSettings settings;
  std::string error;
  if (!appserver::LoadServerSettings(&settings, &error)) {
    std::fprintf(stderr, "sl_appserver: bad setting: %s\n", error.c_str());
    return 2;
  }
  // Either the command-line flag or the setting turns on the demo data.
  initDemo = initDemo || settings.initDemo;

  // The signals are taken by sigwait below; blocked before any thread starts so that every
  // thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Without this mask a stop signal could end the process by its default action instead of being
  // returned by sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const appserver::DatabaseFactory factory = appserver::MakeDatabaseFactory(settings);
  {
    // This connection lives only inside the block and is closed before the server opens its own
    // connections through the same factory.
    std::unique_ptr<appserver::Database> db = factory(&error);
    if (db == nullptr) {
      std::fprintf(stderr, "sl_appserver: %s\n", error.c_str());
      return 1;
    }
    bool inserted = false;
    if (!appserver::PrepareDatabase(*db, settings, initDemo, &inserted, &error)) {
      std::fprintf(stderr, "sl_appserver: cannot prepare the database: %s\n", error.c_str());
      return 1;
    }
    if (initDemo) {
      appserver::LogLine(inserted ? "demo data inserted"
                                  : "demo data skipped: the database has users already");
    }
  }
  appserver::OperationTable table;
  appserver::RegisterAllOperations(table);
  appserver::Server server(settings, table, factory);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "sl_appserver: %s\n", error.c_str());
    return 1;
  }
  // The port is read from the server after Start rather than from the settings.
  std::printf("listening on %s:%d\n", settings.address.c_str(), server.Port());
  // Flushed so that a process reading the output through a pipe sees the line at once.
  std::fflush(stdout);
  int received = 0;
  // Returns once one of the blocked signals arrives, with its number in received.
  sigwait(&stopSignals, &received);
  appserver::LogLine(std::string("stopping on ") + strsignal(received));
  server.Stop();
  return 0;
}
