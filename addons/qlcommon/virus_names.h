// The virus-name tables of the common service library: parsing a data file and cutting names to
// the size of a lookup entry. See qlcommon_api.h for the file format.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qlcommon {

using VirusNames = std::unordered_map<uint32_t, std::string>;

// The data file of a code page: "VirusName936.dat", "VirusName950.dat", else "VirusName.dat".
const char* VirusNameFile(int codePage);

// 936 and 950 stay, every other value is 1252.
int NormalizeCodePage(int codePage);

// Every valid line of a data file. The identifier is decimal digits only (blanks around it are
// allowed) and fits 32 bits; the name is the rest of the line after the first "=", without a
// trailing CR; an empty name is skipped.
VirusNames ParseVirusNames(std::string_view fileText);

// The longest prefix of `name` of at most `limit` bytes that does not end inside a double-byte
// character of `codePage` (lead bytes 0x81-0xFE in 936 and 950).
std::string_view CutName(std::string_view name, std::size_t limit, int codePage);

}  // namespace qlcommon
