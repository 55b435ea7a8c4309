// CString of the MFC stand-in.
#include "platform/mfc/cstring.h"

#include <cstdarg>
#include <cstdio>

#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"

BOOL CString::LoadString(UINT id) {
  // Cleared first so that a failed lookup leaves the text empty.
  text_.clear();
  return mfc::FindStringResource(AfxGetResourceHandle(), id, &text_) ? TRUE : FALSE;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes `args`, so the second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    text_.clear();
  } else {
    // The extra byte holds the terminating NUL that vsnprintf writes, and the resize that follows
    // drops it.
    std::string result(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, again);
    result.resize(static_cast<std::size_t>(length));
    text_ = std::move(result);
  }
  va_end(again);
}
