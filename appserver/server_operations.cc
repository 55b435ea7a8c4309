// Handlers of the server's own operations.
#include "appserver/server_operations.h"

#include "appserver/result_packet.h"
#include "appserver/server.h"
#include "appserver/sessions.h"
#include "appserver/settings.h"
#include "appserver/sql_values.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"

namespace appserver {
namespace {

using Args = std::vector<net::Argument>;

// The log rows the server writes itself draw their keys from this property of class 1017.
constexpr std::int32_t kLogClass = 1017;
// Together with kLogClass this names the SysKeys row (ClassId 1017, PropId 0) that WriteLogRow
// draws every LogId from.
constexpr std::int32_t kServerLogKey = 0;

// Returns argument `index` (counted from zero) by reference. A missing argument throws
// OperationError whose message counts from one: index 3 on a two-argument call reads "the call has
// 2 arguments; argument 4 is missing".
const core::Variant& Arg(const Args& args, std::size_t index) {
  if (index >= args.size()) {
    throw OperationError("the call has " + std::to_string(args.size()) + " arguments; argument " +
                         std::to_string(index + 1) + " is missing");
  }
  return args[index].value;
}

// Gives the argument as UTF-8. A wide string is converted from UTF-16, an empty or null value
// gives "", and anything else is read as a byte string in the host code page and converted. A
// missing argument throws, as in Arg.
std::string TextArg(const Args& args, std::size_t index) {
  const core::Variant& value = Arg(args, index);
  if (value.VarType() == core::kVarWideString) {
    return core::FromUtf16(value.ToWideString(), core::kCodePageUtf8);
  }
  if (value.IsEmpty() || value.IsNull()) return {};
  return core::HostToUtf8(value.ToByteString());
}

// Texts go back to the client as UTF-16 variants, the form TextArg checks for first.
core::Variant Wide(const std::string& utf8) {
  return core::Variant(core::ToUtf16(utf8, core::kCodePageUtf8));
}

// An index past the end is ignored without error, so a client that sent fewer arguments simply
// does not receive this output.
void SetByRef(Args& args, std::size_t index, core::Variant value) {
  if (index < args.size()) args[index].value = std::move(value);
}

// Runs client SQL and packs the answer; false with the reason.
bool QueryPacket(CallContext& context, const std::string& sql, core::Variant* packet,
                 std::size_t* rowCount, std::string* error) {
  // `rowCount` is written as soon as the query succeeds, even if packing fails afterwards. Pass
  // null when the count is not wanted.
  ResultSet rows;
  if (!context.db.QueryClient(sql, &rows, error)) return false;
  if (rowCount != nullptr) *rowCount = rows.rows.size();
  return BuildCompressedPacket(rows, context.settings.codePage, packet, error);
}

// Answers 1 as a 16-bit integer whatever the arguments are.
core::Variant Probe(CallContext&, Args&) { return core::Variant(std::int16_t{1}); }

// Arguments 0 to 2 go to Login together with the calling peer and the configured session length.
// The answer flattens result.values into one variant array that alternates key and value ({k1, v1,
// k2, v2}) in the order result.values iterates.
core::Variant LoginOperation(CallContext& context, Args& args) {
  LoginResult result;
  std::string error;
  if (!Login(context.db, TextArg(args, 0), TextArg(args, 1), TextArg(args, 2), CallPeer(),
             context.settings.sessionSeconds, &result, &error)) {
    throw OperationError(error);
  }
  std::vector<core::Variant> items;
  for (const auto& [key, value] : result.values) {
    items.push_back(Wide(key));
    items.push_back(Wide(value));
  }
  return core::Variant::FromVariants(std::move(items));
}

// Argument 0 is handed to Logout. A failure is thrown as OperationError; success answers an empty
// variant.
core::Variant LogoutOperation(CallContext& context, Args& args) {
  std::string error;
  if (!Logout(context.db, TextArg(args, 0), &error)) throw OperationError(error);
  return {};
}

core::Variant ServerDate(CallContext&, Args&) { return core::Variant::FromDate(core::Now()); }

// Argument 1 runs as client SQL. A failure is not thrown: the error text is returned in place of
// the packet, so the client has to tell a text from a packet.
core::Variant ExecSql(CallContext& context, Args& args) {
  core::Variant packet;
  std::string error;
  if (!QueryPacket(context, TextArg(args, 1), &packet, nullptr, &error)) return Wide(error);
  return packet;
}

// Where a key sequence starts: after the highest value the class's table already holds in the
// property's column (demo rows, rows saved before the generator existed), so that a new key never
// meets an old one. Only asked when the sequence has no row yet.
std::int64_t KeyStart(Database& db, std::int32_t classId, std::int32_t propertyId) {
  // When SysKeys already holds the pair, or that lookup fails, this returns 0. In that case
  // NextKeyValue's INSERT does nothing, so the start only matters for a pair seen for the first
  // time.
  const core::Variant key[] = {core::Variant(classId), core::Variant(propertyId)};
  ResultSet rows;
  std::string error;
  if (!db.Execute("SELECT LastValue FROM SysKeys WHERE ClassId = ? AND PropId = ?", key, &rows,
                  &error) ||
      !rows.rows.empty()) {
    return 0;
  }
  // The class's table and the property's column are read from the metadata. An unknown class or
  // property gives start 0.
  if (!db.Execute("SELECT C.TableName, P.FieldName FROM tSysClass C JOIN tSysProp P "
                  "ON P.ClassID = C.ClassID WHERE C.ClassID = ? AND P.PropId = ?",
                  key, &rows, &error) ||
      rows.rows.empty()) {
    return 0;
  }
  const std::string table(core::Trim(rows.rows[0][0].ToByteString()));
  const std::string column(core::Trim(rows.rows[0][1].ToByteString()));
  // Both names are spliced into the SQL text, so each must pass IsPlainIdentifier before the MAX
  // query runs.
  if (!IsPlainIdentifier(table) || !IsPlainIdentifier(column) ||
      !db.Execute("SELECT MAX(" + column + ") FROM " + table, {}, &rows, &error) ||
      rows.rows.empty()) {
    return 0;
  }
  std::int64_t highest = 0;
  const core::Variant& value = rows.rows[0][0];
  // A null, non-integer or negative maximum starts the sequence at 0. For example, a column whose
  // MAX is 57 makes the first generated key 58.
  if (value.IsNull() || !value.TryToInt64(&highest) || highest < 0) return 0;
  return highest;
}

core::Variant NewKeyValue(CallContext& context, Args& args) {
  const std::int32_t classId = Arg(args, 1).ToInt32();
  const std::int32_t propertyId = Arg(args, 2).ToInt32();
  std::int64_t value = 0;
  std::string error;
  // The start is computed on every call, although NextKeyValue only uses it when it creates the
  // pair's row.
  const std::int64_t start = KeyStart(context.db, classId, propertyId);
  if (!NextKeyValue(context.db, classId, propertyId, start, &value, &error)) {
    // The client recognises a failure by this word at the start of the text.
    return Wide("函数GetNewKeyValue执行失败: " + error);
  }
  // A success is answered as decimal text, such as "58", not as an integer variant.
  return Wide(std::to_string(value));
}

// The named queries of the rights screens; the SQL is the client's and runs as client SQL.
core::Variant NamedQuery(CallContext& context, Args& args) {
  // Only these two names are accepted, and the name selects no SQL of its own. Argument 2 holds
  // the SQL, the packet goes back through by-reference argument 3, and the result is 1.
  const std::string name = TextArg(args, 1);
  if (name != "GetOprRightData" && name != "GetOprRightExData") {
    throw OperationError("unknown named query \"" + name + "\"");
  }
  core::Variant packet;
  std::string error;
  if (!QueryPacket(context, TextArg(args, 2), &packet, nullptr, &error)) {
    throw OperationError(name + ": " + error);
  }
  SetByRef(args, 3, std::move(packet));
  return core::Variant(std::int32_t{1});
}

core::Variant WorkflowStatus(CallContext& context, Args& args) {
  // Argument 5 holds the class number, widened to 64 bits for the bound parameter.
  const core::Variant classId(static_cast<long long>(Arg(args, 5).ToInt32()));
  ResultSet rows;
  std::string error;
  if (!context.db.Execute("SELECT KeyField, KeyValue, StateName FROM tWflStatus "
                          "WHERE ClassId = ? ORDER BY KeyValue",
                          std::span(&classId, 1), &rows, &error)) {
    throw OperationError(error);
  }
  // A class with no status rows answers 0 and leaves the by-reference arguments as they were sent.
  if (rows.rows.empty()) return core::Variant(std::int32_t{0});
  // The key field of the first row (the lowest KeyValue, by the ORDER BY) names the packet's key
  // column. Rows with any other key field are dropped by the loop below.
  const std::string keyField = rows.rows[0][0].ToByteString();
  ResultSet status;
  status.columns = {Column{keyField, dataset::FieldType::kString, 100},
                    Column{"StateName", dataset::FieldType::kString, 50}};
  for (auto& row : rows.rows) {
    if (row[0].ToByteString() != keyField) continue;  // one key field per class
    status.rows.push_back({row[1], row[2]});
  }
  core::Variant packet;
  if (!BuildCompressedPacket(status, context.settings.codePage, &packet, &error)) {
    throw OperationError(error);
  }
  // Argument 1 receives the key field name, argument 8 the packet and argument 9 an empty text.
  // The result is the number of status rows packed.
  SetByRef(args, 1, Wide(keyField));
  SetByRef(args, 8, std::move(packet));
  SetByRef(args, 9, Wide(""));
  return core::Variant(static_cast<std::int32_t>(status.rows.size()));
}

core::Variant OperationLog(CallContext& context, Args& args) {
  std::string error;
  // An operation-log row has type "P", with position and content from arguments 1 and 2. A write
  // failure is only logged and answered as -1; it is never thrown.
  if (!WriteLogRow(context.db, *context.session, "P", TextArg(args, 1), TextArg(args, 2), &error)) {
    LogLine("operation log not written: " + error);
    return core::Variant(std::int32_t{-1});
  }
  return core::Variant(std::int32_t{1});
}

core::Variant SystemLog(CallContext& context, Args& args) {
  std::string error;
  // Works like OperationLog with type "E", but the answer is empty whether or not the write
  // succeeded.
  if (!WriteLogRow(context.db, *context.session, "E", TextArg(args, 1), TextArg(args, 2), &error)) {
    LogLine("system log not written: " + error);
  }
  return {};
}

// The date part of a dialog's date text: "YYYY-MM-DD" or "YYYY/MM/DD", a time after it ignored.
bool DayOf(const std::string& text, core::DateTime* day) {
  // Takes the first ten characters of the trimmed text and turns '/' and '.' into '-'. For
  // example, "YYYY/MM/DD hh:mm" becomes "YYYY-MM-DD". Shorter text fails the size check.
  std::string date(core::Trim(text).substr(0, 10));
  for (char& c : date) {
    if (c == '/' || c == '.') c = '-';
  }
  return date.size() == 10 && ParseSqlDateTime(date, day);
}

bool MayClearLogs(CallContext& context, std::string* error) {
  // An administrator may always clear. Any other user needs a tUsrRightFuncEx row for one of his
  // groups that carries the configured log function code and extension code '1'.
  if (context.session->administrator) return true;
  const core::Variant params[] = {core::Variant(static_cast<long long>(context.session->userId)),
                                  core::Variant(context.settings.logFunctionCode)};
  ResultSet rows;
  if (!context.db.Execute("SELECT COUNT(*) FROM tUsrRightFuncEx R JOIN UserGroupUsers S "
                          "ON S.UGrpCode = R.UGrpCode WHERE S.UserID = ? AND R.FunCode = ? "
                          "AND R.FunExCode = '1'",
                          params, &rows, error)) {
    return false;
  }
  if (rows.rows[0][0].ToInt64() > 0) return true;
  *error = "没有清除日志的权限 (no right to clear logs)";
  return false;
}

// IGeneral 316. Refusals are answered in the result arguments, as the screen expects them.
core::Variant ClearLogs(CallContext& context, Args& args) {
  // Argument 2 is the log kind, and arguments 3 and 4 are the first and last day. Every outcome is
  // reported in argument 5 (1 refused, 0 done) and argument 6 (the message); the return value is
  // always empty.
  const std::string kind = TextArg(args, 2);
  std::string error;
  const auto refuse = [&args](const std::string& message) {
    SetByRef(args, 5, core::Variant(std::int32_t{1}));
    SetByRef(args, 6, Wide(message));
    return core::Variant();
  };
  // The checks run in this order: the right, then the kind, then the dates, then the 30-day
  // window. Only the first failure is reported.
  if (!MayClearLogs(context, &error)) return refuse(error);
  if (kind != "E" && kind != "P") return refuse("unknown log kind \"" + kind + "\"");
  core::DateTime begin = 0, end = 0;
  if (!DayOf(TextArg(args, 3), &begin) || !DayOf(TextArg(args, 4), &end)) {
    return refuse("the dates must be written YYYY-MM-DD or YYYY/MM/DD");
  }
  // Entries of the last 30 days are kept, whatever the client checked.
  if (core::Now() <= end + 30) return refuse("出于安全考虑，最近30天内的日志不允许删除。");
  // DateTime counts days, so adding 86399/86400 moves the end bound to the last second of the
  // final day. The begin bound stays at that day's midnight.
  std::vector<core::Variant> params = {core::Variant(kind), core::Variant::FromDate(begin),
                                       core::Variant::FromDate(end + 86399.0 / 86400)};
  std::string sql = "DELETE FROM SysLogs WHERE LogType = ? AND LogTime >= ? AND LogTime <= ?";
  // An administrator clears every organisation's entries; anyone else only his own
  // organisation's.
  if (!context.session->administrator) {
    // The OrgCode parameter is appended last so that it lines up with the placeholder just added.
    sql += " AND OrgCode = ?";
    params.emplace_back(context.session->orgCode);
  }
  // A failing DELETE is also answered as a refusal, carrying the database's message.
  if (!context.db.Execute(sql, params, nullptr, &error)) return refuse(error);
  SetByRef(args, 5, core::Variant(std::int32_t{0}));
  SetByRef(args, 6, Wide(""));
  return {};
}

// IGeneral 349, arguments already deciphered by the dispatcher.
core::Variant GeneralQuery(CallContext& context, Args& args) {
  // A failure puts the message into argument 0 and answers -1. Success clears argument 0, puts the
  // packet into argument 5 and answers the row count.
  const auto fail = [&args](const std::string& message) {
    SetByRef(args, 0, Wide(message));
    return core::Variant(std::int32_t{-1});
  };
  const std::string table(core::Trim(TextArg(args, 2)));
  const std::string columns(core::Trim(TextArg(args, 3)));
  const std::string condition(core::Trim(TextArg(args, 4)));
  // The table and every column are spliced into the SQL as names, so each must pass
  // IsPlainIdentifier. The condition is appended as given and runs as client SQL through
  // QueryPacket.
  if (!IsPlainIdentifier(table)) return fail("\"" + table + "\" is not a table name");
  std::string list;
  if (columns == "*") {
    list = "*";
  } else {
    std::size_t pos = 0;
    // The loop continues while pos <= size so the text after the last comma is read too. For "A,
    // B" (size 4) it reads "A", sets pos to 2, then reads " B" trimmed to "B", sets pos to 5 and
    // stops.
    while (pos <= columns.size()) {
      std::size_t comma = columns.find(',', pos);
      if (comma == std::string::npos) comma = columns.size();
      const std::string column(core::Trim(std::string_view(columns).substr(pos, comma - pos)));
      if (!IsPlainIdentifier(column)) return fail("\"" + column + "\" is not a column name");
      if (!list.empty()) list += ", ";
      list += column;
      pos = comma + 1;
    }
  }
  std::string sql = "SELECT " + list + " FROM " + table;
  if (!condition.empty()) sql += " WHERE " + condition;
  core::Variant packet;
  std::size_t count = 0;
  std::string error;
  if (!QueryPacket(context, sql, &packet, &count, &error)) return fail(error);
  SetByRef(args, 0, Wide(""));
  SetByRef(args, 5, std::move(packet));
  return core::Variant(static_cast<std::int32_t>(count));
}

// Icomm 341: raises the print count and date of the rows of a class that match the client's
// condition. The condition is client SQL, so it never reaches an UPDATE: it selects the key values
// of the rows as one read-only client statement, and the rows are then stamped by their keys with
// bound values.
core::Variant PrintStamp(CallContext& context, Args& args) {
  // Arguments are: 2 the class, 3 the date column, 4 the count column, 5 an optional stamp time
  // (now when empty or null), 6 an optional increment (1 when empty), 7 the condition.
  const core::Variant classId(static_cast<long long>(Arg(args, 2).ToInt32()));
  const std::string dateColumn(core::Trim(TextArg(args, 3)));
  const std::string countColumn(core::Trim(TextArg(args, 4)));
  core::DateTime when = core::Now();
  if (!Arg(args, 5).IsEmpty() && !Arg(args, 5).IsNull()) when = Arg(args, 5).ToDate();
  const std::int64_t increment = Arg(args, 6).IsEmpty() ? 1 : Arg(args, 6).ToInt64();
  const std::string condition(core::Trim(TextArg(args, 7)));
  if ((!dateColumn.empty() && !IsPlainIdentifier(dateColumn)) ||
      (!countColumn.empty() && !IsPlainIdentifier(countColumn))) {
    throw OperationError("the print columns must be plain column names");
  }
  // With neither column named there is nothing to stamp. The call answers empty and leaves the
  // by-reference outputs untouched.
  if (dateColumn.empty() && countColumn.empty()) return {};
  ResultSet found;
  std::string error;
  if (!context.db.Execute("SELECT TableName, KeyFields FROM tSysClass WHERE ClassID = ?",
                          std::span(&classId, 1), &found, &error)) {
    throw OperationError(error);
  }
  if (found.rows.empty()) throw OperationError("class " + classId.ToByteString() + " is unknown");
  const std::string table(core::Trim(found.rows[0][0].ToByteString()));
  std::vector<std::string> keys;
  const std::string keyText = found.rows[0][1].ToByteString();
  // KeyFields is a comma-separated list and empty pieces are skipped, so "A,,B," yields the keys A
  // and B.
  for (std::size_t pos = 0; pos < keyText.size();) {
    std::size_t comma = keyText.find(',', pos);
    if (comma == std::string::npos) comma = keyText.size();
    const std::string key(core::Trim(std::string_view(keyText).substr(pos, comma - pos)));
    if (!key.empty()) keys.push_back(key);
    pos = comma + 1;
  }
  if (!IsPlainIdentifier(table) || keys.empty()) {
    throw OperationError("class " + classId.ToByteString() + " has no table with key fields");
  }
  std::string select = "SELECT ";
  std::string where;
  // The key names build the SELECT list and the UPDATE's WHERE in the same order, so each selected
  // row's values bind to the key placeholders in turn. Keys A and B give "WHERE A = ? AND B = ?".
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!IsPlainIdentifier(keys[i])) throw OperationError("bad key field " + keys[i]);
    select += (i == 0 ? "" : ", ") + keys[i];
    where += (i == 0 ? " WHERE " : " AND ") + keys[i] + " = ?";
  }
  select += " FROM " + table;
  if (!condition.empty()) select += " WHERE " + condition;
  ResultSet rows;
  // The client's condition runs only in this read-only query, before the transaction opens.
  if (!context.db.QueryClient(select, &rows, &error)) throw OperationError(error);
  std::string update = "UPDATE " + table + " SET ";
  std::vector<core::Variant> values;
  if (!dateColumn.empty()) {
    update += dateColumn + " = ?";
    values.push_back(core::Variant::FromDate(when));
  }
  if (!countColumn.empty()) {
    // COALESCE treats a NULL count as 0, so a NULL count raised by an increment of 1 becomes 1.
    update += std::string(dateColumn.empty() ? "" : ", ") + countColumn + " = COALESCE(" +
              countColumn + ", 0) + ?";
    values.emplace_back(static_cast<long long>(increment));
  }
  update += where;
  // All the updates share one transaction. Any failed update or commit rolls back every row
  // stamped so far before the error is thrown.
  if (!context.db.Begin(&error)) throw OperationError(error);
  for (const auto& row : rows.rows) {
    // The SET values come first and the row's key values after them, matching the order of the
    // placeholders in `update`.
    std::vector<core::Variant> params = values;
    params.insert(params.end(), row.begin(), row.end());
    if (!context.db.Execute(update, params, nullptr, &error)) {
      context.db.Rollback();
      throw OperationError(error);
    }
  }
  if (!context.db.Commit(&error)) {
    context.db.Rollback();
    throw OperationError(error);
  }
  SetByRef(args, 1, Wide(""));
  SetByRef(args, 5, core::Variant::FromDate(when));
  // Argument 5 returns the stamp time that was used. Argument 6 returns the number of rows
  // selected, which is also the number stamped.
  SetByRef(args, 6, core::Variant(static_cast<std::int32_t>(rows.rows.size())));
  return {};
}

}  // namespace

