// The PostgreSQL connection (libpq).
//
// Client SQL goes through the extended query protocol (a parse of its own), which refuses a
// text with more than one statement, inside a READ ONLY transaction with a local
// statement_timeout and under the role kClientRole, which has no rights on the secret tables; the
// transaction is always rolled back. Its set-up, parse and description share one round trip. Rows
// come in single-row mode so that the row limit stops a huge answer early. The server's own
// statements with bound values are kept prepared between calls (RunBound).
//
// PostgreSQL folds unquoted identifiers to lower case, so a column asked for as LogTime comes
// back as "logtime". Answers give column names the spelling of the schema (the mixed-case
// identifiers of every CREATE TABLE run through Execute are kept in SysIdentifiers and loaded at
// connect), as SQLite does, else the spelling of an alias in the statement, else PostgreSQL's.
#include <libpq-fe.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "appserver/database.h"
#include "appserver/sql_values.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace appserver {
namespace {

using dataset::FieldType;

// Type OIDs of pg_type that the answers use.
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23,
              kTextOid = 25, kFloat4Oid = 700, kFloat8Oid = 701, kBpcharOid = 1042,
              kVarcharOid = 1043, kDateOid = 1082, kTimestampOid = 1114, kTimestamptzOid = 1184,
              kNumericOid = 1700;

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Mixed-case identifiers seen in CREATE TABLE texts, by lower-case spelling; shared by the
// connections of the process.
std::mutex identifiersMutex;
std::map<std::string, std::string>& Identifiers() {
  static std::map<std::string, std::string> names;
  return names;
}

std::vector<std::string> MixedCaseWords(std::string_view sql) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'') {  // skip literals
      for (++i; i < sql.size() && sql[i] != '\''; ++i) {
      }
      ++i;
      continue;
    }
    const auto wordChar = [](char ch) {
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
             ch == '_';
    };
    if (!wordChar(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < sql.size() && wordChar(sql[i])) ++i;
    const std::string_view word = sql.substr(start, i - start);
    bool upper = false, lower = false;
    for (const char ch : word) {
      upper = upper || (ch >= 'A' && ch <= 'Z');
      lower = lower || (ch >= 'a' && ch <= 'z');
    }
    if (upper && lower) words.emplace_back(word);
  }
  return words;
}

