// Module log: the plug-in's own diagnostics files.
//
// One process-wide utility keeps one log file per module selector (0: the host program, any
// other value: the library that contains this code) in the folder
// <common application data>/Ostrel/Nep/Log. Lines carry the process identifier, the local time
// with milliseconds and a level tag:
//   [1234]2007-03-05 09:03:07:045: [WAR]abc\r\n
// A line is written when its level (1 error, 2 warning, 3 information, 4 debug) is at most the
// log's threshold (default 2). Before a line is written, a file larger than the size limit
// (default 204800 bytes) is copied to the same name with the extension ".wtx" (replacing an
// older copy) and started anew.
//
// When the main program exports "?GetInstance@_NCQlLogUtility@@SGPAV1@XZ" (a plain C call
// answering an `_NCQlLogUtility*`; on ELF spelled with "$" for "@", see kHostLogUtilityElfExport),
// its utility is used instead, so that host and plug-in share one log; the plug-in then never
// creates nor deletes a utility. Both sides must be built from this header, as the plug-in calls
// the non-virtual members on the host's object.
//
// Logging never fails towards its caller: a folder that cannot be created, a file that cannot be
// opened or a failed write loses the line. Planted links are not followed: a log folder with a
// symbolic link on its path, or with a level that others may write to without the sticky bit,
// is not used (one warning on standard error per process), and neither the log file nor its
// roll-over copy is opened or copied through a link (file_guard.h).
//
// Thread safety: every module log has its own recursive lock, the utility one for its list; a
// log request made on the thread that holds a lock (from MakeDirectoryPath while a module log
// is being created) does not block. Lines of several threads or processes interleave whole.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/thread_annotations.h"

// A recursive lock; the object itself is the capability that guards the state of the classes
// below (GUARDED_BY(this)), held through ModuleLogLock. lock() and unlock() keep the standard's
// names for callers that use the standard lock types. The public calls below take no EXCLUDES:
// a log request raised while one is being served re-enters them on the same thread.
class CAPABILITY("mutex") _NCQlMutex {
 public:
  _NCQlMutex() = default;
  virtual ~_NCQlMutex() = default;
  _NCQlMutex(const _NCQlMutex&) = delete;
  _NCQlMutex& operator=(const _NCQlMutex&) = delete;

  void Lock() ACQUIRE() { mutex_.Lock(); }
  void Unlock() RELEASE() { mutex_.Unlock(); }
  void lock() ACQUIRE() { mutex_.Lock(); }
  void unlock() RELEASE() { mutex_.Unlock(); }

 private:
  core::RecursiveMutex mutex_;
};
using ModuleLogLock = core::BasicMutexLock<_NCQlMutex>;

// One log file, opened on the first Write and kept open until Close, SetPath or destruction.
class _NCQlModuleLog : public _NCQlMutex {
 public:
  static constexpr int kMaxLevel = 9;
  static constexpr int kMinSizeLimit = 102400;
  static constexpr int kMaxSizeLimit = 10485760;
  static constexpr int kMaxPath = 259;

  // The path is the log folder (created here when missing) and the base name of the module of
  // `selector` with the extension ".log". `level` and `sizeLimit` are stored as by the setters.
  _NCQlModuleLog(int selector, int level, int sizeLimit);
  ~_NCQlModuleLog() override;  // closes the file

  // Writes one line whatever the threshold; callers filter (see QlLogError and its family).
  void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void WriteV(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  int GetSelector() const { return selector_; }
  int GetLevel();
  void SetLevel(int level);  // above 9 is stored as 9, below 0 as 0
  int GetSizeLimit();
  void SetSizeLimit(int bytes);  // clamped to [102400, 10485760]
  std::string GetPath();
  void SetPath(const char* path);  // closes the open file first; kept within 259 characters
  void Flush();
  void Close();

 private:
  [[nodiscard]] bool OpenLocked() REQUIRES(this);
  void CloseLocked() REQUIRES(this);
  // False (told once on standard error) when `folder` or a folder above it is a symbolic link
  // or writable by others without the sticky bit (see file_guard.h).
  [[nodiscard]] bool FolderUsable(const std::string& folder) REQUIRES(this);

  HANDLE file_ GUARDED_BY(this) = INVALID_HANDLE_VALUE;
  const int selector_;
  int level_ GUARDED_BY(this) = 0;
  int sizeLimit_ GUARDED_BY(this) = kMinSizeLimit;
  char path_[kMaxPath + 1] GUARDED_BY(this) = {};
  char levelTag_[4] GUARDED_BY(this) = {};
  bool folderRefusalTold_ GUARDED_BY(this) = false;
};

// The process-wide utility: the module logs by selector.
class _NCQlLogUtility : public _NCQlMutex {
 public:
  static constexpr int kDefaultLevel = 2;
  static constexpr int kDefaultSizeLimit = 204800;

