// Debug trace: settings, line format and the three outputs.
#include "network/alrtplgin/syslog/diag/debug_trace.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/alrtplgin/syslog/config/pub_func_tool.h"
#include "network/alrtplgin/syslog/diag/file_guard.h"
#include "network/alrtplgin/syslog/diag/trace_viewer.h"
#include "platform/core/text.h"
#include "platform/core/thread_annotations.h"

namespace {

constexpr size_t kLineSize = 2048;
constexpr DWORD kRereadMilliseconds = 60000;
// The viewer record is a synchronous hand-over; a viewer that stops reading must not hold the
// caller for longer than this.
constexpr int kViewerSendTimeoutSeconds = 1;

std::string HostProgram() {
  char name[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, name, sizeof(name));
  return std::string(name, length < sizeof(name) ? length : 0);
}

// A datagram socket connected to the viewer, or -1 when no viewer of this user listens. Inside
// a folder that only this user may change, the socket checked is the socket connected to.
int ConnectViewer() {
  const std::string folder = diag::TraceViewerFolder();
  if (!diag::PrepareTraceViewerFolder(folder, geteuid(), nullptr)) return -1;
  const std::string path = folder + "/" + diag::kTraceViewerClass;
  if (!diag::IsOwnTraceViewerSocket(path, geteuid())) return -1;
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval timeout{kViewerSendTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct TraceState {
  core::Mutex mutex;
  diag::TraceSettings settings GUARDED_BY(mutex);  // before the first read: nothing is written
  DWORD lastRead GUARDED_BY(mutex) = 0;
  bool forceRead GUARDED_BY(mutex) = false;
  int viewer GUARDED_BY(mutex) = -1;

  ~TraceState() {
    if (viewer >= 0) ::close(viewer);
  }
};

TraceState& State() {
  static TraceState state;
  return state;
}

void ReadSettingsLocked(TraceState& state) REQUIRES(state.mutex) {
  char path[MAX_PATH] = {};
  if (CPubFuncTool::ResolveDataFile(diag::kTraceProduct, diag::kTraceSettingsFile, path,
                                    sizeof(path))) {
    state.settings = diag::ReadTraceSettings(path);
  } else {
    state.settings = diag::ReadTraceSettings(nullptr);
  }
  if ((state.settings.output & 4) != 0 && state.viewer < 0) state.viewer = ConnectViewer();
}

void SendToViewerLocked(TraceState& state, unsigned int level, const std::string& line)
    REQUIRES(state.mutex) {
  if (state.viewer < 0) return;
  const diag::TraceViewerRecord record =
      diag::MakeTraceViewerRecord(GetCurrentProcessId(), GetCurrentThreadId(), level, line);
  if (::send(state.viewer, &record, sizeof(record), MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
      errno != EWOULDBLOCK) {
    // The viewer has gone; the next settings read looks for a new one.
    ::close(state.viewer);
    state.viewer = -1;
  }
}

// Appends as much of `piece` as fits, always leaving room for the terminating NUL.
void AppendBounded(std::string& line, std::string_view piece) {
  const size_t room = kLineSize - 1 - line.size();
  line.append(piece.substr(0, room));
}

std::string Identifier(DWORD id) {
  char text[16];
  std::snprintf(text, sizeof(text), id < 65536 ? "[%04u]" : "[0x%08X]", static_cast<unsigned>(id));
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The digits after `skip` characters in `base`; false when there are none. The trace settings
// keep C's strtoul reading on purpose (octal after a leading "0", blanks skipped, trailing text
// ignored) because existing setting files are written for it; core's strict readers refuse
// "010" as octal and "12 ; comment", so they would change what those files mean.
bool ParseDigits(const std::string& text, size_t skip, int base, unsigned long* value) {
  if (text.size() <= skip) return false;
  const char* begin = text.c_str() + skip;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoul(begin, &end, base);
  return end != begin;
}

}  // namespace

namespace diag {

unsigned int ParseTraceNumber(const char* text, unsigned int defaultValue) {
  if (text == nullptr) return defaultValue;
  const std::string upper = core::AsciiUpper(text);
  unsigned long value = 0;
  if (StartsWith(upper, "0") && ParseDigits(upper, 1, 8, &value) && value != 0) {
    return static_cast<unsigned int>(value);
  }
  if (StartsWith(upper, "0X") && ParseDigits(upper, 2, 16, &value) && value != 0) {
    return static_cast<unsigned int>(value);
  }
  const char* begin = upper.c_str();
  char* end = nullptr;
  long decimal = std::strtol(begin, &end, 10);
  if (end == begin) return defaultValue;
  if (decimal > INT_MAX) decimal = INT_MAX;
  if (decimal < INT_MIN) decimal = INT_MIN;
  // A negative number keeps its two's complement bits: "-1" sets them all.
  return decimal != 0 ? static_cast<unsigned int>(static_cast<int>(decimal)) : defaultValue;
}

TraceSettings ReadTraceSettings(const char* iniPath) {
  TraceSettings settings;
  settings.level = 0;
  settings.log = 0xFFFFFFFFu;
  settings.output = 3;
  settings.logSizeKiB = 512;
  if (iniPath == nullptr) return settings;
  auto number = [iniPath](const char* key, unsigned int defaultValue) {
    char text[64] = {};
    GetPrivateProfileStringA(kTraceSection, key, "", text, sizeof(text), iniPath);
    return ParseTraceNumber(text, defaultValue);
  };
  settings.level = number("LEVEL", settings.level);
  settings.log = number("LOG", settings.log);
  settings.output = number("OUTPUT", settings.output);
  settings.logSizeKiB =
      static_cast<int>(GetPrivateProfileIntA(kTraceSection, "LOGSIZE", 512, iniPath));
  char name[MAX_PATH] = {};
  GetPrivateProfileStringA(kTraceSection, "LOGNAME", "", name, sizeof(name), iniPath);
  settings.logName = name;
  return settings;
}

std::string TraceFilePath(const std::string& logName, const std::string& hostProgram) {
  if (logName.empty()) return hostProgram + ".log";
  if (logName.find_first_of("/\\") != std::string::npos) return logName;
  const size_t slash = hostProgram.find_last_of("/\\");
  if (slash == std::string::npos) return logName;
  return hostProgram.substr(0, slash + 1) + logName;
}

std::string TraceBackupName(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("/\\");
  // A "." in a folder name is no extension.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? file.substr(0, dot) : file) + "2.log";
}

const char* TraceLevelTag(unsigned int level) {
  switch (level) {
    case kTraceDetail:
      return "[DETAIL]";
    case kTraceAction:
      return "[ACTION]";
    case kTraceWarning:
      return "[WAINNING]";
    case kTraceAlert:
      return "[ALERT]";
    case kTraceFatal:
      return "[FATAL]";
    default:
      return "";
  }
}

std::string FormatTraceLine(unsigned int level, const char* message, const SYSTEMTIME& time,
                            DWORD processId, DWORD threadId) {
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d][%02d:%02d:%02d:%03d]", time.wYear,
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  std::string line;
  line.reserve(kLineSize);
  AppendBounded(line, stamp);
  AppendBounded(line, Identifier(processId));
  AppendBounded(line, Identifier(threadId));
  AppendBounded(line, ": ");
  AppendBounded(line, TraceLevelTag(level));
  AppendBounded(line, message != nullptr ? message : "");
  AppendBounded(line, "\r\n");
  return line;
}

bool AppendTraceLine(const std::string& file, const std::string& line, int limitKiB) {
  // A trace file name that is a link (or anything but a plain file) is not written through; the
  // flag covers a link that appears between the check and the open.
  auto open = [&file]() {
    if (IsNonRegularEntry(file)) return INVALID_HANDLE_VALUE;
    return CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  HANDLE handle = open();
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(handle, &sizeHigh);
  const unsigned long long length =
      size == INVALID_FILE_SIZE ? 0 : (static_cast<unsigned long long>(sizeHigh) << 32) | size;
  const long long limit = static_cast<long long>(limitKiB) * 1024;
  if (static_cast<long long>(length) > limit) {
    CloseHandle(handle);
    const std::string backup = TraceBackupName(file);
    // Clearing the attributes changes the mode of whatever a link points at; a link is only
    // removed, which renaming and deleting do to the link itself.
    if (!IsNonRegularEntry(backup)) SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(backup.c_str());
    MoveFileA(file.c_str(), backup.c_str());
    handle = open();
    if (handle == INVALID_HANDLE_VALUE) return false;
  }
  SetFilePointer(handle, 0, nullptr, FILE_END);
  DWORD written = 0;
  const BOOL ok =
      WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(handle);
  return ok && written == line.size();
}

}  // namespace diag

void DebugTraceRereadSettings() {
  TraceState& state = State();
  const core::MutexLock lock(state.mutex);
  state.forceRead = true;
}

void DebugTrace(unsigned int level, const char* format, ...) {
  // glibc's formatter takes "%S" (wide text) as well, so one bounded call serves both cases.
  char message[kLineSize];
  va_list args;
  va_start(args, format);
  if (format == nullptr || std::vsnprintf(message, sizeof(message), format, args) < 0) {
    message[0] = '\0';
  }
  va_end(args);

  TraceState& state = State();
  diag::TraceSettings settings;
  {
    const core::MutexLock lock(state.mutex);
    const DWORD now = GetTickCount();
    if (state.forceRead || static_cast<DWORD>(now - state.lastRead) > kRereadMilliseconds) {
      ReadSettingsLocked(state);
      state.lastRead = now;
      state.forceRead = false;
    }
    settings = state.settings;
  }
  if ((level & settings.level) == 0 || (settings.log & 1) == 0) return;

  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line =
      diag::FormatTraceLine(level, message, now, GetCurrentProcessId(), GetCurrentThreadId());
  if ((settings.output & 1) != 0) {
    diag::AppendTraceLine(diag::TraceFilePath(settings.logName, HostProgram()), line,
                          settings.logSizeKiB);
  }
  if ((settings.output & 2) != 0) OutputDebugStringA(line.c_str());
  if ((settings.output & 4) != 0) {
    const core::MutexLock lock(state.mutex);
    SendToViewerLocked(state, level, line);
  }
}
