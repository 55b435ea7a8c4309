// File guards: folder checks by lstat, level by level.
#include "network/alrtplgin/syslog/diag/file_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace diag {
namespace {

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Puts the working folder before a relative path so the walk starts from the root; if getcwd
// fails, the path stays relative. For example, "logs" in "/srv" gives "/srv/logs", and in "/"
// gives "/logs".
std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return path;
  const std::string base(cwd);
  return path.empty() ? base : (base == "/" ? base : base + "/") + path;
}

}  // namespace

FolderCheck CheckFolderPath(const std::string& folder) {
  const std::string path = Absolute(Native(folder));
  FolderCheck check;
  // The root first, then each prefix that ends before a separator, then the whole path.
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    // For "/a//b", the end at index 3 is skipped, so only "/a" and "/a//b" are checked.
    if (end > 1 && path[end - 1] == '/') continue;  // a doubled or trailing separator
    const std::string level = path.substr(0, end);
    struct stat status;
    if (lstat(level.c_str(), &status) != 0) {
      // A missing level stops the walk. Any other lstat error skips only that level.
      if (errno == ENOENT) break;
      continue;  // unreadable here: opening through it fails later all the same
    }
    // lstat reports the link itself, not its target, so a link at any level is refused before
    // anything behind it is looked at.
    if (S_ISLNK(status.st_mode)) {
      check.verdict = FolderVerdict::kLink;
      check.level = level;
      return check;
    }
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_IWOTH) != 0 &&
        (status.st_mode & S_ISVTX) == 0) {
      check.verdict = FolderVerdict::kOpenToOthers;
      check.level = level;
      return check;
    }
  }
  return check;
}

std::string FolderOfFile(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsNonRegularEntry(const std::string& path) {
  struct stat status;
  // A failing lstat, as for a missing name, answers false, so a file not yet made may be created.
  if (lstat(Native(path).c_str(), &status) != 0) return false;
  return !S_ISREG(status.st_mode);
}

std::string DescribeRefusedFolder(const std::string& folder, const FolderCheck& check) {
  const char* reason = check.verdict == FolderVerdict::kLink
                           ? "is a symbolic link"
                           : "is writable by others and not sticky";
  // check.level may be a folder above `folder`, so both are named.
  return "module log: not writing to " + folder + ": " + check.level + " " + reason;
}

}  // namespace diag
