// Settings of the plug-in's diagnostics (see platform/core/settings.h for how settings are read
// and rendered). Every setting of the diagnostics is declared here, once, and listed in
// kSettings. The module log's folder follows SL_COMMON_APPDATA of the Win32 stand-in
// (platform/win32/settings.h), which is that table's.
#pragma once

#include "platform/core/settings.h"

namespace diag {

inline constexpr core::Setting kTraceViewDir{
    "SL_TRACE_VIEW_DIR", "",
    "folder of the trace viewer's socket `QL_DEBUG_VIEW`, which must be the user's own with mode "
    "0700 (made so when missing); empty: `$XDG_RUNTIME_DIR`, else `sl-trace-UID` in `$TMPDIR` "
    "or `/tmp`"};

inline constexpr const core::Setting* kSettings[] = {&kTraceViewDir};

}  // namespace diag
