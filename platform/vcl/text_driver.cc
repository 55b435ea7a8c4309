// The text driver of headless forms.
#include "platform/vcl/text_driver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_controls.h"

namespace vcl {
namespace {

// The driver reads and writes UTF-8 on its streams, while controls hold host code-page text. These
// two helpers convert between the two at each boundary.
std::string Utf8(std::string_view host) { return core::HostToUtf8(host); }
std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// Takes host text and returns it as UTF-8 between double quotes. Quotes inside the text are
// written as they are.
std::string Quoted(std::string_view host) { return "\"" + Utf8(host) + "\""; }

// ASCII-only lower case. The cast to unsigned char keeps bytes of 0x80 and above, which are part
// of multi-byte text, from reaching tolower as negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The answer names a person may type, in the order of ModalResult.
constexpr std::pair<const char*, ModalResult> kAnswerNames[] = {
    {"ok", ModalResult::kOk},         {"cancel", ModalResult::kCancel},
    {"abort", ModalResult::kAbort},   {"retry", ModalResult::kRetry},
    {"ignore", ModalResult::kIgnore}, {"yes", ModalResult::kYes},
    {"no", ModalResult::kNo}};

// Case is ignored, so "OK" and "ok" both give kOk. Any word not in kAnswerNames gives kNone, which
// callers treat as "not a button".
ModalResult AnswerOf(std::string_view word) {
  const std::string lower = Lower(word);
  for (const auto& [name, result] : kAnswerNames) {
    if (lower == name) return result;
  }
  return ModalResult::kNone;
}

// The reverse lookup. Results missing from kAnswerNames, kNone among them, print as "none".
const char* AnswerName(ModalResult result) {
  for (const auto& [name, value] : kAnswerNames) {
    if (value == result) return name;
  }
  return "none";
}

// EnabledChain is used rather than the control's own flag, so a control inside a disabled parent
// is also shown as disabled.
std::string Flags(const Control& control) {
  std::string flags;
  if (!control.EnabledChain()) flags += " [disabled]";
  if (control.Focused()) flags += " [focus]";
  return flags;
}

// Cells joined with " | "; an empty cell keeps its place.
std::string JoinCells(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += " | ";
    line += cells[i];
  }
  return line;
}

// A column without a title shows its field name.
std::string GridTitles(const DBGrid& grid) {
  std::vector<std::string> cells;
  for (const Column* column : grid.VisibleColumns()) {
    cells.push_back(Utf8(column->Title().empty() ? column->FieldName() : column->Title()));
  }
  return JoinCells(cells);
}

// A negative maxRows means every row. The current record is marked "> ". Rows that are not shown
// are counted from RecordCount: with 120 records and maxRows 50 the output says "... 70 more
// rows".
void RenderGrid(const DBGrid& grid, const std::string& indent, int maxRows, std::ostream& out) {
  out << indent << "  titles: " << GridTitles(grid) << "\n";
  dataset::ClientDataSet* data = grid.DataSet();
  if (data == nullptr) {
    out << indent << "  (no data)\n";
    return;
  }
  const int current = data->RecNo();
  const int count = data->RecordCount();
  int shown = 0;
  const std::vector<Column*> columns = grid.VisibleColumns();
  (void)WalkRows(*data, [&] {
    if (maxRows >= 0 && shown >= maxRows) return;
    ++shown;
    std::vector<std::string> cells;
    for (const Column* column : columns) cells.push_back(Utf8(column->DisplayText()));
    out << indent << (data->RecNo() == current ? "> " : "  ") << data->RecNo() << ": "
        << JoinCells(cells) << "\n";
  });
  if (shown < count) out << indent << "  ... " << (count - shown) << " more rows\n";
  out << indent << "  rows: " << count << ", current: " << current << "\n";
  if (grid.FooterRowCount() > 0) {
    std::vector<std::string> cells;
    for (const Column* column : columns) cells.push_back(Utf8(grid.FooterText(*column)));
    out << indent << "  footer: " << JoinCells(cells) << "\n";
  }
}

// Declared ahead because RenderOne and RenderChildren call each other.
void RenderOne(const Control& control, const std::string& indent, int maxRows, std::ostream& out);

void RenderChildren(const Control& control, const std::string& indent, int maxRows,
                    std::ostream& out) {
  std::vector<Control*> children = control.Controls();
  // Sorts a copy by TabOrder. stable_sort keeps the Controls() order among children with equal tab
  // orders, so the output is repeatable.
  std::stable_sort(children.begin(), children.end(), [](const Control* a, const Control* b) {
    return a->TabOrder() < b->TabOrder();
  });
  for (const Control* child : children) {
    // An invisible child is skipped together with its whole subtree.
    if (child->Visible()) RenderOne(*child, indent, maxRows, out);
  }
}

void RenderOne(const Control& control, const std::string& indent, int maxRows, std::ostream& out) {
  const std::string name = control.Name().empty() ? "(unnamed)" : control.Name();
  const std::string flags = Flags(control);
  // Each dynamic_cast below is tried in turn, and the first match wins. A class that derives from
  // a class tested further down must be tested above it.
  if (const auto* grid = dynamic_cast<const DBGrid*>(&control)) {
    out << indent << "grid " << name << flags << "\n";
    RenderGrid(*grid, indent, maxRows, out);
    return;
  }
  if (const auto* bar = dynamic_cast<const StatusBar*>(&control)) {
    std::string line;
    // Shows the single text when the bar is in simple mode or has no panels. Otherwise the panel
    // texts are joined.
    if (bar->SimplePanel() || bar->Panels().empty()) {
      line = Quoted(bar->Text());
    } else {
      std::vector<std::string> cells;
      for (const StatusPanel& panel : bar->Panels()) cells.push_back(Utf8(panel.text));
      line = JoinCells(cells);
    }
    out << indent << "status " << name << ": " << line << "\n";
    return;
  }
  if (const auto* toolBar = dynamic_cast<const ToolBar*>(&control)) {
    out << indent << "toolbar " << name << ":";
    for (const ToolButton* button : toolBar->Buttons()) {
      // Separators and buttons that are not effectively visible are left out. A button tied to an
      // action is listed under the action's name, which is the name "click" accepts.
      if (button->Style() == ToolButtonStyle::kSeparator || !button->EffectiveVisible()) continue;
      const Action* action = button->GetAction();
      out << " " << (action != nullptr ? action->Name() : button->Name()) << "("
          << Utf8(button->Text()) << (button->EffectiveEnabled() ? "" : ", disabled") << ")";
    }
    out << "\n";
    return;
  }
  if (const auto* check = dynamic_cast<const CheckBox*>(&control)) {
    out << indent << "check " << name << " " << Quoted(check->Text())
        << (check->Checked() ? " [x]" : " [ ]") << flags << "\n";
    return;
  }
  if (const auto* radio = dynamic_cast<const RadioButton*>(&control)) {
    out << indent << "radio " << name << " " << Quoted(radio->Text())
        << (radio->Checked() ? " (*)" : " ( )") << flags << "\n";
    return;
  }
  if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
    out << indent << "combo " << name << " = " << Quoted(combo->Text()) << flags << " items:";
    for (const std::string& item : combo->Items()) out << " " << Quoted(item);
    out << "\n";
    return;
  }
  if (const auto* memo = dynamic_cast<const Memo*>(&control)) {
    const auto& lines = memo->Lines();
    out << indent << "memo " << name << flags << " (" << lines.size() << " lines)\n";
    // maxRows limits memo lines just as it limits grid rows. A negative value shows them all.
    const std::size_t limit =
        maxRows < 0 ? lines.size() : std::min(lines.size(), static_cast<std::size_t>(maxRows));
    for (std::size_t i = 0; i < limit; ++i) out << indent << "  | " << Utf8(lines[i]) << "\n";
    if (limit < lines.size()) out << indent << "  ... " << (lines.size() - limit) << " more\n";
    return;
  }
  if (const auto* picker = dynamic_cast<const DateTimePicker*>(&control)) {
    out << indent << "date " << name << " = " << Quoted(picker->Text()) << flags << "\n";
    return;
  }
  if (const auto* edit = dynamic_cast<const Edit*>(&control)) {
    out << indent << "edit " << name << " = " << Quoted(edit->Text()) << flags
        << (edit->ReadOnly() ? " [read-only]" : "") << "\n";
    return;
  }
  if (const auto* tree = dynamic_cast<const TreeCombo*>(&control)) {
    out << indent << "tree " << name << " = " << Quoted(tree->Text()) << flags << "\n";
    return;
  }
  if (const auto* tree = dynamic_cast<const TreeView*>(&control)) {
    out << indent << "tree " << name << flags << "\n";
    for (const TreeNode* node : tree->Items().All()) {
      // Each tree level indents two more blanks. The selected node is marked "> ", all others "-
      // ".
      out << indent << "  " << std::string(static_cast<std::size_t>(node->Level()) * 2, ' ')
          << (node == tree->Selected() ? "> " : "- ") << Utf8(node->Text()) << "\n";
    }
    return;
  }
  if (dynamic_cast<const Button*>(&control) != nullptr) {
    out << indent << "button " << name << " " << Quoted(control.Text()) << flags << "\n";
    return;
  }
  if (dynamic_cast<const Label*>(&control) != nullptr) {
    // A label with empty text prints nothing.
    if (!control.Text().empty())
      out << indent << "label " << name << " " << Quoted(control.Text()) << "\n";
    return;
  }
  // Only tabs with TabVisible are listed, and the active one is marked "*". Only the active page's
  // children are rendered, one level deeper.
  if (const auto* pages = dynamic_cast<const PageControl*>(&control)) {
    out << indent << "pages " << name << flags << ":";
    for (int i = 0; i < pages->PageCount(); ++i) {
      const TabSheet* sheet = pages->Pages(i);
      if (!sheet->TabVisible()) continue;
      out << " " << (sheet == pages->ActivePage() ? "*" : "") << Quoted(sheet->Text());
    }
    out << "\n";
    if (pages->ActivePage() != nullptr)
      RenderChildren(*pages->ActivePage(), indent + "  ", maxRows, out);
    return;
  }
  // Containers (panels, group boxes) and anything else: a heading and the children.
  const bool container = !control.Controls().empty();
  if (container || !control.Text().empty()) {
    out << indent << (container ? "group " : "control ") << name;
    if (!control.Text().empty()) out << " " << Quoted(control.Text());
    out << flags << "\n";
  }
  RenderChildren(control, container ? indent + "  " : indent, maxRows, out);
}

