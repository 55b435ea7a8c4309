// Module state of the MFC stand-in.
#include "platform/mfc/module_state.h"

#include <type_traits>

namespace {

// Any address inside this module identifies it to GetModuleHandleExA.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&ThisModule), &module)) {
    return nullptr;
  }
  return module;
}

// nullptr stands for this module's own state, so that threads the module never saw before need
// no set-up.
thread_local AFX_MODULE_STATE* currentState = nullptr;

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  // Part of the module's own data and trivially destructible: it needs no destruction, so it
  // stays usable from the destructors of the module's other static objects at unload, and it
  // goes away with the module (a heap object would outlive an unloaded module as a leak).
  static_assert(std::is_trivially_destructible_v<AFX_MODULE_STATE>);
  static AFX_MODULE_STATE state;
  static const bool initialised = [] {
    HINSTANCE self = ThisModule();
    state.m_hCurrentInstanceHandle = self;
    state.m_hCurrentResourceHandle = self;
    return true;
  }();
  (void)initialised;
  return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
  return currentState != nullptr ? currentState : AfxGetStaticModuleState();
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resource) {
  AfxGetModuleState()->m_hCurrentResourceHandle = resource;
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(currentState) {
  currentState = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { currentState = previous_; }
