// Message boxes of the MFC stand-in: AfxMessageBox by text or by string number, the Win32 box
// types and answers, and the request that the process's responder (responder.h) answers.
//
// Caption: the application's name (CWinApp::m_pszAppName), else the base name of the module the
// code runs for. A box whose type names no icon gets the exclamation icon when it has OK buttons
// and the question icon when it has Yes and No, as the platform's application object does. A
// string number that the resource library lacks shows an empty text.
//
// Thread safety: boxes are modal on the thread that asks; the responder slot belongs to that
// thread (responder.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

namespace mfc {

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  UINT type = MB_OK;  // buttons, icon and default button, icon completed as described above
  UINT promptId = 0;  // the string number the text came from; 0 for a box given its text
  int codePage = 0;   // code page of caption and text; 0 when unknown (plain ASCII expected)

  UINT Icon() const { return type & MB_ICONMASK; }
  // The buttons of the box, left to right (IDOK, IDCANCEL, ...).
  std::vector<int> Buttons() const;
  // The button that Enter chooses.
  int DefaultButton() const;
  // The answer when nobody chose: the button that changes nothing (IDNO, IDCANCEL, IDABORT),
  // IDOK only where it is the sole button.
  int SafestButton() const;
};

// The name a terminal shows for an answer ("OK", "Cancel", "Yes", ...).
const char* ButtonName(int answer);

}  // namespace mfc

// Shows `text` and answers the button chosen.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// Shows the string `promptId` of the current resource library.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
