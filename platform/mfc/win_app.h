// Application object of the MFC stand-in and the start and end of a module.
//
// A module (a plug-in library) defines exactly one object of a class derived from `CWinApp` at
// namespace scope and, right after it in the same file, one `mfc::ModuleLifetime` over it:
//
//     CMyApp theApp;
//     static mfc::ModuleLifetime theLifetime(theApp);
//
// Objects of one file are constructed in their order and destroyed in reverse, so the start hook
// `InitInstance` runs when the library is loaded, after the application object is complete, and
// the end hook `ExitInstance` runs when it is unloaded, before the object is destroyed. Both run
// with the module's own state current (module_state.h).
//
// A library on this platform cannot refuse to load from its start-up code: when `InitInstance`
// answers FALSE the library stays mapped, and `IsRunning` stays false. A module whose start
// failed must therefore check `IsRunning` at each of its entry points and answer its failure
// result there. `ExitInstance` runs at unload even after a failed start, so it must cope with
// a half-done start (free what was taken, ignore what was not).
//
// Thread safety: `IsRunning` may be read from any thread; the hooks run on the thread that loads
// or unloads the library.
#pragma once

#include <windows.h>

#include <atomic>

namespace mfc {
class ModuleLifetime;
}

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start hook; TRUE lets the module run.
  virtual BOOL InitInstance();
  // End hook; the result is the module's exit code.
  virtual int ExitInstance();

  // True after a successful start hook until the end hook.
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

  const char* m_pszAppName;

 private:
  friend class mfc::ModuleLifetime;
  std::atomic<bool> running_{false};
};

namespace mfc {

// Runs the application object's start hook on construction and its end hook on destruction.
class ModuleLifetime {
 public:
  explicit ModuleLifetime(CWinApp& app);
  ~ModuleLifetime();
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;

 private:
  CWinApp& app_;
};

}  // namespace mfc
