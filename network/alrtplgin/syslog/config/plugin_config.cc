// The plug-in's configuration file: load, whole-file save, and the identifier bookkeeping.
#include "network/alrtplgin/syslog/config/plugin_config.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <typeinfo>

#include "network/alrtplgin/syslog/config/ini_text.h"
#include "platform/core/text.h"
#include "platform/win32/atomic_file.h"

namespace {

// Same class and same values: what a reload may keep as the object it has.
bool SameDefinition(const CAlertConfig& a, const CAlertConfig& b) {
  // typeid compares dynamic classes, so a CAlertConfig and a CSysLogAlertConfig with equal bags
  // differ.
  if (typeid(a) != typeid(b)) return false;
  const CProperties& x = a.Properties();
  const CProperties& y = b.Properties();
  // The two-range std::equal requires equal length and, pair by pair in bag order, equal key and
  // value.
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const CProperties::Entry& p, const CProperties::Entry& q) {
                      return p.first == q.first && p.second == q.second;
                    });
}

}  // namespace

// The prototype may be empty; ReadList then fails as soon as the file lists a definition.
CPlugInConfig::CPlugInConfig(CSharedPtr<CAlertConfig> prototype)
    : prototype_(std::move(prototype)) {}

bool CPlugInConfig::ReadList(const IniText& file, std::vector<CSharedPtr<CAlertConfig>>* list,
                             int* countInFile, bool* partial) const {
  CSharedPtr<CAlertConfig> prototype = prototype_;
  // As the profile reader's integer read: a negative or non-numeric count is 0.
  std::string_view countText;
  int count = 0;
  // A missing count key, unparsable text or a negative number reads as 0 definitions.
  if (!file.Value(plugInSectionName_, "count", &countText) ||
      !core::LeadingInt(countText, &count) || count < 0) {
    count = 0;
  }
  *countInFile = count;
  *partial = count > kMaxAlertDefinitions;
  if (*partial) count = kMaxAlertDefinitions;
  list->reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    CSharedPtr<CAlertConfig> alert = prototype ? prototype->Clone() : CSharedPtr<CAlertConfig>();
    // A failed clone fails the whole read; with Load, alerts_ keeps the definitions pushed so far,
    // and loaded_ is not set.
    if (!alert) return false;
    alert->SetAlertId(i);
    alert->SetSectionName(std::to_string(i));
    alert->SetFilePath(filePath_);
    // A definition is listed only when LoadFrom succeeds; with an empty file path every LoadFrom
    // fails and the list stays empty.
    if (alert->LoadFrom(file)) list->push_back(std::move(alert));
  }
  return true;
}

bool CPlugInConfig::Load() {
  // State is cleared first, so a failed Load leaves an empty list rather than the old one.
  alerts_.clear();
  partial_ = false;
  countInFile_ = 0;
  IniText file;
  // A path the INI functions could not resolve reads as no file at all, as it does for them.
  if (!filePath_.empty() && !file.ReadFile(filePath_)) return false;
  if (!ReadList(file, &alerts_, &countInFile_, &partial_)) return false;
  loaded_ = true;
  return true;
}

bool CPlugInConfig::Reload() {
  IniText file;
  // Reload builds a fresh list and swaps it in only at the end, so any failure leaves the current
  // list and counts untouched.
  if (!filePath_.empty() && !file.ReadFile(filePath_)) return false;
  std::vector<CSharedPtr<CAlertConfig>> fresh;
  int countInFile = 0;
  bool partial = false;
  if (!ReadList(file, &fresh, &countInFile, &partial)) return false;
  // A definition the file still holds unchanged at its position stays the object it was, so
  // that handles taken before (an export waiting for its wizard) still find it listed.
  const std::size_t common = std::min(fresh.size(), alerts_.size());
  for (std::size_t i = 0; i < common; ++i) {
    const CAlertConfig* held = alerts_[i].Get();
    if (held != nullptr && held->GetAlertId() == fresh[i]->GetAlertId() &&
        held->GetFilePath() == filePath_ && SameDefinition(*held, *fresh[i])) {
      fresh[i] = alerts_[i];
      // The kept object's section name is reset to its identifier, since the old object's name may
      // have been changed.
      fresh[i]->SetSectionName(std::to_string(fresh[i]->GetAlertId()));
    }
  }
  alerts_.swap(fresh);
  countInFile_ = countInFile;
  partial_ = partial;
  loaded_ = true;
  return true;
}

