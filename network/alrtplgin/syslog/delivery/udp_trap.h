// CUDPTrap: one UDP socket for one syslog datagram.
//
// Calling order for one event: construct, Create, SendTo (once), Close, destroy. Create binds
// the socket to the local address and port of the settings SL_SYSLOG_LOCAL_ADDRESS (default
// 127.0.0.1) and SL_SYSLOG_LOCAL_PORT (default 415), so two traps cannot be open at the same
// time in one machine: send through SendSyslogDatagram (syslog_sender.h), which serialises the
// process's traps. Failures of Create are written to the module log as warnings.
//
// The socket library must be started by the host (WSAStartup); the trap does not start it.
// Thread safety: one trap belongs to one thread at a time.
#pragma once

#include <winsock2.h>

class CUDPTrap {
 public:
  CUDPTrap() = default;
  // Does not close the socket: every user calls Close first.
  virtual ~CUDPTrap() = default;
  CUDPTrap(const CUDPTrap&) = delete;
  CUDPTrap& operator=(const CUDPTrap&) = delete;

  // Opens and binds the socket. False when it is already open (it stays open), or when the
  // socket cannot be opened or bound (then it is not open).
  [[nodiscard]] bool Create();

  // Sends `length` bytes of `data` as one datagram to the dotted IPv4 address `server` (no name
  // lookup) and the low 16 bits of `port`. Answers the bytes sent, or -1 when data is missing,
  // length is below 1, the socket is not open, the address is not a dotted IPv4 address or the
  // send fails.
  int SendTo(const char* server, int port, const char* data, int length);

  // Discards unsent data (linger on, time 0), shuts the socket down and closes it, when open.
  void Close();

  [[nodiscard]] bool IsOpen() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};
