// Modal message boxes and the process's responder that answers them.
//
// Everything modal (message boxes, forms shown modally, the font, print and save dialogs, print
// previews) is put to one replaceable `Responder`: a host program answers from a person (a display
// layer renders the form and lets a person work it), tests script the answers. The default
// responder is a `TerminalResponder` on standard input and error.
//
// Texts (caption, message) are 8-bit text in the host code page, as the module holds them; a
// responder that shows them converts them for its display.
//
// Contract: the responder slot belongs to the user-interface thread. `SetResponder` borrows the
// responder: it must outlive its time in the slot. The slot exists once per linked binary (this
// library is linked statically); a box asked for through an `Application` goes to the slot of
// the binary that created that application object (see application.h), which is how a module
// whose forms belong to the host's application object reaches the host's responder.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vcl {

class Application;
class Form;
class FontDialog;
class PrintDialog;
class SaveDialog;

enum class MsgIcon { kNone, kInformation, kStop, kExclamation, kQuestion };
enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
// The answer of a modal thing; kNone only while nothing has answered.
enum class ModalResult { kNone, kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo };

// The buttons of a set, left to right.
std::vector<ModalResult> ButtonsOf(MsgButtons buttons);
// The caption of a button as a terminal shows it ("OK", "Yes", ...).
const char* ButtonName(ModalResult button);

// One message box as it is shown: every property a display would need.
struct MessageBoxRequest {
  const Application* owner = nullptr;  // the application the box is modal on
  std::string caption;
  std::string text;
  MsgButtons buttons = MsgButtons::kOk;
  MsgIcon icon = MsgIcon::kNone;
  int defaultButton = 0;  // index into ButtonsOf(buttons)

  // The button that Enter chooses.
  ModalResult DefaultResult() const;
  // The answer when nobody chose: the button that changes nothing (No, Cancel, Abort), OK only
  // where it is the sole button.
  ModalResult SafestResult() const;
};

// A print preview: what would be printed, as text pages.
struct PreviewRequest {
  std::string title;               // the document title
  std::vector<std::string> pages;  // each page's lines joined with "\n"
  std::string file;                // the rendered document (a PDF) when there is one
};

class Responder {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder() = default;

  // Answers with one of the request's buttons.
  virtual ModalResult AnswerMessageBox(const MessageBoxRequest& request) = 0;
  // The modal run of `form` (forms.h), which is shown: work its controls until its modal result
  // is set. Returning without a result cancels. The default returns at once.
  virtual void RunModalForm(Form& form);
  // Common dialogs: change the dialog's properties (the font, the copies, the file name) and
  // answer whether the person confirmed. The defaults cancel.
  virtual bool RunFontDialog(FontDialog& dialog);
  virtual bool RunPrintDialog(PrintDialog& dialog);
  virtual bool RunSaveDialog(SaveDialog& dialog);
  // Shows a print preview until the person closes it. The default shows nothing.
  virtual void ShowPreview(const PreviewRequest& request);
};

// The responder of this binary: the one set last, else the terminal responder.
Responder& CurrentResponder();
// Puts `responder` in the slot (nullptr puts the terminal responder back) and answers the one it
// replaces (nullptr for the terminal responder).
Responder* SetResponder(Responder* responder);

// Answers from a person at the terminal when standard input is one. Enter takes the default
// button; a closed input takes the safest one (MessageBoxRequest::SafestResult). Without a
// terminal nobody can answer: the box is printed (caption, text and the answer taken) and
// answered with its safest button without reading, so that a confirmation is not taken for a
// Yes; a program that wants another answer installs a responder that gives it. Output goes to
// the output stream in UTF-8.
class TerminalResponder : public Responder {
 public:
  TerminalResponder();  // standard input and error; interactive when standard input is a tty
  TerminalResponder(std::istream& in, std::ostream& out, bool interactive);

  ModalResult AnswerMessageBox(const MessageBoxRequest& request) override;
  // A terminal cannot show a form or a dialog: it says so on the output and cancels.
  void RunModalForm(Form& form) override;
  bool RunFontDialog(FontDialog& dialog) override;
  bool RunPrintDialog(PrintDialog& dialog) override;
  bool RunSaveDialog(SaveDialog& dialog) override;
  // Writes the pages to the output.
  void ShowPreview(const PreviewRequest& request) override;

 private:
  std::istream& in_;
  std::ostream& out_;
  bool interactive_;
};

// Scripted answers for tests. While it lives it is the binary's responder (it installs itself on
// construction and puts the previous one back on destruction). Each box takes the next scripted
// answer; with none left, or with an answer that is not one of the box's buttons, the box gets
// its default button and counts as unscripted. Every box is recorded.
//
// Each modal form runs the next form script (which works the form and sets its result); each
// dialog of a kind runs the next script of that kind (which changes the dialog and answers
// whether it is confirmed). With no script left a form or dialog is cancelled and counted as
// unscripted. The names of the forms run and every preview are recorded.
class ScriptedResponder : public Responder {
 public:
  using FormScript = std::function<void(Form&)>;
  using FontScript = std::function<bool(FontDialog&)>;
  using PrintScript = std::function<bool(PrintDialog&)>;
  using SaveScript = std::function<bool(SaveDialog&)>;

  ScriptedResponder();
  ~ScriptedResponder() override;

  // Queues the answer for the next box.
  void Answer(ModalResult result) { answers_.push_back(result); }
  void OnNextForm(FormScript script) { formScripts_.push_back(std::move(script)); }
  void OnNextFontDialog(FontScript script) { fontScripts_.push_back(std::move(script)); }
  void OnNextPrintDialog(PrintScript script) { printScripts_.push_back(std::move(script)); }
  void OnNextSaveDialog(SaveScript script) { saveScripts_.push_back(std::move(script)); }

  ModalResult AnswerMessageBox(const MessageBoxRequest& request) override;
  void RunModalForm(Form& form) override;
  bool RunFontDialog(FontDialog& dialog) override;
  bool RunPrintDialog(PrintDialog& dialog) override;
  bool RunSaveDialog(SaveDialog& dialog) override;
  void ShowPreview(const PreviewRequest& request) override;

  const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
  int Unscripted() const { return unscripted_; }
  std::size_t Pending() const { return answers_.size(); }
  const std::vector<std::string>& FormsRun() const { return formsRun_; }
  const std::vector<PreviewRequest>& Previews() const { return previews_; }
  // Forms and dialogs that found no script.
  int UnscriptedModal() const { return unscriptedModal_; }
  std::size_t PendingScripts() const {
    return formScripts_.size() + fontScripts_.size() + printScripts_.size() + saveScripts_.size();
  }

 private:
  Responder* previous_;
  std::deque<ModalResult> answers_;
  std::vector<MessageBoxRequest> shown_;
  int unscripted_ = 0;
  std::deque<FormScript> formScripts_;
  std::deque<FontScript> fontScripts_;
  std::deque<PrintScript> printScripts_;
  std::deque<SaveScript> saveScripts_;
  std::vector<std::string> formsRun_;
  std::vector<PreviewRequest> previews_;
  int unscriptedModal_ = 0;
};

}  // namespace vcl
