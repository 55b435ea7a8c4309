// The process's responder: whatever answers the modal things of the MFC stand-in, the modal run
// of a property sheet and message boxes.
//
// A test installs a `ScriptedResponder` and drives a wizard by script; a host program installs a
// text-mode driver (text_driver.h) so that a person, or a file of answers, fills the pages in a
// terminal. With none installed, the text-mode driver on standard input and output answers; when
// standard input is no terminal, message boxes are not asked but printed on standard error and
// answered with their safest button (UnattendedResponder in text_driver.h).
//
// One slot per process. Every module that links this library has its own copy of it, so the slot
// is looked up once by name in the program: a program that exports `SlMfcResponderSlot` (see
// `sl_mfc_ui_export_responder` in this folder's CMakeLists.txt) lends its slot to every library it
// loads, such as a plug-in whose wizard it drives; otherwise each module keeps its own.
//
// Crossing modules. A responder may run in another module than the sheet it drives. It therefore
// reaches the sheet, its pages and controls only through their virtual operations (PressButton,
// SetActivePage, GetDlgItem) and their plain window state, and works controls with
// mfc::UserInput, which only changes state and notifies the dialog; everything that depends on a
// module (resource lookups, page creation) then runs in the sheet's own module.
//
// Contract: the slot belongs to the user-interface thread. `SetResponder` borrows the responder;
// it must outlive its time in the slot.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/mfc/message_box.h"

class CPropertySheet;

namespace mfc {

class Responder {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder() = default;

  // The modal loop of `sheet`, which runs with its start page shown: work its controls and press
  // its buttons until it has ended (IsModalRunning false). Returning while it still runs closes it
  // as Cancel does.
  virtual void RunPropertySheet(CPropertySheet& sheet) = 0;
  // One of the request's buttons (an answer that is none of them counts as the default button).
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
};

// The responder in the process's slot, else this module's text-mode driver on standard input and
// output (unattended when standard input is no terminal).
Responder& CurrentResponder();
// Puts `responder` in the slot (nullptr: back to the text-mode driver); answers the one it
// replaces.
Responder* SetResponder(Responder* responder);

// Scripted answers for tests. It installs itself on construction and puts the previous responder
// back on destruction. Each sheet run takes the next queued script, which works the running sheet
// and normally ends it; a run with no script left is left alone (and so cancelled) and counted.
// Each message box is recorded and takes the next queued answer, else its default button.
class ScriptedResponder : public Responder {
 public:
  using SheetScript = std::function<void(CPropertySheet&)>;

  ScriptedResponder();
  ~ScriptedResponder() override;

  void OnNextSheet(SheetScript script) { scripts_.push_back(std::move(script)); }
  void AnswerNextBox(int answer) { answers_.push_back(answer); }

  void RunPropertySheet(CPropertySheet& sheet) override;
  int AnswerMessageBox(const MessageBoxRequest& request) override;

  const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
  int UnscriptedSheets() const { return unscriptedSheets_; }
  std::size_t PendingScripts() const { return scripts_.size(); }

 private:
  Responder* previous_;
  std::deque<SheetScript> scripts_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> boxes_;
  int unscriptedSheets_ = 0;
};

}  // namespace mfc

// The slot of this module; see above. Exported by name so that a program can lend it.
extern "C" __attribute__((visibility("default"))) void** SlMfcResponderSlot(void);
