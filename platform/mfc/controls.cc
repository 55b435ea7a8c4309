// Controls of the MFC stand-in.
#include "platform/mfc/controls.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/text.h"

namespace {

// A person can only work a control that has a window and is both visible and enabled.
bool Workable(const mfc::WindowState* window) {
  return window != nullptr && window->visible && window->enabled;
}

// A person's action lands on the control: it takes the focus and its dialog hears of it.
void Notify(CWnd& control, UINT code) {
  // Focus moves first, then the parent dialog hears the control's ID and code. A control without a
  // parent only takes the focus.
  control.SetFocus();
  CWnd* dialog = control.GetParent();
  if (dialog != nullptr) dialog->OnControlNotify(control.GetDlgCtrlID(), code);
}

// A number a person typed: blanks around it do not count.
bool ParseInt(std::string_view text, int* value) {
  return core::ParseDecimal(core::Trim(text), value);
}

int Clamp(int value, int lower, int upper) {
  // std::clamp needs lower <= upper, so the bounds are ordered first. For example, Clamp(15, 10,
  // 0) becomes clamp(15, 0, 10), which gives 10.
  return std::clamp(value, std::min(lower, upper), std::max(lower, upper));
}

}  // namespace

bool CEdit::UserType(std::string_view text) {
  if (!Workable(m_hWnd)) return false;
  // std::all_of is true for empty text, so a number edit takes "" but refuses a sign or blanks.
  if ((m_hWnd->flags & mfc::kControlNumber) != 0 &&
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  m_hWnd->text.assign(text);
  Notify(*this, EN_CHANGE);
  return true;
}

int CButton::GetCheck() const { return m_hWnd != nullptr ? m_hWnd->check : 0; }

void CButton::SetCheck(int check) {
  if (m_hWnd != nullptr) m_hWnd->check = check;
}

bool CButton::UserClick() {
  if (!Workable(m_hWnd)) return false;
  // From 1 a check box goes to 0, and from any other value to 1. Push buttons keep their check
  // value.
  if (m_hWnd->kind == mfc::ControlKind::kCheckBox) m_hWnd->check = m_hWnd->check == 1 ? 0 : 1;
  Notify(*this, BN_CLICKED);
  return true;
}

int CComboBox::GetCount() const {
  return m_hWnd != nullptr ? static_cast<int>(m_hWnd->items.size()) : CB_ERR;
}

int CComboBox::AddString(LPCSTR text) {
  if (m_hWnd == nullptr) return CB_ERR;
  // A null text is stored as an empty item with item data 0.
  m_hWnd->items.push_back({text != nullptr ? text : "", 0});
  return static_cast<int>(m_hWnd->items.size()) - 1;
}

int CComboBox::DeleteString(UINT index) {
  if (m_hWnd == nullptr || index >= m_hWnd->items.size()) return CB_ERR;
  m_hWnd->items.erase(m_hWnd->items.begin() + index);
  const int removed = static_cast<int>(index);
  // The selection follows its item. For example, with curSel 3, deleting item 1 gives curSel 2,
  // and deleting item 3 gives CB_ERR.
  if (m_hWnd->curSel == removed) {
    m_hWnd->curSel = CB_ERR;
  } else if (m_hWnd->curSel > removed) {
    --m_hWnd->curSel;
  }
  return static_cast<int>(m_hWnd->items.size());
}

void CComboBox::ResetContent() {
  if (m_hWnd == nullptr) return;
  m_hWnd->items.clear();
  m_hWnd->curSel = CB_ERR;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
  // The failure answer is CB_ERR cast to DWORD_PTR, so item data equal to that value cannot be
  // told from a wrong index.
  if (m_hWnd == nullptr || index < 0 || index >= GetCount()) return static_cast<DWORD_PTR>(CB_ERR);
  return m_hWnd->items[static_cast<std::size_t>(index)].data;
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
  if (m_hWnd == nullptr || index < 0 || index >= GetCount()) return CB_ERR;
  m_hWnd->items[static_cast<std::size_t>(index)].data = data;
  return 0;
}

void CComboBox::GetLBText(int index, CString& text) const {
  text = (m_hWnd == nullptr || index < 0 || index >= GetCount())
             ? CString()
             : CString(m_hWnd->items[static_cast<std::size_t>(index)].text);
}

int CComboBox::GetCurSel() const { return m_hWnd != nullptr ? m_hWnd->curSel : CB_ERR; }

int CComboBox::SetCurSel(int index) {
  if (m_hWnd == nullptr) return CB_ERR;
  // Any index outside 0..count-1, including -1, clears the selection.
  if (index < 0 || index >= GetCount()) {
    m_hWnd->curSel = CB_ERR;
    return CB_ERR;
  }
  m_hWnd->curSel = index;
  return index;
}

bool CComboBox::UserSelect(int index) {
  // Choosing the item that is already selected still notifies CBN_SELCHANGE.
  if (!Workable(m_hWnd) || index < 0 || index >= GetCount()) return false;
  m_hWnd->curSel = index;
  Notify(*this, CBN_SELCHANGE);
  return true;
}

BOOL CDateTimeCtrl::GetTime(CTime& time) const {
  if (m_hWnd == nullptr) return FALSE;
  time = m_hWnd->time;
  return TRUE;
}

BOOL CDateTimeCtrl::SetTime(const CTime& time) {
  if (m_hWnd == nullptr) return FALSE;
  m_hWnd->time = time;
  return TRUE;
}

bool CDateTimeCtrl::UserSetTime(int hour, int minute, int second) {
  if (!Workable(m_hWnd) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return false;
  }
  const CTime& day = m_hWnd->time;
  // The new CTime reads the old date fields through `day` before the assignment replaces the value
  // `day` refers to. Only the time of day changes.
  m_hWnd->time = CTime(day.GetYear(), day.GetMonth(), day.GetDay(), hour, minute, second);
  Notify(*this, DTN_DATETIMECHANGE);
  return true;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  if (m_hWnd == nullptr) return nullptr;
  mfc::WindowState* previous = m_hWnd->buddy;
  // A null buddy removes the link. The previous buddy's object is found again through the dialog
  // by its window ID, so the answer is nullptr without a previous buddy or without a parent.
  m_hWnd->buddy = buddy != nullptr ? buddy->m_hWnd : nullptr;
  CWnd* dialog = GetParent();
  return previous != nullptr && dialog != nullptr ? dialog->GetDlgItem(previous->id) : nullptr;
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
  if (m_hWnd == nullptr) return;
  m_hWnd->lower = lower;
  m_hWnd->upper = upper;
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  lower = m_hWnd != nullptr ? m_hWnd->lower : 0;
  upper = m_hWnd != nullptr ? m_hWnd->upper : 0;
}

int CSpinButtonCtrl::GetPos() const {
  if (m_hWnd == nullptr) return 0;
  // If the buddy's text parses, it wins over the stored position, and the result is clamped either
  // way. With range 0..10, a buddy reading "25" gives 10 and "abc" gives the stored position.
  int pos = m_hWnd->pos;
  if (m_hWnd->buddy != nullptr) {
    int typed = 0;
    if (ParseInt(m_hWnd->buddy->text, &typed)) pos = typed;
  }
  return Clamp(pos, m_hWnd->lower, m_hWnd->upper);
}

int CSpinButtonCtrl::SetPos(int pos) {
  if (m_hWnd == nullptr) return 0;
  // The previous position comes from GetPos, so it reflects the buddy's text. The new clamped
  // position then overwrites whatever was typed there.
  const int previous = GetPos();
  m_hWnd->pos = Clamp(pos, m_hWnd->lower, m_hWnd->upper);
  if (m_hWnd->buddy != nullptr) m_hWnd->buddy->text = std::to_string(m_hWnd->pos);
  return previous;
}

bool CSpinButtonCtrl::UserStep(int steps) {
  if (!Workable(m_hWnd)) return false;
  // The up arrow moves towards `upper`, whichever way round the range is.
  const int direction = m_hWnd->upper >= m_hWnd->lower ? 1 : -1;
  // With range 10..0, position 5 and steps 2, direction is -1 and SetPos(3) results. The dialog is
  // notified even when the position is stuck at an end.
  SetPos(GetPos() + steps * direction);
  Notify(*this, UDN_DELTAPOS);
  return true;
}

namespace mfc {

std::unique_ptr<CWnd> NewControlObject(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEdit:
      return std::make_unique<CEdit>();
    case ControlKind::kComboBox:
      return std::make_unique<CComboBox>();
    case ControlKind::kCheckBox:
    case ControlKind::kPushButton:
      return std::make_unique<CButton>();
    case ControlKind::kTimePicker:
      return std::make_unique<CDateTimeCtrl>();
    case ControlKind::kUpDown:
      return std::make_unique<CSpinButtonCtrl>();
    case ControlKind::kLabel:
    case ControlKind::kGroupBox:
      break;
  }
  // Labels and group boxes get CStatic, as does any value the switch does not name.
  return std::make_unique<CStatic>();
}

// Works `window` through a temporary object of the kind's own class, whatever the class of the
// object the caller holds (a member bound by DDX_Control may be of any class).
template <class Control, class Action>
bool Work(WindowState* window, Action action) {
  Control control;
  control.Attach(window);
  const bool done = action(control);
  // The window is detached again after the action, whatever the action answered.
  control.Detach();
  return done;
}

bool UserInput(CWnd& control, std::string_view value) {
  WindowState* window = control.GetSafeHwnd();
  if (window == nullptr) return false;
  switch (window->kind) {
    case ControlKind::kEdit:
      return Work<CEdit>(window, [&](CEdit& edit) { return edit.UserType(value); });
    case ControlKind::kComboBox: {
      int index = 0;
      return ParseInt(value, &index) &&
             Work<CComboBox>(window, [&](CComboBox& list) { return list.UserSelect(index); });
    }
    case ControlKind::kCheckBox: {
      const std::string_view wanted = core::Trim(value);
      if ((wanted != "0" && wanted != "1") || !Workable(window)) return false;
      // Workable is checked first, so a hidden or disabled box refuses even when it already
      // matches. A box that already matches answers true without a click or a notification.
      if (window->check == (wanted == "1" ? 1 : 0)) return true;
      return Work<CButton>(window, [](CButton& box) { return box.UserClick(); });
    }
    case ControlKind::kPushButton:
      return Work<CButton>(window, [](CButton& button) { return button.UserClick(); });
    case ControlKind::kTimePicker: {
      int hour = 0, minute = 0, second = 0;
      char tail = 0;
      const std::string text(core::Trim(value));
      // The trailing %c makes any text after the seconds produce a count of 4. "12:30:00x" and
      // "12:30" are refused here, and UserSetTime checks the ranges.
      if (std::sscanf(text.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &tail) != 3) {
        return false;
      }
      return Work<CDateTimeCtrl>(
          window, [&](CDateTimeCtrl& picker) { return picker.UserSetTime(hour, minute, second); });
    }
    case ControlKind::kUpDown: {
      int steps = 0;
      return ParseInt(value, &steps) && Work<CSpinButtonCtrl>(window, [&](CSpinButtonCtrl& spin) {
               return spin.UserStep(steps);
             });
    }
    case ControlKind::kLabel:
    case ControlKind::kGroupBox:
      break;
  }
  // Labels and group boxes cannot be worked.
  return false;
}

}  // namespace mfc
