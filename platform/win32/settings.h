// Settings of the Win32 stand-in (see platform/core/settings.h for how settings are read and
// rendered). Every setting of the stand-in is declared here, once, and listed in kSettings.
#pragma once

#include "platform/core/settings.h"

namespace win32 {

inline constexpr core::Setting kRegistryFile{
    "SL_REGISTRY", "/var/lib/systemlogs/registry.ini",
    "text file that holds the registry (HKEY_LOCAL_MACHINE) of the Win32 stand-in"};
inline constexpr core::Setting kProfileDir{
    "SL_PROFILE_DIR", ".", "folder in which INI files named without a folder are looked for"};
// Empty is a value of its own here (ask the locale), so the documentation names it.
inline constexpr core::Setting kAnsiCodePage{
    "SL_ACP", "",
    "code page answered by `GetACP`; empty derives it from the locale's character set", "(locale)"};
inline constexpr core::Setting kCommonAppData{
    "SL_COMMON_APPDATA", "/var/lib",
    "common application-data folder answered by `SHGetFolderPathA`; the plug-in's module logs "
    "go to `Ostrel/Nep/Log` below it"};

inline constexpr const core::Setting* kSettings[] = {&kRegistryFile, &kProfileDir, &kAnsiCodePage,
                                                     &kCommonAppData};

}  // namespace win32
