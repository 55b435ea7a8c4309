// The standard controls the screens use: label, edit, number edit, combo box with a parallel key
// list, memo, rich edit, check box, radio button, date-time picker, group box, panel, page
// control with tab sheets, buttons (push, speed, bit), tree view, tree combo and splitter.
//
// Code and people. Setting a property from code changes it and, where the platform does so, fires
// the change event (an edit's text, a check box's or radio button's check, a tree's selection);
// changing a combo box's selection or a page control's page from code fires nothing. The User*
// operations are what a person does at a display: they are refused (false) by a control that
// cannot take the focus or is read-only, move the focus there, change the state as the real
// control would and fire its events.
//
// Texts are 8-bit in the host code page.
//
// Thread safety: none; user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/vcl/component.h"
#include "platform/vcl/message_box.h"

namespace vcl {

class Label : public Control {
 public:
  explicit Label(Component* owner = nullptr);
  Control* FocusControl() const { return focusControl_; }
  void SetFocusControl(Control* control);

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  Control* focusControl_ = nullptr;
};

class Edit : public Control {
 public:
  explicit Edit(Component* owner = nullptr);

  // Fires onChange when the text changes.
  void SetText(std::string_view text) override;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  // 0: no limit. Longer texts (typed or set) are cut at that many bytes.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v) { maxLength_ = v; }
  bool Focusable() const override { return true; }

  std::function<void(Edit&)> onChange;
  // A person replaces the text.
  virtual bool UserType(std::string_view text);

 protected:
  // Whether a person may type this text (number edits refuse non-numbers).
  virtual bool Accepts(std::string_view) const { return true; }

 private:
  bool readOnly_ = false;
  int maxLength_ = 0;
};

// An edit for numbers. A person may type only a decimal number (or nothing, or a lone sign while
// typing); `Value` reads the text.
class NumberEdit : public Edit {
 public:
  explicit NumberEdit(Component* owner = nullptr);
  // Empty when the text is no number.
  std::optional<double> Value() const;
  void SetValue(double value);
  int DecimalPlaces() const { return decimalPlaces_; }
  void SetDecimalPlaces(int v) { decimalPlaces_ = v; }

 protected:
  bool Accepts(std::string_view text) const override;

 private:
  int decimalPlaces_ = 2;
};

enum class ComboStyle { kDropDown, kDropDownList };

// Items shown and, in parallel, key items (the values the items stand for; empty when the combo
// has none). A drop-down list shows only its items; a drop-down also takes free text.
class ComboBox : public Control {
 public:
  explicit ComboBox(Component* owner = nullptr);

  ComboStyle Style() const { return style_; }
  void SetStyle(ComboStyle v) { style_ = v; }
  std::vector<std::string>& Items() { return items_; }
  const std::vector<std::string>& Items() const { return items_; }
  std::vector<std::string>& KeyItems() { return keyItems_; }
  const std::vector<std::string>& KeyItems() const { return keyItems_; }
  // Clears items, key items and the selection.
  void Clear();

  int ItemIndex() const;
  // -1 or a wrong index clears the selection (and the text); fires nothing.
  void SetItemIndex(int index);
  // The shown text: the selected item's, or the free text of a drop-down.
  std::string Text() const override;
  // Selects the first item equal to the text; a drop-down keeps a text that matches none, a
  // drop-down list then shows nothing. Fires nothing.
  void SetText(std::string_view text) override;
  // The key item of the selected item; empty when nothing is selected or it has no key.
  std::string KeyValue() const;
  // Selects the first item whose key item equals `key`; false (selection cleared) when none.
  bool SetKeyValue(std::string_view key);
  int IndexOf(std::string_view item) const;
  bool Focusable() const override { return true; }

  std::function<void(ComboBox&)> onChange;
  bool UserSelect(int index);
  // Drop-downs only.
  bool UserType(std::string_view text);

 private:
  ComboStyle style_ = ComboStyle::kDropDown;
  std::vector<std::string> items_;
  std::vector<std::string> keyItems_;
  int itemIndex_ = -1;
  std::string text_;  // shown text; follows the selection
};

enum class ScrollStyle { kNone, kHorizontal, kVertical, kBoth };

// Lines of text. `Text` joins the lines with CR LF (no break after the last, so a memo holds
// text exactly when some line is not empty or there are two lines); setting it splits at CR LF,
// LF or CR (a break at the end adds no line).
class Memo : public Control {
 public:
  explicit Memo(Component* owner = nullptr);

