// Message box requests and the responders that answer them.
#include "platform/vcl/message_box.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <iostream>

#include "platform/core/code_page.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace vcl {
namespace {

// Null means the default terminal responder is in use.
std::atomic<Responder*> gResponder{nullptr};

// Built on first use, on std::cin and std::cerr.
TerminalResponder& DefaultResponder() {
  static TerminalResponder responder;
  return responder;
}

// The lowercased first letter of the caption: o, c, y, n, a, r, i. The letters differ within every
// button set.
char ButtonKey(ModalResult button) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(ButtonName(button)[0])));
}

}  // namespace

std::vector<ModalResult> ButtonsOf(MsgButtons buttons) {
  using R = ModalResult;
  switch (buttons) {
    case MsgButtons::kOk:
      return {R::kOk};
    case MsgButtons::kOkCancel:
      return {R::kOk, R::kCancel};
    case MsgButtons::kYesNo:
      return {R::kYes, R::kNo};
    case MsgButtons::kYesNoCancel:
      return {R::kYes, R::kNo, R::kCancel};
    case MsgButtons::kRetryCancel:
      return {R::kRetry, R::kCancel};
    case MsgButtons::kAbortRetryIgnore:
      return {R::kAbort, R::kRetry, R::kIgnore};
  }
  // Reached only for a value outside the enumeration.
  return {R::kOk};
}

const char* ButtonName(ModalResult button) {
  switch (button) {
    case ModalResult::kNone:
      return "None";
    case ModalResult::kOk:
      return "OK";
    case ModalResult::kCancel:
      return "Cancel";
    case ModalResult::kAbort:
      return "Abort";
    case ModalResult::kRetry:
      return "Retry";
    case ModalResult::kIgnore:
      return "Ignore";
    case ModalResult::kYes:
      return "Yes";
    case ModalResult::kNo:
      return "No";
  }
  return "None";
}

ModalResult MessageBoxRequest::DefaultResult() const {
  const std::vector<ModalResult> all = ButtonsOf(buttons);
  // An index out of range takes the first button: kYesNo with defaultButton 2 answers Yes.
  // ButtonsOf never returns an empty list, so all[0] is always valid.
  if (defaultButton < 0 || static_cast<std::size_t>(defaultButton) >= all.size()) return all[0];
  return all[static_cast<std::size_t>(defaultButton)];
}

ModalResult MessageBoxRequest::SafestResult() const {
  switch (buttons) {
    case MsgButtons::kOk:
      return ModalResult::kOk;
    case MsgButtons::kYesNo:
      return ModalResult::kNo;
    case MsgButtons::kAbortRetryIgnore:
      return ModalResult::kAbort;
    case MsgButtons::kOkCancel:
    case MsgButtons::kYesNoCancel:
    case MsgButtons::kRetryCancel:
      return ModalResult::kCancel;
  }
  return ModalResult::kCancel;
}

Responder& CurrentResponder() {
  Responder* responder = gResponder.load();
  return responder != nullptr ? *responder : DefaultResponder();
}

// Answers null when the slot held no responder, meaning the terminal one was in use.
Responder* SetResponder(Responder* responder) { return gResponder.exchange(responder); }

void Responder::RunModalForm(Form&) {}
bool Responder::RunFontDialog(FontDialog&) { return false; }
bool Responder::RunPrintDialog(PrintDialog&) { return false; }
bool Responder::RunSaveDialog(SaveDialog&) { return false; }
void Responder::ShowPreview(const PreviewRequest&) {}

// Interactive only when isatty reports standard input as a terminal.
TerminalResponder::TerminalResponder()
    : TerminalResponder(std::cin, std::cerr, isatty(STDIN_FILENO) == 1) {}

