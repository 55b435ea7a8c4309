// The trace viewer's record and socket name.
#include "network/alrtplgin/syslog/diag/trace_viewer.h"

#include <cstdlib>
#include <cstring>

#include "network/alrtplgin/syslog/diag/settings.h"

namespace diag {

std::string TraceViewerSocketPath() {
  std::string folder = core::SettingValue(kTraceViewDir);
  if (folder.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    folder = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
  }
  return folder + "/" + kTraceViewerClass;
}

TraceViewerRecord MakeTraceViewerRecord(uint32_t processId, uint32_t threadId, uint32_t level,
                                        std::string_view line) {
  TraceViewerRecord record{};
  record.size = kTraceViewerRecordSize;
  record.processId = processId;
  record.threadId = threadId;
  record.level = level;
  record.one = 1;
  const size_t length = line.size() < kTraceViewerTextSize ? line.size() : kTraceViewerTextSize - 1;
  std::memcpy(record.text, line.data(), length);
  return record;
}

bool ParseTraceViewerRecord(const void* data, size_t size, TraceViewerRecord* record,
                            std::string* line) {
  if (data == nullptr || size != kTraceViewerRecordSize) return false;
  TraceViewerRecord received;
  std::memcpy(&received, data, sizeof(received));
  if (received.size != kTraceViewerRecordSize || received.one != 1) return false;
  if (record != nullptr) *record = received;
  if (line != nullptr) line->assign(received.text, strnlen(received.text, kTraceViewerTextSize));
  return true;
}

}  // namespace diag