bool StartsWithCreateTable(std::string_view sql) {
  const std::string head = core::AsciiUpper(core::Trim(sql).substr(0, 40));
  return head.rfind("CREATE TABLE", 0) == 0;
}

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(PGconn* conn, const QueryLimits& limits) : conn_(conn), limits_(limits) {}
  ~PostgresDatabase() override { PQfinish(conn_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  Dialect dialect() const override { return Dialect::kPostgres; }

  bool LoadIdentifiers(std::string* error) {
    Result exists(PQexec(conn_, "SELECT to_regclass('sysidentifiers') IS NOT NULL"));
    if (PQresultStatus(exists.get()) != PGRES_TUPLES_OK) return Fail(exists.get(), error);
    if (std::string_view(PQgetvalue(exists.get(), 0, 0)) != "t") return true;
    Result names(PQexec(conn_, "SELECT Name FROM SysIdentifiers"));
    if (PQresultStatus(names.get()) != PGRES_TUPLES_OK) return Fail(names.get(), error);
    std::lock_guard lock(identifiersMutex);
    for (int r = 0; r < PQntuples(names.get()); ++r) {
      const std::string name = PQgetvalue(names.get(), r, 0);
      Identifiers()[core::AsciiLower(name)] = name;
    }
    return true;
  }

  bool Execute(std::string_view sql, std::span<const core::Variant> params, ResultSet* rows,
               std::string* error) override {
    if (rows != nullptr) *rows = ResultSet{};
    int count = 0;
    const std::string text = NumberPlaceholders(sql, &count);
    if (static_cast<std::size_t>(count) != params.size()) {
      *error = "the statement has " + std::to_string(count) + " placeholders for " +
               std::to_string(params.size()) + " values";
      return false;
    }
    Result result;
    if (count == 0) {
      // Several statements in one text (the schema) only travel by the simple protocol.
      result.reset(PQexec(conn_, text.c_str()));
    } else {
      std::vector<std::string> storage(params.size());
      std::vector<const char*> values(params.size());
      std::vector<int> lengths(params.size()), formats(params.size());
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (!ParamText(params[i], &storage[i], &formats[i], error)) return false;
        const bool isNull = params[i].IsNull() || params[i].IsEmpty();
        values[i] = isNull ? nullptr : storage[i].data();
        lengths[i] = static_cast<int>(storage[i].size());
      }
      result = RunBound(text, count, values.data(), lengths.data(), formats.data());
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return Fail(result.get(), error);
    if (rows != nullptr && status == PGRES_TUPLES_OK) Collect(result.get(), text, rows);
    if (StartsWithCreateTable(sql)) RememberIdentifiers(sql);
    return true;
  }

  bool QueryClient(std::string_view sql, ResultSet* rows, std::string* error) override {
    *rows = ResultSet{};
    const std::string text(sql);
    if (core::Trim(text).empty()) {
      *error = "the statement is empty";
      return false;
    }
    // The extended protocol refuses a second statement but not a comment after a ";"; refuse
    // that too, as SQLite does.
    const std::size_t end = StatementEnd(text);
    if (end != std::string::npos && !core::Trim(std::string_view(text).substr(end + 1)).empty()) {
      *error = "only one statement is allowed, and nothing after it";
      return false;
    }
    const bool ok = StartClient(text, error) && RunClient(text, rows, error);
    Abort();
    return ok;
  }

  bool Begin(std::string* error) override { return Command("BEGIN", error); }
  bool Commit(std::string* error) override { return Command("COMMIT", error); }
  void Rollback() override { Abort(); }

 private:
  // Opens the client statement's transaction (read only, local statement time-out, the client
  // role), parses the statement and describes it, in one round trip to the server: the commands
  // go as one pipeline, and the server skips every command after one that fails. The statement
  // only runs after its description has shown that it reads (RunClient).
  bool StartClient(const std::string& text, std::string* error) {
    const std::string timeout =
        "SET LOCAL statement_timeout = " + std::to_string(limits_.statementTimeoutMs);
    const std::string role = "SET LOCAL ROLE " + std::string(kClientRole);
    const char* const setUp[] = {"BEGIN READ ONLY", timeout.c_str(), role.c_str()};
    bool sent = PQenterPipelineMode(conn_) != 0;
    for (const char* command : setUp) {
      sent = sent && PQsendQueryParams(conn_, command, 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    sent = sent && PQsendPrepare(conn_, "", text.c_str(), 0, nullptr) &&
           PQsendDescribePrepared(conn_, "") && PQpipelineSync(conn_);
    // Per command its result, then the end of the pipeline. Every result is read, failed or
    // not, so that the connection leaves pipeline mode clean.
    constexpr int kCommands = 5;
    std::vector<Result> results;
    bool synced = false;
    if (sent) {
      // A NULL ends each command's results; more of them than commands means nothing is coming.
      for (int ends = 0; !synced && ends <= kCommands;) {
        PGresult* raw = PQgetResult(conn_);
        if (raw == nullptr) {
          if (PQstatus(conn_) == CONNECTION_BAD) break;
          ++ends;
          continue;
        }
        if (PQresultStatus(raw) == PGRES_PIPELINE_SYNC) {
          synced = true;
          PQclear(raw);
        } else if (results.size() < kCommands) {
          results.emplace_back(raw);
        } else {
          PQclear(raw);
        }
      }
    }
    if (!synced || results.size() != kCommands || PQexitPipelineMode(conn_) == 0) {
      Fail(nullptr, error);
      // Whatever is left is read so that the connection can leave pipeline mode; Abort then
      // ends the transaction, or the connection is gone.
      for (int i = 0; i < 64 && PQexitPipelineMode(conn_) == 0; ++i) {
        if (PGresult* raw = PQgetResult(conn_)) {
          PQclear(raw);
        } else if (PQstatus(conn_) == CONNECTION_BAD) {
          break;
        }
      }
      return false;
    }
    // The first failure is the answer; the commands after it were skipped.
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (PQresultStatus(results[i].get()) == PGRES_COMMAND_OK) continue;
      Fail(results[i].get(), error);
      if (i == 3) *error = "the statement was refused: " + *error;
      return false;
    }
    if (PQnfields(results[4].get()) == 0) {
      *error = "only a query that reads is allowed";
      return false;
    }
    return true;
  }

  bool RunClient(const std::string& text, ResultSet* rows, std::string* error) {
    if (PQsendQueryPrepared(conn_, "", 0, nullptr, nullptr, nullptr, 0) == 0 ||
        PQsetSingleRowMode(conn_) == 0) {
      *error = PQerrorMessage(conn_);
      Drain();
      return false;
    }
    bool ok = true;
    bool haveColumns = false;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result part(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (!ok) continue;  // drain after a failure
      if (status == PGRES_SINGLE_TUPLE) {
        if (!haveColumns) {
          Columns(raw, text, rows);
          haveColumns = true;
        }
        if (limits_.rowLimit > 0 &&
            static_cast<std::int64_t>(rows->rows.size()) >= limits_.rowLimit) {
          *error = "the statement answers more than " + std::to_string(limits_.rowLimit) + " rows";
          PQrequestCancel(conn_);
          ok = false;
          continue;
        }
        AppendRow(raw, 0, rows);
      } else if (status == PGRES_TUPLES_OK) {
        if (!haveColumns) {
          Columns(raw, text, rows);
          haveColumns = true;
        }
      } else {
        const std::string state = Field(raw, PG_DIAG_SQLSTATE);
        ok = false;
        if (state == "57014") {
          *error = "the statement ran past its time limit";
        } else {
          Fail(raw, error);
        }
      }
    }
    if (!ok) rows->rows.clear();
    return ok;
  }

  static std::string Field(const PGresult* result, int code) {
    const char* value = PQresultErrorField(result, code);
    return value != nullptr ? value : "";
  }

  void Drain() {
    while (PGresult* raw = PQgetResult(conn_)) PQclear(raw);
  }

  void Abort() {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    Result result(PQexec(conn_, "ROLLBACK"));
  }

  bool Command(const char* sql, std::string* error) {
    Result result(PQexec(conn_, sql));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return Fail(result.get(), error);
    return true;
  }

  bool Fail(const PGresult* result, std::string* error) {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
    *error = std::string(core::Trim(*message != '\0' ? message : PQerrorMessage(conn_)));
    return false;
  }

  static bool ParamText(const core::Variant& value, std::string* text, int* format,
                        std::string* error) {
    *format = 0;
    switch (value.VarType()) {
      case core::kVarEmpty:
      case core::kVarNull:
        return true;
      case core::kVarDate:
        *text = FormatSqlDateTime(value.ToDate());
        return true;
      case core::kVarByteString:
        *text = value.ToByteString();
        return true;
      case core::kVarWideString:
        *text = core::FromUtf16(value.ToWideString(), core::kCodePageUtf8);
        return true;
      case core::kVarBoolean:
        *text = value.ToBool() ? "1" : "0";
        return true;
      case core::kVarSingle:
      case core::kVarDouble:
      case core::kVarCurrency: {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.ToDouble());
        *text = buffer;
        return true;
      }
      case core::kVarByteArray: {
        const auto bytes = value.Bytes();
        text->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        *format = 1;
        return true;
      }
      default:
        if (!value.IsNumber()) {
          *error = "a value of type " + std::string(core::Variant::TypeName(value.VarType())) +
                   " cannot be bound";
          return false;
        }
        *text = std::to_string(value.ToInt64());
        return true;
    }
  }

  void RememberIdentifiers(std::string_view sql) {
    for (const std::string& word : MixedCaseWords(sql)) {
      {
        std::lock_guard lock(identifiersMutex);
        Identifiers()[core::AsciiLower(word)] = word;
      }
      const char* values[] = {word.c_str()};
      Result ignored(PQexecParams(conn_,
                                  "INSERT INTO SysIdentifiers (Name) VALUES ($1) "
                                  "ON CONFLICT DO NOTHING",
                                  1, nullptr, values, nullptr, nullptr, 0));
    }
  }

  // The spelling of a folded column name: as the schema spells it (which is what SQLite answers
  // for a plain column), else as written in the statement (an alias).
  static std::string Spelling(const std::string& folded, const std::string& sql) {
    {
      std::lock_guard lock(identifiersMutex);
      const auto it = Identifiers().find(folded);
      if (it != Identifiers().end()) return it->second;
    }
    for (const std::string& word : MixedCaseWords(sql)) {
      if (core::EqualsIgnoreCase(word, folded)) return word;
    }
    return folded;
  }

  static void Columns(const PGresult* result, const std::string& sql, ResultSet* rows) {
    rows->columns.clear();
    const int fields = PQnfields(result);
    for (int i = 0; i < fields; ++i) {
      Column column;
      column.name = Spelling(PQfname(result, i), sql);
      const Oid type = PQftype(result, i);
      switch (type) {
        case kInt8Oid:
          column.type = FieldType::kLargeint;
          break;
        case kInt2Oid:
        case kInt4Oid:
          column.type = FieldType::kInteger;
          break;
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid:
          column.type = FieldType::kFloat;
          break;
        case kBoolOid:
          column.type = FieldType::kBoolean;
          break;
        case kDateOid:
        case kTimestampOid:
        case kTimestamptzOid:
          column.type = FieldType::kDateTime;
          break;
        case kByteaOid:
          column.type = FieldType::kBlob;
          break;
        case kVarcharOid:
        case kBpcharOid: {
          column.type = FieldType::kString;
          const int modifier = PQfmod(result, i);
          if (modifier > 4) column.size = static_cast<std::uint32_t>(modifier - 4);
          break;
        }
        case kTextOid:
          // A text column of a table is long text; a text expression is a plain string, as
          // SQLite types it.
          column.type = PQftable(result, i) != InvalidOid ? FieldType::kMemo : FieldType::kString;
          break;
        default:
          column.type = FieldType::kString;
      }
      rows->columns.push_back(std::move(column));
    }
  }

  static void AppendRow(const PGresult* result, int r, ResultSet* rows) {
    std::vector<core::Variant> row;
    row.reserve(rows->columns.size());
    for (int i = 0; i < static_cast<int>(rows->columns.size()); ++i) {
      if (PQgetisnull(result, r, i)) {
        row.push_back(core::Variant::Null());
        continue;
      }
      const char* text = PQgetvalue(result, r, i);
      const std::size_t length = static_cast<std::size_t>(PQgetlength(result, r, i));
      switch (rows->columns[i].type) {
        case FieldType::kLargeint:
        case FieldType::kInteger: {
          std::int64_t value = 0;
          (void)core::ParseDecimal(std::string_view(text, length), &value);
          row.emplace_back(static_cast<long long>(value));
          break;
        }
        case FieldType::kFloat:
          row.emplace_back(std::strtod(text, nullptr));
          break;
        case FieldType::kBoolean:
          row.emplace_back(text[0] == 't');
          break;
        case FieldType::kDateTime: {
          core::DateTime value = 0;
          row.push_back(ParseSqlDateTime(std::string_view(text, length), &value)
                            ? core::Variant::FromDate(value)
                            : core::Variant::Null());
          break;
        }
        case FieldType::kBlob: {
          std::size_t size = 0;
          unsigned char* bytes =
              PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
          row.push_back(core::Variant::FromBytes(std::vector<std::uint8_t>(bytes, bytes + size)));
          PQfreemem(bytes);
          break;
        }
        default:
          row.emplace_back(std::string(text, length));
      }
    }
    rows->rows.push_back(std::move(row));
  }

  static void Collect(const PGresult* result, const std::string& sql, ResultSet* rows) {
    Columns(result, sql, rows);
    const int count = PQntuples(result);
    rows->rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) AppendRow(result, r, rows);
  }

  // Server statements with bound values (sessions, class metadata) are a small set of fixed
  // texts run on every call; parsing and planning the session's five-table join again each time
  // cost more than running it. So they are kept prepared, by text, while no transaction is open:
  // a kept statement whose table changed fails once with "cached plan must not change result
  // type" (SQLSTATE 0A000), which outside a transaction aborts nothing, so it is dropped and the
  // text runs unprepared. Inside a transaction that failure would abort the transaction; texts
  // run there are never kept. Client SQL never comes here.
  Result RunBound(const std::string& text, int count, const char* const* values, const int* lengths,
                  const int* formats) {
    const auto unprepared = [&] {
      return Result(PQexecParams(conn_, text.c_str(), count, nullptr, values, lengths, formats, 0));
    };
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return unprepared();
    auto kept = kept_.find(text);
    if (kept == kept_.end()) {
      if (kept_.size() >= kKeptStatements) {
        // Texts built with literal values would grow the set without end: start again.
        Result dropped(PQexec(conn_, "DEALLOCATE ALL"));
        kept_.clear();
      }
      const std::string name = "sl_kept_" + std::to_string(nextKept_++);
      Result made(PQprepare(conn_, name.c_str(), text.c_str(), count, nullptr));
      // A text that does not prepare fails the same way when it runs, with the same message.
      if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) return unprepared();
      kept = kept_.emplace(text, name).first;
    }
    Result result(PQexecPrepared(conn_, kept->second.c_str(), count, values, lengths, formats, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
        Field(result.get(), PG_DIAG_SQLSTATE) == "0A000") {
      Result dropped(PQexec(conn_, ("DEALLOCATE " + kept->second).c_str()));
      kept_.erase(kept);
      return unprepared();
    }
    return result;
  }

  static constexpr std::size_t kKeptStatements = 64;

  PGconn* conn_;
  QueryLimits limits_;
  std::map<std::string, std::string, std::less<>> kept_;  // text -> prepared statement name
  std::uint64_t nextKept_ = 0;
};

