// CPlugInPropertyPage: the base of the five pages of the alert configuration wizard. It holds the
// alert definition being edited and the wizard mode, and moves between pages through the current
// navigator (navigator.h).
//
// Pages, in sheet order: 0 alert type, 1 alert mode, 2 limits, 3 syslog server, 4 finish. Each
// page reads its keys of the definition when its window is created and writes them in
// `SaveSettings`, which the finish page calls on Finish for every page that was shown; a page that
// navigation skipped leaves the definition as it was.
//
// Next: a page runs its own checks first and answers -1 (stay) when they fail; otherwise it calls
// this base, which asks the current navigator for the next index, clamps it to the pages of the
// sheet, shows that page itself and answers -1 so that the sheet takes no step of its own. Back
// asks the navigator for the previous index unclamped (the first page offers no Back).
//
// Ownership: each page holds its own handle to the definition; the caller keeps one too and
// stores the definition after a Finish. Pages live on the caller's stack for one modal run.
#pragma once

#include <windows.h>

#include "network/alrtplgin/syslog/config/alert_config.h"
#include "network/alrtplgin/syslog/config/shared_ptr.h"
#include "platform/mfc/property_page.h"
#include "platform/mfc/property_sheet.h"

// Wizard modes.
inline constexpr WORD kWizardModeNew = 0;
inline constexpr WORD kWizardModeModify = 1;

class CPlugInPropertyPage : public CPropertyPage {
 public:
  CPlugInPropertyPage(UINT templateId, CSharedPtr<CAlertConfig> config, WORD wizardMode);
  ~CPlugInPropertyPage() override = default;

  // Writes the page's current values into the definition; the base writes nothing.
  virtual void SaveSettings();

  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

  CSharedPtr<CAlertConfig> Config;
  WORD WizardMode;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CPropertySheet* GetSheet() const { return static_cast<CPropertySheet*>(GetParent()); }
};
