// The trace viewer's record and socket name.
#include "network/alrtplgin/syslog/diag/trace_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/alrtplgin/syslog/diag/settings.h"

namespace diag {

std::string TraceViewerFolder() {
  // The configured setting takes priority, then a non-empty XDG_RUNTIME_DIR, then a per-user
  // folder.
  std::string folder = core::SettingValue(kTraceViewDir);
  if (!folder.empty()) return folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return runtime;
  const char* temporary = std::getenv("TMPDIR");
  // A TMPDIR that is unset or not absolute (for example empty or relative) falls back to /tmp.
  const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
  // A trailing slash is not doubled. Example: TMPDIR "/var/tmp/" with effective uid 1000 gives
  // "/var/tmp/sl-trace-1000".
  return base + (base.back() == '/' ? "" : "/") + "sl-trace-" + std::to_string(geteuid());
}

std::string TraceViewerSocketPath() { return TraceViewerFolder() + "/" + kTraceViewerClass; }

bool PrepareTraceViewerFolder(const std::string& folder, uid_t uid, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (folder.empty()) return refuse("is empty");
  // The mode given to mkdir only narrows under the umask. An existing folder is judged as it is.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(std::string("cannot be created: ") + std::strerror(errno));
  }
  struct stat status;
  // lstat does not follow a link, so a symbolic link is seen and refused rather than judged by its
  // target.
  if (::lstat(folder.c_str(), &status) != 0) return refuse(std::strerror(errno));
  if (S_ISLNK(status.st_mode)) return refuse("is a symbolic link");
  if (!S_ISDIR(status.st_mode)) return refuse("is not a folder");
  if (status.st_uid != uid) {
    return refuse("belongs to user " + std::to_string(status.st_uid) + ", not to " +
                  std::to_string(uid));
  }
  // 077 covers every group and other bit. Example: mode 0750 is refused with "(mode 0750, wanted
  // 0700)".
  if ((status.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return refuse(std::string("is open to other users (mode ") + mode + ", wanted 0700)");
  }
  return true;
}

bool IsOwnTraceViewerSocket(const std::string& path, uid_t uid) {
  struct stat status;
  // lstat means a link that points to a socket fails the S_ISSOCK test.
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == uid;
}

TraceViewerRecord MakeTraceViewerRecord(uint32_t processId, uint32_t threadId, uint32_t level,
                                        std::string_view line) {
  TraceViewerRecord record{};
  record.size = kTraceViewerRecordSize;
  record.processId = processId;
  record.threadId = threadId;
  record.level = level;
  record.one = 1;
  // A line of 2048 bytes or more keeps 2047, so text[2047] stays at the zero set by record{} and
  // ends the string. A shorter line is copied whole, and the rest of the text stays zero.
  const size_t length = line.size() < kTraceViewerTextSize ? line.size() : kTraceViewerTextSize - 1;
  std::memcpy(record.text, line.data(), length);
  return record;
}

bool ParseTraceViewerRecord(const void* data, size_t size, TraceViewerRecord* record,
                            std::string* line) {
  // The size is checked before memcpy, so exactly one record's worth of bytes is read.
  if (data == nullptr || size != kTraceViewerRecordSize) return false;
  TraceViewerRecord received;
  std::memcpy(&received, data, sizeof(received));
  if (received.size != kTraceViewerRecordSize || received.one != 1) return false;
  if (record != nullptr) *record = received;
  // strnlen stops at 2048 when a sender fills the text without a NUL.
  if (line != nullptr) line->assign(received.text, strnlen(received.text, kTraceViewerTextSize));
  return true;
}

}  // namespace diag
