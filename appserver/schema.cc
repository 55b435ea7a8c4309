// Schema creation for both stores from one text with two dialect words.
#include "appserver/schema.h"

#include "platform/core/text.h"

namespace appserver {
namespace {

// {DT} is the date-time column type.
constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS SysIdentifiers (Name VARCHAR(63) PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS SysLogs (LogId BIGINT PRIMARY KEY, LogTime {DT} NOT NULL, "
    "LogType VARCHAR(1) NOT NULL, OrgCode VARCHAR(20), OrgName VARCHAR(100), "
    "UserCode VARCHAR(20), UserName VARCHAR(50), Computer VARCHAR(64), LoginPos VARCHAR(64), "
    "LogPosition VARCHAR(200), LogContent TEXT)",
    "CREATE INDEX IF NOT EXISTS SysLogsByTypeTime ON SysLogs (LogType, LogTime)",
    "CREATE INDEX IF NOT EXISTS SysLogsByUserTime ON SysLogs (UserCode, LogTime)",
    "CREATE TABLE IF NOT EXISTS Orgs (OrgCode VARCHAR(20) PRIMARY KEY, OrgName VARCHAR(100), "
    "InOrgCode VARCHAR(20), KvOrgCode VARCHAR(20), KvOrgName VARCHAR(100), OrgType VARCHAR(10), "
    "CkCode VARCHAR(20), CkName VARCHAR(100))",
    "CREATE TABLE IF NOT EXISTS Departments (DepCode VARCHAR(20) PRIMARY KEY, "
    "DepName VARCHAR(100), OrgCode VARCHAR(20))",
    "CREATE TABLE IF NOT EXISTS Duties (DutyCode VARCHAR(20) PRIMARY KEY, DutyName VARCHAR(100))",
    "CREATE TABLE IF NOT EXISTS Users (UserID INTEGER PRIMARY KEY, "
    "UserCode VARCHAR(20) NOT NULL UNIQUE, UserName VARCHAR(50), IsActive INTEGER NOT NULL, "
    "OrgCode VARCHAR(20), DepCode VARCHAR(20), DutyCode VARCHAR(20))",
    "CREATE TABLE IF NOT EXISTS UserGroupUsers (UGrpCode VARCHAR(10) NOT NULL, "
    "UserID INTEGER NOT NULL, PRIMARY KEY (UGrpCode, UserID))",
    "CREATE TABLE IF NOT EXISTS tUsrUserGrp (UGrpCode VARCHAR(10) PRIMARY KEY, "
    "UGrpName VARCHAR(50))",
    "CREATE TABLE IF NOT EXISTS tUsrRightFunc (UGrpCode VARCHAR(10) NOT NULL, "
    "FunCode VARCHAR(20) NOT NULL, IsAccess INTEGER, IsInsert INTEGER, IsUpdate INTEGER, "
    "IsDelete INTEGER, IsQuery INTEGER, IsPrint INTEGER, IsConvert INTEGER, IsChecked INTEGER, "
    "PRIMARY KEY (UGrpCode, FunCode))",
    "CREATE TABLE IF NOT EXISTS tUsrRightFuncEx (UGrpCode VARCHAR(10) NOT NULL, "
    "FunCode VARCHAR(20) NOT NULL, FunExCode VARCHAR(2) NOT NULL, "
    "PRIMARY KEY (UGrpCode, FunCode, FunExCode))",
    "CREATE TABLE IF NOT EXISTS tUsrRightOrg (UserID INTEGER NOT NULL, "
    "OrgCode VARCHAR(20) NOT NULL, PRIMARY KEY (UserID, OrgCode))",
    "CREATE TABLE IF NOT EXISTS tSysFunction (FunCode VARCHAR(20) PRIMARY KEY, "
    "FunName VARCHAR(100))",
    "CREATE TABLE IF NOT EXISTS tSysDutyFun (DutyCode VARCHAR(20) NOT NULL, "
    "FunCode VARCHAR(20) NOT NULL, FunType VARCHAR(2), PRIMARY KEY (DutyCode, FunCode))",
    "CREATE TABLE IF NOT EXISTS tWflStatus (ClassId INTEGER NOT NULL, "
    "KeyField VARCHAR(63) NOT NULL, KeyValue VARCHAR(100) NOT NULL, StateName VARCHAR(50))",
    "CREATE TABLE IF NOT EXISTS SysKeys (ClassId INTEGER NOT NULL, PropId INTEGER NOT NULL, "
    "LastValue BIGINT NOT NULL, PRIMARY KEY (ClassId, PropId))",
    "CREATE TABLE IF NOT EXISTS SysPasswords (UserID INTEGER PRIMARY KEY, "
    "PasswordHash VARCHAR(255) NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SysSessions (LoginId VARCHAR(64) PRIMARY KEY, "
    "UserID INTEGER NOT NULL, Computer VARCHAR(64), LoginPos VARCHAR(64), "
    "ExpiresAt BIGINT NOT NULL)",
};

// Views are made after their tables; PostgreSQL has no CREATE VIEW IF NOT EXISTS, and OR REPLACE
// keeps a second start harmless on both.
constexpr const char* kSqliteViews[] = {
    "CREATE VIEW IF NOT EXISTS tUsrUserSub AS SELECT UGrpCode, UserID FROM UserGroupUsers"};
// CreateSchema picks one of the two view arrays by dialect. Both should define the same views with
// the same columns, so that client SQL runs on either store.
constexpr const char* kPostgresViews[] = {
    "CREATE OR REPLACE VIEW tUsrUserSub AS SELECT UGrpCode, UserID FROM UserGroupUsers"};

// The reading role of client SQL. Roles belong to the whole cluster, hence the existence check;
// the connecting user must be a member to SET ROLE to it.
std::string PostgresRoleSql() {
  // The role name is pasted into the SQL text as it is, without quotes, so it has to be a plain
  // identifier.
  const std::string role(kClientRole);
  // The statements are joined with semicolons and sent as one text through a single Execute. The
  // DO block creates the role only when pg_roles lacks it. The grants that follow give membership
  // to the connecting user, usage of the schema, read access to existing tables, and read access
  // to tables created later through default privileges.
  std::string sql = "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + role +
                    "') THEN CREATE ROLE " + role +
                    " NOLOGIN; END IF; END $$;"
                    "GRANT " +
                    role +
                    " TO CURRENT_USER;"
                    "GRANT USAGE ON SCHEMA public TO " +
                    role +
                    ";"
                    "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                    role +
                    ";"
                    "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO " +
                    role + ";";
  // The revokes run after the blanket grant, so they take away the role's rights on the secret
  // tables. Revoking from PUBLIC as well stops the role from reading those tables through rights
  // granted to everyone.
  for (const std::string_view secret : kSecretTables) {
    sql += "REVOKE ALL ON " + std::string(secret) + " FROM " + role + ";";
    sql += "REVOKE ALL ON " + std::string(secret) + " FROM PUBLIC;";
  }
  return sql;
}

}  // namespace

// Every statement runs inside one transaction opened here. The first failing statement rolls back
// and returns false, and error holds that failure's text.
bool CreateSchema(Database& db, std::string* error) {
  const bool postgres = db.dialect() == Dialect::kPostgres;
  if (!db.Begin(error)) return false;
  for (const char* table : kTables) {
    // {DT} becomes TIMESTAMP(0), meaning whole seconds, on PostgreSQL and DATETIME on SQLite. For
    // example, "LogTime {DT} NOT NULL" becomes "LogTime TIMESTAMP(0) NOT NULL" on PostgreSQL.
    const std::string sql = core::ReplaceAll(table, "{DT}", postgres ? "TIMESTAMP(0)" : "DATETIME");
    if (!db.Execute(sql, {}, nullptr, error)) {
      db.Rollback();
      return false;
    }
  }
  // A span over the chosen array lets one loop serve both dialects.
  const auto views = postgres ? std::span<const char* const>(kPostgresViews)
                              : std::span<const char* const>(kSqliteViews);
  for (const char* view : views) {
    if (!db.Execute(view, {}, nullptr, error)) {
      db.Rollback();
      return false;
    }
  }
  // The role SQL runs only on PostgreSQL, after the tables and views exist. That order lets GRANT
  // SELECT ON ALL TABLES cover them and lets the REVOKE statements name secret tables that already
  // exist.
  if (postgres && !db.Execute(PostgresRoleSql(), {}, nullptr, error)) {
    db.Rollback();
    return false;
  }
  // Commit's result is the function's result, so a failing commit also reports false.
  return db.Commit(error);
}

}  // namespace appserver