  // Creates the module log of selector 0 at once.
  _NCQlLogUtility();
  ~_NCQlLogUtility() override;  // closes and deletes every module log

  // The host program's utility when it exports one, otherwise the plug-in's own, created on
  // the first call and deleted when the library unloads. Answers null to log requests that
  // arise while the own utility is being constructed.
  static _NCQlLogUtility* GetInstance();

  // The log of `selector`, created with the default threshold and size limit when missing.
  // Null for a request made while a module log is being created on this thread (such a request
  // comes from the creation's own failure and would otherwise recurse). Owned by the utility.
  _NCQlModuleLog* GetModuleLog(int selector);

 private:
  std::vector<std::unique_ptr<_NCQlModuleLog>> logs_ GUARDED_BY(this);
  int defaultLevel_ GUARDED_BY(this) = kDefaultLevel;
  int defaultSizeLimit_ GUARDED_BY(this) = kDefaultSizeLimit;
  bool creating_ GUARDED_BY(this) = false;
};

// The logging calls: write to the module log of selector 0 of `utility` when its threshold is at
// least the call's level (error 1, warning 2, information 3, debug 4). A null utility drops the
// line.
void QlLogError(_NCQlLogUtility* utility, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void QlLogWarning(_NCQlLogUtility* utility, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void QlLogInformation(_NCQlLogUtility* utility, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void QlLogDebug(_NCQlLogUtility* utility, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Creates every missing folder level of `path` ("/" or "\" separated), from the top down; the
// whole path too unless it ends with a separator. False when the path is missing or has no
// separator, when the part before the first separator is not an existing folder ("" stands for
// the root), when a level exists as a file, or when a level cannot be created (then logged as an
// error).
[[nodiscard]] bool MakeDirectoryPath(const char* path);

namespace diag {

// Name of the main program's export that answers the host's log utility.
inline constexpr char kHostLogUtilityExport[] = "?GetInstance@_NCQlLogUtility@@SGPAV1@XZ";
// The same name as an ELF program can carry it: ELF linkers read "@" in a symbol name as the
// start of a symbol version, so a host built on Linux exports this spelling instead (see
// SL_EXPORT_HOST_LOG_UTILITY below).
inline constexpr char kHostLogUtilityElfExport[] = "?GetInstance$_NCQlLogUtility$$SGPAV1$XZ";

// The level tag of levels 1 to 4 ("ERR", "WAR", "INF", "DUG"); "" for any other level.
const char* ModuleLogLevelTag(int level);

// The log folder: the common application-data folder followed by "/Ostrel/Nep/Log"
// ("/var/lib/Ostrel/Nep/Log" when the folder lookup fails). Not created here.
std::string ModuleLogFolder();

// The log file of a module: `folder`, "/", the file name of `moduleFile` without its extension
// (from the last "." of the file name), ".log"; kept within 259 characters.
std::string ModuleLogPath(const std::string& folder, const std::string& moduleFile);

// The roll-over copy of a log file: its extension replaced by ".wtx" (appended when it has none).
std::string ModuleLogRollName(const std::string& path);

// One log line, CR LF included. The message is cut to 983 characters; a line longer than 1021
// characters is cut to its first 1021 and ended with CR LF.
std::string FormatModuleLogLine(DWORD processId, const SYSTEMTIME& time, const char* tag,
                                const char* message);

}  // namespace diag

// Used at namespace scope in a host program: exports `function`, an extern "C" function of the
// same source file that answers the host's _NCQlLogUtility*, under the name the plug-in looks
// for. The program must be linked with -rdynamic. The name is an alias made by the assembler:
// a function body emitted by the compiler under a name that needs quoting breaks as soon as the
// optimiser splits off a ".cold" part of it.
#define SL_EXPORT_HOST_LOG_UTILITY(function)                           \
  __asm__(                                                             \
      ".globl \"?GetInstance$_NCQlLogUtility$$SGPAV1$XZ\"\n"           \
      ".type \"?GetInstance$_NCQlLogUtility$$SGPAV1$XZ\", @function\n" \
      ".set \"?GetInstance$_NCQlLogUtility$$SGPAV1$XZ\", " #function "\n")
