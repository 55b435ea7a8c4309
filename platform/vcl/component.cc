// Components, controls and the text-width service.
#include "platform/vcl/component.h"

#include <algorithm>

#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace vcl {
namespace {

TextMeasurer& Measurer() {
  static TextMeasurer measurer;
  return measurer;
}

void Erase(std::vector<Component*>& list, Component* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- Component

Component::Component(Component* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

Component::~Component() {
  destroying_ = true;
  // Owned components are destroyed first, then the components that asked for free notification are
  // told, and only then does this one leave its owner's list. Handlers that run during these steps
  // can check Destroying(), which the line above has already set.
  DestroyComponents();
  SendFreeNotifications();
  // The owner's DestroyComponents loop depends on this removal: each deleted child takes itself
  // out of components_, and that is what lets the loop move on.
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

// Our own list is cleared, and this component is erased from each partner's list before that
// partner is told. Both halves of every mutual request go, so a second call notifies nobody.
void Component::SendFreeNotifications() {
  // Tell whoever keeps a pointer to us; they drop their request in turn, so work on a copy.
  const std::vector<Component*> notifies = freeNotifies_;
  freeNotifies_.clear();
  for (Component* other : notifies) {
    Erase(other->freeNotifies_, this);
    // The link is already gone on both sides when the receiver hears of it. A receiver that calls
    // RemoveFreeNotification on us in response finds nothing left to remove.
    other->Notification(this, Operation::kRemove);
  }
}

void Component::DestroyComponents() {
  // Last inserted first: later components may refer to earlier ones (a grid to its data source).
  while (!components_.empty()) {
    Component* last = components_.back();
    delete last;  // leaves our list in its destructor
  }
}

void Component::SetName(std::string_view name) {
  // The check covers only siblings under the same owner. An empty name skips it, so any number of
  // unnamed components may share one owner.
  if (owner_ != nullptr && !name.empty()) {
    for (Component* sibling : owner_->components_) {
      // The component's own entry is skipped, so renaming "Edit1" to "EDIT1" passes. A different
      // sibling named "edit1" raises.
      if (sibling != this && core::EqualsIgnoreCase(sibling->name_, name)) {
        throw ComponentError("A component named " + std::string(name) + " already exists");
      }
    }
  }
  name_ = std::string(name);
}

Component* Component::FindComponent(std::string_view name) const {
  // An empty name never matches, even when unnamed components exist.
  if (name.empty()) return nullptr;
  for (Component* c : components_) {
    if (core::EqualsIgnoreCase(c->name_, name)) return c;
  }
  return nullptr;
}

void Component::SetOwner(Component* owner) {
  if (owner == owner_) return;
  // The clash is checked before the component leaves its current owner, so a refused move leaves
  // it where it was.
  if (owner != nullptr && !name_.empty() && owner->FindComponent(name_) != nullptr) {
    throw ComponentError("A component named " + name_ + " already exists");
  }
  if (owner_ != nullptr) owner_->RemoveComponent(this);
  // With no new owner the component is unowned, and no owner will destroy it.
  if (owner != nullptr) owner->InsertComponent(this);
}

void Component::InsertComponent(Component* component) {
  // Appending keeps insertion order, and DestroyComponents destroys in the reverse of it.
  components_.push_back(component);
  component->owner_ = this;
  // owner_ is set before the owner hears kInsert. When called from the Component constructor, only
  // the Component part of the new object exists yet.
  Notification(component, Operation::kInsert);
}

void Component::RemoveComponent(Component* component) {
  Erase(components_, component);
  // Removal sends no notification; only owner_ is cleared.
  component->owner_ = nullptr;
}

void Component::FreeNotification(Component* other) {
  // A null pointer and self-notification are ignored. A pair that already exists is not added
  // twice.
  if (other == nullptr || other == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) {
    freeNotifies_.push_back(other);
    // The request is recorded on both sides, so the destruction of either component reaches the
    // other through SendFreeNotifications.
    other->freeNotifies_.push_back(this);
  }
}

void Component::RemoveFreeNotification(Component* other) {
  if (other == nullptr) return;
  // Both halves are erased; with no request in place this changes nothing.
  Erase(freeNotifies_, other);
  Erase(other->freeNotifies_, this);
}

void Component::Notification(Component*, Operation) {}

// ---- text width

int DefaultTextWidth(const Font& font, std::string_view text) {
  // Half the pixel height, rounded up. A 9-point font has PixelHeight (9*96+36)/72 = 12, so half
  // is 6; a pixel height of 13 gives 7.
  const int half = (font.PixelHeight() + 1) / 2;
  const int codePage = core::HostCodePage();
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = core::CharLength(text, pos, codePage);
    // A lead byte that starts a multi-byte character counts double. In a 9-point font, "Ab"
    // followed by one double-byte character measures 6+6+12 = 24.
    width += length > 1 ? 2 * half : half;
    // A length of 0 still advances one byte, so the loop always makes progress; that byte counts
    // as half width.
    pos += length == 0 ? 1 : length;
  }
  return width;
}

int TextWidth(const Font& font, std::string_view text) {
  const TextMeasurer& measurer = Measurer();
  // An installed measure takes precedence; an empty function falls back to the display-less
  // default.
  return measurer ? measurer(font, text) : DefaultTextWidth(font, text);
}

TextMeasurer SetTextMeasurer(TextMeasurer measurer) {
  // Whatever the move leaves in the slot is overwritten on the next line. The returned measure
  // lets a caller put the previous one back.
  TextMeasurer previous = std::move(Measurer());
  Measurer() = std::move(measurer);
  return previous;
}

// ---- Control

Control::Control(Component* owner) : Component(owner) {}

Control::~Control() {
  // Children may outlive us for a moment (the owner frees them later): they lose their parent.
  for (Control* child : children_) child->parent_ = nullptr;
  children_.clear();
  // ParentForm walks up through parent_, which is still set at this point. This lets the form hear
  // of the control's end while it still sits on it; a form does not report itself.
  if (Form* form = ParentForm(); form != nullptr && form != static_cast<Control*>(this)) {
    form->ControlGone(this);
  }
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    // Leaving the parent's children also removes this control from the tab order.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

void Control::SetParent(Control* parent) {
  if (parent == parent_) return;
  // The walk goes from the new parent up to the root. If it meets this control, the new parent is
  // this control or one of its descendants. For example, with A containing B, A.SetParent(B) walks
  // B, then A, and raises.
  for (Control* p = parent; p != nullptr; p = p->parent_) {
    if (p == this) throw ComponentError("A control cannot be its own parent");
  }
  if (parent_ != nullptr) {
    // The form is told while the control is still in the old tree, before the link to it is cut.
    if (Form* form = ParentForm()) form->ControlGone(this);
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  // Appending places the control last in its new parent's tab order.
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

Form* Control::ParentForm() const {
  const Control* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // Only a root that is a Form counts. A control under a panel that has no parent yet gets
  // nullptr. The const_cast is needed because the method is const but answers a mutable Form.
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

bool Control::Showing() const {
  // Any hidden ancestor hides the control. A visible edit on a hidden panel is not showing.
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

bool Control::EnabledChain() const {
  // Any disabled ancestor disables the control, whatever its own flag says.
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void Control::SetPopupMenu(PopupMenu* menu) {
  // The free-notification pair follows the menu, so Notification can clear popupMenu_ when the
  // menu is destroyed.
  if (popupMenu_ != nullptr) RemoveFreeNotification(static_cast<Component*>(popupMenu_));
  popupMenu_ = menu;
  if (menu != nullptr) FreeNotification(static_cast<Component*>(menu));
}

int Control::TabOrder() const {
  // Tab order is simply the position in the parent's children_. A control without a parent answers
  // -1.
  if (parent_ == nullptr) return -1;
  const auto& siblings = parent_->children_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Control::SetTabOrder(int order) {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  // The position is clamped to 0..size after removal. With siblings A, B, C: C.SetTabOrder(0)
  // gives C, A, B; an order of 10 moves C to the end; -5 moves it to the front.
  const std::size_t at =
      std::min<std::size_t>(order < 0 ? 0 : static_cast<std::size_t>(order), siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void Control::SetFocus() {
  Form* form = ParentForm();
  // Raises when the control is not on a form, or when it is not focusable, showing and enabled up
  // its whole chain.
  if (form == nullptr || !CanFocus()) {
    throw ComponentError("Cannot focus a disabled or invisible window (" + Name() + ")");
  }
  form->SetActiveControl(this);
}

int Control::MeasureText(std::string_view text) const { return MeasureTextFor(this, font_, text); }

bool Control::Focused() const {
  const Form* form = ParentForm();
  // Focused only means the form's active control is this one; with no form the answer is false.
  return form != nullptr && form->ActiveControl() == this;
}

bool Control::Click() {
  if (!Showing() || !EnabledChain()) return false;
  // DoClick is virtual, so subclasses can extend the click while keeping this showing and enabled
  // guard.
  DoClick();
  return true;
}

void Control::DoClick() {
  if (onClick) onClick(*this);
}

bool Control::DblClick() {
  if (!Showing() || !EnabledChain()) return false;
  // The double click has no virtual dispatch step; only the handler runs.
  if (onDblClick) onDblClick(*this);
  return true;
}

void Control::Notification(Component* component, Operation operation) {
  Component::Notification(component, operation);
  // The base runs first. Then the menu pointer is dropped when the menu itself is being destroyed.
  if (operation == Operation::kRemove && component == static_cast<Component*>(popupMenu_)) {
    popupMenu_ = nullptr;
  }
}

}  // namespace vcl
