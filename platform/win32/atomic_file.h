// win32::ReplaceFileContents: replaces a whole file in one step. An extension of the Win32
// stand-in (Windows has no such call), used by its INI and registry writers and offered to
// code that saves whole files of its own. Also the file identity stamps by which those writers
// tell one version of a file from the next.
//
// The rules of every replace:
//   - The new content goes into a temporary file beside the target, is flushed to disk, renamed
//     over the target and the folder is flushed too, so that readers see either the old or the
//     new content, never a mix, and a crash leaves one of the two.
//   - A symbolic link is followed (see win32::WriteTargetOf): the file it points to is replaced
//     beside itself, the link stays a link. A dangling link gets its target created.
//   - The path is matched without regard to ASCII case, as windows.h describes.
//   - The replace holds the target's win32::FileWriteLock (file_lock.h), so writers of one file
//     in several processes do not overwrite each other's temporary files, and it removes the
//     temporary files that an interrupted replace of the same target left behind.
//   - The old file's permission bits are kept. A file without any write permission bit counts
//     as read-only and is refused, also for root, as Windows refuses to write a read-only file.
// Thread-safe; blocks while another writer holds the target's lock.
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

// Replaces the file at `path` ("\" is read as "/") with `content` by the rules above.
// On failure sets the thread's last error (ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_ACCESS_DENIED for a read-only file or a target that is no regular file, ERROR_DISK_FULL,
// ...), leaves the old file as it was and answers false.
// On success `written`, when not null, receives the stamp of the new file.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view content,
                                       FileStamp* written = nullptr);

}  // namespace win32
