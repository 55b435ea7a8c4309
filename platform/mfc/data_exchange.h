// Dialog data exchange of the MFC stand-in: moving a page's members into its controls and back.
//
// A page's DoDataExchange calls the DDX_ functions in order. Loading (m_bSaveAndValidate FALSE)
// puts each member into its control; saving takes each control into its member. A failed save
// shows the platform's own message, puts the focus on the control, and marks the exchange failed:
// the DDX_ calls after it do nothing and UpdateData answers FALSE. An exchange with a control
// number the page does not have does nothing.
//
//   DDX_Control      binds a member object to the control (once per window)
//   DDX_Text         edit text <-> CString; edit text <-> int: saving reads an optional sign and
//                    digits, blanks around them allowed; anything else (also an empty text or a
//                    number beyond int) fails with the platform's "enter an integer" message
//   DDX_Check        check box state <-> int (0, 1, 2)
//   DDX_CBIndex      drop-down list selection <-> int index (-1: none)
//   DDX_DateTimeCtrl time picker <-> CTime
//
// Thread safety: none; see window.h.
#pragma once

#include <windows.h>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime_value.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  // The control, or nullptr when the dialog has none with that number or the exchange failed.
  CWnd* PrepareCtrl(int controlId);
  // Marks the exchange failed and gives the focus to the control prepared last.
  void Fail();
  bool Failed() const { return failed_; }

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

 private:
  CWnd* last_ = nullptr;
  bool failed_ = false;
};

void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control);
void DDX_Text(CDataExchange* pDX, int controlId, CString& value);
void DDX_Text(CDataExchange* pDX, int controlId, int& value);
void DDX_Check(CDataExchange* pDX, int controlId, int& value);
void DDX_CBIndex(CDataExchange* pDX, int controlId, int& index);
void DDX_DateTimeCtrl(CDataExchange* pDX, int controlId, CTime& value);
