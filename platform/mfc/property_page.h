// CPropertyPage: one page of a property sheet, laid out by a dialog template, with dialog data
// exchange and the hooks the sheet calls.
//
// Window. A page has no window until its sheet first shows it. Then the page loads its template
// by number from the current resource library (or uses the template given with `SetTemplate`),
// takes the template's caption as its title, creates one window per control in template order
// (items, flags and frames from the template; a control flagged HIDDEN starts hidden, DISABLED
// starts disabled; time pickers start at the current time), records the resource library's code
// page, and calls `OnInitDialog`. The windows keep what a person entered while other pages are
// shown, and are destroyed when the sheet's modal run ends (objects bound with DDX_Control are
// detached then).
//
// Hooks, with what the platform's own versions do:
//   OnInitDialog    moves the members into the controls (UpdateData(FALSE)); TRUE
//   OnSetActive     TRUE; from the second activation on, first moves the members into the
//                   controls again
//   OnKillActive    takes the controls into the members (UpdateData(TRUE)); a failed exchange
//                   answers FALSE and the page stays
//   OnWizardNext, OnWizardBack   0: go to the neighbouring page; -1: stay; else the template
//                   number of the page to show
//   OnWizardFinish  TRUE: the sheet ends with ID_WIZFINISH; FALSE: it stays
//   OnQueryCancel   TRUE: the sheet may end with IDCANCEL
// The control notifications of window.h arrive at `OnControlNotify`; a page routes them with a
// table of `mfc::CommandEntry` (its message map) and `mfc::DispatchCommand`.
//
// Ownership: the sheet borrows its pages; a page outlives the sheet's modal run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfc/controls.h"
#include "platform/mfc/data_exchange.h"
#include "platform/mfc/dialog_template.h"
#include "platform/mfc/window.h"

class CPropertySheet;

class CPropertyPage : public CWnd {
 public:
  explicit CPropertyPage(UINT templateId);
  ~CPropertyPage() override;

  UINT GetTemplateId() const { return templateId_; }
  // Lays the page out by this template instead of the resource library's (an in-memory template).
  void SetTemplate(const mfc::DialogTemplate& dialog) { indirect_ = dialog; }

  // Members to controls (FALSE) or controls to members (TRUE); FALSE when an exchange failed (its
  // message was shown and its control has the focus) or the page has no window.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual BOOL OnInitDialog();
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual LRESULT OnWizardNext();
  virtual LRESULT OnWizardBack();
  virtual BOOL OnWizardFinish();
  virtual BOOL OnQueryCancel();

  CWnd* GetDlgItem(int controlId) const override;

  // Headless state, valid while the page has a window.
  // The page's title (the template's caption).
  const std::string& GetCaption() const { return caption_; }
  // Every control in template order, labels included.
  const std::vector<std::unique_ptr<CWnd>>& GetControls() const { return controls_; }
  // The focused control, or nullptr.
  CWnd* GetFocusControl() const;
  // Code page of the texts of the page's resource library; 0 when unknown.
  int GetCodePage() const { return codePage_; }

  // For CPropertySheet: creates the window (see above); false, with nothing created, when the
  // template cannot be had.
  [[nodiscard]] bool CreatePageWindow(CPropertySheet* sheet, std::string* error);
  void DestroyPageWindow();

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);

 private:
  friend void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control);

  UINT templateId_;
  std::optional<mfc::DialogTemplate> indirect_;
  std::string caption_;
  int codePage_ = 0;
  bool firstSetActive_ = true;
  std::unique_ptr<mfc::WindowState> window_;
  std::vector<std::unique_ptr<mfc::WindowState>> controlWindows_;
  std::vector<std::unique_ptr<CWnd>> controls_;
  std::vector<CWnd*> bound_;  // members bound by DDX_Control, detached with the window
};

namespace mfc {

// One line of a page's message map: `handler` runs when control `controlId` notifies `code`.
template <class Page>
struct CommandEntry {
  UINT code;
  int controlId;
  void (Page::*handler)();
};

// Runs the handler of the first matching entry; TRUE when there was one.
template <class Page, std::size_t N>
BOOL DispatchCommand(Page* page, const CommandEntry<Page> (&map)[N], int controlId, UINT code) {
  for (const CommandEntry<Page>& entry : map) {
    if (entry.controlId == controlId && entry.code == code) {
      (page->*entry.handler)();
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace mfc
