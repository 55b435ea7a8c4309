// KvNetErr.Log: the local text file of operation-log entries that the application server
// refused. The module appends to it; the network error log viewer reads and clears it.
//
// An entry is five lines in the host code page, each ended by CR LF:
//   "登录号：" user code
//   "时间：" local time as YYYY-MM-DD HH:MM:SS
//   "位置：" location
//   "原因：" CR (no LF) reason
//   (empty)
// A reader that breaks lines at a lone CR shows the reason on a line of its own.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date_time.h"

namespace logquery {

inline constexpr char kNetErrorLogName[] = "KvNetErr.Log";

// The five lines of one entry written at `when`. `user`, `location` and `reason` are host code
// page text.
std::string NetErrorLogEntry(std::string_view user, std::string_view location,
                             std::string_view reason, core::DateTime when);

// Appends one entry to the file at `path`: creates the file when missing, makes a read-only one
// writable, writes each line as an append of its own (so two writers interleave by lines, never
// inside one). Every failure is swallowed; the caller goes on.
void AppendNetErrorLog(const std::string& path, std::string_view user, std::string_view location,
                       std::string_view reason, core::DateTime when);

}  // namespace logquery
