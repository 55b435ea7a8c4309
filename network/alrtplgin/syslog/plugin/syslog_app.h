// CSysLogApp: the application object of the syslog alert plug-in. Beyond what every alert
// plug-in does (alert_win_app.h) it makes syslog alert definitions and owns the event catalogue.
//
// The catalogue is created with the application object, registers the catalogue files of the
// installation folder then, and answers in code page 1252 ("Kindlist.inf") unless switched.
//
// Thread safety: as CAlertWinApp; the catalogue has its own lock (resource_holder.h).
#pragma once

#include "network/alrtplgin/syslog/plugin/alert_win_app.h"
#include "network/alrtplgin/syslog/resources/resource_holder.h"

class CSysLogApp : public CAlertWinApp {
 public:
  CSysLogApp() = default;
  ~CSysLogApp() override = default;

  // A new CSysLogAlertConfig with every default; empty when memory runs out.
  CSharedPtr<CAlertConfig> CreateAlertConfig() override;

  CResourceHolder& GetResourceHolder() { return resourceHolder_; }

 private:
  CResourceHolder resourceHolder_;
};
