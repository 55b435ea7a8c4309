// Common dialogs and the printer slot.
#include "platform/vcl/dialogs.h"

#include "platform/vcl/application.h"
#include "platform/vcl/message_box.h"

namespace vcl {
namespace {

// The process-wide printer slot; SetPrinter only swaps this pointer and never deletes the printer
// it held.
Printer* gPrinter = nullptr;

}  // namespace

FontDialog::FontDialog(Component* owner) : Component(owner) {}

bool FontDialog::Execute() {
  // The font is copied before the responder runs, so a responder that edits the font and then
  // cancels leaves the dialog as it was.
  const Font before = font_;
  if (RunFontDialogFor(*this)) return true;
  font_ = before;
  return false;
}

PrintDialog::PrintDialog(Component* owner) : Component(owner) {}

bool PrintDialog::Execute() {
  const int copies = copies_;
  const bool collate = collate_;
  if (RunPrintDialogFor(*this)) return true;
  copies_ = copies;
  collate_ = collate;
  return false;
}

SaveDialog::SaveDialog(Component* owner) : Component(owner) {}

bool SaveDialog::Execute() {
  const std::string fileName = fileName_;
  if (RunSaveDialogFor(*this)) return true;
  fileName_ = fileName;
  return false;
}

Printer* CurrentPrinter() { return gPrinter; }

// Answers the printer it replaces so a caller can put it back later, for example after installing
// its own for a test.
Printer* SetPrinter(Printer* printer) {
  Printer* previous = gPrinter;
  gPrinter = printer;
  return previous;
}

}  // namespace vcl
