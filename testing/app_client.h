// A tiny blocking client of the application server for tests and benchmarks: one TCP connection
// to 127.0.0.1, one call at a time, through the wire codec. Header-only; link sl_net.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/net/wire.h"

namespace sltest {

inline constexpr const char* kIcomm = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}";
inline constexpr const char* kIGeneral = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D302}";

// A UTF-8 text as the wide-string Variant the wire carries.
inline core::Variant W(const std::string& utf8) {
  return core::Variant(core::ToUtf16(utf8, core::kCodePageUtf8));
}
// A wide-string Variant back as UTF-8 ("" for anything else).
inline std::string U8(const core::Variant& value) {
  if (value.VarType() != core::kVarWideString) return {};
  return core::FromUtf16(value.ToWideString(), core::kCodePageUtf8);
}

class AppClient {
 public:
  AppClient() = default;
  ~AppClient() { Close(); }
  AppClient(const AppClient&) = delete;
  AppClient& operator=(const AppClient&) = delete;

  [[nodiscard]] bool Connect(int port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

  // One call; false (with `error`) when the connection failed, not when the server refused.
  [[nodiscard]] bool Call(const std::string& objectId, std::int32_t operation,
                          std::vector<net::Argument> args, net::Reply* reply,
                          std::string* error = nullptr) {
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    net::Request request;
    request.callId = ++callId_;
    request.objectId = objectId;
    request.operation = operation;
    request.args = std::move(args);
    if (!net::WriteFrame(fd_, net::EncodeRequest(request), &why)) return false;
    std::vector<std::uint8_t> body;
    if (net::ReadFrame(fd_, std::size_t{1} << 30, &body, &why) != net::ReadStatus::kFrame) {
      if (why.empty()) why = "connection closed";
      return false;
    }
    return net::DecodeReply(body, reply, &why);
  }

  // Logs in; the login identifier, or "" (with the server's text in `error`).
  std::string Login(const std::string& user, const std::string& password,
                    std::string* error = nullptr, const std::string& computer = "TEST-PC") {
    net::Reply reply;
    std::string why;
    if (!Call(kIcomm, 900, {{W(user)}, {W(password)}, {W(computer)}}, &reply, &why)) {
      if (error != nullptr) *error = why;
      return {};
    }
    if (!reply.ok) {
      if (error != nullptr) *error = core::FromUtf16(reply.error, core::kCodePageUtf8);
      return {};
    }
    // Keys and values alternate; the first pair is the login identifier.
    if (!reply.result.IsVariantArray() || reply.result.ArrayLength() < 2) return {};
    return U8(reply.result.At(reply.result.LowBound() + 1));
  }

 private:
  int fd_ = -1;
  std::uint32_t callId_ = 0;
};

}  // namespace sltest
