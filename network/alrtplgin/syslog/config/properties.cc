// Property bags and their mapping to INI sections.
#include "network/alrtplgin/syslog/config/properties.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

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
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool CProperties::GetString(std::string_view name, std::string& out) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  out = it->second;
  return true;
}

bool CProperties::GetInt(std::string_view name, int& out) const {
  out = 0;
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  out = LeadingNumber(it->second);
  return true;
}

void CProperties::SetString(std::string_view name, std::string_view value) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    entries_.emplace(std::string(name), std::string(value));
  } else {
    it->second.assign(value);
  }
}

void CProperties::SetInt(std::string_view name, int value) {
  SetString(name, std::to_string(value));
}

void ApplyKeyDefaults(CProperties& properties, KeyTable table) {
  for (const KeyTableEntry& entry : table) properties.SetString(entry.key, entry.defaultValue);
}

void ReadKeyTable(CProperties& properties, KeyTable table, const char* section,
                  const char* fileName) {
  // One read of the whole section instead of one per key: every profile call looks at the file
  // again, and a configuration of a thousand definitions has some 27,000 keys.
  std::string buffer(4096, '\0');
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       fileName);
    // A list cut by the buffer answers size - 2.
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (std::string_view rest(buffer.data(), length); !rest.empty();) {
    const std::string_view item = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    entries.emplace_back(item.substr(0, equals), item.substr(equals + 1));
  }
  // Keys compare without regard to case, as the profile reader's do; the first occurrence wins.
  for (const KeyTableEntry& entry : table) {
    std::string_view value = entry.defaultValue;
    for (const auto& [key, text] : entries) {
      if (EqualsIgnoreCase(key, entry.key)) {
        value = text;
        break;
      }
    }
    properties.SetString(entry.key, value.substr(0, kMaxPropertyValueLength));
  }
}

bool WriteKeyTable(const CProperties& properties, KeyTable table, const char* section,
                   const char* fileName) {
  bool allWritten = true;
  std::string value;
  for (const KeyTableEntry& entry : table) {
    if (!properties.GetString(entry.key, value)) value = entry.defaultValue;
    if (!WritePrivateProfileStringA(section, entry.key, value.c_str(), fileName)) {
      allWritten = false;
    }
  }
  return allWritten;
}

bool AppendSectionText(std::string& text, const CProperties& properties, KeyTable table,
                       std::string_view section) {
  if (HasLineBreak(section)) return false;
  text += '[';
  text += section;
  text += "]\n";
  std::string value;
  for (const KeyTableEntry& entry : table) {
    if (!properties.GetString(entry.key, value)) value = entry.defaultValue;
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
