// One-step file replacement shared by the INI and registry stand-ins.
#include "platform/win32/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win32/path.h"

namespace win32 {
namespace {

std::atomic<unsigned> tempCounter{0};

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t done = write(fd, content.data(), content.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    content.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

bool FailWith(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view content, FileStamp* written) {
  std::string target = path;
  struct stat old {};
  if (lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    if ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
      return FailWith(ERROR_ACCESS_DENIED);
    }
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  // O_EXCL with a fresh name rather than mkstemp: the umask then shapes a new file's bits.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "." + base + "." + std::to_string(getpid()) + "." +
           std::to_string(tempCounter.fetch_add(1)) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  }
  struct stat status {};
  bool ok = (!exists || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, content) &&
            fsync(fd) == 0 && fstat(fd, &status) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return FailWith(ErrorFromErrno(error));
  }
  // The rename itself must survive a crash too.
  const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  if (written != nullptr) *written = FileStamp::Of(status);
  return true;
}

}  // namespace win32
