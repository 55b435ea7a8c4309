/*
 * Builds the parts of a log search that need no screen. LogKindName turns a log type into its
 * display name. LogQueryFixedWhere chains the optional user clause, the time range and the log
 * type, and runs every value through DoubleQuotes. SearchRangeAccepted compares the two picker
 * texts as raw bytes. ClearingAllowed parses only the end text's date part and checks that it lies
 * more than 30 days before the server date.
 */
#include "logquery/screens/log_rules.h"

#include <cmath>

#include "logquery/entity/sys_class_entity.h"
#include "platform/core/code_page.h"

namespace logquery {

std::string LogKindName(std::string_view logType) {
  return core::Utf8ToHost(logType == kSystemLog ? "系统日志" : "操作日志");
}

std::string LogQueryFixedWhere(std::string_view userText, std::string_view userKey,
                               std::string_view beginText, std::string_view endText,
                               std::string_view logType) {
  std::string where;
  // Empty user text or the all-users text drops the UserCode clause, so the search then covers
  // every user; otherwise the clause leads and the rest joins it with " And ".
  if (!userText.empty() && userText != core::Utf8ToHost("全部")) {
    where = "UserCode = '" + DoubleQuotes(userKey) + "' And ";
  }
  where += "LogTime Between '" + DoubleQuotes(beginText) + "' And '" + DoubleQuotes(endText) + "'";
  where += " And LogType = '" + DoubleQuotes(logType) + "'";
  return where;
}

bool SearchRangeAccepted(std::string_view beginText, std::string_view endText) {
  return beginText <= endText;
}

// Example: an end date parsed as day D permits clearing only when serverDate > D + 30. A server
// date of exactly D + 30 at midnight is refused, and an unparsable date refuses too.
bool ClearingAllowed(std::string_view endText, core::DateTime serverDate) {
  // The date part: the text up to its first blank (a picker may add a time).
  const std::string_view day = endText.substr(0, endText.find(' '));
  core::DateTime end = 0;
  if (!core::TryStrToDate(day, &end)) return false;
  // floor drops any time fraction of the parsed end, so the 30 days count from the start of the
  // end day.
  return serverDate > std::floor(end) + 30;
}

}  // namespace logquery
