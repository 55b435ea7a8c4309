// System variables: the SYSTEM.* words that descriptor texts may contain, and their expansion to
// the current session values.
#pragma once

#include <string>
#include <string_view>

namespace logquery {

// Replaces every occurrence of each system variable ("SYSTEM.ORGCODE", "SYSTEM.USERID", ...),
// in a fixed order, by its current value from `AppServer().GetCurValue`: in single quotes with
// inner quotes doubled, except SYSTEM.USERID, which becomes the bare number. Matching is exact
// and case-sensitive (callers upper-case the text first). Every value is read, used or not, so
// a user id that is not an integer raises ConvertError for any text.
// Precondition: the module is loaded.
std::string ExpandSystemVariables(std::string_view text);

}  // namespace logquery
