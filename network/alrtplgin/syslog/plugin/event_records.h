// The event records that the security centre hands to RealTimeAlert, as byte layouts.
//
// The centre owns each record; the plug-in reads it only during the call and never writes it.
// Integers are little-endian, texts NUL-terminated single-byte strings in the system code page,
// IPv4 addresses in network byte order (the bytes in memory are the dotted parts in order).
// Reserved bytes are never read. The offsets are part of the centre's binary interface and are
// checked below; the structs have no padding, so a record can be read straight from the centre's
// memory or built byte by byte.
//
// The kind of an event is a 16-bit number carried in a 32-bit argument: only its low 16 bits count.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the event records are little-endian, as the centre lays them out");

// Event kinds; the same numbers are the alert types of the wizard's type list.
enum EventKind : uint16_t {
  kVirusEvent = 0,
  kEventLogEvent = 1,
  kAttackEvent = 2,
  kLeakEvent = 3,
  kFirewallEvent = 4,
};

#pragma pack(push, 1)

// Kind 0: a virus was found (588 bytes).
struct VirusEventRecord {
  uint8_t reserved0[4];
  uint16_t detectionCode;  // how the virus was found: detection names
  uint8_t reserved6[2];
  uint32_t virusId;        // looked up in the common service library
  uint16_t actionCode;     // what was done: action names
  uint16_t virusTypeCode;  // what kind of threat: virus type names
  uint32_t eventTime;      // seconds since 1970-01-01 00:00:00 UTC
  uint8_t reserved20[8];
  char firstText[260];   // the infected object
  char secondText[264];  // further details
  char computerName[32];
  uint32_t ipAddress;  // network byte order
};

// Kind 1: an entry of a computer's event log. The fixed part is 318 bytes; the computer name
// follows it directly, NUL-terminated and of any length (LogEventComputerName).
struct LogEventRecord {
  uint8_t reserved0[4];
  int16_t eventType;     // key of the catalogue's event type names
  int16_t eventLevel;    // 1 error, 2 warning, 3 information
  uint32_t eventId;      // key of the catalogue's event descriptions
  uint32_t eventTime;    // seconds since 1970-01-01 00:00:00 UTC
  char insertions[260];  // insertion texts of the description, separated by "|"
  char furtherText[36];  // shown on a line of its own
  uint32_t ipAddress;    // network byte order
  uint8_t reserved316[2];
};

#pragma pack(pop)

static_assert(offsetof(VirusEventRecord, detectionCode) == 4);
static_assert(offsetof(VirusEventRecord, virusId) == 8);
static_assert(offsetof(VirusEventRecord, actionCode) == 12);
static_assert(offsetof(VirusEventRecord, virusTypeCode) == 14);
static_assert(offsetof(VirusEventRecord, eventTime) == 16);
static_assert(offsetof(VirusEventRecord, firstText) == 28);
static_assert(offsetof(VirusEventRecord, secondText) == 288);
static_assert(offsetof(VirusEventRecord, computerName) == 552);
static_assert(offsetof(VirusEventRecord, ipAddress) == 584);
static_assert(sizeof(VirusEventRecord) == 588);

static_assert(offsetof(LogEventRecord, eventType) == 4);
static_assert(offsetof(LogEventRecord, eventLevel) == 6);
static_assert(offsetof(LogEventRecord, eventId) == 8);
static_assert(offsetof(LogEventRecord, eventTime) == 12);
static_assert(offsetof(LogEventRecord, insertions) == 16);
static_assert(offsetof(LogEventRecord, furtherText) == 276);
static_assert(offsetof(LogEventRecord, ipAddress) == 312);
static_assert(sizeof(LogEventRecord) == 318);

// Where the computer name of a log event starts: right behind the fixed part.
inline constexpr std::size_t kLogEventComputerNameOffset = sizeof(LogEventRecord);

inline const char* LogEventComputerName(const LogEventRecord& record) {
  return reinterpret_cast<const char*>(&record) + kLogEventComputerNameOffset;
}
