// File identity stamps and one-step file replacement, shared by the INI and registry stand-ins
// (internal to platform/win32, not part of its API).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace win32 {

// What tells one version of a file from the next. A rewrite through ReplaceFileContents gives a
// new inode; an in-place edit changes the size or the modification time (nanoseconds where the
// file system keeps them). An in-place edit that keeps the size within one tick of the file
// system's clock goes unseen: that is the price of not hashing the content on every call.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long seconds = 0;
  long nanoseconds = 0;

  static FileStamp Of(const struct stat& status) {
    return {true,
            status.st_dev,
            status.st_ino,
            status.st_size,
            static_cast<long>(status.st_mtim.tv_sec),
            static_cast<long>(status.st_mtim.tv_nsec)};
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Replaces the file at `path` (a POSIX path) with `content` in one step: a new file in the same
// folder, flushed to disk, then renamed over the old one, so that readers see either the old or
// the new content, never a mix. The old file's permission bits are kept; a symbolic link is
// followed, not replaced. A file without any write permission bit counts as read-only and is
// refused, also for root, as Windows refuses to write a read-only file.
// On failure sets the thread's last error (ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ...), leaves the old file as it was and answers false.
// On success `written`, when not null, receives the stamp of the new file.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view content,
                                       FileStamp* written);

}  // namespace win32
