// Property bags of the plug-in's configuration records, and the table-driven mapping between a
// bag and a section of an INI file.
//
// CProperties is an ordered map from name to value text; names compare byte by byte and
// case-sensitively ("AlertMode" and "alertmode" are two properties), every value is text
// (integers as decimal text). Entries are only added or replaced, never removed.
//
// Memory: a configuration holds thousands of bags of the same thirty names, so a bag is one
// sorted vector of (name, value) and does not own its names: a name is either a key table's
// literal or a copy kept once per process in a pool of names (for names that reach the bag
// otherwise). Names stay valid until the library is unloaded.
// CObjectWithProperty owns one bag by value and is the root of the configuration classes.
//
// A key table is a fixed, ordered list of (key, default) pairs; its order is the order in which
// keys are defaulted, read and written. Only the table's keys take part in the mapping: other
// bag entries are neither read nor written, other keys of the file are ignored.
//
// Thread safety: none. A bag is changed only by the thread that runs a configuration operation;
// the handles that carry its owner protect the owner's lifetime, not the bag.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct KeyTableEntry {
  const char* key;  // a literal: the bag keeps the pointer, not a copy
  const char* defaultValue;
};
using KeyTable = std::span<const KeyTableEntry>;

class CProperties {
 public:
  using Entry = std::pair<std::string_view, std::string>;
  using Entries = std::vector<Entry>;

  CProperties() = default;
  CProperties(const CProperties&) = default;
  CProperties& operator=(const CProperties&) = default;
  virtual ~CProperties() = default;

  // When `name` is present, sets `out` to its value and answers true; otherwise answers false
  // and leaves `out` unchanged.
  bool GetString(std::string_view name, std::string& out) const;

  // Sets `out` to 0, then, when `name` is present, to the value's leading decimal number
  // (leading white space skipped, optional sign, digits up to the first non-digit; 0 when there
  // are none; clamped to the range of int) and answers true. A value that is not a number
  // therefore answers true with 0; only a missing name answers false.
  bool GetInt(std::string_view name, int& out) const;

  void SetString(std::string_view name, std::string_view value);
  void SetInt(std::string_view name, int value);
  // SetString of a key table's key, whose name needs no copy.
  void SetKey(const KeyTableEntry& key, std::string_view value);
  // The value of a key table's key, or nullptr.
  const std::string* FindKey(const KeyTableEntry& key) const;
  // Replaces every entry with the keys of `table` and their defaults (of two equal keys the
  // later default counts).
  void FillFromTable(KeyTable table);

  // Sets every entry of `other` here: values of names both have are replaced, names this bag
  // lacks are added, names only this bag has keep their values.
  void MergeFrom(const CProperties& other);

  // Makes room for `count` entries, so that a bag filled from a known table is one allocation.
  void Reserve(std::size_t count) { entries_.reserve(count); }

  // Entries in name order.
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }

 private:
  // `name` must outlive the bag (a literal or a pooled name).
  void SetStable(std::string_view name, std::string_view value);

  Entries entries_;
};

class CObjectWithProperty {
 public:
  CObjectWithProperty() = default;
  virtual ~CObjectWithProperty() = default;

  CProperties& Properties() { return properties_; }
  const CProperties& Properties() const { return properties_; }

 protected:
  CObjectWithProperty(const CObjectWithProperty&) = default;
  CObjectWithProperty& operator=(const CObjectWithProperty&) = default;

  CProperties properties_;
};

// Longest value text that a read keeps; longer values in the file are cut.
inline constexpr std::size_t kMaxPropertyValueLength = 1023;

// One "key=value" line of a section as the INI reader sees it: the key without surrounding
// blanks, the value without surrounding blanks and without a pair of enclosing double quotes.
struct SectionEntry {
  std::string_view key;
  std::string_view value;
};

// Sets every key of the table to its default.
void ApplyKeyDefaults(CProperties& properties, KeyTable table);

// Sets every key of the table from the lines of one section: the first line whose key equals
// the table key without regard to ASCII case gives the value, cut to kMaxPropertyValueLength;
// a key without a line gets its default. Lines of keys outside the table are ignored.
void ApplySectionEntries(CProperties& properties, KeyTable table,
                         std::span<const SectionEntry> entries);

// Reads every key of the table from `section` of the INI file `fileName` into the bag, using the
// key's default when the key, the section or the file is missing, and cutting values to
// kMaxPropertyValueLength. Keys match without regard to ASCII case, and of two equal keys the
// first counts, as with a read of the single key. Always succeeds.
void ReadKeyTable(CProperties& properties, KeyTable table, const char* section,
                  const char* fileName);

// Replaces the keys of `section` of `fileName` with the bag's value of every key of the table,
// in table order (creating the section and the file when missing); a key the bag lacks is
// written with its default, keys of the section outside the table go. One replace of the file
// (WritePrivateProfileSectionA), so that the section is never found half written. Answers false,
// with the file as it was, when the write did not reach the file or a value cannot be written.
[[nodiscard]] bool WriteKeyTable(const CProperties& properties, KeyTable table, const char* section,
                                 const char* fileName);

// Appends the section header and one "key=value" line per table key, LF-terminated, to `text`,
// quoting values the way the INI writer does, so that a file built from these lines reads back
// the same values as one written key by key. Answers false, with `text` partly extended, when the
// section name or a value holds a line break, which no INI line can carry.
[[nodiscard]] bool AppendSectionText(std::string& text, const CProperties& properties,
                                     KeyTable table, std::string_view section);
