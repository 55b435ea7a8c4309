// QLCOMMON: the security product's common service library, as the alert plug-ins see it. It lies
// beside the host program (QLCOMMON.so) and hands out its services through one C export:
//
//   void* GetDLLObject(int interfaceType, int reserved);   // reserved: 0
//
// which answers the process-wide object of the service of `interfaceType` (cast it to the class
// named below), or null for a type the library does not offer. Objects are owned by the library,
// live until it is unloaded and are never deleted by a caller.
//
//   10  IQlLanguageService   the code page in which the other services answer
//   16  IQlVirusNameService  virus names by identifier
//
// Virus names come from a data file per code page beside the library: "VirusName.dat" (1252),
// "VirusName936.dat" (936, GBK bytes) and "VirusName950.dat" (950, Big5 bytes). A file is read on
// the first lookup in its code page and kept. Each line is "<identifier>=<name>" with the
// identifier in decimal; lines starting with ";" and lines that do not parse are skipped; a
// repeated identifier keeps its last name. Names are passed on as the file's bytes.
//
// Thread safety: both services may be called from any thread. The code page is one process-wide
// value: a caller that needs a particular one sets it before each lookup, and callers that want
// different code pages at the same moment must take turns.
//
// Both sides are compiled from this header by the same compiler, so the service classes may be
// called through their virtual functions across the library boundary.
#pragma once

#include <cstdint>

inline constexpr int kQlLanguageService = 10;
inline constexpr int kQlVirusNameService = 16;

inline constexpr char kQlCommonObjectExport[] = "GetDLLObject";
using QlGetDllObjectFn = void* (*)(int interfaceType, int reserved);

// What a virus-name lookup writes into the caller's buffer (104 bytes).
struct QlVirusEntry {
  uint32_t virusId;  // the identifier asked for
  uint8_t known;     // 1: the name below comes from the data file
  char name[99];     // NUL-terminated, cut to 98 bytes (never inside a double-byte character)
};
static_assert(sizeof(QlVirusEntry) == 104);
static_assert(__builtin_offsetof(QlVirusEntry, name) == 5);

class IQlLanguageService {
 public:
  // The code page of the answers: 936, 950, or 1252 for any other value. Answers the previous one.
  virtual int SetCodePage(int codePage) = 0;
  virtual int GetCodePage() const = 0;

 protected:
  virtual ~IQlLanguageService() = default;
};

class IQlVirusNameService {
 public:
  // Fills `buffer` (at least sizeof(QlVirusEntry) bytes) with the entry of `virusId` in the
  // current code page and answers true; answers false, leaving the buffer as it was, when the
  // identifier has no name, the data file is missing or the buffer is too small.
  virtual bool GetVirusEntry(uint32_t virusId, void* buffer, uint32_t size) = 0;

 protected:
  virtual ~IQlVirusNameService() = default;
};

extern "C" __attribute__((visibility("default"))) void* GetDLLObject(int interfaceType,
                                                                     int reserved);
