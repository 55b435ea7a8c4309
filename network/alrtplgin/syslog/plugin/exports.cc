// The five exports of the syslog alert plug-in (see exports.h for their contract).
//
// The configuration's list of definitions and their property bags have no locks of their own
// (config/plugin_config.h). Here one reader-writer lock guards their contents: RealTimeAlert
// finds its definition and copies its target under the shared side; the exports that change or
// save the list take the exclusive side. The wizard never runs under the lock: it edits a
// definition that no other export can see (a new one, or a copy), and the result is merged in
// afterwards.
//
// RealTimeAlert runs once per event, so it keeps, per thread, the identifier and target of the
// definition it sent to last: finding it in the list and reading its property bag again costs a
// noticeable share of a send. Every exclusive section bumps a generation number, and a kept
// target is used only while the generation it was read in is still current, so a changed,
// deleted, renumbered or replaced definition is always looked up afresh. A hit takes no lock.
#include "network/alrtplgin/syslog/plugin/exports.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <type_traits>

#include "network/alrtplgin/syslog/plugin/event_dispatch.h"
#include "network/alrtplgin/syslog/plugin/module.h"
#include "network/alrtplgin/syslog/wizard/alert_wizard.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/resources.h"

namespace {

constexpr UINT kPlugInDescription = 205;

constexpr int kInsertCancelled = -1;
constexpr int kInsertNotLoaded = -2;
constexpr int kInsertNotSaved = -3;
constexpr int kInsertNoDefinition = -4;

std::shared_mutex& ContentLock() {
  static std::shared_mutex lock;
  return lock;
}

// Bumped under the exclusive side of ContentLock() by every section that may change the list or
// a definition.
std::atomic<unsigned long> contentGeneration{0};

// The exclusive side of ContentLock(), for a section that may change the list or a definition.
class ContentWriter {
 public:
  ContentWriter() : guard_(ContentLock()) {
    contentGeneration.fetch_add(1, std::memory_order_release);
  }

 private:
  std::unique_lock<std::shared_mutex> guard_;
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

// The stored definition `alertId`, or an empty handle. The caller holds ContentLock().
CSharedPtr<CAlertConfig> FindLocked(int alertId) {
  CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
  if (!config) return CSharedPtr<CAlertConfig>();
  return config->FindAlert(alertId);
}

}  // namespace

extern "C" {

int GetPlugInInfo(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // An empty text also when the plug-in did not start, so that the host never reads garbage.
  buffer[0] = '\0';
  return Guarded(0, [&] {
    return AfxLoadString(kPlugInDescription, buffer, static_cast<UINT>(size));
  });
}

int InsertAlert(void) {
  return Guarded(kInsertNotLoaded, [] {
    CSharedPtr<CAlertConfig> alert = theApp.CreateAlertConfig();
    if (!alert) return kInsertNoDefinition;
    // A wizard that could not be shown ends like a cancelled one: nothing was entered.
    if (RunAlertWizard(alert, kWizardModeNew) != ID_WIZFINISH) return kInsertCancelled;
    if (!theApp.LoadPlugInConfig()) return kInsertNotLoaded;

    const ContentWriter guard;
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config) return kInsertNotLoaded;
    const int alertId = config->GetAlertCount() + 1;
    alert->SetAlertId(alertId);
    alert->SetFilePath(config->GetFilePath());
    alert->SetSectionName(std::to_string(alertId));
    config->AddAlert(alert);
    const bool alertSaved = alert->Save();
    const bool fileSaved = config->Save();
    return alertSaved && fileSaved ? alertId : kInsertNotSaved;
  });
}

int ModifyAlert(int alertId) {
  return Guarded(0, [alertId] {
    if (!theApp.LoadPlugInConfig()) return 0;
    CSharedPtr<CAlertConfig> stored;
    CSharedPtr<CAlertConfig> copy;
    {
      std::shared_lock<std::shared_mutex> guard(ContentLock());
      stored = FindLocked(alertId);
      if (!stored) return 0;
      copy = stored->Clone();
    }
    if (!copy) return 0;
    if (RunAlertWizard(copy, kWizardModeModify) != ID_WIZFINISH) return 0;

    const ContentWriter guard;
    // A deletion while the wizard ran may have removed the definition or moved it to another
    // position: the edit goes to where it is now, or nowhere.
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config || !(config->FindAlert(stored->GetAlertId()) == stored)) return 0;
    if (stored->IsSameAs(copy)) return 1;
    copy->SetAlertId(stored->GetAlertId());
    copy->SetSectionName(stored->GetSectionName());
    copy->SetFilePath(stored->GetFilePath());
    stored->Assign(copy);
    return stored->Save() ? 1 : 0;
  });
}

int DeleteAlert(int alertId) {
  return Guarded(0, [alertId] {
    if (!theApp.LoadPlugInConfig()) return 0;
    const ContentWriter guard;
    CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
    if (!config) return 0;
    CSharedPtr<CAlertConfig> alert = config->FindAlert(alertId);
    if (!alert) return 1;
    config->RemoveAlert(alert);
    return config->Save() ? 1 : 0;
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
      // The list holds its definitions while the lock keeps writers out, so they are read
      // through the list's own handles instead of counted copies.
      std::shared_lock<std::shared_mutex> guard(ContentLock());
      const CPlugInConfig* config = theApp.LoadedPlugInConfig();
      if (config == nullptr) return 0;
      const CSysLogAlertConfig* alert = nullptr;
      for (const CSharedPtr<CAlertConfig>& listed : config->GetAlerts()) {
        const CAlertConfig* definition = listed.Get();
        if (definition != nullptr && definition->GetAlertId() == alertId) {
          alert = dynamic_cast<const CSysLogAlertConfig*>(definition);
          break;
        }
      }
      if (alert == nullptr) return 0;
      target = ReadSyslogTarget(*alert);
      kept.Keep(alertId, contentGeneration.load(std::memory_order_relaxed), target);
    }
    return DispatchEvent(kind, record, target, theApp.GetResourceHolder());
  });
}

}  // extern "C"
