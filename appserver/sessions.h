// Sessions: logging in with a user code and password, and finding the session of a login
// identifier on every call.
//
// Passwords are kept as libsodium crypto_pwhash_str hashes (SysPasswords); a login identifier is
// 32 hexadecimal digits from the system's random source. Sessions live in SysSessions with an
// expiry in seconds since the epoch, so that every server process on one database sees the same
// sessions; a call renews its session once less than half of the lifetime remains, which keeps
// the writes off the common path.
//
// Thread safety: the functions work on the Database they are given (one per thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appserver/database.h"
#include "appserver/operations.h"

namespace appserver {

// The hash to store for a password (interactive limits of libsodium); empty when out of memory.
std::string HashPassword(const std::string& password);

// The session values of a fresh login, as alternating key and value texts (UTF-8) in the order
// the client's host keeps them.
struct LoginResult {
  Session session;
  std::vector<std::pair<std::string, std::string>> values;
};

// Checks the user code and password of an active user and opens a session. A wrong user, a
// wrong password and an inactive user all answer the same message, so that nobody learns which
// user codes exist.
[[nodiscard]] bool Login(Database& db, const std::string& userCode, const std::string& password,
                         const std::string& computer, const std::string& loginPos,
                         int lifetimeSeconds, LoginResult* result, std::string* error);

// Ends the session; unknown identifiers are ignored.
[[nodiscard]] bool Logout(Database& db, const std::string& loginId, std::string* error);

// The live session of a login identifier (renewed when due); false when it is unknown, expired
// or the database failed (`error` says which).
[[nodiscard]] bool FindSession(Database& db, const std::string& loginId, int lifetimeSeconds,
                               Session* session, std::string* error);

// Seconds since the epoch; tests move it to expire sessions without waiting.
std::int64_t SessionClock();
void SetSessionClockOffsetForTesting(std::int64_t seconds);
// New hashes use libsodium's minimal limits: the tests hash many passwords and would spend
// seconds on each under the sanitizers. Verification reads the limits from the hash.
void UseMinimalHashCostForTesting();

}  // namespace appserver
