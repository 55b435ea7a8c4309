// Windows of the MFC stand-in: the headless window state and CWnd, the object that stands for one
// window.
//
// A window is a plain `mfc::WindowState`: every property a display would show (text, items,
// selection, check, time, range, visibility, enabling) is a public field that tests read and set.
// Dialog pages create one state per control of their template when they are first shown and
// destroy them with their window. A `CWnd` (and the control classes of controls.h) is a thin
// object over such a state, as an MFC object is over its window handle: `m_hWnd` is the state, or
// nullptr while the object stands for no window. Several objects may stand for the same window
// (the page's own one and a member bound by DDX_Control); the state belongs to the page.
//
// Notifications. A control that a person works (controls.h, the User* operations) tells its
// dialog through `OnControlNotify` (control number, notification code), the headless form of
// WM_COMMAND and WM_NOTIFY. Setting a property from code notifies nobody, as in Win32.
//
// Focus is kept per dialog: `SetFocus` makes a control the focused one of the dialog that holds
// it.
//
// Thread safety: none; windows belong to the thread that runs the dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime_value.h"
#include "platform/mfc/dialog_template.h"

typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;

#define SW_HIDE 0
#define SW_SHOW 5

// Notification codes of the controls.
#define BN_CLICKED 0u
#define CBN_SELCHANGE 1u
#define EN_CHANGE 0x0300u
#define DTN_DATETIMECHANGE static_cast<UINT>(-759)
#define UDN_DELTAPOS static_cast<UINT>(-722)

// Answers of combo box operations that fail.
#define CB_ERR (-1)

class CWnd;

namespace mfc {

struct ComboItem {
  std::string text;
  DWORD_PTR data = 0;
};

struct WindowState {
  ControlKind kind = ControlKind::kLabel;  // for a dialog's own state: unused
  int id = -1;
  std::string text;  // caption, or the text of an edit
  bool visible = true;
  bool enabled = true;
  unsigned flags = 0;  // ControlFlag bits of the template
  int x = 0, y = 0, width = 0, height = 0;
  CWnd* parent = nullptr;  // the dialog that holds the control; nullptr for a dialog

  // Combo boxes.
  std::vector<ComboItem> items;
  int curSel = CB_ERR;
  // Check boxes: 0 clear, 1 checked, 2 indeterminate.
  int check = 0;
  // Time pickers.
  CTime time;
  // Up-down controls. Win32's default range runs from 100 down to 0.
  int lower = 100;
  int upper = 0;
  int pos = 0;  // used when there is no buddy
  WindowState* buddy = nullptr;

  // Dialogs: the focused control.
  WindowState* focus = nullptr;
};

}  // namespace mfc

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window this object stands for; nullptr when it stands for none.
  mfc::WindowState* GetSafeHwnd() const { return m_hWnd; }
  void Attach(mfc::WindowState* window) { m_hWnd = window; }
  void Detach() { m_hWnd = nullptr; }

  int GetDlgCtrlID() const { return m_hWnd != nullptr ? m_hWnd->id : 0; }
  void SetWindowText(LPCSTR text);
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  // Answers whether the window was visible before.
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  // Answers whether the window was disabled before, as Win32 does.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // Makes this control the focused one of its dialog; answers the one that had the focus.
  CWnd* SetFocus();
  // The dialog that holds this control (nullptr for a dialog or a detached object).
  CWnd* GetParent() const;

  // The control with this number in this dialog; nullptr when there is none.
  virtual CWnd* GetDlgItem(int controlId) const;
  // A control of this dialog was worked by a person; TRUE when the dialog handled it.
  virtual BOOL OnControlNotify(int controlId, UINT notifyCode);

  mfc::WindowState* m_hWnd = nullptr;
};
