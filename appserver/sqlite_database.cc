// The SQLite connection: one file in WAL mode, shared by the workers of one process (and by other
// processes) through SQLite's own locking with a busy timeout.
//
// Client SQL is held to one read-only statement by three independent checks, because each alone
// has a gap: the statement must be the whole text (a second statement or a comment after the
// first is refused, not ignored); `sqlite3_stmt_readonly` must accept it; and an authorizer,
// active while the client statement is prepared and stepped, allows only reads and denies the
// secret tables, ATTACH (which `sqlite3_stmt_readonly` accepts and which creates files), PRAGMA
// and transaction control. A progress handler enforces the time limit.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "appserver/database.h"
#include "appserver/sql_values.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace appserver {
namespace {

using dataset::FieldType;

// Functions a client statement may not call: they load code or change global state.
constexpr std::string_view kDeniedFunctions[] = {"load_extension", "fts3_tokenizer", "readfile",
                                                 "writefile", "edit"};

bool IsSecretTable(std::string_view table) {
  for (const std::string_view secret : kSecretTables) {
    if (core::EqualsIgnoreCase(table, secret)) return true;
  }
  return false;
}

// Field type and size from a declared column type; kUnknown when the type says nothing (an
// expression), in which case the values decide.
Column ColumnFromDecl(const char* declared) {
  Column column;
  column.type = FieldType::kUnknown;
  if (declared == nullptr) return column;
  const std::string decl = core::AsciiUpper(declared);
  if (decl.find("BIGINT") != std::string::npos) {
    column.type = FieldType::kLargeint;
  } else if (decl.find("INT") != std::string::npos) {
    column.type = FieldType::kInteger;
  } else if (decl.find("DATE") != std::string::npos || decl.find("TIME") != std::string::npos) {
    column.type = FieldType::kDateTime;
  } else if (decl.find("CHAR") != std::string::npos) {
    column.type = FieldType::kString;
    const std::size_t open = decl.find('(');
    if (open != std::string::npos)
      column.size = static_cast<std::uint32_t>(core::LeadingInt(decl.substr(open + 1)));
  } else if (decl.find("TEXT") != std::string::npos || decl.find("CLOB") != std::string::npos) {
    column.type = FieldType::kMemo;
  } else if (decl.find("BLOB") != std::string::npos || decl.find("BYTEA") != std::string::npos) {
    column.type = FieldType::kBlob;
  } else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
             decl.find("DOUB") != std::string::npos || decl.find("NUMERIC") != std::string::npos ||
             decl.find("DECIMAL") != std::string::npos) {
    column.type = FieldType::kFloat;
  }
  return column;
}

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(sqlite3* db, const QueryLimits& limits) : db_(db), limits_(limits) {
    sqlite3_set_authorizer(db_, &SqliteDatabase::Authorize, this);
    sqlite3_progress_handler(db_, 1000, &SqliteDatabase::Progress, this);
  }
  ~SqliteDatabase() override {
    statements_.clear();
    sqlite3_close_v2(db_);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  Dialect dialect() const override { return Dialect::kSqlite; }

  bool Execute(std::string_view sql, std::span<const core::Variant> params, ResultSet* rows,
               std::string* error) override {
    if (rows != nullptr) *rows = ResultSet{};
    if (const auto kept = statements_.find(sql); kept != statements_.end()) {
      return RunKept(kept->second.get(), params, rows, error);
    }
    std::size_t nextParam = 0;
    const char* cursor = sql.data();
    const char* end = sql.data() + sql.size();
    while (cursor < end) {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), &raw, &tail) !=
          SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
      }
      const bool whole = cursor == sql.data() && core::Trim(std::string_view(tail, end)).empty();
      cursor = tail;
      if (raw == nullptr) continue;  // white space or a comment
      if (whole) {
        // A text of one statement is kept for its next call.
        if (statements_.size() >= kKeptStatements) statements_.clear();
        sqlite3_stmt* kept = raw;
        statements_.emplace(std::string(sql), Statement(raw));
        return RunKept(kept, params, rows, error);
      }
      Statement stmt(raw);
      const int count = sqlite3_bind_parameter_count(raw);
      for (int i = 1; i <= count; ++i) {
        if (nextParam >= params.size()) {
          *error = "fewer values than placeholders";
          return false;
        }
        if (!Bind(raw, i, params[nextParam++], error)) return false;
      }
      if (!Run(raw, rows, /*rowLimit=*/0, error)) return false;
    }
    if (nextParam != params.size()) {
      *error = "more values than placeholders";
      return false;
    }
    return true;
  }

  bool QueryClient(std::string_view sql, ResultSet* rows, std::string* error) override {
    *rows = ResultSet{};
    ClientMode mode(this);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) {
      *error = std::string("the statement was refused: ") + sqlite3_errmsg(db_);
      return false;
    }
    if (raw == nullptr) {
      *error = "the statement is empty";
      return false;
    }
    if (!core::Trim(std::string_view(tail, sql.data() + sql.size() - tail)).empty()) {
      *error = "only one statement is allowed, and nothing after it";
      return false;
    }
    if (!sqlite3_stmt_readonly(raw) || sqlite3_column_count(raw) == 0) {
      *error = "only a query that reads is allowed";
      return false;
    }
    deadline_ = limits_.statementTimeoutMs > 0
                    ? std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(limits_.statementTimeoutMs)
                    : std::chrono::steady_clock::time_point::max();
    const bool ok = Run(raw, rows, limits_.rowLimit, error);
    deadline_ = std::chrono::steady_clock::time_point::max();
    return ok;
  }

  bool Begin(std::string* error) override { return Plain("BEGIN IMMEDIATE", error); }
  bool Commit(std::string* error) override { return Plain("COMMIT", error); }
  void Rollback() override {
    std::string ignored;
    if (sqlite3_get_autocommit(db_) == 0) (void)Plain("ROLLBACK", &ignored);
  }

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  // Client rules are on from prepare to the last step; the authorizer also runs when SQLite
  // prepares a statement again after a schema change.
  class ClientMode {
   public:
    explicit ClientMode(SqliteDatabase* db) : db_(db) { db_->client_ = true; }
    ~ClientMode() { db_->client_ = false; }
    ClientMode(const ClientMode&) = delete;
    ClientMode& operator=(const ClientMode&) = delete;

   private:
    SqliteDatabase* db_;
  };

  static int Authorize(void* self, int action, const char* a, const char*, const char*,
                       const char*) {
    auto* db = static_cast<SqliteDatabase*>(self);
    if (!db->client_) return SQLITE_OK;
    switch (action) {
      case SQLITE_SELECT:
      case SQLITE_RECURSIVE:
        return SQLITE_OK;
      case SQLITE_READ:
        return a != nullptr && IsSecretTable(a) ? SQLITE_DENY : SQLITE_OK;
      case SQLITE_FUNCTION:
        for (const std::string_view name : kDeniedFunctions) {
          if (a != nullptr && core::EqualsIgnoreCase(a, name)) return SQLITE_DENY;
        }
        return SQLITE_OK;
      default:
        return SQLITE_DENY;
    }
  }

  static int Progress(void* self) {
    auto* db = static_cast<SqliteDatabase*>(self);
    return std::chrono::steady_clock::now() > db->deadline_ ? 1 : 0;
  }

  // Runs a kept statement with `params` as Execute runs one statement, and leaves it reset with
  // no values bound: a statement left stepped would hold its read transaction open.
  bool RunKept(sqlite3_stmt* stmt, std::span<const core::Variant> params, ResultSet* rows,
               std::string* error) {
    bool ok = true;
    const int count = sqlite3_bind_parameter_count(stmt);
    if (static_cast<std::size_t>(count) > params.size()) {
      *error = "fewer values than placeholders";
      ok = false;
    }
    for (int i = 1; ok && i <= count; ++i) {
      ok = Bind(stmt, i, params[static_cast<std::size_t>(i - 1)], error);
    }
    ok = ok && Run(stmt, rows, /*rowLimit=*/0, error);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (ok && static_cast<std::size_t>(count) != params.size()) {
      *error = "more values than placeholders";
      return false;
    }
    return ok;
  }

  bool Plain(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      *error = message != nullptr ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  bool Bind(sqlite3_stmt* stmt, int index, const core::Variant& value, std::string* error) {
    int rc = SQLITE_OK;
    switch (value.VarType()) {
      case core::kVarEmpty:
      case core::kVarNull:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case core::kVarDate: {
        const std::string text = FormatSqlDateTime(value.ToDate());
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case core::kVarByteString:
      case core::kVarWideString: {
        const std::string text = value.VarType() == core::kVarWideString
                                     ? core::FromUtf16(value.ToWideString(), core::kCodePageUtf8)
                                     : value.ToByteString();
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case core::kVarBoolean:
        rc = sqlite3_bind_int64(stmt, index, value.ToBool() ? 1 : 0);
        break;
      case core::kVarSingle:
      case core::kVarDouble:
      case core::kVarCurrency:
        rc = sqlite3_bind_double(stmt, index, value.ToDouble());
        break;
      case core::kVarByteArray: {
        const auto bytes = value.Bytes();
        rc = sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
      }
      default:
        if (!value.IsNumber()) {
          *error = "a value of type " + std::string(core::Variant::TypeName(value.VarType())) +
                   " cannot be bound";
          return false;
        }
        rc = sqlite3_bind_int64(stmt, index, value.ToInt64());
    }
    if (rc != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  bool Run(sqlite3_stmt* stmt, ResultSet* rows, std::int64_t rowLimit, std::string* error) {
    // The columns are read after the first step: a statement prepared before another connection
    // changed the schema is prepared again inside that step and may answer other columns (a kept
    // "SELECT *" after a column was added).
    int columns = -1;
    bool keep = false;
    std::vector<Column> declared;
    const auto describe = [&] {
      if (columns >= 0) return;
      columns = sqlite3_column_count(stmt);
      keep = rows != nullptr && columns > 0;
      if (!keep) return;
      rows->columns.clear();
      rows->rows.clear();
      for (int i = 0; i < columns; ++i) {
        Column column = ColumnFromDecl(sqlite3_column_decltype(stmt, i));
        column.name = sqlite3_column_name(stmt, i);
        declared.push_back(std::move(column));
      }
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      describe();
      if (!keep) continue;
      if (rowLimit > 0 && static_cast<std::int64_t>(rows->rows.size()) >= rowLimit) {
        *error = "the statement answers more than " + std::to_string(rowLimit) + " rows";
        return false;
      }
      std::vector<core::Variant> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(Value(stmt, i, &declared[i]));
      rows->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      *error = rc == SQLITE_INTERRUPT ? std::string("the statement ran past its time limit")
                                      : std::string(sqlite3_errmsg(db_));
      sqlite3_reset(stmt);
      return false;
    }
    describe();
    if (keep) {
      for (Column& column : declared) {
        if (column.type == FieldType::kUnknown) column.type = FieldType::kString;
      }
      rows->columns = std::move(declared);
    }
    return true;
  }

  // The value of a column; an expression column (no declared type) takes the type of its first
  // non-null value, and a later value of another kind widens it (whole to float, else text).
  static core::Variant Value(sqlite3_stmt* stmt, int i, Column* column) {
    const int kind = sqlite3_column_type(stmt, i);
    if (kind == SQLITE_NULL) return core::Variant::Null();
    if (column->type == FieldType::kDateTime && kind == SQLITE_TEXT) {
      const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      core::DateTime value = 0;
      if (ParseSqlDateTime(text, &value)) return core::Variant::FromDate(value);
      return core::Variant::Null();
    }
    switch (kind) {
      case SQLITE_INTEGER:
        if (column->type == FieldType::kUnknown) column->type = FieldType::kLargeint;
        return core::Variant(static_cast<long long>(sqlite3_column_int64(stmt, i)));
      case SQLITE_FLOAT:
        if (column->type == FieldType::kUnknown || column->type == FieldType::kLargeint) {
          column->type = FieldType::kFloat;
        }
        return core::Variant(sqlite3_column_double(stmt, i));
      case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        if (column->type == FieldType::kUnknown) column->type = FieldType::kBlob;
        return core::Variant::FromBytes(std::vector<std::uint8_t>(data, data + size));
      }
      default: {
        std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        if (column->type == FieldType::kUnknown || column->type == FieldType::kLargeint ||
            column->type == FieldType::kFloat) {
          column->type = FieldType::kString;
        }
        return core::Variant(std::move(text));
      }
    }
  }

  // Server SQL is a small set of fixed texts with bound values (sessions, class metadata, log
  // writes) that runs on every call; preparing the session and metadata statements again each
  // time cost more than running them. Client SQL is never kept: it is prepared under the client
  // rules every time. Texts built with literal values would grow the map without end, hence the
  // bound (when full it starts again).
  static constexpr std::size_t kKeptStatements = 64;

  sqlite3* db_;
  QueryLimits limits_;
  bool client_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::map<std::string, Statement, std::less<>> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, const QueryLimits& limits,
                                     std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    *error = "cannot open the SQLite file " + path + ": " +
             (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 1);
  char* message = nullptr;
  // WAL lets readers run beside the one writer; NORMAL sync is durable at checkpoints, which is
  // what WAL is designed around. Reads go through a memory map rather than a read call per page
  // (the day query of the log touches thousands of scattered pages), and the WAL file is cut back
  // after checkpoints instead of keeping the size of the largest transaction ever written.
  if (sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                   "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-16384; "
                   "PRAGMA journal_size_limit=67108864",
                   nullptr, nullptr, &message) != SQLITE_OK) {
    *error = "cannot prepare the SQLite file " + path + ": " +
             (message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return std::make_unique<SqliteDatabase>(db, limits);
}

}  // namespace appserver
