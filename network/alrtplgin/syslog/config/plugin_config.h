// CPlugInConfig: the plug-in's whole configuration, the list of alert definitions kept in one INI
// file beside the plug-in library.
//
// File layout: the plug-in section (named after the library, "SysLog") holds the single key
// "count"; sections "1", "2", ... up to the count hold one definition each, with the keys of the
// definition's class in table order. Identifiers always equal list positions (1-based) after
// Load, Save and RemoveAlert, so FindAlert looks at the position first and is constant-time.
//
// Load reads the file once, whole (ini_text.h), and clones the prototype once per counted
// section; a missing section reads as defaults, a missing file as no definitions. "count" absent,
// zero, negative or not a number means no definitions. A count above kMaxAlertDefinitions is not
// followed: the first kMaxAlertDefinitions definitions are loaded, CountInFile() tells the count
// the file gave, and the configuration is then marked partial: Save refuses to rewrite the file
// (ERROR_MORE_DATA), since that would drop every definition behind the limit. Load replaces the
// list and marks the configuration loaded; it answers false, with the configuration not loaded,
// when a clone cannot be allocated (the definitions read so far stay) or when the file exists but
// cannot be read.
//
// Reload reads the file again into a loaded configuration, for a writer that holds the file's
// win32::FileWriteLock and must change the list as the file has it now rather than as this
// process read it last: another process may have saved since. A definition the file still
// holds unchanged at its position stays the object it was; the others are new objects, so a
// Snapshot taken before brings back exactly the list and values that were there. When the file
// cannot be read, or a clone cannot be allocated, Reload answers false and changes nothing.
//
// Save rewrites the whole file through win32::ReplaceFileContents: the new text is built in
// memory and replaces the file in one step under the file's win32::FileWriteLock, so a crash or
// a full disk leaves either the old or the new file, never a partial one, and the temporary files
// of a save that was killed are removed by the next one. A symbolic link is followed: its target
// is replaced and the link stays, as the per-section saves of the definitions do it. A file
// without write permission is refused. Sections and keys other programs added do not survive it.
// The definitions are renumbered to their positions once the file is written; when Save answers
// false (read-only file, missing folder, a value with a line break, partial configuration) the
// old file is as it was and so is every definition.
//
// Changes that must be undone when their save fails are bracketed by TakeSnapshot and Restore.
//
// Several processes: Save and the definitions' Save each replace the file in one step, but only
// a caller that holds win32::FileWriteLock on GetFilePath() across Reload, its change and Save
// keeps another process's save from being written over with an older list.
//
// Ownership and threads: definitions are shared through CSharedPtr (the list, the prototype, the
// wizard, an export's local handle may all hold one). No locks: one thread at a time changes the
// configuration; whoever replaces the configuration object as a whole guards that.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/config/shared_ptr.h"

// The most definitions a configuration takes from its file. Far above what anyone configures by
// hand through the wizard, and low enough that a corrupt count cannot exhaust the memory of the
// host (a definition takes under 2 KB).
inline constexpr int kMaxAlertDefinitions = 10000;

class CPlugInConfig : public CConfig {
 public:
  // The list as it was at one moment: its definitions with their identifiers and section names,
  // and what the file's count said.
  class Snapshot {
   public:
    Snapshot() = default;

   private:
    friend class CPlugInConfig;
    struct Item {
      CSharedPtr<CAlertConfig> alert;
      int alertId;
      std::string sectionName;
    };
    std::vector<Item> items_;
    bool partial_ = false;
    int countInFile_ = 0;
  };

  // `prototype` is a definition of the plug-in's own class; every loaded definition is a clone.
  explicit CPlugInConfig(CSharedPtr<CAlertConfig> prototype);
  ~CPlugInConfig() override = default;
  CPlugInConfig(const CPlugInConfig&) = delete;
  CPlugInConfig& operator=(const CPlugInConfig&) = delete;

  [[nodiscard]] bool Load() override;
  [[nodiscard]] bool Save() override;
  // Brings the list in line with the file as it is now (see the header comment).
  [[nodiscard]] bool Reload();

  // The first definition whose identifier is `alertId`, or an empty handle. The definition at
  // position `alertId` answers at once when its identifier is `alertId`; only a list whose
  // identifiers someone changed by hand is searched from the front.
  CSharedPtr<CAlertConfig> FindAlert(int alertId) const;
  // The definition FindAlert answers, borrowed: valid while the list holds it.
  const CAlertConfig* FindAlertBorrowed(int alertId) const;
  // Appends `alert` unless it is empty or a definition with its identifier is already listed.
  [[nodiscard]] bool AddAlert(CSharedPtr<CAlertConfig> alert);
  // Removes the definition that `alert` holds (the same object, not an equal one) and lowers the
  // identifiers and section names of it and of every definition behind it by one. Nothing
  // happens when the object is not listed.
  void RemoveAlert(CSharedPtr<CAlertConfig> alert);
  CSharedPtr<CAlertConfig> GetPrototype() const { return prototype_; }

  // The list as it is now, and the list put back as it was then: definitions added since are
  // dropped, removed ones come back, identifiers and section names are restored. Property values
  // are not part of it: a Reload puts changed values into new objects, never into listed ones.
  Snapshot TakeSnapshot() const;
  void Restore(const Snapshot& snapshot);

  // The definitions in identifier order.
  const std::vector<CSharedPtr<CAlertConfig>>& GetAlerts() const { return alerts_; }
  int GetAlertCount() const { return static_cast<int>(alerts_.size()); }

  bool IsLoaded() const { return loaded_; }
  // The count the file gave at the last Load (0 before), which may exceed what was loaded.
  int CountInFile() const { return countInFile_; }
  // True when the last Load left definitions of the file behind (see kMaxAlertDefinitions).
  bool IsPartial() const { return partial_; }
  const std::string& GetFilePath() const { return filePath_; }
  void SetFilePath(std::string filePath) { filePath_ = std::move(filePath); }
  const std::string& GetPlugInSectionName() const { return plugInSectionName_; }
  void SetPlugInSectionName(std::string name) { plugInSectionName_ = std::move(name); }

 private:
  static constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);
  // The definitions the file lists, each a clone of the prototype; false when a clone cannot be
  // allocated (those read so far stay in `list`).
  bool ReadList(const IniText& file, std::vector<CSharedPtr<CAlertConfig>>* list, int* countInFile,
                bool* partial) const;
  // The position FindAlert answers, or kNotListed.
  std::size_t FindIndex(int alertId) const;

  bool loaded_ = false;
  bool partial_ = false;
  int countInFile_ = 0;
  std::string filePath_;
  std::string plugInSectionName_;
  std::vector<CSharedPtr<CAlertConfig>> alerts_;
  CSharedPtr<CAlertConfig> prototype_;
};
