// CSysLogPage: page 3 of the wizard, the syslog server ("SysLogServer", stored as typed, blanks
// included) and its UDP port ("UDPPort").
//
// Next refuses a server that is empty or blank (message 206) and a port outside 1..65535
// (message 207), focusing the edit concerned. A port text that is no integer is refused before
// that by the platform's data exchange with its own message.
#pragma once

#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

class CSysLogPage : public CPlugInPropertyPage {
 public:
  CSysLogPage(CSharedPtr<CAlertConfig> config, WORD wizardMode);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void SaveSettings() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  CString server_;
  int port_ = 0;
};
