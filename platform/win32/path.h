// Path and error helpers shared by the files of the Win32 stand-in (not part of its API).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/posix_io.h"

namespace win32 {

// The POSIX form of a path given to a Win32 function: every "\" becomes "/".
std::string NativePath(std::string_view path);

// The name under which `path` exists when it differs from an existing file only in ASCII case,
// as Windows finds files. An exact match wins; else the folder is searched for a name equal
// without regard to case (the first in byte order when there are several). A folder on the way
// that does not exist is looked for the same way. When nothing matches, `path` comes back
// unchanged, so that a new file is created with the name as given.
std::string MatchCase(const std::string& path);

// Sets the thread's last error from errno and answers FALSE, for the common failure exit.
BOOL FailFromErrno();

}  // namespace win32
