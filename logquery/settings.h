// Settings of the log-query module sysLog (see platform/core/settings.h for how settings are
// read and rendered). Every setting of the module is declared here, once, and listed in
// kSettings.
#pragma once

#include "platform/core/settings.h"

namespace logquery {

// The key text under which the general-query arguments are enciphered. The application server
// deciphers them with its own copy, so both must be equal byte for byte.
inline constexpr core::Setting kCipherKeyText{
    "SL_CIPHER_KEY_TEXT", "19990415",
    "key text of the module's DES cipher for general-query arguments; must match the "
    "application server"};

// The grid library of the locate and filter dialogs, column layouts and exports; loaded at every
// use (logquery/forms/u_db_grid.h).
inline constexpr core::Setting kGridkitLibrary{
    "SL_GRIDKIT_LIBRARY", "Gridkit.so",
    "file of the grid library the screens load for locate, filter, column layouts and exports; "
    "a bare file name is taken from the program's folder"};

inline constexpr const core::Setting* kSettings[] = {&kCipherKeyText, &kGridkitLibrary};

}  // namespace logquery
