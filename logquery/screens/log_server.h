// The server calls of the log screens: the server's date (Icomm 329) and the clearing of a kind
// and date range of log entries (IGeneral 316). (The operation log of a screen is the query
// form's LogOperation.)
//
// Texts are 8-bit text in the host code page; they travel as UTF-16. Every call goes through the
// shared connections of the host (ConnectIcomm / ConnectIGeneral), one probe and at most one
// reconnect per call.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/date_time.h"

namespace logquery {

// 329. Raises EServerError when the server cannot be reached or answers no date.
core::DateTime ServerDate();

struct ClearLogsResult {
  std::int32_t result = -1;  // 0: cleared
  std::string message;       // the server's text when it refused
};

// 316 with the session's login and organisation, `logType` ("E" or "P") and the two date texts
// as the clearing dialog shows them. Raises EServerError when the call does not get through.
ClearLogsResult ClearLogsOnServer(std::string_view logType, std::string_view beginText,
                                  std::string_view endText);

}  // namespace logquery
