// CString: the 8-bit text value of the MFC stand-in, in the code page of the resource library or
// the host; lengths count bytes.
//
// Only what the plug-in's code needs: strings by resource number, printf-style formatting,
// comparison and appending. It converts to `const char*` for the Win32 and C calls.
//
// Thread safety: a value; distinct objects may be used on distinct threads.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class CString {
 public:
  CString() = default;
  CString(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: as char*
  CString(std::string_view text) : text_(text) {}                    // NOLINT: as char*

  // Replaces the text with the string `id` of the current resource library. FALSE and an empty
  // text when the library has no such string.
  BOOL LoadString(UINT id);

  // printf-style; the result replaces the text.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const char* GetString() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT: as in the platform
  const std::string& str() const { return text_; }

  CString& operator+=(std::string_view text) {
    text_ += text;
    return *this;
  }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const char* b) { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};
