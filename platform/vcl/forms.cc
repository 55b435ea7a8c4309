// Forms: showing, modal runs, closing and release, activation, focus and keys.
#include "platform/vcl/forms.h"

#include <algorithm>

#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/std_controls.h"

namespace vcl {
namespace {

// Shared by every form; HourGlass saves this value on construction and writes it back on
// destruction.
Cursor gScreenCursor = Cursor::kDefault;

// Released forms with no owning application wait here until FreeReleasedForms deletes them; the
// static is built on first use.
std::vector<Form*>& OrphanQueue() {
  static std::vector<Form*> queue;
  return queue;
}

// Depth first: each child comes right after its parent and before the parent's next sibling. A
// panel P holding edits A and B, followed by button C, gives P, A, B, C.
void CollectTabOrder(const Control& parent, std::vector<Control*>& out) {
  for (Control* child : parent.Controls()) {
    out.push_back(child);
    CollectTabOrder(*child, out);
  }
}

// The first showing, enabled button of the form that is its cancel (default) button.
Button* FindButton(const Form& form, bool cancel) {
  for (Control* c : form.TabOrderList()) {
    auto* button = dynamic_cast<Button*>(c);
    if (button == nullptr || !button->Showing() || !button->EnabledChain()) continue;
    if (cancel ? button->Cancel() : button->Default()) return button;
  }
  return nullptr;
}

}  // namespace

Form::Form(Component* owner) : Control(owner) { SetVisible(false); }

Form::~Form() {
  if (onDestroy) onDestroy(*this);
  // A form that is deleted directly takes itself out of its release queue, so draining that queue
  // cannot delete it a second time.
  if (releaseQueue_ != nullptr) {
    auto& queue = *releaseQueue_;
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    releaseQueue_ = nullptr;
  }
  // Owned controls go while the form is still a form (their destructors look for it).
  DestroyComponents();
  activeControl_ = nullptr;
}

void Form::FireCreate() {
  if (onCreate) onCreate(*this);
}

void Form::Show() {
  if (!Visible()) {
    SetVisible(true);
    if (onShow) onShow(*this);
  }
  // A released form is never reactivated; Show on it only makes it visible and fires onShow.
  if (!released_ && Visible()) Activate();
}

void Form::Hide() { DoHide(); }

void Form::DoHide() {
  if (!Visible()) return;
  Deactivate();
  SetVisible(false);
  if (onHide) onHide(*this);
}

ModalResult Form::ShowModal() {
  if (Visible() || modal_) throw ComponentError("Cannot make a visible window modal");
  modal_ = true;
  modalResult_ = ModalResult::kNone;
  Show();
  // The show handler may have closed the form already (a screen without access rights).
  if (!released_ && modalResult_ == ModalResult::kNone) RunModalFormFor(*this);
  // A responder that returned without setting a result counts as Cancel.
  if (modalResult_ == ModalResult::kNone) modalResult_ = ModalResult::kCancel;
  const ModalResult result = modalResult_;
  // The result is read first because onClose may choose free, and the form is then released.
  CloseModal();
  return result;
}

void Form::CloseModal() {
  CloseAction action = CloseAction::kHide;
  // The action stays hide for a released form, so CloseModal only hides it.
  if (!released_ && onClose) onClose(*this, action);
  modal_ = false;
  DoHide();
  // Release calls DoHide again, which returns at once because the form is already hidden.
  if (action == CloseAction::kFree) Release();
}

void Form::Close() {
  if (released_) return;
  if (modal_) {
    // An earlier result such as OK is kept; only a form with no result yet gets Cancel. ShowModal
    // does the closing after the modal run ends.
    if (modalResult_ == ModalResult::kNone) modalResult_ = ModalResult::kCancel;
    return;
  }
  CloseAction action = CloseAction::kHide;
  if (onClose) onClose(*this, action);
  switch (action) {
    case CloseAction::kNone:
      return;
    case CloseAction::kHide:
    // Minimize is handled exactly like hide.
    case CloseAction::kMinimize:
      DoHide();
      return;
    case CloseAction::kFree:
      Release();
      return;
  }
}

void Form::Release() {
  if (released_) return;
  // onHide and onDeactivate fire before the released flag is set.
  DoHide();
  released_ = true;
  QueueRelease();
}

void Form::QueueRelease() {
  Application* application = OwningApplication(Owner());
  // The queue is remembered so the destructor can remove the form from it.
  releaseQueue_ = application != nullptr ? &application->ReleaseQueue() : &OrphanQueue();
  releaseQueue_->push_back(this);
}

void FreeReleasedForms() {
  auto& queue = OrphanQueue();
  while (!queue.empty()) {
    Form* form = queue.front();
    // The entry is removed before the delete, so the destructor finds nothing to remove. A form
    // released during another form's destruction is picked up by the same loop.
    queue.erase(queue.begin());
    delete form;
  }
}

void Form::Activate() {
  if (active_) return;
  active_ = true;
  if (onActivate) onActivate(*this);
}

void Form::Deactivate() {
  if (!active_) return;
  active_ = false;
  if (onDeactivate) onDeactivate(*this);
}

void Form::SetActiveControl(Control* control) {
  if (control == activeControl_) return;
  // A null control skips both checks, so it always clears the focus.
  if (control != nullptr && (control->ParentForm() != this || !control->CanFocus())) {
    throw ComponentError("Cannot focus a disabled or invisible window (" + control->Name() + ")");
  }
  Control* previous = activeControl_;
  // The new focus is stored before onExit runs, so the exit handler already sees the new active
  // control.
  activeControl_ = control;
  if (previous != nullptr && previous->onExit) previous->onExit(*previous);
  // onEnter runs only if onExit did not move the focus somewhere else.
  if (control != nullptr && activeControl_ == control && control->onEnter) {
    control->onEnter(*control);
  }
}

void Form::ControlGone(Control* control) {
  if (activeControl_ == nullptr) return;
  // Walks up from the focused control, so removing any container that holds the focus also clears
  // it.
  for (Control* c = activeControl_; c != nullptr; c = c->Parent()) {
    if (c == control) {
      activeControl_ = nullptr;
      return;
    }
  }
}

std::vector<Control*> Form::TabOrderList() const {
  std::vector<Control*> out;
  CollectTabOrder(*this, out);
  return out;
}

Control* Form::SelectNext(Control* current, bool forward, bool checkTabStop) {
  const std::vector<Control*> all = TabOrderList();
  if (all.empty()) return activeControl_;
  const auto n = static_cast<std::ptrdiff_t>(all.size());
  std::ptrdiff_t start = std::find(all.begin(), all.end(), current) - all.begin();
  // With four controls and current not among them, forward starts at -1, so step 1 lands on index
  // 0.
  if (start == n) start = forward ? -1 : n;  // from before the first (after the last)
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    // The double modulo keeps the index non-negative: starting at 0 and going back one step gives
    // ((-1 % 4) + 4) % 4 = 3.
    const std::ptrdiff_t at = ((start + (forward ? step : -step)) % n + n) % n;
    Control* candidate = all[static_cast<std::size_t>(at)];
    // Reaching current again means no other control qualified, so the focus is left unchanged.
    if (candidate == current) break;
    if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop())) {
      SetActiveControl(candidate);
      return activeControl_;
    }
  }
  return activeControl_;
}

