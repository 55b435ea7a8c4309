// Settings of the security centre program (see platform/core/settings.h for how settings are
// read and rendered). Every setting of the program is declared here, once, and listed in
// kSettings. The settings of the plug-in it loads and of the Win32 stand-in both run on apply
// inside it as usual; kHelpSettings is what `centre --help` lists.
#pragma once

#include "network/alrtplgin/syslog/delivery/settings.h"
#include "network/alrtplgin/syslog/diag/settings.h"
#include "platform/core/settings.h"
#include "platform/win32/settings.h"

namespace centre {

inline constexpr core::Setting kPlugInDir{
    "SL_CENTRE_PLUGIN_DIR", "",
    "folder from which the centre loads `SysLog.so`; empty: `PlugIn` in the registered "
    "installation"};

inline constexpr const core::Setting* kSettings[] = {&kPlugInDir};

struct SettingsSection {
  const char* heading;  // whose settings, after "of "
  core::SettingsTable table;
};

// The centre's own, then the plug-in's, then the stand-in's. The platform core's are left out:
// its code page and date picture serve the log-query module, which the centre never loads.
inline constexpr SettingsSection kHelpSettings[] = {
    {"the centre", kSettings},
    {"the plug-in's syslog sender", delivery::kSettings},
    {"the plug-in's debug trace", diag::kSettings},
    {"the Win32 stand-in, under the centre and the plug-in", win32::kSettings},
};

}  // namespace centre
