// CLimitedPage: page 2 of the wizard, how many alerts are raised and how often.
//
// With the limit on, "AlertInterval" is the interval and "MaxNum" the maximum number of alerts;
// with it off they are stored as 0 and -1. A stored "MaxNum" above 0 turns the limit on. The two
// edits have up-down arrows over 0..1000; typed values above 1000 are taken as they are.
//
// Next fills an edit left empty with "0", then, with the limit on, refuses an interval of 0 or
// less (message 23) and then a maximum of 0 or less (message 22), focusing the edit concerned.
#pragma once

#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

class CLimitedPage : public CPlugInPropertyPage {
 public:
  CLimitedPage(CSharedPtr<CAlertConfig> config, WORD wizardMode);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnControlNotify(int controlId, UINT notifyCode) override;
  void SaveSettings() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnClickLimit();
  void ApplyEnableRule();

  static const mfc::CommandEntry<CLimitedPage> kMessageMap[];

  int limitOn_ = FALSE;
  int interval_ = 0;
  int maximum_ = 0;
  CSpinButtonCtrl intervalSpin_;
  CSpinButtonCtrl maximumSpin_;
};
