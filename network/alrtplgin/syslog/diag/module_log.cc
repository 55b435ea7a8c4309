// Module log: files, levels, roll-over and the process-wide utility.
#include "network/alrtplgin/syslog/diag/module_log.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "network/alrtplgin/syslog/diag/file_guard.h"

namespace {

constexpr int kMaxMessage = 983;
constexpr int kMaxLine = 1021;
constexpr char kLogSubfolder[] = "/Ostrel/Nep/Log";
constexpr char kFallbackLogFolder[] = "/var/lib/Ostrel/Nep/Log";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the extension's "." in the last path component, or npos.
size_t ExtensionDot(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return dot;
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > dot) return std::string::npos;
  return dot;
}

// Anchor whose address names the library that contains this code.
void ModuleAnchor() {}

std::string ModuleFileName(int selector) {
  char name[MAX_PATH] = {};
  HMODULE module = nullptr;
  if (selector != 0 && !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                           reinterpret_cast<LPCSTR>(&ModuleAnchor), &module)) {
    return std::string();
  }
  const DWORD length = GetModuleFileNameA(module, name, sizeof(name));
  return std::string(name, length < sizeof(name) ? length : 0);
}

void CopyBounded(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

using HostGetInstance = _NCQlLogUtility* (*)();

// A refused log folder is told once per process. The flag of this copy of the code covers the
// logs it creates; the module log's own flag covers a host's log that a plug-in writes through.
std::atomic<bool> gFolderRefusalTold{false};

struct InstanceState {
  core::RecursiveMutex mutex;
  std::atomic<_NCQlLogUtility*> instance{nullptr};
  std::unique_ptr<_NCQlLogUtility> own GUARDED_BY(mutex);
  bool constructing GUARDED_BY(mutex) = false;

  // The own utility goes with the library; the pointer is cleared first so that a late request
  // does not reach a deleted object.
  ~InstanceState() {
    const core::RecursiveMutexLock lock(mutex);
    instance.store(nullptr);
    own.reset();
  }
};

InstanceState& Instance() {
  static InstanceState state;
  return state;
}

__attribute__((format(printf, 3, 0))) void LogAt(_NCQlLogUtility* utility, int level,
                                                 const char* format, va_list args) {
  if (utility == nullptr) return;
  _NCQlModuleLog* log = utility->GetModuleLog(0);
  if (log == nullptr || log->GetLevel() < level) return;
  log->WriteV(level, format, args);
}

}  // namespace

namespace diag {

const char* ModuleLogLevelTag(int level) {
  switch (level) {
    case 1:
      return "ERR";
    case 2:
      return "WAR";
    case 3:
      return "INF";
    case 4:
      return "DUG";
    default:
      return "";
  }
}

std::string ModuleLogFolder() {
  char folder[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, folder) !=
      S_OK) {
    return kFallbackLogFolder;
  }
  return std::string(folder) + kLogSubfolder;
}

std::string ModuleLogPath(const std::string& folder, const std::string& moduleFile) {
  const size_t slash = moduleFile.find_last_of("/\\");
  std::string path = folder + "/" + moduleFile.substr(slash == std::string::npos ? 0 : slash + 1);
  if (path.size() > static_cast<size_t>(_NCQlModuleLog::kMaxPath)) {
    path.resize(_NCQlModuleLog::kMaxPath);
  }
  // Only the file name's extension goes: Linux programs usually have none, and a "." in a
  // folder name must not cut the folder.
  const size_t dot = ExtensionDot(path);
  if (dot != std::string::npos) path.resize(dot);
  path += ".log";
  if (path.size() > static_cast<size_t>(_NCQlModuleLog::kMaxPath)) {
    path.resize(_NCQlModuleLog::kMaxPath);
  }
  return path;
}

std::string ModuleLogRollName(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".wtx";
}

std::string FormatModuleLogLine(DWORD processId, const SYSTEMTIME& time, const char* tag,
                                const char* message) {
  char line[1200];
  int length =
      std::snprintf(line, sizeof(line), "[%u]%4d-%02d-%02d %02d:%02d:%02d:%03d: [%s]%.*s\r\n",
                    static_cast<unsigned>(processId), time.wYear, time.wMonth, time.wDay,
                    time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                    tag != nullptr ? tag : "", kMaxMessage, message != nullptr ? message : "");
  if (length < 0) return std::string();
  if (length > kMaxLine) {
    line[kMaxLine] = '\r';
    line[kMaxLine + 1] = '\n';
    length = kMaxLine + 2;
  }
  return std::string(line, static_cast<size_t>(length));
}

}  // namespace diag

