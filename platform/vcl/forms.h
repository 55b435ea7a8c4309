// Forms: windows that own their components, show modally through their application's responder,
// free themselves on close, and run the keyboard rules of the screens.
//
// Showing. `Show` makes the form visible, fires onShow (when it was hidden) and activates it.
// `ShowModal` shows it, hands it to the responder (message_box.h, RunModalForm) of the
// application that owns it (application.h; this binary's responder without one), which works its
// controls until something sets the modal result (a button with a modal result, `Close`, or the
// script itself); a responder that returns without a result cancels. The form is then closed as a
// modal form closes: onClose with the hide action, hidden, and released when onClose chose free.
// Making a visible form modal raises ComponentError, as the platform does.
//
// Closing. `Close` on a modal form only sets the cancel result (the modal run ends). Otherwise
// onClose is asked with the hide action; hide hides, free hides and releases, none keeps the form
// open. A released form is destroyed later, by `Application::ProcessMessages` of the application
// that owns it (directly or through its owners) or by `FreeReleasedForms` for a form without one,
// so that a handler that closes its own form can still return through it. onDestroy fires when
// the form is destroyed.
//
// Activation. `Activate` makes the form the active one and fires onActivate when it was not
// active; `Deactivate` the reverse. Showing activates.
//
// Keyboard. `KeyPress` gives a typed character first to the form's onKeyPress when key preview is
// on, then to the active control's onKeyPress; either may consume it by setting it to 0. An
// unconsumed Escape clicks the form's cancel button, an unconsumed Enter (with a non-button
// control active) its default button. `KeyDown` runs the shortcut of an action of the form's
// action lists (actions.h). `MoveFocusOnEnter` is the Enter rule of the data screens: Enter moves
// the focus to the next control in tab order and is consumed, unless the active control takes
// returns itself (memos, rich edits, grids).
//
// Tab order. Controls are ordered by parent, then by `TabOrder` among siblings, depth first;
// `SelectNext` moves to the next (previous) one that can take the focus and has a tab stop,
// wrapping around.
//
// The screen cursor is one process-wide property that the display shows over every window;
// `HourGlass` sets the busy cursor for a scope (a search, a clearing) and puts the previous one
// back, also when an exception leaves the scope.
//
// Thread safety: none; forms belong to the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/component.h"
#include "platform/vcl/message_box.h"

namespace vcl {

enum class CloseAction { kNone, kHide, kFree, kMinimize };
enum class BorderStyle { kNone, kSingle, kSizeable, kDialog, kToolWindow };
enum class Position { kDesigned, kScreenCenter, kOwnerFormCenter };

class Form : public Control {
 public:
  explicit Form(Component* owner = nullptr);
  ~Form() override;

  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  BorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(BorderStyle v) { borderStyle_ = v; }
  Position GetPosition() const { return position_; }
  void SetPosition(Position v) { position_ = v; }
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }

  // Showing and closing (see above).
  void Show();
  void Hide();
  ModalResult ShowModal();
  bool Modal() const { return modal_; }
  ModalResult GetModalResult() const { return modalResult_; }
  void SetModalResult(ModalResult result) { modalResult_ = result; }
  void Close();
  void Release();
  bool Released() const { return released_; }

  bool Active() const { return active_; }
  void Activate();
  void Deactivate();

  Control* ActiveControl() const { return activeControl_; }
  // Moves the focus (onExit of the old control, onEnter of the new); nullptr clears it. Raises
  // ComponentError when the control is not on this form or cannot take the focus.
  void SetActiveControl(Control* control);
  // Every control of the form in tab order (see above), focusable or not.
  std::vector<Control*> TabOrderList() const;
  // Focuses the next (previous) control after `current` that can take the focus and, when
  // `checkTabStop`, has a tab stop; answers the new active control (unchanged when none).
  Control* SelectNext(Control* current, bool forward, bool checkTabStop);

  // Answers the key left after the handlers (0 when consumed).
  char KeyPress(char key);
  // A key with modifiers (actions.h ShortCut); true when an action took it.
  bool KeyDown(unsigned shortCut);

  std::function<void(Form&)> onCreate;  // for designers; the form class calls FireCreate
  std::function<void(Form&)> onShow;
  std::function<void(Form&)> onHide;
  std::function<void(Form&, CloseAction& action)> onClose;
  std::function<void(Form&)> onActivate;
  std::function<void(Form&)> onDeactivate;
  std::function<void(Form&)> onDestroy;

  // Fires onCreate; a derived form calls it at the end of its constructor.
  void FireCreate();

  // Called by controls that leave the form (destroyed or moved).
  void ControlGone(Control* control);

 private:
  void DoHide();
  void CloseModal();
  void QueueRelease();

  bool keyPreview_ = false;
  BorderStyle borderStyle_ = BorderStyle::kSizeable;
  Position position_ = Position::kDesigned;
  bool modal_ = false;
  ModalResult modalResult_ = ModalResult::kNone;
  bool released_ = false;
  std::vector<Form*>* releaseQueue_ = nullptr;
  bool active_ = false;
  Control* activeControl_ = nullptr;
};

enum class Cursor { kDefault, kHourGlass };
Cursor ScreenCursor();
void SetScreenCursor(Cursor cursor);

class HourGlass {
 public:
  HourGlass() : previous_(ScreenCursor()) { SetScreenCursor(Cursor::kHourGlass); }
  ~HourGlass() { SetScreenCursor(previous_); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  Cursor previous_;
};

// The Enter rule (see above); true when it took the key (then `key` is 0).
bool MoveFocusOnEnter(Form& form, char& key);

// Destroys the released forms that belong to no application (see above).
void FreeReleasedForms();

}  // namespace vcl
