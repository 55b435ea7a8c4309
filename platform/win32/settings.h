// Settings of the Win32 stand-in (see platform/core/settings.h for how settings are read).
#pragma once

#include "platform/core/settings.h"

namespace win32 {

inline constexpr core::Setting kRegistryFile{
    "SL_REGISTRY", "/var/lib/systemlogs/registry.ini",
    "text file that holds the registry (HKEY_LOCAL_MACHINE) of the Win32 stand-in"};
inline constexpr core::Setting kProfileDir{
    "SL_PROFILE_DIR", ".",
    "folder in which INI files named without a folder are looked for"};
inline constexpr core::Setting kAnsiCodePage{
    "SL_ACP", "",
    "code page answered by GetACP; empty derives it from the locale's character set"};

inline constexpr core::Setting kCommonAppData{
    "SL_COMMON_APPDATA", "/var/lib",
    "folder that SHGetFolderPathA answers for the common application data"};

}  // namespace win32
