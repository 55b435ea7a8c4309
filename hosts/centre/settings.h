// Settings of the security centre program (see platform/core/settings.h for how settings are
// read). The plug-in's own settings (sender port, registry, language) apply inside it as usual.
#pragma once

#include "platform/core/settings.h"

namespace centre {

inline constexpr core::Setting kPlugInDir{
    "SL_CENTRE_PLUGIN_DIR", "",
    "folder from which the centre loads SysLog.so; empty: PlugIn in the registered installation"};

}  // namespace centre
