// Dialog templates: the text form in which resource libraries hand out the layout of a dialog
// or property page, and its parsed form.
//
// Text form. A template is line-oriented text in the code page of the resource library that holds
// it. Blank lines and lines whose first non-blank character is "#" are ignored. Fields are
// separated by blanks or TABs. A text field is enclosed in double quotes; a double quote inside
// it is written twice (""), and there is no other escape, so the bytes between the quotes are
// taken as they are. Neither a double quote, a blank nor a line break ever occurs inside a
// multi-byte character of the code pages 936 (GB18030), 950 (Big5) or 1252, so the same rules
// hold in each of them; a backslash, which does occur inside such characters, means nothing.
//
//     DIALOG <id> <x> <y> <width> <height> "<caption>"
//     <KIND> <id> <x> <y> <width> <height> "<caption>" [<FLAG> ...]
//     ITEM "<text>"
//     END
//
// The DIALOG line opens the template and gives its number, frame and caption (a property page
// shows its caption on its tab or, in a wizard, as the title). Each control line adds a control.
// ITEM lines add, in order, the list items of the COMBOBOX right above them. END closes the
// template and is its last line. Numbers are decimal and may be negative; positions and sizes are
// in dialog units. A control number of -1 marks a control that code never addresses (a label);
// every other number occurs at most once in a template.
//
// Kinds:   LTEXT (static text)  GROUPBOX (frame with a caption)  EDITTEXT (one-line edit)
//          COMBOBOX (drop-down list)  CHECKBOX  PUSHBUTTON  TIMEPICKER (time of day)
//          UPDOWN (spin arrows for the edit named by the page's code)
// Flags:   NUMBER (edit takes digits only)  HIDDEN (not shown at start)  DISABLED (greyed at
//          start)  MULTILINE (text wraps)
//
// Example:
//     DIALOG 1017 0 0 300 120 "Syslog server"
//     LTEXT    -1   10 12  80 10 "Server:"
//     EDITTEXT 1073 95 10 190 14 ""
//     COMBOBOX 1061 95 30 60 120 ""
//     ITEM "1"
//     ITEM "2"
//     END
//
// Thread safety: parsing has no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mfc {

enum class ControlKind {
  kLabel,
  kGroupBox,
  kEdit,
  kComboBox,
  kCheckBox,
  kPushButton,
  kTimePicker,
  kUpDown,
};

enum ControlFlag : unsigned {
  kControlNumber = 1u << 0,
  kControlHidden = 1u << 1,
  kControlDisabled = 1u << 2,
  kControlMultiline = 1u << 3,
};

struct DialogControl {
  ControlKind kind = ControlKind::kLabel;
  int id = -1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string caption;
  unsigned flags = 0;              // ControlFlag bits
  std::vector<std::string> items;  // combo boxes only
};

struct DialogTemplate {
  int id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string caption;
  std::vector<DialogControl> controls;  // in template order (the tab order)

  // The control with this number, or nullptr (also for -1, which names no single control).
  const DialogControl* FindControl(int controlId) const;
};

// Parses one template. On failure answers false, leaves `out` unspecified and, when `error` is
// given, puts there the line number and what was wrong.
[[nodiscard]] bool ParseDialogTemplate(std::string_view text, DialogTemplate* out,
                                       std::string* error = nullptr);

// The keyword of a kind as the text form writes it ("COMBOBOX").
const char* ControlKindKeyword(ControlKind kind);

}  // namespace mfc
