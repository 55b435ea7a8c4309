// CSysLogPage: page 3 of the wizard, the syslog server.
#include "network/alrtplgin/syslog/wizard/syslog_page.h"

#include <string>
#include <utility>

#include "network/alrtplgin/syslog/wizard/page_support.h"
#include "platform/core/text.h"
#include "platform/mfc/message_box.h"

namespace {

// Loads the server and port of a syslog definition into two edits, checks them on Next and writes
// them back unchanged. The checks run after UpdateData(TRUE). A port that is no integer is
// therefore refused by the exchange first, then a blank server, then a port out of range.
constexpr UINT kTemplate = 1017;
constexpr int kServerEdit = 1073;
constexpr int kPortEdit = 1074;
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
constexpr UINT kNoServerMessage = 206;
constexpr UINT kBadPortMessage = 207;

}  // namespace

CSysLogPage::CSysLogPage(CSharedPtr<CAlertConfig> config, WORD wizardMode)
    : CPlugInPropertyPage(kTemplate, std::move(config), wizardMode) {}

void CSysLogPage::DoDataExchange(CDataExchange* pDX) {
  CPlugInPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, kServerEdit, server_);
  DDX_Text(pDX, kPortEdit, port_);
}

BOOL CSysLogPage::OnInitDialog() {
  CPlugInPropertyPage::OnInitDialog();
  // The keys are those of a syslog alert definition; a definition of the base class lacks them
  // and shows an empty server and port 0.
  const CProperties& properties = Config->Properties();
  std::string server;
  properties.GetString("SysLogServer", server);
  server_ = CString(server);
  properties.GetInt("UDPPort", port_);
  UpdateData(FALSE);
  return TRUE;
}

BOOL CSysLogPage::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPlugInPropertyPage::OnSetActive();
}

LRESULT CSysLogPage::OnWizardNext() {
  if (!UpdateData(TRUE)) return -1;
  // Only the check trims: a server typed as " host " passes and is stored with its blanks.
  if (core::Trim(server_.str()).empty()) {
    AfxMessageBox(kNoServerMessage, MB_ICONERROR);
    wizard::FocusControl(*this, kServerEdit);
    return -1;
  }
  // Inclusive range: 1 and 65535 pass, while 0 and 65536 are refused with message 207.
  if (port_ < kLowestPort || port_ > kHighestPort) {
    AfxMessageBox(kBadPortMessage, MB_ICONERROR);
    wizard::FocusControl(*this, kPortEdit);
    return -1;
  }
  return CPlugInPropertyPage::OnWizardNext();
}

void CSysLogPage::SaveSettings() {
  UpdateData(TRUE);
  CProperties& properties = Config->Properties();
  properties.SetString("SysLogServer", server_.str());
  properties.SetInt("UDPPort", port_);
}
