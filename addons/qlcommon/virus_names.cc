// Virus-name data files of the common service library.
#include "addons/qlcommon/virus_names.h"

namespace qlcommon {
namespace {

// Maps a code page to its virus-name data file and turns that file's text into a table from 32-bit
// identifiers to names. ParseVirusNames walks the text line by line and skips blank, ';'-led and
// malformed lines. It relies on ParseIdentifier, which trims blanks through TrimBlanks, to accept
// decimal ids only, and a later line with the same id overwrites an earlier one. CutName shortens
// a name to a byte limit without splitting a two-byte character of code page 936 or 950.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool ParseIdentifier(std::string_view text, uint32_t* id) {
  text = TrimBlanks(text);
  // Eleven or more digits can never fit 32 bits, and the cap keeps the 64-bit accumulator far from
  // overflow.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still exceed 32 bits, for example "4294967296", which passes the length check
  // and is refused here.
  if (value > UINT32_MAX) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

const char* VirusNameFile(int codePage) {
  switch (NormalizeCodePage(codePage)) {
    case 936:
      return "VirusName936.dat";
    case 950:
      return "VirusName950.dat";
    default:
      return "VirusName.dat";
  }
}

int NormalizeCodePage(int codePage) { return codePage == 936 || codePage == 950 ? codePage : 1252; }

VirusNames ParseVirusNames(std::string_view fileText) {
  VirusNames names;
  while (!fileText.empty()) {
    const std::size_t end = fileText.find('\n');
    std::string_view line = fileText.substr(0, end);
    fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    uint32_t id = 0;
    if (!ParseIdentifier(line.substr(0, equals), &id)) continue;
    const std::string_view name = line.substr(equals + 1);
    if (name.empty()) continue;
    names[id] = std::string(name);
  }
  return names;
}

std::string_view CutName(std::string_view name, std::size_t limit, int codePage) {
  if (name.size() <= limit) return name;
  const bool doubleByte = codePage == 936 || codePage == 950;
  std::size_t kept = 0;
  while (kept < limit) {
    const auto byte = static_cast<unsigned char>(name[kept]);
    // A lead byte counts together with its trail byte. For "a" plus two double-byte characters (5
    // bytes) and limit 4, kept goes 1, then 3, then stops because 3 + 2 exceeds 4, so the result
    // is 3 bytes.
    const std::size_t step = doubleByte && byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    if (kept + step > limit) break;
    kept += step;
  }
  return name.substr(0, kept);
}

}  // namespace qlcommon
