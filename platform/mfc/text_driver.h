// The text-mode driver: a responder (responder.h) with which a person fills the pages of a
// property sheet in a terminal, one page at a time, or a program replays a file of answers.
//
// The driver prints the active page: its title and position, then every visible control in
// template order with its number and its text from the page's resource library (lists with their
// items and the chosen one, check boxes, times, edits, disabled ones marked), then the buttons a
// person could press. It then reads one command per line:
//
//   set ID VALUE   work control ID with VALUE as mfc::UserInput reads it: the text of an edit, the
//                  item index of a list, 1 or 0 for a check box, h:m:s for a time, +N or -N
//                  arrow presses for an up-down control
//   click ID       click a check box or a button
//   next | back | finish | ok | cancel
//   show           print the page again
//   help           list the commands
//
// Blank lines and lines starting with "#" are skipped. After a command that was taken the page
// is printed again; a refused one gets a line starting with "??". The end of the input cancels
// the sheet. Message boxes are printed with their caption and text; a box with more than one
// button reads a line naming the answer (ok, cancel, yes, no, ...; an empty line chooses the
// default button). Nobody chose when the input has ended or the line names none of the box's
// buttons: the box then gets its safest button (MessageBoxRequest::SafestButton), so that a
// confirmation is never taken for a Yes. A box with only OK reads nothing.
//
// Text. The output is UTF-8: texts are converted from the code page of the page's resource
// library (core/code_page.h). VALUE is read as UTF-8 and converted to that code page.
//
// Thread safety: one sheet at a time, on the thread that runs it. The streams are borrowed.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/mfc/responder.h"

class CPropertySheet;

namespace mfc {

class TextResponder : public Responder {
 public:
  // `echo`: repeat each command read after the prompt, so that a transcript of a file of answers
  // reads as a session would.
  TextResponder(std::istream& in, std::ostream& out, bool echo = false);

  void RunPropertySheet(CPropertySheet& sheet) override;
  int AnswerMessageBox(const MessageBoxRequest& request) override;

 private:
  // Reads the next command line; false at the end of the input.
  bool ReadCommand(std::string* line);
  // Runs one command; true when the sheet changed (so the page is printed again).
  bool Execute(CPropertySheet& sheet, const std::string& line);

  std::istream& in_;
  std::ostream& out_;
  bool echo_;
};

// The driver for a standard input that is no terminal and that nobody installed a responder
// for: sheets read their commands from `in` as TextResponder does, but message boxes are not
// asked. Each box is printed on `err` (caption, text and the answer taken) and gets its safest
// button, so that error texts are seen and no confirmation is answered Yes unasked.
class UnattendedResponder : public TextResponder {
 public:
  UnattendedResponder(std::istream& in, std::ostream& out, std::ostream& err);

  int AnswerMessageBox(const MessageBoxRequest& request) override;

 private:
  std::ostream& err_;
};

// The active page of a running sheet as the driver prints it (UTF-8, one control a line).
std::string RenderPage(const CPropertySheet& sheet);

}  // namespace mfc
