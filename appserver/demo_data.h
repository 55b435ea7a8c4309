// Demo data: organisations, departments, duties, users with passwords, groups, rights and
// extended rights, function codes for the two log screens and the sales bill screen, a log of
// many rows over the last 90 days in Chinese and English, and a few sales bills. Filled only
// into a database without users, so that a second start never doubles it.
//
// Demo users (user code / password): admin / admin123 (group "00", administrator);
// auditor / audit123 (extended right 1 on the log query, may clear logs); zhangsan, lisi,
// wangwu, alice / user123 (ordinary users); bob / user123 (inactive: cannot log in).
//
// Thread safety: run on one connection before the workers start.
#pragma once

#include <cstdint>
#include <string>

#include "appserver/database.h"
#include "appserver/settings.h"

namespace appserver {

// Function code of the network error log screen (the log query's is a setting).
inline constexpr const char* kNetLogFunctionCode = "9802";
// The demo sales bills: their class (table tDemoBill, key BillNo, print columns PrnTimes and
// PrnDate) and the function code of their screen, which has a stored bill format.
inline constexpr std::int32_t kDemoBillClass = 3001;
inline constexpr const char* kDemoBillFunctionCode = "9803";

// Inserts the demo rows when the database has no users; `inserted` tells whether it did.
[[nodiscard]] bool InsertDemoData(Database& db, const ServerSettings& settings, bool* inserted,
                                  std::string* error);

// Appends `count` log rows spread over the 90 days before `now` (deterministic for a seed),
// numbered after the highest LogId; used by the demo data and the benchmarks.
[[nodiscard]] bool InsertDemoLogRows(Database& db, int count, unsigned seed, std::string* error);

}  // namespace appserver
