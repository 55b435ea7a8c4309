// Debug trace: a switchable diagnostics channel beside the module log.
//
// DebugTrace writes one timestamped line when its level has a bit in common with the LEVEL mask
// and bit 0 of LOG is set, to the outputs chosen by OUTPUT: bit 0 the trace file, bit 1 the
// debugger output (standard error here), bit 2 the trace viewer (trace_viewer.h).
// Settings come from section "DEBUG" of "NEP.INI" in the data folder of the product "Nep":
//   LEVEL   mask of written levels, default 0 (nothing)
//   LOG     master switch, bit 0; default -1
//   OUTPUT  outputs, default 3
//   LOGSIZE size limit of the trace file in KiB, default 512
//   LOGNAME trace file; empty: the host program's path followed by ".log"; a name without a
//           folder lies in the host program's folder
// Numbers may be octal ("040"), hexadecimal ("0x20") or decimal ("32"); "0", an unreadable
// number or a missing key, file or data folder gives the default. The settings are read again
// at the first call more than a minute after the previous read (the first read counts from tick
// 0); until then nothing is written. A trace file larger than the limit is renamed to its name
// without extension followed by "2.log" (replacing an older backup) before the line goes to a
// new file. The file is opened and closed for every line.
//
// Tracing never fails towards its caller: a missing file, folder or viewer drops that output.
// A trace file name that is a symbolic link is not written through (the line is dropped), and
// at roll-over a backup name that is a link is removed without touching what it points at.
// Thread safety: any thread; the settings are guarded by one lock, each line is written with
// one write call, so lines of several threads or processes do not mix, but their order is not
// defined.
#pragma once

#include <windows.h>

#include <string>

// Writes one trace line when the settings allow it. A format with "%S" takes wide text.
void DebugTrace(unsigned int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes the next DebugTrace call read the settings whatever the time since the last read, for a
// host that knows the settings changed and for tests.
void DebugTraceRereadSettings();

namespace diag {

// Level masks and their tags (a level equal to one of these gets the tag after the identifiers).
inline constexpr unsigned int kTraceFatal = 0x01;    // "[FATAL]"
inline constexpr unsigned int kTraceAlert = 0x04;    // "[ALERT]"
inline constexpr unsigned int kTraceWarning = 0x08;  // "[WAINNING]", the system's own spelling
inline constexpr unsigned int kTraceAction = 0x40;   // "[ACTION]"
inline constexpr unsigned int kTraceDetail = 0x80;   // "[DETAIL]"

inline constexpr char kTraceProduct[] = "Nep";
inline constexpr char kTraceSettingsFile[] = "NEP.INI";
inline constexpr char kTraceSection[] = "DEBUG";

struct TraceSettings {
  unsigned int level = 0;
  unsigned int log = 0;
  unsigned int output = 1;
  int logSizeKiB = 512;
  std::string logName;  // the trace file as given by LOGNAME (may be empty)
};

// A setting number: upper-cased, then the first non-zero of octal after a leading "0",
// hexadecimal after "0X", decimal; `defaultValue` when none is non-zero.
unsigned int ParseTraceNumber(const char* text, unsigned int defaultValue);

// The settings of section "DEBUG" of the INI file `iniPath` (defaults for whatever is missing).
TraceSettings ReadTraceSettings(const char* iniPath);

// The trace file of a LOGNAME value: as given when it names a folder; a bare name in the folder
// of `hostProgram`; empty: `hostProgram` followed by ".log".
std::string TraceFilePath(const std::string& logName, const std::string& hostProgram);

// The backup of a trace file: its name without the last extension, followed by "2.log".
std::string TraceBackupName(const std::string& file);

// The tag of a level ("[FATAL]", "[ALERT]", "[WAINNING]", "[ACTION]", "[DETAIL]"), or "".
const char* TraceLevelTag(unsigned int level);

// One trace line: "[yyyy-mm-dd][hh:mm:ss:mmm]", the process and thread identifiers ("[%04u]"
// below 65536, "[0x%08X]" otherwise), ": ", the level tag, the message, CR LF; every piece cut to
// what fits into 2047 bytes.
std::string FormatTraceLine(unsigned int level, const char* message, const SYSTEMTIME& time,
                            DWORD processId, DWORD threadId);

// Appends `line` to `file`, first moving a file larger than `limitKiB` KiB to its backup.
// Answers whether the line was written.
bool AppendTraceLine(const std::string& file, const std::string& line, int limitKiB);

}  // namespace diag
