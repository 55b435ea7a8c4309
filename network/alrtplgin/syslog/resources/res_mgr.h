// CResMgr: chooses, loads and frees the language resource library of the plug-in.
//
// The library is the file of the product's language code page (CPubFuncTool::GetLanguageCodePage:
// 936, 950, or 1252 for every other page) in the folder "PlugIn" of the installation folder:
// Uires936, Uires950 or Uires. There is no fallback to another language: when the installation
// folder is unknown or the chosen file cannot be loaded, nothing is loaded and the plug-in must
// not run (see plugin/alert_win_app.h).
//
// Lifetime: one object per plug-in, owned by its application object; the library is loaded at
// start-up, stays loaded (the language is not re-read) and is freed at the end or by the
// destructor. Thread safety: load and free run on the thread that loads and unloads the plug-in;
// the accessors may then be read from any thread.
#pragma once

#include <windows.h>

class CResMgr {
 public:
  CResMgr() = default;
  virtual ~CResMgr();
  CResMgr(const CResMgr&) = delete;
  CResMgr& operator=(const CResMgr&) = delete;

  // Loads the library of the current language; true when it is loaded. A library that is already
  // loaded is freed first.
  [[nodiscard]] bool LoadResourceLibrary();
  // Frees the library; nothing happens when none is loaded.
  void FreeResourceLibrary();

  HINSTANCE GetLibrary() const { return library_; }
  // The code page chosen by the last load; 1252 before any.
  int GetCodePage() const { return codePage_; }
  bool IsLoaded() const { return loaded_; }

  // The file name of the library for a language code page, as shipped ("Uires936.dll"; the
  // platform layer loads the ".so" of the same name).
  static const char* LibraryFileName(int codePage);

 private:
  HINSTANCE library_ = nullptr;
  int codePage_ = 1252;
  bool loaded_ = false;
};
