// win32::FileWriteLock: serialises writers of one file across threads and processes. An
// extension of the Win32 stand-in (Windows has no such call); WritePrivateProfileStringA, the
// registry functions, slreg and win32::ReplaceFileContents take it for the file they change, so
// that a caller holding it across its own read-modify-write of a file is not interleaved with
// any of them.
//
// Mechanism: flock(2) on the folder that holds the target, opened read-only. Not the target
// itself, because every save replaces the target by a rename, which would hand the next writer
// a different inode to lock, and because the target may not exist yet; not a lock file beside
// it, because that would be a file of ours in the caller's folder that a failed write leaves
// behind. The price: writers of different files in one folder wait for each other too, which
// costs little for the few small files written this way. The target is the file the path names
// after the case rule of windows.h and after following symbolic links in its last component,
// so a link and the file it points to share one lock (that of the target's folder). When the
// folder cannot be opened (missing, no read permission) the lock is not held (held() false)
// and the caller's write meets the same failure.
//
// Contract: the constructor blocks until the lock is held. Within one thread the lock is
// re-entrant for the same target (and for any file of the same folder): a nested FileWriteLock
// returns at once and the lock is released when the outermost one is destroyed. Other threads
// of the process wait like other processes do. Not movable, not copyable; destroy it on the
// thread that made it. A child forked while a lock is held does not hold it (its copy of the
// descriptor is closed at once) and waits for it like any other process; the descriptor is
// close-on-exec. Lock order: take it before any mutex of the profile or registry code (their
// writers do so), never while holding one.
#pragma once

#include <sys/types.h>

#include <string>

namespace win32 {

class FileWriteLock {
 public:
  // `path` as given to a Win32 function ("\" is read as "/"); a relative path starts from the
  // current folder.
  explicit FileWriteLock(const std::string& path);
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;
  ~FileWriteLock();

  // Whether the lock is held (see the header comment for when it is not).
  bool held() const { return held_; }
  // The file the lock stands for: the absolute path after the case rule and the links.
  const std::string& target() const { return target_; }

 private:
  std::string target_;
  dev_t device_ = 0;  // the locked folder
  ino_t inode_ = 0;
  bool held_ = false;
};

// The file a write of `path` reaches: "\" read as "/", the case rule of windows.h, symbolic links
// in the last component followed (a dangling link gives the file it would create), made
// absolute. Answers false with errno set for a cycle of links.
[[nodiscard]] bool WriteTargetOf(const std::string& path, std::string* target);

}  // namespace win32
