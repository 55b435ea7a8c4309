// CPlugInPropertyPage: the base of the wizard's pages.
#include "network/alrtplgin/syslog/wizard/plugin_property_page.h"

#include <algorithm>
#include <utility>

#include "network/alrtplgin/syslog/wizard/navigator.h"

// Implements the shared page behaviour: the constructor stores the definition handle and the mode,
// and SaveSettings writes nothing. Next and Back ask the current navigator for the target index,
// or step by one when there is none. They then show that page themselves and return -1, so the
// sheet does not move again.
CPlugInPropertyPage::CPlugInPropertyPage(UINT templateId, CSharedPtr<CAlertConfig> config,
                                         WORD wizardMode)
    : CPropertyPage(templateId), Config(std::move(config)), WizardMode(wizardMode) {}

void CPlugInPropertyPage::SaveSettings() {}

void CPlugInPropertyPage::DoDataExchange(CDataExchange* pDX) { CPropertyPage::DoDataExchange(pDX); }

LRESULT CPlugInPropertyPage::OnWizardNext() {
  CPropertySheet* sheet = GetSheet();
  const CSharedPtr<CNavigator> navigator = GetCurrentNavigator();
  const int current = sheet->GetActiveIndex();
  // Without a navigator (no alert type page made one) the wizard steps plainly.
  const int next = navigator ? navigator->NextPage(this, current) : current + 1;
  // Clamping keeps a navigator answer past the end on the last page: 99 with five pages shows
  // index 4.
  sheet->SetActivePage(std::clamp(next, 0, sheet->GetPageCount() - 1));
  return -1;
}

LRESULT CPlugInPropertyPage::OnWizardBack() {
  CPropertySheet* sheet = GetSheet();
  const CSharedPtr<CNavigator> navigator = GetCurrentNavigator();
  const int current = sheet->GetActiveIndex();
  sheet->SetActivePage(navigator ? navigator->PrevPage(this, current) : current - 1);
  return -1;
}
