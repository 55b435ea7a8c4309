// Settings of the grid library Gridkit.so (see gridkit_api.h).
#pragma once

#include "platform/core/settings.h"

namespace gridkit {

// An empty value makes LayoutDir fall back to sl/gridkit under XDG_CONFIG_HOME or HOME/.config.
inline constexpr core::Setting kLayoutDir{
    "SL_GRIDKIT_LAYOUT_DIR", "",
    "folder of the saved column layouts, one file `<user>.layout` per user; empty: "
    "`sl/gridkit` in `$XDG_CONFIG_HOME`, else in `$HOME/.config`",
    "(empty)"};
// Any value other than the two listed is left to the export code to interpret.
inline constexpr core::Setting kCsvEncoding{
    "SL_GRIDKIT_CSV_ENCODING", "utf8",
    "text of the CSV and text exports: `utf8` (UTF-8 with a byte-order mark) or `host` (the host "
    "code page, no mark)"};

// Holds both settings above, for code that walks the library's settings.
inline constexpr const core::Setting* kSettings[] = {&kLayoutDir, &kCsvEncoding};

}  // namespace gridkit
