// The plug-in's configuration file: load, whole-file save, and the identifier bookkeeping.
#include "network/alrtplgin/syslog/config/plugin_config.h"

#include <windows.h>

#include <atomic>
#include <string_view>

#include "network/alrtplgin/syslog/config/ini_text.h"
#include "platform/core/text.h"

namespace {

// A name no other save (another thread, another process) uses at the same moment, in the same
// folder as the target so that the final move is a rename within one file system.
std::string TemporaryPathFor(const std::string& filePath) {
  static std::atomic<unsigned> sequence{0};
  return filePath + "." + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(GetCurrentThreadId()) + "." + std::to_string(++sequence) + ".tmp";
}

bool WriteWholeFile(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// Writes `text` to a temporary file, flushes it and moves it over `filePath`. On any failure the
// temporary file is removed and `filePath` is untouched.
bool ReplaceFile(const std::string& filePath, std::string_view text) {
  // Renaming over a file ignores the file's own permissions on POSIX; a read-only configuration
  // must stay as it is, as it would on Windows.
  DWORD attributes = GetFileAttributesA(filePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::string temporary = TemporaryPathFor(filePath);
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = WriteWholeFile(file, text) && FlushFileBuffers(file);
  written = CloseHandle(file) && written;
  if (written && MoveFileExA(temporary.c_str(), filePath.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DWORD error = GetLastError();
  DeleteFileA(temporary.c_str());
  SetLastError(error);
  return false;
}

}  // namespace

CPlugInConfig::CPlugInConfig(CSharedPtr<CAlertConfig> prototype)
    : prototype_(std::move(prototype)) {}

bool CPlugInConfig::Load() {
  CSharedPtr<CAlertConfig> prototype = prototype_;
  alerts_.clear();
  partial_ = false;
  countInFile_ = 0;
  IniText file;
  // A path the INI functions could not resolve reads as no file at all, as it does for them.
  if (!filePath_.empty() && !file.ReadFile(filePath_)) return false;
  // As the profile reader's integer read: a negative or non-numeric count is 0.
  std::string_view countText;
  int count = 0;
  if (!file.Value(plugInSectionName_, "count", &countText) ||
      !core::LeadingInt(countText, &count) || count < 0) {
    count = 0;
  }
  countInFile_ = count;
  if (count > kMaxAlertDefinitions) {
    partial_ = true;
    count = kMaxAlertDefinitions;
  }
  alerts_.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    CSharedPtr<CAlertConfig> alert = prototype ? prototype->Clone() : CSharedPtr<CAlertConfig>();
    if (!alert) return false;
    alert->SetAlertId(i);
    alert->SetSectionName(std::to_string(i));
    alert->SetFilePath(filePath_);
    if (alert->LoadFrom(file)) alerts_.push_back(std::move(alert));
  }
  loaded_ = true;
  return true;
}

bool CPlugInConfig::Save() {
  if (filePath_.empty() || plugInSectionName_.empty() ||
      plugInSectionName_.find_first_of("\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (partial_) {
    SetLastError(ERROR_MORE_DATA);
    return false;
  }
  std::string text;
  text.reserve(64 + alerts_.size() * 512);
  text += '[';
  text += plugInSectionName_;
  text += "]\ncount=";
  text += std::to_string(alerts_.size());
  text += '\n';
  // Sections are named by position; the definitions take those numbers only once the file has
  // them, so that a failed save changes nothing in memory either.
  int position = 0;
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    ++position;
    if (!AppendSectionText(text, alert->Properties(), alert->Keys(), std::to_string(position))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  if (!ReplaceFile(filePath_, text)) return false;
  position = 0;
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    ++position;
    alert->SetAlertId(position);
    alert->SetSectionName(std::to_string(position));
  }
  return true;
}

std::size_t CPlugInConfig::FindIndex(int alertId) const {
  if (alertId >= 1 && static_cast<std::size_t>(alertId) <= alerts_.size()) {
    const std::size_t position = static_cast<std::size_t>(alertId) - 1;
    const CAlertConfig* atPosition = alerts_[position].Get();
    if (atPosition != nullptr && atPosition->GetAlertId() == alertId) return position;
  }
  for (std::size_t i = 0; i < alerts_.size(); ++i) {
    const CAlertConfig* listed = alerts_[i].Get();
    if (listed != nullptr && listed->GetAlertId() == alertId) return i;
  }
  return kNotListed;
}

const CAlertConfig* CPlugInConfig::FindAlertBorrowed(int alertId) const {
  const std::size_t index = FindIndex(alertId);
  return index == kNotListed ? nullptr : alerts_[index].Get();
}

CSharedPtr<CAlertConfig> CPlugInConfig::FindAlert(int alertId) const {
  const std::size_t index = FindIndex(alertId);
  return index == kNotListed ? CSharedPtr<CAlertConfig>() : alerts_[index];
}

bool CPlugInConfig::AddAlert(CSharedPtr<CAlertConfig> alert) {
  if (!alert || FindIndex(alert->GetAlertId()) != kNotListed) return false;
  alerts_.push_back(std::move(alert));
  return true;
}

void CPlugInConfig::RemoveAlert(CSharedPtr<CAlertConfig> alert) {
  const CAlertConfig* target = alert.Get();
  auto removed = alerts_.end();
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    if (removed == alerts_.end()) {
      if (it->Get() != target || target == nullptr) continue;
      removed = it;
    }
    int alertId = (*it)->GetAlertId() - 1;
    (*it)->SetAlertId(alertId);
    (*it)->SetSectionName(std::to_string(alertId));
  }
  if (removed != alerts_.end()) alerts_.erase(removed);
}

CPlugInConfig::Snapshot CPlugInConfig::TakeSnapshot() const {
  Snapshot snapshot;
  snapshot.items_.reserve(alerts_.size());
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    snapshot.items_.push_back(
        Snapshot::Item{alert, alert->GetAlertId(), alert->GetSectionName()});
  }
  return snapshot;
}

void CPlugInConfig::Restore(const Snapshot& snapshot) {
  alerts_.clear();
  alerts_.reserve(snapshot.items_.size());
  for (const Snapshot::Item& item : snapshot.items_) {
    item.alert->SetAlertId(item.alertId);
    item.alert->SetSectionName(item.sectionName);
    alerts_.push_back(item.alert);
  }
}
