// Components and controls: the ownership tree, names, tags, the parent tree of visible controls,
// fonts, focus and the text-width service.
//
// Ownership. A component may have an owner; the owner destroys what it owns, in reverse order of
// insertion, when it is destroyed itself. Destroying an owned component takes it out of its
// owner's list. Names are unique among the components of one owner and compare without regard to
// ASCII case (`FindComponent`), as designed layouts name them; an empty name is allowed any
// number of times.
//
// Free notification. A component that keeps a pointer to another (a grid its data source, a tool
// button its drop-down menu) asks to be told when that one goes (`FreeNotification`), and clears
// the pointer in `Notification`. The request is mutual and is dropped when either side goes.
//
// Controls. A control has a parent control (the window that contains it) that may differ from its
// owner. Every state a display shows is a plain property: bounds, visibility, enabling, caption or
// text, hint, font, colour, tab order. A control is showing when it and all its parents are
// visible; it can take the focus when it is a focusable kind, showing, and it and all its parents
// are enabled. Focus itself is kept by the form (forms.h).
//
// Text width. `TextWidth` answers the width in pixels of a text in a font. The default measure
// needs no display: a single-byte character is half the font's pixel height wide (rounded up), a
// double-byte character of the host code page twice that, so "H" in a 9-point font is 6 pixels.
// A display layer installs its own measure with `SetTextMeasurer`; controls measure through the
// application that owns them (`Control::MeasureText`, application.h), so that a module's forms
// use the measure of the program that shows them.
//
// Thread safety: none; components belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vcl {

class ComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Operation { kInsert, kRemove };

class Component {
 public:
  explicit Component(Component* owner = nullptr);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  // Destroys the owned components (last inserted first), tells the components that asked, and
  // leaves the owner's list.
  virtual ~Component();

  Component* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises ComponentError when another component of the same owner has the name.
  void SetName(std::string_view name);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  Component* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
  // The owned component with that name (ASCII case ignored), or nullptr.
  Component* FindComponent(std::string_view name) const;
  // The same, cast to T; nullptr when missing or of another class.
  template <typename T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }
  // Every owned component of class T, in insertion order.
  template <typename T>
  std::vector<T*> ComponentsOf() const {
    std::vector<T*> out;
    for (Component* c : components_) {
      if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
  }

  // Moves the component to another owner (nullptr: none).
  void SetOwner(Component* owner);

  // Destroys the owned components now (last inserted first). A derived class whose members are
  // used by its owned components calls it first in its destructor.
  void DestroyComponents();

  void FreeNotification(Component* other);
  void RemoveFreeNotification(Component* other);
  bool Destroying() const { return destroying_; }

 protected:
  // `component` is being destroyed (kRemove) or was inserted into this owner (kInsert).
  virtual void Notification(Component* component, Operation operation);
  // Tells the components that asked that this one goes (once). The destructor does it; a class
  // whose members the notified components call into does it first in its own destructor.
  void SendFreeNotifications();

 private:
  void InsertComponent(Component* component);
  void RemoveComponent(Component* component);

  Component* owner_ = nullptr;
  std::string name_;
  std::intptr_t tag_ = 0;
  std::vector<Component*> components_;
  std::vector<Component*> freeNotifies_;
  bool destroying_ = false;
};

// Colours as the platform keeps them: 0x00BBGGRR; clDefault keeps the designed one.
using Color = std::int32_t;
inline constexpr Color kClDefault = 0x20000000;
inline constexpr Color kClWindow = static_cast<Color>(0x80000005);
inline constexpr Color kClBtnFace = static_cast<Color>(0x8000000F);

enum FontStyle : unsigned { kFsBold = 1, kFsItalic = 2, kFsUnderline = 4, kFsStrikeOut = 8 };

struct Font {
  std::string name = "SimSun";
  int size = 9;  // points
  unsigned style = 0;
  Color color = 0;
  int charset = 134;  // the Chinese simplified character set the forms are designed in
  int PixelHeight() const { return (size * 96 + 36) / 72; }
  friend bool operator==(const Font&, const Font&) = default;
};

