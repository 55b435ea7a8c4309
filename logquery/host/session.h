// Session values of the host: the logged-in user, organisation, department, application server
// address and the host's main window, read from HostShare at the moment they are asked for.
// Nothing is cached, so a value the host changes is seen at once.
//
// Texts are 8-bit text in the host code page; a key the host never set reads as empty text.
#pragma once

#include <cstdint>
#include <string>

namespace logquery {

// "AppServerPort"; a text that is not an integer gives 0.
std::int32_t GetAppServerPort();
std::string GetAppServerIp();
std::string GetCurLoginId();
std::string GetCurOrgCode();
std::string GetCurOrgName();
std::string GetCurInOrgCode();
std::string GetCurDepCode();
std::string GetCurDepName();
// "UserId"; raises ConvertError (convert.h) when the text is not an integer.
std::int64_t GetCurUserId();
// The code and the name of the logged-in user.
std::string GetCurUserCode();
std::string GetCurUserName();
std::string GetCurKvOrgCode();
std::string GetCurKvOrgName();
std::string GetCurDutyCode();
std::string GetCurOrgType();
std::string GetCurCkCode();
std::string GetCurCkName();
// The host main window's handle in the host's text form.
std::string GetMainHandle();

}  // namespace logquery
