// Virus names from the common service library QLCOMMON.so.
//
// The library is looked for beside the host program, then in the current folder, and loaded on
// the first request; its export "GetDLLObject" hands out the language service (type 10) and the
// virus-name service (type 16). Each service is asked for until it is obtained and then kept for
// the life of the process; the library is freed when the plug-in library unloads. Each step of
// the loader is written to the debug trace (levels 0x60 for progress, 0x21 for failures).
//
// Thread safety: any thread. One lock covers loading and each lookup, because the language
// service's code page is one value of the whole process and must not change between setting it
// and the lookup that relies on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The file the loader looks for.
inline constexpr char kCommonLibraryFile[] = "QLCOMMON.so";

// The name of a virus in the product's language (CPubFuncTool::GetLanguageCodePage, read on the
// first call and kept, as the language library is chosen once), or string
// resource 159 of the current resource library (the unknown-virus text, "" when missing) when the
// library or one of its services is unavailable, the identifier is unknown or its name is empty.
std::string VirusName(uint32_t virusId);

// The string resource naming a virus the service cannot name.
inline constexpr unsigned int kUnknownVirusText = 159;

// Room for the longest name the service hands out, with its NUL.
inline constexpr std::size_t kVirusNameSize = 99;

// The service's name of a virus, as VirusName asks for it, written into `buffer`; the answer
// views it. Empty, instead of the unknown-virus text, when the library or one of its services is
// unavailable, the identifier is unknown or its name is empty. Takes no memory from the heap.
std::string_view FindVirusName(uint32_t virusId, char (&buffer)[kVirusNameSize]);
