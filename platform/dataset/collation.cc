// Collation over ICU collators, one per code page and thread.
#include "platform/dataset/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/code_page.h"

namespace dataset {
namespace {

struct CollatorDeleter {
  void operator()(UCollator* c) const { ucol_close(c); }
};

const char* LocaleOf(int codePage) {
  switch (codePage) {
    case 936:
      return "zh";
    case 950:
      return "zh_Hant";
    default:
      return "";
  }
}

// A null collator (ICU data missing) leaves plain byte order, which still is a total order.
UCollator* CollatorFor(int codePage) {
  thread_local std::map<int, std::unique_ptr<UCollator, CollatorDeleter>> collators;
  auto it = collators.find(codePage);
  if (it == collators.end()) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(LocaleOf(codePage), &status);
    if (U_FAILURE(status)) collator = nullptr;
    it = collators.emplace(codePage, collator).first;
  }
  return it->second.get();
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII texts are the same in every code page we convert, so they skip the converter.
std::u16string Widen(std::string_view text, int codePage) {
  if (IsAscii(text)) return std::u16string(text.begin(), text.end());
  return core::ToUtf16(text, codePage);
}

int ByteCompare(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CollateCompare(std::string_view a, std::string_view b, int codePage) {
  if (a == b) return 0;
  UCollator* collator = CollatorFor(codePage);
  if (collator != nullptr) {
    const std::u16string wa = Widen(a, codePage);
    const std::u16string wb = Widen(b, codePage);
    const UCollationResult r = ucol_strcoll(
        collator, reinterpret_cast<const UChar*>(wa.data()), static_cast<int32_t>(wa.size()),
        reinterpret_cast<const UChar*>(wb.data()), static_cast<int32_t>(wb.size()));
    if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  }
  return ByteCompare(a, b);
}

std::string CollationKey(std::string_view text, int codePage) {
  UCollator* collator = CollatorFor(codePage);
  if (collator == nullptr) return std::string(text);
  const std::u16string wide = Widen(text, codePage);
  std::string key(wide.size() * 4 + 16, '\0');
  for (;;) {
    const int32_t size = ucol_getSortKey(
        collator, reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
        reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (size <= static_cast<int32_t>(key.size())) {
      // The key ends in a NUL that ucol_getSortKey counts; byte order is kept without it.
      key.resize(size > 0 ? size - 1 : 0);
      return key;
    }
    key.resize(size);
  }
}

std::string FoldCase(std::string_view text, int codePage) {
  if (IsAscii(text)) {
    std::string folded(text);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  const std::u16string wide = core::ToUtf16(text, codePage);
  std::u16string folded(wide.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t size =
      u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                    reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                    U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return std::string(text);
  folded.resize(size);
  std::string back = core::FromUtf16(folded, codePage);
  // A folded character the code page cannot hold would come back as "?"; keep the text then.
  if (core::ToUtf16(back, codePage) != folded) return std::string(text);
  return back;
}

}  // namespace dataset
