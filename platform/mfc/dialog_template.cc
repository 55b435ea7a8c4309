// Dialog templates: parser of the text form.
#include "platform/mfc/dialog_template.h"

#include <cstddef>
#include <optional>
#include <set>

#include "platform/core/text.h"

namespace mfc {
namespace {

struct KindKeyword {
  ControlKind kind;
  const char* keyword;
};

// One table serves both directions: KindOf turns a keyword into a kind and ControlKindKeyword
// turns a kind back into a keyword. A kind without a row here can be neither parsed nor named; it
// is named "?".
constexpr KindKeyword kKinds[] = {
    {ControlKind::kLabel, "LTEXT"},           {ControlKind::kGroupBox, "GROUPBOX"},
    {ControlKind::kEdit, "EDITTEXT"},         {ControlKind::kComboBox, "COMBOBOX"},
    {ControlKind::kCheckBox, "CHECKBOX"},     {ControlKind::kPushButton, "PUSHBUTTON"},
    {ControlKind::kTimePicker, "TIMEPICKER"}, {ControlKind::kUpDown, "UPDOWN"},
};

struct FlagKeyword {
  unsigned flag;
  const char* keyword;
};

// ReadFlags takes 0 to mean that no keyword matched, so every entry needs a nonzero bit.
constexpr FlagKeyword kFlags[] = {
    {kControlNumber, "NUMBER"},
    {kControlHidden, "HIDDEN"},
    {kControlDisabled, "DISABLED"},
    {kControlMultiline, "MULTILINE"},
};

// A line feed is not a blank because ParseDialogTemplate already splits lines at it; a carriage
// return counts as a blank, so a CRLF line end disappears at the end of the line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line into fields; a quoted field comes back without its quotes and with doubled
// quotes made single. `quoted` tells which fields were quoted.
bool SplitFields(std::string_view line, std::vector<std::string>* fields, std::vector<bool>* quoted,
                 std::string* error) {
  // Trace: EDITTEXT 1073 "a ""b""" gives the fields EDITTEXT, 1073 and a "b", with quoted false,
  // false, true.
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return true;
    if (line[pos] == '"') {
      std::string text;
      ++pos;
      while (true) {
        // Reaching the end of the line inside quotes fails, so a quoted text never spans lines.
        if (pos == line.size()) {
          *error = "text without its closing quote";
          return false;
        }
        if (line[pos] == '"') {
          // Two quotes in a row stand for one quote and keep the text open; a single quote closes
          // it.
          if (pos + 1 < line.size() && line[pos + 1] == '"') {
            text += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        text += line[pos++];
      }
      // The closing quote must be followed by a blank or the end of the line, so "a"b is refused
      // instead of being read as two fields.
      if (pos < line.size() && !IsBlank(line[pos])) {
        *error = "no blank after a quoted text";
        return false;
      }
      fields->push_back(std::move(text));
      quoted->push_back(true);
    } else {
      // An unquoted field runs to the next blank and keeps any quote character inside it, so ab"c
      // is a single field.
      std::size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
      fields->emplace_back(line.substr(start, pos - start));
      quoted->push_back(false);
    }
  }
}

// A field never contains blanks, so ParseDecimal alone decides what counts as a number.
std::optional<int> ToInt(const std::string& field) {
  int value = 0;
  if (!core::ParseDecimal(field, &value)) return std::nullopt;
  return value;
}

std::optional<ControlKind> KindOf(const std::string& keyword) {
  for (const KindKeyword& entry : kKinds) {
    if (keyword == entry.keyword) return entry.kind;
  }
  return std::nullopt;
}

// One line of a template split into fields; `quoted[i]` tells whether fields[i] was quoted.
struct Line {
  // A line that reaches TemplateParser always has at least one field, because IsEmptyLine drops
  // lines without a non-blank character, so fields[0] and quoted[0] always exist.
  std::vector<std::string> fields;
  std::vector<bool> quoted;

  // The unquoted first field; empty when it was quoted, so that no keyword matches it.
  std::string Keyword() const { return quoted[0] ? std::string() : fields[0]; }
};

// What the DIALOG line and every control line give first: number, position, size, caption.
struct Frame {
  int id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string caption;
};

// Reads "<id> <x> <y> <width> <height> "<caption>"" from fields[1..6].
bool ReadFrame(const Line& line, Frame* frame, std::string* error) {
  // fields[0] is the keyword, so the keyword, five numbers and the caption need seven fields.
  if (line.fields.size() < 7) {
    *error = "expected a number, x, y, width, height and a quoted caption";
    return false;
  }
  int* numbers[] = {&frame->id, &frame->x, &frame->y, &frame->width, &frame->height};
  for (std::size_t i = 0; i < 5; ++i) {
    // A quoted field is refused as a number even when it holds digits, so "12" is not 12.
    std::optional<int> value = line.quoted[i + 1] ? std::nullopt : ToInt(line.fields[i + 1]);
    if (!value) {
      *error = "not a number: " + line.fields[i + 1];
      return false;
    }
    *numbers[i] = *value;
  }
  // The caption must be quoted even when it is empty, as in "".
  if (!line.quoted[6]) {
    *error = "the caption must be quoted";
    return false;
  }
  frame->caption = line.fields[6];
  return true;
}

// Serves both DialogTemplate and DialogControl, which name their frame members the same way.
template <class Target>
void ApplyFrame(Frame frame, Target* target) {
  target->id = frame.id;
  target->x = frame.x;
  target->y = frame.y;
  target->width = frame.width;
  target->height = frame.height;
  target->caption = std::move(frame.caption);
}

// The flags after a control's caption; every field must be one of kFlags, unquoted.
bool ReadFlags(const Line& line, unsigned* flags, std::string* error) {
  // Fields 0 to 6 are the keyword, the five numbers and the caption, so the flags start at index
  // 7.
  for (std::size_t i = 7; i < line.fields.size(); ++i) {
    unsigned flag = 0;
    for (const FlagKeyword& entry : kFlags) {
      // Flags are matched only as unquoted fields. Repeating a flag, as in HIDDEN HIDDEN, is
      // accepted because OR-ing the same bit twice changes nothing.
      if (!line.quoted[i] && line.fields[i] == entry.keyword) flag = entry.flag;
    }
    if (flag == 0) {
      *error = "unknown flag: " + line.fields[i];
      return false;
    }
    *flags |= flag;
  }
  return true;
}

// The state of a parse between lines. Each step reads one kind of line and answers false with
// `error` set when the line is wrong.
class TemplateParser {
 public:
  // Resets `out` at construction, so controls or items from an earlier parse into the same object
  // do not survive.
  explicit TemplateParser(DialogTemplate* out) : out_(out) { *out_ = DialogTemplate{}; }

  // The order of the checks matters. closed_ comes first, so anything after END fails, even
  // DIALOG. DIALOG is tried before opened_ so that it can open the template, and ReadDialog
  // refuses a second one. Any other keyword goes to ReadControl, which reports it as unknown.
  bool ReadLine(const Line& line, std::string* error) {
    if (closed_) return Fail("text after END", error);
    const std::string keyword = line.Keyword();
    if (keyword == "DIALOG") return ReadDialog(line, error);
    if (!opened_) return Fail("the template must start with DIALOG", error);
    if (keyword == "END") return ReadEnd(line, error);
    if (keyword == "ITEM") return ReadItem(line, error);
    return ReadControl(line, error);
  }

  // Called after the last line.
  bool Finish(std::string* error) const {
    if (!opened_) return Fail("no DIALOG line", error);
    if (!closed_) return Fail("no END line", error);
    return true;
  }

 private:
  static bool Fail(const std::string& what, std::string* error) {
    *error = what;
    return false;
  }

  bool ReadDialog(const Line& line, std::string* error) {
    if (opened_) return Fail("a second DIALOG line", error);
    Frame frame;
    if (!ReadFrame(line, &frame, error)) return false;
    // Unlike a control line, the DIALOG line takes no flags.
    if (line.fields.size() > 7) return Fail("unexpected field after the caption", error);
    ApplyFrame(std::move(frame), out_);
    opened_ = true;
    return true;
  }

  bool ReadEnd(const Line& line, std::string* error) {
    if (line.fields.size() > 1) return Fail("unexpected field after END", error);
    closed_ = true;
    return true;
  }

  bool ReadItem(const Line& line, std::string* error) {
    if (line.fields.size() != 2 || !line.quoted[1]) {
      return Fail("ITEM takes one quoted text", error);
    }
    // Items go to the last control added, so a run of ITEM lines after one COMBOBOX all land in
    // that combo box, in order.
    if (out_->controls.empty() || out_->controls.back().kind != ControlKind::kComboBox) {
      return Fail("ITEM must follow a COMBOBOX or another ITEM", error);
    }
    out_->controls.back().items.push_back(line.fields[1]);
    return true;
  }

  bool ReadControl(const Line& line, std::string* error) {
    std::optional<ControlKind> kind = line.quoted[0] ? std::nullopt : KindOf(line.fields[0]);
    if (!kind) return Fail("unknown keyword: " + line.fields[0], error);
    DialogControl control;
    control.kind = *kind;
    Frame frame;
    if (!ReadFrame(line, &frame, error)) return false;
    ApplyFrame(std::move(frame), &control);
    if (!ReadFlags(line, &control.flags, error)) return false;
    // Control number -1 is not recorded, so any number of labels may share it; for other numbers,
    // insert reports false on a repeat.
    if (control.id != -1 && !ids_.insert(control.id).second) {
      return Fail("control number used twice: " + std::to_string(control.id), error);
    }
    out_->controls.push_back(std::move(control));
    return true;
  }

  DialogTemplate* out_;
  bool opened_ = false;
  bool closed_ = false;
  std::set<int> ids_;  // control numbers seen, -1 aside
};

// Blank lines and comment lines carry nothing.
bool IsEmptyLine(std::string_view line) {
  // "#" marks a comment only as the first non-blank character; later on a line it is part of a
  // field.
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  return first == line.size() || line[first] == '#';
}

}  // namespace

const DialogControl* DialogTemplate::FindControl(int controlId) const {
  // -1 is answered with nullptr even though several controls may carry it.
  if (controlId == -1) return nullptr;
  for (const DialogControl& control : controls) {
    if (control.id == controlId) return &control;
  }
  return nullptr;
}

const char* ControlKindKeyword(ControlKind kind) {
  for (const KindKeyword& entry : kKinds) {
    if (entry.kind == kind) return entry.keyword;
  }
  return "?";
}

bool ParseDialogTemplate(std::string_view text, DialogTemplate* out, std::string* error) {
  TemplateParser parser(out);
  std::string problem;
  int lineNumber = 0;
  // Builds "line N: problem" from the current line number and returns false, so each failure path
  // can end with return fail(); without an error string it still returns false.
  const auto fail = [&] {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + problem;
    return false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a line feed runs to the end of the text; pos then moves past the text
    // and the loop ends. Blank and comment lines are counted too, so the numbers in errors match
    // the text.
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view lineText = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (IsEmptyLine(lineText)) continue;
    Line line;
    if (!SplitFields(lineText, &line.fields, &line.quoted, &problem)) return fail();
    if (!parser.ReadLine(line, &problem)) return fail();
  }
  // A missing DIALOG or END line is reported with the number of the last line, including blank and
  // comment lines.
  return parser.Finish(&problem) || fail();
}

}  // namespace mfc
