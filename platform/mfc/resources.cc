// Strings and dialog templates by number, from a resource library.
#include "platform/mfc/resources.h"

#include <cstring>

#include "platform/core/code_page.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/resource_library_api.h"

namespace mfc {
namespace {

// GetProcAddress answers a generic function pointer; going through void(*)() keeps the
// conversion to the real type free of cast warnings.
template <class Fn>
Fn Lookup(HINSTANCE module, const char* name) {
  if (module == nullptr) return nullptr;
  FARPROC proc = GetProcAddress(module, name);
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

bool FindStringResource(HINSTANCE module, UINT id, std::string* out) {
  auto getString = Lookup<UiresGetStringFn>(module, UIRES_GET_STRING_NAME);
  if (getString == nullptr) return false;
  const char* text = getString(id);
  if (text == nullptr) return false;
  out->assign(text);
  return true;
}

bool FindDialogTemplate(HINSTANCE module, UINT id, DialogTemplate* out, std::string* error) {
  auto getDialog = Lookup<UiresGetDialogFn>(module, UIRES_GET_DIALOG_NAME);
  const char* text = getDialog != nullptr ? getDialog(id) : nullptr;
  if (text == nullptr) {
    if (error != nullptr) *error = "no dialog template " + std::to_string(id);
    return false;
  }
  return ParseDialogTemplate(text, out, error);
}

int ResourceCodePage(HINSTANCE module) {
  auto getCodePage = Lookup<UiresGetCodePageFn>(module, UIRES_GET_CODE_PAGE_NAME);
  return getCodePage != nullptr ? getCodePage() : 0;
}

}  // namespace mfc

int AfxLoadString(UINT id, LPSTR buffer, UINT maxBuffer) {
  if (buffer == nullptr || maxBuffer == 0) return 0;
  HINSTANCE module = AfxGetResourceHandle();
  std::string text;
  if (!mfc::FindStringResource(module, id, &text)) {
    buffer[0] = '\0';
    return 0;
  }
  const int codePage = mfc::ResourceCodePage(module);
  std::size_t length = 0;
  while (length < text.size()) {
    std::size_t next = length + core::CharLength(text, length, codePage);
    if (next > maxBuffer - 1) break;
    length = next;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

bool AfxLoadDialogTemplate(UINT id, mfc::DialogTemplate* out) {
  return mfc::FindDialogTemplate(AfxGetResourceHandle(), id, out);
}
