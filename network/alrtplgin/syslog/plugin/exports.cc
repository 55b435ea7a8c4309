// The five exports of the syslog alert plug-in (see exports.h for their contract).
//
// The configuration's list of definitions and their property bags have no locks of their own
// (config/plugin_config.h). Here one reader-writer lock guards their contents: RealTimeAlert
// finds its definition and copies its target under the shared side; the exports that change or
// save the list take the exclusive side. The wizard never runs under a lock: it edits a
// definition that no other export can see (a new one, or a copy), and the result is merged in
// afterwards.
//
// Other processes (another centre, a second copy of the host) change SysLog.ini too. Every
// change is therefore a read-modify-write of the file under its win32::FileWriteLock: take the
// lock, read the file again (CPlugInConfig::Reload), make the change, save, let go. So no
// process writes back a list older than another's save, and an answer of success means the
// change is in the file. InsertAlert and DeleteAlert save the whole file, ModifyAlert the
// definition's section; each is one replace of the file, so a writer killed at any moment
// leaves the old or the new file, never a section half written or beyond the count.
//
// Lock order: the file lock, then the content lock, then whatever the INI writer takes (it takes
// the file lock again, which is re-entrant for the thread that holds it). RealTimeAlert and the
// first half of ModifyAlert take only the content lock, and nobody waits for the file lock while
// holding the content lock, so no cycle can form: within the process, threads wait for the
// file lock holding nothing of the plug-in; across processes, only the file lock is shared.
//
// Whatever an export answers is what the plug-in did: a change whose save fails is taken back
// in memory too (the list, as it was before the reload, through a snapshot; a modification by
// writing an edited copy before the stored definition takes its values), so the identifiers the
// host holds stay valid and the next event goes where it went before.
//
// RealTimeAlert runs once per event, so it keeps, per thread, the identifier and target of the
// definition it sent to last: reading the property bag again costs a noticeable share of a send.
// Every exclusive section (a reload included) bumps a generation number, and a kept target is
// used only while the generation it was read in is still current, so a changed, deleted,
// renumbered or replaced definition is always looked up afresh. A hit takes no lock; a miss finds
// the definition by its position (identifiers are positions), whatever the number of
// definitions.
#include "network/alrtplgin/syslog/plugin/exports.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

#include "network/alrtplgin/syslog/diag/module_log.h"
#include "network/alrtplgin/syslog/plugin/event_dispatch.h"
#include "network/alrtplgin/syslog/plugin/module.h"
#include "network/alrtplgin/syslog/wizard/alert_wizard.h"
#include "platform/core/thread_annotations.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/resources.h"
#include "platform/win32/file_lock.h"

namespace {

constexpr UINT kPlugInDescription = 205;

constexpr int kInsertCancelled = -1;
constexpr int kInsertNotLoaded = -2;
constexpr int kInsertNotSaved = -3;
constexpr int kInsertNoDefinition = -4;

// The content lock. What it guards lives in the configuration object, which the analysis cannot
// see from here; the functions that need it say so.
core::SharedMutex contentLock;

// Bumped under the exclusive side of contentLock by every section that may change the list or
// a definition.
std::atomic<unsigned long> contentGeneration{0};

// The exclusive side of contentLock, for a section that may change the list or a definition.
class SCOPED_CAPABILITY ContentWriter {
 public:
  ContentWriter() ACQUIRE(contentLock) : guard_(contentLock) {
    contentGeneration.fetch_add(1, std::memory_order_release);
  }
  ~ContentWriter() RELEASE() = default;
  ContentWriter(const ContentWriter&) = delete;
  ContentWriter& operator=(const ContentWriter&) = delete;

 private:
  core::WriterLock guard_;
};

// The target of the syslog definition a thread sent to last, with its identifier: while the
// generation is unchanged no definition was added, removed, renumbered or changed, so the same
// identifier still names the same target. No destructor, so that the thread-local copies do not
// keep the library from unloading.
class KeptTarget {
 public:
  bool Holds(int alertId, unsigned long generation) const {
    return valid_ && alertId == alertId_ && generation_ == generation;
  }
  void Get(SyslogTarget* target) const {
    target->server.assign(server_, serverLength_);
    target->port = port_;
  }
  void Keep(int alertId, unsigned long generation, const SyslogTarget& target) {
    // A server text too long for the copy is never kept: it is read each time.
    valid_ = target.server.size() < sizeof(server_);
    if (!valid_) return;
    alertId_ = alertId;
    generation_ = generation;
    serverLength_ = target.server.size();
    std::memcpy(server_, target.server.data(), serverLength_);
    port_ = target.port;
  }

