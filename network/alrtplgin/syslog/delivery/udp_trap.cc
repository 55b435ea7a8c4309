// CUDPTrap over the WinSock subset.
#include "network/alrtplgin/syslog/delivery/udp_trap.h"

#include <string>

#include "network/alrtplgin/syslog/delivery/settings.h"
#include "network/alrtplgin/syslog/diag/module_log.h"

bool CUDPTrap::Create() {
  if (socket_ != INVALID_SOCKET) return false;
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) {
    QlLogWarning(_NCQlLogUtility::GetInstance(), "CUDPTrap::Create()------socket() failed!!!\r\n");
    return false;
  }
  const std::string address = core::SettingValue(delivery::kLocalAddress);
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = inet_addr(address.c_str());
  local.sin_port = htons(static_cast<unsigned short>(core::SettingInt(delivery::kLocalPort)));
  // A local address that is no dotted address reads as 255.255.255.255, which Linux would let
  // a datagram socket bind; WinSock refuses it, and so do we.
  if (local.sin_addr.s_addr == INADDR_NONE ||
      bind(socket_, reinterpret_cast<const SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    QlLogWarning(_NCQlLogUtility::GetInstance(), "CUDPTrap::Create()------bind() failed!!!\r\n");
    return false;
  }
  return true;
}

int CUDPTrap::SendTo(const char* server, int port, const char* data, int length) {
  if (data == nullptr || length < 1 || socket_ == INVALID_SOCKET) return -1;
  const auto address = server != nullptr ? inet_addr(server) : INADDR_NONE;
  // INADDR_NONE is also the answer for 255.255.255.255, which a socket without broadcast
  // permission cannot reach anyway.
  if (address == INADDR_NONE) return -1;
  SOCKADDR_IN destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = address;
  destination.sin_port = htons(static_cast<unsigned short>(port & 0xFFFF));
  const int sent = static_cast<int>(sendto(socket_, data, length, 0,
                                           reinterpret_cast<const SOCKADDR*>(&destination),
                                           sizeof(destination)));
  return sent == SOCKET_ERROR ? -1 : sent;
}

void CUDPTrap::Close() {
  if (socket_ == INVALID_SOCKET) return;
  LINGER linger{};
  linger.l_onoff = 1;
  linger.l_linger = 0;
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger),
             sizeof(linger));
  // A datagram socket that was never connected answers "not connected" here; the close below
  // is what matters.
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}
