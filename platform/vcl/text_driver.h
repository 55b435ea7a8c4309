// The text driver of headless forms: a responder (message_box.h) with which a person works the
// forms of a program in a terminal, or a program replays a file of commands.
//
// The driver keeps a stack of forms: the forms a program hands it (`Track`) and, on top, the form
// that runs modally (a dialog opened by a click). Commands work on the top form:
//
//   show [CONTROL]          print the form (or one control with every row and line)
//   set CONTROL VALUE       type VALUE into an edit, memo or date picker as a person would; 1/0
//                           for a check box or radio button; an item text for a combo box
//   choose CONTROL ITEM     select ITEM (its text, or #N for the N-th, from 1) of a combo box,
//                           page control or tree
//   click NAME              execute an action, or click a button, check box, radio button, tool
//                           button or menu item (by name, else by caption)
//   dblclick CONTROL [ROW]  double-click a grid (on row ROW, from 1, when given) or a control
//   answer BUTTON [TEXT]    the answer of the next message box or dialog: ok, cancel, yes, no,
//                           abort, retry, ignore (TEXT: the file name of a save dialog)
//   close                   close the top form
//   help [COMMAND]          the commands, or one command's usage ("COMMAND --help" as well)
//
// A program adds commands of its own (`AddCommand`). Lines are split into words at blanks;
// "..." groups words (\" and \\ inside), and blank lines and lines starting with "#" are skipped.
//
// Modal things. A message box or common dialog takes the next queued answer. Without one, a
// person at a terminal is asked; a script gets the box's safest button (a dialog is cancelled),
// so that no confirmation is taken for a Yes unasked, and the box is printed with the answer
// taken. A form shown modally with an answer queued gets it as its modal result (through its
// button with that result, when it has one, so that the button's work is done); without one the
// driver reads commands for it until its modal result is set, it is closed, or the input ends
// (then it is cancelled).
//
// Errors. A refused command (an unknown control, a disabled action, a value the control does not
// take) prints a line starting with "??". In a script it also stops the run: `Run` answers
// kExitRefused, or kExitUsage for a malformed command. A person at a terminal goes on.
//
// Text. Output is UTF-8; the forms' texts (host code page) are converted, and names, values and
// answers are read as UTF-8.
//
// Contract: user-interface thread only. The streams and the application are borrowed. While it
// lives the driver is its binary's responder (it installs itself and puts the previous one back).
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"

namespace vcl {

class Application;

// The form as the driver prints it: one line per control in the parent tree, containers
// indented, disabled controls marked, grids with titles, at most `maxRows` rows and footers.
std::string RenderForm(const Form& form, int maxRows = 50);
// One control as `show CONTROL` prints it: grids with every row, memos with every line.
std::string RenderControl(const Control& control);

// Splits a command line into words (see above); false with `error` for an open quote.
[[nodiscard]] bool SplitCommandLine(std::string_view line, std::vector<std::string>* words,
                                    std::string* error);

class TextDriver : public Responder {
 public:
  enum class Mode { kTerminal, kScript };
  static constexpr int kExitOk = 0;
  static constexpr int kExitRefused = 1;
  static constexpr int kExitUsage = 2;

  enum class Status { kOk, kRefused, kUsage, kQuit };
  using Args = std::vector<std::string>;
  // A program's own command. `run` answers kOk, or kRefused / kUsage with `*error` set.
  struct Command {
    std::string name;
    std::string usage;    // arguments, e.g. "SCREEN"
    std::string summary;  // one line
    std::function<Status(const Args& args, std::string* error)> run;
  };

  // `application`: its released forms are destroyed after every command (may be null).
  // `echo`: repeat each command read, so that the transcript of a script reads as a session.
  TextDriver(std::istream& in, std::ostream& out, Mode mode, Application* application,
             bool echo = false);
  ~TextDriver() override;
  TextDriver(const TextDriver&) = delete;
  TextDriver& operator=(const TextDriver&) = delete;

  void AddCommand(Command command);
  // Puts `form` on the stack; it leaves the stack when it is destroyed or hidden.
  void Track(Form* form);
  // The form commands work on; nullptr when none is open.
  Form* Current() const;

  // Reads and runs commands until a command quits or the input ends. Answers kExitOk, or in a
  // script kExitRefused / kExitUsage at the first refused / malformed command.
  int Run();
  // Runs one line (see above); refusals are printed.
  Status Execute(std::string_view line);
  // Lets the current `Run` (and every modal run) end after the command that asks.
  void Quit() { quit_ = true; }
  bool Quitting() const { return quit_; }
  // The status of the first refused command of a script (kOk while none was refused).
  Status Failure() const { return failure_; }

  // Responder.
  ModalResult AnswerMessageBox(const MessageBoxRequest& request) override;
  void RunModalForm(Form& form) override;
  bool RunFontDialog(FontDialog& dialog) override;
  bool RunPrintDialog(PrintDialog& dialog) override;
  bool RunSaveDialog(SaveDialog& dialog) override;
  void ShowPreview(const PreviewRequest& request) override;

 private:
  class Watcher;
  struct Answer {
    ModalResult result = ModalResult::kNone;
    std::string text;
  };

  bool ReadCommand(std::string* line);
  Status Dispatch(const Args& words, std::string* error);
  Status Help(const Args& args, std::string* error);
  void Refused(Status status, const std::string& error);
  void FlushReleased();
  // The queued answer, or a person's at a terminal; false when neither gave one.
  bool TakeAnswer(const std::string& what, const std::vector<ModalResult>& allowed, Answer* out);
  bool RunDialog(const char* kind, std::string* fileName);

  std::istream& in_;
  std::ostream& out_;
  Mode mode_;
  Application* application_;
  bool echo_;
  Responder* previous_;
  std::unique_ptr<Watcher> watcher_;
  std::vector<Form*> forms_;
  std::deque<Answer> answers_;
  std::vector<Command> commands_;
  bool quit_ = false;
  bool inputEnded_ = false;
  Status failure_ = Status::kOk;

  friend class Watcher;
};

}  // namespace vcl