 private:
  bool valid_ = false;
  int alertId_ = 0;
  unsigned long generation_ = 0;
  int port_ = 0;
  std::size_t serverLength_ = 0;
  char server_[64] = {};
};
static_assert(std::is_trivially_destructible_v<KeptTarget>);

// Runs an export's body with the plug-in's module state current; `failure` answers when the
// plug-in did not start or the body throws (memory exhaustion in a container, a platform
// error), since nothing may unwind into the host.
template <class Body>
int Guarded(int failure, Body body) noexcept {
  try {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!theApp.IsUsable()) return failure;
    return body();
  } catch (...) {
    return failure;
  }
}

// Rewrites the whole configuration file; a failure goes to the module log.
bool SaveWholeFile(CPlugInConfig& config) {
  if (config.Save()) return true;
  const DWORD error = GetLastError();
  if (config.IsPartial()) {
    QlLogError(_NCQlLogUtility::GetInstance(),
               "%s counts %d alert definitions, more than the %d the plug-in takes: not "
               "rewritten, so that none is lost. Mend its count first.\r\n",
               config.GetFilePath().c_str(), config.CountInFile(), kMaxAlertDefinitions);
  } else {
    QlLogError(_NCQlLogUtility::GetInstance(), "%s could not be written (error %lu)\r\n",
               config.GetFilePath().c_str(), static_cast<unsigned long>(error));
  }
  return false;
}

// The stored definition `alertId`, or an empty handle. The caller holds contentLock.
CSharedPtr<CAlertConfig> FindLocked(int alertId) REQUIRES_SHARED(contentLock) {
  CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
  if (!config) return CSharedPtr<CAlertConfig>();
  return config->FindAlert(alertId);
}

// Reads the file again under its write lock (see the top of this file); a failure goes to the
// module log and leaves the configuration as it was.
bool ReloadLocked(CPlugInConfig& config, const char* caller) REQUIRES(contentLock) {
  if (config.Reload()) return true;
  QlLogError(_NCQlLogUtility::GetInstance(), "%s: %s could not be read again (error %lu)\r\n",
             caller, config.GetFilePath().c_str(), static_cast<unsigned long>(GetLastError()));
  return false;
}

// The values the wizard changed, from `before` (the definition as the wizard was given it) to
// `edited`, set on `target`: a key that another process changed meanwhile and the wizard left
// alone keeps that change.
void ApplyEdits(const CAlertConfig& before, const CAlertConfig& edited, CAlertConfig& target) {
  std::string old;
  for (const auto& [name, value] : edited.Properties()) {
    if (!before.Properties().GetString(name, old) || old != value) {
      target.Properties().SetString(name, value);
    }
  }
}

}  // namespace

extern "C" {

int GetPlugInInfo(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // An empty text also when the plug-in did not start, so that the host never reads garbage.
  buffer[0] = '\0';
  return Guarded(
      0, [&] { return AfxLoadString(kPlugInDescription, buffer, static_cast<UINT>(size)); });
}

int InsertAlert(void) {
  return Guarded(kInsertNotLoaded, [] {
    CSharedPtr<CAlertConfig> alert = theApp.CreateAlertConfig();
    if (!alert) return kInsertNoDefinition;
    theWizardFlag.store(1, std::memory_order_relaxed);
    // A wizard that could not be shown ends like a cancelled one: nothing was entered.
    if (RunAlertWizard(alert, kWizardModeNew) != ID_WIZFINISH) return kInsertCancelled;
    if (!theApp.LoadPlugInConfig()) return kInsertNotLoaded;
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config) return kInsertNotLoaded;

    const win32::FileWriteLock fileLock(config->GetFilePath());
    const ContentWriter guard;
    const CPlugInConfig::Snapshot before = config->TakeSnapshot();
    if (!ReloadLocked(*config, "InsertAlert")) return kInsertNotLoaded;
    const int alertId = config->GetAlertCount() + 1;
    if (alertId > kMaxAlertDefinitions || config->IsPartial()) {
      QlLogError(_NCQlLogUtility::GetInstance(),
                 "InsertAlert: %s holds the most alert definitions the plug-in takes (%d)\r\n",
                 config->GetFilePath().c_str(), kMaxAlertDefinitions);
      config->Restore(before);
      return kInsertNotSaved;
    }
    alert->SetAlertId(alertId);
    alert->SetFilePath(config->GetFilePath());
    alert->SetSectionName(std::to_string(alertId));
    // Refused only when the identifiers no longer equal the positions; then the definition
    // would not be in the file that the save writes.
    if (!config->AddAlert(alert)) {
      config->Restore(before);
      return kInsertNotSaved;
    }
    // The whole-file save writes the new section with the new count in one replace. Saving the
    // section first, as a step of its own, would leave it beyond the count in the file of a
    // process killed between the two.
    if (!SaveWholeFile(*config)) {
      config->Restore(before);
      return kInsertNotSaved;
    }
    return alertId;
  });
}

