// INI profile files of the Win32 stand-in: parsing, a process-wide cache of parsed files and
// rewrites that replace the whole file in one step.
//
// Reading rules (Windows' where Windows documents them, ours where it does not):
//   - A line "[name]" opens a section; the name ends at the first "]" and is trimmed.
//   - In a section, a line "key=value" is an entry: key and value are trimmed, a value enclosed
//     in a pair of double quotes or a pair of single quotes loses them. Lines without "=",
//     lines with an empty key, comment lines (first non-blank byte ";" or "#") and lines before
//     the first section are not entries; they are kept as they are when the file is rewritten.
//   - When a section name occurs twice only the first section is seen; within a section, the
//     first of two equal keys is seen. Writes change what readers see: the first occurrence.
//   - LF and CRLF line ends are both read; rewritten files use LF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/core/thread_annotations.h"
#include "platform/win32/atomic_file.h"
#include "platform/win32/file_lock.h"
#include "platform/win32/path.h"
#include "platform/win32/posix_io.h"
#include "platform/win32/settings.h"

namespace win32 {
namespace {

constexpr unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// FNV-1a over the lower-cased bytes, so that names equal without regard to ASCII case hash alike.
size_t HashIgnoreCase(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= LowerAscii(static_cast<unsigned char>(c));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

// An open-addressing index over items kept elsewhere (sections, entries): each slot holds an
// item number and its name's hash, so that a lookup compares names only on a full hash match and
// the whole index is one allocation. Built once per parse, never changed afterwards.
class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit NameIndex(size_t count) {
    size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, Slot{0, kNone});
    mask_ = size - 1;
  }

