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

constexpr FlagKeyword kFlags[] = {
    {kControlNumber, "NUMBER"},
    {kControlHidden, "HIDDEN"},
    {kControlDisabled, "DISABLED"},
    {kControlMultiline, "MULTILINE"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line into fields; a quoted field comes back without its quotes and with doubled
// quotes made single. `quoted` tells which fields were quoted.
bool SplitFields(std::string_view line, std::vector<std::string>* fields, std::vector<bool>* quoted,
                 std::string* error) {
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return true;
    if (line[pos] == '"') {
      std::string text;
      ++pos;
      while (true) {
        if (pos == line.size()) {
          *error = "text without its closing quote";
          return false;
        }
        if (line[pos] == '"') {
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
      if (pos < line.size() && !IsBlank(line[pos])) {
        *error = "no blank after a quoted text";
        return false;
      }
      fields->push_back(std::move(text));
      quoted->push_back(true);
    } else {
      std::size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
      fields->emplace_back(line.substr(start, pos - start));
      quoted->push_back(false);
    }
  }
}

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

// Reads "<id> <x> <y> <width> <height> "<caption>"" from fields[1..6].
bool ReadFrame(const std::vector<std::string>& fields, const std::vector<bool>& quoted, int* id,
               int* x, int* y, int* width, int* height, std::string* caption, std::string* error) {
  if (fields.size() < 7) {
    *error = "expected a number, x, y, width, height and a quoted caption";
    return false;
  }
  int* numbers[] = {id, x, y, width, height};
  for (std::size_t i = 0; i < 5; ++i) {
    std::optional<int> value = quoted[i + 1] ? std::nullopt : ToInt(fields[i + 1]);
    if (!value) {
      *error = "not a number: " + fields[i + 1];
      return false;
    }
    *numbers[i] = *value;
  }
  if (!quoted[6]) {
    *error = "the caption must be quoted";
    return false;
  }
  *caption = fields[6];
  return true;
}

}  // namespace

const DialogControl* DialogTemplate::FindControl(int controlId) const {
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
  std::string problem;
  *out = DialogTemplate{};
  bool opened = false;
  bool closed = false;
  std::set<int> ids;
  int lineNumber = 0;
  std::size_t pos = 0;
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;
    std::vector<std::string> fields;
    std::vector<bool> quoted;
    if (!SplitFields(line, &fields, &quoted, &problem)) return fail(problem);
    if (closed) return fail("text after END");
    const std::string keyword = quoted[0] ? std::string() : fields[0];
    if (keyword == "DIALOG") {
      if (opened) return fail("a second DIALOG line");
      if (!ReadFrame(fields, quoted, &out->id, &out->x, &out->y, &out->width, &out->height,
                     &out->caption, &problem)) {
        return fail(problem);
      }
      if (fields.size() > 7) return fail("unexpected field after the caption");
      opened = true;
      continue;
    }
    if (!opened) return fail("the template must start with DIALOG");
    if (keyword == "END") {
      if (fields.size() > 1) return fail("unexpected field after END");
      closed = true;
      continue;
    }
    if (keyword == "ITEM") {
      if (fields.size() != 2 || !quoted[1]) return fail("ITEM takes one quoted text");
      if (out->controls.empty() || out->controls.back().kind != ControlKind::kComboBox) {
        return fail("ITEM must follow a COMBOBOX or another ITEM");
      }
      out->controls.back().items.push_back(fields[1]);
      continue;
    }
    std::optional<ControlKind> kind = quoted[0] ? std::nullopt : KindOf(keyword);
    if (!kind) return fail("unknown keyword: " + fields[0]);
    DialogControl control;
    control.kind = *kind;
    if (!ReadFrame(fields, quoted, &control.id, &control.x, &control.y, &control.width,
                   &control.height, &control.caption, &problem)) {
      return fail(problem);
    }
    for (std::size_t i = 7; i < fields.size(); ++i) {
      unsigned flag = 0;
      for (const FlagKeyword& entry : kFlags) {
        if (!quoted[i] && fields[i] == entry.keyword) flag = entry.flag;
      }
      if (flag == 0) return fail("unknown flag: " + fields[i]);
      control.flags |= flag;
    }
    if (control.id != -1 && !ids.insert(control.id).second) {
      return fail("control number used twice: " + std::to_string(control.id));
    }
    out->controls.push_back(std::move(control));
  }
  if (!opened) return fail("no DIALOG line");
  if (!closed) return fail("no END line");
  return true;
}

}  // namespace mfc
