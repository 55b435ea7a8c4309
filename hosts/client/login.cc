// The host program's login and logout.
#include "hosts/client/login.h"

#include <map>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "platform/core/code_page.h"
#include "platform/net/wire.h"

namespace hostclient {
namespace {

// Keys are converted to UTF-8 because they become HostShare names and are compared with "LoginId";
// values go to the host code page instead (see the loop below).
std::string Utf8(std::u16string_view text) { return core::FromUtf16(text, core::kCodePageUtf8); }

// The answer of 900: a variant array of wide texts, key and value alternating. Answers false
// when it is anything else.
bool ReadPairs(const core::Variant& answer, std::map<std::string, std::string>* pairs,
               std::string* error) {
  // Keys and values alternate, so an odd length cannot be a list of pairs; an empty array passes
  // here and is refused by the "LoginId" check below.
  if (!answer.IsVariantArray() || answer.ArrayLength() % 2 != 0) {
    *error = "the login answer is not a list of keys and values";
    return false;
  }
  // Each step reads the key at i and its value at i + 1, so the loop advances by two.
  for (std::int64_t i = answer.LowBound(); i < answer.HighBound(); i += 2) {
    const core::Variant& key = answer.At(static_cast<std::int32_t>(i));
    const core::Variant& value = answer.At(static_cast<std::int32_t>(i + 1));
    if (key.VarType() != core::kVarWideString || value.VarType() != core::kVarWideString) {
      *error = "the login answer holds a key or value that is not text";
      return false;
    }
    (*pairs)[Utf8(key.ToWideString())] = core::Utf16ToHost(value.ToWideString());
  }
  // The count test comes first so that a missing key is reported rather than looked up.
  if (pairs->count("LoginId") == 0 || (*pairs)["LoginId"].empty()) {
    *error = "the login answer carries no login identifier";
    return false;
  }
  return true;
}

}  // namespace

bool LoginToAppServer(std::string_view address, std::int32_t port, std::string_view userCode,
                      std::string_view password, std::string_view computerName,
                      std::string* error) {
  const std::string host(address);
  // The connection is pooled under this address, port and object identifier, so later requests for
  // the same triple share it.
  const std::string objectId = TakeHostText(UGetAppServerGUID("Icomm"));
  // Adopt, not Share: GetServerInterface already answers a new reference, which the ServerRef
  // gives back at the end of the scope.
  ServerRef icomm = ServerRef::Adopt(GetServerInterface(host.c_str(), port, objectId.c_str()));
  std::string failure;
  if (!icomm) {
    failure = "no connection object could be made";
  } else {
    // The texts go as wide strings, so the library never converts them with its own code page.
    std::vector<net::Argument> args = {{core::Variant(core::HostToUtf16(userCode))},
                                       {core::Variant(core::HostToUtf16(password))},
                                       {core::Variant(core::HostToUtf16(computerName))}};
    core::Variant answer;
    std::map<std::string, std::string> pairs;
    // ReadPairs runs only after a successful call; either step leaves its reason in failure.
    if (icomm->Invoke(net::kOpLogin, args, &answer, &failure) &&
        ReadPairs(answer, &pairs, &failure)) {
      // HostShare is written only after the whole answer was read, so every failure path leaves it
      // unchanged.
      SetStringByName("AppServerIp", host.c_str());
      SetStringByName("AppServerPort", std::to_string(port).c_str());
      for (const auto& [key, value] : pairs) SetStringByName(key.c_str(), value.c_str());
      // If the answer lacks "UserCode" or "UserName", operator[] supplies empty texts.
      SetUserInfor(pairs["UserCode"].c_str(), pairs["UserName"].c_str());
      SetIcomm(icomm.get());
      return true;
    }
    // A refused login leaves a good connection behind; a dead one must not stay pooled.
    std::vector<net::Argument> none;
    // The probe's result and error are dropped; only its success matters. A refused login leaves a
    // working connection that answers it, while a broken interface fails at once and is freed.
    if (!icomm->Invoke(net::kOpProbeIcomm, none, nullptr, nullptr)) {
      FreeConnection(host.c_str(), port, objectId.c_str());
    }
  }
  // The caller may pass a null error.
  if (error != nullptr) *error = failure;
  return false;
}

bool LogoutFromAppServer(std::string* error) {
  // The login identifier is read before it is cleared further down.
  const std::string loginId = TakeHostText(GetStringByName("LoginId"));
  bool ok = true;
  // GetIcomm answers a new reference, adopted here. When there is no Icomm or no login identifier,
  // no call is made and ok stays true.
  if (ServerRef icomm = ServerRef::Adopt(GetIcomm()); icomm && !loginId.empty()) {
    std::vector<net::Argument> args = {{core::Variant(core::HostToUtf16(loginId))}};
    std::string failure;
    ok = icomm->Invoke(net::kOpLogout, args, nullptr, &failure);
    if (!ok && error != nullptr) *error = failure;
  }
  // These are cleared even when the server could not be told.
  SetStringByName("LoginId", "");
  SetIcomm(nullptr);
  SetIGeneral(nullptr);
  return ok;
}

}  // namespace hostclient