// Every action of the form's action lists.
std::vector<Action*> ActionsOf(const Form& form) {
  std::vector<Action*> actions;
  for (const ActionList* list : form.ComponentsOf<ActionList>()) {
    for (Action* action : list->Actions()) actions.push_back(action);
  }
  return actions;
}

// The component of the form called `name` (ASCII case ignored), else the first visible action or
// control whose caption is `name`.
Component* FindOnForm(const Form& form, std::string_view utf8Name) {
  if (Component* found = form.FindComponent(utf8Name)) return found;
  for (Action* action : ActionsOf(form)) {
    if (core::EqualsIgnoreCase(action->Name(), utf8Name)) return action;
  }
  const std::string caption = Host(utf8Name);
  for (Action* action : ActionsOf(form)) {
    if (action->Visible() && action->Caption() == caption) return action;
  }
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* control = dynamic_cast<Control*>(form.Components(i));
    if (control != nullptr && control->Showing() && control->Text() == caption &&
        dynamic_cast<const Edit*>(control) == nullptr) {
      return control;
    }
  }
  return nullptr;
}

// Accepts 1/0, on/off, yes/no and true/false in any case. It returns false for anything else and
// leaves *value unchanged.
bool ParseFlag(std::string_view text, bool* value) {
  const std::string lower = Lower(text);
  if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") {
    *value = true;
    return true;
  }
  if (lower == "0" || lower == "off" || lower == "no" || lower == "false") {
    *value = false;
    return true;
  }
  return false;
}

