// CPlugInConfig: the plug-in's whole configuration, the list of alert definitions kept in one INI
// file beside the plug-in library.
//
// File layout: the plug-in section (named after the library, "SysLog") holds the single key
// "count"; sections "1", "2", ... up to the count hold one definition each, with the keys of the
// definition's class in table order. Identifiers always equal list positions (1-based) after
// Load, Save and RemoveAlert.
//
// Load reads "count" (absent, zero, negative or not a number: no definitions) and clones the
// prototype once per section; a missing section reads as defaults. It replaces the list and
// marks the configuration loaded; it answers false only when a clone cannot be allocated (the
// definitions read so far stay, the configuration stays not loaded).
//
// Save renumbers the definitions and rewrites the whole file: the new text is built in memory,
// written to a temporary file in the same folder, flushed and then moved over the old file in one
// step, so a crash or a full disk leaves either the old or the new file, never a partial one.
// Sections and keys other programs added do not survive it. Save answers false, leaving the old
// file as it was, when the file is read-only or any step fails.
//
// Ownership and threads: definitions are shared through CSharedPtr (the list, the prototype, the
// wizard, an export's local handle may all hold one). No locks: one thread at a time changes the
// configuration; whoever replaces the configuration object as a whole guards that.
#pragma once

#include <string>
#include <vector>

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/config/shared_ptr.h"

class CPlugInConfig : public CConfig {
 public:
  // `prototype` is a definition of the plug-in's own class; every loaded definition is a clone.
  explicit CPlugInConfig(CSharedPtr<CAlertConfig> prototype);
  ~CPlugInConfig() override = default;
  CPlugInConfig(const CPlugInConfig&) = delete;
  CPlugInConfig& operator=(const CPlugInConfig&) = delete;

  bool Load() override;
  bool Save() override;

  // The first definition whose identifier is `alertId`, or an empty handle.
  CSharedPtr<CAlertConfig> FindAlert(int alertId) const;
  // Appends `alert` unless it is empty or a definition with its identifier is already listed.
  bool AddAlert(CSharedPtr<CAlertConfig> alert);
  // Removes the definition that `alert` holds (the same object, not an equal one) and lowers the
  // identifiers and section names of it and of every definition behind it by one. Nothing
  // happens when the object is not listed.
  void RemoveAlert(CSharedPtr<CAlertConfig> alert);
  CSharedPtr<CAlertConfig> GetPrototype() const { return prototype_; }

  // The definitions in identifier order.
  const std::vector<CSharedPtr<CAlertConfig>>& GetAlerts() const { return alerts_; }
  int GetAlertCount() const { return static_cast<int>(alerts_.size()); }

  bool IsLoaded() const { return loaded_; }
  const std::string& GetFilePath() const { return filePath_; }
  void SetFilePath(std::string filePath) { filePath_ = std::move(filePath); }
  const std::string& GetPlugInSectionName() const { return plugInSectionName_; }
  void SetPlugInSectionName(std::string name) { plugInSectionName_ = std::move(name); }

 private:
  bool loaded_ = false;
  std::string filePath_;
  std::string plugInSectionName_;
  std::vector<CSharedPtr<CAlertConfig>> alerts_;
  CSharedPtr<CAlertConfig> prototype_;
};
