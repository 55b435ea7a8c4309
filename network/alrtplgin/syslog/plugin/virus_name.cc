// The loader of the common service library and the virus-name lookup.
#include "network/alrtplgin/syslog/plugin/virus_name.h"

#include <windows.h>

#include <cinttypes>
#include <cstring>

#include "addons/qlcommon/qlcommon_api.h"
#include "network/alrtplgin/syslog/config/pub_func_tool.h"
#include "network/alrtplgin/syslog/diag/debug_trace.h"
#include "network/alrtplgin/syslog/resources/string_table.h"
#include "platform/core/code_page.h"
#include "platform/core/thread_annotations.h"
#include "platform/mfc/module_state.h"

namespace {

constexpr unsigned int kTraceProgress = 0x60;
constexpr unsigned int kTraceFailure = 0x21;

// The loader's trace texts, in the deployment's code page like every other trace line.
struct TraceTexts {
  std::string notFound = core::Utf8ToHost("QlCommonPlug -- 未找到相应通用动态链接库");
  std::string found = core::Utf8ToHost("QlCommonPlug -- 找到相应通用动态链接库");
  std::string noEntry = core::Utf8ToHost("QlCommonPlug -- 获得相应通用动态链接库接口失败");
  std::string entry = core::Utf8ToHost("QlCommonPlug -- 获得相应通用动态链接库 接口 ");
  std::string noObject = core::Utf8ToHost("QlCommonPlug -- 尝试获得接口失败 ");
  std::string object = core::Utf8ToHost("QlCommonPlug -- 运行相应接口 接口类型 ");
  std::string objectGot = core::Utf8ToHost(" 获得 ");
};

// The function-local static builds the converted texts on first use, so the code-page conversion
// happens once.
const TraceTexts& Texts() {
  static const TraceTexts texts;
  return texts;
}

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// The library and the two services. Destroyed when the plug-in library unloads, which frees the
// common library; the service objects belong to it and are never deleted here.
class CommonServices {
 public:
  CommonServices() = default;
  ~CommonServices() {
    if (library_ != nullptr) FreeLibrary(library_);
  }
  CommonServices(const CommonServices&) = delete;
  CommonServices& operator=(const CommonServices&) = delete;

  core::Mutex& Lock() RETURN_CAPABILITY(lock_) { return lock_; }

  // Both services, asking again for any that is still missing.
  bool ObtainLocked() REQUIRES(lock_) {
    if (language_ == nullptr) {
      language_ = static_cast<IQlLanguageService*>(Object(kQlLanguageService));
    }
    if (virusNames_ == nullptr) {
      virusNames_ = static_cast<IQlVirusNameService*>(Object(kQlVirusNameService));
    }
    return language_ != nullptr && virusNames_ != nullptr;
  }
  IQlLanguageService* Language() const REQUIRES(lock_) { return language_; }
  IQlVirusNameService* VirusNames() const REQUIRES(lock_) { return virusNames_; }

 private:
  // The library is searched for beside the running program first and then in the current folder.
  // For example, "/opt/app/prog" gives the folder "/opt/app/". A truncated path (length equal to
  // the buffer size) or a path with no slash leaves the folder empty, so only "./" is tried.
  bool EnsureLibrary() REQUIRES(lock_) {
    if (library_ == nullptr) {
      char program[MAX_PATH] = {};
      const DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
      std::string folder(program, length < sizeof(program) ? length : 0);
      const std::size_t slash = folder.find_last_of("/\\");
      folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
      if (!folder.empty()) library_ = LoadLibraryA((folder + kCommonLibraryFile).c_str());
      if (library_ == nullptr) {
        library_ = LoadLibraryA((std::string("./") + kCommonLibraryFile).c_str());
      }
    }
    if (library_ == nullptr) {
      DebugTrace(kTraceFailure, "%s", Texts().notFound.c_str());
      return false;
    }
    // This is traced on every call, so obtaining both services writes "found" twice: found, entry
    // and object for each service make the six lines the test counts.
    DebugTrace(kTraceProgress, "%s", Texts().found.c_str());
    return true;
  }

  void* Object(int interfaceType) REQUIRES(lock_) {
    if (!EnsureLibrary()) return nullptr;
    const FARPROC entry = GetProcAddress(library_, kQlCommonObjectExport);
    if (entry == nullptr) {
      DebugTrace(kTraceProgress, "%s", Texts().noEntry.c_str());
      return nullptr;
    }
    DebugTrace(kTraceProgress, "%s%" PRIxPTR, Texts().entry.c_str(),
               Address(reinterpret_cast<const void*>(entry)));
    const auto getObject = reinterpret_cast<QlGetDllObjectFn>(reinterpret_cast<void (*)()>(entry));
    void* object = getObject(interfaceType, 0);
    if (object == nullptr) {
      DebugTrace(kTraceFailure, "%s%d ", Texts().noObject.c_str(), interfaceType);
      return nullptr;
    }
    DebugTrace(kTraceProgress, "%s%d%s%" PRIxPTR, Texts().object.c_str(), interfaceType,
               Texts().objectGot.c_str(), Address(object));
    return object;
  }

  core::Mutex lock_;
  HMODULE library_ GUARDED_BY(lock_) = nullptr;
  IQlLanguageService* language_ GUARDED_BY(lock_) = nullptr;
  IQlVirusNameService* virusNames_ GUARDED_BY(lock_) = nullptr;
};

// A function-local static, so its destructor runs at unload and frees the common library.
CommonServices& Services() {
  static CommonServices services;
  return services;
}

}  // namespace

std::string_view FindVirusName(uint32_t virusId, char (&buffer)[kVirusNameSize]) {
  // This assertion keeps the caller's buffer exactly as large as the entry name, so the copy below
  // cannot overrun it.
  static_assert(sizeof(QlVirusEntry::name) == kVirusNameSize);
  // The product's language is read once, like the language library chosen at start-up: reading
  // it means a registry and an INI lookup, which would cost more than the rest of an event.
  static const int codePage = CPubFuncTool::GetLanguageCodePage();
  CommonServices& services = Services();
  QlVirusEntry entry{};
  bool found = false;
  {
    // The code page is set and the lookup is made under one lock, so no other thread can change
    // the language between the two calls.
    const core::MutexLock guard(services.Lock());
    if (services.ObtainLocked()) {
      services.Language()->SetCodePage(codePage);
      found = services.VirusNames()->GetVirusEntry(virusId, &entry, sizeof(entry));
    }
  }
  // An unknown id, or services that could not be obtained, give an empty view.
  if (!found) return std::string_view();
  // strnlen bounds the copy even for a name without a terminator. The buffer is not
  // NUL-terminated, and the view carries the length.
  const std::size_t length = strnlen(entry.name, sizeof(entry.name));
  std::memcpy(buffer, entry.name, length);
  return std::string_view(buffer, length);
}

std::string VirusName(uint32_t virusId) {
  char buffer[kVirusNameSize];
  const std::string_view name = FindVirusName(virusId, buffer);
  // An empty result, whether the name was not found or the found name is empty, falls back to the
  // unknown-virus text of the current resource library. That text is copied into a new string
  // before scratch goes out of scope.
  if (!name.empty()) return std::string(name);
  std::string scratch;
  return std::string(StringTable::Of(AfxGetResourceHandle()).Text(kUnknownVirusText, scratch));
}