// "#N" (from 1) or the item's text; -1 when neither names one of `items`.
int IndexOfItem(const std::vector<std::string>& items, std::string_view utf8Item) {
  if (utf8Item.size() > 1 && utf8Item[0] == '#') {
    std::int64_t n = 0;
    if (core::ParseDecimal(utf8Item.substr(1), &n) && n >= 1 &&
        n <= static_cast<std::int64_t>(items.size())) {
      return static_cast<int>(n - 1);
    }
    return -1;
  }
  const std::string host = Host(utf8Item);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == host) return static_cast<int>(i);
  }
  return -1;
}

// Tree items are numbered in the flat order of All(), so "#N" counts across every level. Among
// nodes with the same text, the first one in that order is chosen.
TreeNode* NodeOf(const TreeNodes& nodes, std::string_view utf8Item) {
  const std::vector<TreeNode*> all = nodes.All();
  std::vector<std::string> texts;
  for (const TreeNode* node : all) texts.push_back(node->Text());
  const int index = IndexOfItem(texts, utf8Item);
  return index < 0 ? nullptr : all[static_cast<std::size_t>(index)];
}

// One row of the help table. Dispatch also uses this table to decide which names are built-in and
// to build usage errors.
struct CommandHelp {
  const char* name;
  const char* usage;
  const char* summary;
};

