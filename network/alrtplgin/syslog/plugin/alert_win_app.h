// CAlertWinApp: the application object that every alert plug-in of this family has. It starts and
// ends the plug-in library (language resources in, language resources out) and owns the one copy
// of the plug-in configuration that every export works on.
//
// Start and end. `InitInstance` loads the language resource library (CResMgr) and makes it the
// module's resource source, so that every string and dialog template comes from it. A library on
// this platform cannot refuse to load: when the language library is missing, `InitInstance`
// answers FALSE, the plug-in stays loaded but `IsUsable` is false, and every export must answer
// its failure result at once without doing anything (GetPlugInInfo then answers 0, which is how
// the host tells that the plug-in did not start and must be treated as not loaded).
// `ExitInstance` puts the resource source back to the module itself and frees the library.
//
// Configuration. The file is the plug-in library's own file with its extension replaced by
// ".ini" ("SysLog.so" gives "SysLog.ini" beside it) and the plug-in section is the library's base
// name ("SysLog"). `LoadPlugInConfig` reads it on the first call that needs it and keeps it for
// the life of the process; a failed load is retried by the next call with a fresh object. A file
// that cannot be read, or that counts more than kMaxAlertDefinitions definitions (of which the
// first kMaxAlertDefinitions are then used), is reported in the module log. The
// file is read once even when the first calls come at the same moment on several threads: the
// check is repeated under the load lock, and a loaded configuration is published only after its
// load has finished, so no export can insert into a copy that a second load would replace.
//
// Thread safety: LoadPlugInConfig, GetPlugInConfig and CreateAlertConfig may be called from any
// thread. Locks: the load lock (serialises loads) is taken before the configuration lock (guards
// the handle while it is replaced); while the load lock is held the configuration file is read,
// which takes only the handles' own locks (see config/shared_ptr.h). Nobody takes the load lock
// while holding another lock of the plug-in.
#pragma once

#include <atomic>
#include <string>

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/config/plugin_config.h"
#include "network/alrtplgin/syslog/config/shared_ptr.h"
#include "network/alrtplgin/syslog/resources/res_mgr.h"
#include "platform/core/thread_annotations.h"
#include "platform/mfc/win_app.h"

class CAlertWinApp : public CWinApp {
 public:
  CAlertWinApp();
  ~CAlertWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Makes sure the configuration is loaded; true once it is.
  virtual bool LoadPlugInConfig();
  // A new alert definition of the plug-in's class with every default; empty when memory runs out.
  virtual CSharedPtr<CAlertConfig> CreateAlertConfig();

  // A new handle to the current configuration (empty before the first load). Handles stay valid
  // after the configuration is replaced.
  CSharedPtr<CPlugInConfig> GetPlugInConfig() const;
  // The configuration once a load succeeded, null before. A loaded configuration is never
  // replaced, so the pointer stays valid until the application object ends; this takes no lock,
  // for the exports that run once per event.
  CPlugInConfig* LoadedPlugInConfig() const { return loaded_.load(std::memory_order_acquire); }

  // True when the start hook loaded the language library and the end hook has not run.
  bool IsUsable() const { return IsRunning(); }
  const CResMgr& GetResMgr() const { return resMgr_; }

  // The configuration file and plug-in section that belong to a library file: the extension of
  // the file name (from its last "." after the last separator) becomes ".ini", or ".ini" is
  // appended when there is none; the section is the file name without folder and extension.
  static void ConfigLocation(const std::string& libraryPath, std::string* iniPath,
                             std::string* section);

 protected:
  // The full path of the library file that contains this code (not the host program's); empty
  // when it cannot be found.
  virtual std::string LibraryFilePath() const;

 private:
  CResMgr resMgr_;
  core::Mutex loadLock_ ACQUIRED_BEFORE(configLock_);
  mutable core::Mutex configLock_;
  CSharedPtr<CPlugInConfig> config_ GUARDED_BY(configLock_);
  std::atomic<bool> configLoaded_{false};
  std::atomic<CPlugInConfig*> loaded_{nullptr};
};