void IgnoreNotice(void*, const char*) {}

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& connection, const QueryLimits& limits,
                                       std::string* error) {
  PGconn* conn = PQconnectdb(connection.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    *error = "cannot connect to PostgreSQL: " +
             std::string(core::Trim(conn != nullptr ? PQerrorMessage(conn) : "out of memory"));
    PQfinish(conn);
    return nullptr;
  }
  // NOTICEs ("relation already exists, skipping") would go to standard error otherwise.
  PQsetNoticeProcessor(conn, &IgnoreNotice, nullptr);
  PGresult* set = PQexec(conn, "SET client_encoding = 'UTF8'; SET datestyle = 'ISO, YMD'");
  const bool setOk = PQresultStatus(set) == PGRES_COMMAND_OK;
  PQclear(set);
  if (!setOk) {
    *error = "cannot set up the PostgreSQL session: " + std::string(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  // A superuser session can take its rights back from inside one read-only statement
  // (set_config('session_authorization', ...) followed by a query run at run time), so the role
  // of client SQL would protect nothing: the server connects only as an ordinary role.
  PGresult* super = PQexec(conn, "SELECT rolsuper FROM pg_roles WHERE rolname = session_user");
  const bool isSuper = PQresultStatus(super) == PGRES_TUPLES_OK && PQntuples(super) == 1 &&
                       std::string_view(PQgetvalue(super, 0, 0)) == "t";
  const std::string user = PQuser(conn);
  PQclear(super);
  if (isSuper) {
    *error = "the PostgreSQL user " + user +
             " is a superuser; connect as a role without superuser rights (it needs CREATEROLE "
             "once, to create the role of client SQL)";
    PQfinish(conn);
    return nullptr;
  }
  auto db = std::make_unique<PostgresDatabase>(conn, limits);
  if (!db->LoadIdentifiers(error)) return nullptr;
  return db;
}

}  // namespace appserver
