// Settings of the plug-in's diagnostics (see platform/core/settings.h for how settings are read).
// The module log's folder follows SL_COMMON_APPDATA of the Win32 stand-in (platform/win32/settings.h).
#pragma once

#include "platform/core/settings.h"

namespace diag {

inline constexpr core::Setting kTraceViewDir{
    "SL_TRACE_VIEW_DIR", "",
    "folder of the trace viewer's socket QL_DEBUG_VIEW, the user's own with mode 0700 (made "
    "when missing); empty: $XDG_RUNTIME_DIR, else sl-trace-UID in $TMPDIR or /tmp"};

}  // namespace diag
