// CUDPTrap: a UDP socket for syslog datagrams.
//
// Calling order for one event: construct, Create, SendTo (once), Close, destroy. Create binds
// the socket to the local address and port of the settings SL_SYSLOG_LOCAL_ADDRESS (default
// 127.0.0.1) and SL_SYSLOG_LOCAL_PORT (default 415, refused outside 0..65535; see
// local_endpoint.h), so two such traps cannot be open at the same time in one machine. The
// plug-in does not send through a trap per event: it keeps one socket per process
// (syslog_sender.h), opened with Open and sharing its port.
// Failures of Create and Open are written to the module log as warnings.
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

  // Opens the socket and binds it to `local`, or fails at binding when `local` is null (an
  // endpoint that was refused). With `sharePort`, other sockets that ask for it too may bind the
  // same address and port (SO_REUSEPORT: on Linux only sockets of the same user). The socket is
  // not inherited by programs the process starts. Answers and warnings as Create.
  [[nodiscard]] bool Open(const SOCKADDR_IN* local, bool sharePort);

  // Sends `length` bytes of `data` as one datagram to the dotted IPv4 address `server` (no name
  // lookup) and the low 16 bits of `port`. Answers the bytes sent, or -1 when data is missing,
  // length is below 1, the socket is not open, the address is not a dotted IPv4 address or the
  // send fails.
  int SendTo(const char* server, int port, const char* data, int length);
  // The same to a destination already made by Destination.
  int SendToAddress(const SOCKADDR_IN& destination, const char* data, int length);
  // Makes `peer` the socket's default destination (connect). The local address and port stay
  // as bound; datagrams to other destinations still go through SendToAddress. False when the
  // socket is not open or the system refuses (the socket is then as before).
  [[nodiscard]] bool Connect(const SOCKADDR_IN& peer);
  // Sends to the destination given to Connect; answers as SendToAddress.
  int SendToPeer(const char* data, int length);
  // The destination SendTo sends to; false when `server` is missing or not a dotted IPv4 address
  // (255.255.255.255 included: it reads as inet_addr's failure, and a socket without broadcast
  // permission could not reach it anyway).
  [[nodiscard]] static bool Destination(const char* server, int port, SOCKADDR_IN* out);

  // Discards unsent data (linger on, time 0), shuts the socket down and closes it, when open.
  void Close();

  [[nodiscard]] bool IsOpen() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};
