// Language resource library: the C API over the tables of one language.
#include <iconv.h>

#include <map>
#include <string>

#include "addons/uires/uires_tables.h"
#include "platform/mfc/resource_library_api.h"

namespace uires {
namespace {

// Converts UTF-8 to the library's code page. A text that does not convert completely is left
// out rather than shown mangled: a missing resource is the documented failure of every user.
bool Convert(iconv_t converter, const char* utf8, std::string* out) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string input(utf8);
  std::string output(input.size() * 4 + 4, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* outPos = output.data();
  std::size_t outLeft = output.size();
  if (iconv(converter, &in, &inLeft, &outPos, &outLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  if (iconv(converter, nullptr, nullptr, &outPos, &outLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  output.resize(output.size() - outLeft);
  *out = std::move(output);
  return true;
}

struct Converted {
  std::map<unsigned, std::string> strings;
  std::map<unsigned, std::string> dialogs;
};

void ConvertAll(iconv_t converter, const Text* texts, std::size_t count,
                std::map<unsigned, std::string>* out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    if (Convert(converter, texts[i].utf8, &text)) (*out)[texts[i].id] = std::move(text);
  }
}

// Built on first use (thread-safe static) and destroyed when the library unloads; the texts
// handed out point into it and so stay valid exactly while the library is loaded.
const Converted& Texts() {
  static const Converted converted = [] {
    Converted result;
    iconv_t converter = iconv_open(kTables.charset, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return result;
    ConvertAll(converter, kTables.strings, kTables.stringCount, &result.strings);
    ConvertAll(converter, kTables.dialogs, kTables.dialogCount, &result.dialogs);
    iconv_close(converter);
    return result;
  }();
  return converted;
}

const char* Find(const std::map<unsigned, std::string>& texts, unsigned id) {
  auto found = texts.find(id);
  return found == texts.end() ? nullptr : found->second.c_str();
}

}  // namespace
}  // namespace uires

extern "C" {

UIRES_EXPORT int UiresGetCodePage(void) { return uires::kTables.codePage; }

UIRES_EXPORT const char* UiresGetString(unsigned int id) {
  return uires::Find(uires::Texts().strings, id);
}

UIRES_EXPORT const char* UiresGetDialog(unsigned int id) {
  return uires::Find(uires::Texts().dialogs, id);
}

}  // extern "C"