// ---- _NCQlModuleLog ---------------------------------------------------------------------------

_NCQlModuleLog::_NCQlModuleLog(int selector, int level, int sizeLimit) : selector_(selector) {
  SetLevel(level);
  SetSizeLimit(sizeLimit);
  const std::string folder = diag::ModuleLogFolder();
  // Without the folder the file cannot be opened later and the lines are lost, as intended.
  // Creating levels below a link would build the tree wherever the link points.
  if (FolderUsable(folder)) (void)MakeDirectoryPath(folder.c_str());
  CopyBounded(path_, sizeof(path_), diag::ModuleLogPath(folder, ModuleFileName(selector)).c_str());
}

_NCQlModuleLog::~_NCQlModuleLog() { CloseLocked(); }

bool _NCQlModuleLog::FolderUsable(const std::string& folder) {
  const diag::FolderCheck check = diag::CheckFolderPath(folder);
  if (check.verdict == diag::FolderVerdict::kUsable) return true;
  if (!folderRefusalTold_ && !gFolderRefusalTold.exchange(true)) {
    std::fprintf(stderr, "%s\n", diag::DescribeRefusedFolder(folder, check).c_str());
  }
  folderRefusalTold_ = true;
  return false;
}

bool _NCQlModuleLog::OpenLocked() {
  if (file_ != INVALID_HANDLE_VALUE) return true;
  // The folder is checked at every open, not once: it may have been replaced since, and the
  // path may have been set since.
  if (!FolderUsable(diag::FolderOfFile(path_))) return false;
  if (diag::IsNonRegularEntry(path_)) return false;
  // Append-only access puts every line at the end of the file at the moment of the write,
  // even when another process has appended since, and keeps each line in one piece. The flag
  // keeps a link that appears after the check above from being followed.
  file_ = CreateFileA(path_, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return file_ != INVALID_HANDLE_VALUE;
}

void _NCQlModuleLog::CloseLocked() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void _NCQlModuleLog::Write(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(level, format, args);
  va_end(args);
}

void _NCQlModuleLog::WriteV(int level, const char* format, va_list args) {
  const ModuleLogLock lock(*this);
  if (!OpenLocked()) return;
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(file_, &sizeHigh);
  if (size != INVALID_FILE_SIZE && (sizeHigh != 0 || size > static_cast<DWORD>(sizeLimit_))) {
    CloseLocked();
    const std::string roll = diag::ModuleLogRollName(path_);
    // The copy reads through a link and checks its target through one: a name that is no
    // plain file any more is removed (the link itself, never what it points at), not copied.
    if (diag::IsNonRegularEntry(roll)) DeleteFileA(roll.c_str());
    if (!diag::IsNonRegularEntry(path_)) CopyFileA(path_, roll.c_str(), FALSE);
    DeleteFileA(path_);
    if (!OpenLocked()) return;
  }
  CopyBounded(levelTag_, sizeof(levelTag_), diag::ModuleLogLevelTag(level));

  char message[kMaxMessage + 1];
  if (format == nullptr || std::vsnprintf(message, sizeof(message), format, args) < 0) {
    message[0] = '\0';
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line =
      diag::FormatModuleLogLine(GetCurrentProcessId(), now, levelTag_, message);
  DWORD written = 0;
  WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int _NCQlModuleLog::GetLevel() {
  const ModuleLogLock lock(*this);
  return level_;
}

void _NCQlModuleLog::SetLevel(int level) {
  const ModuleLogLock lock(*this);
  level_ = level > kMaxLevel ? kMaxLevel : (level < 0 ? 0 : level);
}

int _NCQlModuleLog::GetSizeLimit() {
  const ModuleLogLock lock(*this);
  return sizeLimit_;
}

void _NCQlModuleLog::SetSizeLimit(int bytes) {
  const ModuleLogLock lock(*this);
  if (bytes <= kMinSizeLimit) {
    sizeLimit_ = kMinSizeLimit;
  } else if (bytes >= kMaxSizeLimit) {
    sizeLimit_ = kMaxSizeLimit;
  } else {
    sizeLimit_ = bytes;
  }
}

std::string _NCQlModuleLog::GetPath() {
  const ModuleLogLock lock(*this);
  return path_;
}

void _NCQlModuleLog::SetPath(const char* path) {
  const ModuleLogLock lock(*this);
  CloseLocked();
  CopyBounded(path_, sizeof(path_), path);
}

void _NCQlModuleLog::Flush() {
  const ModuleLogLock lock(*this);
  if (file_ != INVALID_HANDLE_VALUE) FlushFileBuffers(file_);
}

void _NCQlModuleLog::Close() {
  const ModuleLogLock lock(*this);
  CloseLocked();
}

// ---- _NCQlLogUtility --------------------------------------------------------------------------

_NCQlLogUtility::_NCQlLogUtility() { GetModuleLog(0); }

_NCQlLogUtility::~_NCQlLogUtility() {
  const ModuleLogLock lock(*this);
  logs_.clear();
}

_NCQlModuleLog* _NCQlLogUtility::GetModuleLog(int selector) {
  const ModuleLogLock lock(*this);
  for (const auto& log : logs_) {
    if (log->GetSelector() == selector) return log.get();
  }
  if (creating_) return nullptr;
  creating_ = true;
  logs_.push_back(std::make_unique<_NCQlModuleLog>(selector, defaultLevel_, defaultSizeLimit_));
  creating_ = false;
  return logs_.back().get();
}

_NCQlLogUtility* _NCQlLogUtility::GetInstance() {
  InstanceState& state = Instance();
  if (_NCQlLogUtility* known = state.instance.load(std::memory_order_acquire)) return known;
  const core::RecursiveMutexLock lock(state.mutex);
  if (_NCQlLogUtility* known = state.instance.load()) return known;
  // Requests from the construction below arrive on this thread, holding the lock.
  if (state.constructing) return nullptr;
  const HMODULE program = GetModuleHandleA(nullptr);
  FARPROC host = GetProcAddress(program, diag::kHostLogUtilityExport);
  if (host == nullptr) host = GetProcAddress(program, diag::kHostLogUtilityElfExport);
  if (host != nullptr) {
    _NCQlLogUtility* hosts =
        reinterpret_cast<HostGetInstance>(reinterpret_cast<void (*)()>(host))();
    state.instance.store(hosts, std::memory_order_release);
    return hosts;
  }
  state.constructing = true;
  state.own = std::make_unique<_NCQlLogUtility>();
  state.constructing = false;
  state.instance.store(state.own.get(), std::memory_order_release);
  return state.own.get();
}

// ---- Logging calls and folders ----------------------------------------------------------------

void QlLogError(_NCQlLogUtility* utility, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogAt(utility, 1, format, args);
  va_end(args);
}

void QlLogWarning(_NCQlLogUtility* utility, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogAt(utility, 2, format, args);
  va_end(args);
}

void QlLogInformation(_NCQlLogUtility* utility, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogAt(utility, 3, format, args);
  va_end(args);
}

void QlLogDebug(_NCQlLogUtility* utility, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogAt(utility, 4, format, args);
  va_end(args);
}

namespace {

enum class Level { kFolder, kFile, kMissing };

Level Probe(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Level::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Level::kFolder : Level::kFile;
}

bool EnsureLevel(const std::string& level) {
  switch (Probe(level)) {
    case Level::kFolder:
      return true;
    case Level::kFile:
      return false;
    case Level::kMissing:
      break;
  }
  if (CreateDirectoryA(level.c_str(), nullptr)) {
    // Under a umask that lets everyone write, the new level would be one that the module log
    // refuses to use; nobody but its owner needs to write in it.
    struct stat status;
    if (stat(level.c_str(), &status) == 0 && (status.st_mode & S_IWOTH) != 0) {
      chmod(level.c_str(), status.st_mode & 07777 & ~static_cast<mode_t>(S_IWOTH));
    }
    return true;
  }
  const DWORD error = GetLastError();
  // Another thread or process may have created it in between.
  if (Probe(level) == Level::kFolder) return true;
  QlLogError(_NCQlLogUtility::GetInstance(), "CreateDirectory(%s) FAIL! LastErr = %d",
             level.c_str(), static_cast<int>(error));
  return false;
}

}  // namespace

bool MakeDirectoryPath(const char* path) {
  if (path == nullptr) return false;
  const std::string text(path);
  const size_t first = text.find_first_of("/\\");
  if (first == std::string::npos) return false;
  // The part before the first separator plays the drive; empty, it is the root.
  const std::string drive = first == 0 ? std::string("/") : text.substr(0, first);
  if (Probe(drive) != Level::kFolder) return false;
  for (size_t i = first + 1; i < text.size(); ++i) {
    if (!IsSeparator(text[i])) continue;
    // A doubled separator names no new level.
    if (IsSeparator(text[i - 1])) continue;
    if (!EnsureLevel(text.substr(0, i))) return false;
  }
  if (!IsSeparator(text.back()) && text.size() > first + 1) return EnsureLevel(text);
  return true;
}
