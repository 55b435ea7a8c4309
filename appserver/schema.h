// The server's tables: created on first start on either store, with the same table and column
// names, so that the SQL texts clients send run on both. Date-time columns are text
// 'YYYY-MM-DD HH:MM:SS' in SQLite and `timestamp` in PostgreSQL, so that comparisons with such
// literals select the same rows.
//
// Tables (owner: this file):
//   SysIdentifiers   spellings of mixed-case identifiers (PostgreSQL folds them)
//   SysLogs          the log (class 1017): LogId, LogTime, LogType "E"/"P", OrgCode, OrgName,
//                    UserCode, UserName, Computer, LoginPos, LogPosition, LogContent
//   Orgs, Departments, Duties     organisations, departments, duties
//   Users            class 2002: UserID, UserCode, UserName, IsActive, OrgCode, DepCode, DutyCode
//   UserGroupUsers   class 2005: UGrpCode, UserID; tUsrUserSub is a view of it
//   tUsrUserGrp, tUsrRightFunc, tUsrRightFuncEx, tUsrRightOrg   groups and rights
//   tSysFunction, tSysDutyFun     function codes and what a duty may do with them
//   tWflStatus       workflow states of records (empty unless a workflow writes them)
//   SysKeys          the key generator: last value per class and property
//   SysPasswords, SysSessions     secret: password hashes and live sessions (kSecretTables)
// PostgreSQL also gets the role kClientRole: it may read every table but the secret ones.
//
// Thread safety: run on one connection before the workers start.
#pragma once

#include <string>

#include "appserver/database.h"

namespace appserver {

// Creates what is missing; running it on a complete schema changes nothing.
[[nodiscard]] bool CreateSchema(Database& db, std::string* error);

}  // namespace appserver
