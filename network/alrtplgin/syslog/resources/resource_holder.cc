// CResourceHolder: the event catalogue.
#include "network/alrtplgin/syslog/resources/resource_holder.h"

#include <windows.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "network/alrtplgin/syslog/config/pub_func_tool.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace catalogue {

// Worked example: "0x0000001A" reads as 26 and prints back as "0x0000001a", equal when case is
// ignored, so it is accepted; "0x1A" also prints as "0x0000001a" and is refused, as are "026" and
// "+26", which print as "26".
bool ParseEventNumber(std::string_view key, uint32_t* number) {
  const std::string trimmed(core::Trim(key));
  if (trimmed.empty()) return false;
  const bool hex =
      trimmed.size() >= 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X');
  // The key is accepted only when printing its number back gives the key itself, so that 0x1A,
  // 026 or +26 can never alias an entry written in the canonical form.
  uint32_t value = 0;
  if (hex) {
    int64_t wide = 0;
    // The hex value is read into 64 bits so that negative values and values above 0xFFFFFFFF are
    // refused instead of wrapping.
    if (!core::ParseDecimalOrHex(trimmed, &wide) || wide < 0 || wide > UINT32_MAX) return false;
    value = static_cast<uint32_t>(wide);
  } else {
    // Decimal keys are signed: "-1" is the entry 0xFFFFFFFF.
    int32_t narrow = 0;
    if (!core::ParseDecimal(trimmed, &narrow)) return false;
    value = static_cast<uint32_t>(narrow);
  }
  // Sixteen bytes hold "0x" with eight hex digits, or "-2147483648", together with the NUL.
  char printed[16];
  if (hex) {
    std::snprintf(printed, sizeof printed, "0x%08" PRIx32, value);
  } else {
    std::snprintf(printed, sizeof printed, "%" PRId32, static_cast<int32_t>(value));
  }
  if (!core::EqualsIgnoreCase(printed, trimmed)) return false;
  *number = value;
  return true;
}

// A lead byte of the code page is copied with its whole character, so a trail byte equal to a
// backslash never starts an escape. Only the four characters "\r\n" together and "\t" become
// control characters; every other backslash is copied as it stands.
std::string ReplaceEscapes(std::string_view text, int codePage) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (core::IsLeadByte(static_cast<unsigned char>(text[pos]), codePage)) {
      const std::size_t length = core::CharLength(text, pos, codePage);
      result.append(text.substr(pos, length));
      pos += length;
    } else if (text.substr(pos, 4) == "\\r\\n") {
      result += "\r\n";
      pos += 4;
    } else if (text.substr(pos, 2) == "\\t") {
      result += '\t';
      pos += 2;
    } else {
      result += text[pos++];
    }
  }
  return result;
}

