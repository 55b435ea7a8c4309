// Writing a file so that it appears whole or not at all: the content goes to a temporary file
// beside the final one (same folder, so the rename cannot cross file systems), which is flushed
// to disk and renamed over the final name. On any failure the temporary file is removed and the
// final name is left as it was.
//
// Thread safety: the functions may run on any thread; two writers of one name race as rename
// does (the last rename wins, neither file is ever partial).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gridkit {

// `write` fills the temporary file at the path it is given and answers false with a message on
// failure. The final file gets the permissions a new file would get (0666 less the umask).
[[nodiscard]] bool WriteFileAtomically(
    const std::string& path,
    const std::function<bool(const std::string& tempPath, std::string* error)>& write,
    std::string* error);

// The same for content that is already in memory.
[[nodiscard]] bool WriteTextAtomically(const std::string& path, std::string_view content,
                                       std::string* error);

}  // namespace gridkit
