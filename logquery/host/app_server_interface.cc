// Current values by name.
#include "logquery/host/app_server_interface.h"

#include "logquery/host/session.h"

namespace logquery {
namespace {

struct CurrentValue {
  std::string_view name;
  std::string (*read)();
};

std::string CurUserIdText() { return std::to_string(GetCurUserId()); }

constexpr CurrentValue kCurrentValues[] = {
    {"CurOrgCode", GetCurOrgCode},     {"CurOrgName", GetCurOrgName},
    {"CurInOrgCode", GetCurInOrgCode}, {"CurDepCode", GetCurDepCode},
    {"CurDepName", GetCurDepName},     {"CurUserID", CurUserIdText},
    {"CurUserCode", GetCurUserCode},   {"CurUserName", GetCurUserName},
    {"CurKvOrgCode", GetCurKvOrgCode}, {"CurKvOrgName", GetCurKvOrgName},
    {"CurCkCode", GetCurCkCode},       {"CurCkName", GetCurCkName},
    {"CurDutyCode", GetCurDutyCode},   {"CurOrgType", GetCurOrgType},
    {"CurLoginID", GetCurLoginId},
};

}  // namespace

void TAppServerInterface::GetCurValue(std::string_view name, std::string* result) const {
  for (const CurrentValue& value : kCurrentValues) {
    if (value.name == name) {
      *result = value.read();
      return;
    }
  }
}

}  // namespace logquery
