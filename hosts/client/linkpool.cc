// Linkpool.so: the connection pool, the call transport over the wire codec, and the exports.
#include "hosts/client/linkpool.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "hosts/client/settings.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/core/thread_annotations.h"
#include "platform/net/wire.h"

namespace {

using hostclient::ServerInterface;
using hostclient::ServerRef;

using Key = std::tuple<std::string, std::int32_t, std::string>;

int PositiveSetting(const core::Setting& setting) {
  const int value = core::SettingInt(setting);
  return value > 0 ? value : core::LeadingInt(setting.defaultValue);
}

std::string Endpoint(const std::string& address, std::int32_t port) {
  return address + ":" + std::to_string(port);
}

// Opens a blocking TCP connection within `timeoutMs`; answers the descriptor or -1 with `*error`.
int Connect(const std::string& address, std::int32_t port, int timeoutMs, std::string* error) {
  if (port <= 0 || port > 65535) {
    *error = "port " + std::to_string(port) + " is not a TCP port";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int status = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    *error = "cannot resolve " + address + ": " + ::gai_strerror(status);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string lastError = "no address";
  int fd = -1;
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      lastError = std::strerror(errno);
      continue;
    }
    int result = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
          errno = ready == 0 ? ETIMEDOUT : errno;
          break;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError == 0) result = 0;
        errno = soError;
        break;
      }
    }
    if (result != 0) {
      lastError = errno == ETIMEDOUT ? "timed out after " + std::to_string(timeoutMs) + " ms"
                                     : std::string(std::strerror(errno));
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot connect to " + Endpoint(address, port) + ": " + lastError;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One pooled connection to a server object. It connects when it is made; when that fails, or
// later when a call's transport fails, it is broken for good and every call answers the reason,
// so that the holder frees it from the pool and asks for a fresh one.
class Connection final : public ServerInterface {
 public:
  Connection(std::string address, std::int32_t port, std::string objectId)
      : address_(std::move(address)), port_(port), objectId_(std::move(objectId)) {
    const int callTimeoutMs = PositiveSetting(hostclient::kCallTimeoutMs);
    maxReplyBytes_ = static_cast<std::size_t>(PositiveSetting(hostclient::kMaxReplyMiB)) << 20;
    std::string error;
    const core::MutexLock lock(mutex_);
    fd_ = Connect(address_, port_, PositiveSetting(hostclient::kConnectTimeoutMs), &error);
    if (fd_ < 0) {
      broken_ = error;
      return;
    }
    timeval timeout{.tv_sec = callTimeoutMs / 1000, .tv_usec = (callTimeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }

  void AddRef() override { ++references_; }
  void Release() override {
    if (--references_ == 0) delete this;
  }

  bool Invoke(std::int32_t operation, std::vector<net::Argument>& args, core::Variant* result,
              std::string* error) override {
    std::string message;
    bool ok = false;
    try {
      ok = Call(operation, args, result, &message);
    } catch (const std::exception& e) {
      // Nothing may cross the library boundary; an allocation failure is the only thing left.
      message = std::string("call failed: ") + e.what();
    }
    if (!ok && error != nullptr) *error = std::move(message);
    return ok;
  }

 private:
  ~Connection() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Call(std::int32_t operation, std::vector<net::Argument>& args, core::Variant* result,
            std::string* error) {
    const core::MutexLock lock(mutex_);
    if (!broken_.empty()) {
      *error = "connection to " + Endpoint(address_, port_) + " is broken: " + broken_;
      return false;
    }
    net::Request request{
        .callId = ++lastCallId_, .objectId = objectId_, .operation = operation, .args = args};
    const auto frame = net::EncodeRequest(request);
    std::string failure;
    if (!net::WriteFrame(fd_, frame, &failure)) return Break(failure, error);
    std::vector<std::uint8_t> body;
    switch (net::ReadFrame(fd_, maxReplyBytes_, &body, &failure)) {
      case net::ReadStatus::kFrame:
        break;
      case net::ReadStatus::kClosed:
        return Break("the server closed the connection", error);
      case net::ReadStatus::kError:
        return Break(failure, error);
    }
    net::Reply reply;
    if (!net::DecodeReply(body, &reply, &failure)) return Break("bad reply: " + failure, error);
    if (reply.callId != request.callId) {
      return Break("reply to call " + std::to_string(reply.callId) + " where " +
                       std::to_string(request.callId) + " was expected",
                   error);
    }
    if (!reply.ok) {
      *error = core::FromUtf16(reply.error, core::kCodePageUtf8);
      return false;
    }
    std::size_t byRefCount = 0;
    for (const net::Argument& arg : args) byRefCount += arg.byRef ? 1 : 0;
    if (reply.byRef.size() != byRefCount) {
      // A server that answers other than it was asked is not one this client understands.
      return Break("reply carries " + std::to_string(reply.byRef.size()) +
                       " by-reference values for " + std::to_string(byRefCount) + " arguments",
                   error);
    }
    std::size_t next = 0;
    for (net::Argument& arg : args) {
      if (arg.byRef) arg.value = std::move(reply.byRef[next++]);
    }
    if (result != nullptr) *result = std::move(reply.result);
    return true;
  }

  // Marks the connection broken and closes its socket; answers false for the caller.
  bool Break(const std::string& reason, std::string* error) REQUIRES(mutex_) {
    broken_ = reason;
    ::close(fd_);
    fd_ = -1;
    *error = "call to " + Endpoint(address_, port_) + " failed: " + reason;
    return false;
  }

  const std::string address_;
  const std::int32_t port_;
  const std::string objectId_;
  std::size_t maxReplyBytes_ = 0;
  std::atomic<int> references_{1};
  core::Mutex mutex_;
  int fd_ GUARDED_BY(mutex_) = -1;
  std::string broken_ GUARDED_BY(mutex_);  // empty while the connection is usable
  std::uint32_t lastCallId_ GUARDED_BY(mutex_) = 0;
};

std::mutex gMutex;
std::atomic<std::uint64_t> gCalls{0};

std::map<Key, ServerRef>& Pool() {
  static std::map<Key, ServerRef> pool;
  return pool;
}

Key MakeKey(const char* address, std::int32_t port, const char* objectId) {
  return {address != nullptr ? address : "", port, objectId != nullptr ? objectId : ""};
}

}  // namespace

LINKPOOL_API ServerInterface* GetServerInterface(const char* address, std::int32_t port,
                                                 const char* objectId) {
  ++gCalls;
  try {
    const Key key = MakeKey(address, port, objectId);
    // Connecting happens under the pool's lock, so that two callers asking for the same object
    // at once share one connection; the connect time-out bounds the wait of the others.
    const std::lock_guard lock(gMutex);
    ServerRef& pooled = Pool()[key];
    if (!pooled) {
      pooled = ServerRef::Adopt(new Connection(std::get<0>(key), port, std::get<2>(key)));
    }
    pooled->AddRef();
    return pooled.get();
  } catch (const std::exception&) {
    return nullptr;  // out of memory: nothing may cross the library boundary
  }
}

LINKPOOL_API void FreeConnection(const char* address, std::int32_t port, const char* objectId) {
  ++gCalls;
  ServerRef dropped;  // given back after the lock is released
  const std::lock_guard lock(gMutex);
  const auto found = Pool().find(MakeKey(address, port, objectId));
  if (found == Pool().end()) return;
  dropped = std::move(found->second);
  Pool().erase(found);
}

LINKPOOL_API std::uint64_t LinkpoolCallCount() { return gCalls.load(); }
