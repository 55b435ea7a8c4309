// HostShare, the host program's side: what the host sets after its user logged in, and the
// call count that shows whether anybody asked.
//
// Texts are copied; the caller keeps its own. Datasets are borrowed: the host keeps them alive
// while they are registered.
#pragma once

#include <cstdint>

#include "hosts/client/host_share.h"

HOSTSHARE_API void SetStringByName(const char* key, const char* value);
HOSTSHARE_API void SetUserInfor(const char* userCode, const char* userName);
HOSTSHARE_API void SetAppServerGUID(const char* interfaceName, const char* objectId);
HOSTSHARE_API void SetLanguageType(std::int32_t languageType);
HOSTSHARE_API void SetPubButtonType(std::int32_t first, std::int32_t second);
// `styles` holds kPubFaceStyleCount values.
HOSTSHARE_API void SetPubFaceStyle(const std::int32_t* styles);
// `icons` holds kPubButIconCount texts; a null entry is an empty text.
HOSTSHARE_API void SetPubButIcon(const char* const* icons);
// Makes `iconNumber` loadable with `handle` (0 removes it).
HOSTSHARE_API void SetIcon(std::int32_t iconNumber, std::intptr_t handle);
HOSTSHARE_API void SetPrintSetRight(std::int32_t right);
HOSTSHARE_API void SetKvDataBaseType(std::int32_t databaseType);
// Registers (null removes) the dataset handed out by GetCdsList under `name`.
HOSTSHARE_API void SetCdsList(const char* name, void* dataset);

// Forgets every value and gives back the shared interfaces, as at a new login; the server object
// identifiers go back to their defaults.
HOSTSHARE_API void ResetHostShare();
// How many operations of host_share.h were answered since the library was loaded.
HOSTSHARE_API std::uint64_t HostShareCallCount();
