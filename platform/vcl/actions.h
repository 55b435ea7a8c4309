// Actions, image lists, menus, tool bars and status bars.
//
// Actions. An action carries what its clients show (caption, category, shortcut, hint, image
// index, enabled, visible, checked, tag) and what they do (onExecute). Clients (menu items, tool
// buttons, buttons) linked to an action show the action's caption, enabling, visibility and image
// while linked, and a click on them executes it. `Execute` first runs onUpdate, then, when the
// action is enabled and has a handler, the handler; it answers whether the handler ran.
// `ActionList::UpdateActions` runs every onUpdate, as the idle loop does.
//
// Shortcuts are key codes with modifier bits, as the platform encodes them (`kScCtrl | 'P'`);
// `ShortCutText` gives "Ctrl+P".
//
// Menus. A menu item has sub-items (owned by it as children of the menu tree, not as components),
// a caption ("-" is a separator), an action or onClick. A popup menu fires onPopup when it opens
// and remembers the control it was opened on (`PopupComponent`).
//
// Tool bars hold tool buttons (button, separator, drop-down) with an optional drop-down popup;
// `DropDown` opens the popup and answers it. Image lists hold icons by name (a file or resource
// name; the display layer loads them) with one icon size for the list.
//
// Status bars have panels with a text and a width.
//
// Thread safety: none; user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/component.h"

namespace vcl {

using ShortCut = std::uint16_t;
inline constexpr ShortCut kScShift = 0x2000;
inline constexpr ShortCut kScCtrl = 0x4000;
inline constexpr ShortCut kScAlt = 0x8000;
inline constexpr ShortCut kScNone = 0;
// "Ctrl+P", "Shift+Ctrl+F5", "Del", ""; letters and digits by themselves, F1..F12, Enter, Esc,
// Del, Ins, Tab, Space, Home, End, PgUp, PgDn and arrows by name.
std::string ShortCutText(ShortCut shortCut);
// The reverse; kScNone for an empty or unknown text. Modifier names compare without case.
ShortCut TextToShortCut(std::string_view text);

class ActionList;
class ImageList;

class Action : public Component {
 public:
  explicit Action(Component* owner = nullptr);
  ~Action() override;

  ActionList* GetActionList() const { return actionList_; }
  // Moves the action into `list` (nullptr: out of any list).
  void SetActionList(ActionList* list);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view v) { caption_ = std::string(v); }
  const std::string& Category() const { return category_; }
  void SetCategory(std::string_view v) { category_ = std::string(v); }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view v) { hint_ = std::string(v); }
  ShortCut GetShortCut() const { return shortCut_; }
  void SetShortCut(ShortCut v) { shortCut_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v) { imageIndex_ = v; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v) { checked_ = v; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }

  // The component whose click runs the action now (a tool button, a menu item); null when the
  // action runs from code. Set only while onExecute runs.
  Component* ActionComponent() const { return actionComponent_; }

  std::function<void(Action&)> onExecute;
  std::function<void(Action&)> onUpdate;

  // See the header comment.
  bool Execute();
  // Executes on behalf of a client (a menu item, a tool button).
  bool ExecuteFrom(Component* client);
  void Update();

 private:
  ActionList* actionList_ = nullptr;
  std::string caption_, category_, hint_;
  ShortCut shortCut_ = kScNone;
  int imageIndex_ = -1;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  int helpContext_ = 0;
  Component* actionComponent_ = nullptr;
};

class ActionList : public Component {
 public:
  explicit ActionList(Component* owner = nullptr);
  ~ActionList() override;

  // In list order (the order of insertion).
  const std::vector<Action*>& Actions() const { return actions_; }
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  Action* FindAction(std::string_view name) const;
  ImageList* Images() const { return images_; }
  void SetImages(ImageList* images);

  void UpdateActions();
  // Executes the enabled, visible action with that shortcut; true when one ran.
  bool IsShortCut(ShortCut shortCut);

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  friend class Action;
  std::vector<Action*> actions_;
  ImageList* images_ = nullptr;
};

class ImageList : public Component {
 public:
  explicit ImageList(Component* owner = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size clears the list, as the platform does.
  void SetSize(int width, int height);
  int Count() const { return static_cast<int>(icons_.size()); }
  // Appends an icon by name; answers its index, -1 for an empty name.
  int Add(std::string_view icon);
  const std::string& Icon(int index) const { return icons_.at(static_cast<std::size_t>(index)); }
  void Clear() { icons_.clear(); }

 private:
  int width_ = 16;
  int height_ = 16;
  std::vector<std::string> icons_;
};

// Links a client (menu item, tool button, button) to an action; shared by the client classes.
class ActionLink {
 public:
  Action* Get() const { return action_; }
  // `client` asks for a free notification so the link drops a destroyed action.
  void Set(Component* client, Action* action);
  void Drop(Component* gone) {
    if (gone == action_) action_ = nullptr;
  }

 private:
  Action* action_ = nullptr;
};

class PopupMenu;

class MenuItem : public Component {
 public:
  explicit MenuItem(Component* owner = nullptr);
  ~MenuItem() override;

