// The demo rows. Texts are UTF-8 here and in the database.
#include "appserver/demo_data.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "appserver/sessions.h"
#include "platform/core/date_time.h"

namespace appserver {
namespace {

// Fills an empty database with a fixed demo set inside one transaction: organisations,
// departments, duties, groups, users with hashed passwords and organisation rights, function codes
// with group and duty rights, sales bills and a generated log. InsertDemoData first counts the
// Users rows and writes nothing when there are any. Every later insert goes through Run, and the
// first failure goes through the shared fail lambda, which rolls back so no partial set is left.
// The tables below are the sources, and InsertDemoLogRows draws from them with a seeded generator,
// so one seed and count always give the same rows apart from times measured back from now.
struct DemoUser {
  int id;
  const char* code;
  const char* name;
  // 1 for an active user and 0 otherwise; it is written unchanged into the IsActive column.
  int active;
  // Must match a code in kOrgs: the log rows look up the organisation name by it, and the
  // organisation-rights loop compares against it.
  const char* org;
  const char* dep;
  const char* duty;
  // Plain text that is only handed to HashPassword; users sharing a password share one computed
  // hash.
  const char* password;
  // Group code matching the groups table in InsertDemoData; "00" also grants rights on every
  // organisation.
  const char* group;
};

// User ids are given explicitly, so the same UserID appears in the user, password, group member
// and organisation-right rows written for each user.
constexpr DemoUser kUsers[] = {
    {1, "admin", "系统管理员", 1, "01", "D01", "DT01", "admin123", "00"},
    {2, "auditor", "审计员赵六", 1, "01", "D02", "DT02", "audit123", "02"},
    {3, "zhangsan", "张三", 1, "0101", "D03", "DT02", "user123", "01"},
    {4, "lisi", "李四", 1, "0101", "D02", "DT02", "user123", "01"},
    {5, "wangwu", "王五", 1, "0102", "D03", "DT02", "user123", "01"},
    {6, "alice", "Alice Smith", 1, "0102", "D01", "DT02", "user123", "01"},
    {7, "bob", "Bob Jones", 0, "0102", "D03", "DT02", "user123", "01"},
};

// Each row is code, Chinese name, English name; only the first two columns are read. Code "01" is
// written with OrgType "0" and every other code with "1".
constexpr const char* kOrgs[][3] = {
    {"01", "总公司", "Head office"},
    {"0101", "北京分公司", "Beijing branch"},
    {"0102", "上海分公司", "Shanghai branch"},
};

// (position, content) pairs of the two kinds of log rows.
constexpr const char* kSystemEntries[][2] = {
    {"TSysClassEntity.Search", "查询超时: statement ran past its time limit"},
    {"TSysClassEntity.Save", "保存失败：记录已被其他用户修改"},
    {"TSysClassEntity.Init", "Class descriptor 2002 could not be read: connection reset"},
    {"TSysMasterDetail.DoSave", "明细数据保存失败，已回滚"},
    {"TSysClassEntity.OpenClientDataSet", "Data packet corrupt: 12 bytes after the last row"},
    {"Linkpool", "连接应用服务器失败，已重新连接"},
};
// Operation rows (log type "P") get " #" and a number appended to their content; system rows (type
// "E") keep their text unchanged.
constexpr const char* kOperationEntries[][2] = {
    {"系统日志查询", "查询数据"},
    {"用户管理", "增加数据"},
    {"用户管理", "修改数据"},
    {"打印格式设置...", "保存数据"},
    {"System log query", "Export to Excel"},
    {"权限设置", "删除数据"},
    {"系统日志查询", "清除系统日志成功。"},
};
// The sales bills; two of them printed before (times, date), the others never (date 0).
struct DemoBill {
  const char* billNo;
  // Day count as core::DateTime holds it, passed through Variant::FromDate.
  double billDate;
  const char* customer;
  double amount;
  int prnTimes;
  // 0 means never printed and is stored as NULL rather than as a date.
  double prnDate;
};
constexpr DemoBill kBills[] = {
    {"XS2026-001", 46357, "北京华联商厦", 12800.00, 0, 0},
    {"XS2026-002", 46359, "上海第一百货 (Shanghai No.1)", 3560.50, 2, 46360},
    {"XS2026-003", 46364, "深圳华强电子", 980.00, 0, 0},
    {"XS2026-004", 46366, "Acme Trading Ltd.", 45000.00, 0, 0},
    {"XS2026-005", 46368, "广州天河城", 7215.25, 1, 46369},
    {"XS2026-006", 46371, "杭州银泰", 2400.00, 0, 0},
};

// One of these is drawn at random for the Computer column of each log row.
constexpr const char* kComputers[] = {"PC-ADMIN01", "FIN-PC-07", "销售部-笔记本", "BJ-WS-114",
                                      "SH-LAPTOP-3"};

// Runs a statement that needs no result set; the parameter vector is taken by value so
// brace-enclosed lists can be passed directly.
bool Run(Database& db, const std::string& sql, std::vector<core::Variant> params,
         std::string* error) {
  return db.Execute(sql, params, nullptr, error);
}

}  // namespace

// Numbering continues after the highest LogId, so it can append to a log that already has rows; a
// count of zero or less inserts nothing and returns true.
bool InsertDemoLogRows(Database& db, int count, unsigned seed, std::string* error) {
  ResultSet top;
  // COALESCE yields 0 on an empty table, so numbering then starts at 1.
  if (!db.Execute("SELECT COALESCE(MAX(LogId), 0) FROM SysLogs", {}, &top, error)) return false;
  std::int64_t nextId = top.rows[0][0].ToInt64() + 1;
  // One generator feeds every draw in a fixed sequence, so reordering or adding a random() call
  // below changes every generated row for a given seed.
  std::mt19937 random(seed);
  const core::DateTime now = core::Now();
  // A log grows in time order, so the rows of one day lie together in the table, as they do in a
  // real installation: the times are drawn first and handed out oldest first.
  std::vector<std::uint32_t> ages(static_cast<std::size_t>(std::max(count, 0)));
  // Each age is a number of seconds before now, below 90 × 86400 = 7,776,000.
  for (std::uint32_t& age : ages) age = random() % (90 * 86400);
  // Descending ages put the oldest time first, so LogId rises together with LogTime.
  std::sort(ages.begin(), ages.end(), std::greater<>());
  // 200 rows × 11 values give 2,200 placeholders per statement.
  constexpr int kBatch = 200;  // 11 values a row stays far below the placeholder limits
  for (int done = 0; done < count;) {
    // The last batch takes the remainder; for example, a count of 450 gives batches of 200, 200
    // and 50.
    const int rows = std::min(kBatch, count - done);
    std::string sql =
        "INSERT INTO SysLogs (LogId, LogTime, LogType, OrgCode, OrgName, UserCode, UserName, "
        "Computer, LoginPos, LogPosition, LogContent) VALUES ";
    std::vector<core::Variant> params;
    params.reserve(static_cast<std::size_t>(rows) * 11);
    for (int i = 0; i < rows; ++i) {
      const DemoUser& user = kUsers[random() % std::size(kUsers)];
      // About one row in three becomes a system entry; the rest are operation entries.
      const bool system = random() % 3 == 0;
      const auto& entry = system ? kSystemEntries[random() % std::size(kSystemEntries)]
                                 : kOperationEntries[random() % std::size(kOperationEntries)];
      const char* orgName = "";
      // Linear lookup of the user's organisation name; it stays empty if the code is not in kOrgs.
      for (const auto& org : kOrgs) {
        if (std::string_view(org[0]) == user.org) orgName = org[1];
      }
      // Whole seconds, so that both stores keep the same value.
      const double seconds = static_cast<double>(ages[static_cast<std::size_t>(done + i)]);
      // DateTime counts in days: the age in seconds becomes days, the instant is scaled to
      // seconds, truncated to a whole second and scaled back; an age of 43,200 s lands half a day
      // before now.
      const core::DateTime when =
          static_cast<double>(static_cast<long long>((now - seconds / 86400) * 86400)) / 86400;
      // random() % 250 is 0 to 249, so the host part runs from 2 to 251.
      const int host = static_cast<int>(random() % 250) + 2;
      // Row groups are joined by commas into one multi-row VALUES list; the pushes below must
      // follow the column order of the statement.
      sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      // nextId advances once per row and is not reset between batches, so ids stay consecutive
      // across all batches.
      params.emplace_back(static_cast<long long>(nextId++));
      params.push_back(core::Variant::FromDate(when));
      params.emplace_back(system ? "E" : "P");
      params.emplace_back(user.org);
      params.emplace_back(orgName);
      params.emplace_back(user.code);
      params.emplace_back(user.name);
      params.emplace_back(kComputers[random() % std::size(kComputers)]);
      params.emplace_back("192.168.1." + std::to_string(host));
      params.emplace_back(entry[0]);
      params.emplace_back(std::string(entry[1]) + (system ? "" : " #" + std::to_string(nextId)));
    }
    // A failing batch returns at once; rows of earlier batches are undone only if the caller rolls
    // back, as InsertDemoData does.
    if (!db.Execute(sql, params, nullptr, error)) return false;
    done += rows;
  }
  return true;
}

// *inserted becomes true only after a successful commit; an existing user makes the function
// return true with nothing written.
bool InsertDemoData(Database& db, const ServerSettings& settings, bool* inserted,
                    std::string* error) {
  *inserted = false;
  ResultSet users;
  if (!db.Execute("SELECT COUNT(*) FROM Users", {}, &users, error)) return false;
  // Any user at all counts as already seeded, so a second start writes nothing and never collides
  // on keys.
  if (users.rows[0][0].ToInt64() > 0) return true;
  if (!db.Begin(error)) return false;
  // Every error path after Begin returns through this lambda, which rolls the transaction back and
  // yields false.
  const auto fail = [&db] {
    db.Rollback();
    return false;
  };
  for (const auto& org : kOrgs) {
    // OrgType is "0" only for code "01"; the warehouse code is "CK" plus the organisation code
    // (e.g. "CK0101") and its name is the organisation name plus 仓库.
    if (!Run(db,
             "INSERT INTO Orgs (OrgCode, OrgName, InOrgCode, KvOrgCode, KvOrgName, OrgType, "
             "CkCode, CkName) VALUES (?, ?, ?, '01', '总公司', ?, ?, ?)",
             {org[0], org[1], org[0], std::string_view(org[0]) == "01" ? "0" : "1",
              std::string("CK") + org[0], std::string(org[1]) + "仓库"},
             error)) {
      return fail();
    }
  }
  // Code, name and owning organisation; the codes must match the dep column of kUsers.
  const char* departments[][3] = {
      {"D01", "信息技术部", "01"}, {"D02", "财务部", "01"}, {"D03", "销售部 (Sales)", "0101"}};
  for (const auto& dep : departments) {
    if (!Run(db, "INSERT INTO Departments (DepCode, DepName, OrgCode) VALUES (?, ?, ?)",
             {dep[0], dep[1], dep[2]}, error)) {
      return fail();
    }
  }
  if (!Run(db,
           "INSERT INTO Duties (DutyCode, DutyName) VALUES ('DT01', '系统管理员'), "
           "('DT02', '操作员 (operator)')",
           {}, error)) {
    return fail();
  }
  // Group codes must match the group column of kUsers and the group codes used in the rights
  // tables below.
  const char* groups[][2] = {
      {"00", "系统管理员组"}, {"01", "普通用户组"}, {"02", "审计组 (audit)"}};
  for (const auto& group : groups) {
    if (!Run(db, "INSERT INTO tUsrUserGrp (UGrpCode, UGrpName) VALUES (?, ?)", {group[0], group[1]},
             error)) {
      return fail();
    }
  }
  std::map<std::string, std::string> hashes;  // one hash per distinct demo password
  for (const DemoUser& user : kUsers) {
    // operator[] inserts an empty string for a password seen the first time, so an empty value
    // means not hashed yet.
    std::string& hash = hashes[user.password];
    if (hash.empty()) hash = HashPassword(user.password);
    // An empty hash is treated as failure; HashPassword takes no error out-parameter, so the
    // message is set here.
    if (hash.empty()) {
      *error = "cannot hash the demo passwords";
      return fail();
    }
    // One id Variant is shared by the user, password, group member and organisation-right rows.
    const core::Variant id(static_cast<long long>(user.id));
    if (!Run(db,
             "INSERT INTO Users (UserID, UserCode, UserName, IsActive, OrgCode, DepCode, "
             "DutyCode) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {id, user.code, user.name, core::Variant(static_cast<long long>(user.active)),
              user.org, user.dep, user.duty},
             error) ||
        !Run(db, "INSERT INTO SysPasswords (UserID, PasswordHash) VALUES (?, ?)", {id, hash},
             error) ||
        !Run(db, "INSERT INTO UserGroupUsers (UGrpCode, UserID) VALUES (?, ?)", {user.group, id},
             error)) {
      return fail();
    }
    // The administrator works for every organisation, the others for their own.
    for (const auto& org : kOrgs) {
      // Group "00" passes for every organisation, the others only for their own: a user of group
      // 01 in org 0101 gets one row, an administrator gets three.
      if (std::string_view(user.group) != "00" && std::string_view(org[0]) != user.org) continue;
      if (!Run(db, "INSERT INTO tUsrRightOrg (UserID, OrgCode) VALUES (?, ?)", {id, org[0]},
               error)) {
        return fail();
      }
    }
  }
  // The log query's function code comes from the settings, so the function, rights,
  // extended-rights and duty rows all follow the configured value.
  const std::string logCode = settings.logFunctionCode;
  const std::string netCode = kNetLogFunctionCode;
  if (!Run(db,
           "INSERT INTO tSysFunction (FunCode, FunName) VALUES (?, '系统日志查询'), "
           "(?, '网络错误日志查询'), (?, '销售单据')",
           {logCode, netCode, kDemoBillFunctionCode}, error)) {
    return fail();
  }
  // Rights: access, insert, update, delete, query, print, convert, checked.
  struct Right {
    const char* group;
    std::string function;
    // Eight flags in the order of the comment above, matching the eight Is... columns of
    // tUsrRightFunc.
    int flags[8];
  };
  const Right rights[] = {
      {"00", logCode, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"00", netCode, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"01", logCode, {1, 0, 0, 0, 1, 1, 0, 0}},
      {"01", netCode, {1, 0, 0, 0, 1, 0, 0, 0}},
      {"02", logCode, {1, 0, 0, 0, 1, 1, 1, 1}},
      {"02", netCode, {1, 0, 0, 0, 1, 1, 1, 0}},
      {"00", kDemoBillFunctionCode, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"01", kDemoBillFunctionCode, {1, 0, 0, 0, 1, 1, 0, 0}},
  };
  // Group and function come first, then the eight flags as integers: ten values for the ten
  // placeholders.
  for (const Right& right : rights) {
    std::vector<core::Variant> params = {right.group, right.function};
    for (const int flag : right.flags) params.emplace_back(static_cast<long long>(flag));
    if (!Run(db,
             "INSERT INTO tUsrRightFunc (UGrpCode, FunCode, IsAccess, IsInsert, IsUpdate, "
             "IsDelete, IsQuery, IsPrint, IsConvert, IsChecked) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
             "?, ?)",
             params, error)) {
      return fail();
    }
  }
  // Extended-right codes on the log query function: codes 1 and 2 for group 00, code 1 for group
  // 02.
  const char* extended[][2] = {{"00", "1"}, {"00", "2"}, {"02", "1"}};
  for (const auto& ext : extended) {
    if (!Run(db, "INSERT INTO tUsrRightFuncEx (UGrpCode, FunCode, FunExCode) VALUES (?, ?, ?)",
             {ext[0], logCode, ext[1]}, error)) {
      return fail();
    }
  }
  // The bills are written with their stored print counts; a zero print date becomes NULL.
  for (const DemoBill& bill : kBills) {
    if (!Run(db,
             "INSERT INTO tDemoBill (BillNo, BillDate, CustName, Amount, PrnTimes, PrnDate) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {bill.billNo, core::Variant::FromDate(core::DateTime{bill.billDate}), bill.customer,
              core::Variant(bill.amount), core::Variant(static_cast<long long>(bill.prnTimes)),
              bill.prnDate == 0 ? core::Variant::Null()
                                : core::Variant::FromDate(core::DateTime{bill.prnDate})},
             error)) {
      return fail();
    }
  }
  // The duty rows and the generated log come last, inside the same transaction, so a log failure
  // also undoes everything above; the fixed seed gives every demo database the same log apart from
  // times relative to now.
  if (!Run(db,
           "INSERT INTO tSysDutyFun (DutyCode, FunCode, FunType) VALUES ('DT01', ?, '1'), "
           "('DT01', ?, '1'), ('DT02', ?, '0'), ('DT02', ?, '0')",
           {logCode, netCode, logCode, netCode}, error) ||
      !InsertDemoLogRows(db, settings.demoLogRows, 20261217, error)) {
    return fail();
  }
  // A failed commit also goes through fail, leaving *inserted false.
  if (!db.Commit(error)) return fail();
  *inserted = true;
  return true;
}

}  // namespace appserver
