// HostShare.so: every export of the session library, over one store kept under a lock.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "hosts/client/host_share_setup.h"
#include "platform/net/wire.h"

namespace {

using hostclient::ServerInterface;
using hostclient::ServerRef;

// Holds every value of the library in one instance, read and written only under `gMutex`.
struct Store {
  std::map<std::string, std::string> strings;
  std::string userCode;
  std::string userName;
  // The identifiers our application server serves; a host may set others.
  std::map<std::string, std::string> objectIds = {{"Icomm", net::kIcommObjectId},
                                                  {"IGeneral", net::kIGeneralObjectId}};
  // References owned by HostShare; null until the host sets them.
  ServerRef icomm;
  ServerRef igeneral;
  std::int32_t languageType = 0;
  std::int32_t buttonType[2] = {0, 0};
  std::int32_t faceStyle[kPubFaceStyleCount] = {};
  std::string butIcon[kPubButIconCount];
  // Only nonzero handles are kept, because SetIcon erases on 0, so ULoadIcon's 0 means no such
  // icon.
  std::map<std::int32_t, std::intptr_t> icons;
  std::int32_t printSetRight = 0;
  std::int32_t databaseType = 0;
  // Borrowed pointers: the host keeps each dataset alive while it is registered.
  std::map<std::string, void*> datasets;
};

// Shared by the module-side getters and the host-side setters; `gCalls` counts only the getters,
// which go through Answering.
std::mutex gMutex;
std::atomic<std::uint64_t> gCalls{0};

Store& TheStore() {
  // Built on first use, so a call that arrives before any other static is ready still finds a
  // store.
  static Store store;
  return store;
}

// Locks the store for one module-side operation and counts it.
std::unique_lock<std::mutex> Answering() {
  // Counted before the lock is taken, so the count includes calls still waiting for it.
  ++gCalls;
  return std::unique_lock<std::mutex>(gMutex);
}

// A null text is treated as empty, so a null key finds whatever is stored under the empty key.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// malloc, not new: the caller frees the text with free, from whichever library it is in.
char* Hand(const std::string& text) {
  // The copy includes the terminating NUL, hence the extra byte.
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

ServerInterface* HandOut(const ServerRef& shared) {
  // The extra reference belongs to the caller, who must Release it; a missing interface hands out
  // null with nothing to release.
  if (shared) shared->AddRef();
  return shared.get();
}

std::string Find(const std::map<std::string, std::string>& values, const char* key) {
  const auto found = values.find(Text(key));
  // A missing key gives an empty string, which Hand still turns into an allocated text for the
  // caller to free.
  return found != values.end() ? found->second : std::string();
}

}  // namespace

HOSTSHARE_API char* GetStringByName(const char* key) {
  const auto lock = Answering();
  return Hand(Find(TheStore().strings, key));
}

HOSTSHARE_API void GetUserInfor(char** userCode, char** userName) {
  const auto lock = Answering();
  if (userCode != nullptr) *userCode = Hand(TheStore().userCode);
  if (userName != nullptr) *userName = Hand(TheStore().userName);
}

HOSTSHARE_API char* UGetAppServerGUID(const char* interfaceName) {
  const auto lock = Answering();
  return Hand(Find(TheStore().objectIds, interfaceName));
}

HOSTSHARE_API ServerInterface* GetIcomm() {
  const auto lock = Answering();
  return HandOut(TheStore().icomm);
}

HOSTSHARE_API ServerInterface* GetIGeneral() {
  const auto lock = Answering();
  return HandOut(TheStore().igeneral);
}

HOSTSHARE_API void SetIcomm(ServerInterface* server) {
  ServerRef old;  // given back after the lock is released: a Release may call in again
  {
    const auto lock = Answering();
    // The new interface goes in and the previous reference moves into `old`, to be released only
    // after the lock block ends.
    old = std::exchange(TheStore().icomm, ServerRef::Share(server));
  }
}

HOSTSHARE_API void SetIGeneral(ServerInterface* server) {
  ServerRef old;
  {
    const auto lock = Answering();
    old = std::exchange(TheStore().igeneral, ServerRef::Share(server));
  }
}

HOSTSHARE_API std::int32_t GetLanguageType() {
  const auto lock = Answering();
  return TheStore().languageType;
}

HOSTSHARE_API void GetPubButtonType(std::int32_t* first, std::int32_t* second) {
  const auto lock = Answering();
  if (first != nullptr) *first = TheStore().buttonType[0];
  if (second != nullptr) *second = TheStore().buttonType[1];
}

HOSTSHARE_API void GetPubFaceStyle(std::int32_t* styles) {
  const auto lock = Answering();
  // Copies the whole array, so `styles` must have room for kPubFaceStyleCount values.
  if (styles != nullptr) std::memcpy(styles, TheStore().faceStyle, sizeof(TheStore().faceStyle));
}

HOSTSHARE_API void GetPubButIcon(char** icons) {
  const auto lock = Answering();
  if (icons == nullptr) return;
  // Each entry is a separate allocation; the caller frees every one.
  for (int i = 0; i < kPubButIconCount; ++i) icons[i] = Hand(TheStore().butIcon[i]);
}

HOSTSHARE_API std::intptr_t ULoadIcon(std::int32_t iconNumber) {
  const auto lock = Answering();
  // find rather than operator[], so asking for an unknown number adds no entry.
  const auto found = TheStore().icons.find(iconNumber);
  return found != TheStore().icons.end() ? found->second : 0;
}

HOSTSHARE_API std::int32_t GetPrintSetRight() {
  const auto lock = Answering();
  return TheStore().printSetRight;
}

HOSTSHARE_API std::int32_t GetKvDataBaseType() {
  const auto lock = Answering();
  return TheStore().databaseType;
}

HOSTSHARE_API void* GetCdsList(const char* name) {
  const auto lock = Answering();
  // find rather than operator[], so a lookup never adds a null entry.
  const auto found = TheStore().datasets.find(Text(name));
  return found != TheStore().datasets.end() ? found->second : nullptr;
}

// The host program's side.

HOSTSHARE_API void SetStringByName(const char* key, const char* value) {
  // Host-side setters lock directly instead of going through Answering, so they do not raise
  // HostShareCallCount.
  const std::lock_guard lock(gMutex);
  TheStore().strings[Text(key)] = Text(value);
}

HOSTSHARE_API void SetUserInfor(const char* userCode, const char* userName) {
  const std::lock_guard lock(gMutex);
  TheStore().userCode = Text(userCode);
  TheStore().userName = Text(userName);
}

HOSTSHARE_API void SetAppServerGUID(const char* interfaceName, const char* objectId) {
  const std::lock_guard lock(gMutex);
  TheStore().objectIds[Text(interfaceName)] = Text(objectId);
}

HOSTSHARE_API void SetLanguageType(std::int32_t languageType) {
  const std::lock_guard lock(gMutex);
  TheStore().languageType = languageType;
}

HOSTSHARE_API void SetPubButtonType(std::int32_t first, std::int32_t second) {
  const std::lock_guard lock(gMutex);
  TheStore().buttonType[0] = first;
  TheStore().buttonType[1] = second;
}

HOSTSHARE_API void SetPubFaceStyle(const std::int32_t* styles) {
  const std::lock_guard lock(gMutex);
  if (styles != nullptr) std::memcpy(TheStore().faceStyle, styles, sizeof(TheStore().faceStyle));
}

HOSTSHARE_API void SetPubButIcon(const char* const* icons) {
  const std::lock_guard lock(gMutex);
  for (int i = 0; i < kPubButIconCount; ++i) {
    // A null array clears every entry.
    TheStore().butIcon[i] = icons != nullptr ? Text(icons[i]) : std::string();
  }
}

HOSTSHARE_API void SetIcon(std::int32_t iconNumber, std::intptr_t handle) {
  const std::lock_guard lock(gMutex);
  if (handle == 0) {
    TheStore().icons.erase(iconNumber);
  } else {
    TheStore().icons[iconNumber] = handle;
  }
}

HOSTSHARE_API void SetPrintSetRight(std::int32_t right) {
  const std::lock_guard lock(gMutex);
  TheStore().printSetRight = right;
}

HOSTSHARE_API void SetKvDataBaseType(std::int32_t databaseType) {
  const std::lock_guard lock(gMutex);
  TheStore().databaseType = databaseType;
}

HOSTSHARE_API void SetCdsList(const char* name, void* dataset) {
  const std::lock_guard lock(gMutex);
  if (dataset == nullptr) {
    TheStore().datasets.erase(Text(name));
  } else {
    TheStore().datasets[Text(name)] = dataset;
  }
}

HOSTSHARE_API void ResetHostShare() {
  // A default-built Store brings back the default object identifiers along with zeroed settings
  // and empty maps.
  Store old;
  {
    const std::lock_guard lock(gMutex);
    std::swap(old, TheStore());
  }
  // `old` gives its interface references back here, outside the lock: a Release may run code
  // that calls into HostShare again.
}

// Read without the lock: the counter is atomic.
HOSTSHARE_API std::uint64_t HostShareCallCount() { return gCalls.load(); }
