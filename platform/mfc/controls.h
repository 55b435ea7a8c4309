// Controls of the MFC stand-in: the objects that stand for the controls of a dialog template
// (static text, edit, check box and push button, drop-down list with item data, time picker,
// up-down control with buddy and range), and the operations of a person working them.
//
// Operations from code (SetCurSel, SetCheck, SetTime, ...) change the window state and notify
// nobody. The User* operations are what a person does at a display: they are refused (false) on a
// hidden or disabled control, change the state as the real control would, move the focus there and
// notify the dialog (window.h). Every control operation on an object that stands for no window
// does nothing and answers the failure value.
//
// Thread safety: none; see window.h.
#pragma once

#include <memory>
#include <string_view>

#include "platform/mfc/window.h"

class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  // A person replaces the text. An edit with the template flag NUMBER takes digits only.
  bool UserType(std::string_view text);
};

// Check box or push button, as the template says.
class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
  // A check box toggles between clear and checked; both kinds notify BN_CLICKED.
  bool UserClick();
};

class CComboBox : public CWnd {
 public:
  int GetCount() const;
  // Appends an item; answers its index.
  int AddString(LPCSTR text);
  // Removes an item; answers the number of items left, CB_ERR for a wrong index. The selection
  // follows its item and is cleared when that item goes.
  int DeleteString(UINT index);
  void ResetContent();
  // CB_ERR for a wrong index.
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  void GetLBText(int index, CString& text) const;
  // CB_ERR when nothing is selected.
  int GetCurSel() const;
  // -1 clears the selection; a wrong index clears it too and answers CB_ERR.
  int SetCurSel(int index);
  // A person chooses the item at `index`; notifies CBN_SELCHANGE.
  bool UserSelect(int index);
};

class CDateTimeCtrl : public CWnd {
 public:
  BOOL GetTime(CTime& time) const;
  BOOL SetTime(const CTime& time);
  // A person sets the time of day (the date stays); notifies DTN_DATETIMECHANGE.
  bool UserSetTime(int hour, int minute, int second);
};

// With a buddy, the position is the buddy's text read as a number (clamped to the range), and
// stepping writes the new position into the buddy, as UDS_SETBUDDYINT does.
class CSpinButtonCtrl : public CWnd {
 public:
  CWnd* SetBuddy(CWnd* buddy);
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int GetPos() const;
  int SetPos(int pos);
  // A person presses an arrow `steps` times (negative: down). The position stops at the range's
  // ends; the range limits only the arrows, never what is typed into the buddy.
  bool UserStep(int steps);
};

namespace mfc {

// The object class that stands for a control of this kind (CComboBox for kComboBox, ...).
std::unique_ptr<CWnd> NewControlObject(ControlKind kind);

// A person works a control, the input given as text in the dialog's code page:
//   edit           the new text
//   drop-down list the index of the item to choose (0-based)
//   check box      "1" to have it checked, "0" to have it clear (clicked only when that changes)
//   push button    anything: a click
//   time picker    "h:m:s"
//   up-down        a signed number of arrow presses ("+1", "-3")
// False when the control refuses it (hidden, disabled, a wrong value) or cannot be worked
// (static text, frames).
[[nodiscard]] bool UserInput(CWnd& control, std::string_view value);

}  // namespace mfc
