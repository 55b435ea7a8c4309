// CSelAlertTypePage: page 0 of the wizard. The operator describes the alert and chooses what it
// reports on: the alert type and, for event-log alerts, the event type and level, for directory
// log alerts the log class. Next refuses an empty description and writes the page's five keys
// ("Describe", "AlertContent", "EventType", "EventLevel", "ADLogClass") at once.
//
// Constructing the page makes a new plain navigator the current one, so every run of the wizard
// starts with plain navigation.
//
// Alert types that the builder withdraws (WithdrawType) are taken out of the type list, with one
// exception: when an existing alert is modified, its stored type is kept in the list even when it
// is withdrawn. The type list is disabled in a modification, so the alert shows its own type and
// keeps it through the modification (a firewall-event alert, type 4, which only a new alert is
// offered, stays one).
#pragma once

#include <vector>

#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

class CSelAlertTypePage : public CPlugInPropertyPage {
 public:
  CSelAlertTypePage(CSharedPtr<CAlertConfig> config, WORD wizardMode);

  // Takes the alert type `value` out of the type list (see above); call before the run.
  void WithdrawType(int value);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnControlNotify(int controlId, UINT notifyCode) override;
  void SaveSettings() override;

  std::vector<int> WithdrawnTypes;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnSelChangeAlertType();
  void ApplyVisibility();

  static const mfc::CommandEntry<CSelAlertTypePage> kMessageMap[];

  CComboBox eventTypeList_;
  CComboBox eventLevelList_;
  CComboBox alertTypeList_;
  CComboBox logClassList_;
  CString description_;
  int alertTypeIndex_ = -1;
  int eventTypeIndex_ = -1;
  int eventLevelIndex_ = -1;
  int logClassIndex_ = -1;
};
