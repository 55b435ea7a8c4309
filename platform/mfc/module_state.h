// Module state of the MFC stand-in: which module a piece of code runs for, its application object
// and the module from which its strings and dialog templates are taken (the resource handle).
//
// Every shared object that links this library gets its own copy of it (symbols are hidden), so
// `AfxGetStaticModuleState` answers the state of the module the calling code is linked into. The
// state a thread currently works in starts as that module's own; `AFX_MANAGE_STATE` makes another
// one current for the rest of a scope and restores the previous one on every exit. An exported
// function opens with `AFX_MANAGE_STATE(AfxGetStaticModuleState());` so that, whatever the caller
// had made current, its lookups go to its own module's resource library.
//
// Defaults: the instance handle is the module that contains this code (the program itself when
// linked into a program); the resource handle starts equal to it, so before a resource library is
// set, lookups search the module itself (which holds no resources: they come back empty).
//
// Thread safety: the current-state pointer is per thread; the handles of a state are atomic, so
// one thread may set the resource handle while others read it. Setting it is meant for start-up
// and shutdown; a lookup that raced with a change sees either the old or the new library.
#pragma once

#include <windows.h>

#include <atomic>

class CWinApp;

struct AFX_MODULE_STATE {
  // The module this state belongs to.
  std::atomic<HINSTANCE> m_hCurrentInstanceHandle{nullptr};
  // Where strings and dialog templates are looked up.
  std::atomic<HINSTANCE> m_hCurrentResourceHandle{nullptr};
  // The module's application object, set by its constructor and cleared by its destructor.
  std::atomic<CWinApp*> m_pCurrentWinApp{nullptr};
};

// This module's own state (created on first use, lives until the module unloads).
AFX_MODULE_STATE* AfxGetStaticModuleState();
// The state current on this thread.
AFX_MODULE_STATE* AfxGetModuleState();

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
CWinApp* AfxGetApp();

// Makes `state` current on this thread until destruction, then restores the previous state.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* previous_;
};

// Nested scopes may each switch; the line number keeps their guards apart.
#define AFX_MANAGE_STATE_NAME2(line) afxManageState_##line
#define AFX_MANAGE_STATE_NAME(line) AFX_MANAGE_STATE_NAME2(line)
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 AFX_MANAGE_STATE_NAME(__LINE__)(state)
