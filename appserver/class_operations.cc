// Class operations: descriptors, reads, searches, saving and stamp refresh.
#include "appserver/class_operations.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appserver/database.h"
#include "appserver/metadata.h"
#include "appserver/result_packet.h"
#include "appserver/settings.h"
#include "logquery/entity/class_desc.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "platform/net/wire.h"

namespace appserver {
namespace {

using logquery::DataTypeGroup;
using logquery::TSysClassDesc;
using logquery::TSysPropDesc;

// A failure that goes back to the client as the operation's text result.
struct ClassError {
  // Kept in UTF-8 until TextResult turns it into the UTF-16 text answer.
  std::string text;  // UTF-8
};

core::Variant TextResult(std::string_view utf8) {
  return core::Variant(core::ToUtf16(utf8, core::kCodePageUtf8));
}

// index counts from 0, but the message counts from 1. OperationError is not a ClassError, so
// WithTextErrors lets it pass on as an exception.
const core::Variant& Arg(std::vector<net::Argument>& args, std::size_t index) {
  if (index >= args.size()) {
    throw OperationError("missing argument " + std::to_string(index + 1));
  }
  return args[index].value;
}

// Only numeric variants that fit in 32 bits are accepted; a text such as "5" is refused even
// though it could be converted.
std::int32_t IntArg(std::vector<net::Argument>& args, std::size_t index) {
  std::int32_t value = 0;
  const core::Variant& v = Arg(args, index);
  if (!v.IsNumber() || !v.TryToInt32(&value)) {
    throw OperationError("argument " + std::to_string(index + 1) + " must be an integer");
  }
  return value;
}

// Texts arrive as UTF-16; SQL and the database speak UTF-8.
std::string TextArg(std::vector<net::Argument>& args, std::size_t index) {
  // Empty and null give an empty text, so optional texts may be sent as null; any other type, byte
  // strings included, is refused.
  const core::Variant& v = Arg(args, index);
  if (v.IsEmpty() || v.IsNull()) return {};
  if (v.VarType() != core::kVarWideString) {
    throw OperationError("argument " + std::to_string(index + 1) + " must be a text");
  }
  return core::FromUtf16(v.ToWideString(), core::kCodePageUtf8);
}

// Stored names reach SQL unquoted, so they must be plain identifiers whatever the metadata holds.
bool IsPlainIdentifier(std::string_view name) {
  // ASCII letters or underscore first, then digits too, at most 63 characters: "tSysWhere" passes,
  // while "2x", "a.b" and "a b" fail.
  if (name.empty() || name.size() > 63) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Throws a ClassError, so a bad stored name becomes the operation's text answer rather than an
// exception.
std::string Identifier(std::string_view name) {
  if (!IsPlainIdentifier(name)) {
    throw ClassError{"数据类定义中的名称无效：" + std::string(name)};
  }
  return std::string(name);
}

// Two failures are told apart: the store failing to read the class, and the read succeeding while
// stored stays null because the class does not exist. Texts are converted to the settings' code
// page.
std::unique_ptr<StoredClass> LoadClass(CallContext& ctx, std::int32_t classId, int langType,
                                       bool captions = true) {
  std::unique_ptr<StoredClass> stored;
  std::string error;
  if (!LoadStoredClass(ctx.db, classId, langType, ctx.settings.codePage, &stored, &error,
                       captions)) {
    throw ClassError{"读取数据类定义失败：" + error};
  }
  if (stored == nullptr) throw ClassError{"数据类不存在：" + std::to_string(classId)};
  return stored;
}

// what names the data in the error; when the value is not a byte array, error stays empty and that
// case is named instead.
std::vector<std::uint8_t> Inflate(const core::Variant& compressed, const char* what) {
  core::Variant plain;
  std::string error;
  if (!compressed.IsByteArray() || !dataset::DecompressPacket(compressed, &plain, &error)) {
    throw ClassError{std::string(what) + "无法解压：" + (error.empty() ? "不是字节数组" : error)};
  }
  const auto bytes = plain.Bytes();
  return {bytes.begin(), bytes.end()};
}

core::Variant Deflate(std::span<const std::uint8_t> bytes) {
  return core::Variant::FromBytes(dataset::DeflateBytes(bytes), 0);
}

// The descriptor a client sent, and the stored class it names.
struct ClientClass {
  // sent is used only for its ids, FromText and property conditions; names, types and keys always
  // come from stored.
  TSysClassDesc sent{0, 0};
  std::unique_ptr<StoredClass> stored;
};

// The stored class is loaded by the id and language that the client's descriptor names, so a
// descriptor can only reach classes that exist in the metadata.
ClientClass DecodeClientClass(CallContext& ctx, const core::Variant& compressed) {
  ClientClass result;
  const std::vector<std::uint8_t> bytes = Inflate(compressed, "数据类描述");
  std::string error;
  if (!result.sent.TryLoadFromBytes(bytes, false, &error)) {
    throw ClassError{"数据类描述无效：" + error};
  }
  // Reads, searches and saves use the stored class for names, types, keys and conditions only;
  // its captions would cost two more queries on every call.
  result.stored = LoadClass(ctx, result.sent.ClassID(), result.sent.LangType(), false);
  return result;
}

// Example: a property whose DataType falls in the stamp group becomes a kDateTime field, and any
// group not listed becomes a kString.
dataset::FieldType FieldTypeOf(const TSysPropDesc& prop) {
  switch (logquery::GroupOfDataType(prop.DataType)) {
    case DataTypeGroup::kInteger:
      return dataset::FieldType::kInteger;
    case DataTypeGroup::kDecimal:
      return dataset::FieldType::kFloat;
    case DataTypeGroup::kMoney:
      return dataset::FieldType::kCurrency;
    case DataTypeGroup::kDateTime:
    case DataTypeGroup::kStamp:
      return dataset::FieldType::kDateTime;
    case DataTypeGroup::kDate:
      return dataset::FieldType::kDate;
    case DataTypeGroup::kTime:
      return dataset::FieldType::kTime;
    case DataTypeGroup::kPlain:
      return dataset::FieldType::kBlob;
    case DataTypeGroup::kLongText:
      return dataset::FieldType::kMemo;
    default:
      return dataset::FieldType::kString;
  }
}

// Trims first, so the prefix match in ColumnsOf is unaffected by surrounding spaces or by case.
std::string UpperAscii(std::string_view text) { return core::AsciiUpper(core::Trim(text)); }

// ---- 303 / 304 ----------------------------------------------------------------------------

struct Select {
  std::string sql;
  // In SELECT order, so result column i belongs to columns[i] in PacketOf.
  std::vector<const TSysPropDesc*> columns;
};

// The properties a column list names; empty, "*" and the timing list mean all of them.
std::vector<const TSysPropDesc*> ColumnsOf(const TSysClassDesc& desc, std::string_view list) {
  std::vector<const TSysPropDesc*> columns;
  const std::string_view trimmed = core::Trim(list);
  // The timing list is compared after trimming here, whereas SearchClass compares it untrimmed to
  // decide on timing mode.
  if (trimmed.empty() || trimmed == "*" || trimmed == kTimingColumns) {
    for (int i = 1; i <= desc.PropCount(); ++i) columns.push_back(desc.PropByNo(i));
    return columns;
  }
  const std::string tablePrefix = UpperAscii(desc.TableName()) + ".";
  std::string_view rest = trimmed;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view name = core::Trim(rest.substr(0, comma));
    // Example: "sysLogs.usercode" becomes "SYSLOGS.USERCODE", which starts with "SYSLOGS.", so the
    // lookup uses "usercode" and finds UserCode.
    if (UpperAscii(name).starts_with(tablePrefix)) name.remove_prefix(tablePrefix.size());
    const TSysPropDesc* prop = desc.PropByColumn(name);
    if (prop == nullptr) throw ClassError{"数据类中没有这一列：" + std::string(name)};
    columns.push_back(prop);
    // A trailing comma leaves an empty name on the next pass, which finds no property and is
    // refused.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return columns;
}

// Example: condition LogType = 'E', order LogTime desc and no property conditions give SELECT
// LogId, ..., LogContent FROM SysLogs WHERE (LogType = 'E') ORDER BY LogTime desc. Each term is
// parenthesised, so an OR inside one term cannot escape the AND.
Select BuildSelect(CallContext& ctx, const ClientClass& cls, std::string_view columnList,
                   std::string_view condition, std::string_view order) {
  const TSysClassDesc& stored = cls.stored->desc;
  const int codePage = ctx.settings.codePage;
  Select select;
  select.columns = ColumnsOf(stored, columnList);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < select.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += Identifier(select.columns[i]->FieldName);
  }
  // The client's replacement source is client SQL like its condition; it only ever runs inside
  // the read-only statement below.
  const std::string fromText = core::ToUtf8(cls.sent.Rec().FromText, codePage);
  // FromText arrives in the settings' code page and was converted to UTF-8 above; an empty or
  // blank one falls back to the validated table name.
  sql += " FROM ";
  sql += core::Trim(fromText).empty() ? Identifier(stored.TableName()) : fromText;

  std::vector<std::string> terms;
  if (!core::Trim(condition).empty()) terms.emplace_back(condition);
  // Property conditions: those the client sent in a full descriptor, else the stored ones.
  const TSysClassDesc& conditions = cls.sent.PropCount() > 0 ? cls.sent : stored;
  // Stored and sent conditions are in the code page and are converted to UTF-8 before they join
  // the WHERE clause.
  for (int i = 0; i < conditions.PropCount(); ++i) {
    const std::string& text = conditions.PropAt(i)->Condition;
    if (!core::Trim(text).empty()) terms.push_back(core::ToUtf8(text, codePage));
  }
  for (std::size_t i = 0; i < terms.size(); ++i) {
    sql += i == 0 ? " WHERE (" : " AND (";
    sql += terms[i];
    sql += ")";
  }
  const std::string_view orderText = core::Trim(order);
  if (!orderText.empty()) {
    const std::string upper = core::AsciiUpper(orderText);
    // The check ignores case, so "order by LogId" is kept as it is rather than given a second
    // ORDER BY.
    sql += upper.starts_with("ORDER BY") ? " " : " ORDER BY ";
    sql += orderText;
  }
  select.sql = std::move(sql);
  return select;
}

// Converts a database value (UTF-8 texts) to what the packet field of `type` stores.
core::Variant PacketValue(const core::Variant& value, dataset::FieldType type, int codePage) {
  // Null and empty both become packet nulls. Text fields get dates formatted as text and byte
  // strings converted from UTF-8 to the code page; all other values pass through unchanged.
  if (value.IsNull() || value.IsEmpty()) return core::Variant::Null();
  switch (dataset::StorageOf(type)) {
    case dataset::StorageClass::kText: {
      std::string utf8;
      if (value.IsDate())
        return core::Variant(core::FormatDateTime("yyyy-mm-dd hh:nn:ss", value.ToDate()));
      if (!value.TryToByteString(&utf8)) return value;
      return core::Variant(core::FromUtf8(utf8, codePage));
    }
    case dataset::StorageClass::kDate:
      if (value.VarType() == core::kVarByteString) {
        // Dates kept as text are ASCII 'YYYY-MM-DD HH:MM:SS'.
        core::DateTime date = 0;
        // Example: the text "2026-12-01 08:00:00" becomes a date variant; a text that does not
        // parse is kept as it is.
        if (value.TryToDate(&date)) return core::Variant::FromDate(date);
      }
      return value;
    default:
      return value;
  }
}

// The rows as a data packet whose fields are the class's properties: names in the class's own
// spelling (PostgreSQL answers folded names) and types from DataType, not from the store.
std::vector<std::uint8_t> PacketOf(CallContext& ctx, const Select& select, ResultSet& rows) {
  // The database answer must have exactly one column per selected property, since the columns are
  // matched by position.
  if (rows.columns.size() != select.columns.size()) throw ClassError{"查询结果的列数不对"};
  for (std::size_t i = 0; i < select.columns.size(); ++i) {
    const TSysPropDesc& prop = *select.columns[i];
    Column& column = rows.columns[i];
    column.name = prop.FieldName;
    // Size counts bytes at two per character: a MaxLength of 20 gives 40, and 0 is used for
    // non-string fields and unknown lengths.
    column.type = FieldTypeOf(prop);
    // Characters of the class, bytes in a double-byte code page; longer values widen it.
    column.size = column.type == dataset::FieldType::kString && prop.MaxLength > 0
                      ? static_cast<std::uint32_t>(prop.MaxLength) * 2
                      : 0;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  // The packet's code page is the settings' one, which is the page PacketValue converts texts to.
  if (!BuildPacket(rows, ctx.settings.codePage, &bytes, &error)) {
    throw ClassError{"无法生成数据包：" + error};
  }
  return bytes;
}

// Every statement that contains client text runs through QueryClient; the save path uses Execute
// with parameters instead.
ResultSet RunSelect(CallContext& ctx, const Select& select) {
  ResultSet rows;
  std::string error;
  if (!ctx.db.QueryClient(select.sql, &rows, &error)) throw ClassError{"查询失败：" + error};
  return rows;
}

// Argument 1 is the descriptor and argument 2 the condition; it selects every property with no
// order and answers only the compressed packet.
core::Variant ReadClass(CallContext& ctx, std::vector<net::Argument>& args) {
  const ClientClass cls = DecodeClientClass(ctx, Arg(args, 1));
  const Select select = BuildSelect(ctx, cls, "", TextArg(args, 2), "");
  ResultSet rows = RunSelect(ctx, select);
  return Deflate(PacketOf(ctx, select, rows));
}

core::Variant SearchClass(CallContext& ctx, std::vector<net::Argument>& args) {
  // Taken before the descriptor is decoded, so the gap to built also covers loading the stored
  // class.
  const core::DateTime received = core::Now();
  const std::string columns = TextArg(args, 2);
  const bool timing = columns == kTimingColumns;
  const ClientClass cls = DecodeClientClass(ctx, Arg(args, 1));
  const Select select = BuildSelect(ctx, cls, columns, TextArg(args, 3), TextArg(args, 4));
  const core::DateTime built = core::Now();
  ResultSet rows = RunSelect(ctx, select);
  const core::DateTime queried = core::Now();
  const std::vector<std::uint8_t> packet = PacketOf(ctx, select, rows);
  const core::DateTime packed = core::Now();
  core::Variant compressed = Deflate(packet);
  // Arguments 1 to 4 are descriptor, columns, condition and order.
  if (!timing) {
    // Every row the statement matched is in the packet (the row limit refuses rather than cuts).
    return core::Variant::FromVariants(
        {std::move(compressed), core::Variant(static_cast<std::int32_t>(rows.rows.size()))});
  }
  return core::Variant::FromVariants(
      {std::move(compressed), core::Variant::FromDate(received), core::Variant::FromDate(built),
       core::Variant::FromDate(queried), core::Variant::FromDate(packed),
       core::Variant::FromDate(core::Now())});
}

// ---- 305 / 306 ----------------------------------------------------------------------------

// A packet value as the database takes it: texts in UTF-8.
core::Variant DatabaseValue(const core::Variant& value, int codePage) {
  // Byte strings are converted from the packet's code page to UTF-8, booleans become 1 or 0,
  // currency and single become doubles, and the small integer types widen to 64 bits; dates,
  // doubles and nulls pass through.
  switch (value.VarType()) {
    case core::kVarByteString:
      return core::Variant(core::ToUtf8(value.ToByteString(), codePage));
    case core::kVarBoolean:
      return core::Variant(value.ToBool() ? 1 : 0);
    case core::kVarCurrency:
    case core::kVarSingle:
      return core::Variant(value.ToDouble());
    case core::kVarSmallint:
    case core::kVarInteger:
    case core::kVarShortint:
    case core::kVarByte:
    case core::kVarWord:
    case core::kVarLongword:
      return core::Variant(static_cast<long long>(value.ToInt64()));
    default:
      return value;
  }
}

struct Mapping {
  // Parallel to packet.fields: keyFields indexes into props as well as into each row's values.
  std::vector<const TSysPropDesc*> props;  // per packet field; null: a display-only field
  std::vector<std::size_t> keyFields;      // packet field index of each key column
};

// Example: a class 7 packet with tableid, swherename and swheretxt maps each field to its
// property, and every key property of the class must appear among them, or the save is refused.
Mapping MapFields(const TSysClassDesc& stored, const dataset::Packet& packet) {
  Mapping map;
  for (const dataset::FieldDesc& field : packet.fields) {
    // Name columns ("Code$") and the selection column are made for display, never stored.
    if (!field.name.empty() && field.name.back() == '$') {
      map.props.push_back(nullptr);
      continue;
    }
    const TSysPropDesc* prop = stored.PropByColumn(field.name);
    if (prop == nullptr) throw ClassError{"数据类中没有这一列：" + field.name};
    // Called only to validate the name and throw when it is not a plain identifier; the returned
    // copy is not used.
    Identifier(prop->FieldName);
    map.props.push_back(prop);
  }
  const std::vector<const TSysPropDesc*> keys = KeyProps(stored);
  if (keys.empty())
    throw ClassError{"数据类没有主键，不能保存：" + std::to_string(stored.ClassID())};
  for (const TSysPropDesc* key : keys) {
    std::size_t found = map.props.size();
    for (std::size_t i = 0; i < map.props.size(); ++i) {
      // No break, so if a key property were mapped twice, the last field would be used.
      if (map.props[i] == key) found = i;
    }
    if (found == map.props.size()) throw ClassError{"变更数据缺少主键列：" + key->FieldName};
    map.keyFields.push_back(found);
  }
  return map;
}

std::string KeyWhere(const Mapping& map, const std::vector<core::Variant>& values, int codePage,
                     std::vector<core::Variant>* params) {
  std::string where;
  // Placeholders and parameters are appended in step; callers must have pushed any SET parameters
  // first, because the WHERE parameters follow them.
  for (std::size_t k = 0; k < map.keyFields.size(); ++k) {
    where += k == 0 ? " WHERE " : " AND ";
    where += map.props[map.keyFields[k]]->FieldName + " = ?";
    params->push_back(DatabaseValue(values[map.keyFields[k]], codePage));
  }
  return where;
}

void Exec(CallContext& ctx, const std::string& sql, const std::vector<core::Variant>& params,
          ResultSet* rows = nullptr) {
  std::string error;
  // Every store failure during a save becomes a ClassError, which makes InTransaction roll back.
  if (!ctx.db.Execute(sql, params, rows, &error)) throw ClassError{"保存失败：" + error};
}

// Exactly one row must match the original key: 0 means the row is gone, and more than 1 means the
// key does not identify a single row.
void RequireRow(CallContext& ctx, const std::string& table, const Mapping& map,
                const std::vector<core::Variant>& originals, int codePage) {
  std::vector<core::Variant> params;
  const std::string where = KeyWhere(map, originals, codePage, &params);
  ResultSet rows;
  Exec(ctx, "SELECT COUNT(*) FROM " + table + where, params, &rows);
  std::int64_t count = 0;
  if (rows.rows.empty() || !rows.rows[0][0].TryToInt64(&count) || count != 1) {
    throw ClassError{"记录已被其他用户修改或删除，保存失败"};
  }
}

void ApplyChanges(CallContext& ctx, const core::Variant& descriptor, const core::Variant& changes) {
  const ClientClass cls = DecodeClientClass(ctx, descriptor);
  const TSysClassDesc& stored = cls.stored->desc;
  if (cls.stored->readOnly) {
    throw ClassError{"数据类" + std::to_string(stored.ClassID()) + "是只读的，不能保存"};
  }
  // Checked after the read-only test, so a read-only class is refused even when it has no changes.
  if (changes.IsEmpty()) return;
  const std::vector<std::uint8_t> bytes = Inflate(changes, "变更数据");
  dataset::Packet packet;
  std::string error;
  if (!dataset::DecodePacket(bytes, &packet, &error)) throw ClassError{"变更数据无效：" + error};
  if (packet.kind != dataset::PacketKind::kChange) throw ClassError{"变更数据无效：不是变更包"};
  const Mapping map = MapFields(stored, packet);
  const std::string table = Identifier(stored.TableName());
  // Texts are converted from the page the packet declares, not from the settings' page.
  const int codePage = packet.codePage;
  std::vector<const TSysPropDesc*> stamps;
  for (int i = 0; i < stored.PropCount(); ++i) {
    // Properties with DataType 27 are stamps; the server sets them itself and ignores any value
    // the client sent for them.
    if (stored.PropAt(i)->DataType == 27) stamps.push_back(stored.PropAt(i));
  }
  // One timestamp for every row in this packet.
  const core::Variant now = core::Variant::FromDate(core::Now());

  for (const dataset::PacketRow& row : packet.rows) {
    std::vector<core::Variant> params;
    switch (row.state) {
      case dataset::RowState::kInserted: {
        std::string names, marks;
        auto add = [&](const TSysPropDesc* prop, core::Variant value) {
          names += (names.empty() ? "" : ", ") + prop->FieldName;
          marks += marks.empty() ? "?" : ", ?";
          params.push_back(std::move(value));
        };
        for (std::size_t i = 0; i < map.props.size(); ++i) {
          const TSysPropDesc* prop = map.props[i];
          // Null values are left out, so the database's defaults apply to them; display fields and
          // stamps are left out as well.
          if (prop == nullptr || prop->DataType == 27 || row.values[i].IsNull()) continue;
          add(prop, DatabaseValue(row.values[i], codePage));
        }
        for (const TSysPropDesc* stamp : stamps) add(stamp, now);
        Exec(ctx, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params);
        break;
      }
      case dataset::RowState::kModified: {
        RequireRow(ctx, table, map, row.originals, codePage);
        std::string sets;
        for (std::size_t i = 0; i < map.props.size(); ++i) {
          const TSysPropDesc* prop = map.props[i];
          // Only fields marked changed are written; row.changed is indexed like the packet's
          // fields.
          if (prop == nullptr || prop->DataType == 27 || !row.changed[i]) continue;
          sets += (sets.empty() ? "" : ", ") + prop->FieldName + " = ?";
          params.push_back(DatabaseValue(row.values[i], codePage));
        }
        for (const TSysPropDesc* stamp : stamps) {
          sets += (sets.empty() ? "" : ", ") + stamp->FieldName + " = ?";
          params.push_back(now);
        }
        // Empty only when nothing changed and the class has no stamp, in which case the row was
        // still checked by RequireRow.
        if (sets.empty()) break;
        // Appended after the SET parameters, matching the placeholder order of UPDATE ... SET ...
        // WHERE.
        const std::string where = KeyWhere(map, row.originals, codePage, &params);
        Exec(ctx, "UPDATE " + table + " SET " + sets + where, params);
        break;
      }
      case dataset::RowState::kDeleted: {
        RequireRow(ctx, table, map, row.originals, codePage);
        const std::string where = KeyWhere(map, row.originals, codePage, &params);
        Exec(ctx, "DELETE FROM " + table + where, params);
        break;
      }
      default:
        // Any other row state aborts the whole save.
        throw ClassError{"变更数据无效：行状态不对"};
    }
  }
}

// Runs `apply` in one transaction; the answer is 1 or the error text.
template <typename Fn>
core::Variant InTransaction(CallContext& ctx, Fn apply) {
  // A ClassError rolls back and becomes the text answer, any other exception rolls back and is
  // rethrown, and a failed commit rolls back as well.
  std::string error;
  if (!ctx.db.Begin(&error)) return TextResult("保存失败：" + error);
  try {
    apply();
  } catch (const ClassError& e) {
    ctx.db.Rollback();
    return TextResult(e.text);
  } catch (...) {
    ctx.db.Rollback();
    throw;
  }
  if (!ctx.db.Commit(&error)) {
    ctx.db.Rollback();
    return TextResult("保存失败：" + error);
  }
  return core::Variant(std::int32_t{1});
}

core::Variant SaveClass(CallContext& ctx, std::vector<net::Argument>& args) {
  // Copied out of args before the transaction starts.
  const core::Variant descriptor = Arg(args, 1);
  const core::Variant changes = Arg(args, 2);
  return InTransaction(ctx, [&] { ApplyChanges(ctx, descriptor, changes); });
}

core::Variant SaveClasses(CallContext& ctx, std::vector<net::Argument>& args) {
  const core::Variant& descriptors = Arg(args, 1);
  const core::Variant& changes = Arg(args, 2);
  // Both arguments must be arrays with the same bounds, since pair i is applied as descriptor i
  // with change packet i.
  if (!descriptors.IsVariantArray() || !changes.IsVariantArray() ||
      descriptors.LowBound() != changes.LowBound() ||
      descriptors.HighBound() != changes.HighBound()) {
    return TextResult("保存失败：数据类描述和变更数据必须是下标相同的两个数组");
  }
  // All pairs share one transaction, so a failure in any pair undoes the earlier ones too.
  return InTransaction(ctx, [&] {
    for (std::int32_t i = descriptors.LowBound(); i <= descriptors.HighBound(); ++i) {
      ApplyChanges(ctx, descriptors.At(i), changes.At(i));
    }
  });
}

// ---- 302 and 319 --------------------------------------------------------------------------

core::Variant GetClassDesc(CallContext& ctx, std::vector<net::Argument>& args) {
  // Arguments 1 and 2 are the class id and the language. The class is loaded with its captions and
  // saved in full form.
  const std::int32_t classId = IntArg(args, 1);
  const std::int32_t langType = IntArg(args, 2);
  const std::unique_ptr<StoredClass> stored = LoadClass(ctx, classId, langType);
  return Deflate(stored->desc.SaveToBytes(true));
}

// Arguments 2 to 5 are the stamp column, class id, key column and key value (trimmed). The class
// is always loaded in language 0. Argument 0 receives 1 or 0 for found, and argument 6 the stamp
// or null.
core::Variant RefreshStamp(CallContext& ctx, std::vector<net::Argument>& args) {
  const std::string stampColumn = TextArg(args, 2);
  const std::int32_t classId = IntArg(args, 3);
  const std::string keyColumn = TextArg(args, 4);
  const std::string keyValue(core::Trim(TextArg(args, 5)));
  // Checked before anything is written to args[6].
  if (args.size() < 7) throw OperationError("missing argument 7");
  std::unique_ptr<StoredClass> stored;
  try {
    stored = LoadClass(ctx, classId, 0);
  } catch (const ClassError& e) {
    throw OperationError(e.text);
  }
  const TSysClassDesc& desc = stored->desc;
  const int codePage = ctx.settings.codePage;
  // The names are looked up in the class; only the stored spellings reach SQL.
  const TSysPropDesc* stamp = desc.PropByColumn(core::FromUtf8(stampColumn, codePage));
  // The names arrive in UTF-8 and are converted to the code page to match the stored spellings;
  // only those stored spellings are put into the SQL.
  const TSysPropDesc* key = desc.PropByColumn(core::FromUtf8(keyColumn, codePage));
  if (stamp == nullptr || key == nullptr || !IsPlainIdentifier(stamp->FieldName) ||
      !IsPlainIdentifier(key->FieldName) || !IsPlainIdentifier(desc.TableName())) {
    throw OperationError("数据类" + std::to_string(classId) + "中没有这一列：" +
                         (stamp == nullptr ? stampColumn : keyColumn));
  }
  core::Variant keyParam(keyValue);
  const DataTypeGroup keyGroup = logquery::GroupOfDataType(key->DataType);
  // Example: "abc" for the integer key tableid fails to parse, so status 0 and a null stamp are
  // answered without a query.
  if (keyGroup == DataTypeGroup::kInteger) {
    std::int64_t number = 0;
    if (!core::ParseDecimal(keyValue, &number)) {
      args[0].value = core::Variant(std::int32_t{0});
      args[6].value = core::Variant::Null();
      return {};
    }
    keyParam = core::Variant(static_cast<long long>(number));
  }
  ResultSet rows;
  std::string error;
  const std::vector<core::Variant> params = {keyParam};
  if (!ctx.db.Execute("SELECT " + stamp->FieldName + " FROM " + desc.TableName() + " WHERE " +
                          key->FieldName + " = ?",
                      params, &rows, &error)) {
    throw OperationError("读取时间戳失败：" + error);
  }
  // When several rows match, only the first row's stamp is answered.
  const bool found = !rows.rows.empty();
  args[0].value = core::Variant(std::int32_t{found ? 1 : 0});
  // The stamp goes through the same conversion as packet values, so a stamp kept as text arrives
  // as a date.
  args[6].value =
      found ? PacketValue(rows.rows[0][0], FieldTypeOf(*stamp), codePage) : core::Variant::Null();
  return {};
}

// 302 to 306 answer their errors as a text result.
Handler WithTextErrors(core::Variant (*fn)(CallContext&, std::vector<net::Argument>&)) {
  // Only ClassError becomes a text answer; an OperationError from argument checks still
  // propagates.
  return [fn](CallContext& ctx, std::vector<net::Argument>& args) -> core::Variant {
    try {
      return fn(ctx, args);
    } catch (const ClassError& e) {
      return TextResult(e.text);
    }
  };
}

}  // namespace

// All six operations are registered under "Icomm". RefreshStamp alone is not wrapped, so its
// failures reach the caller as OperationError.
void RegisterClassOperations(OperationTable& table) {
  table.Add("Icomm", kOpGetClassDesc, 0, WithTextErrors(&GetClassDesc));
  table.Add("Icomm", kOpReadClass, 0, WithTextErrors(&ReadClass));
  table.Add("Icomm", kOpSearchClass, 0, WithTextErrors(&SearchClass));
  table.Add("Icomm", kOpSaveClass, 0, WithTextErrors(&SaveClass));
  table.Add("Icomm", kOpSaveClasses, 0, WithTextErrors(&SaveClasses));
  table.Add("Icomm", kOpRefreshStamp, 1, &RefreshStamp);
}

}  // namespace appserver
