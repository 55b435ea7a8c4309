// Expansion of the SYSTEM.* words.
#include "logquery/host/system_variables.h"

#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

// One row holds the word searched for, the GetCurValue name whose text replaces it, and whether
// that text goes in as a quoted SQL literal.
struct SystemVariable {
  std::string_view variable;
  std::string_view currentValue;
  bool quoted;
};

// The order matters: a value put in by an earlier row is searched by the later ones.
constexpr SystemVariable kSystemVariables[] = {
    {"SYSTEM.ORGCODE", "CurOrgCode", true},     {"SYSTEM.ORGNAME", "CurOrgName", true},
    {"SYSTEM.INORGCODE", "CurInOrgCode", true}, {"SYSTEM.DEPCODE", "CurDepCode", true},
    {"SYSTEM.DEPNAME", "CurDepName", true},     {"SYSTEM.USERID", "CurUserID", false},
    {"SYSTEM.USERCODE", "CurUserCode", true},   {"SYSTEM.USERNAME", "CurUserName", true},
    {"SYSTEM.KVORGCODE", "CurKvOrgCode", true}, {"SYSTEM.KVORGNAME", "CurKvOrgName", true},
    {"SYSTEM.CKCODE", "CurCkCode", true},       {"SYSTEM.CKNAME", "CurCkName", true},
    {"SYSTEM.DUTYCODE", "CurDutyCode", true},   {"SYSTEM.ORGTYPE", "CurOrgType", true},
};

}  // namespace

std::string ExpandSystemVariables(std::string_view text) {
  std::string result(text);
  for (const SystemVariable& row : kSystemVariables) {
    std::string value;
    // Fourteen rows mean fourteen session reads per call; an unknown name leaves value empty, and
    // a non-integer user id raises ConvertError out of this function.
    AppServer().GetCurValue(row.currentValue, &value);
    // Quotes are doubled, so O'Neil becomes 'O''Neil'; the unquoted user id goes in as its bare
    // decimal text, for example 42.
    if (row.quoted) value = "'" + core::ReplaceAll(value, "'", "''") + "'";
    result = core::ReplaceAll(result, row.variable, value);
  }
  return result;
}

}  // namespace logquery
