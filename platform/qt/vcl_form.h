// Windows for the headless forms of the VCL stand-in: a generic view that shows any vcl::Form
// (labels, edits, combo boxes, memos, check and radio boxes, date pickers, group boxes, panels,
// buttons, tool bars with their actions, status bars and the data grid), and a responder
// (platform/vcl/message_box.h) that runs modal forms, message boxes and the common dialogs as Qt
// dialogs.
//
// The view only mirrors the model. Each control gets one widget named as the control (its
// component name), placed at the control's bounds inside its parent's widget, with the align
// rules of the platform (top, bottom, left, right, then client). What a person does goes to the
// model through its User* operations, Click and DblClick, and after every such step the whole
// view is set again from the model: a refused input snaps back, and what the form's handlers
// changed appears at once. Before that the form's action lists are updated (onUpdate), as the
// platform does when it is idle, so tool buttons follow their actions' enabled and visible state.
//
// The grid shows the visible columns of a vcl::DBGrid: title rows with the merged cells of a
// multi-row title and the sort markers (with their order when several columns are marked), the
// rows of its dataset with the current and the selected rows, check-box columns, and the footer
// row with sums or fixed texts. Clicking a title is the grid's UserClickTitle (with Ctrl: adding
// to the sort); clicking a row moves the dataset there (with Ctrl on a multi-select grid: toggles
// the row's selection); clicking a check-box cell toggles it; a double click is the grid's
// DblClick. The rows' display texts are read when the view is set (one pass with WalkRows).
// Ellipsis columns show their button in the current row's cell. A right click opens the popup
// menu of the control (or of its nearest parent that has one) with its items' states; a
// drop-down tool button's arrow opens its drop-down menu.
//
// Controls are taken when the view is made: build it after the form is designed. A control that
// is destroyed later simply loses its widget; when the form itself is destroyed (a form closed
// with the free action) the view goes blank and ignores further refreshes.
//
// Text. The model's texts are in the host code page; they are converted to and from UTF-8 at
// this boundary (core/code_page.h).
//
// Thread safety: the user-interface thread, with a QApplication alive.
#pragma once

#include <QPoint>
#include <QWidget>
#include <memory>

#include "platform/vcl/message_box.h"

class QMenu;

namespace vcl {
class Control;
class Form;
}  // namespace vcl

namespace qtui {

class FormView : public QWidget {
 public:
  explicit FormView(vcl::Form& form, QWidget* parent = nullptr);
  ~FormView() override;

  // Sets every widget from the model; for a host whose own code changed the model.
  void Refresh();
  // The widget that shows `control`; nullptr when it has none.
  QWidget* WidgetOf(const vcl::Control* control) const;
  // The form, or nullptr once it was destroyed (a window holding the view then closes it).
  vcl::Form* Form() const;
  // Opens the popup menu of `control` (its own, else its nearest parent's) at `where` (screen
  // coordinates), after the menu's onPopup, as a right click on the control's widget does. The
  // menu deletes itself when it closes; nullptr when the control has no menu.
  QMenu* Popup(vcl::Control* control, const QPoint& where);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class VclResponder : public vcl::Responder {
 public:
  // A modal message box with the request's buttons, icon and default button; closing it without
  // a button answers the safest one.
  vcl::ModalResult AnswerMessageBox(const vcl::MessageBoxRequest& request) override;
  // Shows the form in a modal dialog until it has a modal result; closing the window is the
  // form's Close. The report library's design form gets the report designer instead
  // (report_designer.h) when its text reads as a design.
  void RunModalForm(vcl::Form& form) override;
  // Common dialogs: the font (name, size, style; colour and character set kept), the copies
  // and collation, the file to save (the filter's shown names offered); false when cancelled.
  bool RunFontDialog(vcl::FontDialog& dialog) override;
  bool RunPrintDialog(vcl::PrintDialog& dialog) override;
  bool RunSaveDialog(vcl::SaveDialog& dialog) override;
  // The preview until the person closes it: the request's PDF (or its text pages drawn into one)
  // page by page with zoom and print (pdf_preview.h); the text pages, one tab a page, when the
  // layer was built without the PDF renderer or the file cannot be read.
  void ShowPreview(const vcl::PreviewRequest& request) override;
};

}  // namespace qtui
