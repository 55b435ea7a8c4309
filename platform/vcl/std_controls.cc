// The standard controls.
#include "platform/vcl/std_controls.h"

#include <algorithm>

#include "platform/core/number_format.h"
#include "platform/core/text.h"
#include "platform/vcl/forms.h"

namespace vcl {
namespace {

// A person works a control only when it can take the focus; the focus moves there first.
bool TakeFocus(Control& control) {
  // A control that cannot take the focus refuses the user action. Otherwise it becomes its form's
  // active control, if it has a form, before the caller changes its value.
  if (!control.CanFocus()) return false;
  if (Form* form = control.ParentForm()) form->SetActiveControl(&control);
  return true;
}

}  // namespace

// ---- Label

Label::Label(Component* owner) : Control(owner) { SetTabStop(false); }

// The label asks to be told when its focus control is freed, and drops that request on the old
// control first. It therefore only watches the control it currently points at.
void Label::SetFocusControl(Control* control) {
  if (focusControl_ != nullptr) RemoveFreeNotification(focusControl_);
  focusControl_ = control;
  if (control != nullptr) FreeNotification(control);
}

void Label::Notification(Component* component, Operation operation) {
  Control::Notification(component, operation);
  // Clears the pointer when the focus control is removed, so the label is not left holding a freed
  // control.
  if (operation == Operation::kRemove && component == focusControl_) focusControl_ = nullptr;
}

// ---- Edit

Edit::Edit(Component* owner) : Control(owner) {}

void Edit::SetText(std::string_view text) {
  // A maxLength of 0 or below means no limit. Otherwise the text is cut to that many bytes: with
  // maxLength 3, "12345" becomes "123".
  if (maxLength_ > 0 && text.size() > static_cast<std::size_t>(maxLength_)) {
    text = text.substr(0, static_cast<std::size_t>(maxLength_));
  }
  // The comparison happens after truncation. Setting the same text, or one that differs only past
  // the limit, fires no onChange.
  if (text == Control::Text()) return;
  Control::SetText(text);
  if (onChange) onChange(*this);
}

bool Edit::UserType(std::string_view text) {
  // A read-only edit, a text that Accepts rejects, or a control that cannot take focus leaves the
  // text unchanged and answers false.
  if (readOnly_ || !Accepts(text) || !TakeFocus(*this)) return false;
  SetText(text);
  return true;
}

// ---- NumberEdit

NumberEdit::NumberEdit(Component* owner) : Edit(owner) {}

std::optional<double> NumberEdit::Value() const {
  double value = 0;
  // Empty or non-numeric text answers no value, not 0.
  if (!core::TryStrToFloat(Text(), &value)) return std::nullopt;
  return value;
}

void NumberEdit::SetValue(double value) {
  // With 2 decimal places the picture becomes "0.##"; with 0 or fewer it stays "0".
  std::string picture = "0";
  if (decimalPlaces_ > 0)
    picture += "." + std::string(static_cast<std::size_t>(decimalPlaces_), '#');
  SetText(core::FormatFloat(picture, value));
}

bool NumberEdit::Accepts(std::string_view text) const {
  // Empty text and a lone sign are accepted as partial input, so typing a number can begin there.
  if (text.empty() || text == "-" || text == "+") return true;
  double value = 0;
  // Digits, a sign and one point only: no exponent, no blanks.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  }
  // A trailing point is accepted as partial input even when parsing rejects it, as in "12." on the
  // way to "12.5".
  return core::TryStrToFloat(text, &value) || text.back() == '.';
}

// ---- ComboBox

ComboBox::ComboBox(Component* owner) : Control(owner) {}

void ComboBox::Clear() {
  items_.clear();
  keyItems_.clear();
  itemIndex_ = -1;
  text_.clear();
}

int ComboBox::ItemIndex() const {
  // Items may have been changed directly: a selection past the end is none.
  return itemIndex_ >= 0 && static_cast<std::size_t>(itemIndex_) < items_.size() ? itemIndex_ : -1;
}

void ComboBox::SetItemIndex(int index) {
  // An index out of range clears both the selection and the free text.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    itemIndex_ = -1;
    text_.clear();
    return;
  }
  itemIndex_ = index;
  text_ = items_[static_cast<std::size_t>(index)];
}

std::string ComboBox::Text() const {
  const int index = ItemIndex();
  if (index >= 0) return items_[static_cast<std::size_t>(index)];
  // With no item selected, only the kDropDown style shows its free text; the other styles show
  // nothing.
  return style_ == ComboStyle::kDropDown ? text_ : std::string();
}