  // The item that `same` accepts among those filed under `hash`, or kNone.
  template <class Same>
  uint32_t Find(size_t hash, Same same) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.item == kNone) return kNone;
      if (slot.hash == hash && same(slot.item)) return slot.item;
    }
  }

  // Files `item` unless `same` accepts an item filed before; answers whether it was filed.
  template <class Same>
  bool Insert(size_t hash, uint32_t item, Same same) {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.item == kNone) {
        slot = Slot{hash, item};
        return true;
      }
      if (slot.hash == hash && same(slot.item)) return false;
    }
  }

 private:
  struct Slot {
    size_t hash;
    uint32_t item;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

bool IsCommentStart(char c) { return c == ';' || c == '#'; }

// Windows drops either kind of quote around a whole value.
bool IsQuotedPair(std::string_view value) {
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
         value.back() == value.front();
}

// One parsed file. Immutable once built, so that readers share it without a lock; every view
// points into text_.
class Profile {
 public:
  static constexpr uint32_t kNone = NameIndex::kNone;

  struct Entry {
    std::string_view key;
    std::string_view value;
    uint32_t line;
    uint32_t section;
    bool seen = true;  // false for a repeated key, which readers never see
  };
  struct Section {
    std::string_view name;
    uint32_t header;      // line of "[name]"
    uint32_t end;         // first line after the section
    uint32_t lastEntry;   // where a new key goes: the last non-comment line (the header at first)
    uint32_t firstEntry;  // entries_ of the section: [firstEntry, endEntry)
    uint32_t endEntry;
    bool seen = true;  // false for a repeated section name
  };

  explicit Profile(std::string text) : text_(std::move(text)), sectionIndex_(0), entryIndex_(0) {
    SplitLines();
    Parse();
    BuildIndexes();
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  const Section* FindSection(std::string_view name) const {
    const uint32_t found = sectionIndex_.Find(HashIgnoreCase(name), [&](uint32_t s) {
      return core::EqualsIgnoreCase(sections_[s].name, name);
    });
    return found == kNone ? nullptr : &sections_[found];
  }
  const Entry* FindEntry(const Section& section, std::string_view key) const {
    const uint32_t number = SectionNumber(section);
    const uint32_t found = entryIndex_.Find(EntryHash(number, key), [&](uint32_t e) {
      return entries_[e].section == number && core::EqualsIgnoreCase(entries_[e].key, key);
    });
    return found == kNone ? nullptr : &entries_[found];
  }
  const std::vector<Section>& Sections() const { return sections_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<std::string_view>& Lines() const { return lines_; }
  uint32_t SectionNumber(const Section& section) const {
    return static_cast<uint32_t>(&section - sections_.data());
  }

 private:
  static size_t EntryHash(uint32_t section, std::string_view key) {
    return HashIgnoreCase(key) ^ (static_cast<size_t>(section) * 0x9E3779B97F4A7C15ull);
  }

  void SplitLines() {
    const std::string_view all(text_);
    lines_.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    size_t begin = 0;
    while (begin < all.size()) {
      size_t end = all.find('\n', begin);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      begin = end + 1;
    }
  }

  void Parse() {
    entries_.reserve(lines_.size());
    Section* current = nullptr;
    for (uint32_t i = 0; i < lines_.size(); ++i) {
      const std::string_view line = core::Trim(lines_[i]);
      if (line.empty() || IsCommentStart(line.front())) continue;
      if (line.front() == '[') {
        if (current != nullptr) CloseSection(*current, i);
        const size_t close = line.find(']');
        const std::string_view name =
            core::Trim(line.substr(1, close == std::string_view::npos ? close : close - 1));
        const auto entryCount = static_cast<uint32_t>(entries_.size());
        sections_.push_back(Section{name, i, kNone, i, entryCount, entryCount});
        current = &sections_.back();
        continue;
      }
      if (current == nullptr) continue;
      current->lastEntry = i;
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view key = core::TrimRight(line.substr(0, equals));
      if (key.empty()) continue;
      std::string_view value = core::TrimLeft(line.substr(equals + 1));
      if (IsQuotedPair(value)) value = value.substr(1, value.size() - 2);
      entries_.push_back(Entry{key, value, i, SectionNumber(*current)});
    }
    if (current != nullptr) CloseSection(*current, static_cast<uint32_t>(lines_.size()));
  }

  void CloseSection(Section& section, uint32_t end) {
    section.end = end;
    section.endEntry = static_cast<uint32_t>(entries_.size());
  }

  // The first of equal names is filed; the later ones are marked unseen.
  void BuildIndexes() {
    sectionIndex_ = NameIndex(sections_.size());
    for (uint32_t s = 0; s < sections_.size(); ++s) {
      const std::string_view name = sections_[s].name;
      sections_[s].seen = sectionIndex_.Insert(HashIgnoreCase(name), s, [&](uint32_t other) {
        return core::EqualsIgnoreCase(sections_[other].name, name);
      });
    }
    entryIndex_ = NameIndex(entries_.size());
    for (uint32_t e = 0; e < entries_.size(); ++e) {
      const Entry& entry = entries_[e];
      entries_[e].seen =
          entryIndex_.Insert(EntryHash(entry.section, entry.key), e, [&](uint32_t other) {
            return entries_[other].section == entry.section &&
                   core::EqualsIgnoreCase(entries_[other].key, entry.key);
          });
    }
  }

  std::string text_;
  std::vector<std::string_view> lines_;
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
  NameIndex sectionIndex_;
  NameIndex entryIndex_;
};

// Function-local statics rather than leaked heap objects: a plug-in that links this code is
// loaded and unloaded by its host, and each unload must give the memory back.
const std::shared_ptr<const Profile>& EmptyProfile() {
  static const std::shared_ptr<const Profile> empty = std::make_shared<Profile>("");
  return empty;
}

// Guards the cache's map and every slot's snapshot. At namespace scope so that the slots can
// name it; constant-initialised and trivially destroyed, so it works before and after the
// cache's own lifetime.
constinit core::Mutex gCacheMutex;

struct CacheSlot {
  core::Mutex writer;  // one read-modify-write of this file at a time within the process
  FileStamp stamp GUARDED_BY(gCacheMutex);
  std::shared_ptr<const Profile> profile GUARDED_BY(gCacheMutex);
};

// Parsed files per full path. The lock is held only to look up or swap a slot's snapshot,
// never while reading or parsing, so readers of different files do not wait for each other
// and readers of one file share one parse.
class ProfileCache {
 public:
  CacheSlot& Slot(const std::string& path) EXCLUDES(gCacheMutex) {
    const core::MutexLock lock(gCacheMutex);
    std::unique_ptr<CacheSlot>& slot = slots_[path];
    if (!slot) slot = std::make_unique<CacheSlot>();
    return *slot;
  }

  // The parsed file as it is on disk now; an empty profile when it is missing or cannot be
  // read, which `unreadable` tells apart so that a writer does not replace what it never saw.
  // `fresh` reads the file even when its stamp is the cached one: a writer under the file's
  // lock must start from what is there, and a stamp can repeat (a freed inode reused by
  // another writer's rewrite of the same size within one clock tick).
  std::shared_ptr<const Profile> Current(const std::string& path, CacheSlot& slot,
                                         bool* unreadable = nullptr, bool fresh = false)
      EXCLUDES(gCacheMutex) {
    struct stat status {};
    const bool found = stat(path.c_str(), &status) == 0;
    if (!found || !S_ISREG(status.st_mode)) {
      if (unreadable != nullptr) *unreadable = found || (errno != ENOENT && errno != ENOTDIR);
      Forget(slot);
      return EmptyProfile();
    }
    {
      const core::MutexLock lock(gCacheMutex);
      if (!fresh && slot.profile && slot.stamp == FileStamp::Of(status)) return slot.profile;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (unreadable != nullptr) *unreadable = errno != ENOENT;
      Forget(slot);
      return EmptyProfile();
    }
    // The stamp of what is actually read: the path may have been replaced since the stat.
    // An in-place writer may change the size while this reads: the next call sees a new stamp.
    std::string text;
    const bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ReadAll(fd, &text);
    close(fd);
    if (!ok) {
      if (unreadable != nullptr) *unreadable = true;
      Forget(slot);
      return EmptyProfile();
    }
    auto profile = std::make_shared<const Profile>(std::move(text));
    Store(slot, FileStamp::Of(status), profile);
    return profile;
  }

  void Store(CacheSlot& slot, const FileStamp& stamp, std::shared_ptr<const Profile> profile)
      EXCLUDES(gCacheMutex) {
    const core::MutexLock lock(gCacheMutex);
    slot.stamp = stamp;
    slot.profile = std::move(profile);
  }

 private:
  void Forget(CacheSlot& slot) EXCLUDES(gCacheMutex) { Store(slot, FileStamp{}, nullptr); }

  std::unordered_map<std::string, std::unique_ptr<CacheSlot>> slots_ GUARDED_BY(gCacheMutex);
};

// Never destroyed: exports of a plug-in may still run while static objects are torn down.
ProfileCache& Cache() {
  static ProfileCache cache;
  return cache;
}

// The full path of a profile file name: a bare name is taken in the folder of SL_PROFILE_DIR,
// a relative path from the current folder, and a name differing only in case from an existing
// file is that file, so that one file has one cache slot.
bool ResolvePath(LPCSTR fileName, std::string* path) {
  if (fileName == nullptr || *fileName == '\0') return false;
  std::string native = NativePath(fileName);
  if (native.find('/') == std::string::npos) {
    native = core::SettingValue(kProfileDir) + "/" + native;
  }
  if (native.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    native = std::string(cwd) + "/" + native;
  }
  *path = MatchCase(native);
  return true;
}

std::shared_ptr<const Profile> Load(LPCSTR fileName) {
  std::string path;
  if (!ResolvePath(fileName, &path)) return EmptyProfile();
  return Cache().Current(path, Cache().Slot(path));
}

// Names given by the caller are trimmed, as the names in the file are.
std::string_view Name(LPCSTR name) { return core::Trim(name); }

DWORD CopyText(std::string_view text, LPSTR out, DWORD size) {
  const auto count = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
  return count;
}

// Fills a caller's buffer with a list of NUL-terminated items closed by one more NUL. A list cut
// by the buffer ends with two NULs at its last two bytes and answers size - 2, as Windows does.
class ListWriter {
 public:
  ListWriter(LPSTR out, DWORD size) : out_(out), size_(size) {}

  void Append(std::string_view bytes) {
    if (used_ < size_) {
      std::memcpy(out_ + used_, bytes.data(), std::min<size_t>(bytes.size(), size_ - used_));
    }
    used_ += bytes.size();
  }
  void EndItem() { Append(std::string_view("", 1)); }

  DWORD Finish() {
    if (used_ + 1 <= size_) {
      out_[used_] = '\0';
      if (used_ == 0 && size_ >= 2) out_[1] = '\0';
      return static_cast<DWORD>(used_);
    }
    if (size_ < 2) {
      out_[0] = '\0';
      return 0;
    }
    out_[size_ - 2] = '\0';
    out_[size_ - 1] = '\0';
    return size_ - 2;
  }

 private:
  LPSTR out_;
  size_t size_;
  size_t used_ = 0;
};

// ---- Rewriting ----------------------------------------------------------------------------

// The quoting rule of the reader, inverted: double quotes are added exactly where reading
// would otherwise lose something (blanks at an end, or a pair of enclosing quotes of either
// kind); the reader takes off only the outer pair.
std::string EncodeValue(std::string_view value) {
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  const bool quote =
      !value.empty() && (isBlank(value.front()) || isBlank(value.back()) || IsQuotedPair(value));
  return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names that would not read back as the same name are refused rather than written.
bool ValidSectionName(std::string_view name) {
  return !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}
bool ValidKeyName(std::string_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         key.front() != '[' && !IsCommentStart(key.front());
}

// How the lines of the old file become the new file.
struct LineEdits {
  std::vector<bool> removed;  // empty: nothing removed
  uint32_t replaced = Profile::kNone;
  std::string replacement;
  uint32_t insertAfter = Profile::kNone;
  std::string insertion;
  std::string appended;
};

std::string Rewrite(const Profile& profile, const LineEdits& edits, size_t sizeHint) {
  std::string text;
  text.reserve(sizeHint + edits.replacement.size() + edits.insertion.size() +
               edits.appended.size() + 2);
  const auto& lines = profile.Lines();
  for (uint32_t i = 0; i < lines.size(); ++i) {
    if (!edits.removed.empty() && edits.removed[i]) continue;
    text += i == edits.replaced ? std::string_view(edits.replacement) : lines[i];
    text += '\n';
    if (i == edits.insertAfter) {
      text += edits.insertion;
      text += '\n';
    }
  }
  text += edits.appended;
  return text;
}

size_t TextSize(const Profile& profile) {
  size_t size = 0;
  for (std::string_view line : profile.Lines()) size += line.size() + 1;
  return size;
}

// Answers false when nothing needs to change. No key deletes the section, no value the key.
bool PlanWrite(const Profile& profile, std::string_view section, LPCSTR keyName, LPCSTR value,
               LineEdits* edits) {
  const Profile::Section* found = profile.FindSection(section);
  if (keyName == nullptr) {  // every copy of the section goes
    if (found == nullptr) return false;
    edits->removed.assign(profile.Lines().size(), false);
    for (const Profile::Section& s : profile.Sections()) {
      if (!core::EqualsIgnoreCase(s.name, section)) continue;
      for (uint32_t i = s.header; i < s.end; ++i) edits->removed[i] = true;
    }
    return true;
  }
  const std::string_view key = Name(keyName);
  if (value == nullptr) {  // every copy of the key goes from the section that readers see
    if (found == nullptr || profile.FindEntry(*found, key) == nullptr) return false;
    edits->removed.assign(profile.Lines().size(), false);
    for (uint32_t e = found->firstEntry; e < found->endEntry; ++e) {
      const Profile::Entry& entry = profile.Entries()[e];
      if (core::EqualsIgnoreCase(entry.key, key)) edits->removed[entry.line] = true;
    }
    return true;
  }
  const std::string line = std::string(key) + "=" + EncodeValue(value);
  if (found == nullptr) {
    edits->appended = "[" + std::string(section) + "]\n" + line + "\n";
    return true;
  }
  if (const Profile::Entry* entry = profile.FindEntry(*found, key)) {
    if (entry->value == value) return false;
    edits->replaced = entry->line;
    edits->replacement = std::string(entry->key) + "=" + EncodeValue(value);
    return true;
  }
  edits->insertAfter = found->lastEntry;
  edits->insertion = line;
  return true;
}

// The "key=value" items of a section list, each NUL-terminated, the list closed by one more NUL.
// Answers false when an item could not read back as written (no "=", a key the key rule
// refuses, a line break).
bool ParseSectionList(LPCSTR list,
                      std::vector<std::pair<std::string_view, std::string_view>>* items) {
  for (const char* item = list; *item != '\0'; item += std::strlen(item) + 1) {
    const std::string_view text(item);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = core::Trim(text.substr(0, equals));
    const std::string_view value = text.substr(equals + 1);
    if (!ValidKeyName(key) || HasLineBreak(value)) return false;
    items->emplace_back(key, value);
  }
  return true;
}

// The body of the section that readers see, up to its last line that is not a comment or blank,
// gives way to the items; comments and blank lines behind it stay, as they tend to belong to
// what follows. A missing section is appended with the items.
void PlanSectionWrite(const Profile& profile, std::string_view section,
                      const std::vector<std::pair<std::string_view, std::string_view>>& items,
                      LineEdits* edits) {
  std::string lines;
  for (const auto& [key, value] : items) {
    if (!lines.empty()) lines += '\n';
    lines += key;
    lines += '=';
    lines += EncodeValue(value);
  }
  const Profile::Section* found = profile.FindSection(section);
  if (found == nullptr) {
    edits->appended = "[" + std::string(section) + "]\n" + lines + (lines.empty() ? "" : "\n");
    return;
  }
  edits->removed.assign(profile.Lines().size(), false);
  for (uint32_t i = found->header + 1; i <= found->lastEntry && i < found->end; ++i) {
    edits->removed[i] = true;
  }
  if (!items.empty()) {
    edits->insertAfter = found->header;
    edits->insertion = std::move(lines);
  }
}

}  // namespace

}  // namespace win32

using win32::ListWriter;
using win32::Name;

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue,
                                      LPSTR returnedString, DWORD size, LPCSTR fileName) {
  if (returnedString == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::shared_ptr<const win32::Profile> loaded = win32::Load(fileName);
  const auto& profile = *loaded;
  if (appName == nullptr) {
    ListWriter list(returnedString, size);
    for (const auto& section : profile.Sections()) {
      if (!section.seen) continue;
      list.Append(section.name);
      list.EndItem();
    }
    SetLastError(ERROR_SUCCESS);
    return list.Finish();
  }
  const auto* section = profile.FindSection(Name(appName));
  if (keyName == nullptr) {
    ListWriter list(returnedString, size);
    if (section != nullptr) {
      for (uint32_t e = section->firstEntry; e < section->endEntry; ++e) {
        const auto& entry = profile.Entries()[e];
        if (!entry.seen) continue;
        list.Append(entry.key);
        list.EndItem();
      }
    }
    SetLastError(section != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return list.Finish();
  }
  const auto* entry = section == nullptr ? nullptr : profile.FindEntry(*section, Name(keyName));
  if (entry != nullptr) {
    SetLastError(ERROR_SUCCESS);
    return win32::CopyText(entry->value, returnedString, size);
  }
  // Windows drops trailing blanks of the default.
  std::string_view fallback = defaultValue == nullptr ? "" : defaultValue;
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return win32::CopyText(fallback, returnedString, size);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue,
                                  LPCSTR fileName) {
  if (appName == nullptr || keyName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(defaultValue);
  }
  const std::shared_ptr<const win32::Profile> loaded = win32::Load(fileName);
  const auto& profile = *loaded;
  const auto* section = profile.FindSection(Name(appName));
  const auto* entry = section == nullptr ? nullptr : profile.FindEntry(*section, Name(keyName));
  if (entry == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return static_cast<UINT>(defaultValue);
  }
  SetLastError(ERROR_SUCCESS);
  if (entry->value.empty()) return static_cast<UINT>(defaultValue);
  int number = 0;
  if (!core::LeadingInt(entry->value, &number) || number < 0) return 0;
  return static_cast<UINT>(number);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size,
                                       LPCSTR fileName) {
  if (returnedString == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ListWriter list(returnedString, size);
  if (appName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return list.Finish();
  }
  const std::shared_ptr<const win32::Profile> loaded = win32::Load(fileName);
  const auto& profile = *loaded;
  const auto* section = profile.FindSection(Name(appName));
  if (section != nullptr) {
    for (uint32_t e = section->firstEntry; e < section->endEntry; ++e) {
      const auto& entry = profile.Entries()[e];
      if (!entry.seen) continue;
      list.Append(entry.key);
      list.Append("=");
      list.Append(entry.value);
      list.EndItem();
    }
  }
  SetLastError(section != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return list.Finish();
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string,
                                       LPCSTR fileName) {
  // All three NULL asks Windows to flush its cache; every write here reaches the disk at once.
  if (appName == nullptr && keyName == nullptr && string == nullptr) return TRUE;
  std::string path;
  if (appName == nullptr || !win32::ResolvePath(fileName, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string_view section = Name(appName);
  if (!win32::ValidSectionName(section) ||
      (keyName != nullptr && !win32::ValidKeyName(Name(keyName))) ||
      (string != nullptr && win32::HasLineBreak(string))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The file lock before the slot's mutex: a thread that holds the file lock across its own
  // read-modify-write calls in here, and must not find the mutex held by a thread that waits
  // for that lock.
  const win32::FileWriteLock fileLock(path);
  win32::ProfileCache& cache = win32::Cache();
  win32::CacheSlot& slot = cache.Slot(path);
  const core::MutexLock writer(slot.writer);
  bool unreadable = false;
  const std::shared_ptr<const win32::Profile> current =
      cache.Current(path, slot, &unreadable, /*fresh=*/true);
  if (unreadable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  win32::LineEdits edits;
  if (!win32::PlanWrite(*current, section, keyName, string, &edits)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  std::string text = win32::Rewrite(*current, edits, win32::TextSize(*current));
  win32::FileStamp stamp;
  if (!win32::ReplaceFileContents(path, text, &stamp)) return FALSE;
  cache.Store(slot, stamp, std::make_shared<const win32::Profile>(std::move(text)));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR appName, LPCSTR string, LPCSTR fileName) {
  if (appName != nullptr && string == nullptr) {
    return WritePrivateProfileStringA(appName, nullptr, nullptr, fileName);
  }
  std::string path;
  if (appName == nullptr || !win32::ResolvePath(fileName, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string_view section = Name(appName);
  std::vector<std::pair<std::string_view, std::string_view>> items;
  if (!win32::ValidSectionName(section) || !win32::ParseSectionList(string, &items)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Lock order as in WritePrivateProfileStringA.
  const win32::FileWriteLock fileLock(path);
  win32::ProfileCache& cache = win32::Cache();
  win32::CacheSlot& slot = cache.Slot(path);
  std::lock_guard writer(slot.writer);
  bool unreadable = false;
  const std::shared_ptr<const win32::Profile> current =
      cache.Current(path, slot, &unreadable, /*fresh=*/true);
  if (unreadable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  win32::LineEdits edits;
  win32::PlanSectionWrite(*current, section, items, &edits);
  const size_t oldSize = win32::TextSize(*current);
  std::string text = win32::Rewrite(*current, edits, oldSize);
  // The section already holds the list: the file is not touched, as for a value already there.
  if (text == win32::Rewrite(*current, win32::LineEdits{}, oldSize)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  win32::FileStamp stamp;
  if (!win32::ReplaceFileContents(path, text, &stamp)) return FALSE;
  cache.Store(slot, stamp, std::make_shared<const win32::Profile>(std::move(text)));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"