  std::vector<std::string>& Lines() { return lines_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const override;
  void SetText(std::string_view text) override;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  ScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(ScrollStyle v) { scrollBars_ = v; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { wordWrap_ = v; }
  bool Focusable() const override { return true; }
  bool WantsReturns() const override { return true; }

  std::function<void(Memo&)> onChange;
  virtual bool UserType(std::string_view text);

 private:
  std::vector<std::string> lines_;
  bool readOnly_ = false;
  bool wordWrap_ = true;
  ScrollStyle scrollBars_ = ScrollStyle::kNone;
};

class RichEdit : public Memo {
 public:
  explicit RichEdit(Component* owner = nullptr);
  bool PlainText() const { return plainText_; }
  void SetPlainText(bool v) { plainText_ = v; }

 private:
  bool plainText_ = false;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(Component* owner = nullptr);
  bool Checked() const { return checked_; }
  // Fires onClick when the check changes, as the platform does.
  void SetChecked(bool v);
  bool Focusable() const override { return true; }
  // A person clicks: the check toggles.
  bool Click() override;

 private:
  bool checked_ = false;
};

// Radio buttons with the same parent form a group: checking one clears the others.
class RadioButton : public Control {
 public:
  explicit RadioButton(Component* owner = nullptr);
  bool Checked() const { return checked_; }
  // Checking fires onClick (when it changes) and clears the others of the group.
  void SetChecked(bool v);
  bool Focusable() const override { return true; }
  // A person clicks: the button becomes checked.
  bool Click() override;

 private:
  bool checked_ = false;
};

enum class DateTimeKind { kDate, kTime, kDateTime };

// A date (time, date and time) or nothing. The text is the value in `Format` when one is set,
// otherwise in the short date format (date), "hh:nn:ss" (time) or both (date and time); nothing
// shows as an empty text.
class DateTimePicker : public Control {
 public:
  explicit DateTimePicker(Component* owner = nullptr);

  DateTimeKind Kind() const { return kind_; }
  void SetKind(DateTimeKind v) { kind_ = v; }
  const std::string& Format() const { return format_; }
  void SetFormat(std::string_view v) { format_ = std::string(v); }
  std::optional<core::DateTime> Value() const { return value_; }
  void SetValue(std::optional<core::DateTime> value);
  // Today at 00:00 (date), now (time, date and time).
  void SetNow();
  std::string Text() const override;
  // Reads a date, a time or both (core::TryStrToDateTime); "" empties the picker. False (nothing
  // changed) for a text that is no date.
  bool SetTextChecked(std::string_view text);
  void SetText(std::string_view text) override { (void)SetTextChecked(text); }
  bool Focusable() const override { return true; }

  std::function<void(DateTimePicker&)> onChange;
  bool UserType(std::string_view text);

 private:
  DateTimeKind kind_ = DateTimeKind::kDate;
  std::string format_;
  std::optional<core::DateTime> value_;
};

class GroupBox : public Control {
 public:
  explicit GroupBox(Component* owner = nullptr);
};

class Panel : public Control {
 public:
  explicit Panel(Component* owner = nullptr);
};

class Splitter : public Control {
 public:
  explicit Splitter(Component* owner = nullptr);
  int MinSize() const { return minSize_; }
  void SetMinSize(int v) { minSize_ = v; }

 private:
  int minSize_ = 30;
};

class PageControl;

class TabSheet : public Control {
 public:
  explicit TabSheet(Component* owner = nullptr);
  ~TabSheet() override;

  PageControl* GetPageControl() const { return pageControl_; }
  // Appends the sheet to the control's pages (and makes the control its parent).
  void SetPageControl(PageControl* control);
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v) { tabVisible_ = v; }

 private:
  friend class PageControl;
  PageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
};

// Only the active sheet is visible. A person changing the page is asked first (onChanging may
// refuse); onChange follows a change.
class PageControl : public Control {
 public:
  explicit PageControl(Component* owner = nullptr);
  ~PageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TabSheet* Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
  TabSheet* ActivePage() const { return activePage_; }
  int ActivePageIndex() const;
  // From code: no events. nullptr or a sheet of another control shows no page.
  void SetActivePage(TabSheet* sheet);
  void SetActivePageIndex(int index);
  bool Focusable() const override { return true; }

  std::function<void(PageControl&, bool& allowChange)> onChanging;
  std::function<void(PageControl&)> onChange;
  // A person picks the page at `index`: false when it is already shown, hidden, or refused.
  bool UserSelectPage(int index);