void ComboBox::SetText(std::string_view text) {
  // Selects the first item equal to the text. A text matching no item is kept only in the
  // kDropDown style.
  const int index = IndexOf(text);
  itemIndex_ = index;
  text_ = index >= 0 || style_ == ComboStyle::kDropDown ? std::string(text) : std::string();
}

int ComboBox::IndexOf(std::string_view item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

std::string ComboBox::KeyValue() const {
  const int index = ItemIndex();
  // keyItems_ runs parallel to items_. A selected item with no key at its position answers an
  // empty key.
  if (index < 0 || static_cast<std::size_t>(index) >= keyItems_.size()) return {};
  return keyItems_[static_cast<std::size_t>(index)];
}

bool ComboBox::SetKeyValue(std::string_view key) {
  const auto it = std::find(keyItems_.begin(), keyItems_.end(), key);
  // The key's position is used as the item index. If keys outnumber items, a key found past the
  // last item clears the selection: 2 items and a key at position 2 answer false.
  const int index = it == keyItems_.end() ? -1 : static_cast<int>(it - keyItems_.begin());
  SetItemIndex(index);
  return ItemIndex() >= 0;
}

bool ComboBox::UserSelect(int index) {
  // onChange fires even when the chosen index is already the selection.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size() || !TakeFocus(*this)) {
    return false;
  }
  SetItemIndex(index);
  if (onChange) onChange(*this);
  return true;
}

bool ComboBox::UserType(std::string_view text) {
  if (style_ != ComboStyle::kDropDown || !TakeFocus(*this)) return false;
  SetText(text);
  if (onChange) onChange(*this);
  return true;
}

// ---- Memo

Memo::Memo(Component* owner) : Control(owner) {}

std::string Memo::Text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Lines are joined with CR LF; an empty memo gives an empty string.
    if (i > 0) out += "\r\n";
    out += lines_[i];
  }
  return out;
}

void Memo::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    // Each CR, LF or CR LF ends a line. "a\r\nb\nc" gives three lines and "a\n\nb" gives "a", ""
    // and "b". A trailing break adds no empty last line.
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

bool Memo::UserType(std::string_view text) {
  if (readOnly_ || !TakeFocus(*this)) return false;
  SetText(text);
  if (onChange) onChange(*this);
  return true;
}

RichEdit::RichEdit(Component* owner) : Memo(owner) {}

// ---- CheckBox, RadioButton

CheckBox::CheckBox(Component* owner) : Control(owner) {}

void CheckBox::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // DoClick runs only when the state changes, whether the change comes from code or from Click.
  DoClick();
}

bool CheckBox::Click() {
  if (!TakeFocus(*this)) return false;
  SetChecked(!checked_);
  return true;
}

RadioButton::RadioButton(Component* owner) : Control(owner) {}

void RadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Checking a button unchecks every other RadioButton among its parent's controls directly,
  // without their DoClick. Unchecking fires nothing.
  if (v && Parent() != nullptr) {
    for (Control* sibling : Parent()->Controls()) {
      auto* radio = dynamic_cast<RadioButton*>(sibling);
      if (radio != nullptr && radio != this) radio->checked_ = false;
    }
  }
  if (v) DoClick();
}

bool RadioButton::Click() {
  if (!TakeFocus(*this)) return false;
  if (checked_) {
    DoClick();  // a click on the checked button still reports the click
  } else {
    SetChecked(true);
  }
  return true;
}

// ---- DateTimePicker

DateTimePicker::DateTimePicker(Component* owner) : Control(owner) {}

void DateTimePicker::SetValue(std::optional<core::DateTime> value) { value_ = value; }

void DateTimePicker::SetNow() {
  // The kDate kind takes Today; the time and date-time kinds take Now.
  value_ = kind_ == DateTimeKind::kDate ? core::Today() : core::Now();
}

std::string DateTimePicker::Text() const {
  if (!value_) return {};
  // A custom format overrides the kind's default format.
  if (!format_.empty()) return core::FormatDateTime(format_, *value_);
  switch (kind_) {
    case DateTimeKind::kDate:
      return core::FormatDateTime(core::ShortDateFormat(), *value_);
    case DateTimeKind::kTime:
      return core::FormatDateTime("hh:nn:ss", *value_);
    case DateTimeKind::kDateTime:
      return core::FormatDateTime(core::ShortDateFormat() + " hh:nn:ss", *value_);
  }
  return {};
}

