// Metadata tables, demo descriptors and class loading.
#include "appserver/metadata.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "appserver/database.h"
#include "appserver/demo_data.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace appserver {
namespace {

using logquery::TSysClassDesc;
using logquery::TSysPropDesc;
using Member = std::variant<std::int32_t TSysPropDesc::*, std::uint8_t TSysPropDesc::*,
                            bool TSysPropDesc::*, std::string TSysPropDesc::*>;

// Stored property fields besides PropId and the per-language Caption and DisplayLabel, in one
// table so that the schema, the demo writer and the loader cannot disagree.
struct PropColumn {
  // Defines the metadata schema for class and property descriptors, writes the demo classes,
  // enumerations, saved conditions and print formats, and reads a stored class back into a
  // TSysClassDesc. kPropColumns drives all three directions: SchemaStatements makes one tSysProp
  // column per entry, StoreProp writes values in that order, and LoadStoredClass selects the
  // columns in the same order, so result column i + 1 belongs to entry i. Texts are stored as
  // UTF-8 and converted to the caller's code page on load. The demo writers delete each row by its
  // key before inserting it, so running them again replaces rows instead of duplicating them.
  const char* name;
  // Pointer to the TSysPropDesc member; its alternative decides whether the column is TEXT or
  // INTEGER and how values are converted on store and load.
  Member member;
};

// Order matters: adding, removing or moving an entry shifts the result positions LoadStoredClass
// reads and the placeholders StoreProp fills.
const PropColumn kPropColumns[] = {
    {"DataType", &TSysPropDesc::DataType},
    {"DisplayIndex", &TSysPropDesc::DisplayIndex},
    {"PropText1", &TSysPropDesc::ReservedText1},
    {"FieldName", &TSysPropDesc::FieldName},
    {"MaxLength", &TSysPropDesc::MaxLength},
    {"DisplayWidth", &TSysPropDesc::DisplayWidth},
    {"Decimals", &TSysPropDesc::Decimals},
    {"RefKind", &TSysPropDesc::RefKind},
    {"RefClass", &TSysPropDesc::RefClass},
    {"RefStyle", &TSysPropDesc::RefStyle},
    {"NamePropNo", &TSysPropDesc::NamePropNo},
    {"CheckRef", &TSysPropDesc::CheckRef},
    {"PropCondition", &TSysPropDesc::Condition},
    {"AutoKey", &TSysPropDesc::AutoKey},
    {"IsKey", &TSysPropDesc::IsKey},
    {"Editable", &TSysPropDesc::Editable},
    {"Browsable", &TSysPropDesc::Browsable},
    {"Visible", &TSysPropDesc::Visible},
    {"Required", &TSysPropDesc::Required},
    {"AllowStar", &TSysPropDesc::AllowStar},
    {"Searchable", &TSysPropDesc::Searchable},
    {"PropFlag1", &TSysPropDesc::ReservedFlag1},
    {"ShowTotal", &TSysPropDesc::ShowTotal},
    {"PropFlag2", &TSysPropDesc::ReservedFlag2},
    {"BlankZero", &TSysPropDesc::BlankZero},
    {"PropFlag3", &TSysPropDesc::ReservedFlag3},
    {"CopyCodeName", &TSysPropDesc::CopyCodeName},
    {"PanelFlag", &TSysPropDesc::SearchPanelFlag},
    {"EditorFlag", &TSysPropDesc::EditorFlag},
    {"PropFlag4", &TSysPropDesc::ReservedFlag4},
    {"PropFlag5", &TSysPropDesc::ReservedFlag5},
    {"PropText2", &TSysPropDesc::ReservedText2},
    {"DefaultValue", &TSysPropDesc::DefaultValue},
    {"DisplayFormat", &TSysPropDesc::DisplayFormat},
    {"PropText3", &TSysPropDesc::ReservedText3},
    {"PropText4", &TSysPropDesc::ReservedText4},
    {"TextCode", &TSysPropDesc::TextCode},
    {"DisplayOrder", &TSysPropDesc::DisplayOrder},
    {"RefTable", &TSysPropDesc::RefTable},
    {"RefCodeColumn", &TSysPropDesc::RefCodeColumn},
    {"RefCodeType", &TSysPropDesc::RefCodeType},
    {"RefNameColumn", &TSysPropDesc::RefNameColumn},
    {"LinkCondition", &TSysPropDesc::LinkCondition},
};

bool IsTextMember(const Member& m) {
  return std::holds_alternative<std::string TSysPropDesc::*>(m);
}

// PostgreSQL names its binary column type BYTEA; SQLite uses BLOB.
std::string BlobType(Database& db) { return db.dialect() == Dialect::kPostgres ? "BYTEA" : "BLOB"; }

// Date-times as the rest of the schema keeps them: text in SQLite, timestamp in PostgreSQL.
std::string DateTimeType(Database& db) {
  return db.dialect() == Dialect::kPostgres ? "TIMESTAMP(0)" : "DATETIME";
}

// Every statement uses IF NOT EXISTS, so the whole list can run on every start without failing on
// existing tables.
std::vector<std::string> SchemaStatements(Database& db) {
  std::string prop =
      "CREATE TABLE IF NOT EXISTS tSysProp (ClassID INTEGER NOT NULL, PropId INTEGER NOT NULL";
  // Text members default to '' and all other members (integer, byte, bool) to 0, so rows written
  // without a column still meet NOT NULL.
  for (const PropColumn& c : kPropColumns) {
    prop += std::string(", ") + c.name +
            (IsTextMember(c.member) ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0");
  }
  // The key is composite: PropId counts within one class.
  prop += ", PRIMARY KEY (ClassID, PropId))";
  return {
      "CREATE TABLE IF NOT EXISTS tSysClass (ClassID INTEGER PRIMARY KEY, TableName TEXT NOT NULL, "
      "KeyFields TEXT NOT NULL DEFAULT '', FromText TEXT NOT NULL DEFAULT '', "
      "SelectMode INTEGER NOT NULL DEFAULT 0, SearchMode INTEGER NOT NULL DEFAULT 1, "
      "SearchOption INTEGER NOT NULL DEFAULT 0, ReadOnly INTEGER NOT NULL DEFAULT 0, "
      "HdrWord INTEGER NOT NULL DEFAULT 0, HdrByte1 INTEGER NOT NULL DEFAULT 0, "
      "HdrByte2 INTEGER NOT NULL DEFAULT 0, HdrText1 TEXT NOT NULL DEFAULT '', "
      "HdrText2 TEXT NOT NULL DEFAULT '')",
      "CREATE TABLE IF NOT EXISTS tSysClassCaption (ClassID INTEGER NOT NULL, "
      "LangType INTEGER NOT NULL, Caption TEXT NOT NULL, PRIMARY KEY (ClassID, LangType))",
      prop,
      "CREATE TABLE IF NOT EXISTS tSysPropCaption (ClassID INTEGER NOT NULL, PropId INTEGER NOT "
      "NULL, LangType INTEGER NOT NULL, Caption TEXT NOT NULL, DisplayLabel TEXT NOT NULL DEFAULT "
      "'', PRIMARY KEY (ClassID, PropId, LangType))",
      "CREATE TABLE IF NOT EXISTS tSysEnumType (EnumTypeID INTEGER PRIMARY KEY, "
      "EnumTypeName TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS tSysEnumValue (EnumTypeID INTEGER NOT NULL, EnumValueID TEXT NOT "
      "NULL, EnumValueName TEXT NOT NULL, DispIndex INTEGER NOT NULL DEFAULT 0, "
      "PRIMARY KEY (EnumTypeID, EnumValueID))",
      "CREATE TABLE IF NOT EXISTS tSysText (OrgCode TEXT NOT NULL, FileType INTEGER NOT NULL, "
      "TextCode TEXT NOT NULL, ExpText TEXT NOT NULL DEFAULT '', "
      "PRIMARY KEY (OrgCode, FileType, TextCode))",
      // Class 7: saved search conditions of every screen, by class number and name.
      "CREATE TABLE IF NOT EXISTS tSysWhere (tableid INTEGER NOT NULL, swherename TEXT NOT NULL, "
      "swheretxt TEXT NOT NULL DEFAULT '', UserCode TEXT NOT NULL DEFAULT '', "
      "SaveTime " +
          DateTimeType(db) + ", PRIMARY KEY (tableid, swherename))",
      // Class 1023: print formats by function code and serial number; the design is a blob.
      "CREATE TABLE IF NOT EXISTS tSysPrnFormat (FunCode TEXT NOT NULL, SerialNo INTEGER NOT NULL, "
      "PopName TEXT NOT NULL DEFAULT '', IsEnabled TEXT NOT NULL DEFAULT '1', "
      "IsBill TEXT NOT NULL DEFAULT '0', DefValue TEXT NOT NULL DEFAULT '0', "
      "IsAutoPrint TEXT NOT NULL DEFAULT '0', Remark TEXT NOT NULL DEFAULT '', "
      "UserCode TEXT NOT NULL DEFAULT '', LrDate " +
          DateTimeType(db) +
          ", PageNo INTEGER NOT NULL DEFAULT 0, "
          "OrgCode TEXT NOT NULL DEFAULT '', PrnType TEXT NOT NULL DEFAULT '', PrnData " +
          BlobType(db) + ", PrnDesign TEXT NOT NULL DEFAULT '', PRIMARY KEY (FunCode, SerialNo))",
      // Class 3001: the demo sales bills, printed through a bill format; PrnTimes and PrnDate
      // are raised by the print-stamp operation for the rows a bill printed.
      "CREATE TABLE IF NOT EXISTS tDemoBill (BillNo VARCHAR(20) PRIMARY KEY, BillDate " +
          DateTimeType(db) +
          " NOT NULL, CustName VARCHAR(40) NOT NULL DEFAULT '', Amount NUMERIC(14, 2) NOT NULL "
          "DEFAULT 0, PrnTimes INTEGER NOT NULL DEFAULT 0, PrnDate " +
          DateTimeType(db) + ")",
  };
}

// Taking a span lets callers pass whole vectors or a leading sub-range such as the key part of a
// row.
bool Run(Database& db, std::string_view sql, std::span<const core::Variant> params,
         std::string* error) {
  return db.Execute(sql, params, nullptr, error);
}

// ---- Demo descriptors ----------------------------------------------------------------------

struct DemoClass {
  std::int32_t classId;
  const char* table;
  const char* keyFields;
  bool readOnly;
  const char* captions[4];  // by language kind; null: falls back to kind 0
};

// The class id is the ClassID in the descriptor tables; for saved conditions it is the tableid, as
// in the class 1017 rows InsertDemoRows writes.
const DemoClass kDemoClasses[] = {
    {7,
     "tSysWhere",
     "tableid,swherename",
     false,
     {"保存的查询条件", nullptr, "Saved search conditions", "儲存的查詢條件"}},
    // No class key fields for the log: the client indexes a loaded class on them, which would
    // re-sort the rows by number and lose the newest-first order the log screen asks for. LogId
    // stays the record key through its property flag.
    {1017, "SysLogs", "", true, {"系统日志", nullptr, "System log", "系統日誌"}},
    {1023,
     "tSysPrnFormat",
     "FunCode,SerialNo",
     false,
     {"打印格式", nullptr, "Print formats", "列印格式"}},
    {2002, "Users", "UserID", true, {"用户", nullptr, "Users", "使用者"}},
    {2005,
     "UserGroupUsers",
     "UGrpCode,UserID",
     true,
     {"用户组成员", nullptr, "User group members", "使用者群組成員"}},
    {kDemoBillClass,
     "tDemoBill",
     "BillNo",
     false,
     {"销售单据", nullptr, "Sales bills", "銷售單據"}},
};

// Enumeration 1 is the yes/no enumeration the client knows by number.
constexpr std::int32_t kYesNoEnum = 1;
// Enumeration referenced through RefClass by the log's LogType property, whose RefKind is 1.
constexpr std::int32_t kLogTypeEnum = 10;
// Enumeration referenced through RefClass by the print formats' PrnType property.
constexpr std::int32_t kPrintTypeEnum = 11;

struct DemoEnumValue {
  std::int32_t type;
  const char* id;
  const char* name;
  int dispIndex;
};

// The ids are the stored codes: LogType 'E' shows as 系统日志 and 'P' as 操作日志, the two types the demo
// log generator writes.
const DemoEnumValue kDemoEnumValues[] = {
    {kYesNoEnum, "1", "是", 1},         {kYesNoEnum, "0", "否", 2},
    {kLogTypeEnum, "E", "系统日志", 1}, {kLogTypeEnum, "P", "操作日志", 2},
    {kPrintTypeEnum, "0", "列表", 1},   {kPrintTypeEnum, "1", "单据", 2},
};

struct DemoEnumType {
  std::int32_t id;
  const char* name;
};
// Each listed type is deleted with all its values before being inserted again in
// InsertDemoMetadata.
const DemoEnumType kDemoEnumTypes[] = {
    {kYesNoEnum, "是否"}, {kLogTypeEnum, "日志类型"}, {kPrintTypeEnum, "打印类型"}};

// One demo property: what differs between properties; the rest takes the defaults below.
struct DemoProp {
  std::int32_t classId;
  const char* field;
  // Type code as stored in DataType; OffPanel treats 1 as the searchable type for bills, and codes
  // 25 and 26 are always kept off the search panel.
  int dataType;
  int maxLength;
  // Written as DisplayWidth; 0 for the design columns, which are not shown.
  int width;
  bool key;
  bool editable;
  // Also sets Browsable and Searchable, and is required for the search panel flag.
  bool visible;
  bool required;
  // A non-zero kind also sets CheckRef; with kind 1, refClass names one of the demo enumerations.
  int refKind;
  int refClass;
  const char* captionZh;
  const char* captionEn;
  // Written as DisplayFormat; only Amount sets one ("0.00").
  const char* displayFormat;
  // Written as DefaultValue in text form, e.g. "1" for an enabled format.
  const char* defaultValue;
};

// clang-format off
const DemoProp kDemoProps[] = {
    // class 7: saved search conditions
    {7, "tableid", 11, 0, 8, true, false, false, true, 0, 0, "类号", "Class", "", ""},
    {7, "swherename", 1, 20, 12, true, true, true, true, 0, 0, "条件名称", "Name", "", ""},
    {7, "swheretxt", 1, 0, 40, false, true, true, false, 0, 0, "条件内容", "Condition", "", ""},
    {7, "UserCode", 1, 20, 10, false, false, true, false, 0, 0, "用户编码", "User", "", ""},
    {7, "SaveTime", 27, 0, 19, false, false, true, false, 0, 0, "保存时间", "Saved at", "", ""},
    // class 1017: log entries
    {1017, "LogId", 11, 0, 8, true, false, false, false, 0, 0, "日志号", "Log number", "", ""},
    {1017, "LogTime", 21, 0, 19, false, false, true, false, 0, 0, "时间", "Time", "", ""},
    {1017, "LogType", 1, 1, 8, false, false, true, false, 1, kLogTypeEnum, "日志类型", "Type", "", ""},
    {1017, "OrgCode", 1, 20, 8, false, false, true, false, 0, 0, "机构编码", "Organisation", "", ""},
    {1017, "OrgName", 1, 60, 16, false, false, true, false, 0, 0, "机构名称", "Organisation name", "", ""},
    {1017, "UserCode", 1, 20, 8, false, false, true, false, 0, 0, "用户编码", "User", "", ""},
    {1017, "UserName", 1, 40, 10, false, false, true, false, 0, 0, "用户名称", "User name", "", ""},
    {1017, "Computer", 1, 60, 12, false, false, true, false, 0, 0, "计算机", "Computer", "", ""},
    {1017, "LoginPos", 1, 60, 12, false, false, true, false, 0, 0, "登录位置", "Login position", "", ""},
    {1017, "LogPosition", 1, 100, 16, false, false, true, false, 0, 0, "发生位置", "Location", "", ""},
    {1017, "LogContent", 26, 0, 40, false, false, true, false, 0, 0, "日志内容", "Content", "", ""},
    // class 1023: print formats
    {1023, "FunCode", 1, 20, 8, true, false, false, true, 0, 0, "功能号", "Function code", "", ""},
    {1023, "SerialNo", 11, 0, 6, true, false, true, true, 0, 0, "序号", "Number", "", ""},
    {1023, "PopName", 1, 20, 16, false, true, true, true, 0, 0, "格式名称", "Name", "", ""},
    {1023, "IsEnabled", 1, 1, 6, false, true, true, false, 1, kYesNoEnum, "启用", "Enabled", "", "1"},
    {1023, "IsBill", 1, 1, 6, false, true, true, false, 1, kYesNoEnum, "单据格式", "Bill", "", "0"},
    {1023, "DefValue", 1, 1, 6, false, true, true, false, 1, kYesNoEnum, "默认格式", "Default", "", "0"},
    {1023, "IsAutoPrint", 1, 1, 6, false, true, true, false, 1, kYesNoEnum, "自动打印", "Auto print", "", "0"},
    {1023, "Remark", 1, 100, 20, false, true, true, false, 0, 0, "备注", "Remark", "", ""},
    {1023, "UserCode", 1, 20, 8, false, false, true, false, 0, 0, "用户编码", "User", "", ""},
    {1023, "LrDate", 23, 0, 10, false, false, true, false, 0, 0, "录入日期", "Entered", "", ""},
    {1023, "PageNo", 11, 0, 6, false, true, true, false, 0, 0, "页号", "Page", "", "0"},
    {1023, "OrgCode", 1, 20, 8, false, false, true, false, 0, 0, "机构编码", "Organisation", "", ""},
    {1023, "PrnType", 1, 1, 6, false, true, true, false, 1, kPrintTypeEnum, "打印类型", "Print type", "", "0"},
    {1023, "PrnData", 25, 0, 0, false, false, false, false, 0, 0, "格式设计", "Design", "", ""},
    // The design text the report library reads and writes (addons/rptkit/design.h).
    {1023, "PrnDesign", 26, 0, 0, false, false, false, false, 0, 0, "格式设计文本", "Design text", "", ""},
    // class 2002: users (passwords live elsewhere)
    {2002, "UserID", 11, 0, 8, true, false, false, false, 0, 0, "用户号", "User number", "", ""},
    {2002, "UserCode", 1, 20, 10, false, false, true, false, 0, 0, "用户编码", "User code", "", ""},
    {2002, "UserName", 1, 40, 12, false, false, true, false, 0, 0, "用户名称", "User name", "", ""},
    {2002, "IsActive", 11, 0, 6, false, false, true, false, 1, kYesNoEnum, "有效", "Active", "", "1"},
    {2002, "OrgCode", 1, 20, 8, false, false, true, false, 0, 0, "机构编码", "Organisation", "", ""},
    {2002, "DepCode", 1, 20, 8, false, false, true, false, 0, 0, "部门编码", "Department", "", ""},
    {2002, "DutyCode", 1, 20, 8, false, false, true, false, 0, 0, "职务编码", "Duty", "", ""},
    // class 3001: demo sales bills, with the print count and date a bill format raises
    {kDemoBillClass, "BillNo", 1, 20, 12, true, false, true, true, 0, 0, "单据号", "Bill number", "", ""},
    {kDemoBillClass, "BillDate", 23, 0, 10, false, true, true, true, 0, 0, "单据日期", "Bill date", "", ""},
    {kDemoBillClass, "CustName", 1, 40, 16, false, true, true, false, 0, 0, "客户名称", "Customer", "", ""},
    {kDemoBillClass, "Amount", 13, 0, 12, false, true, true, false, 0, 0, "金额", "Amount", "0.00", "0"},
    {kDemoBillClass, "PrnTimes", 11, 0, 8, false, false, true, false, 0, 0, "打印次数", "Times printed", "", "0"},
    {kDemoBillClass, "PrnDate", 23, 0, 10, false, false, true, false, 0, 0, "打印日期", "Printed on", "", ""},
    // class 2005: user group memberships
    {2005, "UGrpCode", 1, 20, 8, true, false, true, false, 0, 0, "用户组", "Group", "", ""},
    {2005, "UserID", 11, 0, 8, true, false, true, false, 0, 0, "用户号", "User number", "", ""},
};
// clang-format on

// Properties kept out of the generated search panel although visible. The log query's condition
// bar holds its own user, type and time controls where a generated panel would be placed, and a
// panel range on the entry time would start on today and silently narrow the screen's own range;
// the log's other columns are searched through the free condition.
// The bills search by number and customer only: a generated date range starts on today, which
// would hide every older bill, and the print columns are kept by the print-stamp operation.
bool OffPanel(const DemoProp& d) {
  // The log keeps every property off the panel; the bills keep only type-1 properties on it, which
  // are BillNo and CustName.
  return d.classId == 1017 || (d.classId == kDemoBillClass && d.dataType != 1);
}

// Strings are passed as text; every other member widens to long long, so a bool is stored as 0 or
// 1.
core::Variant ColumnValue(const TSysPropDesc& prop, const Member& member) {
  return std::visit(
      [&](auto m) -> core::Variant {
        using T = std::remove_cvref_t<decltype(prop.*m)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return core::Variant(prop.*m);
        } else {
          return core::Variant(static_cast<long long>(prop.*m));
        }
      },
      member);
}

// Column names and placeholders are built from kPropColumns in one pass, so both lists always have
// the same length and order; captions are written separately.
bool StoreProp(Database& db, std::int32_t classId, const TSysPropDesc& prop, std::string* error) {
  std::string sql = "INSERT INTO tSysProp (ClassID, PropId";
  std::string marks = "?, ?";
  std::vector<core::Variant> params = {core::Variant(classId), core::Variant(prop.PropId)};
  for (const PropColumn& c : kPropColumns) {
    sql += std::string(", ") + c.name;
    marks += ", ?";
    params.push_back(ColumnValue(prop, c.member));
  }
  sql += ") VALUES (" + marks + ")";
  return Run(db, sql, params, error);
}

// The designs of the demo formats (addons/rptkit/design.h): the log screen's list, and the sales
// bills printed as bills (the selected rows only) and as a list (every row).
constexpr const char* kDemoLogDesign =
    "title 系统日志列表\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column LogTime 40 left 时间\n"
    "column LogType 15 center 类型\n"
    "column UserName 25 left 用户\n"
    "column LogContent 100 left 日志内容\n";
constexpr const char* kDemoBillDesign =
    "title 销售单据 Sales bill\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column BillNo 30 left 单据号\n"
    "column BillDate 25 center 日期\n"
    "column CustName 50 left 客户\n"
    "column Amount 30 right 金额\n"
    "sum Amount 2\n"
    "total 合计\n";
constexpr const char* kDemoBillListDesign =
    "title 销售单据清单 Bill list\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column BillNo 30 left 单据号\n"
    "column CustName 50 left 客户\n"
    "column Amount 30 right 金额\n"
    "column PrnTimes 20 right 打印次数\n";

struct DemoFormat {
  const char* funCode;
  int serialNo;
  const char* popName;
  const char* isBill;
  const char* defValue;
  const char* prnType;
  const char* remark;
  const char* design;
};

const DemoFormat kDemoFormats[] = {
    {"9801", 1, "日志列表", "0", "1", "0", "演示格式", kDemoLogDesign},
    {kDemoBillFunctionCode, 1, "销售单据", "1", "1", "1", "演示单据格式", kDemoBillDesign},
    {kDemoBillFunctionCode, 2, "单据清单", "0", "0", "0", "演示清单格式", kDemoBillListDesign},
};

// Each saved condition and each format is deleted by its key before it is inserted, so a rerun
// replaces rather than duplicates.
bool InsertDemoRows(Database& db, std::string* error) {
  const std::vector<std::vector<core::Variant>> wheres = {
      {1017, "今天的系统日志", "LogType = 'E' and LogTime >= '2026-01-01 00:00:00'", "admin"},
      {1017, "Operation log", "LogType = 'P'", "admin"},
  };
  for (const auto& row : wheres) {
    // std::span(row.data(), 2) passes only tableid and name, the key of tSysWhere.
    if (!Run(db, "DELETE FROM tSysWhere WHERE tableid = ? AND swherename = ?",
             std::span(row.data(), 2), error) ||
        !Run(db,
             "INSERT INTO tSysWhere (tableid, swherename, swheretxt, UserCode, SaveTime) "
             "VALUES (?, ?, ?, ?, ?)",
             std::vector<core::Variant>{row[0], row[1], row[2], row[3],
                                        core::Variant::FromDate(core::DateTime{46000.5})},
             error)) {
      return false;
    }
  }
  for (const DemoFormat& f : kDemoFormats) {
    const std::vector<core::Variant> key = {f.funCode, f.serialNo};
    // The key vector is reused as the first two values of the insert.
    if (!Run(db, "DELETE FROM tSysPrnFormat WHERE FunCode = ? AND SerialNo = ?", key, error) ||
        !Run(db,
             "INSERT INTO tSysPrnFormat (FunCode, SerialNo, PopName, IsEnabled, IsBill, DefValue, "
             "IsAutoPrint, Remark, UserCode, OrgCode, LrDate, PageNo, PrnType, PrnData, "
             "PrnDesign) VALUES (?, ?, ?, '1', ?, ?, '0', ?, 'admin', '001', ?, 1, ?, ?, ?)",
             std::vector<core::Variant>{key[0], key[1], f.popName, f.isBill, f.defValue, f.remark,
                                        core::Variant::FromDate(core::DateTime{46000}), f.prnType,
                                        core::Variant::FromBytes({'R', 'P', 'T', '1'}),
                                        core::Variant(std::string(f.design))},
             error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Databases made before print formats kept their design text get the column; the statements
// are chosen so that none of them fails when the column is there already (a failing statement
// would spoil an open transaction on PostgreSQL).
bool AddDesignColumn(Database& db, std::string* error) {
  // IF NOT EXISTS lets PostgreSQL skip an existing column without raising an error.
  if (db.dialect() == Dialect::kPostgres) {
    return Run(db,
               "ALTER TABLE tSysPrnFormat ADD COLUMN IF NOT EXISTS PrnDesign TEXT NOT NULL "
               "DEFAULT ''",
               {}, error);
  }
  ResultSet found;
  // SQLite's ADD COLUMN has no IF NOT EXISTS, so the column is looked up first; names are compared
  // in lower case because SQLite column names ignore case.
  if (!db.Execute("SELECT 1 FROM pragma_table_info('tSysPrnFormat') WHERE lower(name) = "
                  "'prndesign'",
                  {}, &found, error)) {
    return false;
  }
  // Short-circuit: the ALTER runs only when the lookup found no row.
  return !found.rows.empty() ||
         Run(db, "ALTER TABLE tSysPrnFormat ADD COLUMN PrnDesign TEXT NOT NULL DEFAULT ''", {},
             error);
}

// AddDesignColumn runs after the CREATE statements because it needs tSysPrnFormat; on a fresh
// database the created table already has PrnDesign and nothing is added.
bool CreateMetadataSchema(Database& db, std::string* error) {
  for (const std::string& sql : SchemaStatements(db)) {
    if (!Run(db, sql, {}, error)) return false;
  }
  return AddDesignColumn(db, error);
}

// Order: enumeration types, then their values, then classes with captions and properties, and
// finally the saved conditions and print formats.
bool InsertDemoMetadata(Database& db, std::string* error) {
  for (const DemoEnumType& type : kDemoEnumTypes) {
    const std::vector<core::Variant> p = {type.id, type.name};
    // Values are deleted before their type; std::span(p.data(), 1) passes only the id, while the
    // insert uses both values.
    if (!Run(db, "DELETE FROM tSysEnumValue WHERE EnumTypeID = ?", std::span(p.data(), 1), error) ||
        !Run(db, "DELETE FROM tSysEnumType WHERE EnumTypeID = ?", std::span(p.data(), 1), error) ||
        !Run(db, "INSERT INTO tSysEnumType (EnumTypeID, EnumTypeName) VALUES (?, ?)", p, error)) {
      return false;
    }
  }
  // The values can be inserted plainly because the loop above removed every value of each demo
  // type.
  for (const DemoEnumValue& v : kDemoEnumValues) {
    const std::vector<core::Variant> p = {v.type, v.id, v.name, v.dispIndex};
    if (!Run(db,
             "INSERT INTO tSysEnumValue (EnumTypeID, EnumValueID, EnumValueName, DispIndex) "
             "VALUES (?, ?, ?, ?)",
             p, error)) {
      return false;
    }
  }
  for (const DemoClass& c : kDemoClasses) {
    const std::vector<core::Variant> id = {c.classId};
    // The child tables are cleared before tSysClass, so each demo class is replaced as a whole.
    for (const char* table : {"tSysPropCaption", "tSysProp", "tSysClassCaption", "tSysClass"}) {
      if (!Run(db, std::string("DELETE FROM ") + table + " WHERE ClassID = ?", id, error)) {
        return false;
      }
    }
    // Only four columns are given; the others take their schema defaults, e.g. SearchMode 1 and
    // empty FromText.
    if (!Run(db,
             "INSERT INTO tSysClass (ClassID, TableName, KeyFields, ReadOnly) VALUES (?, ?, ?, ?)",
             std::vector<core::Variant>{c.classId, c.table, c.keyFields, c.readOnly ? 1 : 0},
             error)) {
      return false;
    }
    // A null caption (kind 1 in every demo class) is skipped; LoadStoredClass then keeps the kind
    // 0 caption.
    for (int lang = 0; lang < 4; ++lang) {
      if (c.captions[lang] == nullptr) continue;
      if (!Run(db, "INSERT INTO tSysClassCaption (ClassID, LangType, Caption) VALUES (?, ?, ?)",
               std::vector<core::Variant>{c.classId, lang, c.captions[lang]}, error)) {
        return false;
      }
    }
    // PropIds count from 1 within each class in kDemoProps order; for class 1017, LogId is 1 and
    // LogContent is 11.
    int propId = 0;
    for (const DemoProp& d : kDemoProps) {
      if (d.classId != c.classId) continue;
      TSysPropDesc prop;
      prop.PropId = ++propId;
      prop.FieldName = d.field;
      prop.DataType = static_cast<std::uint8_t>(d.dataType);
      prop.MaxLength = d.maxLength;
      prop.DisplayWidth = d.width;
      prop.IsKey = d.key;
      prop.Editable = d.editable;
      prop.Browsable = d.visible;
      prop.Visible = d.visible;
      prop.Required = d.required;
      prop.Searchable = d.visible;
      // Kept off the panel: invisible properties, types 25 and 26, and whatever OffPanel excludes.
      prop.SearchPanelFlag = d.visible && d.dataType != 26 && d.dataType != 25 && !OffPanel(d);
      prop.RefKind = static_cast<std::uint8_t>(d.refKind);
      prop.RefClass = d.refClass;
      prop.CheckRef = d.refKind != 0;
      prop.DisplayFormat = d.displayFormat;
      prop.DefaultValue = d.defaultValue;
      // DisplayOrder counts from 1 and DisplayIndex from 0, both following the PropId.
      prop.DisplayOrder = propId;
      prop.DisplayIndex = propId - 1;
      if (!StoreProp(db, c.classId, prop, error)) return false;
      // Property captions are written for kinds 0 and 2 only, with the Chinese and English texts;
      // other kinds get the kind 0 text on load.
      const std::pair<int, const char*> captions[] = {{0, d.captionZh}, {2, d.captionEn}};
      for (const auto& [lang, caption] : captions) {
        if (!Run(db,
                 "INSERT INTO tSysPropCaption (ClassID, PropId, LangType, Caption) "
                 "VALUES (?, ?, ?, ?)",
                 std::vector<core::Variant>{c.classId, prop.PropId, lang, caption}, error)) {
          return false;
        }
      }
    }
  }
  return InsertDemoRows(db, error);
}

namespace {

// Any value that does not convert counts as 0, so a NULL or odd cell never fails the load.
std::int64_t WholeOf(const core::Variant& v) {
  std::int64_t value = 0;
  return v.TryToInt64(&value) ? value : 0;
}

// NULL, empty or unconvertible values give an empty string; otherwise the stored UTF-8 is
// converted to the requested code page.
std::string TextOf(const core::Variant& v, int codePage) {
  if (v.IsNull() || v.IsEmpty()) return {};
  std::string utf8;
  if (!v.TryToByteString(&utf8)) return {};
  return core::FromUtf8(utf8, codePage);
}

// Text members get converted text, bools become true for any non-zero value, and byte or integer
// members take the value cast to their type.
void SetMember(TSysPropDesc& prop, const Member& member, const core::Variant& v, int codePage) {
  std::visit(
      [&](auto m) {
        using T = std::remove_cvref_t<decltype(prop.*m)>;
        if constexpr (std::is_same_v<T, std::string>) {
          prop.*m = TextOf(v, codePage);
        } else if constexpr (std::is_same_v<T, bool>) {
          prop.*m = WholeOf(v) != 0;
        } else {
          prop.*m = static_cast<T>(WholeOf(v));
        }
      },
      member);
}

}  // namespace

// *out is reset first, so it is empty after any failure; a class id with no tSysClass row is not
// an error and returns true with *out still empty. With captions false both caption queries are
// skipped and every caption stays empty.
bool LoadStoredClass(Database& db, std::int32_t classId, int langType, int codePage,
                     std::unique_ptr<StoredClass>* out, std::string* error, bool captions) {
  out->reset();
  const std::vector<core::Variant> id = {classId};
  ResultSet header;
  if (!db.Execute("SELECT TableName, KeyFields, FromText, SelectMode, SearchMode, SearchOption, "
                  "ReadOnly, HdrWord, HdrByte1, HdrByte2, HdrText1, HdrText2 "
                  "FROM tSysClass WHERE ClassID = ?",
                  id, &header, error)) {
    return false;
  }
  if (header.rows.empty()) return true;
  auto stored = std::make_unique<StoredClass>();
  stored->desc = TSysClassDesc(langType, classId);
  logquery::TSysClassDescRec& rec = stored->desc.Rec();
  // Cell positions follow the SELECT list above: 0 is TableName and 11 is HdrText2.
  const std::vector<core::Variant>& h = header.rows[0];
  rec.TableName = TextOf(h[0], codePage);
  rec.KeyFields = TextOf(h[1], codePage);
  rec.FromText = TextOf(h[2], codePage);
  rec.SelectMode = WholeOf(h[3]) != 0;
  rec.SearchMode = static_cast<std::uint8_t>(WholeOf(h[4]));
  rec.SearchOption = static_cast<std::uint8_t>(WholeOf(h[5]));
  stored->readOnly = WholeOf(h[6]) != 0;
  rec.ReservedWord = static_cast<std::uint8_t>(WholeOf(h[7]));
  rec.ReservedByte1 = static_cast<std::uint8_t>(WholeOf(h[8]));
  rec.ReservedByte2 = static_cast<std::uint8_t>(WholeOf(h[9]));
  rec.ReservedText1 = TextOf(h[10], codePage);
  rec.ReservedText2 = TextOf(h[11], codePage);

  const std::vector<core::Variant> idLang = {classId, langType};
  ResultSet classCaptions;
  // Kind 0 first, so that the asked kind, read later, wins.
  if (captions &&
      !db.Execute("SELECT LangType, Caption FROM tSysClassCaption WHERE ClassID = ? AND "
                  "(LangType = 0 OR LangType = ?) ORDER BY LangType",
                  idLang, &classCaptions, error)) {
    return false;
  }
  // ORDER BY LangType puts kind 0 first, so a row of the asked kind overwrites it; with langType 0
  // there is only one row.
  for (const auto& row : classCaptions.rows) rec.ClassCaption = TextOf(row[1], codePage);

  std::string sql = "SELECT PropId";
  for (const PropColumn& c : kPropColumns) sql += std::string(", ") + c.name;
  // Ordered by PropId, so properties are added in id order.
  sql += " FROM tSysProp WHERE ClassID = ? ORDER BY PropId";
  ResultSet props;
  if (!db.Execute(sql, id, &props, error)) return false;
  for (const auto& row : props.rows) {
    auto prop = std::make_unique<TSysPropDesc>();
    prop->PropId = static_cast<std::int32_t>(WholeOf(row[0]));
    // row[0] holds PropId, so kPropColumns entry i reads row[i + 1].
    for (std::size_t i = 0; i < std::size(kPropColumns); ++i) {
      SetMember(*prop, kPropColumns[i].member, row[i + 1], codePage);
    }
    stored->desc.AddProp(std::move(prop));
  }
  ResultSet propCaptions;
  if (captions &&
      !db.Execute("SELECT PropId, Caption, DisplayLabel FROM tSysPropCaption WHERE ClassID = ? "
                  "AND (LangType = 0 OR LangType = ?) ORDER BY LangType",
                  idLang, &propCaptions, error)) {
    return false;
  }
  // Rows of kind 0 come first and are overwritten by the asked kind, including DisplayLabel; a
  // caption whose PropId was not loaded changes nothing.
  for (const auto& row : propCaptions.rows) {
    const auto propId = static_cast<std::int32_t>(WholeOf(row[0]));
    for (int i = 0; i < stored->desc.PropCount(); ++i) {
      TSysPropDesc* prop = stored->desc.PropAt(i);
      if (prop->PropId != propId) continue;
      prop->Caption = TextOf(row[1], codePage);
      prop->DisplayLabel = TextOf(row[2], codePage);
    }
  }
  *out = std::move(stored);
  return true;
}

// Takes the comma-separated KeyFields in order, trimming each name; one name the class does not
// hold yields an empty list with no fallback. When KeyFields is blank the IsKey properties are
// used in property order, so class 1017, whose KeyFields is empty, gets LogId as its key.
std::vector<const logquery::TSysPropDesc*> KeyProps(const logquery::TSysClassDesc& desc) {
  std::vector<const TSysPropDesc*> keys;
  std::string_view rest = desc.KeyFields();
  while (!core::Trim(rest).empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = core::Trim(rest.substr(0, comma));
    const TSysPropDesc* prop = desc.PropByColumn(name);
    if (prop == nullptr) return {};  // a key the class does not hold: no usable key
    keys.push_back(prop);
    // The last name has no comma after it and ends the loop; a trailing comma leaves a blank rest,
    // which also ends it.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!keys.empty()) return keys;
  for (int i = 0; i < desc.PropCount(); ++i) {
    if (desc.PropAt(i)->IsKey) keys.push_back(desc.PropAt(i));
  }
  return keys;
}

}  // namespace appserver
