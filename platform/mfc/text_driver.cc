// The text-mode driver of the MFC stand-in.
#include "platform/mfc/text_driver.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/property_sheet.h"

namespace mfc {
namespace {

// Library texts are converted to UTF-8 for the terminal. Code page 0 means no conversion: the
// bytes pass through unchanged.
std::string ToScreen(const std::string& text, int codePage) {
  return codePage != 0 ? core::ToUtf8(text, codePage) : text;
}

// This is the reverse of ToScreen, for values typed at the terminal. UTF-8 is converted into the
// page's code page before it reaches the control, unless the code page is 0.
std::string FromScreen(std::string_view text, int codePage) {
  return codePage != 0 ? core::FromUtf8(text, codePage) : std::string(text);
}

// Prints one control as a single line. First come two spaces, then the number and two spaces, or
// six spaces for a control without a number (id -1). Then comes a form chosen by the kind, and a
// disabled mark at the end. For example, edit 1073 with text "ab" gives `  1073  edit  "ab"`.
void RenderControl(const WindowState& window, int codePage, std::ostream& out) {
  const std::string caption = ToScreen(window.text, codePage);
  out << "  ";
  if (window.id != -1) {
    out << window.id << "  ";
  } else {
    out << "      ";
  }
  switch (window.kind) {
    case ControlKind::kLabel:
      out << caption;
      break;
    case ControlKind::kGroupBox:
      out << "-- " << caption << " --";
      break;
    case ControlKind::kEdit:
      out << "edit  \"" << caption << "\"";
      break;
    // The chosen item is shown first, or "(none)" when curSel is out of range, such as CB_ERR
    // before any choice. Then each item follows with its index, which is the value "set" expects
    // for a list.
    case ControlKind::kComboBox: {
      const int selected = window.curSel;
      out << "list  > "
          << (selected >= 0 && selected < static_cast<int>(window.items.size())
                  ? ToScreen(window.items[static_cast<std::size_t>(selected)].text, codePage)
                  : std::string("(none)"));
      out << "   [";
      for (std::size_t i = 0; i < window.items.size(); ++i) {
        out << (i == 0 ? "" : " | ") << i << " " << ToScreen(window.items[i].text, codePage);
      }
      out << "]";
      break;
    }
    case ControlKind::kCheckBox:
      // A check of 1 prints [x] and 2 prints [-]. Any other value prints [ ].
      out << (window.check == 1 ? "[x] " : window.check == 2 ? "[-] " : "[ ] ") << caption;
      break;
    case ControlKind::kPushButton:
      out << "<" << caption << ">";
      break;
    case ControlKind::kTimePicker:
      out << "time  " << window.time.Format("%H:%M:%S").str();
      break;
    // The bounds print as stored, so the default range shows as "100..0".
    case ControlKind::kUpDown:
      out << "arrows " << window.lower << ".." << window.upper;
      if (window.buddy != nullptr) out << " for " << window.buddy->id;
      break;
  }
  if (!window.enabled) out << "   (disabled)";
  out << "\n";
}

// Printed for "help", and appended to the complaint about an unknown verb.
const char* const kHelp =
    "commands: set ID VALUE | click ID | next | back | finish | ok | cancel | show | help\n";

struct ButtonCommand {
  const char* name;
  int button;
};
// This order is both the order of the "buttons:" line and the order in which Execute matches
// verbs.
constexpr ButtonCommand kButtons[] = {
    {"back", PSBTN_BACK}, {"next", PSBTN_NEXT},     {"finish", PSBTN_FINISH},
    {"ok", PSBTN_OK},     {"cancel", PSBTN_CANCEL},
};

}  // namespace

// Answers "(no page)" when there is no active page or its window is not created yet. The index is
// zero-based, so the second of two pages prints "(2/2)". Controls with no window or hidden ones
// are skipped, and only enabled buttons are listed.
std::string RenderPage(const CPropertySheet& sheet) {
  std::ostringstream out;
  const CPropertyPage* page = sheet.GetActivePage();
  if (page == nullptr || page->GetSafeHwnd() == nullptr) return "(no page)\n";
  const int codePage = page->GetCodePage();
  out << "== " << ToScreen(sheet.GetTitle(), codePage) << " (" << sheet.GetActiveIndex() + 1 << "/"
      << sheet.GetPageCount() << ") ==\n";
  for (const std::unique_ptr<CWnd>& control : page->GetControls()) {
    const WindowState* window = control->GetSafeHwnd();
    if (window != nullptr && window->visible) RenderControl(*window, codePage, out);
  }
  out << "buttons:";
  for (const ButtonCommand& command : kButtons) {
    if (sheet.IsButtonEnabled(command.button)) out << " " << command.name;
  }
  out << "\n";
  return out.str();
}

TextResponder::TextResponder(std::istream& in, std::ostream& out, bool echo)
    : in_(in), out_(out), echo_(echo) {}

// A trailing carriage return is dropped, so answer files with CRLF line ends give the same
// commands. Blank and "#" lines loop back to a new prompt and never reach Execute. At the end of
// input, a newline closes the pending prompt.
bool TextResponder::ReadCommand(std::string* line) {
  while (true) {
    out_ << "> " << std::flush;
    if (!std::getline(in_, *line)) {
      out_ << "\n";
      return false;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (echo_) out_ << *line << "\n";
    const std::string_view command = core::Trim(*line);
    if (!command.empty() && command.front() != '#') return true;
  }
}

// The loop ends once a pressed button closes the sheet. The page is printed again only when
// Execute reports a change and the sheet still runs, so closing prints nothing more.
void TextResponder::RunPropertySheet(CPropertySheet& sheet) {
  out_ << RenderPage(sheet);
  std::string line;
  while (sheet.IsModalRunning()) {
    if (!ReadCommand(&line)) {
      out_ << "(end of input: cancel)\n";
      sheet.PressButton(PSBTN_CANCEL);
      return;
    }
    if (Execute(sheet, line) && sheet.IsModalRunning()) out_ << RenderPage(sheet);
  }
}

// The verb is lowercased, so "NEXT" works. A false from PressButton means that button is not
// offered now. "show" answers true only to get the page reprinted; "help" answers false so the
// list is not followed by the page.
bool TextResponder::Execute(CPropertySheet& sheet, const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  verb = core::AsciiLower(verb);
  for (const ButtonCommand& command : kButtons) {
    if (verb != command.name) continue;
    if (!sheet.PressButton(command.button)) {
      out_ << "?? " << command.name << " is not offered now\n";
      return false;
    }
    return true;
  }
  if (verb == "show") return true;
  if (verb == "help") {
    out_ << kHelp;
    return false;
  }
  if (verb != "set" && verb != "click") {
    out_ << "?? unknown command \"" << verb << "\"; " << kHelp;
    return false;
  }
  int id = 0;
  CPropertyPage* page = sheet.GetActivePage();
  CWnd* control = nullptr;
  // A missing or non-numeric ID, no active page, and a number with no control all get the same
  // message.
  if (!(words >> id) || page == nullptr || (control = page->GetDlgItem(id)) == nullptr) {
    out_ << "?? no control with that number on this page\n";
    return false;
  }
  bool taken = false;
  // On a check box, a click sends "0" when it is checked and "1" otherwise, including the
  // indeterminate state 2. Other controls get an empty value.
  if (verb == "click") {
    WindowState* window = control->GetSafeHwnd();
    const bool checkBox = window->kind == ControlKind::kCheckBox;
    taken = UserInput(*control, checkBox ? (window->check == 1 ? "0" : "1") : "");
  } else {
    // Everything after the ID is the value, minus one separating space. For example, "set 1073 a
    // b" gives "a b", and "set 1074 " gives an empty value.
    std::string value;
    std::getline(words, value);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    taken = UserInput(*control, FromScreen(value, page->GetCodePage()));
  }
  if (!taken) out_ << "?? control " << id << " does not take that now\n";
  return taken;
}

// A box with a single button prints that button's name and answers it without reading input.
// Otherwise the line is trimmed and lowercased. Empty picks the default, a button name picks that
// button, and the end of input or an unknown word picks SafestButton.
int TextResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  const std::vector<int> buttons = request.Buttons();
  out_ << "[" << ToScreen(request.caption, request.codePage) << "] "
       << ToScreen(request.text, request.codePage) << "\n";
  if (buttons.size() == 1) {
    out_ << "  (" << ButtonName(buttons.front()) << ")\n";
    return buttons.front();
  }
  out_ << "  answer:";
  for (int button : buttons) out_ << " " << core::AsciiLower(ButtonName(button));
  out_ << " (default " << core::AsciiLower(ButtonName(request.DefaultButton())) << ")\n";
  out_ << "> " << std::flush;
  std::string line;
  if (!std::getline(in_, line)) {
    out_ << "\n(end of input: " << core::AsciiLower(ButtonName(request.SafestButton())) << ")\n";
    return request.SafestButton();
  }
  if (echo_) out_ << line << "\n";
  const std::string answer = core::AsciiLower(core::Trim(line));
  if (answer.empty()) return request.DefaultButton();
  for (int button : buttons) {
    if (answer == core::AsciiLower(ButtonName(button))) return button;
  }
  out_ << "?? \"" << answer << "\" is none of the answers; taking "
       << core::AsciiLower(ButtonName(request.SafestButton())) << "\n";
  return request.SafestButton();
}

UnattendedResponder::UnattendedResponder(std::istream& in, std::ostream& out, std::ostream& err)
    : TextResponder(in, out), err_(err) {}

// The answer is taken without reading `in`, so the next input line stays for the sheet's commands,
// and `out` gets nothing. The flush makes the message appear on `err` right away.
int UnattendedResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  const int answer = request.SafestButton();
  err_ << "[" << ToScreen(request.caption, request.codePage) << "] "
       << ToScreen(request.text, request.codePage)
       << "\n(no terminal: " << core::AsciiLower(ButtonName(answer)) << ")\n"
       << std::flush;
  return answer;
}

}  // namespace mfc
