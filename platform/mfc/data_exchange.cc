// Dialog data exchange of the MFC stand-in.
#include "platform/mfc/data_exchange.h"

#include <string>

#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/message_box.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/property_page.h"
#include "platform/mfc/resources.h"

namespace {

// The platform's own message in the language of the current resource library; like the other
// texts of the platform it ships with the platform, not with the application's resources.
struct PlatformText {
  int codePage;
  const char* utf8;
};
constexpr PlatformText kParseIntMessage[] = {
    {936, "请输入一个整数。"},
    {950, "請輸入一個整數。"},
};
constexpr const char* kParseIntDefault = "Please enter an integer.";

// Picks the table entry whose code page equals that of the current resource library and converts
// it from UTF-8 into that code page, the same code page Show tags the message box with; any code
// page without an entry gets the English default.
std::string ParseIntMessage() {
  const int codePage = mfc::ResourceCodePage(AfxGetResourceHandle());
  for (const PlatformText& text : kParseIntMessage) {
    if (text.codePage == codePage) return core::FromUtf8(text.utf8, codePage);
  }
  return kParseIntDefault;
}

}  // namespace

// Remembers the last control found so that Fail can move the focus to it; a number the page lacks
// leaves last_ at the control found before. Once the exchange has failed, every call answers
// nullptr, so every DDX_ call after the failure does nothing.
CWnd* CDataExchange::PrepareCtrl(int controlId) {
  if (failed_ || m_pDlgWnd == nullptr) return nullptr;
  CWnd* control = m_pDlgWnd->GetDlgItem(controlId);
  if (control != nullptr) last_ = control;
  return control;
}

void CDataExchange::Fail() {
  failed_ = true;
  if (last_ != nullptr) last_->SetFocus();
}

// A member that already has a window is left as it is, so binding happens once per page window.
// Binding needs a CPropertyPage, because the member is recorded in its bound_ list for
// DestroyPageWindow to detach.
void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control) {
  if (control.GetSafeHwnd() != nullptr) return;
  CWnd* window = pDX->PrepareCtrl(controlId);
  auto* page = dynamic_cast<CPropertyPage*>(pDX->m_pDlgWnd);
  if (window == nullptr || page == nullptr) return;
  control.Attach(window->GetSafeHwnd());
  page->bound_.push_back(&control);
}

void DDX_Text(CDataExchange* pDX, int controlId, CString& value) {
  CWnd* control = pDX->PrepareCtrl(controlId);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    control->GetWindowText(value);
  } else {
    control->SetWindowText(value);
  }
}

void DDX_Text(CDataExchange* pDX, int controlId, int& value) {
  CWnd* control = pDX->PrepareCtrl(controlId);
  if (control == nullptr) return;
  if (!pDX->m_bSaveAndValidate) {
    control->SetWindowText(std::to_string(value).c_str());
    return;
  }
  CString text;
  control->GetWindowText(text);
  // Blanks around the number are accepted, as the platform does for typed integers.
  if (!core::ParseDecimal(core::Trim(text.str()), &value)) {
    AfxMessageBox(ParseIntMessage().c_str());
    pDX->Fail();
  }
}

void DDX_Check(CDataExchange* pDX, int controlId, int& value) {
  CWnd* control = pDX->PrepareCtrl(controlId);
  if (control == nullptr) return;
  // A local CButton wraps the control's window only for this call and is detached again before it
  // goes out of scope; the same pattern serves the combo box and the time picker below.
  CButton box;
  box.Attach(control->GetSafeHwnd());
  if (pDX->m_bSaveAndValidate) {
    value = box.GetCheck();
  } else {
    box.SetCheck(value);
  }
  box.Detach();
}

void DDX_CBIndex(CDataExchange* pDX, int controlId, int& index) {
  CWnd* control = pDX->PrepareCtrl(controlId);
  if (control == nullptr) return;
  CComboBox list;
  list.Attach(control->GetSafeHwnd());
  if (pDX->m_bSaveAndValidate) {
    index = list.GetCurSel();
  } else {
    list.SetCurSel(index);
  }
  list.Detach();
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int controlId, CTime& value) {
  CWnd* control = pDX->PrepareCtrl(controlId);
  if (control == nullptr) return;
  CDateTimeCtrl picker;
  picker.Attach(control->GetSafeHwnd());
  if (pDX->m_bSaveAndValidate) {
    picker.GetTime(value);
  } else {
    picker.SetTime(value);
  }
  picker.Detach();
}
