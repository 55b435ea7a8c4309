// Whole-file INI reading for the configuration load.
#include "network/alrtplgin/syslog/config/ini_text.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/core/text.h"

namespace {

// A line whose first byte after trimming is ";" or "#" is a comment; Parse checks this only after
// Trim, so indented comments are skipped as well.
bool IsCommentStart(char c) { return c == ';' || c == '#'; }

// Only A–Z are lowered and every other byte passes unchanged, so the hash ignores exactly the
// ASCII case that EqualsIgnoreCase ignores.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t IniText::NameHash::operator()(std::string_view name) const {
  // FNV-1a over lower-cased bytes: names equal without regard to case hash alike.
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(LowerAscii(c));
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

// This must agree with NameHash: two names equal here must hash alike, which holds because both
// ignore only ASCII case.
bool IniText::NameEqual::operator()(std::string_view a, std::string_view b) const {
  return core::EqualsIgnoreCase(a, b);
}

// Leaves the object empty, so Size answers 0 and every lookup finds nothing.
void IniText::Clear() {
  sections_.clear();
  entries_.clear();
  text_.clear();
}

bool IniText::ReadFile(const std::string& path) {
  Clear();
  // Only other readers may share the file, so the open fails while another handle has it open for
  // writing, and ReadFile then answers false.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file or folder answers true with the object already cleared, which reads as an
    // empty file.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  // INVALID_FILE_SIZE can also be a genuine low word, so it counts as a failure only when the last
  // error is set; any high word rejects files of 4 GiB or more.
  bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) && high == 0;
  std::string text;
  if (ok) {
    text.resize(low);
    DWORD read = 0;
    ok = ::ReadFile(file, text.data(), low, &read, nullptr) != FALSE;
    // A writer that shrank the file meanwhile (others replace it whole, never shrink it in
    // place) leaves a shorter read, which is what the file holds now.
    text.resize(read);
  } else if (high != 0) {
    // A file too large to read reports ERROR_NOT_ENOUGH_MEMORY as its error.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The error is taken before CloseHandle, which may overwrite it, and is put back before
  // answering false.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    SetLastError(error);
    return false;
  }
  Parse(std::move(text));
  return true;
}

void IniText::Parse(std::string text) {
  Clear();
  text_ = std::move(text);
  const std::string_view all(text_);
  // A definition has some thirty lines; one entry per line is the most there can be.
  entries_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  std::string_view section;
  bool inSection = false;
  auto first = static_cast<std::uint32_t>(0);
  // Records the open section as the entry range from first up to the current entry count;
  // try_emplace keeps the first section of a name, so a later duplicate's entries stay in entries_
  // but cannot be reached.
  const auto close = [&] {
    if (inSection) {
      sections_.try_emplace(section, Range{first, static_cast<std::uint32_t>(entries_.size())});
    }
  };
  for (std::size_t begin = 0; begin < all.size();) {
    std::size_t end = all.find('\n', begin);
    if (end == std::string_view::npos) end = all.size();
    // Trim also drops the CR of a CR LF ending.
    const std::string_view line = core::Trim(all.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || IsCommentStart(line.front())) continue;
    if (line.front() == '[') {
      close();
      const std::size_t bracket = line.find(']');
      // Without "]" the name is the rest of the line, e.g. "[abc" gives "abc"; "[ 12 ]x" gives
      // substr(1, 4) = " 12 ", trimmed to "12".
      section =
          core::Trim(line.substr(1, bracket == std::string_view::npos ? bracket : bracket - 1));
      inSection = true;
      first = static_cast<std::uint32_t>(entries_.size());
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = core::TrimRight(line.substr(0, equals));
    if (key.empty()) continue;
    std::string_view value = core::TrimLeft(line.substr(equals + 1));
    // For example "\"a b\"" becomes "a b"; a lone quote is kept, because it takes at least two
    // bytes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Key and value are views into text_, valid until the next Parse, ReadFile or Clear.
    entries_.push_back(SectionEntry{key, value});
  }
  close();
}

bool IniText::HasSection(std::string_view name) const {
  // The name is trimmed, so " 1 " finds section "1".
  return sections_.find(core::Trim(name)) != sections_.end();
}

std::span<const SectionEntry> IniText::Section(std::string_view name) const {
  const auto found = sections_.find(core::Trim(name));
  if (found == sections_.end()) return {};
  // The span points into entries_ and is invalidated by the next Parse or ReadFile.
  return std::span<const SectionEntry>(entries_.data() + found->second.first,
                                       found->second.end - found->second.first);
}

// Linear scan of the section; the first entry with a matching key wins over any repeats.
bool IniText::Value(std::string_view section, std::string_view key, std::string_view* value) const {
  key = core::Trim(key);
  for (const SectionEntry& entry : Section(section)) {
    if (core::EqualsIgnoreCase(entry.key, key)) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}