char Form::KeyPress(char key) {
  if (keyPreview_ && onKeyPress) onKeyPress(*this, key);
  // A key that the form's preview handler set to 0 is not passed on to the control.
  if (key != 0 && activeControl_ != nullptr && activeControl_->onKeyPress) {
    activeControl_->onKeyPress(*activeControl_, key);
  }
  if (key == '\x1b') {
    if (Button* cancel = FindButton(*this, true)) {
      cancel->Click();
      key = 0;
    }
  } else if (key == '\r' && dynamic_cast<Button*>(activeControl_) == nullptr) {
    if (Button* def = FindButton(*this, false)) {
      def->Click();
      key = 0;
    }
  }
  return key;
}

bool Form::KeyDown(unsigned shortCut) {
  // The first action list that takes the shortcut ends the search.
  for (ActionList* list : ComponentsOf<ActionList>()) {
    if (list->IsShortCut(static_cast<ShortCut>(shortCut))) return true;
  }
  return false;
}

Cursor ScreenCursor() { return gScreenCursor; }
void SetScreenCursor(Cursor cursor) { gScreenCursor = cursor; }

bool MoveFocusOnEnter(Form& form, char& key) {
  if (key != '\r') return false;
  Control* active = form.ActiveControl();
  // A control that takes returns keeps Enter, and the key is returned unchanged.
  if (active != nullptr && active->WantsReturns()) return false;
  form.SelectNext(active, true, true);
  key = 0;
  return true;
}

}  // namespace vcl
