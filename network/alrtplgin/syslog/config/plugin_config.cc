// The plug-in's configuration file: load, whole-file save, and the identifier bookkeeping.
#include "network/alrtplgin/syslog/config/plugin_config.h"

#include <windows.h>

#include <atomic>
#include <string_view>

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
  // The INI reader answers 0 for negative and non-numeric values; a count beyond the range of
  // int wraps negative here and reads as no definitions as well.
  const int count = static_cast<int>(
      GetPrivateProfileIntA(plugInSectionName_.c_str(), "count", 0, filePath_.c_str()));
  for (int i = 1; i <= count; ++i) {
    CSharedPtr<CAlertConfig> alert = prototype ? prototype->Clone() : CSharedPtr<CAlertConfig>();
    if (!alert) return false;
    alert->SetAlertId(i);
    alert->SetSectionName(std::to_string(i));
    alert->SetFilePath(filePath_);
    if (alert->Load()) alerts_.push_back(std::move(alert));
  }
  loaded_ = true;
  return true;
}

bool CPlugInConfig::Save() {
  // Identifiers equal positions from here on, whether or not the write then succeeds.
  int alertId = 0;
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    ++alertId;
    alert->SetAlertId(alertId);
    alert->SetSectionName(std::to_string(alertId));
  }
  if (filePath_.empty() || plugInSectionName_.empty() ||
      plugInSectionName_.find_first_of("\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string text;
  text.reserve(64 + alerts_.size() * 512);
  text += '[';
  text += plugInSectionName_;
  text += "]\ncount=";
  text += std::to_string(alerts_.size());
  text += '\n';
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    if (!AppendSectionText(text, alert->Properties(), alert->Keys(), alert->GetSectionName())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  return ReplaceFile(filePath_, text);
}

CSharedPtr<CAlertConfig> CPlugInConfig::FindAlert(int alertId) const {
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    if (alert->GetAlertId() == alertId) return alert;
  }
  return CSharedPtr<CAlertConfig>();
}

bool CPlugInConfig::AddAlert(CSharedPtr<CAlertConfig> alert) {
  if (!alert || FindAlert(alert->GetAlertId())) return false;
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
