// Path and language helpers of the alert plug-in: where the installed product keeps its data and
// its program files, an integer setting from an INI file of the data folder, and the code page in
// which the plug-in looks up its texts.
//
// Contract: every helper is stateless and degrades instead of failing (a missing registry key
// gives an empty folder, a missing file or key gives the default, an unknown code page gives
// 1252). Registry values are read from HKEY_LOCAL_MACHINE on each call, nothing is cached, so the
// helpers are safe from any thread. Buffers are the caller's; `size` counts bytes including the
// terminating NUL, and results are always NUL-terminated when `size` > 0.
#pragma once

#include <string>

class CPubFuncTool {
 public:
  virtual ~CPubFuncTool() = default;

  // The product's data folder ("datapath" under HKLM "SOFTWARE\Ostrel\<product>") with a
  // trailing "/" in `out`; `out` is left unchanged when the key or the value is missing. Answers
  // the length of the text in `out` (0 when `product` or `out` is missing).
  static int GetDataPath(const char* product, char* out, int size);

  // The full path of a file of the product's data folder in `out`. A name that already is a full
  // path (starts with "/", or a Windows path whose second character is ":") is copied as it is;
  // otherwise the data folder, when there is one, is put before it. Answers false when the name
  // is missing or shorter than two characters, or there is no buffer.
  static bool ResolveDataFile(const char* product, const char* name, char* out, int size);

  // The integer value of `key` in `section` of the file `name` of the product's data folder, or
  // `defaultValue` when the file, section or key is missing; -1 when no path can be formed.
  static int ReadDataIniInt(const char* section, const char* key, int defaultValue,
                            const char* name, const char* product);

  // 936 or 950 when "Nep.ini" ([NetLanguage] Language) or, when that is 0 or absent, the
  // system's active code page says so; 1252 for every other code page.
  static int GetLanguageCodePage();

  // The product's installation folder ("installpath" under HKLM "Software\Ostrel\Nep") without
  // surrounding blanks and trailing separators. False and an empty `out` when the key or the
  // value is missing.
  static bool GetInstallPath(std::string& out);
};