int ModifyAlert(int alertId) {
  return Guarded(0, [alertId] {
    if (!theApp.LoadPlugInConfig()) return 0;
    CSharedPtr<CAlertConfig> stored;
    CSharedPtr<CAlertConfig> given;
    CSharedPtr<CAlertConfig> copy;
    {
      const core::ReaderLock guard(contentLock);
      stored = FindLocked(alertId);
      if (!stored) return 0;
      given = stored->Clone();
      copy = stored->Clone();
    }
    if (!given || !copy) return 0;
    theWizardFlag.store(1, std::memory_order_relaxed);
    if (RunAlertWizard(copy, kWizardModeModify) != ID_WIZFINISH) return 0;
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config) return 0;

    const win32::FileWriteLock fileLock(config->GetFilePath());
    const ContentWriter guard;
    // A deletion in this process while the wizard ran may have removed the definition or moved
    // it to another position: the edit goes to where it is now, or nowhere.
    const int currentId = stored->GetAlertId();
    if (!(config->FindAlert(currentId) == stored)) return 0;
    const CPlugInConfig::Snapshot before = config->TakeSnapshot();
    if (!ReloadLocked(*config, "ModifyAlert")) return 0;
    CSharedPtr<CAlertConfig> target = config->FindAlert(currentId);
    if (!target) {
      config->Restore(before);
      return 0;
    }
    if (target->IsSameAs(copy)) return 1;
    CSharedPtr<CAlertConfig> edited = target->Clone();
    if (!edited) {
      config->Restore(before);
      return 0;
    }
    ApplyEdits(*given, *copy, *edited);
    // The edited copy holds what the stored definition would after Assign, so its section is
    // the same text; the stored definition takes the values only once the file has them.
    if (!edited->Save()) {
      QlLogError(_NCQlLogUtility::GetInstance(),
                 "ModifyAlert: section %s of %s could not be written (error %lu)\r\n",
                 edited->GetSectionName().c_str(), edited->GetFilePath().c_str(),
                 static_cast<unsigned long>(GetLastError()));
      config->Restore(before);
      return 0;
    }
    target->Assign(edited);
    return 1;
  });
}

int DeleteAlert(int alertId) {
  return Guarded(0, [alertId] {
    if (!theApp.LoadPlugInConfig()) return 0;
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config) return 0;
    const win32::FileWriteLock fileLock(config->GetFilePath());
    const ContentWriter guard;
    const CPlugInConfig::Snapshot before = config->TakeSnapshot();
    if (!ReloadLocked(*config, "DeleteAlert")) return 0;
    CSharedPtr<CAlertConfig> alert = config->FindAlert(alertId);
    if (!alert) return 1;
    config->RemoveAlert(alert);
    if (!SaveWholeFile(*config)) {
      config->Restore(before);
      return 0;
    }
    return 1;
  });
}

int RealTimeAlert(unsigned int kind, const void* record, int alertId) {
  return Guarded(0, [&] {
    if (!theApp.LoadPlugInConfig()) return 0;
    thread_local KeptTarget kept;
    SyslogTarget target;
    // A kept target is a copy: using it needs no lock. A change that bumps the generation after
    // this load is one that the event came before.
    if (kept.Holds(alertId, contentGeneration.load(std::memory_order_acquire))) {
      kept.Get(&target);
    } else {
      // The list holds its definitions while the lock keeps writers out, so the definition is
      // read through the list's own handle instead of a counted copy.
      const core::ReaderLock guard(contentLock);
      const CPlugInConfig* config = theApp.LoadedPlugInConfig();
      if (config == nullptr) return 0;
      const auto* alert =
          dynamic_cast<const CSysLogAlertConfig*>(config->FindAlertBorrowed(alertId));
      if (alert == nullptr) return 0;
      target = ReadSyslogTarget(*alert);
      kept.Keep(alertId, contentGeneration.load(std::memory_order_relaxed), target);
    }
    return DispatchEvent(kind, record, target, theApp.GetResourceHolder());
  });
}

}  // extern "C"
