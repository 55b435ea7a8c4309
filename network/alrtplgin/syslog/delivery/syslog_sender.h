// The plug-in's send path: every syslog datagram of the process leaves through one UDP socket,
// bound to the local address and port of the settings (local_endpoint.h).
//
// Why one socket: a socket per datagram on a fixed port gives the port up between two events,
// and any other program may bind it in that gap; the next event then fails at bind and is lost.
// The kept socket holds the port for as long as the plug-in library is loaded. It is opened on
// the first send, opened again when the local settings change (they are read on every send, but
// parsed only when their texts change) and after a send that failed, and closed when the library
// unloads. Its port is shared (SO_REUSEPORT), so that two processes running the plug-in, of the
// same user, both send from the configured port; a socket of another program that did not ask
// to share it keeps the plug-in from binding, as before.
//
// Sends of the process go one at a time, behind one lock. The last server text is kept parsed,
// so an alert that sends to the same server again is not parsed again. The socket is connected
// to the first destination it sends to, which spares the sends to it a route lookup each; the
// datagrams are the same. A connected socket learns of an ICMP "port unreachable" answer and
// fails its next send once with it; that send is repeated, so a server that was down for one
// datagram does not cost the next.
//
// Thread safety: any thread.
#pragma once

// Sends `length` bytes of `data` to the dotted IPv4 address `server` and `port`. Answers the
// bytes sent, 0 when the socket cannot be opened or bound (nothing was sent; its warning is in
// the module log) or -1 when the send fails, as a CUDPTrap's Create and SendTo would.
int SendSyslogDatagram(const char* server, int port, const char* data, int length);
