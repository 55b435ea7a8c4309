// ServerInterface: a late-bound interface to one object of the application server, shared by
// the host and every module it loads.
//
// Reference counted: whoever holds a pointer holds one reference and gives it back with
// `Release`; the object goes away with its last reference. Functions that hand one out (HostShare
// `GetIcomm`, Linkpool `GetServerInterface`) answer a new reference. `ServerRef` holds one
// reference in a scope.
//
// Calls travel by operation number (`Invoke`) with positional arguments; no exception crosses
// the library boundary: a failure is a false result with its text.
//
// Thread safety: reference counting is atomic; calls on one interface may come from any thread
// and are served one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/variant.h"
#include "platform/net/wire.h"

namespace hostclient {

class ServerInterface {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

  // Calls `operation` of the server object with `args` in order. On success answers true, sets
  // `*result` (when not null) and writes the new values of the by-reference arguments back into
  // `args`. Answers false with `*error` (when not null) set to UTF-8 text: the server's refusal
  // text, or why the call did not reach the server or its answer did not come back. After a
  // transport failure the interface is broken: every later call fails at once, so that its
  // holder notices, frees the pooled connection and asks for a fresh one.
  // Pass texts as wide strings: a byte string would be converted inside the library with the
  // code page of the SL_CODE_PAGE setting, which need not be the caller's host code page.
  virtual bool Invoke(std::int32_t operation, std::vector<net::Argument>& args,
                      core::Variant* result, std::string* error) = 0;

 protected:
  ServerInterface() = default;
  ServerInterface(const ServerInterface&) = delete;
  ServerInterface& operator=(const ServerInterface&) = delete;
  virtual ~ServerInterface() = default;  // Release, never delete
};

// Holds one reference; null is allowed.
class ServerRef {
 public:
  ServerRef() = default;
  // Takes over a reference the caller already owns (a new reference handed out by a function).
  static ServerRef Adopt(ServerInterface* server) {
    ServerRef ref;
    ref.server_ = server;
    return ref;
  }
  // Takes a reference of its own.
  static ServerRef Share(ServerInterface* server) {
    if (server != nullptr) server->AddRef();
    return Adopt(server);
  }
  ServerRef(const ServerRef& other) : server_(other.server_) {
    if (server_ != nullptr) server_->AddRef();
  }
  ServerRef(ServerRef&& other) noexcept : server_(std::exchange(other.server_, nullptr)) {}
  ServerRef& operator=(ServerRef other) noexcept {
    std::swap(server_, other.server_);
    return *this;
  }
  ~ServerRef() {
    if (server_ != nullptr) server_->Release();
  }

  ServerInterface* get() const { return server_; }
  ServerInterface* operator->() const { return server_; }
  explicit operator bool() const { return server_ != nullptr; }

 private:
  ServerInterface* server_ = nullptr;
};

}  // namespace hostclient
