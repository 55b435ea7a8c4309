// The host program's login to the application server: one call that opens the shared "Icomm"
// connection, logs the user in (operation 900 of our own) and fills HostShare with what the
// modules read (server address and port, login identifier, user, organisation, department, ...),
// and the matching logout (operation 901).
//
// Texts are 8-bit texts in the host code page, like every HostShare value; they travel as UTF-16.
//
// Thread safety: as HostShare and Linkpool (any thread); two logins at once leave the values of
// whichever finished last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostclient {

// The HostShare keys the login answer fills, in the order the server sends them.
inline constexpr const char* kLoginKeys[] = {
    "LoginId",  "OrgCode",   "OrgName",   "InOrgCode", "DepCode", "DepName", "UserId", "UserCode",
    "UserName", "KvOrgCode", "KvOrgName", "DutyCode",  "OrgType", "CkCode",  "CkName"};

// Connects to the server at `address`:`port` through Linkpool and logs in. On success HostShare
// holds "AppServerIp", "AppServerPort", every key/value of the answer, the user code and name
// (SetUserInfor) and the connection as the shared Icomm; answers true. On failure (no
// connection, refused login, an answer that is not a key/value array with "LoginId") HostShare
// is left as it was, the pooled connection is freed when its transport failed, and `*error`
// says why in UTF-8.
[[nodiscard]] bool LoginToAppServer(std::string_view address, std::int32_t port,
                                    std::string_view userCode, std::string_view password,
                                    std::string_view computerName, std::string* error);

// Ends the session of HostShare's "LoginId" on the server (operation 901), then forgets the login
// identifier and drops the shared Icomm and IGeneral. Answers false with `*error` when the
// server could not be told; the local values are cleared either way.
bool LogoutFromAppServer(std::string* error);

}  // namespace hostclient
