// CWnd of the MFC stand-in.
#include "platform/mfc/window.h"

// An object standing for no window ignores the call. A null text clears the window's text.
void CWnd::SetWindowText(LPCSTR text) {
  if (m_hWnd != nullptr) m_hWnd->text = text != nullptr ? text : "";
}

void CWnd::GetWindowText(CString& text) const {
  text = m_hWnd != nullptr ? CString(m_hWnd->text) : CString();
}

int CWnd::GetWindowTextLength() const {
  return m_hWnd != nullptr ? static_cast<int>(m_hWnd->text.size()) : 0;
}

// Any command but SW_HIDE makes the window visible. The answer is the visibility before the call,
// not success.
BOOL CWnd::ShowWindow(int command) {
  if (m_hWnd == nullptr) return FALSE;
  const bool wasVisible = m_hWnd->visible;
  m_hWnd->visible = command != SW_HIDE;
  return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd != nullptr && m_hWnd->visible; }

// The answer is the earlier disabled state, so enabling a disabled window answers TRUE.
BOOL CWnd::EnableWindow(BOOL enable) {
  if (m_hWnd == nullptr) return FALSE;
  const bool wasDisabled = !m_hWnd->enabled;
  m_hWnd->enabled = enable != FALSE;
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && m_hWnd->enabled; }

// Focus is stored on the parent dialog's state. The previous holder is looked up by its number
// through the dialog, so an unmatched number gives nullptr.
CWnd* CWnd::SetFocus() {
  CWnd* dialog = GetParent();
  if (dialog == nullptr || dialog->m_hWnd == nullptr) return nullptr;
  mfc::WindowState* previous = dialog->m_hWnd->focus;
  dialog->m_hWnd->focus = m_hWnd;
  return previous != nullptr ? dialog->GetDlgItem(previous->id) : nullptr;
}

CWnd* CWnd::GetParent() const { return m_hWnd != nullptr ? m_hWnd->parent : nullptr; }

// The base class answers nullptr for every number.
CWnd* CWnd::GetDlgItem(int /*controlId*/) const { return nullptr; }

BOOL CWnd::OnControlNotify(int /*controlId*/, UINT /*notifyCode*/) { return FALSE; }
