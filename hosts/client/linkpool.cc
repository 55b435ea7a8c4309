// Linkpool.so: the connection pool and its exports.
#include "hosts/client/linkpool.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

using hostclient::ServerInterface;
using hostclient::ServerRef;

using Key = std::tuple<std::string, std::int32_t, std::string>;

// One pooled connection to a server object. It carries no traffic yet: the call transport
// arrives with the application server.
class Connection final : public ServerInterface {
 public:
  void AddRef() override { ++references_; }
  void Release() override {
    if (--references_ == 0) delete this;
  }

 private:
  ~Connection() override = default;

  std::atomic<int> references_{1};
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
  const std::lock_guard lock(gMutex);
  ServerRef& pooled = Pool()[MakeKey(address, port, objectId)];
  if (!pooled) pooled = ServerRef::Adopt(new Connection);
  pooled->AddRef();
  return pooled.get();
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
