// Path and error helpers of the Win32 stand-in.
#include "platform/win32/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/core/text.h"

namespace win32 {
namespace {

// Case-insensitive lookup of one component; empty when nothing in `folder` matches.
std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (core::EqualsIgnoreCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best;
}

// Bounded by the number of components: each level recurses into its parent once at most.
std::string MatchCaseBelow(const std::string& path, int depth) {
  struct stat status {};
  if (path.empty() || lstat(path.c_str(), &status) == 0 || errno != ENOENT || depth > 64) {
    return path;
  }
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return path;
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  if (!folder.empty() && folder != "/") folder = MatchCaseBelow(folder, depth + 1);
  const std::string found = FindIgnoringCase(folder, name);
  const std::string prefix = folder.empty() ? "" : folder == "/" ? "/" : folder + "/";
  return prefix + (found.empty() ? name : found);
}

}  // namespace

std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string MatchCase(const std::string& path) { return MatchCaseBelow(path, 0); }

BOOL FailFromErrno() {
  SetLastError(ErrorFromErrno(errno));
  return FALSE;
}

}  // namespace win32