 private:
  friend class TabSheet;
  std::vector<TabSheet*> pages_;
  TabSheet* activePage_ = nullptr;
};

// Push button. After onClick, a modal result other than none becomes its form's modal result.
// The default button takes an unconsumed Enter of its form, the cancel button Escape.
class Button : public Control {
 public:
  explicit Button(Component* owner = nullptr);
  ModalResult GetModalResult() const { return modalResult_; }
  void SetModalResult(ModalResult v) { modalResult_ = v; }
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  bool Focusable() const override { return true; }

 protected:
  void DoClick() override;

 private:
  ModalResult modalResult_ = ModalResult::kNone;
  bool default_ = false;
  bool cancel_ = false;
};

// A button with a glyph (an icon name for the display layer).
class BitBtn : public Button {
 public:
  explicit BitBtn(Component* owner = nullptr);
  const std::string& Glyph() const { return glyph_; }
  void SetGlyph(std::string_view v) { glyph_ = std::string(v); }

 private:
  std::string glyph_;
};

// A flat button that never takes the focus.
class SpeedButton : public Button {
 public:
  explicit SpeedButton(Component* owner = nullptr);
  bool Flat() const { return flat_; }
  void SetFlat(bool v) { flat_ = v; }
  bool Focusable() const override { return false; }

 private:
  bool flat_ = true;
};

class TreeNode {
 public:
  explicit TreeNode(TreeNode* parent, std::string text) : parent_(parent), text_(std::move(text)) {}
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  TreeNode* Parent() const { return parent_; }
  const std::string& Text() const { return text_; }
  void SetText(std::string_view v) { text_ = std::string(v); }
  std::intptr_t Data() const { return data_; }
  void SetData(std::intptr_t v) { data_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v) { imageIndex_ = v; }
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool v) { expanded_ = v; }
  int Count() const { return static_cast<int>(children_.size()); }
  TreeNode* Item(int index) const { return children_.at(static_cast<std::size_t>(index)).get(); }
  int Level() const;
  // Node texts from the top down, joined with `separator`.
  std::string Path(std::string_view separator) const;

 private:
  friend class TreeNodes;
  TreeNode* parent_;
  std::string text_;
  std::intptr_t data_ = 0;
  int imageIndex_ = -1;
  bool expanded_ = false;
  std::vector<std::unique_ptr<TreeNode>> children_;
};

// The nodes of a tree view or tree combo.
class TreeNodes {
 public:
  // Appends a node under `parent` (nullptr: a top node).
  TreeNode* AddChild(TreeNode* parent, std::string_view text, std::intptr_t data = 0);
  // Removes a node and everything under it.
  void Delete(TreeNode* node);
  void Clear() { roots_.clear(); }
  int Count() const;  // every node
  int RootCount() const { return static_cast<int>(roots_.size()); }
  TreeNode* Root(int index) const { return roots_.at(static_cast<std::size_t>(index)).get(); }
  // Depth first, parents before children.
  std::vector<TreeNode*> All() const;
  TreeNode* FindText(std::string_view text) const;
  TreeNode* FindData(std::intptr_t data) const;
  bool Contains(const TreeNode* node) const;

 private:
  std::vector<std::unique_ptr<TreeNode>> roots_;
};

class TreeView : public Control {
 public:
  explicit TreeView(Component* owner = nullptr);
  TreeNodes& Items() { return items_; }
  const TreeNodes& Items() const { return items_; }
  TreeNode* Selected() const { return selected_; }
  // Fires onChange when the selection changes. A node not in the tree clears it.
  void SetSelected(TreeNode* node);
  // Clears the nodes and the selection.
  void Clear();
  void Delete(TreeNode* node);
  bool Focusable() const override { return true; }

  std::function<void(TreeView&, TreeNode* node)> onChange;
  bool UserSelect(TreeNode* node);

 private:
  TreeNodes items_;
  TreeNode* selected_ = nullptr;
};

// A drop-down that shows a tree; its text is the selected node's.
class TreeCombo : public Control {
 public:
  explicit TreeCombo(Component* owner = nullptr);
  TreeNodes& Items() { return items_; }
  const TreeNodes& Items() const { return items_; }
  TreeNode* Selected() const { return selected_; }
  void SetSelected(TreeNode* node);  // fires nothing
  void Clear();
  std::string Text() const override;
  // Selects the first node with that text (none: clears the selection).
  void SetText(std::string_view text) override;
  bool Focusable() const override { return true; }

  std::function<void(TreeCombo&)> onChange;
  bool UserSelect(TreeNode* node);

 private:
  TreeNodes items_;
  TreeNode* selected_ = nullptr;
};

}  // namespace vcl