constexpr CommandHelp kBuiltIn[] = {
    {"show", "[CONTROL]", "print the form, or one control with every row and line"},
    {"set", "CONTROL VALUE",
     "type VALUE into an edit, memo or date picker; 1/0 for a check box or radio button; an "
     "item for a combo box"},
    {"choose", "CONTROL ITEM",
     "select ITEM (its text, or #N for the N-th from 1) of a combo box, page control or tree"},
    {"click", "NAME", "execute an action, or click a button, box, tool button or menu item"},
    {"dblclick", "CONTROL [ROW]", "double-click a grid (on row ROW, from 1) or another control"},
    {"answer", "BUTTON [TEXT]",
     "answer the next message box or dialog: ok, cancel, yes, no, abort, retry, ignore (TEXT: "
     "the file name of a save dialog)"},
    {"close", "", "close the form commands work on"},
    {"help", "[COMMAND]", "list the commands, or show one command's usage"},
};

}  // namespace

bool SplitCommandLine(std::string_view line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) {
        *error = "a quote is not closed";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        word += line[i++];
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

// Writes a header line, then an "actions:" line only if some visible action has a caption, then
// the controls in tab order.
std::string RenderForm(const Form& form, int maxRows) {
  std::ostringstream out;
  out << "== form " << form.Name() << " " << Quoted(form.Text()) << (form.Modal() ? " (modal)" : "")
      << "\n";
  const std::vector<Action*> actions = ActionsOf(form);
  bool any = false;
  for (const Action* action : actions) {
    if (!action->Visible() || action->Caption().empty()) continue;
    if (!any) out << "actions:";
    any = true;
    out << " " << action->Name() << "(" << Utf8(action->Caption())
        << (action->Enabled() ? "" : ", disabled") << ")";
  }
  if (any) out << "\n";
  RenderChildren(form, "", maxRows, out);
  return out.str();
}

// Renders one control with no row or line limit. This is what "show CONTROL" prints.
std::string RenderControl(const Control& control) {
  std::ostringstream out;
  RenderOne(control, "", -1, out);
  return out.str();
}

// Takes forms off the stack when they go.
class TextDriver::Watcher : public Component {
 public:
  explicit Watcher(TextDriver& driver) : driver_(driver) {}
  ~Watcher() override { SendFreeNotifications(); }

 protected:
  // The base class handles the notification first. Only kRemove concerns forms_.
  void Notification(Component* component, Operation operation) override {
    Component::Notification(component, operation);
    if (operation != Operation::kRemove) return;
    auto& forms = driver_.forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), component), forms.end());
  }

 private:
  TextDriver& driver_;
};

// On construction the driver becomes the responder, so message boxes, dialogs, previews and modal
// forms are routed to it. previous_ keeps the earlier responder for the destructor.
TextDriver::TextDriver(std::istream& in, std::ostream& out, Mode mode, Application* application,
                       bool echo)
    : in_(in),
      out_(out),
      mode_(mode),
      application_(application),
      echo_(echo),
      previous_(SetResponder(this)),
      watcher_(std::make_unique<Watcher>(*this)) {}

// Notifications are unregistered before the list is cleared, so a form freed later cannot notify
// this driver's watcher. The earlier responder is then restored.
TextDriver::~TextDriver() {
  for (Form* form : forms_) watcher_->RemoveFreeNotification(form);
  forms_.clear();
  SetResponder(previous_);
}

void TextDriver::AddCommand(Command command) { commands_.push_back(std::move(command)); }

// Tracking a form again moves it to the top of the stack. A null form is ignored.
void TextDriver::Track(Form* form) {
  if (form == nullptr) return;
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  forms_.push_back(form);
  watcher_->FreeNotification(form);
}

// Commands act on the top tracked form that is visible and not released. Hidden or closing forms
// beneath the top are passed over.
Form* TextDriver::Current() const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if ((*it)->Visible() && !(*it)->Released()) return *it;
  }
  return nullptr;
}

// In terminal mode each read is preceded by a prompt with the current form's name. Blank lines and
// lines starting with '#' are skipped without echo. End of input sets inputEnded_, which later
// stops TakeAnswer from prompting.
bool TextDriver::ReadCommand(std::string* line) {
  while (true) {
    if (mode_ == Mode::kTerminal) {
      const Form* form = Current();
      out_ << (form != nullptr ? form->Name() : std::string()) << "> " << std::flush;
    }
    if (!std::getline(in_, *line)) {
      inputEnded_ = true;
      return false;
    }
    const std::size_t first = line->find_first_not_of(" \t\r");
    if (first == std::string::npos || (*line)[first] == '#') continue;
    if (echo_) out_ << "> " << *line << "\n";
    return true;
  }
}

