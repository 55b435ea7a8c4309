// Probes of the test plug-in library "AlertProbe" (the plug-in's own objects and exports under
// another name): one appends a definition of the base alert class, which the syslog plug-in never
// loads from its file, so that a test can hand an event to a definition that is not a syslog one;
// one reads the module's wizard flag.
#include <new>

#include "network/alrtplgin/syslog/plugin/module.h"
#include "platform/mfc/module_state.h"

// Appends a base definition whose properties point at 127.0.0.1:`port`, as a syslog one would;
// answers its identifier, or -1 when the configuration cannot be loaded.
extern "C" __attribute__((visibility("default"))) int ProbeAppendBaseAlert(int port) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!theApp.LoadPlugInConfig()) return -1;
  CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
  CSharedPtr<CAlertConfig> alert(new (std::nothrow) CAlertConfig);
  if (!alert) return -1;
  const int alertId = config->GetAlertCount() + 1;
  alert->SetAlertId(alertId);
  alert->Properties().SetString("SysLogServer", "127.0.0.1");
  alert->Properties().SetInt("UDPPort", port);
  return config->AddAlert(alert) ? alertId : -1;
}

// The module's wizard flag.
extern "C" __attribute__((visibility("default"))) int ProbeWizardFlag() {
  return theWizardFlag.load();
}
