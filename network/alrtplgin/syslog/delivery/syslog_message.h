// The syslog datagram: a record printed in the BSD layout of RFC 3164,
//   <PRI>Mmm dd hh:mm:ss HOST [TAG]CONTENT
// with PRI = facility * 8 + severity, the day right-aligned in two places and the tag cut to 32
// characters. The datagram carries the terminating NUL as its last byte and is at most 1024
// bytes long (a longer text is cut to 1023 characters and the NUL).
//
// Thread safety: pure functions.
#pragma once

#include <windows.h>

struct SyslogRecord {
  WORD facility;       // 16 or 17 in this plug-in
  WORD severity;       // 0 to 7
  SYSTEMTIME time;     // local time of formatting
  char host[50];       // NUL-terminated
  char tag[34];        // NUL-terminated; at most 32 characters are printed
  char content[1024];  // NUL-terminated
};

inline constexpr int kSyslogDatagramLimit = 1024;

// Prints `record` into `out` and answers the datagram length: the printed length plus the NUL,
// at most `outSize` and at most 1024; the text is cut to that length minus one and
// NUL-terminated. A month outside 1 to 12 prints as "???". Answers 0, writing nothing, when
// `out` is null or `outSize` is below 1.
int BuildSyslogMessage(const SyslogRecord& record, char* out, int outSize);
