// PlugInHost: one alert plug-in library as the security centre holds it. The library is loaded
// by path with the platform's loader and its five exports are looked up by name; a library that
// lacks one, or that describes itself with an empty text (it could not start, usually for want
// of its language library), is refused and unloaded again.
//
// Ownership: the host owns the loaded library and frees it on destruction; the exports may be
// called only while it is loaded. Thread safety: RealTimeAlert may be called from any thread
// (the plug-in allows it); the other calls belong to the thread that drives the wizard.
#pragma once

#include <windows.h>

#include <string>

#include "network/alrtplgin/syslog/plugin/exports.h"

namespace centre {

class PlugInHost {
 public:
  PlugInHost() = default;
  ~PlugInHost();
  PlugInHost(const PlugInHost&) = delete;
  PlugInHost& operator=(const PlugInHost&) = delete;

  // Loads `folder`/SysLog.so; false with the reason in `error`.
  [[nodiscard]] bool Load(const std::string& folder, std::string* error);

  const std::string& Path() const { return path_; }
  // The plug-in's description in its language library's code page.
  std::string Description() const;

  int InsertAlert() const { return insertAlert_(); }
  int ModifyAlert(int alertId) const { return modifyAlert_(alertId); }
  int DeleteAlert(int alertId) const { return deleteAlert_(alertId); }
  int RealTimeAlert(unsigned int kind, const void* record, int alertId) const {
    return realTimeAlert_(kind, record, alertId);
  }

  // The library file name in a plug-in folder.
  static constexpr char kFileName[] = "SysLog.so";

 private:
  HMODULE library_ = nullptr;
  std::string path_;
  GetPlugInInfoFn getPlugInInfo_ = nullptr;
  InsertAlertFn insertAlert_ = nullptr;
  ModifyAlertFn modifyAlert_ = nullptr;
  DeleteAlertFn deleteAlert_ = nullptr;
  RealTimeAlertFn realTimeAlert_ = nullptr;
};

}  // namespace centre