// Pending messages are processed first, then released forms are freed. A form closed by a command
// is gone before the next command, and the watcher drops it from forms_.
void TextDriver::FlushReleased() {
  if (application_ != nullptr) application_->ProcessMessages();
  FreeReleasedForms();
}

void TextDriver::Refused(Status status, const std::string& error) {
  out_ << "?? " << error << "\n";
  if (mode_ == Mode::kScript && failure_ == Status::kOk) {
    failure_ = status;
    quit_ = true;
  }
}

// The exit code comes from the first script failure: usage, refused or ok. A "quit" status only
// ends the loop.
int TextDriver::Run() {
  std::string line;
  while (!quit_ && ReadCommand(&line)) {
    if (Execute(line) == Status::kQuit) break;
  }
  out_ << std::flush;
  if (failure_ == Status::kUsage) return kExitUsage;
  if (failure_ == Status::kRefused) return kExitRefused;
  return kExitOk;
}

// Dispatch exceptions become refusals prefixed with the command name. FlushReleased runs after
// every non-empty line, failed ones included. A blank line returns before it.
TextDriver::Status TextDriver::Execute(std::string_view line) {
  std::vector<std::string> words;
  std::string error;
  Status status = Status::kOk;
  if (!SplitCommandLine(line, &words, &error)) {
    status = Status::kUsage;
  } else if (words.empty()) {
    return Status::kOk;
  } else {
    try {
      status = Dispatch(words, &error);
    } catch (const std::exception& e) {
      status = Status::kRefused;
      error = words[0] + ": " + e.what();
    }
  }
  FlushReleased();
  if (status == Status::kQuit) quit_ = true;
  if (status == Status::kRefused || status == Status::kUsage) Refused(status, error);
  return status;
}

// With no argument, lists the built-ins and then the added commands. With a name, shows the first
// entry found, built-ins first. An unknown name is a usage error.
TextDriver::Status TextDriver::Help(const Args& args, std::string* error) {
  if (args.empty()) {
    out_ << "commands:\n";
    for (const CommandHelp& c : kBuiltIn) {
      out_ << "  " << c.name << (*c.usage ? " " : "") << c.usage << "\n      " << c.summary << "\n";
    }
    for (const Command& c : commands_) {
      out_ << "  " << c.name << (c.usage.empty() ? "" : " ") << c.usage << "\n      " << c.summary
           << "\n";
    }
    out_ << "Every command takes --help. Words with blanks go in \"...\".\n";
    return Status::kOk;
  }
  for (const CommandHelp& c : kBuiltIn) {
    if (args[0] == c.name) {
      out_ << "usage: " << c.name << (*c.usage ? " " : "") << c.usage << "\n  " << c.summary
           << "\n";
      return Status::kOk;
    }
  }
  for (const Command& c : commands_) {
    if (args[0] == c.name) {
      out_ << "usage: " << c.name << (c.usage.empty() ? "" : " ") << c.usage << "\n  " << c.summary
           << "\n";
      return Status::kOk;
    }
  }
  *error = "help: no command \"" + args[0] + "\" (help lists them)";
  return Status::kUsage;
}

