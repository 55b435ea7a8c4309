// Property bags and their mapping to INI sections.
#include "network/alrtplgin/syslog/config/properties.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/thread_annotations.h"

namespace {

int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a negative number so that INT_MIN fits; out-of-range values clamp.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 - (text[i] - '0');
    if (value < static_cast<long long>(INT_MIN)) {
      return negative ? INT_MIN : INT_MAX;
    }
  }
  if (negative) return static_cast<int>(value);
  return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

// Bytes that the INI reader trims around a value.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A value that would lose something to the reader's trimming or quote removal is enclosed in
// double quotes, which the reader takes off again: the INI writer's own rule, so that a file
// written whole and one written key by key are the same text.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Files the plug-in wrote spell every key as the table does.
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Names that reach a bag other than through a key table, one copy each per process. The set's
// nodes do not move, so a name handed out stays valid until the pool goes with the library.
class NamePool {
 public:
  std::string_view Keep(std::string_view name) EXCLUDES(lock_) {
    const core::MutexLock guard(lock_);
    auto it = names_.find(name);
    if (it == names_.end()) it = names_.emplace(name).first;
    return *it;
  }

 private:
  core::Mutex lock_;
  std::set<std::string, std::less<>> names_ GUARDED_BY(lock_);
};

NamePool& Names() {
  static NamePool pool;
  return pool;
}

// Byte-wise order: std::string_view compares through char_traits<char>, as unsigned bytes.
template <class Iterator>
Iterator LowerBound(Iterator first, Iterator last, std::string_view name) {
  return std::lower_bound(first, last, name,
                          [](const CProperties::Entry& entry, std::string_view wanted) {
                            return entry.first < wanted;
                          });
}

}  // namespace

bool CProperties::GetString(std::string_view name, std::string& out) const {
  auto it = LowerBound(entries_.begin(), entries_.end(), name);
  if (it == entries_.end() || it->first != name) return false;
  out = it->second;
  return true;
}

bool CProperties::GetInt(std::string_view name, int& out) const {
  out = 0;
  auto it = LowerBound(entries_.begin(), entries_.end(), name);
  if (it == entries_.end() || it->first != name) return false;
  out = LeadingNumber(it->second);
  return true;
}

void CProperties::SetString(std::string_view name, std::string_view value) {
  auto it = LowerBound(entries_.begin(), entries_.end(), name);
  if (it != entries_.end() && it->first == name) {
    it->second.assign(value);
    return;
  }
  entries_.emplace(it, Names().Keep(name), std::string(value));
}

void CProperties::SetInt(std::string_view name, int value) {
  SetString(name, std::to_string(value));
}

void CProperties::SetKey(const KeyTableEntry& key, std::string_view value) {
  // A bag filled from a table holds the table's own name pointers: looking for the pointer
  // costs no byte comparison.
  for (Entry& entry : entries_) {
    if (entry.first.data() == key.key) {
      entry.second.assign(value);
      return;
    }
  }
  SetStable(key.key, value);
}

const std::string* CProperties::FindKey(const KeyTableEntry& key) const {
  for (const Entry& entry : entries_) {
    if (entry.first.data() == key.key) return &entry.second;
  }
  auto it = LowerBound(entries_.begin(), entries_.end(), key.key);
  if (it == entries_.end() || it->first != key.key) return nullptr;
  return &it->second;
}

void CProperties::SetStable(std::string_view name, std::string_view value) {
  auto it = LowerBound(entries_.begin(), entries_.end(), name);
  if (it != entries_.end() && it->first == name) {
    it->second.assign(value);
    return;
  }
  entries_.emplace(it, name, std::string(value));
}

void CProperties::MergeFrom(const CProperties& other) {
  if (&other == this) return;
  // Two definitions of one class hold the same names: then the values are copied in place.
  const bool sameNames =
      std::equal(entries_.begin(), entries_.end(), other.entries_.begin(), other.entries_.end(),
                 [](const Entry& a, const Entry& b) { return a.first == b.first; });
  if (sameNames) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].second.assign(other.entries_[i].second);
    }
    return;
  }
  // The other bag's names are literals or pooled already.
  for (const Entry& entry : other.entries_) SetStable(entry.first, entry.second);
}

void ApplyKeyDefaults(CProperties& properties, KeyTable table) {
  if (properties.size() == 0) {
    properties.FillFromTable(table);
    return;
  }
  properties.Reserve(properties.size() + table.size());
  for (const KeyTableEntry& entry : table) properties.SetKey(entry, entry.defaultValue);
}

