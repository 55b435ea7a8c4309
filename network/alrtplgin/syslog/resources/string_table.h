// The message texts of a language resource library, read once per library.
//
// A string resource lookup asks the library for its lookup function by name, which would cost
// more than composing the rest of a message. The first use of a library reads all its strings
// below kStringTableSize (every number a message uses) into a table that never changes
// afterwards; every text is also split as a line format (SplitLineFormat), so that a message line
// only copies pieces. A library's texts never change while it is loaded, and the plug-in switches
// its resource library only when it starts and ends.
//
// Lifetime: tables are never removed, so a table found stays valid for the life of the plug-in
// library (a library unloaded and another loaded at the same address would be served the old
// texts; the plug-in loads its language library once).
// Thread safety: any thread. Finding a table takes one shared lock, or none when the thread's
// last table is asked for again; a table is read without locks.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

// A line format: a string resource with at most one "%s" that takes the value; "%%" stands for
// "%", any other "%" is kept as it stands (a format resource is data of another library, so a
// conversion it holds must not read an argument that is not there). The line is `head`, then the
// value when `takesValue`, then `tail`.
struct LineFormat {
  std::string head;
  bool takesValue = false;
  std::string tail;
};

// `format` split as a line format: the first "%s" takes the value; every "%%" before or after it
// is "%"; a second "%s" and every other "%" stay as they are.
LineFormat SplitLineFormat(std::string_view format);

inline constexpr UINT kStringTableSize = 256;

class StringTable {
 public:
  // The table of `module`, read on first use.
  static const StringTable& Of(HINSTANCE module);

  // The text of string resource `id`; "" when it is missing. Numbers beyond the table are no
  // message texts and are read from the library on each call into `scratch`.
  std::string_view Text(UINT id, std::string& scratch) const;
  // The text split as a line format; null beyond the table. A missing text is an empty format.
  const LineFormat* Line(UINT id) const { return id < kStringTableSize ? &lines_[id] : nullptr; }
  // The code page of the library's texts (the system's when the library names none).
  int CodePage() const { return codePage_; }
  // Whether every character of that code page is one byte, so that a text may be cut anywhere.
  bool SingleByte() const { return singleByte_; }

 private:
  explicit StringTable(HINSTANCE module);
  friend class StringTables;

  HINSTANCE module_;
  int codePage_ = 0;
  bool singleByte_ = false;
  std::array<std::optional<std::string>, kStringTableSize> texts_;
  std::array<LineFormat, kStringTableSize> lines_;
};
