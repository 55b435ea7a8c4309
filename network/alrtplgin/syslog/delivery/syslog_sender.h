// The plug-in's send path: one syslog datagram through its own CUDPTrap (create, send, close).
//
// Every trap binds the same local address and port, so two traps open at once cannot both bind.
// The sends of this process therefore go one at a time, behind one process-wide lock, and events
// handed over concurrently all leave instead of failing at bind. Two processes that send with
// the same local port can still collide; give each its own SL_SYSLOG_LOCAL_PORT.
//
// Thread safety: any thread.
#pragma once

// Sends `length` bytes of `data` to the dotted IPv4 address `server` and `port`. Answers the
// bytes sent, 0 when the trap cannot be created (nothing was sent; its warning is in the module
// log) or -1 when the send fails (see CUDPTrap).
int SendSyslogDatagram(const char* server, int port, const char* data, int length);