TerminalResponder::TerminalResponder(std::istream& in, std::ostream& out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

ModalResult TerminalResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  // The default is computed once; it is shown in brackets and returned for a blank line.
  const ModalResult fallback = request.DefaultResult();
  out_ << "[" << core::HostToUtf8(request.caption) << "] " << core::HostToUtf8(request.text)
       << "\n";
  if (!interactive_) {
    // Nobody to ask; error texts must still be seen somewhere.
    const ModalResult safest = request.SafestResult();
    out_ << "(no terminal: " << ButtonName(safest) << ")\n" << std::flush;
    return safest;
  }
  const std::vector<ModalResult> buttons = ButtonsOf(request.buttons);
  // Repeats the prompt until a key matches a button. On kYesNo, "x" prompts again and "  yes"
  // answers Yes.
  for (;;) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      out_ << (i == 0 ? "" : " / ") << "(" << ButtonKey(buttons[i]) << ") "
           << ButtonName(buttons[i]);
    }
    out_ << " [" << ButtonName(fallback) << "]: " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      // A closed input is nobody's choice.
      out_ << "\n";
      return request.SafestResult();
    }
    std::size_t first = line.find_first_not_of(" \t\r");
    // A line of only spaces, tabs or carriage returns takes the default button.
    if (first == std::string::npos) return fallback;
    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
    for (ModalResult button : buttons) {
      if (ButtonKey(button) == key) return button;
    }
  }
}

void TerminalResponder::RunModalForm(Form& form) {
  // The form's modal result is not set, so ShowModal turns the result into Cancel.
  out_ << "[" << core::HostToUtf8(form.Caption()) << "] (no display: Cancel)\n" << std::flush;
}

bool TerminalResponder::RunFontDialog(FontDialog&) {
  out_ << "(font dialog, no display: Cancel)\n" << std::flush;
  return false;
}

bool TerminalResponder::RunPrintDialog(PrintDialog&) {
  out_ << "(print dialog, no display: Cancel)\n" << std::flush;
  return false;
}

bool TerminalResponder::RunSaveDialog(SaveDialog& dialog) {
  out_ << "(save " << core::HostToUtf8(dialog.FileName()) << ", no display: Cancel)\n"
       << std::flush;
  return false;
}

void TerminalResponder::ShowPreview(const PreviewRequest& request) {
  out_ << "[" << core::HostToUtf8(request.title) << "]\n";
  for (std::size_t i = 0; i < request.pages.size(); ++i) {
    // A form feed line separates consecutive pages.
    if (i > 0) out_ << "\f\n";
    out_ << core::HostToUtf8(request.pages[i]) << "\n";
  }
  out_ << std::flush;
}

// Installs itself in the initializer; the destructor restores what it replaced, so nested
// responders must be destroyed in reverse order of construction.
ScriptedResponder::ScriptedResponder() : previous_(SetResponder(this)) {}

ScriptedResponder::~ScriptedResponder() { SetResponder(previous_); }

ModalResult ScriptedResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  // Every box is recorded first, scripted or not.
  shown_.push_back(request);
  if (!answers_.empty()) {
    const ModalResult answer = answers_.front();
    answers_.pop_front();
    // A queued answer is used up even when it is not one of the box's buttons. Queuing kOk for a
    // kYesNo box returns Yes and adds one to the unscripted count.
    for (ModalResult button : ButtonsOf(request.buttons)) {
      if (button == answer) return answer;
    }
  }
  ++unscripted_;
  return request.DefaultResult();
}

void ScriptedResponder::RunModalForm(Form& form) {
  // The form's name is recorded even when no script is left for it.
  formsRun_.push_back(form.Name());
  if (formScripts_.empty()) {
    ++unscriptedModal_;
    return;
  }
  // The script is taken off the queue before it runs, so a modal form it opens gets the next
  // script.
  FormScript script = std::move(formScripts_.front());
  formScripts_.pop_front();
  script(form);
}

namespace {

// Shared by the three dialog kinds; every miss adds to the one counter passed in, which is
// unscriptedModal_ in each caller.
template <typename Dialog, typename Script>
bool RunScript(std::deque<Script>& scripts, Dialog& dialog, int& unscripted) {
  if (scripts.empty()) {
    ++unscripted;
    return false;
  }
  Script script = std::move(scripts.front());
  scripts.pop_front();
  return script(dialog);
}

}  // namespace

bool ScriptedResponder::RunFontDialog(FontDialog& dialog) {
  return RunScript(fontScripts_, dialog, unscriptedModal_);
}

bool ScriptedResponder::RunPrintDialog(PrintDialog& dialog) {
  return RunScript(printScripts_, dialog, unscriptedModal_);
}

bool ScriptedResponder::RunSaveDialog(SaveDialog& dialog) {
  return RunScript(saveScripts_, dialog, unscriptedModal_);
}

void ScriptedResponder::ShowPreview(const PreviewRequest& request) { previews_.push_back(request); }

}  // namespace vcl
