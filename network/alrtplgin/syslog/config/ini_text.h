// IniText: an INI file read whole and split into sections, for the configuration load, which
// needs every section of the file at once. Reading it key by key or section by section through
// the profile functions would look at the file once per call and keep a parsed copy of it in the
// process for good.
//
// The reading rules are those of the profile reader (platform/win32), so that a file reads the
// same either way: lines end with LF or CR LF; "[name]" opens a section (the name ends at the
// first "]" and is trimmed); "key=value" in a section is an entry, key and value trimmed of bytes
// at or below 0x20, a value enclosed in double quotes loses them; lines without "=" or with an
// empty key, comment lines (";" or "#" first) and lines before the first section are not
// entries. Of two sections whose names are equal without regard to ASCII case only the first is
// seen. Every entry of a section is listed in file order, repeated keys included: the first one
// counts (ApplySectionEntries in properties.h).
//
// Ownership: the sections and entries are views into the object's own copy of the text, valid
// as long as the object; it can be neither copied nor moved. Not thread-safe while reading;
// const use from several threads is safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "network/alrtplgin/syslog/config/properties.h"

class IniText {
 public:
  IniText() = default;
  IniText(const IniText&) = delete;
  IniText& operator=(const IniText&) = delete;

  // Reads the file at `path` (a Win32 path) and parses it, replacing what was read before. A
  // missing file, or a missing folder on its way, reads as an empty file. Answers false, with
  // the thread's last error set and the text left empty, when the file exists but cannot be
  // read (a folder of that name, no permission, an I/O error).
  [[nodiscard]] bool ReadFile(const std::string& path);
  // Parses `text`, replacing what was read before.
  void Parse(std::string text);

  // The bytes read.
  std::size_t Size() const { return text_.size(); }
  // Whether a section of that name (without regard to ASCII case) is present.
  bool HasSection(std::string_view name) const;
  // The entries of the section of that name; empty when it is absent.
  std::span<const SectionEntry> Section(std::string_view name) const;
  // When section `section` has an entry `key` (names without regard to ASCII case), sets `value`
  // to that of the first one and answers true.
  bool Value(std::string_view section, std::string_view key, std::string_view* value) const;

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t end;
  };
  struct NameHash {
    std::size_t operator()(std::string_view name) const;
  };
  struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };

  void Clear();

  std::string text_;
  std::vector<SectionEntry> entries_;
  // The first section of each name.
  std::unordered_map<std::string_view, Range, NameHash, NameEqual> sections_;
};