bool DateTimePicker::SetTextChecked(std::string_view text) {
  // Blank or whitespace-only text clears the value and counts as accepted.
  if (core::Trim(text).empty()) {
    value_.reset();
    return true;
  }
  core::DateTime value = 0;
  // A full date-time parse is tried first; only a kTime picker falls back to a bare time.
  if (core::TryStrToDateTime(text, &value) ||
      (kind_ == DateTimeKind::kTime && core::TryStrToTime(text, &value))) {
    value_ = value;
    return true;
  }
  return false;
}

bool DateTimePicker::UserType(std::string_view text) {
  if (!TakeFocus(*this)) return false;
  // A rejected text leaves the value unchanged and fires no onChange.
  if (!SetTextChecked(text)) return false;
  if (onChange) onChange(*this);
  return true;
}

// ---- containers

GroupBox::GroupBox(Component* owner) : Control(owner) { SetTabStop(false); }
Panel::Panel(Component* owner) : Control(owner) { SetTabStop(false); }
Splitter::Splitter(Component* owner) : Control(owner) { SetTabStop(false); }

// ---- TabSheet, PageControl

TabSheet::TabSheet(Component* owner) : Control(owner) {
  // Sheets start hidden; a PageControl shows only its active page.
  SetTabStop(false);
  SetVisible(false);
}

// On destruction the sheet leaves its PageControl, so the control's page list and active page do
// not keep a pointer to it.
TabSheet::~TabSheet() { SetPageControl(nullptr); }

void TabSheet::SetPageControl(PageControl* control) {
  if (control == pageControl_) return;
  if (pageControl_ != nullptr) {
    // Detaching removes the sheet from the old control's list. If it was that control's active
    // page, the old control is left with no active page, not the next one.
    auto& pages = pageControl_->pages_;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    if (pageControl_->activePage_ == this) pageControl_->activePage_ = nullptr;
  }
  pageControl_ = control;
  if (control != nullptr) {
    control->pages_.push_back(this);
    SetParent(control);
    SetVisible(false);
    // The first sheet added to a control with no active page becomes active and visible.
    if (control->activePage_ == nullptr) control->SetActivePage(this);
  } else {
    SetParent(nullptr);
  }
}

int TabSheet::PageIndex() const {
  if (pageControl_ == nullptr) return -1;
  const auto& pages = pageControl_->pages_;
  // Whenever pageControl_ is set, the sheet is in that control's list, so the search finds its
  // position.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

PageControl::PageControl(Component* owner) : Control(owner) {}

PageControl::~PageControl() {
  // Sheets are only unlinked, not destroyed or reparented. Their cleared pageControl_ keeps their
  // own destructors from touching this control.
  for (TabSheet* sheet : std::vector<TabSheet*>(pages_)) sheet->pageControl_ = nullptr;
  pages_.clear();
}

int PageControl::ActivePageIndex() const {
  return activePage_ != nullptr ? activePage_->PageIndex() : -1;
}

void PageControl::SetActivePage(TabSheet* sheet) {
  // A sheet belonging to another control is treated as none, leaving no page active.
  if (sheet != nullptr && sheet->pageControl_ != this) sheet = nullptr;
  if (activePage_ != nullptr) activePage_->SetVisible(false);
  activePage_ = sheet;
  if (sheet != nullptr) sheet->SetVisible(true);
}

void PageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && static_cast<std::size_t>(index) < pages_.size()
                    ? pages_[static_cast<std::size_t>(index)]
                    : nullptr);
}

bool PageControl::UserSelectPage(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) return false;
  TabSheet* sheet = pages_[static_cast<std::size_t>(index)];
  // Selecting the current page, a hidden tab, or a page of a control that is not showing or is
  // disabled does nothing. onChanging can veto by clearing allow, before the switch and before
  // onChange.
  if (sheet == activePage_ || !sheet->TabVisible() || !Showing() || !EnabledChain()) return false;
  bool allow = true;
  if (onChanging) onChanging(*this, allow);
  if (!allow) return false;
  SetActivePage(sheet);
  if (onChange) onChange(*this);
  return true;
}

// ---- buttons

Button::Button(Component* owner) : Control(owner) {}

void Button::DoClick() {
  Control::DoClick();
  // After the ordinary click handling, a button with a modal result also sets that result on its
  // form.
  if (modalResult_ != ModalResult::kNone) {
    if (Form* form = ParentForm()) form->SetModalResult(modalResult_);
  }
}

BitBtn::BitBtn(Component* owner) : Button(owner) {}

