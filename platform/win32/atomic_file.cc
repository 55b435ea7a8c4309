// One-step whole-file replacement (see atomic_file.h).
#include "platform/win32/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/win32/file_lock.h"
#include "platform/win32/path.h"
#include "platform/win32/posix_io.h"

namespace win32 {
namespace {

// Sets the thread's last error and answers false, so each failure below is a single return.
bool FailWith(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view content, FileStamp* written) {
  const FileWriteLock lock(path);
  std::string target;
  if (!WriteTargetOf(path, &target)) return FailWith(ErrorFromErrno(errno));
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    // The access check also refuses a file whose write bits exist but do not cover the calling
    // user.
    if ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
      return FailWith(ERROR_ACCESS_DENIED);
    }
  }
  // Without the lock another process may be filling one of them right now.
  if (lock.held()) RemoveStaleTempFiles(target);

  TempFileBeside temp(target, TempFileBeside::kSaveMarker);
  if (temp.fd() < 0) {
    // ENOENT here means the target's folder is missing.
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  }
  struct stat status {};
  const bool ok = (!exists || fchmod(temp.fd(), old.st_mode & 07777) == 0) &&
                  WriteAll(temp.fd(), content) && fstat(temp.fd(), &status) == 0 &&
                  temp.Install(/*replace=*/true, /*sync=*/true);
  if (!ok) return FailWith(ErrorFromErrno(errno));
  if (written != nullptr) *written = FileStamp::Of(status);
  return true;
}

}  // namespace win32
