// Database: one connection of the application server to its store, SQLite (the embedded default)
// or PostgreSQL, behind one interface, so that everything above it is written once.
//
// Two kinds of SQL go through it:
//   - the server's own statements (`Execute`), with "?" placeholders bound in order on both
//     stores (PostgreSQL's $n numbering is made here);
//   - SQL text that arrived from a client (`QueryClient`): it runs only as exactly one read-only
//     statement, under the time and row limits the connection was opened with, and can never
//     read the tables that hold password hashes and sessions (kSecretTables). Anything else is
//     refused with a message and leaves the database as it was.
//
// Values (`ResultSet::rows` and bound parameters): Null; whole numbers as int64 (long long);
// reals as double; texts as byte strings in UTF-8; date-times as Variant::FromDate; blobs as byte
// arrays. A bound wide string is stored as UTF-8, a bound boolean as 0/1.
//
// Date-times are stored so that text comparisons with 'YYYY-MM-DD HH:MM:SS' literals select the
// same rows on both stores: text of that form in SQLite, `timestamp` in PostgreSQL.
//
// Thread safety: a Database is one connection and is not thread safe; the server gives every
// worker thread its own. Distinct connections to one store may be used from different threads
// and processes at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/variant.h"
#include "platform/dataset/field_type.h"

namespace appserver {

enum class Dialect { kSqlite, kPostgres };

struct Column {
  std::string name;
  dataset::FieldType type = dataset::FieldType::kString;
  std::uint32_t size = 0;
};

struct ResultSet {
  std::vector<Column> columns;
  std::vector<std::vector<core::Variant>> rows;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;

  // The server's own SQL with "?" placeholders bound in order. `rows` may be null.
  [[nodiscard]] virtual bool Execute(std::string_view sql, std::span<const core::Variant> params,
                                     ResultSet* rows, std::string* error) = 0;

  // Client SQL text: exactly one read-only statement, time and row limits of the connection;
  // secret tables unreadable.
  [[nodiscard]] virtual bool QueryClient(std::string_view sql, ResultSet* rows,
                                         std::string* error) = 0;

  [[nodiscard]] virtual bool Begin(std::string* error) = 0;
  [[nodiscard]] virtual bool Commit(std::string* error) = 0;
  virtual void Rollback() = 0;
};

// Limits that client SQL runs under.
struct QueryLimits {
  int statementTimeoutMs = 10000;  // 0: none
  std::int64_t rowLimit = 100000;  // rows beyond it refuse the statement; 0: none
};

// Tables that client SQL may never read: they hold password hashes and live sessions, and a
// login identifier read there would open another user's session.
inline constexpr std::string_view kSecretTables[] = {"SysPasswords", "SysSessions"};

// The PostgreSQL role under which client SQL runs; created with the schema, without rights on
// the secret tables.
inline constexpr std::string_view kClientRole = "sl_client_reader";

// Opens (creating when missing) the SQLite file in WAL mode with a busy timeout.
std::unique_ptr<Database> OpenSqlite(const std::string& path, const QueryLimits& limits,
                                     std::string* error);
// Connects to PostgreSQL with a libpq connection string. The user must not be a superuser: a
// superuser session could undo the client role from inside client SQL. It needs CREATEROLE when
// the role kClientRole does not exist yet.
std::unique_ptr<Database> OpenPostgres(const std::string& connection, const QueryLimits& limits,
                                       std::string* error);

}  // namespace appserver
