// The tables of one language resource library, written in UTF-8 by the language's source file and
// converted to the library's code page when the library first answers (uires_library.cc).
#pragma once

#include <cstddef>

namespace uires {

struct Text {
  unsigned id;
  const char* utf8;
};

struct Tables {
  int codePage;         // the code page the library answers in
  const char* charset;  // its iconv name
  const Text* strings;
  std::size_t stringCount;
  const Text* dialogs;
  std::size_t dialogCount;
};

// Defined once per library by its language file.
extern const Tables kTables;

}  // namespace uires
