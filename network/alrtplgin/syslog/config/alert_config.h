// Alert definitions: the records that hold one alert definition of the plug-in in memory and move
// it to and from its section of the configuration INI file.
//
// CConfig is the abstract base of every configuration record (Load, Save). CAlertConfig is one
// definition: an identifier (its 1-based position, 0 until assigned), the section name under
// which it is stored (the identifier in decimal) and the file path, plus a property bag that
// holds the 25 keys of its key table from construction on. CSysLogAlertConfig adds the syslog
// server and UDP port keys after them.
//
// Load and Save need a non-negative identifier, a file path and a section name, and answer false
// without touching the file otherwise. Load always succeeds beyond that (missing keys, sections
// or files read as defaults; values longer than 1023 characters are cut). Save replaces the
// section's keys with those of the definition in one replace of the file (a section another
// program extended loses the foreign keys), so a reader or a crash finds the section wholly old
// or wholly new; it answers false, with the file as it was, when the write did not reach the
// file (read-only file, missing folder, full disk). LoadFrom
// is Load from a file that the caller has read already (CPlugInConfig reads it once for all).
//
// Ownership and threads: definitions are created with `new` and held only through CSharedPtr;
// they have no locks and are changed by one thread at a time (see shared_ptr.h for the handles).
#pragma once

#include <string>

#include "network/alrtplgin/syslog/config/ini_text.h"
#include "network/alrtplgin/syslog/config/properties.h"
#include "network/alrtplgin/syslog/config/shared_ptr.h"

class CConfig : public CObjectWithProperty {
 public:
  ~CConfig() override = default;
  [[nodiscard]] virtual bool Load() = 0;
  [[nodiscard]] virtual bool Save() = 0;

 protected:
  CConfig() = default;
  CConfig(const CConfig&) = default;
  CConfig& operator=(const CConfig&) = default;
};

class CAlertConfig : public CConfig {
 public:
  CAlertConfig();
  ~CAlertConfig() override = default;
  CAlertConfig(const CAlertConfig&) = delete;
  CAlertConfig& operator=(const CAlertConfig&) = delete;

  [[nodiscard]] bool Load() override;
  [[nodiscard]] bool Save() override;
  // Load with the lines of this definition's section taken from `file`, which the caller read
  // from this definition's file path. Same preconditions and result as Load.
  [[nodiscard]] virtual bool LoadFrom(const IniText& file);
  // A new definition of this one's class holding a copy of it (identifier, section name, file
  // path, every property); an empty handle when memory runs out.
  virtual CSharedPtr<CAlertConfig> Clone() const;
  // Copies `other`'s file path, section name, identifier and every property into this one;
  // properties that `other` lacks keep their values here.
  virtual void CopyFrom(const CAlertConfig& other);
  // CopyFrom the definition that `other` holds (nothing for an empty handle).
  virtual void Assign(CSharedPtr<CAlertConfig> other);
  // Answers false for every definition.
  virtual bool IsSameAs(CSharedPtr<CAlertConfig> other) const;
  // Every key of this definition's class in file order: the base keys, then those of the
  // derived class. Load, Save and the whole-file writer of CPlugInConfig move these keys.
  virtual KeyTable Keys() const;

  int GetAlertId() const { return alertId_; }
  void SetAlertId(int alertId) { alertId_ = alertId; }
  const std::string& GetSectionName() const { return sectionName_; }
  void SetSectionName(std::string sectionName) { sectionName_ = std::move(sectionName); }
  const std::string& GetFilePath() const { return filePath_; }
  void SetFilePath(std::string filePath) { filePath_ = std::move(filePath); }

 protected:
  // A definition whose bag holds the defaults of `keys`, the whole key table of the class (one
  // allocation for the bag instead of one per class level).
  explicit CAlertConfig(KeyTable keys);

 private:
  // True when Load and Save may touch the file.
  bool CanReachSection() const;

  int alertId_ = 0;
  std::string sectionName_;
  std::string filePath_;
};

class CSysLogAlertConfig : public CAlertConfig {
 public:
  CSysLogAlertConfig();
  ~CSysLogAlertConfig() override = default;

  // Load and Save are the base operations: they move every key of Keys(), the syslog keys after
  // the base keys.
  CSharedPtr<CAlertConfig> Clone() const override;
  KeyTable Keys() const override;
};
