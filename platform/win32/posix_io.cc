// The POSIX I/O underneath the Win32 stand-in.
#include "platform/win32/posix_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace win32 {
namespace {

// Shared by every TempFileBeside in the process; fetch_add gives each temporary name its own
// suffix even when threads create names at once, and the process id keeps names apart across
// processes.
std::atomic<unsigned> tempCounter{0};

// Linux follows at most 40 links while resolving one path; more is a cycle.
constexpr int kMaxLinks = 40;

}  // namespace

// Several errno values fold into one Win32 code, and any value not listed becomes
// ERROR_WRITE_FAULT; for example, EIO answers ERROR_WRITE_FAULT.
uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
    case ENAMETOOLONG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Loops because write may accept fewer bytes than asked, and retries on EINTR. After 4096 of 10000
// bytes and then ENOSPC, *written is 4096, the result is false and errno is left from write.
bool WriteAll(int fd, std::string_view data, size_t* written) {
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

// Appends to `out` rather than replacing it, and reserves only for regular files, whose size fstat
// knows. On a read error it answers false, with the bytes read so far already appended.
bool ReadAll(int fd, std::string* out) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    out->reserve(out->size() + static_cast<size_t>(status.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<size_t>(n));
  }
}

// Trailing slashes go first: "a/b/" gives "a", "file" gives ".", "/x" gives "/", and "/" stays
// "/".
std::string FolderOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An fsync on the folder makes a rename inside it durable. Failures are ignored because the rename
// itself has already succeeded.
void SyncFolderOf(const std::string& path) {
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  (void)fsync(folder);
  close(folder);
}

// readlink truncates silently and adds no NUL, so a length equal to the buffer size may be cut.
// The buffer then doubles (256, 512, …) and gives up with ENAMETOOLONG past 1 MiB.
bool ReadLink(const std::string& path, std::string* text) {
  // The size lstat reports may be stale or 0 (some file systems); grow until the text fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      text->assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    if (buffer.size() > 1u << 20) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Resolves only the last component, link by link, and answers the first path that is not a link or
// that lstat cannot read. For example, "/d/a" pointing to "b" continues as "/d/b". After 41 links
// it fails with ELOOP.
bool ResolveLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = std::move(current);
      return true;
    }
    std::string next;
    if (!ReadLink(current, &next)) return false;
    if (next.empty()) {
      errno = ENOENT;
      return false;
    }
    // A relative link is relative to the folder that holds it, not to the current folder.
    if (next.front() != '/') {
      const std::string folder = FolderOf(current);
      next = (folder == "/" ? "/" : folder + "/") + next;
    }
    current = std::move(next);
  }
  errno = ELOOP;
  return false;
}

// Target "/x/doc.txt" gives ".doc.txt" followed by the marker, which makes a hidden name in the
// same folder.
std::string TempPrefixOf(const std::string& target, std::string_view marker) {
  return "." + BaseNameOf(target) + std::string(marker);
}

// With pid 1234 and counter 7, the name is "/x/.doc.txt" + marker + "1234.7". A bare "doc.txt" is
// placed under "./".
std::string FreshTempName(const std::string& target, std::string_view marker) {
  const std::string folder = FolderOf(target);
  return (folder == "/" ? "/" : folder + "/") + TempPrefixOf(target, marker) +
         std::to_string(getpid()) + "." + std::to_string(tempCounter.fetch_add(1));
}

// Only EEXIST causes a retry, up to 100 times. On any other failure fd_ stays negative, and
// Install then reports EBADF.
TempFileBeside::TempFileBeside(const std::string& target, std::string_view marker)
    : target_(target) {
  // O_EXCL with a fresh name rather than mkstemp: the umask then shapes a new file's bits.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name_ = FreshTempName(target, marker);
    fd_ = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
}

// The errno value is saved and restored so that the caller's error survives cleanup.
TempFileBeside::~TempFileBeside() {
  if (fd_ >= 0) close(fd_);
  if (!installed_ && !name_.empty()) {
    const int saved = errno;
    unlink(name_.c_str());
    errno = saved;
  }
}

// The steps run in order: fsync, close, rename, then fsync of the folder. fd_ becomes -1 on every
// path, so a second call fails with EBADF. A temporary file that was not installed is left for the
// destructor to unlink.
bool TempFileBeside::Install(bool replace, bool sync) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int error = 0;
  if (sync && fsync(fd_) != 0) error = errno;
  // close reports late write errors of some file systems (quota, network).
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0) {
    const int moved =
        replace ? rename(name_.c_str(), target_.c_str()) : RenameNoReplace(name_, target_);
    if (moved != 0) error = errno;
  }
  if (error != 0) {
    errno = error;
    return false;
  }
  installed_ = true;
  if (sync) SyncFolderOf(target_);
  return true;
}

// Names are collected first and unlinked only after closedir, so the folder is not changed while
// it is being read. The result is 0 when the folder cannot be opened.
int RemoveStaleTempFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefixOf(target, TempFileBeside::kSaveMarker);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) stale.emplace_back(entry->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    if (unlinkat(AT_FDCWD, ((folder == "/" ? "/" : folder + "/") + name).c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

// When renameat2 is unsupported, link refuses an existing target with EEXIST, and the source is
// then unlinked. Where hard links are refused (EPERM), an lstat check is made before a plain
// rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM) return -1;
  struct stat target;
  if (lstat(to.c_str(), &target) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

}  // namespace win32
