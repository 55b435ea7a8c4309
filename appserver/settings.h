// Settings of the application server sl_appserver (see platform/core/settings.h for how settings
// are read and rendered), and the values one server process runs with.
//
// Every setting of the server is declared here once and listed in kSettings; `LoadServerSettings`
// reads them all and refuses a value that is not valid with a message that names the variable.
// The deployment code page is the platform's SL_CODE_PAGE (platform/core/settings.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/settings.h"

namespace appserver {

inline constexpr core::Setting kAddress{"SL_APPSERVER_ADDRESS", "127.0.0.1",
                                        "IPv4 address on which `sl_appserver` listens"};
inline constexpr core::Setting kPort{
    "SL_APPSERVER_PORT", "20416",
    "TCP port on which `sl_appserver` listens (0: any free port, printed at start)"};
inline constexpr core::Setting kSqliteFile{
    "SL_APPSERVER_SQLITE_FILE", "appserver.db",
    "SQLite database file of `sl_appserver` (created on first start); used when "
    "`SL_APPSERVER_POSTGRES` is empty"};
inline constexpr core::Setting kPostgres{
    "SL_APPSERVER_POSTGRES", "",
    "libpq connection string of the PostgreSQL database of `sl_appserver`; empty: SQLite"};
inline constexpr core::Setting kWorkers{
    "SL_APPSERVER_WORKERS", "8",
    "worker threads of `sl_appserver`, each with its own database connection (1 to 256)"};
inline constexpr core::Setting kMaxFrameBytes{
    "SL_APPSERVER_MAX_FRAME_BYTES", "67108864",
    "largest request frame body `sl_appserver` accepts; a larger one closes the connection"};
inline constexpr core::Setting kStatementTimeoutMs{
    "SL_APPSERVER_STATEMENT_TIMEOUT_MS", "10000",
    "time limit in milliseconds of one client SQL statement (0: none)"};
inline constexpr core::Setting kRowLimit{
    "SL_APPSERVER_ROW_LIMIT", "200000",
    "most rows one client SQL statement may answer; more refuse the statement (0: none)"};
inline constexpr core::Setting kSessionSeconds{
    "SL_APPSERVER_SESSION_SECONDS", "28800",
    "lifetime in seconds of a login session; calls renew it"};
inline constexpr core::Setting kServerCipherKeyText{
    "SL_APPSERVER_CIPHER_KEY_TEXT", "19990415",
    "key text with which `sl_appserver` deciphers general-query arguments; must match "
    "`SL_CIPHER_KEY_TEXT` of the clients"};
inline constexpr core::Setting kLogFunctionCode{
    "SL_APPSERVER_LOG_FUNCTION_CODE", "9801",
    "function code of the log query screen, whose extended right 1 allows clearing logs"};
inline constexpr core::Setting kInitDemo{
    "SL_APPSERVER_INIT_DEMO", "0",
    "1: `sl_appserver` fills an empty database with demo data at start (as `--init-demo`)"};
inline constexpr core::Setting kDemoLogRows{
    "SL_APPSERVER_DEMO_LOG_ROWS", "1000",
    "number of log rows of the demo data, spread over the last 90 days"};

inline constexpr const core::Setting* kSettings[] = {&kAddress,
                                                     &kPort,
                                                     &kSqliteFile,
                                                     &kPostgres,
                                                     &kWorkers,
                                                     &kMaxFrameBytes,
                                                     &kStatementTimeoutMs,
                                                     &kRowLimit,
                                                     &kSessionSeconds,
                                                     &kServerCipherKeyText,
                                                     &kLogFunctionCode,
                                                     &kInitDemo,
                                                     &kDemoLogRows};

struct ServerSettings {
  std::string address = "127.0.0.1";
  int port = 20416;
  std::string sqliteFile = "appserver.db";
  std::string postgres;  // non-empty: PostgreSQL instead of SQLite
  int workers = 8;
  std::size_t maxFrameBytes = 64u << 20;
  int statementTimeoutMs = 10000;
  std::int64_t rowLimit = 200000;
  int sessionSeconds = 28800;
  // Deployment code page of descriptor streams and packets (SL_CODE_PAGE).
  int codePage = 936;
  std::string cipherKeyText = "19990415";
  std::string logFunctionCode = "9801";
  bool initDemo = false;
  int demoLogRows = 1000;
};

// Reads every setting; false with a message naming the variable when a value is not valid.
[[nodiscard]] bool LoadServerSettings(ServerSettings* settings, std::string* error);

}  // namespace appserver
