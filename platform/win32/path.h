// Path and error helpers shared by the files of the Win32 stand-in (not part of its API).
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace win32 {

// The POSIX form of a path given to a Win32 function: every "\" becomes "/".
std::string NativePath(std::string_view path);

// The Win32 error code that stands for a POSIX errno value.
DWORD ErrorFromErrno(int error);

// Sets the thread's last error from errno and answers FALSE, for the common failure exit.
BOOL FailFromErrno();

}  // namespace win32
