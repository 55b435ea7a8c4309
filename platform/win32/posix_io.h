// The POSIX I/O underneath the Win32 stand-in's files, profiles and registry (internal to
// platform/win32 and the few host files that write their own logs; not part of the Win32 API).
//
// Every call retries on EINTR and reports failure through errno (or a Win32 error code where
// named so); none throws. Nothing here keeps state between calls except a process-wide counter
// that keeps temporary names apart. Safe to call from any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

// The Win32 error code that stands for a POSIX errno value (ERROR_WRITE_FAULT when none fits).
uint32_t ErrorFromErrno(int error);

// Writes all of `data`. On failure answers false with errno set; `written`, when not null,
// receives what reached the file either way.
[[nodiscard]] bool WriteAll(int fd, std::string_view data, size_t* written = nullptr);

// Reads from the position of `fd` to the end of the file and appends it to `out`. On failure
// answers false with errno set; what was read stays appended.
[[nodiscard]] bool ReadAll(int fd, std::string* out);

// fsync of the folder that holds `path`, so that a rename or creation in it survives a crash.
// Failure is ignored: some file systems cannot sync a folder and the data is synced already.
void SyncFolderOf(const std::string& path);

// The folder part of a path ("." for a bare name, "/" for a file in the root) and the last
// component.
std::string FolderOf(std::string path);
std::string BaseNameOf(const std::string& path);

// The text of the symbolic link `path` (readlink). Answers false with errno set.
[[nodiscard]] bool ReadLink(const std::string& path, std::string* text);

// Follows symbolic links in the last component of `path` (up to 40 of them) to the name that
// is not a link, whether or not that name exists: a dangling link resolves to the file it
// would create. Answers false with errno ELOOP for a cycle, or the error of readlink.
[[nodiscard]] bool ResolveLinks(const std::string& path, std::string* target);

// A new, empty file beside a target, to be filled and then renamed over the target in one
// step. Its name is "." + the target's name + a marker + process id and a number, so that
// temporary files left by an interrupted save of one target are told from everything else in
// the folder (RemoveStaleTempFiles). Saves under the target's FileWriteLock use kSaveMarker;
// copies, which do not take the lock, use kCopyMarker so that a save never removes the file of
// a copy in progress. The file is removed on destruction unless Install succeeded.
class TempFileBeside {
 public:
  static constexpr std::string_view kSaveMarker = ".sl-save.";
  static constexpr std::string_view kCopyMarker = ".sl-copy.";

  // Creates the file with permission bits 0666 shaped by the umask. On failure fd() is -1 and
  // errno tells why.
  TempFileBeside(const std::string& target, std::string_view marker);
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;
  ~TempFileBeside();

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Flushes the file (when `sync`), closes it, renames it over the target (or, without
  // `replace`, only when the target does not exist: EEXIST otherwise) and syncs the folder.
  // Answers false with errno set; the temporary file is then removed by the destructor.
  [[nodiscard]] bool Install(bool replace, bool sync);

 private:
  std::string target_;
  std::string name_;
  int fd_ = -1;
  bool installed_ = false;
};

// A name for a temporary file of `target` that no file had a moment ago; the caller creates it
// exclusively and asks again when that fails with EEXIST.
std::string FreshTempName(const std::string& target, std::string_view marker);

// The prefix shared by every temporary save file of `target` ("." + name + kSaveMarker).
std::string TempPrefixOf(const std::string& target, std::string_view marker);

// Removes the temporary save files of `target` that an interrupted save left behind. Only
// safe while no other save of that target runs, that is under its FileWriteLock. Answers the
// number removed.
int RemoveStaleTempFiles(const std::string& target);

// rename that refuses to replace an existing `to` (EEXIST). File systems without
// RENAME_NOREPLACE get a hard link, which cannot replace either; folders, which cannot be
// linked, get a check before the rename.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace win32