// Entries already in `out` are kept unless a line of the section gives the same number, and a
// later line overwrites an earlier one. Lines before any header, lines without "=", and lines
// whose key ParseEventNumber refuses are skipped.
void ParseSection(std::string_view fileText, std::string_view section, int codePage,
                  std::map<uint32_t, std::string>* out) {
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < fileText.size()) {
    std::size_t end = fileText.find('\n', pos);
    if (end == std::string_view::npos) end = fileText.size();
    std::string_view line = fileText.substr(pos, end - pos);
    pos = end + 1;
    // Removing the CR of a CR LF ending keeps a stray "\r" out of the value, which is taken
    // untrimmed from right after the first "=".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = core::Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      // Header names are compared trimmed and ignoring case; a "[" line without "]" ends the
      // current section without opening another.
      inSection = close != std::string_view::npos &&
                  core::EqualsIgnoreCase(core::Trim(trimmed.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    uint32_t number = 0;
    if (!ParseEventNumber(line.substr(0, equals), &number)) continue;
    (*out)[number] = ReplaceEscapes(line.substr(equals + 1), codePage);
  }
}

// Starting with one empty piece means "" gives one empty piece and "a||b|" gives "a", "", "b", "".
// A "|" is only looked for at the start of a character, because CharLength steps over a whole
// double-byte character.
std::vector<std::string> SplitInsertions(std::string_view insertions, int codePage) {
  // "|" is a valid second byte of double-byte characters in 936 and 950, so the split must
  // step over characters rather than bytes.
  std::vector<std::string> pieces(1);
  std::size_t pos = 0;
  while (pos < insertions.size()) {
    if (insertions[pos] == '|') {
      pieces.emplace_back();
      ++pos;
      continue;
    }
    const std::size_t length = core::CharLength(insertions, pos, codePage);
    pieces.back().append(insertions.substr(pos, length));
    pos += length;
  }
  return pieces;
}

// Worked example: "%1 of %2" with the single insertion "a" gives "a of ", since %2 has no
// insertion. When the whole result is empty, as for "%1" with an empty first insertion, the text
// comes back unchanged.
std::string ExpandPlaceholders(std::string_view text, const std::vector<std::string>& insertions) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '%' || pos + 1 == text.size()) {
      result += c;
      ++pos;
      continue;
    }
    const char next = text[pos + 1];
    if (next == '%') {
      result += '%';
      pos += 2;
      continue;
    }
    // The number is read as atoi reads it: blanks skipped, a sign, digits; so "% 1", "%+1" and
    // "%01" all name insertion 1. As many characters are consumed as the number's decimal form
    // has, not as were read: "% 1" is placeholder 1 followed by "1", as the catalogue files of
    // the product have always been read.
    const int k = core::LeadingInt(text.substr(pos + 1));
    if (k < 1) {
      // "%0", "%x", "%-1": the "%" goes, the rest is copied as text.
      ++pos;
      continue;
    }
    if (static_cast<std::size_t>(k) <= insertions.size()) result += insertions[k - 1];
    // After "%01", k is 1 and its width is 1, so the position lands on the "1", which is then
    // copied as text.
    pos = std::min(text.size(), pos + 1 + std::to_string(k).size());
  }
  return result.empty() ? std::string(text) : result;
}

}  // namespace catalogue

namespace {

// The whole file, or an empty text when it cannot be read.
std::string ReadFileText(const std::string& path) {
  // Sharing for writing lets the file be read while another process has it open for writing. A
  // file that cannot be opened gives an empty text, and a read that fails partway keeps the bytes
  // read so far.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char chunk[8192];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(file);
  return text;
}

void ReadSection(const ResourceFile& file, const char* section,
                 std::map<uint32_t, std::string>* out) {
  // The file is read afresh on every call; nothing is cached.
  catalogue::ParseSection(ReadFileText(file.path), section, file.codePage, out);
}

}  // namespace

// Nothing is read here: the first lookup loads. When the installation folder is unknown, no file
// is registered, registered_ stays false and every load finds no descriptions.
CResourceHolder::CResourceHolder(int codePage) : codePage_(codePage) {
  std::string folder;
  if (!CPubFuncTool::GetInstallPath(folder)) return;
  AddResourceFile(folder + "/Kindlist.inf", 1252);
  AddResourceFile(folder + "/Kindlist936.inf", 936);
  AddResourceFile(folder + "/Kindlist950.inf", 950);
  registered_ = true;
}

// A file counts as a duplicate only for the same code page and the same path ignoring case; the
// same path under another page is added.
bool CResourceHolder::AddResourceFile(const std::string& path, int codePage) {
  const core::MutexLock guard(lock_);
  for (const ResourceFile& file : files_) {
    if (file.codePage == codePage && core::EqualsIgnoreCase(file.path, path)) return false;
  }
  files_.push_back(ResourceFile{codePage, path});
  return true;
}

// Only the page that later calls default to changes; nothing is reloaded here. The previous page
// is returned.
int CResourceHolder::SetCodePage(int codePage) {
  const core::MutexLock guard(lock_);
  const int previous = codePage_;
  codePage_ = codePage;
  return previous;
}

int CResourceHolder::GetCodePage() const {
  const core::MutexLock guard(lock_);
  return codePage_;
}

bool CResourceHolder::IsRegistered() const {
  const core::MutexLock guard(lock_);
  return registered_;
}

bool CResourceHolder::LoadCodePage(int codePage) {
  const core::MutexLock guard(lock_);
  return LoadLocked(codePage);
}

