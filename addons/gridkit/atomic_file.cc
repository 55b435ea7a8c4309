// Temporary file, flush, rename.
#include "addons/gridkit/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace gridkit {

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

mode_t NewFileMode() {
  // umask can only be read by setting it; the library runs on the one user-interface thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022, 0666 & ~022 gives 0644. mkstemp creates its file as 0600, so the final
  // file gets this mode only through the fchmod below.
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view content, std::string* error) {
  // write may write fewer bytes than asked for. The loop drops the part already written and writes
  // the rest, and it retries when a signal interrupts the call.
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText(errno);
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(
    const std::string& path,
    const std::function<bool(const std::string& tempPath, std::string* error)>& write,
    std::string* error) {
  // sizeof kSuffix counts the terminating zero, so the vector ends up as a C string that mkstemp
  // can rewrite in place. For "a.csv" the template is "a.csv.part-XXXXXX", and the six X are
  // replaced to make a unique name.
  std::vector<char> temp(path.begin(), path.end());
  static constexpr char kSuffix[] = ".part-XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof kSuffix);  // with the terminating zero
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  // The descriptor is closed at once and the callback reopens the file by path, so any writer that
  // takes a file name can fill it.
  const std::string tempPath(temp.data());
  ::close(fd);
  // Every failure after mkstemp goes through fail, so an unsuccessful call never leaves the
  // temporary file behind.
  auto fail = [&](std::string message) {
    ::unlink(tempPath.c_str());
    *error = std::move(message);
    return false;
  };
  std::string message;
  if (!write(tempPath, &message)) return fail(message);
  // Flush the content before the rename, or a crash could leave the new name on an empty file.
  const int sync = ::open(tempPath.c_str(), O_RDWR | O_CLOEXEC);
  if (sync < 0) return fail(ErrnoText(errno));
  const bool synced = ::fsync(sync) == 0;
  // The fsync errno is saved before fchmod and close can overwrite it.
  const int syncErrno = errno;
  ::fchmod(sync, NewFileMode());
  // A close error is reported only when fsync succeeded; otherwise the fsync error is the one
  // reported.
  if (::close(sync) != 0 && synced) return fail(ErrnoText(errno));
  if (!synced) return fail(ErrnoText(syncErrno));
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail(ErrnoText(errno));
  return true;
}

bool WriteTextAtomically(const std::string& path, std::string_view content, std::string* error) {
  return WriteFileAtomically(
      path,
      [content](const std::string& tempPath, std::string* e) {
        // Without O_CREAT the file must already exist, as the mkstemp in WriteFileAtomically made
        // it. O_TRUNC empties it.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
          *e = ErrnoText(errno);
          return false;
        }
        const bool ok = WriteAll(fd, content, e);
        if (::close(fd) != 0 && ok) {
          *e = ErrnoText(errno);
          return false;
        }
        return ok;
      },
      error);
}

}  // namespace gridkit
