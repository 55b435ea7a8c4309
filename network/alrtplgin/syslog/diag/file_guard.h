// File guards of the diagnostics files: checks that keep a planted symbolic link from steering
// the module log or the debug trace at another file.
//
// The security centre runs as root. Whoever could put a link where a log file, or one of the
// folders above it, is expected could otherwise make it append to, copy or rename any file of
// the system. A log folder is used only when no existing folder on its path, from the root down,
// is a symbolic link or is writable by others without the sticky bit (a sticky folder such as
// /tmp keeps others from removing or renaming what they do not own). A log file is opened only
// when its name is missing or names a plain file, and then with FILE_FLAG_OPEN_REPARSE_POINT, so
// that a link put there between the check and the open is not followed either.
//
// Paths may use "/" or "\" as separators. Thread safety: pure functions over the file system.
#pragma once

#include <string>

namespace diag {

enum class FolderVerdict {
  kUsable,
  kLink,          // a level is a symbolic link
  kOpenToOthers,  // a level is writable by others and not sticky
};

struct FolderCheck {
  FolderVerdict verdict = FolderVerdict::kUsable;
  std::string level;  // the refused level ("" when usable)
};

// Checks every existing level of `folder` from the root down; a relative folder is taken below
// the working folder, whose own levels are checked too. A missing level ends the walk: it and
// the levels below it do not exist yet, and whoever makes them makes them under checked ones.
FolderCheck CheckFolderPath(const std::string& folder);

// The folder of a file path: everything before its last separator ("/" for a file in the root,
// "." for a bare name).
std::string FolderOfFile(const std::string& path);

// True when `path` names something that is not a plain file: a symbolic link (also a dangling
// one), a folder, a device, a socket or a pipe. False for a plain file and for a missing name.
bool IsNonRegularEntry(const std::string& path);

// One line for standard error that tells why the log folder `folder` is not used.
std::string DescribeRefusedFolder(const std::string& folder, const FolderCheck& check);

}  // namespace diag
