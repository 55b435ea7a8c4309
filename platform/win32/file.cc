// Files and folders of the Win32 stand-in.
//
// A file HANDLE is a small heap object holding the descriptor. Windows refuses to write to,
// delete or replace a read-only file even for an administrator, where POSIX lets root through and
// lets anyone with a writable folder delete or replace; these functions check the file's write
// bits themselves, so that code which forgets to clear the attribute fails here as on Windows.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "platform/win32/path.h"
#include "platform/win32/posix_io.h"

namespace {

// Access bits below the generic ones: FILE_READ_DATA and FILE_WRITE_DATA.
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
// Without it Windows does not open a folder as a file.
constexpr DWORD kFileFlagBackupSemantics = 0x02000000;

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::uint32_t kFileMagic = 0x534C4648;

struct FileHandle {
  std::uint32_t magic = kFileMagic;  // tells a file handle from a stray pointer
  int fd = -1;
};

// The file object behind a handle, or null (with the last error set) when it is not one.
FileHandle* FileOf(HANDLE handle) {
  auto* file = static_cast<FileHandle*>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || file->magic != kFileMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return file;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool IsReadOnlyFile(const struct stat& status) {
  return !S_ISDIR(status.st_mode) && (status.st_mode & kWriteBits) == 0;
}

// Windows tells a missing file in an existing folder (ERROR_FILE_NOT_FOUND) from a missing
// folder on the way (ERROR_PATH_NOT_FOUND); ENOENT covers both.
DWORD PathError(const std::string& path, int error) {
  if (error != ENOENT) return win32::ErrorFromErrno(error);
  struct stat folder;
  if (stat(win32::FolderOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_PATH_NOT_FOUND;
}

// A failed read is a read fault where the generic mapping would say write fault.
DWORD ReadError(int error) {
  return error == EIO ? static_cast<DWORD>(ERROR_READ_FAULT) : win32::ErrorFromErrno(error);
}

bool NativeName(LPCSTR name, std::string* native) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *native = win32::NativePath(name);
  return true;
}

// NativeName with the case rule of windows.h applied, for the functions that find existing
// files the way Windows does.
bool MatchedName(LPCSTR name, std::string* native) {
  if (!NativeName(name, native)) return false;
  *native = win32::MatchCase(*native);
  return true;
}

// Whether a copy may go to `to`: an existing target is refused without `replace`, and always
// when it is a folder or read-only. A link at `to` is judged by what it points to and is then
// replaced itself by the rename.
DWORD CheckCopyTarget(const std::string& to, bool replace) {
  struct stat target;
  if (stat(to.c_str(), &target) != 0) return ERROR_SUCCESS;
  if (!replace) return ERROR_FILE_EXISTS;
  if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Copies a regular file into a hidden temporary file beside the target and renames it into
// place, so that a copy that fails half way (disk full) leaves no half file under the target's
// name. Content, permission bits and times travel. Answers 0 or the Windows error code.
DWORD CopyRegularFile(const std::string& from, const std::string& to, bool replace, bool sync) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return PathError(from, errno);
  struct stat source;
  if (fstat(in, &source) != 0 || S_ISDIR(source.st_mode)) {
    close(in);
    return ERROR_ACCESS_DENIED;
  }
  if (const DWORD refused = CheckCopyTarget(to, replace); refused != ERROR_SUCCESS) {
    close(in);
    return refused;
  }
  win32::TempFileBeside out(to, win32::TempFileBeside::kCopyMarker);
  if (out.fd() < 0) {
    const int error = errno;
    close(in);
    return error == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(error);
  }

  int error = 0;
  DWORD readFailure = ERROR_SUCCESS;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      readFailure = ReadError(error);
      break;
    }
    if (n == 0) break;
    if (!win32::WriteAll(out.fd(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      error = errno;
      break;
    }
  }
  close(in);
  if (error == 0) {
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (fchmod(out.fd(), source.st_mode & 07777) != 0 || futimens(out.fd(), times) != 0) {
      error = errno;
    }
  }
  if (error == 0 && !out.Install(replace, sync)) error = errno;
  if (error != 0) {
    if (readFailure != ERROR_SUCCESS) return readFailure;
    return error == EEXIST ? ERROR_FILE_EXISTS : win32::ErrorFromErrno(error);
  }
  return ERROR_SUCCESS;
}

// Copies a symbolic link as a link with the same content, for COPY_FILE_COPY_SYMLINK: made under
// a temporary name and renamed into place like a file copy.
DWORD CopySymbolicLink(const std::string& from, const std::string& to, bool replace) {
  std::string content;
  if (!win32::ReadLink(from, &content)) return PathError(from, errno);
  if (const DWORD refused = CheckCopyTarget(to, replace); refused != ERROR_SUCCESS) {
    return refused;
  }
  std::string linkName;
  for (int attempt = 0;; ++attempt) {
    linkName = win32::FreshTempName(to, win32::TempFileBeside::kCopyMarker);
    if (symlink(content.c_str(), linkName.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 100) {
      return errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno);
    }
  }
  const int moved =
      replace ? rename(linkName.c_str(), to.c_str()) : win32::RenameNoReplace(linkName, to);
  if (moved != 0) {
    const int error = errno;
    unlink(linkName.c_str());
    return error == EEXIST ? ERROR_FILE_EXISTS : win32::ErrorFromErrno(error);
  }
  return ERROR_SUCCESS;
}

// ---- CreateFileA in steps -----------------------------------------------------------------

// What the caller asked of the descriptor, from the access mask and the flags.
struct OpenRequest {
  bool read = false;
  bool write = false;
  bool append = false;         // FILE_APPEND_DATA without write access
  bool noFollow = false;       // FILE_FLAG_OPEN_REPARSE_POINT
  bool folderAllowed = false;  // backup semantics
  int flags = O_CLOEXEC;       // open(2) flags without O_CREAT, O_EXCL, O_TRUNC
  mode_t newFileMode = 0666;
};

OpenRequest RequestOf(DWORD desiredAccess, DWORD flagsAndAttributes) {
  OpenRequest request;
  request.read = (desiredAccess & (GENERIC_READ | kFileReadData)) != 0;
  request.write = (desiredAccess & (GENERIC_WRITE | kFileWriteData)) != 0;
  // Append-only access moves every write to the end of the file at the moment of the write,
  // which is exactly O_APPEND; with write access the writes go to the file pointer.
  request.append = !request.write && (desiredAccess & FILE_APPEND_DATA) != 0;
  request.noFollow = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  request.folderAllowed = (flagsAndAttributes & kFileFlagBackupSemantics) != 0;
  if (request.write || request.append) {
    request.flags |= request.read ? O_RDWR : O_WRONLY;
  } else {
    request.flags |= O_RDONLY;
  }
  if (request.append) request.flags |= O_APPEND;
  if (request.noFollow) request.flags |= O_NOFOLLOW;
  // A new file made with the read-only attribute is read-only for later opens only, as on
  // Windows: the open call itself grants the access asked for.
  request.newFileMode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  return request;
}

struct Disposition {
  bool create = false;
  bool exclusive = false;  // CREATE_NEW
  bool truncate = false;
};

bool DispositionOf(DWORD creationDisposition, const OpenRequest& request,
                   Disposition* disposition) {
  switch (creationDisposition) {
    case CREATE_NEW:
      *disposition = {true, true, false};
      return true;
    case CREATE_ALWAYS:
      *disposition = {true, false, true};
      return true;
    case OPEN_EXISTING:
      *disposition = {false, false, false};
      return true;
    case OPEN_ALWAYS:
      *disposition = {true, false, false};
      return true;
    case TRUNCATE_EXISTING:
      *disposition = {false, false, true};
      return request.write;
    default:
      return false;
  }
}

// The error of a failed open. O_NOFOLLOW meets a link with ELOOP: the link is not opened.
DWORD OpenError(const std::string& path, const OpenRequest& request, bool create, int error) {
  if (error == ELOOP && request.noFollow) {
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return ERROR_ACCESS_DENIED;
    }
  }
  return create && error == ENOENT ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                                   : PathError(path, error);
}

// Creating exclusively first tells a new file from an existing one without a race, which the
// last error of CREATE_ALWAYS and OPEN_ALWAYS must report. A file removed between the two calls
// is created after all, a bounded number of times: a dangling symbolic link answers "exists" to
// the exclusive create and "no such file" to the plain open for ever.
int OpenOrCreate(const std::string& path, const OpenRequest& request,
                 const Disposition& disposition, bool* existed) {
  constexpr int kAttempts = 8;
  *existed = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (disposition.create) {
      const int fd = open(path.c_str(), request.flags | O_CREAT | O_EXCL, request.newFileMode);
      if (fd >= 0) return fd;
      if (errno != EEXIST) {
        SetLastError(OpenError(path, request, true, errno));
        return -1;
      }
      if (disposition.exclusive) {
        SetLastError(ERROR_FILE_EXISTS);
        return -1;
      }
    }
    // Truncated only after the read-only check: a refused open must leave the file.
    const int fd = open(path.c_str(), request.flags);
    if (fd >= 0) {
      *existed = true;
      return fd;
    }
    const int error = errno;
    struct stat status;
    const bool danglingLink =
        error == ENOENT && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    if (!disposition.create || error != ENOENT || danglingLink) {
      // Windows does not create the missing target of a link either.
      SetLastError(danglingLink ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND)
                                : OpenError(path, request, disposition.create, error));
      return -1;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return -1;
}

// Refuses what Windows refuses once the file is open (a folder without backup semantics, write
// access to a read-only file) and empties the file for CREATE_ALWAYS and TRUNCATE_EXISTING.
bool AdmitOpenedFile(int fd, const std::string& path, const OpenRequest& request,
                     const Disposition& disposition, bool existed) {
  struct stat status;
  const bool writes = request.write || request.append || disposition.truncate;
  const bool denied =
      fstat(fd, &status) == 0 && ((S_ISDIR(status.st_mode) && !request.folderAllowed) ||
                                  (existed && writes && IsReadOnlyFile(status)));
  if (denied) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // CREATE_ALWAYS empties an existing file even through a handle that may only read.
  if (existed && disposition.truncate &&
      ((request.write || request.append) ? ftruncate(fd, 0) : ::truncate(path.c_str(), 0)) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  std::string path;
  if (!MatchedName(fileName, &path)) return INVALID_FILE_ATTRIBUTES;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    SetLastError(PathError(path, errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((status.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  std::string path;
  if (!MatchedName(fileName, &path)) return FALSE;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return Fail(PathError(path, errno));
  // Windows does not honour read-only on folders; taking a folder's write bits here would stop
  // files from being created in it, which Windows never does.
  if (S_ISDIR(status.st_mode)) return TRUE;
  const mode_t mode = status.st_mode & 07777;
  const mode_t wanted =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode & ~kWriteBits : mode | S_IWUSR;
  if (wanted != mode && chmod(path.c_str(), wanted) != 0) return Fail(PathError(path, errno));
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, void* security) {
  (void)security;
  std::string path;
  if (!NativeName(pathName, &path)) return FALSE;
  if (mkdir(path.c_str(), 0777) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
  std::string path;
  if (!NativeName(pathName, &path)) return FALSE;
  if (rmdir(path.c_str()) != 0) {
    const int error = errno;
    struct stat status;
    if (error == ENOTDIR && stat(path.c_str(), &status) == 0) return Fail(ERROR_DIRECTORY);
    if (error == EEXIST || error == ENOTEMPTY) return Fail(ERROR_DIR_NOT_EMPTY);
    return Fail(PathError(path, error));
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  std::string path;
  if (!NativeName(fileName, &path)) return FALSE;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return Fail(PathError(path, errno));
  if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && IsReadOnlyFile(status))) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (unlink(path.c_str()) != 0) return Fail(PathError(path, errno));
  return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
  std::string from;
  std::string to;
  if (!NativeName(existingFileName, &from) || !NativeName(newFileName, &to)) return FALSE;
  const DWORD error = CopyRegularFile(from, to, !failIfExists, false);
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

BOOL WINAPI CopyFileExA(LPCSTR existingFileName, LPCSTR newFileName, void* progressRoutine,
                        LPVOID data, BOOL* cancel, DWORD copyFlags) {
  (void)data;
  (void)cancel;
  constexpr DWORD kKnownFlags = COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK;
  if (progressRoutine != nullptr || (copyFlags & ~kKnownFlags) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::string from;
  std::string to;
  if (!NativeName(existingFileName, &from) || !NativeName(newFileName, &to)) return FALSE;
  const bool replace = (copyFlags & COPY_FILE_FAIL_IF_EXISTS) == 0;
  struct stat source;
  const bool link = (copyFlags & COPY_FILE_COPY_SYMLINK) != 0 &&
                    lstat(from.c_str(), &source) == 0 && S_ISLNK(source.st_mode);
  const DWORD error =
      link ? CopySymbolicLink(from, to, replace) : CopyRegularFile(from, to, replace, false);
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  // Windows' MoveFile moves a file to another volume by copying; MoveFileEx needs the flag.
  return MoveFileExA(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  std::string from;
  std::string to;
  if (!NativeName(existingFileName, &from) || !NativeName(newFileName, &to)) return FALSE;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat source;
  if (lstat(from.c_str(), &source) != 0) return Fail(PathError(from, errno));
  struct stat target;
  if (lstat(to.c_str(), &target) == 0) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) return Fail(ERROR_ACCESS_DENIED);
  }
  const int moved = replace ? rename(from.c_str(), to.c_str()) : win32::RenameNoReplace(from, to);
  if (moved == 0) return TRUE;
  const int error = errno;
  if (error == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (error == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);  // the source was there: the folder
  if (error != EXDEV) return Fail(win32::ErrorFromErrno(error));
  if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(source.st_mode)) {
    return Fail(ERROR_NOT_SAME_DEVICE);
  }
  const DWORD copyError = CopyRegularFile(from, to, replace, (flags & MOVEFILE_WRITE_THROUGH) != 0);
  // A target that appeared meanwhile is reported as a move reports it.
  if (copyError == ERROR_FILE_EXISTS) return Fail(ERROR_ALREADY_EXISTS);
  if (copyError != ERROR_SUCCESS) return Fail(copyError);
  if (unlink(from.c_str()) != 0) return Fail(PathError(from, errno));
  return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                          DWORD creationDisposition, DWORD flagsAndAttributes,
                          HANDLE templateFile) {
  (void)shareMode;
  (void)security;
  (void)templateFile;
  std::string path;
  if (!MatchedName(fileName, &path)) return INVALID_HANDLE_VALUE;
  const OpenRequest request = RequestOf(desiredAccess, flagsAndAttributes);
  Disposition disposition;
  if (!DispositionOf(creationDisposition, request, &disposition)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool existed = false;
  const int fd = OpenOrCreate(path, request, disposition, &existed);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (!AdmitOpenedFile(fd, path, request, disposition, existed)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new (std::nothrow) FileHandle;
  if (file == nullptr) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  file->fd = fd;
  SetLastError(existed &&
                       (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return file;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     void* overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  FileHandle* handle = FileOf(file);
  if (handle == nullptr) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A file read stops short only at the end of the file.
  DWORD total = 0;
  while (total < bytesToRead) {
    const ssize_t n = read(handle->fd, static_cast<char*>(buffer) + total, bytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead != nullptr) *bytesRead = total;
      return Fail(errno == EBADF ? ERROR_ACCESS_DENIED : ReadError(errno));
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      void* overlapped) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  FileHandle* handle = FileOf(file);
  if (handle == nullptr) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && bytesToWrite > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::size_t written = 0;
  const bool ok = win32::WriteAll(
      handle->fd, std::string_view(static_cast<const char*>(buffer), bytesToWrite), &written);
  const int error = errno;
  if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(written);
  if (!ok) return Fail(error == EBADF ? ERROR_ACCESS_DENIED : win32::ErrorFromErrno(error));
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  FileHandle* handle = FileOf(file);
  if (handle == nullptr) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves make one signed 64-bit distance; without one the low part
  // alone is signed.
  const std::int64_t move =
      distanceHigh != nullptr
          ? static_cast<std::int64_t>(*distanceHigh) * 0x100000000LL + static_cast<DWORD>(distance)
          : static_cast<std::int64_t>(distance);
  std::int64_t base = 0;
  switch (moveMethod) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = lseek(handle->fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat status;
      base = fstat(handle->fd, &status) == 0 ? status.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, move, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh == nullptr && target > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(handle->fd, target, SEEK_SET) < 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
  const DWORD low = static_cast<DWORD>(target);
  // The only way for the caller to tell this position from a failure.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  FileHandle* handle = FileOf(file);
  if (handle == nullptr) return INVALID_FILE_SIZE;
  struct stat status;
  if (fstat(handle->fd, &status) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  const DWORD low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  FileHandle* handle = FileOf(file);
  if (handle == nullptr) return FALSE;
  // Devices and pipes have nothing to flush.
  if (fsync(handle->fd) != 0 && errno != EINVAL) return Fail(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  FileHandle* handle = FileOf(object);
  if (handle == nullptr) return FALSE;
  handle->magic = 0;
  // Linux releases the descriptor even when close reports an error; retrying would close a
  // descriptor that another thread may have opened since.
  close(handle->fd);
  delete handle;
  return TRUE;
}

}  // extern "C"
