// CPropertySheet: a modal sheet of property pages, here in wizard style (one page at a time with
// Back, Next or Finish, and Cancel) or as a plain sheet (OK and Cancel).
//
// Modal run. `DoModal` shows the start page (creating its window), hands the sheet to the
// process's responder (responder.h), and when the responder is done, destroys the pages' windows
// and answers how the sheet ended: ID_WIZFINISH after Finish, IDOK after OK, IDCANCEL (2) after
// Cancel (also when the responder gave up), -1 when the sheet could not run (no pages, a page
// whose template is missing, already running).
//
// Buttons. A run starts with Back and Next enabled; pages set their own on activation.
// `PressButton` is what a person's click does; it answers FALSE, doing nothing, for a
// button that is not offered or not enabled. In wizard style the offered buttons follow
// `SetWizardButtons`: Back is enabled with PSWIZB_BACK; Finish takes the place of Next when
// PSWIZB_FINISH or PSWIZB_DISABLEDFINISH is set (enabled with PSWIZB_FINISH only), else Next is
// enabled with PSWIZB_NEXT; Cancel always. Pressing:
//   Next / Back  asks the active page (OnWizardNext / OnWizardBack): 0 goes to the neighbouring
//                page, -1 stays, another value shows the page with that template number
//   Finish       asks the active page (OnWizardFinish); TRUE ends the run with ID_WIZFINISH
//   Cancel       asks the active page (OnQueryCancel); TRUE ends the run with IDCANCEL
//   OK           (plain sheet) the active page's OnKillActive must agree; ends with IDOK
// Changing the page asks the active page first (OnKillActive: a FALSE keeps it), creates the new
// page's window when it is shown for the first time, then calls its OnSetActive (a FALSE goes back
// to the page before). Showing the page that is already active does nothing.
//
// Title: in wizard style the active page's caption, else the sheet's caption.
//
// Ownership: the sheet borrows its pages (AddPage); they must outlive every run of it, and may be
// destroyed before the sheet itself.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/message_box.h"
#include "platform/mfc/property_page.h"
#include "platform/mfc/window.h"

#define PSWIZB_BACK 0x00000001u
#define PSWIZB_NEXT 0x00000002u
#define PSWIZB_FINISH 0x00000004u
#define PSWIZB_DISABLEDFINISH 0x00000008u

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_CANCEL 5

#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(LPCSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void SetWizardMode() { wizard_ = true; }
  bool IsWizardMode() const { return wizard_; }

  // Which buttons are offered and enabled (see above); the request takes effect at once.
  void SetWizardButtons(DWORD flags) { wizardButtons_ = flags; }
  DWORD GetWizardButtons() const { return wizardButtons_; }
  // Whether pressing the button would be taken now.
  bool IsButtonEnabled(int button) const;

  // Before the run: the start page. During the run: shows that page (see above); FALSE when the
  // index is out of range or the change was refused.
  virtual BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;

  virtual INT_PTR DoModal();
  virtual BOOL PressButton(int button);
  // Ends the modal run with `result`.
  void EndDialog(int result);

  // Headless state.
  bool IsModalRunning() const { return running_; }
  std::string GetTitle() const;
  // Why the last run could not start or a page could not be shown; empty when nothing failed.
  const std::string& GetLastError() const { return lastError_; }

 private:
  // Shows page `index`: kill, create, activate. TRUE when it is the active page afterwards.
  BOOL ChangePage(int index);
  // Index of the page with this template number; -1 when there is none.
  int FindTemplate(LRESULT templateId) const;

  std::string caption_;
  std::vector<CPropertyPage*> pages_;
  int startPage_;
  int active_ = -1;
  bool wizard_ = false;
  DWORD wizardButtons_ = 0;
  bool running_ = false;
  int result_ = IDCANCEL;
  std::string lastError_;
  mfc::WindowState window_;
};
