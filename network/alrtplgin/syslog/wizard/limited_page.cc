// CLimitedPage: page 2 of the wizard, the alert limits.
#include "network/alrtplgin/syslog/wizard/limited_page.h"

#include <utility>

#include "network/alrtplgin/syslog/wizard/page_support.h"
#include "platform/mfc/message_box.h"

namespace {

// Reads the limit from the definition when the window is created, keeps the enable state of the
// limit controls in step with the check box, and checks and writes the two numbers. Values pass
// from the definition into limitOn_, interval_ and maximum_, then into the controls through
// UpdateData(FALSE). They come back through UpdateData(TRUE) in Next, in the enable rule and in
// SaveSettings. SaveSettings reads the controls again, so it needs the page's window.
constexpr UINT kTemplate = 1062;
constexpr int kLimitBox = 1005;
constexpr int kIntervalEdit = 1072;
constexpr int kMaximumEdit = 1067;
constexpr int kIntervalSpin = 1056;
constexpr int kMaximumSpin = 1006;
// Everything that belongs to a limit: the edits, their arrows and their labels.
constexpr int kLimitControls[] = {kIntervalSpin, kMaximumSpin, kIntervalEdit,
                                  kMaximumEdit,  1037,         1036};
constexpr int kSpinLower = 0;
constexpr int kSpinUpper = 1000;
constexpr UINT kMaximumNotPositive = 22;
constexpr UINT kIntervalNotPositive = 23;

}  // namespace

// Routes a click on the limit box to OnClickLimit; OnControlNotify consults this table before it
// falls back to the base.
const mfc::CommandEntry<CLimitedPage> CLimitedPage::kMessageMap[] = {
    {BN_CLICKED, kLimitBox, &CLimitedPage::OnClickLimit},
};

CLimitedPage::CLimitedPage(CSharedPtr<CAlertConfig> config, WORD wizardMode)
    : CPlugInPropertyPage(kTemplate, std::move(config), wizardMode) {}

void CLimitedPage::DoDataExchange(CDataExchange* pDX) {
  CPlugInPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, kIntervalSpin, intervalSpin_);
  DDX_Control(pDX, kMaximumSpin, maximumSpin_);
  DDX_Check(pDX, kLimitBox, limitOn_);
  DDX_Text(pDX, kIntervalEdit, interval_);
  DDX_Text(pDX, kMaximumEdit, maximum_);
}

BOOL CLimitedPage::OnInitDialog() {
  CPlugInPropertyPage::OnInitDialog();
  intervalSpin_.SetBuddy(GetDlgItem(kIntervalEdit));
  maximumSpin_.SetBuddy(GetDlgItem(kMaximumEdit));
  intervalSpin_.SetRange(kSpinLower, kSpinUpper);
  maximumSpin_.SetRange(kSpinLower, kSpinUpper);
  const CProperties& properties = Config->Properties();
  properties.GetInt("MaxNum", maximum_);
  // Only a stored maximum above 0 turns the limit on; with the limit off both numbers are shown as
  // 0, whatever interval is stored.
  if (maximum_ > 0) {
    limitOn_ = TRUE;
    properties.GetInt("AlertInterval", interval_);
  } else {
    limitOn_ = FALSE;
    interval_ = 0;
    maximum_ = 0;
  }
  // Must come before ApplyEnableRule, which reads the check box back with UpdateData(TRUE); in the
  // other order that read would overwrite limitOn_ with the control's unset state.
  UpdateData(FALSE);
  ApplyEnableRule();
  return TRUE;
}

BOOL CLimitedPage::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPlugInPropertyPage::OnSetActive();
}

LRESULT CLimitedPage::OnWizardNext() {
  // An empty edit is filled with 0 first so that the integer exchange accepts it; with the limit
  // on, that 0 is then refused below with this page's own message.
  for (int id : {kIntervalEdit, kMaximumEdit}) {
    CWnd* edit = GetDlgItem(id);
    if (edit != nullptr && edit->GetWindowTextLength() == 0) edit->SetWindowText("0");
  }
  if (!UpdateData(TRUE)) return -1;
  // The interval is checked before the maximum, so with both at 0 only message 23 is shown; with
  // the limit off, any integers pass.
  if (limitOn_) {
    if (interval_ <= 0) {
      AfxMessageBox(kIntervalNotPositive, MB_ICONERROR);
      wizard::FocusControl(*this, kIntervalEdit);
      return -1;
    }
    if (maximum_ <= 0) {
      AfxMessageBox(kMaximumNotPositive, MB_ICONERROR);
      wizard::FocusControl(*this, kMaximumEdit);
      return -1;
    }
  }
  return CPlugInPropertyPage::OnWizardNext();
}

BOOL CLimitedPage::OnControlNotify(int controlId, UINT notifyCode) {
  return mfc::DispatchCommand(this, kMessageMap, controlId, notifyCode) ||
         CPlugInPropertyPage::OnControlNotify(controlId, notifyCode);
}

void CLimitedPage::OnClickLimit() { ApplyEnableRule(); }

void CLimitedPage::ApplyEnableRule() {
  // Reads the controls so that limitOn_ follows the box; both the init path and the click path
  // depend on this read.
  UpdateData(TRUE);
  wizard::EnableControls(*this, kLimitControls, limitOn_ != FALSE);
}

void CLimitedPage::SaveSettings() {
  UpdateData(TRUE);
  CProperties& properties = Config->Properties();
  // With the limit off the typed numbers are dropped: box off with 10 and 5 typed stores interval
  // 0 and maximum -1.
  properties.SetInt("AlertInterval", limitOn_ ? interval_ : 0);
  properties.SetInt("MaxNum", limitOn_ ? maximum_ : -1);
}