SpeedButton::SpeedButton(Component* owner) : Button(owner) { SetTabStop(false); }

// ---- trees

int TreeNode::Level() const {
  int level = 0;
  // Roots are at level 0 and each ancestor adds one.
  for (const TreeNode* n = parent_; n != nullptr; n = n->parent_) ++level;
  return level;
}

std::string TreeNode::Path(std::string_view separator) const {
  std::string out = text_;
  for (const TreeNode* n = parent_; n != nullptr; n = n->parent_) {
    // A node "c" under "b" under the root "a", with separator "/", gives "a/b/c".
    out = n->text_ + std::string(separator) + out;
  }
  return out;
}

TreeNode* TreeNodes::AddChild(TreeNode* parent, std::string_view text, std::intptr_t data) {
  auto node = std::make_unique<TreeNode>(parent, std::string(text));
  node->SetData(data);
  TreeNode* raw = node.get();
  (parent != nullptr ? parent->children_ : roots_).push_back(std::move(node));
  return raw;
}

void TreeNodes::Delete(TreeNode* node) {
  if (node == nullptr) return;
  // Erasing the owning pointer destroys the node and its whole subtree.
  auto& list = node->parent_ != nullptr ? node->parent_->children_ : roots_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [node](const std::unique_ptr<TreeNode>& n) { return n.get() == node; }),
             list.end());
}

std::vector<TreeNode*> TreeNodes::All() const {
  std::vector<TreeNode*> out;
  std::vector<TreeNode*> pending;
  // The walk is depth-first pre-order. Roots are pushed in reverse so the first root pops first:
  // roots A (with children A1, A2) and B give A, A1, A2, B.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    TreeNode* n = pending.back();
    pending.pop_back();
    out.push_back(n);
    for (int k = n->Count() - 1; k >= 0; --k) pending.push_back(n->Item(k));
  }
  return out;
}

// Count, FindText, FindData and Contains each walk the whole tree. The Find methods answer the
// first match in pre-order.
int TreeNodes::Count() const { return static_cast<int>(All().size()); }

TreeNode* TreeNodes::FindText(std::string_view text) const {
  for (TreeNode* n : All()) {
    if (n->Text() == text) return n;
  }
  return nullptr;
}

TreeNode* TreeNodes::FindData(std::intptr_t data) const {
  for (TreeNode* n : All()) {
    if (n->Data() == data) return n;
  }
  return nullptr;
}

bool TreeNodes::Contains(const TreeNode* node) const {
  if (node == nullptr) return false;
  const std::vector<TreeNode*> all = All();
  return std::find(all.begin(), all.end(), node) != all.end();
}

TreeView::TreeView(Component* owner) : Control(owner) {}

void TreeView::SetSelected(TreeNode* node) {
  // A null node, or one not in this tree, clears the selection. onChange fires only when the
  // selection actually changes.
  if (!items_.Contains(node)) node = nullptr;
  if (node == selected_) return;
  selected_ = node;
  if (onChange) onChange(*this, node);
}

void TreeView::Clear() {
  selected_ = nullptr;
  items_.Clear();
}

void TreeView::Delete(TreeNode* node) {
  // If the node being deleted is the selection or one of its ancestors, the selection is cleared
  // first, firing onChange, before the subtree is destroyed.
  for (const TreeNode* n = selected_; n != nullptr; n = n->Parent()) {
    if (n == node) {
      SetSelected(nullptr);
      break;
    }
  }
  items_.Delete(node);
}

bool TreeView::UserSelect(TreeNode* node) {
  if (!items_.Contains(node) || !TakeFocus(*this)) return false;
  SetSelected(node);
  return true;
}

TreeCombo::TreeCombo(Component* owner) : Control(owner) {}

// Sets the selection quietly: only UserSelect fires onChange.
void TreeCombo::SetSelected(TreeNode* node) { selected_ = items_.Contains(node) ? node : nullptr; }

void TreeCombo::Clear() {
  selected_ = nullptr;
  items_.Clear();
}

std::string TreeCombo::Text() const { return selected_ != nullptr ? selected_->Text() : ""; }

// Selects the first node with that text in pre-order, or none when no node has it.
void TreeCombo::SetText(std::string_view text) { selected_ = items_.FindText(text); }

bool TreeCombo::UserSelect(TreeNode* node) {
  if (!items_.Contains(node) || !TakeFocus(*this)) return false;
  SetSelected(node);
  if (onChange) onChange(*this);
  return true;
}

}  // namespace vcl
