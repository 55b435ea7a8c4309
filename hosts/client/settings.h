// Settings of the client host's libraries (see platform/core/settings.h for how settings are read
// and rendered). Every setting of HostShare and Linkpool is declared here, once, and listed in
// kSettings.
#pragma once

#include "platform/core/settings.h"

namespace hostclient {

// Read each time Linkpool opens a connection.
inline constexpr core::Setting kConnectTimeoutMs{
    "SL_LINKPOOL_CONNECT_TIMEOUT_MS", "5000",
    "milliseconds Linkpool waits for a TCP connection to the application server"};
inline constexpr core::Setting kCallTimeoutMs{
    "SL_LINKPOOL_CALL_TIMEOUT_MS", "120000",
    "milliseconds a server call may wait for the next bytes of its request or reply before the "
    "connection is taken as broken"};
inline constexpr core::Setting kMaxReplyMiB{
    "SL_LINKPOOL_MAX_REPLY_MIB", "512",
    "largest reply frame, in MiB, that Linkpool accepts from the application server; a larger "
    "one breaks the connection"};

inline constexpr const core::Setting* kSettings[] = {&kConnectTimeoutMs, &kCallTimeoutMs,
                                                     &kMaxReplyMiB};

}  // namespace hostclient
