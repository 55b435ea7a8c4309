// Login, logout and session lookup over SysPasswords, SysSessions and the user tables.
#include "appserver/sessions.h"

#include <sodium.h>

#include <atomic>
#include <ctime>

namespace appserver {
namespace {

// Every refusal path in Login sets this one text, so each refusal reads the same.
constexpr const char* kLoginRefused = "用户名或密码错误 (wrong user code or password)";

// SessionClock adds these seconds to the wall clock; the atomic lets one thread set it while
// others read it without a race.
std::atomic<std::int64_t> clockOffset{0};
// HashPassword reads this once per call, so one hash never mixes minimal and interactive limits.
std::atomic<bool> minimalHashCost{false};

bool InitSodium() {
  // The static local is initialised once, on the first call, under C++11's thread-safe rules; a
  // failed sodium_init is cached, so every later call also reports failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Each of the 16 random bytes becomes two uppercase hex digits, high nibble first, which gives 32
// characters; a byte of 0xA7 yields "A7".
std::string RandomLoginId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (const unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

// Null, empty, and any value that does not convert to a byte string all come back as an empty
// string, so callers cannot tell these cases apart.
std::string Text(const core::Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return {};
  std::string text;
  return value.TryToByteString(&text) ? text : std::string();
}

// Columns 0 to 8 are in the same order as the first nine columns of Login's read-back query, so
// FillSession serves both queries. Column 7 is the expiry, and column 8 counts the user's
// memberships in group '00'. Only active users match.
constexpr const char* kSessionSelect =
    "SELECT U.UserID, U.UserCode, U.UserName, U.OrgCode, O.OrgName, U.DepCode, S.Computer, "
    "S.ExpiresAt, (SELECT COUNT(*) FROM UserGroupUsers G WHERE G.UserID = U.UserID AND "
    "G.UGrpCode = '00') FROM SysSessions S JOIN Users U ON U.UserID = S.UserID "
    "LEFT JOIN Orgs O ON O.OrgCode = U.OrgCode WHERE S.LoginId = ? AND U.IsActive = 1";

void FillSession(const std::vector<core::Variant>& row, const std::string& loginId,
                 Session* session) {
  session->loginId = loginId;
  session->userId = row[0].ToInt64();
  session->userCode = Text(row[1]);
  session->userName = Text(row[2]);
  session->orgCode = Text(row[3]);
  session->orgName = Text(row[4]);
  session->depCode = Text(row[5]);
  session->computer = Text(row[6]);
  session->administrator = row[8].ToInt64() > 0;
}

}  // namespace

std::int64_t SessionClock() { return static_cast<std::int64_t>(std::time(nullptr)) + clockOffset; }

void SetSessionClockOffsetForTesting(std::int64_t seconds) { clockOffset = seconds; }

void UseMinimalHashCostForTesting() { minimalHashCost = true; }

std::string HashPassword(const std::string& password) {
  if (!InitSodium()) return {};
  char hash[crypto_pwhash_STRBYTES];
  const bool minimal = minimalHashCost;
  if (crypto_pwhash_str(
          hash, password.data(), password.size(),
          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return hash;
}

bool Login(Database& db, const std::string& userCode, const std::string& password,
           const std::string& computer, const std::string& loginPos, int lifetimeSeconds,
           LoginResult* result, std::string* error) {
  // Without the library no hash can be verified, so the login is refused with a separate message
  // before the database is touched.
  if (!InitSodium()) {
    *error = "the password library cannot start";
    return false;
  }
  ResultSet rows;
  const core::Variant code(userCode);
  // The join drops any user who has no SysPasswords row, so such a user gets the same answer as an
  // unknown code.
  if (!db.Execute("SELECT U.UserID, P.PasswordHash FROM Users U JOIN SysPasswords P "
                  "ON P.UserID = U.UserID WHERE U.UserCode = ? AND U.IsActive = 1",
                  std::span(&code, 1), &rows, error)) {
    return false;
  }
  if (rows.rows.empty()) {
    // The same work as a real check, so that the answer time does not tell which codes exist.
    static const std::string dummy = HashPassword("not a password");
    // The verify runs on the given password only to spend the time a real check takes; its result
    // does not change the answer.
    if (crypto_pwhash_str_verify(dummy.c_str(), password.data(), password.size()) == 0) {
      *error = kLoginRefused;  // the dummy's password: still no user
    }
    *error = kLoginRefused;
    return false;
  }
  const std::int64_t userId = rows.rows[0][0].ToInt64();
  const std::string hash = Text(rows.rows[0][1]);
  // A non-zero result means no match and refuses with the same text as an unknown code.
  if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
    *error = kLoginRefused;
    return false;
  }
  const std::string loginId = RandomLoginId();
  const std::int64_t now = SessionClock();
  // The values follow the column order of the INSERT below; the expiry is now plus the lifetime,
  // for example 1000 + 28800 = 29800.
  const core::Variant insert[] = {core::Variant(loginId),
                                  core::Variant(static_cast<long long>(userId)),
                                  core::Variant(computer), core::Variant(loginPos),
                                  core::Variant(static_cast<long long>(now + lifetimeSeconds))};
  // Expired sessions go first, so that the table does not grow with every login ever made.
  const core::Variant nowValue(static_cast<long long>(now));
  // If the DELETE fails, the INSERT is not attempted, and error holds the DELETE's message.
  if (!db.Execute("DELETE FROM SysSessions WHERE ExpiresAt < ?", std::span(&nowValue, 1), nullptr,
                  error) ||
      !db.Execute("INSERT INTO SysSessions (LoginId, UserID, Computer, LoginPos, ExpiresAt) "
                  "VALUES (?, ?, ?, ?, ?)",
                  insert, nullptr, error)) {
    return false;
  }
  ResultSet detail;
  const core::Variant id(loginId);
  // The new session is read back through SysSessions. Columns 0 to 8 match kSessionSelect, so
  // FillSession applies; columns 9 to 16 feed only the values list.
  if (!db.Execute(
          "SELECT U.UserID, U.UserCode, U.UserName, U.OrgCode, O.OrgName, U.DepCode, "
          "S.Computer, S.ExpiresAt, (SELECT COUNT(*) FROM UserGroupUsers G WHERE "
          "G.UserID = U.UserID AND G.UGrpCode = '00'), O.InOrgCode, D.DepName, O.KvOrgCode, "
          "O.KvOrgName, U.DutyCode, O.OrgType, O.CkCode, O.CkName FROM SysSessions S "
          "JOIN Users U ON U.UserID = S.UserID LEFT JOIN Orgs O ON O.OrgCode = U.OrgCode "
          "LEFT JOIN Departments D ON D.DepCode = U.DepCode WHERE S.LoginId = ?",
          std::span(&id, 1), &detail, error)) {
    return false;
  }
  if (detail.rows.empty()) {
    *error = "the new session cannot be read back";
    return false;
  }
  const auto& row = detail.rows[0];
  FillSession(row, loginId, &result->session);
  // UserId comes from the password lookup, not from the read-back row; a null column becomes an
  // empty string through Text.
  result->values = {
      {"LoginId", loginId},
      {"OrgCode", Text(row[3])},
      {"OrgName", Text(row[4])},
      {"InOrgCode", Text(row[9])},
      {"DepCode", Text(row[5])},
      {"DepName", Text(row[10])},
      {"UserId", std::to_string(userId)},
      {"UserCode", Text(row[1])},
      {"UserName", Text(row[2])},
      {"KvOrgCode", Text(row[11])},
      {"KvOrgName", Text(row[12])},
      {"DutyCode", Text(row[13])},
      {"OrgType", Text(row[14])},
      {"CkCode", Text(row[15])},
      {"CkName", Text(row[16])},
  };
  return true;
}

bool Logout(Database& db, const std::string& loginId, std::string* error) {
  const core::Variant id(loginId);
  return db.Execute("DELETE FROM SysSessions WHERE LoginId = ?", std::span(&id, 1), nullptr, error);
}

bool FindSession(Database& db, const std::string& loginId, int lifetimeSeconds, Session* session,
                 std::string* error) {
  ResultSet rows;
  const core::Variant id(loginId);
  // A session of an inactive user yields no row, so it is refused as unknown even before it
  // expires.
  if (!db.Execute(kSessionSelect, std::span(&id, 1), &rows, error)) return false;
  const std::int64_t now = SessionClock();
  // A session whose expiry equals now is still live; only an expiry earlier than now refuses it.
  if (rows.rows.empty() || rows.rows[0][7].ToInt64() < now) {
    *error = "登录已失效，请重新登录 (the login is unknown or has expired)";
    return false;
  }
  FillSession(rows.rows[0], loginId, session);
  // With a lifetime of 28800 the threshold is 14400. An expiry 10000 seconds away is moved to now
  // + 28800, while one 20000 seconds away is left as it is.
  if (rows.rows[0][7].ToInt64() - now < lifetimeSeconds / 2) {
    const core::Variant renew[] = {core::Variant(static_cast<long long>(now + lifetimeSeconds)),
                                   id};
    std::string ignored;  // a failed renewal costs the client nothing now
    (void)db.Execute("UPDATE SysSessions SET ExpiresAt = ? WHERE LoginId = ?", renew, nullptr,
                     &ignored);
  }
  return true;
}

}  // namespace appserver
