// The trace viewer's mailbox: a local datagram socket named after the viewer's class name
// "QL_DEBUG_VIEW" in the runtime folder (setting SL_TRACE_VIEW_DIR, else $XDG_RUNTIME_DIR, else
// /tmp). Each trace line travels as one fixed 2068-byte record; the viewer program
// (hosts/traceview) binds the socket, the debug trace sends to it.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace diag {

inline constexpr char kTraceViewerClass[] = "QL_DEBUG_VIEW";
inline constexpr uint32_t kTraceViewerRecordSize = 2068;
inline constexpr size_t kTraceViewerTextSize = 2048;

// Native byte order; the line is NUL-terminated inside `text`.
struct TraceViewerRecord {
  uint32_t size;       // always 2068
  uint32_t processId;
  uint32_t threadId;
  uint32_t level;
  uint32_t one;        // always 1
  char text[kTraceViewerTextSize];
};
static_assert(sizeof(TraceViewerRecord) == kTraceViewerRecordSize);

// The socket's path: the runtime folder, "/", "QL_DEBUG_VIEW".
std::string TraceViewerSocketPath();

// A record holding `line`, cut to 2047 bytes.
TraceViewerRecord MakeTraceViewerRecord(uint32_t processId, uint32_t threadId, uint32_t level,
                                        std::string_view line);

// Checks a received datagram: false unless it has 2068 bytes, the size field 2068 and the
// value 1. The text is taken up to its first NUL (at most 2048 bytes).
[[nodiscard]] bool ParseTraceViewerRecord(const void* data, size_t size,
                                          TraceViewerRecord* record, std::string* line);

}  // namespace diag
