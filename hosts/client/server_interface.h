// ServerInterface: a late-bound interface to one object of the application server, shared by
// the host and every module it loads.
//
// Reference counted: whoever holds a pointer holds one reference and gives it back with
// `Release`; the object goes away with its last reference. Functions that hand one out (HostShare
// `GetIcomm`, Linkpool `GetServerInterface`) answer a new reference. `ServerRef` holds one
// reference in a scope.
//
// Calls by operation number are added with the application server; until then an interface is
// a pooled connection that tells its identity and nothing more.
//
// Thread safety: reference counting is atomic; everything else belongs to the caller.
#pragma once

#include <utility>

namespace hostclient {

class ServerInterface {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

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
