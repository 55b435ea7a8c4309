// The rules of the log query that need no screen: the fixed condition of a search, the 30-day
// rule of clearing and the names of the two log kinds.
//
// Texts are 8-bit text in the host code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date_time.h"

namespace logquery {

inline constexpr char kSystemLog[] = "E";
inline constexpr char kOperationLog[] = "P";

// "系统日志" for "E", "操作日志" for anything else (host code page).
std::string LogKindName(std::string_view logType);

// The fixed condition of a search: with a user (non-empty and not "全部"), "UserCode = '<key>'
// And " first, then "LogTime Between '<begin>' And '<end>'" and " And LogType = '<type>'". The
// key, the dates and the type are placed inside literals with their inner quotes doubled, so no
// value can end its literal early.
std::string LogQueryFixedWhere(std::string_view userText, std::string_view userKey,
                               std::string_view beginText, std::string_view endText,
                               std::string_view logType);

// Whether a search may run: the begin text must not be greater than the end text, compared as
// texts byte by byte (the pickers write both in one fixed format).
bool SearchRangeAccepted(std::string_view beginText, std::string_view endText);

// Entries of the last 30 days are never cleared: false when the server date `serverDate` is not
// later than the end date's day + 30 days, or when the end text holds no date.
bool ClearingAllowed(std::string_view endText, core::DateTime serverDate);

}  // namespace logquery
