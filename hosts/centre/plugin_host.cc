// Loading an alert plug-in.
#include "hosts/centre/plugin_host.h"

#include <vector>

namespace centre {
namespace {

// On a missing export the error names it and `out` is left untouched; the cast through a plain
// function pointer turns FARPROC into the typed pointer.
template <class Fn>
bool Resolve(HMODULE library, const char* name, Fn* out, std::string* error) {
  const FARPROC function = GetProcAddress(library, name);
  if (function == nullptr) {
    *error = std::string("the plug-in has no export ") + name;
    return false;
  }
  *out = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(function));
  return true;
}

}  // namespace

PlugInHost::~PlugInHost() {
  if (library_ != nullptr) FreeLibrary(library_);
}

bool PlugInHost::Load(const std::string& folder, std::string* error) {
  // path_ is set before loading so the error and Path() name the file even when loading fails.
  path_ = folder + "/" + kFileName;
  library_ = LoadLibraryA(path_.c_str());
  if (library_ == nullptr) {
    *error = "cannot load " + path_ + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // && stops at the first missing export, so `error` names that one.
  const bool resolved = Resolve(library_, "GetPlugInInfo", &getPlugInInfo_, error) &&
                        Resolve(library_, "InsertAlert", &insertAlert_, error) &&
                        Resolve(library_, "ModifyAlert", &modifyAlert_, error) &&
                        Resolve(library_, "DeleteAlert", &deleteAlert_, error) &&
                        Resolve(library_, "RealTimeAlert", &realTimeAlert_, error);
  // An empty description counts as a failed start even when every export is present.
  if (resolved && Description().empty()) {
    *error = path_ +
             " did not start (is its language library Uires*.so installed beside it, "
             "and the installation registered?)";
  } else if (resolved) {
    return true;
  }
  // Resetting library_ keeps the destructor from freeing it again; clearing getPlugInInfo_ makes
  // Description() return empty.
  FreeLibrary(library_);
  library_ = nullptr;
  getPlugInInfo_ = nullptr;
  return false;
}

std::string PlugInHost::Description() const {
  if (getPlugInInfo_ == nullptr) return std::string();
  std::vector<char> buffer(4096);
  const int copied = getPlugInInfo_(buffer.data(), static_cast<int>(buffer.size()));
  // A count of 0 or less, or one that fills all 4096 bytes, gives an empty description.
  if (copied <= 0 || copied >= static_cast<int>(buffer.size())) return std::string();
  return std::string(buffer.data(), static_cast<std::size_t>(copied));
}

}  // namespace centre
