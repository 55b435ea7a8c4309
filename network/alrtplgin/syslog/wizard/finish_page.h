// CFinishPage: page 4 of the wizard. The operator says whether logs that exist already are to be
// reported too ("ReportExistedLogs"; the box and its note are hidden when an existing alert is
// modified, which keeps the stored value), and Finish completes the wizard.
//
// Finish writes the values of every page whose window was created (every page shown in this run)
// in sheet order, through the pages' SaveSettings; pages that navigation skipped leave the
// definition as it was. The page holds its own handle to the definition during the save.
#pragma once

#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

class CFinishPage : public CPlugInPropertyPage {
 public:
  CFinishPage(CSharedPtr<CAlertConfig> config, WORD wizardMode);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  void SaveSettings() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  int reportExisted_ = FALSE;
};