bool NextKeyValue(Database& db, std::int32_t classId, std::int32_t propertyId, std::int64_t start,
                  std::int64_t* value, std::string* error) {
  // The INSERT seeds the pair at `start` only when it has no row yet; ON CONFLICT leaves an
  // existing row and its LastValue untouched. For example, a new pair with start 57 is inserted at
  // 57 and then raised to 58, which is returned.
  const core::Variant seed[] = {core::Variant(classId), core::Variant(propertyId),
                                core::Variant(static_cast<long long>(start))};
  const core::Variant key[] = {core::Variant(classId), core::Variant(propertyId)};
  ResultSet rows;
  if (!db.Execute("INSERT INTO SysKeys (ClassId, PropId, LastValue) VALUES (?, ?, ?) "
                  "ON CONFLICT (ClassId, PropId) DO NOTHING",
                  seed, nullptr, error) ||
      !db.Execute("UPDATE SysKeys SET LastValue = LastValue + 1 WHERE ClassId = ? AND PropId = ? "
                  "RETURNING LastValue",
                  key, &rows, error)) {
    return false;
  }
  // RETURNING yields one row when the pair's row exists. Any other count is reported as a failure.
  if (rows.rows.size() != 1) {
    *error = "the key generator has no row";
    return false;
  }
  *value = rows.rows[0][0].ToInt64();
  return true;
}

