// Windows for the dialogs of the MFC stand-in: a responder (platform/mfc/responder.h) that shows a
// running property sheet as a Qt dialog and message boxes as Qt message boxes.
//
// The dialog only mirrors the model. Every control of the active page becomes a widget at the
// template's place (dialog units scaled to pixels), named "ctl<number>" so that tests and
// accessibility tools find it; labels (number -1) are named "label<position>". What a person does
// is handed to the model with mfc::UserInput and the sheet's PressButton, and after every such
// step all widgets are set again from the model: a refused input therefore snaps back, and a
// page's own reactions (controls shown, hidden, enabled, filled) appear at once. The buttons
// follow the sheet: Back, Next or Finish (in wizard style, as the sheet offers them), OK in a
// plain sheet, and Cancel. Closing the window is Cancel, which the active page may refuse.
//
// Text. The model's texts are in the code page of the page's resource library; they are
// converted to and from UTF-8 at this boundary (core/code_page.h).
//
// Thread safety: the user-interface thread, with a QApplication alive for as long as the
// responder is used.
#pragma once

#include "platform/mfc/responder.h"

class QDialog;

namespace qtui {

class MfcResponder : public mfc::Responder {
 public:
  MfcResponder() = default;

  // Runs the sheet's modal loop in a dialog until the sheet has ended.
  void RunPropertySheet(CPropertySheet& sheet) override;
  // A modal message box with the request's buttons, icon and default button. Closing it without
  // a button answers the request's safest button.
  int AnswerMessageBox(const mfc::MessageBoxRequest& request) override;
};

// The property sheet dialog's object name, and the buttons' ("back", "next", "finish", "ok",
// "cancel"), for tests and screenshots.
inline constexpr const char* kSheetObjectName = "propertySheet";

}  // namespace qtui