TextDriver::Status TextDriver::Dispatch(const Args& words, std::string* error) {
  const std::string& name = words[0];
  const Args args(words.begin() + 1, words.end());
  if (name == "help") return Help(args, error);
  // A "--help" anywhere among the arguments shows the command's usage instead of running it.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) return Help({name}, error);
  // Added commands are searched before the built-ins, so one that reuses a built-in name (other
  // than help) replaces it.
  for (const Command& command : commands_) {
    if (command.name == name) return command.run(args, error);
  }
  // Checks the argument count against [least, most]. If it falls outside, the error is filled with
  // the matching built-in's usage line.
  auto usage = [&](std::size_t least, std::size_t most) {
    if (args.size() >= least && args.size() <= most) return true;
    for (const CommandHelp& c : kBuiltIn) {
      if (name == c.name) *error = "usage: " + name + " " + c.usage;
    }
    return false;
  };
  // "answer" is handled before the form check, so answers can be queued while no form is open.
  // TakeAnswer and RunModalForm consume them in the order given.
  if (name == "answer") {
    if (!usage(1, 2)) return Status::kUsage;
    const ModalResult result = AnswerOf(args[0]);
    if (result == ModalResult::kNone) {
      *error =
          "answer: \"" + args[0] + "\" is no button (ok, cancel, yes, no, abort, retry, ignore)";
      return Status::kUsage;
    }
    answers_.push_back({result, args.size() > 1 ? args[1] : std::string()});
    return Status::kOk;
  }
  const bool known = std::any_of(std::begin(kBuiltIn), std::end(kBuiltIn),
                                 [&](const CommandHelp& c) { return name == c.name; });
  if (!known) {
    *error = "unknown command \"" + name + "\" (help lists the commands)";
    return Status::kUsage;
  }
  // Every remaining built-in needs an open form.
  Form* form = Current();
  if (form == nullptr) {
    *error = name + ": no form is open";
    return Status::kRefused;
  }
  if (name == "close") {
    if (!usage(0, 0)) return Status::kUsage;
    form->Close();
    return Status::kOk;
  }
  if (name == "show") {
    if (!usage(0, 1)) return Status::kUsage;
    if (args.empty()) {
      out_ << RenderForm(*form);
      return Status::kOk;
    }
    auto* control = dynamic_cast<Control*>(FindOnForm(*form, args[0]));
    if (control == nullptr) {
      *error = "show: the form has no control \"" + args[0] + "\"";
      return Status::kRefused;
    }
    out_ << RenderControl(*control);
    return Status::kOk;
  }
  // click takes exactly one argument. set, choose and dblclick take one or two, and the next check
  // demands two for set and choose.
  if (!usage(1, name == "set" || name == "choose" ? 2 : name == "dblclick" ? 2 : 1)) {
    return Status::kUsage;
  }
  if ((name == "set" || name == "choose") && args.size() != 2) {
    *error = "usage: " + name + " CONTROL " + (name == "set" ? "VALUE" : "ITEM");
    return Status::kUsage;
  }
  Component* target = FindOnForm(*form, args[0]);
  if (target == nullptr) {
    *error = name + ": the form " + form->Name() + " has nothing called \"" + args[0] + "\"";
    return Status::kRefused;
  }
  auto refuse = [&](const std::string& why) {
    *error = name + " " + args[0] + ": " + why;
    return Status::kRefused;
  };

  if (name == "click") {
    // Update runs first, so the check below sees the action's current enabled and visible state.
    if (auto* action = dynamic_cast<Action*>(target)) {
      action->Update();
      if (!action->Visible() || !action->Enabled()) return refuse("the action is disabled");
      if (!action->Execute()) return refuse("the action did not run");
      return Status::kOk;
    }
    if (auto* item = dynamic_cast<MenuItem*>(target)) {
      return item->Click() ? Status::kOk : refuse("the menu item is disabled");
    }
    if (auto* control = dynamic_cast<Control*>(target)) {
      if (!control->Showing()) return refuse("it is not shown");
      if (!control->EnabledChain()) return refuse("it is disabled");
      return control->Click() ? Status::kOk : refuse("the click was refused");
    }
    return refuse("it cannot be clicked");
  }

  auto* control = dynamic_cast<Control*>(target);
  if (control == nullptr) return refuse("it is no control");
  if (!control->Showing()) return refuse("it is not shown");
  if (!control->EnabledChain()) return refuse("it is disabled");

  if (name == "dblclick") {
    // "dblclick grid 3" moves the data set to record 3 before the double click. The row must lie
    // between 1 and RecordCount.
    if (auto* grid = dynamic_cast<DBGrid*>(control); grid != nullptr && args.size() == 2) {
      dataset::ClientDataSet* data = grid->DataSet();
      std::int64_t row = 0;
      if (!core::ParseDecimal(args[1], &row)) return refuse("the row must be a number");
      if (data == nullptr || row < 1 || row > data->RecordCount()) {
        return refuse("there is no row " + args[1] + " (the grid has " +
                      std::to_string(data == nullptr ? 0 : data->RecordCount()) + ")");
      }
      data->SetRecNo(static_cast<int>(row));
    } else if (args.size() == 2) {
      return refuse("only a grid takes a row");
    }
    return control->DblClick() ? Status::kOk : refuse("the double click was refused");
  }

  // args[1] exists here: set and choose were held to exactly two arguments, and click and dblclick
  // have already returned.
  const std::string& value = args[1];
  if (name == "choose") {
    if (auto* combo = dynamic_cast<ComboBox*>(control)) {
      const int index = IndexOfItem(combo->Items(), value);
      if (index < 0) return refuse("no item \"" + value + "\"");
      return combo->UserSelect(index) ? Status::kOk : refuse("the choice was refused");
    }
    if (auto* pages = dynamic_cast<PageControl*>(control)) {
      std::vector<std::string> captions;
      for (int i = 0; i < pages->PageCount(); ++i) captions.push_back(pages->Pages(i)->Text());
      const int index = IndexOfItem(captions, value);
      if (index < 0) return refuse("no page \"" + value + "\"");
      // Choosing the page that is already active succeeds without calling UserSelectPage.
      if (index == pages->ActivePageIndex()) return Status::kOk;
      return pages->UserSelectPage(index) ? Status::kOk : refuse("the page change was refused");
    }
    if (auto* tree = dynamic_cast<TreeView*>(control)) {
      TreeNode* node = NodeOf(tree->Items(), value);
      if (node == nullptr) return refuse("no node \"" + value + "\"");
      return tree->UserSelect(node) ? Status::kOk : refuse("the choice was refused");
    }
    if (auto* tree = dynamic_cast<TreeCombo*>(control)) {
      TreeNode* node = NodeOf(tree->Items(), value);
      if (node == nullptr) return refuse("no node \"" + value + "\"");
      return tree->UserSelect(node) ? Status::kOk : refuse("the choice was refused");
    }
    return refuse("it has no items to choose from");
  }

  // set
  if (auto* check = dynamic_cast<CheckBox*>(control)) {
    bool on = false;
    if (!ParseFlag(value, &on)) return refuse("a check box takes 1 or 0");
    if (check->Checked() == on) return Status::kOk;
    return check->Click() ? Status::kOk : refuse("the click was refused");
  }
  if (auto* radio = dynamic_cast<RadioButton*>(control)) {
    bool on = false;
    // A radio button only accepts being turned on. Any value that does not parse as on is refused.
    if (!ParseFlag(value, &on) || !on) return refuse("a radio button can only be set to 1");
    if (radio->Checked()) return Status::kOk;
    return radio->Click() ? Status::kOk : refuse("the click was refused");
  }
  // A matching item is selected first. If none matches, a drop-down-list combo refuses the value,
  // and other styles take it as typed text.
  if (auto* combo = dynamic_cast<ComboBox*>(control)) {
    const int index = IndexOfItem(combo->Items(), value);
    if (index >= 0)
      return combo->UserSelect(index) ? Status::kOk : refuse("the choice was refused");
    if (combo->Style() == ComboStyle::kDropDownList) return refuse("no item \"" + value + "\"");
    return combo->UserType(Host(value)) ? Status::kOk : refuse("the text was refused");
  }
  if (auto* picker = dynamic_cast<DateTimePicker*>(control)) {
    return picker->UserType(Host(value)) ? Status::kOk : refuse("\"" + value + "\" is no date");
  }
  if (auto* memo = dynamic_cast<Memo*>(control)) {
    // The two characters "\n" become a line break. For example, "a\nb" types two lines. Any other
    // backslash is kept.
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += value[i];
      }
    }
    return memo->UserType(Host(text)) ? Status::kOk : refuse("the text was refused");
  }
  if (auto* edit = dynamic_cast<Edit*>(control)) {
    return edit->UserType(Host(value)) ? Status::kOk : refuse("the text was refused");
  }
  return refuse("it takes no value");
}

