// CPropertyPage of the MFC stand-in.
#include "platform/mfc/property_page.h"

#include "platform/mfc/module_state.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/resources.h"

namespace {

// Only kinds a person can tab to count, and only while visible and enabled; labels, group boxes
// and up-down arrows never take the focus.
bool TakesFocus(const mfc::WindowState& window) {
  switch (window.kind) {
    case mfc::ControlKind::kEdit:
    case mfc::ControlKind::kComboBox:
    case mfc::ControlKind::kCheckBox:
    case mfc::ControlKind::kPushButton:
    case mfc::ControlKind::kTimePicker:
      return window.visible && window.enabled;
    default:
      return false;
  }
}

}  // namespace

CPropertyPage::CPropertyPage(UINT templateId) : templateId_(templateId) {}

CPropertyPage::~CPropertyPage() { DestroyPageWindow(); }

// Without a page window there are no controls to exchange with, so the answer is FALSE; a failed
// DDX_ call also gives FALSE.
BOOL CPropertyPage::UpdateData(BOOL saveAndValidate) {
  if (m_hWnd == nullptr) return FALSE;
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return exchange.Failed() ? FALSE : TRUE;
}

void CPropertyPage::DoDataExchange(CDataExchange* /*pDX*/) {}

// Loads the members into the newly built controls; returning TRUE lets CreatePageWindow give the
// focus to the first reachable control.
BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// The first activation after the window is built skips loading because OnInitDialog has just done
// it; every later activation loads the members again.
BOOL CPropertyPage::OnSetActive() {
  if (firstSetActive_) {
    firstSetActive_ = false;
  } else {
    UpdateData(FALSE);
  }
  return TRUE;
}

// Leaving a page saves its controls into the members; FALSE when a DDX_ call failed.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

LRESULT CPropertyPage::OnWizardNext() { return 0; }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

// -1 is never found, so labels cannot be addressed; among duplicate numbers the first in template
// order would win.
CWnd* CPropertyPage::GetDlgItem(int controlId) const {
  if (controlId == -1) return nullptr;
  for (const std::unique_ptr<CWnd>& control : controls_) {
    if (control->GetDlgCtrlID() == controlId) return control.get();
  }
  return nullptr;
}

CWnd* CPropertyPage::GetFocusControl() const {
  if (window_ == nullptr || window_->focus == nullptr) return nullptr;
  for (const std::unique_ptr<CWnd>& control : controls_) {
    if (control->GetSafeHwnd() == window_->focus) return control.get();
  }
  return nullptr;
}

bool CPropertyPage::CreatePageWindow(CPropertySheet* sheet, std::string* error) {
  // A page that already has a window keeps it, so calling this again changes nothing.
  if (m_hWnd != nullptr) return true;
  mfc::DialogTemplate dialog;
  // A template set on the page takes precedence over looking one up in the resource library.
  if (indirect_) {
    dialog = *indirect_;
  } else if (!mfc::FindDialogTemplate(AfxGetResourceHandle(), templateId_, &dialog, error)) {
    return false;
  }
  window_ = std::make_unique<mfc::WindowState>();
  window_->id = static_cast<int>(templateId_);
  window_->text = dialog.caption;
  window_->visible = false;
  window_->parent = sheet;
  window_->x = dialog.x;
  window_->y = dialog.y;
  window_->width = dialog.width;
  window_->height = dialog.height;
  Attach(window_.get());
  caption_ = dialog.caption;
  codePage_ = mfc::ResourceCodePage(AfxGetResourceHandle());
  // The current time is read once, so every time picker on the page starts with the same time.
  const CTime now = CTime::GetCurrentTime();
  for (const mfc::DialogControl& control : dialog.controls) {
    auto window = std::make_unique<mfc::WindowState>();
    window->kind = control.kind;
    window->id = control.id;
    window->text = control.caption;
    window->visible = (control.flags & mfc::kControlHidden) == 0;
    window->enabled = (control.flags & mfc::kControlDisabled) == 0;
    window->flags = control.flags;
    window->x = control.x;
    window->y = control.y;
    window->width = control.width;
    window->height = control.height;
    window->parent = this;
    for (const std::string& item : control.items) window->items.push_back({item, 0});
    window->time = now;
    // The window state is owned by controlWindows_ and the control object by controls_; both are
    // filled in template order, so entry i of each belongs to the same control.
    std::unique_ptr<CWnd> object = mfc::NewControlObject(control.kind);
    object->Attach(window.get());
    controlWindows_.push_back(std::move(window));
    controls_.push_back(std::move(object));
  }
  // Set before OnInitDialog so that the first OnSetActive after creation skips the reload.
  firstSetActive_ = true;
  if (OnInitDialog()) {
    // As the dialog manager does: the first control a person can reach gets the focus.
    for (const std::unique_ptr<mfc::WindowState>& window : controlWindows_) {
      if (TakesFocus(*window)) {
        window_->focus = window.get();
        break;
      }
    }
  }
  return true;
}

void CPropertyPage::DestroyPageWindow() {
  // Bound members are detached before the window states they point at are freed, and the control
  // objects are cleared before their window states.
  for (CWnd* member : bound_) member->Detach();
  bound_.clear();
  controls_.clear();
  controlWindows_.clear();
  window_.reset();
  Detach();
  // Reset so that a page whose window is built again again skips its first reload.
  firstSetActive_ = true;
}
