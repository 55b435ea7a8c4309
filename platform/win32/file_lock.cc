// Cross-process write lock of one file (see file_lock.h).
#include "platform/win32/file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <thread>

#include "platform/core/thread_annotations.h"
#include "platform/win32/path.h"
#include "platform/win32/posix_io.h"

namespace win32 {
namespace {

struct HeldLock {
  int fd = -1;
  int depth = 0;
};

class HeldLocks;
HeldLocks& Held();

// Locks held per thread and folder. flock conflicts between two descriptors even within one
// process, so threads wait for each other through the kernel; this table only lets one thread
// nest its own locks. Folders are told by device and inode, so that two spellings of one
// folder are one lock.
class HeldLocks {
 public:
  struct Key {
    std::thread::id thread;
    dev_t device;
    ino_t inode;
    auto operator<=>(const Key&) const = default;
  };

  HeldLocks() {
    // Without this a forked child would find the parent's locks in the table and think it
    // holds them, while its inherited copy of each descriptor kept the parent's lock alive
    // after the parent let go.
    pthread_atfork(&LockBeforeFork, &UnlockInParent, &ForgetInChild);
  }

  // Answers true when this thread held it already (depth counted up).
  bool Enter(const Key& key) EXCLUDES(mutex_) {
    const core::MutexLock lock(mutex_);
    auto found = held_.find(key);
    if (found == held_.end()) return false;
    ++found->second.depth;
    return true;
  }
  void Add(const Key& key, int fd) EXCLUDES(mutex_) {
    const core::MutexLock lock(mutex_);
    held_[key] = HeldLock{fd, 1};
  }
  // Answers the descriptor to close when the outermost lock goes, else -1.
  int Leave(const Key& key) EXCLUDES(mutex_) {
    const core::MutexLock lock(mutex_);
    auto found = held_.find(key);
    if (found == held_.end() || --found->second.depth > 0) return -1;
    const int fd = found->second.fd;
    held_.erase(found);
    return fd;
  }

 private:
  // The fork handlers hold mutex_ from the prepare handler into the parent's or the child's
  // handler, across fork(): a hand-over the lock analysis cannot follow.
  static void LockBeforeFork() NO_THREAD_SAFETY_ANALYSIS { Held().mutex_.Lock(); }
  static void UnlockInParent() NO_THREAD_SAFETY_ANALYSIS { Held().mutex_.Unlock(); }
  // In the child of fork, with mutex_ locked by the prepare handler. Closing the child's copy
  // does not release the parent's lock: the open folder is still open in the parent.
  static void ForgetInChild() NO_THREAD_SAFETY_ANALYSIS {
    HeldLocks& held = Held();
    for (const auto& [key, lock] : held.held_) close(lock.fd);
    held.held_.clear();
    held.mutex_.Unlock();
  }

  core::Mutex mutex_;
  std::map<Key, HeldLock> held_ GUARDED_BY(mutex_);
};

HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

}  // namespace

bool WriteTargetOf(const std::string& path, std::string* target) {
  std::string native = NativePath(path);
  if (!native.empty() && native.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    native = std::string(cwd) + "/" + native;
  }
  if (!ResolveLinks(MatchCase(native), target)) return false;
  // A link may lead to a name that differs in case from the file that is there.
  *target = MatchCase(*target);
  return true;
}

FileWriteLock::FileWriteLock(const std::string& path) {
  if (!WriteTargetOf(path, &target_)) target_ = NativePath(path);
  const int fd = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat folder {};
  if (fstat(fd, &folder) != 0) {
    close(fd);
    return;
  }
  device_ = folder.st_dev;
  inode_ = folder.st_ino;
  const HeldLocks::Key key{std::this_thread::get_id(), device_, inode_};
  if (Held().Enter(key)) {
    close(fd);
    held_ = true;
    return;
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return;
    }
  }
  Held().Add(key, fd);
  held_ = true;
}

FileWriteLock::~FileWriteLock() {
  if (!held_) return;
  const int fd = Held().Leave(HeldLocks::Key{std::this_thread::get_id(), device_, inode_});
  // Closing the last descriptor of the open folder releases the flock.
  if (fd >= 0) close(fd);
}

}  // namespace win32
