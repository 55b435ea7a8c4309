// Session getters over HostShare.
#include "logquery/host/session.h"

#include "hosts/client/host_share.h"
#include "logquery/host/convert.h"

namespace logquery {
namespace {

// Reads the key from HostShare on every call; the text the host hands back goes through
// TakeHostText into a std::string.
std::string Value(const char* key) { return hostclient::TakeHostText(GetStringByName(key)); }

// Both texts are fetched together; the caller keeps the one it asked for.
std::string UserInfo(bool name) {
  char* userCode = nullptr;
  char* userName = nullptr;
  // One host call yields both the code and the name; both are passed to TakeHostText even though
  // only one is returned.
  GetUserInfor(&userCode, &userName);
  std::string code = hostclient::TakeHostText(userCode);
  std::string text = hostclient::TakeHostText(userName);
  return name ? text : code;
}

}  // namespace

// For example, "8080" or " 8080" gives 8080, while "8080 ", "abc", empty text or a value beyond 32
// bits gives 0.
std::int32_t GetAppServerPort() {
  std::int32_t port = 0;
  return TryStrToInt32(Value("AppServerPort"), &port) ? port : 0;
}

std::string GetAppServerIp() { return Value("AppServerIp"); }
std::string GetCurLoginId() { return Value("LoginId"); }
std::string GetCurOrgCode() { return Value("OrgCode"); }
std::string GetCurOrgName() { return Value("OrgName"); }
std::string GetCurInOrgCode() { return Value("InOrgCode"); }
std::string GetCurDepCode() { return Value("DepCode"); }
std::string GetCurDepName() { return Value("DepName"); }
// This conversion is strict: "12x" or empty text raises ConvertError with the text in its message,
// instead of giving 0 as the port does.
std::int64_t GetCurUserId() { return StrToInt64(Value("UserId")); }
std::string GetCurUserCode() { return UserInfo(false); }
std::string GetCurUserName() { return UserInfo(true); }
std::string GetCurKvOrgCode() { return Value("KvOrgCode"); }
std::string GetCurKvOrgName() { return Value("KvOrgName"); }
std::string GetCurDutyCode() { return Value("DutyCode"); }
std::string GetCurOrgType() { return Value("OrgType"); }
std::string GetCurCkCode() { return Value("CkCode"); }
std::string GetCurCkName() { return Value("CkName"); }
std::string GetMainHandle() { return Value("MainHandle"); }

}  // namespace logquery
