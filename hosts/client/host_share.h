// HostShare: the host's session library. The module asks it for the session values of the
// logged-in user, the host's style settings, the shared server interfaces and cached datasets.
// This header declares what a module calls; host_share_setup.h what the host program sets.
//
// Texts cross the library boundary as NUL-terminated 8-bit texts in the host code page,
// allocated with malloc: a text result belongs to the caller, who frees it with free (or takes
// it with `hostclient::TakeHostText`). Text results are never null; a missing value is empty.
//
// Thread safety: every operation may be called from any thread; values are kept under a lock.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/client/server_interface.h"

#define HOSTSHARE_API extern "C" __attribute__((visibility("default")))

// The value stored under `key` ("LoginId", "UserId", "AppServerIp", ...), empty if none.
HOSTSHARE_API char* GetStringByName(const char* key);
// The code and the name of the logged-in user.
HOSTSHARE_API void GetUserInfor(char** userCode, char** userName);
// The server object identifier of the interface named "Icomm" or "IGeneral", empty if none.
// Until the host sets others these are the identifiers the application server serves
// (net::kIcommObjectId, net::kIGeneralObjectId).
HOSTSHARE_API char* UGetAppServerGUID(const char* interfaceName);

// The shared "Icomm" / "IGeneral" interface as a new reference, or null when not yet connected.
HOSTSHARE_API hostclient::ServerInterface* GetIcomm();
HOSTSHARE_API hostclient::ServerInterface* GetIGeneral();
// Replaces the shared interface: HostShare takes a reference of its own to `server` (null
// clears it) and gives back the one it held.
HOSTSHARE_API void SetIcomm(hostclient::ServerInterface* server);
HOSTSHARE_API void SetIGeneral(hostclient::ServerInterface* server);

// The language of captions, an ordinal of the module's language kinds (0 = default).
HOSTSHARE_API std::int32_t GetLanguageType();
// The toolbar button style: two integers.
HOSTSHARE_API void GetPubButtonType(std::int32_t* first, std::int32_t* second);
inline constexpr int kPubFaceStyleCount = 5;
// The face style: form colour, grid footer colour, grid fixed-cell colour and two more; 0 means
// keep the default. `styles` has room for kPubFaceStyleCount values.
HOSTSHARE_API void GetPubFaceStyle(std::int32_t* styles);
inline constexpr int kPubButIconCount = 30;
// The icon settings of the toolbar buttons: kPubButIconCount texts, each the caller's to free.
HOSTSHARE_API void GetPubButIcon(char** icons);
// The handle of the host's icon number `iconNumber`, 0 when the host has no such icon.
HOSTSHARE_API std::intptr_t ULoadIcon(std::int32_t iconNumber);
// 1 when the user may change print settings.
HOSTSHARE_API std::int32_t GetPrintSetRight();
// The database kind of the application server (1 selects the upper-case column dialect).
HOSTSHARE_API std::int32_t GetKvDataBaseType();
// The host's cached dataset of that name ("ColRight"), borrowed, or null until the host has it.
// It becomes the platform's client dataset type when that exists.
HOSTSHARE_API void* GetCdsList(const char* name);

namespace hostclient {

// Copies a text handed out by HostShare and frees it.
inline std::string TakeHostText(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  std::free(text);
  return copy;
}

}  // namespace hostclient