bool WriteLogRow(Database& db, const Session& session, const std::string& type,
                 const std::string& position, const std::string& content, std::string* error) {
  ResultSet seed;
  // The highest LogId is read on every write but only seeds the generator the first time. With
  // existing rows up to 200, the first generated log id is 201; later ids come from SysKeys alone.
  if (!db.Execute("SELECT COALESCE(MAX(LogId), 0) FROM SysLogs", {}, &seed, error)) return false;
  std::int64_t logId = 0;
  if (!NextKeyValue(db, kLogClass, kServerLogKey, seed.rows[0][0].ToInt64(), &logId, error)) {
    return false;
  }
  // The values follow the column order of the INSERT: id, current time, type, the session's
  // organisation and user, its computer, the calling peer, then position and content.
  const core::Variant row[] = {core::Variant(static_cast<long long>(logId)),
                               core::Variant::FromDate(core::Now()),
                               core::Variant(type),
                               core::Variant(session.orgCode),
                               core::Variant(session.orgName),
                               core::Variant(session.userCode),
                               core::Variant(session.userName),
                               core::Variant(session.computer),
                               core::Variant(CallPeer()),
                               core::Variant(position),
                               core::Variant(content)};
  return db.Execute(
      "INSERT INTO SysLogs (LogId, LogTime, LogType, OrgCode, OrgName, UserCode, "
      "UserName, Computer, LoginPos, LogPosition, LogContent) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      row, nullptr, error);
}

// The third value is -1 for login, logout, the probes, server date and 330. The handlers that read
// context.session (333, 334 and 316) are all registered with a non-negative value.
void RegisterServerOperations(OperationTable& table) {
  table.Add("Icomm", 900, -1, LoginOperation);
  table.Add("Icomm", 901, -1, LogoutOperation);
  table.Add("Icomm", 307, -1, Probe);
  table.Add("IGeneral", 309, -1, Probe);
  table.Add("Icomm", 329, -1, ServerDate);
  table.Add("Icomm", 301, 0, ExecSql);
  table.Add("Icomm", 323, 0, NewKeyValue);
  table.Add("Icomm", 326, 0, NamedQuery);
  // 330 carries the user's number, not a login identifier, and answers only workflow states.
  table.Add("Icomm", 330, -1, WorkflowStatus);
  table.Add("Icomm", 333, 0, OperationLog);
  table.Add("Icomm", 334, 0, SystemLog);
  table.Add("Icomm", 341, 0, PrintStamp);
  table.Add("IGeneral", 316, 0, ClearLogs);
  table.Add("IGeneral", 349, 1, GeneralQuery);
}

}  // namespace appserver