// A queued answer is used first. It is consumed even when it is not offered, and in script mode
// that ends the run as refused. With no queued answer, only an open terminal prompts, repeating
// until a valid answer arrives or input ends.
bool TextDriver::TakeAnswer(const std::string& what, const std::vector<ModalResult>& allowed,
                            Answer* out) {
  if (!answers_.empty()) {
    *out = answers_.front();
    answers_.pop_front();
    if (std::find(allowed.begin(), allowed.end(), out->result) != allowed.end()) return true;
    out_ << "?? the answer " << AnswerName(out->result) << " is not offered by the " << what
         << "\n";
    if (mode_ == Mode::kScript && failure_ == Status::kOk) {
      failure_ = Status::kRefused;
      quit_ = true;
    }
    return false;
  }
  if (mode_ != Mode::kTerminal || inputEnded_) return false;
  std::string line;
  while (true) {
    out_ << "answer (";
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      out_ << (i > 0 ? "/" : "") << AnswerName(allowed[i]);
    }
    out_ << "): " << std::flush;
    if (!std::getline(in_, line)) {
      inputEnded_ = true;
      return false;
    }
    std::vector<std::string> words;
    std::string ignored;
    if (SplitCommandLine(line, &words, &ignored) && !words.empty()) {
      const ModalResult result = AnswerOf(words[0]);
      if (std::find(allowed.begin(), allowed.end(), result) != allowed.end()) {
        out->result = result;
        // The second word is the text that goes with the answer, such as a save dialog's file
        // name.
        out->text = words.size() > 1 ? words[1] : std::string();
        return true;
      }
    }
  }
}

