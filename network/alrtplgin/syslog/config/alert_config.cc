// Alert definitions and their INI sections.
#include "network/alrtplgin/syslog/config/alert_config.h"

#include <array>
#include <new>

namespace {

// The order of both tables is the order of the keys in the file; the host and people editing the
// file rely on it, and "Kept" keys (never set here) are carried through unchanged.
constexpr std::array<KeyTableEntry, 25> kAlertKeys{{
    {"IsRptUpper", ""},
    {"Describe", ""},
    {"AlertMode", "0"},
    {"AlertContent", "0"},
    {"TimerMode", "0"},
    {"Hour", "0"},
    {"Week", "0"},
    {"Day", "1"},
    {"Minute", "0"},
    {"MaxNum", "-1"},
    {"LastRptDate", "0"},
    {"AlertInterval", "0"},
    {"VirusAlrtBeginIndex", "0"},
    {"EventType", "0"},
    {"EventLevel", "0"},
    {"CurVirusRptIndex", "0"},
    {"CurEventLogRptIndex", "0"},
    {"CurAttackRptIndex", "0"},
    {"CurLeakRptIndex", "0"},
    {"CurFwEventRptIndex", "0"},
    {"RetrieveFailed", "0"},
    {"BeginTime", "0:0:0"},
    {"EndTime", "23:59:59"},
    {"ReportExistedLogs", "0"},
    {"ADLogClass", "0"},
}};

constexpr std::array<KeyTableEntry, 2> kSysLogKeys{{
    {"SysLogServer", ""},
    {"UDPPort", "514"},
}};

template <std::size_t N, std::size_t M>
constexpr std::array<KeyTableEntry, N + M> Concat(const std::array<KeyTableEntry, N>& first,
                                                  const std::array<KeyTableEntry, M>& second) {
  std::array<KeyTableEntry, N + M> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) all[N + i] = second[i];
  return all;
}

constexpr auto kSysLogAlertKeys = Concat(kAlertKeys, kSysLogKeys);

// Clones must never throw across the exports: a failed allocation becomes an empty handle.
template <class Definition>
CSharedPtr<CAlertConfig> CloneAs(const CAlertConfig& source) {
  try {
    auto* copy = new Definition;
    CSharedPtr<CAlertConfig> handle(copy);
    if (handle) copy->CopyFrom(source);
    return handle;
  } catch (const std::bad_alloc&) {
    return CSharedPtr<CAlertConfig>();
  }
}

}  // namespace

CAlertConfig::CAlertConfig() : CAlertConfig(kAlertKeys) {}

CAlertConfig::CAlertConfig(KeyTable keys) { ApplyKeyDefaults(properties_, keys); }

bool CAlertConfig::CanReachSection() const {
  return alertId_ >= 0 && !filePath_.empty() && !sectionName_.empty();
}

// Both move every key of the definition's class (Keys()), so a derived class with keys of its
// own is read with one look at the section.
bool CAlertConfig::Load() {
  if (!CanReachSection()) return false;
  ReadKeyTable(properties_, Keys(), sectionName_.c_str(), filePath_.c_str());
  return true;
}

bool CAlertConfig::LoadFrom(const IniText& file) {
  if (!CanReachSection()) return false;
  ApplySectionEntries(properties_, Keys(), file.Section(sectionName_));
  return true;
}

bool CAlertConfig::Save() {
  if (!CanReachSection()) return false;
  return WriteKeyTable(properties_, Keys(), sectionName_.c_str(), filePath_.c_str());
}

CSharedPtr<CAlertConfig> CAlertConfig::Clone() const { return CloneAs<CAlertConfig>(*this); }

void CAlertConfig::CopyFrom(const CAlertConfig& other) {
  if (&other == this) return;
  filePath_ = other.filePath_;
  sectionName_ = other.sectionName_;
  alertId_ = other.alertId_;
  properties_.MergeFrom(other.properties_);
}

void CAlertConfig::Assign(CSharedPtr<CAlertConfig> other) {
  if (CAlertConfig* source = other.Get()) CopyFrom(*source);
}

bool CAlertConfig::IsSameAs(CSharedPtr<CAlertConfig> /*other*/) const { return false; }

KeyTable CAlertConfig::Keys() const { return kAlertKeys; }

CSysLogAlertConfig::CSysLogAlertConfig() : CAlertConfig(kSysLogAlertKeys) {}

CSharedPtr<CAlertConfig> CSysLogAlertConfig::Clone() const {
  return CloneAs<CSysLogAlertConfig>(*this);
}

KeyTable CSysLogAlertConfig::Keys() const { return kSysLogAlertKeys; }