using TextMeasurer = std::function<int(const Font& font, std::string_view text)>;
// Width in pixels of `text` (8-bit, host code page) in `font`.
int TextWidth(const Font& font, std::string_view text);
// Installs a measure (an empty function restores the default); answers the one it replaces.
TextMeasurer SetTextMeasurer(TextMeasurer measurer);
// The measure a display-less process uses (see above).
int DefaultTextWidth(const Font& font, std::string_view text);

enum class Align { kNone, kTop, kBottom, kLeft, kRight, kClient };
enum class Alignment { kLeft, kRight, kCenter };

class Form;
class PopupMenu;

class Control : public Component {
 public:
  explicit Control(Component* owner = nullptr);
  ~Control() override;

  Control* Parent() const { return parent_; }
  // Appends the control to the new parent's children (at the end of its tab order).
  void SetParent(Control* parent);
  const std::vector<Control*>& Controls() const { return children_; }
  // The form this control sits on (itself for a form); nullptr when not on one.
  Form* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { left_ = v; }
  void SetTop(int v) { top_ = v; }
  void SetWidth(int v) { width_ = v; }
  void SetHeight(int v) { height_ = v; }
  Align GetAlign() const { return align_; }
  void SetAlign(Align align) { align_ = align; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible) { visible_ = visible; }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Visible, and so are all parents.
  bool Showing() const;
  // Enabled, and so are all parents.
  bool EnabledChain() const;

  // Caption of labels, buttons, boxes; the text of edits (subclasses keep their own).
  virtual std::string Text() const { return text_; }
  virtual void SetText(std::string_view text) { text_ = std::string(text); }
  const std::string& Caption() const { return text_; }
  void SetCaption(std::string_view caption) { SetText(caption); }

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint) { hint_ = std::string(hint); }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v) { showHint_ = v; }
  Color GetColor() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  Font& GetFont() { return font_; }
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& font) { font_ = font; }
  PopupMenu* GetPopupMenu() const { return popupMenu_; }
  void SetPopupMenu(PopupMenu* menu);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }

  // Position among the parent's children in tab order (0-based); setting it moves the control.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v) { tabStop_ = v; }
  // Controls of a focusable kind (edits, buttons, lists, grids) answer true.
  virtual bool Focusable() const { return false; }
  // Enter is part of what the control edits (memos, rich edits, grids): it does not move on.
  virtual bool WantsReturns() const { return false; }
  bool CanFocus() const { return Focusable() && Showing() && EnabledChain(); }
  // Width of `text` in this control's font, measured by the display of the application that
  // owns the control (the search panels ask for the width of "H" in the form's font).
  int MeasureText(std::string_view text) const;
  // Makes the control its form's active control; raises ComponentError when it cannot take the
  // focus (as the platform refuses to focus a hidden or disabled window).
  void SetFocus();
  bool Focused() const;

  std::function<void(Control&)> onClick;
  std::function<void(Control&)> onDblClick;
  std::function<void(Control&)> onEnter;
  std::function<void(Control&)> onExit;
  std::function<void(Control&, char& key)> onKeyPress;

  // A person clicks or double-clicks: nothing when the control is not showing and enabled.
  virtual bool Click();
  bool DblClick();

 protected:
  void Notification(Component* component, Operation operation) override;
  // Event dispatch without the showing check (for code that clicks, as the platform's Click).
  virtual void DoClick();

 private:
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Align align_ = Align::kNone;
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  bool tabStop_ = true;
  int helpContext_ = 0;
  std::string text_;
  std::string hint_;
  Color color_ = kClDefault;
  Font font_;
  PopupMenu* popupMenu_ = nullptr;
};

// Creates a component of class T owned by `owner` and named `name` (ComponentError when the name
// is taken) and, for a control, places it on `parent`: one designed component in one line.
template <typename T>
T* Create(Component* owner, std::string_view name, Control* parent = nullptr) {
  auto* component = new T(owner);
  try {
    component->SetName(name);
  } catch (...) {
    delete component;
    throw;
  }
  if constexpr (std::is_base_of_v<Control, T>) {
    if (parent != nullptr) component->SetParent(parent);
  }
  return component;
}

}  // namespace vcl
