// CFinishPage: page 4 of the wizard, completion.
#include "network/alrtplgin/syslog/wizard/finish_page.h"

#include <utility>

#include "network/alrtplgin/syslog/wizard/page_support.h"

namespace {

constexpr UINT kTemplate = 1054;
constexpr int kReportExistedBox = 1495;
constexpr int kReportExistedControls[] = {kReportExistedBox, 1022};

}  // namespace

CFinishPage::CFinishPage(CSharedPtr<CAlertConfig> config, WORD wizardMode)
    : CPlugInPropertyPage(kTemplate, std::move(config), wizardMode) {}

void CFinishPage::DoDataExchange(CDataExchange* pDX) {
  CPlugInPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, kReportExistedBox, reportExisted_);
}

BOOL CFinishPage::OnInitDialog() {
  CPlugInPropertyPage::OnInitDialog();
  int stored = 0;
  Config->Properties().GetInt("ReportExistedLogs", stored);
  reportExisted_ = stored != 0 ? TRUE : FALSE;
  UpdateData(FALSE);
  // In modify mode the box and its companion control are hidden. The stored value is still loaded
  // and saved back.
  if (WizardMode == kWizardModeModify) {
    wizard::ShowControls(*this, kReportExistedControls, false);
  }
  return TRUE;
}

BOOL CFinishPage::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CPlugInPropertyPage::OnSetActive();
}

BOOL CFinishPage::OnWizardFinish() {
  // Holds its own reference to the alert definition while every page writes into it.
  const CSharedPtr<CAlertConfig> keepAlive = Config;
  CPropertySheet* sheet = GetSheet();
  // Only pages whose window exists save. A page never shown writes nothing, and its keys keep
  // their earlier values. This page saves through the same loop.
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    auto* page = dynamic_cast<CPlugInPropertyPage*>(sheet->GetPage(i));
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->SaveSettings();
  }
  return CPlugInPropertyPage::OnWizardFinish();
}

void CFinishPage::SaveSettings() {
  // Reads the check box first, since this runs from Finish while the page is still showing.
  UpdateData(TRUE);
  Config->Properties().SetInt("ReportExistedLogs", reportExisted_ ? 1 : 0);
}