namespace {

// The keys of one table in name order: (entry whose name is kept, entry whose default counts).
using TableOrder = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TableOrder SortTable(KeyTable table) {
  std::vector<std::uint32_t> byName(table.size());
  for (std::uint32_t i = 0; i < byName.size(); ++i) byName[i] = i;
  std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::string_view(table[a].key) < std::string_view(table[b].key);
  });
  TableOrder order;
  for (std::uint32_t index : byName) {
    // Of two equal names the first keeps its place and the later default counts, as with one
    // SetKey after another.
    if (!order.empty() &&
        std::string_view(table[order.back().first].key) == std::string_view(table[index].key)) {
      order.back().second = index;
    } else {
      order.emplace_back(index, index);
    }
  }
  return order;
}

// Key tables are few and fixed, and every definition is built from one: each is sorted once.
const TableOrder& OrderOf(KeyTable table) {
  static std::mutex lock;
  static std::vector<std::pair<KeyTable, std::unique_ptr<TableOrder>>> orders;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [known, order] : orders) {
    if (known.data() == table.data() && known.size() == table.size()) return *order;
  }
  orders.emplace_back(table, std::make_unique<TableOrder>(SortTable(table)));
  return *orders.back().second;
}

}  // namespace

void CProperties::FillFromTable(KeyTable table) {
  const TableOrder& order = OrderOf(table);
  entries_.clear();
  entries_.reserve(order.size());
  for (const auto& [name, value] : order) {
    entries_.emplace_back(table[name].key, table[value].defaultValue);
  }
}

void ApplySectionEntries(CProperties& properties, KeyTable table,
                         std::span<const SectionEntry> entries) {
  // The line that gives each table key its value, by table position; -1: none yet.
  std::vector<std::ptrdiff_t> found(table.size(), -1);
  // Sections the plug-in wrote list the keys in table order, so the key expected next is tried
  // before the whole table: a section costs one comparison per line.
  std::size_t expected = 0;
  for (std::size_t line = 0; line < entries.size(); ++line) {
    const std::string_view key = entries[line].key;
    std::size_t position = table.size();
    if (expected < table.size() && EqualsIgnoreCase(key, table[expected].key)) {
      position = expected;
    } else {
      for (std::size_t t = 0; t < table.size(); ++t) {
        if (EqualsIgnoreCase(key, table[t].key)) {
          position = t;
          break;
        }
      }
    }
    if (position == table.size()) continue;
    expected = position + 1;
    if (found[position] < 0) found[position] = static_cast<std::ptrdiff_t>(line);
  }
  for (std::size_t t = 0; t < table.size(); ++t) {
    const std::string_view value = found[t] < 0 ? std::string_view(table[t].defaultValue)
                                                : entries[static_cast<std::size_t>(found[t])].value;
    properties.SetKey(table[t], value.substr(0, kMaxPropertyValueLength));
  }
}

void ReadKeyTable(CProperties& properties, KeyTable table, const char* section,
                  const char* fileName) {
  // One read of the whole section instead of one per key: every profile call looks at the file
  // again.
  std::string buffer(4096, '\0');
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       fileName);
    // A list cut by the buffer answers size - 2.
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  std::vector<SectionEntry> entries;
  for (std::string_view rest(buffer.data(), length); !rest.empty();) {
    const std::string_view item = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    entries.push_back(SectionEntry{item.substr(0, equals), item.substr(equals + 1)});
  }
  ApplySectionEntries(properties, table, entries);
}

bool WriteKeyTable(const CProperties& properties, KeyTable table, const char* section,
                   const char* fileName) {
  // One list for the whole section, so that the file is replaced once: a writer killed half-way
  // through key-by-key writes would leave a section half old, half new.
  std::string list;
  for (const KeyTableEntry& entry : table) {
    const std::string* stored = properties.FindKey(entry);
    const std::string_view value =
        stored != nullptr ? std::string_view(*stored) : std::string_view(entry.defaultValue);
    // A NUL would end the item early and shift every later key into a wrong one.
    if (value.find('\0') != std::string_view::npos) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    list += entry.key;
    list += '=';
    list += value;
    list += '\0';
  }
  list += '\0';
  return WritePrivateProfileSectionA(section, list.c_str(), fileName) != FALSE;
}

bool AppendSectionText(std::string& text, const CProperties& properties, KeyTable table,
                       std::string_view section) {
  if (HasLineBreak(section)) return false;
  text += '[';
  text += section;
  text += "]\n";
  std::string_view value;
  for (const KeyTableEntry& entry : table) {
    const std::string* stored = properties.FindKey(entry);
    value = stored != nullptr ? std::string_view(*stored) : std::string_view(entry.defaultValue);
    // The INI writer refuses such a value too: it would split into lines of its own.
    if (HasLineBreak(value)) return false;
    text += entry.key;
    text += '=';
    if (NeedsQuotes(value)) {
      text += '"';
      text += value;
      text += '"';
    } else {
      text += value;
    }
    text += '\n';
  }
  return true;
}
