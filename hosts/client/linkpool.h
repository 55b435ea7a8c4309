// Linkpool: the host's pool of connections to application server objects. A module asks it for
// the interface of a server object at an address and port, and closes a pooled connection it
// found dead so that the next request opens a fresh one.
//
// Connections are pooled by (address, port, object identifier): requests for the same triple
// share one connection until it is freed. Texts are NUL-terminated 8-bit texts.
//
// A connection is a TCP connection to the application server that carries calls as frames of
// the wire codec (platform/net/wire.h), one call at a time. Time limits and the largest reply
// are settings (hosts/client/settings.h). A connection that cannot be opened, or whose transport
// fails later (server gone, time-out, malformed reply), is broken: its calls fail at once with
// the reason until it is freed.
//
// Thread safety: every operation may be called from any thread; the pool is kept under a lock.
#pragma once

#include <cstdint>

#include "hosts/client/server_interface.h"

#define LINKPOOL_API extern "C" __attribute__((visibility("default")))

// The pooled interface for the triple as a new reference; opens a connection when the pool has
// none for it. Never null (short of memory): a connection that could not be opened answers
// every call with the reason.
LINKPOOL_API hostclient::ServerInterface* GetServerInterface(const char* address, std::int32_t port,
                                                             const char* objectId);
// Closes the pooled connection of the triple: the pool drops it, holders keep their references,
// and the next GetServerInterface opens a fresh one. Nothing happens when none is pooled.
LINKPOOL_API void FreeConnection(const char* address, std::int32_t port, const char* objectId);

// How many operations of this header were answered since the library was loaded.
LINKPOOL_API std::uint64_t LinkpoolCallCount();
