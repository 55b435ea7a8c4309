// Writer of KvNetErr.Log.
#include "logquery/host/net_error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/core/code_page.h"
#include "platform/win32/posix_io.h"

namespace logquery {
namespace {

std::vector<std::string> EntryLines(std::string_view user, std::string_view location,
                                    std::string_view reason, core::DateTime when) {
  return {
      core::Utf8ToHost("登录号：") + std::string(user) + "\r\n",
      core::Utf8ToHost("时间：") + core::FormatDateTime("yyyy-mm-dd hh:nn:ss", when) + "\r\n",
      core::Utf8ToHost("位置：") + std::string(location) + "\r\n",
      core::Utf8ToHost("原因：") + "\r" + std::string(reason) + "\r\n",
      "\r\n",
  };
}

}  // namespace

std::string NetErrorLogEntry(std::string_view user, std::string_view location,
                             std::string_view reason, core::DateTime when) {
  std::string entry;
  for (const std::string& line : EntryLines(user, location, reason, when)) entry += line;
  return entry;
}

void AppendNetErrorLog(const std::string& path, std::string_view user, std::string_view location,
                       std::string_view reason, core::DateTime when) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) {
    // A read-only log would lose every later entry; the failure of this, like any other, only
    // shows in the write below failing silently.
    (void)chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write under O_APPEND: the entry lands in one piece even beside another writer.
  (void)win32::WriteAll(fd, NetErrorLogEntry(user, location, reason, when));
  close(fd);
}

}  // namespace logquery
