// Settings of the syslog sender (see platform/core/settings.h for how settings are read and
// rendered). Every setting of the sender is declared here, once, and listed in kSettings.
#pragma once

#include "platform/core/settings.h"

namespace delivery {

inline constexpr core::Setting kLocalAddress{
    "SL_SYSLOG_LOCAL_ADDRESS", "127.0.0.1",
    "IPv4 address that the plug-in's syslog socket is bound to"};
inline constexpr core::Setting kLocalPort{
    "SL_SYSLOG_LOCAL_PORT", "415",
    "UDP port, 0 to 65535, that the plug-in's syslog socket is bound to (below 1024 needs "
    "privilege)"};

inline constexpr const core::Setting* kSettings[] = {&kLocalAddress, &kLocalPort};

}  // namespace delivery
