// The trace viewer's mailbox: a local datagram socket named after the viewer's class name
// "QL_DEBUG_VIEW" in the viewer folder. Each trace line travels as one fixed 2068-byte record;
// the viewer program (hosts/traceview) binds the socket, the debug trace sends to it.
//
// The viewer folder is per user: setting SL_TRACE_VIEW_DIR, else $XDG_RUNTIME_DIR, else
// "sl-trace-UID" (UID: the effective user's number) in $TMPDIR when that is an absolute path,
// else in /tmp. Trace lines may say more than their reader should see, and a shared folder would
// let another user bind the socket first and receive them: both sides use the folder only when it
// is a real folder (no link) of the effective user closed to everyone else (mode 0700 or
// narrower), creating it with mode 0700 when it is missing, and the trace sends only to a socket
// that belongs to the same user.
//
// Thread safety: pure functions over the environment and the file system.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace diag {

inline constexpr char kTraceViewerClass[] = "QL_DEBUG_VIEW";
inline constexpr uint32_t kTraceViewerRecordSize = 2068;
inline constexpr size_t kTraceViewerTextSize = 2048;

// Native byte order; the line is NUL-terminated inside `text`.
struct TraceViewerRecord {
  uint32_t size;  // always 2068
  uint32_t processId;
  uint32_t threadId;
  uint32_t level;
  uint32_t one;  // always 1
  char text[kTraceViewerTextSize];
};
static_assert(sizeof(TraceViewerRecord) == kTraceViewerRecordSize);

// The viewer folder (see above); not created here.
std::string TraceViewerFolder();

// The socket's path: the viewer folder, "/", "QL_DEBUG_VIEW".
std::string TraceViewerSocketPath();

// Makes `folder` usable as the viewer folder of user `uid`: creates it (mode 0700) when it is
// missing, then checks that it is a folder, not a symbolic link, owned by `uid` and with no
// permission bit for group or others. On refusal answers false and, when `why` is given, sets
// it to a short reason.
[[nodiscard]] bool PrepareTraceViewerFolder(const std::string& folder, uid_t uid, std::string* why);

// True when `path` is a socket (not a link to one) owned by `uid`.
[[nodiscard]] bool IsOwnTraceViewerSocket(const std::string& path, uid_t uid);

// A record holding `line`, cut to 2047 bytes.
TraceViewerRecord MakeTraceViewerRecord(uint32_t processId, uint32_t threadId, uint32_t level,
                                        std::string_view line);

// Checks a received datagram: false unless it has 2068 bytes, the size field 2068 and the
// value 1. The text is taken up to its first NUL (at most 2048 bytes).
[[nodiscard]] bool ParseTraceViewerRecord(const void* data, size_t size, TraceViewerRecord* record,
                                          std::string* line);

}  // namespace diag
