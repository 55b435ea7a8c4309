// Actions, image lists, menus, tool bars and status bars.
#include "platform/vcl/actions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "platform/core/text.h"

namespace vcl {
namespace {

// Pairs a key code with its display name; KeyText and KeyOf both read the same table, so an entry
// added to kKeyNames both prints and parses.
struct KeyName {
  std::uint16_t key;
  const char* name;
};

// Virtual key codes with a name of their own.
constexpr std::array<KeyName, 15> kKeyNames = {{{0x08, "BkSp"},
                                                {0x09, "Tab"},
                                                {0x0D, "Enter"},
                                                {0x1B, "Esc"},
                                                {0x20, "Space"},
                                                {0x21, "PgUp"},
                                                {0x22, "PgDn"},
                                                {0x23, "End"},
                                                {0x24, "Home"},
                                                {0x25, "Left"},
                                                {0x26, "Up"},
                                                {0x27, "Right"},
                                                {0x28, "Down"},
                                                {0x2D, "Ins"},
                                                {0x2E, "Del"}}};

// Digits and capital letters print as their own character, and 0x70..0x7B print as F1..F12 (0x74
// gives "F" + (0x74 - 0x70 + 1) = "F5"). Other codes are looked up in the table, and any code not
// found gives empty text, which ShortCutText treats as no shortcut.
std::string KeyText(std::uint16_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
  if (key >= 0x70 && key <= 0x7B) return "F" + std::to_string(key - 0x70 + 1);
  for (const KeyName& k : kKeyNames) {
    if (k.key == key) return k.name;
  }
  return {};
}

std::uint16_t KeyOf(std::string_view text) {
  if (text.size() == 1) {
    // Upper-casing makes "p" and "P" both give 'P'; the cast to unsigned char keeps std::toupper
    // within its defined input range for bytes above 127.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<std::uint16_t>(c);
    return 0;
  }
  // "F5" and "f12" parse their digits with core::ParseDecimal and accept only 1..12; "F13" or "Fx"
  // fall through to the name table and end as 0, while a lone "F" took the single-character branch
  // above.
  if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
    int n = 0;
    if (core::ParseDecimal(text.substr(1), &n) && n >= 1 && n <= 12) {
      return static_cast<std::uint16_t>(0x70 + n - 1);
    }
  }
  // Names compare without case, so "del" and "DEL" both give the code stored for "Del".
  for (const KeyName& k : kKeyNames) {
    if (core::EqualsIgnoreCase(k.name, text)) return k.key;
  }
  return 0;
}

// Removes every pointer equal to `item`, not just the first; nothing happens when it is absent.
template <typename T>
void EraseOne(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

std::string ShortCutText(ShortCut shortCut) {
  // The low 13 bits hold the key and the three bits above are the modifiers; an unknown key gives
  // empty text even when modifiers are set.
  const std::string key = KeyText(static_cast<std::uint16_t>(shortCut & 0x1FFF));
  if (key.empty()) return {};
  std::string out;
  // Prefixes always come in the order Shift, Ctrl, Alt: kScCtrl | kScShift | 0x74 gives
  // "Shift+Ctrl+F5".
  if (shortCut & kScShift) out += "Shift+";
  if (shortCut & kScCtrl) out += "Ctrl+";
  if (shortCut & kScAlt) out += "Alt+";
  return out + key;
}

ShortCut TextToShortCut(std::string_view text) {
  ShortCut modifiers = 0;
  // Each round strips one "word+" prefix: "Shift+Ctrl+F5" collects 0x2000 | 0x4000 and leaves
  // "F5", which KeyOf turns into 0x74, giving 0x6074.
  for (;;) {
    const std::size_t plus = text.find('+');
    // A '+' that is the last character is not a separator, so "Ctrl++" strips "Ctrl" and then
    // hands "+" to KeyOf, which answers 0.
    if (plus == std::string_view::npos || plus + 1 >= text.size()) break;
    const std::string_view word = text.substr(0, plus);
    if (core::EqualsIgnoreCase(word, "Shift")) {
      modifiers |= kScShift;
    } else if (core::EqualsIgnoreCase(word, "Ctrl")) {
      modifiers |= kScCtrl;
    } else if (core::EqualsIgnoreCase(word, "Alt")) {
      modifiers |= kScAlt;
    } else {
      // An unrecognised modifier word rejects the whole text rather than being skipped.
      return kScNone;
    }
    text.remove_prefix(plus + 1);
  }
  const std::uint16_t key = KeyOf(text);
  // A repeated modifier just ORs again, so "Ctrl+Ctrl+P" equals "Ctrl+P".
  return key == 0 ? kScNone : static_cast<ShortCut>(modifiers | key);
}

// ---- Action

Action::Action(Component* owner) : Component(owner) {}

// Leaving the list here stops its actions_ from keeping a pointer to a destroyed action.
Action::~Action() { SetActionList(nullptr); }

// Unlinks from the old list, then appends to the new one; passing the current list changes
// nothing, so this path never adds the action twice.
void Action::SetActionList(ActionList* list) {
  if (list == actionList_) return;
  if (actionList_ != nullptr) EraseOne(actionList_->actions_, this);
  actionList_ = list;
  if (list != nullptr) list->actions_.push_back(this);
}

void Action::Update() {
  if (onUpdate) onUpdate(*this);
}

bool Action::Execute() { return ExecuteFrom(nullptr); }

bool Action::ExecuteFrom(Component* client) {
  // onUpdate runs first so that it can still disable the action before the enabled check.
  Update();
  // Visibility is not checked here; a hidden but enabled action with a handler still runs.
  if (!enabled_ || !onExecute) return false;
  // The previous client is saved and restored, including when the handler throws, so a handler
  // that executes another action sees its own client again afterwards.
  Component* previous = actionComponent_;
  actionComponent_ = client;
  try {
    onExecute(*this);
  } catch (...) {
    actionComponent_ = previous;
    throw;
  }
  actionComponent_ = previous;
  return true;
}

// ---- ActionList

ActionList::ActionList(Component* owner) : Component(owner) {}

ActionList::~ActionList() {
  // Works on a copy because SetActionList(nullptr) erases from actions_ during the loop. The
  // actions are only unlinked, not destroyed.
  for (Action* action : std::vector<Action*>(actions_)) action->SetActionList(nullptr);
}

// Names compare without case; when names repeat, the first in list order wins.
Action* ActionList::FindAction(std::string_view name) const {
  for (Action* action : actions_) {
    if (core::EqualsIgnoreCase(action->Name(), name)) return action;
  }
  return nullptr;
}

// Moves the free notification to the new list so that Notification can clear images_ once that
// list is destroyed; PopupMenu, ToolBar and ToolButton use the same pattern.
void ActionList::SetImages(ImageList* images) {
  if (images_ != nullptr) RemoveFreeNotification(images_);
  images_ = images;
  if (images != nullptr) FreeNotification(images);
}

void ActionList::UpdateActions() {
  // Works on a copy because an onUpdate handler may add actions to this list or remove them.
  for (Action* action : std::vector<Action*>(actions_)) action->Update();
}

bool ActionList::IsShortCut(ShortCut shortCut) {
  if (shortCut == kScNone) return false;
  // Only the first action in list order with this shortcut is tried; if it is disabled or hidden
  // the answer is false, even when a later action has the same shortcut.
  for (Action* action : std::vector<Action*>(actions_)) {
    if (action->GetShortCut() != shortCut) continue;
    // Refreshes state before the check; Execute then runs onUpdate a second time.
    action->Update();
    if (action->Enabled() && action->Visible()) return action->Execute();
    return false;
  }
  return false;
}

void ActionList::Notification(Component* component, Operation operation) {
  Component::Notification(component, operation);
  if (operation == Operation::kRemove && component == images_) images_ = nullptr;
}

// ---- ImageList

ImageList::ImageList(Component* owner) : Component(owner) {}

void ImageList::SetSize(int width, int height) {
  // An unchanged size keeps the icons, and any change empties the list (16x16 to 24x24 clears it).
  // Sizes are not validated.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  icons_.clear();
}

int ImageList::Add(std::string_view icon) {
  if (icon.empty()) return -1;
  icons_.emplace_back(icon);
  // The new index is the old count, so the third icon gets 2; duplicate names each get their own
  // index.
  return Count() - 1;
}

// ---- ActionLink

void ActionLink::Set(Component* client, Action* action) {
  // The old registration is removed through the client passed now, so each call must pass the same
  // client. The registration lets the client's Notification call Drop when the action is
  // destroyed.
  if (action_ != nullptr) client->RemoveFreeNotification(action_);
  action_ = action;
  if (action != nullptr) client->FreeNotification(action);
}

// ---- MenuItem

MenuItem::MenuItem(Component* owner) : Component(owner) {}

MenuItem::~MenuItem() {
  // Clear destroys the whole subtree first; unlinking from the parent then keeps the parent's
  // items_ free of a pointer to this item.
  Clear();
  if (parent_ != nullptr) EraseOne(parent_->items_, this);
}

// While linked, the action's values are shown; the item's own fields are kept and return once the
// link drops.
std::string MenuItem::Caption() const { return link_.Get() ? link_.Get()->Caption() : caption_; }
bool MenuItem::Enabled() const { return link_.Get() ? link_.Get()->Enabled() : enabled_; }
bool MenuItem::Visible() const { return link_.Get() ? link_.Get()->Visible() : visible_; }
int MenuItem::ImageIndex() const { return link_.Get() ? link_.Get()->ImageIndex() : imageIndex_; }

void MenuItem::Add(MenuItem* item) { Insert(Count(), item); }

void MenuItem::Insert(int index, MenuItem* item) {
  if (item == nullptr || item == this) return;
  // Removal happens before the index is applied, so moving within the same parent counts positions
  // after removal: with [a, b, c], Insert(2, a) gives [b, c, a].
  if (item->parent_ != nullptr) item->parent_->Remove(item);
  // A negative index inserts at the front and one past the end appends: with three items, index 10
  // becomes 3.
  const std::size_t at =
      std::clamp<std::size_t>(index < 0 ? 0 : static_cast<std::size_t>(index), 0, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  item->parent_ = this;
}

void MenuItem::Remove(MenuItem* item) {
  // Only direct children are removed; the removed item is not destroyed.
  if (item == nullptr || item->parent_ != this) return;
  EraseOne(items_, item);
  item->parent_ = nullptr;
}

void MenuItem::Clear() {
  while (!items_.empty()) {
    MenuItem* last = items_.back();
    // Remove runs before delete so that the destructor finds parent_ null and does not erase the
    // item a second time; the destructor then clears that item's own subtree.
    Remove(last);
    // Items of a designed menu are components of the form; items added at run time by code
    // usually are too. Either way the tree owns its items: take them from their owner first.
    last->SetOwner(nullptr);
    delete last;
  }
}

int MenuItem::IndexOf(const MenuItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  // -1 when `item` is not a direct child.
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

MenuItem* MenuItem::FindByCaption(std::string_view caption) const {
  for (MenuItem* item : items_) {
    // Compares the effective caption, which is the action's when linked, exactly and with case.
    if (item->Caption() == caption) return item;
  }
  return nullptr;
}

PopupMenu* MenuItem::GetPopupMenu() const {
  const MenuItem* item = this;
  while (item->parent_ != nullptr) item = item->parent_;
  return item->menu_;
}

bool MenuItem::Click() {
  // The separator test uses the effective caption, so an action whose caption is "-" also makes a
  // line.
  if (!Enabled() || !Visible() || IsLine()) return false;
  // With an action, onClick is not called, and the result is whether the action's handler ran;
  // without one, the answer is true even when onClick is empty.
  if (Action* action = link_.Get()) return action->ExecuteFrom(this);
  if (onClick) onClick(*this);
  return true;
}

void MenuItem::Notification(Component* component, Operation operation) {
  Component::Notification(component, operation);
  // Drop clears the link only when the removed component is the linked action.
  if (operation == Operation::kRemove) link_.Drop(component);
}

// ---- PopupMenu

PopupMenu::PopupMenu(Component* owner) : Component(owner), root_(std::make_unique<MenuItem>()) {
  // Marking the root lets GetPopupMenu find this menu from any item in the tree.
  root_->menu_ = this;
}

PopupMenu::~PopupMenu() {
  // The items go with the menu even when a form owns them as components.
  root_->Clear();
}

void PopupMenu::SetImages(ImageList* images) {
  if (images_ != nullptr) RemoveFreeNotification(images_);
  images_ = images;
  if (images != nullptr) FreeNotification(images);
}

// The free notification follows the new component so that PopupComponent is cleared if that
// component is destroyed; onPopup runs after the field is set, so the handler can read it. A null
// component is accepted.
void PopupMenu::Popup(Component* component) {
  if (popupComponent_ != nullptr) RemoveFreeNotification(popupComponent_);
  popupComponent_ = component;
  if (component != nullptr) FreeNotification(component);
  if (onPopup) onPopup(*this);
}

void PopupMenu::Notification(Component* component, Operation operation) {
  Component::Notification(component, operation);
  if (operation != Operation::kRemove) return;
  // The two checks are independent, because one component can be both the image list and the popup
  // component.
  if (component == images_) images_ = nullptr;
  if (component == popupComponent_) popupComponent_ = nullptr;
}

// ---- ToolBar, ToolButton

ToolBar::ToolBar(Component* owner) : Control(owner) {}

void ToolBar::SetImages(ImageList* images) {
  if (images_ != nullptr) RemoveFreeNotification(images_);
  images_ = images;
  if (images != nullptr) FreeNotification(images);
}

std::vector<ToolButton*> ToolBar::Buttons() const {
  std::vector<ToolButton*> out;
  for (Control* c : Controls()) {
    // Children that are not tool buttons are skipped; the order is that of Controls().
    if (auto* b = dynamic_cast<ToolButton*>(c)) out.push_back(b);
  }
  return out;
}

void ToolBar::Notification(Component* component, Operation operation) {
  Control::Notification(component, operation);
  if (operation == Operation::kRemove && component == images_) images_ = nullptr;
}

ToolButton::ToolButton(Component* owner) : Control(owner) { SetTabStop(false); }

ToolButton::~ToolButton() = default;

void ToolButton::SetDropdownMenu(PopupMenu* menu) {
  if (dropdownMenu_ != nullptr) RemoveFreeNotification(dropdownMenu_);
  dropdownMenu_ = menu;
  if (menu != nullptr) FreeNotification(menu);
}

// Without a link, the control's own text is used.
std::string ToolButton::Text() const {
  return link_.Get() ? link_.Get()->Caption() : Control::Text();
}

bool ToolButton::EffectiveEnabled() const {
  return link_.Get() ? link_.Get()->Enabled() : Enabled();
}

bool ToolButton::EffectiveVisible() const {
  return link_.Get() ? link_.Get()->Visible() : Visible();
}

int ToolButton::ImageIndex() const { return link_.Get() ? link_.Get()->ImageIndex() : imageIndex_; }

bool ToolButton::Click() {
  // Each ancestor must also be visible and enabled, so a button on a hidden or disabled tool bar
  // does not click.
  if (style_ == ToolButtonStyle::kSeparator || !EffectiveVisible() || !EffectiveEnabled()) {
    return false;
  }
  for (const Control* p = Parent(); p != nullptr; p = p->Parent()) {
    if (!p->Visible() || !p->Enabled()) return false;
  }
  // A check button toggles before the action or DoClick runs, so the handler sees the new state.
  if (style_ == ToolButtonStyle::kCheck) down_ = !down_;
  if (Action* action = link_.Get()) return action->ExecuteFrom(this);
  DoClick();
  return true;
}

PopupMenu* ToolButton::DropDown() {
  if (style_ != ToolButtonStyle::kDropDown || dropdownMenu_ == nullptr) return nullptr;
  if (!EffectiveVisible() || !EffectiveEnabled()) return nullptr;
  // Popup records this button as the menu's PopupComponent before onPopup fires.
  dropdownMenu_->Popup(this);
  return dropdownMenu_;
}

void ToolButton::Notification(Component* component, Operation operation) {
  Control::Notification(component, operation);
  if (operation != Operation::kRemove) return;
  // Either the linked action or the drop-down menu may be the removed component, so both are
  // checked.
  link_.Drop(component);
  if (component == dropdownMenu_) dropdownMenu_ = nullptr;
}

// ---- StatusBar

StatusBar::StatusBar(Component* owner) : Control(owner) { SetAlign(Align::kBottom); }

const std::string& StatusBar::PanelText(int index) const {
  // at() raises std::out_of_range; -1 converts to the largest size_t and raises too.
  return panels_.at(static_cast<std::size_t>(index)).text;
}

void StatusBar::SetPanelText(int index, std::string_view text) {
  // A missing panel is not created; the index must already exist.
  panels_.at(static_cast<std::size_t>(index)).text = std::string(text);
}

}  // namespace vcl
