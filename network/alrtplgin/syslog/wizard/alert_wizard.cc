// The alert configuration wizard, built and run.
#include "network/alrtplgin/syslog/wizard/alert_wizard.h"

#include <span>

#include "network/alrtplgin/syslog/wizard/alert_mode_page.h"
#include "network/alrtplgin/syslog/wizard/finish_page.h"
#include "network/alrtplgin/syslog/wizard/limited_page.h"
#include "network/alrtplgin/syslog/wizard/plugin_cfg_sheet.h"
#include "network/alrtplgin/syslog/wizard/sel_alert_type_page.h"
#include "network/alrtplgin/syslog/wizard/syslog_page.h"

namespace {

// Each listed type value is handed to WithdrawType before the pages are added.
constexpr int kWithdrawnForNew[] = {2, 3, 5};
constexpr int kWithdrawnForModify[] = {2, 3, 4, 5};

}  // namespace

// The sheet and its pages are locals, so they exist only while DoModal runs.
INT_PTR RunAlertWizard(const CSharedPtr<CAlertConfig>& config, WORD wizardMode) {
  CPlgInCfgSheet sheet;
  CSelAlertTypePage typePage(config, wizardMode);
  CAlertModePage modePage(config, wizardMode);
  CLimitedPage limitedPage(config, wizardMode);
  CSysLogPage sysLogPage(config, wizardMode);
  CFinishPage finishPage(config, wizardMode);
  // Any mode other than kWizardModeModify gets the new alert's list.
  const std::span<const int> withdrawn = wizardMode == kWizardModeModify
                                             ? std::span<const int>(kWithdrawnForModify)
                                             : std::span<const int>(kWithdrawnForNew);
  for (int type : withdrawn) typePage.WithdrawType(type);
  // The order in which pages are added is the order the wizard steps through them.
  sheet.AddPage(&typePage);
  sheet.AddPage(&modePage);
  sheet.AddPage(&limitedPage);
  sheet.AddPage(&sysLogPage);
  sheet.AddPage(&finishPage);
  sheet.SetWizardMode();
  return sheet.DoModal();
}