bool CPlugInConfig::Save() {
  // A section name containing a line break would split the header line and could not be read back.
  if (filePath_.empty() || plugInSectionName_.empty() ||
      plugInSectionName_.find_first_of("\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Saving a partial list would drop every definition past the limit from the file, so it is
  // refused.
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
    // If any section cannot be rendered, nothing is written and no definition is renumbered.
    if (!AppendSectionText(text, alert->Properties(), alert->Keys(), std::to_string(position))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  // The whole file is replaced in one step; on failure this returns before any identifier changes.
  if (!win32::ReplaceFileContents(filePath_, text)) return false;
  position = 0;
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    ++position;
    // Renumbering follows list order, e.g. identifiers 1 and 3 left after a removal become 1 and
    // 2.
    alert->SetAlertId(position);
    alert->SetSectionName(std::to_string(position));
  }
  return true;
}

// Fast path: identifier k is usually at index k-1; otherwise a linear scan finds the first match
// or answers kNotListed.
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

// The pointer stays valid only while the list (or another handle) holds the definition.
const CAlertConfig* CPlugInConfig::FindAlertBorrowed(int alertId) const {
  const std::size_t index = FindIndex(alertId);
  return index == kNotListed ? nullptr : alerts_[index].Get();
}

CSharedPtr<CAlertConfig> CPlugInConfig::FindAlert(int alertId) const {
  const std::size_t index = FindIndex(alertId);
  return index == kNotListed ? CSharedPtr<CAlertConfig>() : alerts_[index];
}

bool CPlugInConfig::AddAlert(CSharedPtr<CAlertConfig> alert) {
  // Rejects an empty handle or an identifier already listed; e.g. two unsaved definitions both
  // with identifier 0 cannot both be added.
  if (!alert || FindIndex(alert->GetAlertId()) != kNotListed) return false;
  alerts_.push_back(std::move(alert));
  return true;
}

void CPlugInConfig::RemoveAlert(CSharedPtr<CAlertConfig> alert) {
  const CAlertConfig* target = alert.Get();
  auto removed = alerts_.end();
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    // Once the target is found, it and every later definition drop their identifier and section
    // name by one; e.g. removing 2 from 1, 2, 3 turns 3 into 2. An empty or unlisted handle
    // changes nothing.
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
  // The identifier and section name are recorded alongside each handle because Save and
  // RemoveAlert renumber the objects in place.
  Snapshot snapshot;
  snapshot.items_.reserve(alerts_.size());
  for (const CSharedPtr<CAlertConfig>& alert : alerts_) {
    snapshot.items_.push_back(Snapshot::Item{alert, alert->GetAlertId(), alert->GetSectionName()});
  }
  snapshot.partial_ = partial_;
  snapshot.countInFile_ = countInFile_;
  return snapshot;
}

void CPlugInConfig::Restore(const Snapshot& snapshot) {
  // The snapshot's handles replace the list, and each object gets back its recorded identifier and
  // section name; loaded_ is left as it is.
  alerts_.clear();
  alerts_.reserve(snapshot.items_.size());
  for (const Snapshot::Item& item : snapshot.items_) {
    item.alert->SetAlertId(item.alertId);
    item.alert->SetSectionName(item.sectionName);
    alerts_.push_back(item.alert);
  }
  partial_ = snapshot.partial_;
  countInFile_ = snapshot.countInFile_;
}