  // Caption, enabling, visibility, image: the action's while linked.
  std::string Caption() const;
  void SetCaption(std::string_view v) { caption_ = std::string(v); }
  bool Enabled() const;
  void SetEnabled(bool v) { enabled_ = v; }
  bool Visible() const;
  void SetVisible(bool v) { visible_ = v; }
  int ImageIndex() const;
  void SetImageIndex(int v) { imageIndex_ = v; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v) { checked_ = v; }
  bool IsLine() const { return Caption() == "-"; }
  Action* GetAction() const { return link_.Get(); }
  void SetAction(Action* action) { link_.Set(this, action); }

  // The tree of items.
  MenuItem* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  MenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // Appends (inserts at `index`) an item; the item leaves its previous parent.
  void Add(MenuItem* item);
  void Insert(int index, MenuItem* item);
  void Remove(MenuItem* item);
  // Destroys every sub-item.
  void Clear();
  int IndexOf(const MenuItem* item) const;
  // The first sub-item with that caption (exactly), or nullptr.
  MenuItem* FindByCaption(std::string_view caption) const;
  // The menu the item tree belongs to, or nullptr.
  PopupMenu* GetPopupMenu() const;

  std::function<void(MenuItem&)> onClick;
  // Runs the action (or onClick); nothing when the item is disabled or invisible.
  bool Click();

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  friend class PopupMenu;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  int imageIndex_ = -1;
  ActionLink link_;
  MenuItem* parent_ = nullptr;
  PopupMenu* menu_ = nullptr;  // set on the root item of a menu
  std::vector<MenuItem*> items_;
};

class PopupMenu : public Component {
 public:
  explicit PopupMenu(Component* owner = nullptr);
  ~PopupMenu() override;

  // The root item whose sub-items are the menu.
  MenuItem& Items() { return *root_; }
  const MenuItem& Items() const { return *root_; }
  ImageList* Images() const { return images_; }
  void SetImages(ImageList* images);
  Component* PopupComponent() const { return popupComponent_; }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }

  std::function<void(PopupMenu&)> onPopup;
  // Opens the menu on `component` (a grid, a tool button): remembers it and fires onPopup.
  void Popup(Component* component);

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  std::unique_ptr<MenuItem> root_;
  ImageList* images_ = nullptr;
  Component* popupComponent_ = nullptr;
  bool autoPopup_ = true;
};

enum class ToolButtonStyle { kButton, kCheck, kSeparator, kDropDown };

class ToolBar : public Control {
 public:
  explicit ToolBar(Component* owner = nullptr);

  bool Flat() const { return flat_; }
  void SetFlat(bool v) { flat_ = v; }
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool v) { showCaptions_ = v; }
  int ButtonWidth() const { return buttonWidth_; }
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonSize(int width, int height) {
    buttonWidth_ = width;
    buttonHeight_ = height;
  }
  ImageList* Images() const { return images_; }
  void SetImages(ImageList* images);
  // The tool buttons among the children, in order.
  std::vector<class ToolButton*> Buttons() const;

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  bool flat_ = true;
  bool showCaptions_ = false;
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  ImageList* images_ = nullptr;
};

class ToolButton : public Control {
 public:
  explicit ToolButton(Component* owner = nullptr);
  ~ToolButton() override;

  ToolButtonStyle Style() const { return style_; }
  void SetStyle(ToolButtonStyle v) { style_ = v; }
  // A row of the tool bar ends after this button.
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v) { wrap_ = v; }
  Action* GetAction() const { return link_.Get(); }
  void SetAction(Action* action) { link_.Set(this, action); }
  PopupMenu* DropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(PopupMenu* menu);
  bool Down() const { return down_; }
  void SetDown(bool v) { down_ = v; }

  // The action's while linked.
  std::string Text() const override;
  bool EffectiveEnabled() const;
  bool EffectiveVisible() const;
  int ImageIndex() const;
  void SetImageIndex(int v) { imageIndex_ = v; }

  // A click runs the action (or onClick); separators and disabled buttons do nothing.
  bool Click() override;
  // Opens the drop-down popup (kDropDown buttons) and answers it; nullptr when there is none.
  PopupMenu* DropDown();

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  ToolButtonStyle style_ = ToolButtonStyle::kButton;
  bool wrap_ = false;
  bool down_ = false;
  int imageIndex_ = -1;
  ActionLink link_;
  PopupMenu* dropdownMenu_ = nullptr;
};

struct StatusPanel {
  std::string text;
  int width = 50;
};

class StatusBar : public Control {
 public:
  explicit StatusBar(Component* owner = nullptr);

  std::vector<StatusPanel>& Panels() { return panels_; }
  const std::vector<StatusPanel>& Panels() const { return panels_; }
  // The panel's text; raises std::out_of_range for a panel that does not exist.
  const std::string& PanelText(int index) const;
  void SetPanelText(int index, std::string_view text);
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool v) { simplePanel_ = v; }

 private:
  std::vector<StatusPanel> panels_;
  bool simplePanel_ = false;
};

}  // namespace vcl