// Zero stands for the current page. All caches and templates are cleared together, so no template
// outlives the description it was read from. Files of the same page are merged, and a later file
// overrides equal numbers. codePage_ takes the page even when no description was found, and only
// the EventID section decides the result.
bool CResourceHolder::LoadLocked(int codePage) {
  if (codePage == 0) codePage = codePage_;
  descriptions_.clear();
  multiDescriptions_.clear();
  typeNames_.clear();
  templates_.clear();
  ++loads_;
  for (const ResourceFile& file : files_) {
    if (file.codePage != codePage) continue;
    const std::string text = ReadFileText(file.path);
    catalogue::ParseSection(text, SectionName(Section::kEventId), file.codePage, &descriptions_);
    catalogue::ParseSection(text, SectionName(Section::kMultiEventId), file.codePage,
                            &multiDescriptions_);
    catalogue::ParseSection(text, SectionName(Section::kEventType), file.codePage, &typeNames_);
  }
  codePage_ = codePage;
  return !descriptions_.empty();
}

// kEventType, and any value outside the enumeration, gives "EventType".
const char* CResourceHolder::SectionName(Section section) {
  switch (section) {
    case Section::kEventId:
      return "EventID";
    case Section::kMultiEventId:
      return "MultiEventID";
    case Section::kEventType:
      break;
  }
  return "EventType";
}

CResourceHolder::TextMap& CResourceHolder::CacheOf(Section section) {
  switch (section) {
    case Section::kEventId:
      return descriptions_;
    case Section::kMultiEventId:
      return multiDescriptions_;
    case Section::kEventType:
      break;
  }
  return typeNames_;
}

// An empty cache starts a full reload, so a section that stays empty rereads the files on every
// lookup. The pointer is valid only until the next load, so callers hold lock_ while they use it.
const std::string* CResourceHolder::FindLocked(Section section, uint32_t number) {
  TextMap& cache = CacheOf(section);
  if (cache.empty() && !LoadLocked(0)) return nullptr;
  auto found = cache.find(number);
  return found != cache.end() ? &found->second : nullptr;
}

// Templates are keyed by event number alone and built from the description passed on first use;
// they are kept until the next load clears templates_.
const PlaceholderTemplate& CResourceHolder::TemplateLocked(uint32_t eventId,
                                                           const std::string& description) {
  auto found = templates_.find(eventId);
  if (found == templates_.end()) {
    found = templates_.emplace(eventId, PlaceholderTemplate(description)).first;
  }
  return found->second;
}

// The caller holds lock_. The current page is served from the caches. Any other page is read from
// its files on each call without touching the caches, and the first file that holds the number
// wins, unlike a load, where the last one does.
bool CResourceHolder::Lookup(Section section, uint32_t number, std::string& out, int codePage) {
  if (codePage == 0) codePage = codePage_;
  if (codePage == codePage_) {
    const std::string* text = FindLocked(section, number);
    if (text == nullptr) return false;
    out = *text;
    return true;
  }
  for (const ResourceFile& file : files_) {
    if (file.codePage != codePage) continue;
    TextMap texts;
    ReadSection(file, SectionName(section), &texts);
    auto found = texts.find(number);
    if (found != texts.end()) {
      out = found->second;
      return true;
    }
  }
  return false;
}

// The lookup and the expansion happen under one lock. On failure `out` is left untouched, and
// empty insertions leave the text as it was looked up.
bool CResourceHolder::Describe(Section section, uint32_t eventId, std::string& out,
                               const std::string& insertions, int codePage) {
  const core::MutexLock guard(lock_);
  std::string text;
  if (!Lookup(section, eventId, text, codePage)) return false;
  if (!insertions.empty()) {
    // Insertions are split with the page of the text they fill, so double-byte characters of that
    // page are stepped over.
    const int textPage = codePage != 0 ? codePage : codePage_;
    text = catalogue::ExpandPlaceholders(text, catalogue::SplitInsertions(insertions, textPage));
  }
  out = std::move(text);
  return true;
}

bool CResourceHolder::GetEventDescription(uint32_t eventId, std::string& out,
                                          const std::string& insertions, int codePage) {
  return Describe(Section::kEventId, eventId, out, insertions, codePage);
}

bool CResourceHolder::GetMultiEventDescription(uint32_t eventId, std::string& out,
                                               const std::string& insertions, int codePage) {
  return Describe(Section::kMultiEventId, eventId, out, insertions, codePage);
}

// Type names take no insertions, so the text is returned as it was looked up.
bool CResourceHolder::GetEventTypeName(uint32_t eventType, std::string& out, int codePage) {
  const core::MutexLock guard(lock_);
  return Lookup(Section::kEventType, eventType, out, codePage);
}
