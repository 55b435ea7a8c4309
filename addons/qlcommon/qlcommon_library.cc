// The common service library: its one export and the two services behind it.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "addons/qlcommon/qlcommon_api.h"
#include "addons/qlcommon/virus_names.h"

namespace qlcommon {
namespace {

// The folder of this library's file, with a trailing "/"; the data files lie there.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetDLLObject), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class LanguageService final : public IQlLanguageService {
 public:
  int SetCodePage(int codePage) override { return codePage_.exchange(NormalizeCodePage(codePage)); }
  int GetCodePage() const override { return codePage_.load(); }

 private:
  std::atomic<int> codePage_{1252};
};

class VirusNameService final : public IQlVirusNameService {
 public:
  explicit VirusNameService(const LanguageService& language) : language_(language) {}

  bool GetVirusEntry(uint32_t virusId, void* buffer, uint32_t size) override {
    if (buffer == nullptr || size < sizeof(QlVirusEntry)) return false;
    const int codePage = language_.GetCodePage();
    std::lock_guard<std::mutex> guard(lock_);
    const VirusNames& names = NamesLocked(codePage);
    const auto found = names.find(virusId);
    if (found == names.end()) return false;
    QlVirusEntry entry{};
    entry.virusId = virusId;
    entry.known = 1;
    const std::string_view name = CutName(found->second, sizeof(entry.name) - 1, codePage);
    std::memcpy(entry.name, name.data(), name.size());
    std::memcpy(buffer, &entry, sizeof(entry));
    return true;
  }

 private:
  // The names of a code page, read on first use. A missing file is read again next time, so
  // that a file installed while the host runs is picked up.
  const VirusNames& NamesLocked(int codePage) {
    VirusNames& names = codePage == 936 ? names936_ : codePage == 950 ? names950_ : names1252_;
    if (names.empty()) {
      std::ifstream in(OwnFolder() + VirusNameFile(codePage), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      names = ParseVirusNames(text.str());
    }
    return names;
  }

  const LanguageService& language_;
  std::mutex lock_;
  VirusNames names1252_;
  VirusNames names936_;
  VirusNames names950_;
};

LanguageService& Language() {
  static LanguageService service;
  return service;
}

VirusNameService& VirusNamesService() {
  static VirusNameService service(Language());
  return service;
}

}  // namespace
}  // namespace qlcommon

void* GetDLLObject(int interfaceType, int /*reserved*/) {
  switch (interfaceType) {
    case kQlLanguageService:
      return static_cast<IQlLanguageService*>(&qlcommon::Language());
    case kQlVirusNameService:
      return static_cast<IQlVirusNameService*>(&qlcommon::VirusNamesService());
    default:
      return nullptr;
  }
}
