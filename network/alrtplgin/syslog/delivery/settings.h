// Settings of the syslog sender (see platform/core/settings.h for how settings are read).
#pragma once

#include "platform/core/settings.h"

namespace delivery {

inline constexpr core::Setting kLocalAddress{
    "SL_SYSLOG_LOCAL_ADDRESS", "127.0.0.1",
    "IPv4 address that the syslog sender's socket is bound to"};
inline constexpr core::Setting kLocalPort{
    "SL_SYSLOG_LOCAL_PORT", "415",
    "UDP port that the syslog sender's socket is bound to (below 1024 needs privilege)"};

}  // namespace delivery