// Starts from the request's safest result. A box with a single button answers itself when no
// answer is queued. If an answer is queued, even a one-button box consumes it through TakeAnswer.
ModalResult TextDriver::AnswerMessageBox(const MessageBoxRequest& request) {
  out_ << "[message] " << Utf8(request.caption) << ": " << Utf8(request.text) << "\n";
  const std::vector<ModalResult> buttons = ButtonsOf(request.buttons);
  Answer answer;
  ModalResult result = request.SafestResult();
  const char* how = " (nobody answered: the safest button)";
  if (buttons.size() == 1 && answers_.empty()) {
    result = buttons[0];
    how = "";
  } else if (TakeAnswer("message box", buttons, &answer)) {
    result = answer.result;
    how = "";
  }
  out_ << "[message] answer: " << AnswerName(result) << how << "\n";
  return result;
}

bool TextDriver::RunDialog(const char* kind, std::string* fileName) {
  out_ << "[dialog] " << kind << "\n";
  Answer answer;
  // Only an "ok" answer confirms. A cancel, an answer that is not offered or no answer at all
  // counts as cancel.
  const bool confirmed = TakeAnswer(std::string(kind) + " dialog",
                                    {ModalResult::kOk, ModalResult::kCancel}, &answer) &&
                         answer.result == ModalResult::kOk;
  // The file name is replaced only when the answer carries text. Otherwise the name passed in is
  // kept.
  if (confirmed && fileName != nullptr && !answer.text.empty()) *fileName = Host(answer.text);
  out_ << "[dialog] answer: " << (confirmed ? "ok" : "cancel") << "\n";
  return confirmed;
}

bool TextDriver::RunFontDialog(FontDialog& dialog) {
  (void)dialog;
  return RunDialog("font", nullptr);
}

bool TextDriver::RunPrintDialog(PrintDialog& dialog) {
  (void)dialog;
  return RunDialog("print", nullptr);
}

bool TextDriver::RunSaveDialog(SaveDialog& dialog) {
  std::string fileName = dialog.FileName();
  const bool confirmed = RunDialog("save", &fileName);
  if (confirmed) dialog.SetFileName(fileName);
  return confirmed;
}

// Writes the page count and the file, if there is one, then each page's text under a "[page N]"
// heading.
void TextDriver::ShowPreview(const PreviewRequest& request) {
  out_ << "[preview] " << Utf8(request.title) << ": " << request.pages.size() << " pages"
       << (request.file.empty() ? "" : ", file " + request.file) << "\n";
  for (std::size_t i = 0; i < request.pages.size(); ++i) {
    out_ << "[page " << (i + 1) << "]\n" << Utf8(request.pages[i]) << "\n";
  }
}

void TextDriver::RunModalForm(Form& form) {
  out_ << "[modal] " << form.Name() << " " << Quoted(form.Text()) << "\n";
  // A queued answer ends the form without reading commands. The first showing, enabled button with
  // that modal result is clicked. If the click sets no result, the answer is set directly.
  if (!answers_.empty()) {
    const Answer answer = answers_.front();
    answers_.pop_front();
    // The button with that result does the form's work before the run ends.
    for (Button* button : form.ComponentsOf<Button>()) {
      if (button->GetModalResult() == answer.result && button->Showing() &&
          button->EnabledChain()) {
        button->Click();
        break;
      }
    }
    if (form.GetModalResult() == ModalResult::kNone) form.SetModalResult(answer.result);
    out_ << "[modal] " << form.Name() << " answered " << AnswerName(form.GetModalResult()) << "\n";
    return;
  }
  // Tracking the form makes it Current, so the nested loop's commands act on it until it has a
  // modal result, quit is set or input ends.
  Track(&form);
  if (mode_ == Mode::kTerminal) out_ << RenderForm(form);
  std::string line;
  while (form.GetModalResult() == ModalResult::kNone && !quit_ && ReadCommand(&line)) {
    if (Execute(line) == Status::kQuit) break;
  }
  // The form is untracked directly and its notification dropped. Ending without a result counts as
  // kCancel.
  forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
  watcher_->RemoveFreeNotification(&form);
  if (form.GetModalResult() == ModalResult::kNone) form.SetModalResult(ModalResult::kCancel);
  out_ << "[modal] " << form.Name() << " ended: " << AnswerName(form.GetModalResult()) << "\n";
}

}  // namespace vcl
