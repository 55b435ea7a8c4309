// Strings and dialog templates by number, from a resource library (see resource_library_api.h
// for what such a library exports).
//
// The module-free functions search a given module; the Afx* ones search the current resource
// handle of the thread's module state (module_state.h), which a plug-in points at its language
// library when it starts. A module that exports no resource functions (the plug-in itself, or
// a program) holds no resources: every lookup answers "missing".
//
// Texts are in the resource library's code page and come back as they are.
//
// Thread safety: any thread; the module must stay loaded during the call (a resource handle is
// only changed at start-up and shutdown).
#pragma once

#include <windows.h>

#include <string>

#include "platform/mfc/dialog_template.h"

namespace mfc {

// The string `id` of `module` in `out`; false (and `out` unchanged) when it has none.
[[nodiscard]] bool FindStringResource(HINSTANCE module, UINT id, std::string* out);

// The dialog template `id` of `module`, parsed; false when the module has none or its text does
// not parse (then `error`, when given, says why).
[[nodiscard]] bool FindDialogTemplate(HINSTANCE module, UINT id, DialogTemplate* out,
                                      std::string* error = nullptr);

// The code page of the texts of `module`; 0 when it is no resource library.
int ResourceCodePage(HINSTANCE module);

}  // namespace mfc

// Copies the string `id` of the current resource library into `buffer`: at most `maxBuffer` - 1
// bytes, never the first half of a double-byte character, then a NUL. Answers the number of
// bytes copied; 0 (and an empty buffer, when there is room for the NUL) when the string is missing.
int AfxLoadString(UINT id, LPSTR buffer, UINT maxBuffer);

// The dialog template `id` of the current resource library.
[[nodiscard]] bool AfxLoadDialogTemplate(UINT id, mfc::DialogTemplate* out);
